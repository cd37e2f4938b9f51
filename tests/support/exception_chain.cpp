// Module code registers a handler in the thread's exception chain (fs:[0])
// around every call into a provider, so every test program gets a TEB and
// the dispatch of faults through that chain before its first test.
#include "windows/host.h"
#include "windows/ntdll/dispatch.h"

namespace {

bool install() {
    if (!pe::install_teb())
        return false;
    nt::install_seh();
    return true;
}

const bool installed = install();

} // namespace
