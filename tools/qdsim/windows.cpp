// What a patch sees of Windows beyond the module: the game's directory on
// disk, and the transcript lines of what the stand-ins report (debug
// strings, message boxes, refused paths) or cannot carry on from (a call of
// a function qdsim does not provide, a wait that would never end, the C
// runtime's abort).
#include <stdio.h>
#include <string>
#include "loader/loader.h"
#include "windows/host.h"
#include "windows.h"
#include "crash.h"
#include "exit_status.h"
#include "interactive.h"
#include "patch_output.h"
#include "script.h"
#include "transcript.h"

namespace qdsim {

namespace {

int refused_paths;

void notice(const pe::Notice &n) {
    switch (n.kind) {
    case pe::Notice::DEBUG_STRING:
        if (step_debug_line())
            debug_string(n.caller, n.function, n.text);
        break;
    case pe::Notice::MESSAGE_BOX:
        event("%s %s %s %s -> %d (%s)", n.caller.c_str(), n.function.c_str(), quote(n.caption.c_str()).c_str(),
              quote(n.text.c_str()).c_str(), n.answer, pe::button_name(n.answer));
        break;
    case pe::Notice::PATH_REFUSED:
        // A notice, so that --check shows and counts it: a settings file the
        // patch looks for in the wrong folder is a fault of its own.
        refused_paths++;
        qdsim::notice("%s %s %s refused: %s", n.caller.c_str(), n.function.c_str(), quote(n.text.c_str()).c_str(),
                      n.detail.c_str());
        break;
    case pe::Notice::BAD_FREE:
        warning("%s %s(%s): %s", n.caller.c_str(), n.function.c_str(), n.text.c_str(), n.detail.c_str());
        break;
    case pe::Notice::UNPROVIDED_CALL:
        fail(EXIT_UNPROVIDED, "%s called %s, which qdsim does not provide", n.caller.c_str(), n.function.c_str());
    case pe::Notice::WAITS_FOREVER:
        fail(EXIT_WAITS_FOREVER, "%s waits forever in %s: %s", n.caller.c_str(), n.function.c_str(), n.detail.c_str());
    case pe::Notice::ABORTED: aborted(n.caller.c_str());
    }
}

} // namespace

void set_up_windows(const std::string &game_dir) {
    pe::set_game_directory(game_dir);
    pe::set_notice_hook(notice);
    pe::bind_missing_imports(true);
}

int refused_path_count() { return refused_paths; }

void list_imports() {
    for (const std::string &name : pe::provided_imports())
        printf("%s\n", name.c_str());
}

} // namespace qdsim
