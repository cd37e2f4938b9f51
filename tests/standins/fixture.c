/* The entry point every fixture exports; linked into each fixture DLL. */
#include "fixture.h"

const FixtureHost *fixture_host;

__declspec(dllexport) void __cdecl fixture_run(const FixtureHost *host) {
    fixture_host = host;
    run_checks();
}
