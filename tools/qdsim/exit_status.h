// qdsim's exit statuses, each named once: 0 is a clean run.
#pragma once

namespace qdsim {

enum ExitStatus {
    EXIT_NOT_LOADED = 1,    // a DLL could not be loaded
    EXIT_BAD_SCRIPT = 2,    // a bad script line or command line
    EXIT_CRASHED = 3,       // the process crashed
    EXIT_NOT_WRITTEN = 4,   // a picture or the storyboard cannot be written
    CHECK_FOUND = 5,        // --check found refusals, warnings, errors or missing exports
    EXIT_UNPROVIDED = 6,    // a patch called an import no stand-in provides
    EXIT_WAITS_FOREVER = 7, // a patch waits for what no other thread could end
    EXIT_TIME_LIMIT = 8,    // a call into a DLL ran past the time limit
};

} // namespace qdsim
