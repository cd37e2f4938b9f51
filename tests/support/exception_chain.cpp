// Module code registers a handler in the thread's exception chain (fs:[0])
// around every call into a provider, so every test program gets a TEB and
// the dispatch of faults through that chain before its first test.
#include "loader.h"
#include "sim/seh.h"

namespace {

bool install() {
    if (!pe::install_teb())
        return false;
    sim::install_seh();
    return true;
}

const bool installed = install();

} // namespace
