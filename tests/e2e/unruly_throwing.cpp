// The get of unruly_provider.dll's "Thrown": a C++ exception thrown and
// caught inside the callback, as mingw unwinds it, never reaching the module.
#include <stdexcept>

#include "qd_options.h"

static int throws;

static void refuse(int n) {
    if (n % 2 == 0)
        throw std::runtime_error("even");
}

extern "C" int QD_CDECL thrown_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    try {
        refuse(++throws);
        value->choice = 0;
    } catch (const std::runtime_error &) {
        value->choice = 1;
    }
    return 0;
}
