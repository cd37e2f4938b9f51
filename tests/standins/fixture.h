/*
 * fixture.h - the checks of a stand-in fixture: a DLL that calls the Windows
 * functions of one area the way patches do and checks their answers against
 * Windows' documented behaviour.  run_fixture loads it, hands it the host
 * below and calls fixture_run; every check is counted and judged by the
 * host, so that a fixture reports through nothing it is testing.
 */
#ifndef FIXTURE_H
#define FIXTURE_H

typedef struct FixtureHost {
    /* Counts a check; reports a failure when `ok` is 0.  Returns ok. */
    int(__cdecl *check)(int ok, const char *file, int line, const char *what);
    /* The same for two integers that must be equal. */
    int(__cdecl *check_int)(long long actual, long long expected, const char *file, int line, const char *what);
    /* The same for two strings (compared by the host); NULL is a string of its own. */
    int(__cdecl *check_str)(const char *actual, const char *expected, const char *file, int line, const char *what);
    /* The bytes of a file in the game's folder as the host sees them (name
     * relative to it), or -1 when there is none; at most `size` bytes copied. */
    int(__cdecl *host_file)(const char *name, char *buffer, int size);
    /* The last notice the stand-ins gave: "kind|caption|text|answer". */
    const char *(__cdecl *last_notice)(void);
} FixtureHost;

extern const FixtureHost *fixture_host;

#define CHECK(cond) fixture_host->check((cond) != 0, __FILE__, __LINE__, #cond)
#define CHECK_EQ(actual, expected) \
    fixture_host->check_int((long long)(actual), (long long)(expected), __FILE__, __LINE__, #actual " == " #expected)
#define CHECK_STR(actual, expected) \
    fixture_host->check_str((actual), (expected), __FILE__, __LINE__, #actual " == " #expected)

/* GetTickCount moves in steps of the system timer, 10 to 16 ms on Windows:
 * a count taken after Sleep(n) may show up to one step less than n. */
#define TIMER_STEP 16

/* Each fixture defines this, running its checks. */
void run_checks(void);

#endif
