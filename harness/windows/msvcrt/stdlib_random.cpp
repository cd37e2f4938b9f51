// msvcrt.dll's rand_s (stdlib.h): the system's random source, which
// std::random_device of mingw's libstdc++ reads.  The host's, so that a
// patch's random numbers differ from run to run as on Windows.
#include <errno.h>
#include <sys/random.h>
#include "windows/msvcrt/crt.h"
#include "windows/standin.h"

namespace pe {

namespace {

int CRTAPI rand_s_(unsigned *out) {
    if (!out)
        return crt_errno() = EINVAL;
    while (getrandom(out, sizeof *out, 0) != sizeof *out)
        if (errno != EINTR)
            return crt_errno() = EINVAL; // no random source: never on a working host
    return 0;
}

} // namespace

#define E_(name) \
    { #name, (const void *)&name##_ }

std::vector<Export> crt_random_exports() { return {E_(rand_s)}; }

} // namespace pe
