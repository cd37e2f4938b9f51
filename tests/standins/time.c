/* Time: the system clock in FILETIME and SYSTEMTIME, tick counts, the
 * performance counter and the C runtime's time calls.  The clock is
 * simulated: it starts on 2024-01-01 00:00 UTC and the time zone is UTC. */
#include <string.h>
#include <time.h>
#include <wchar.h>
#include <windows.h>
#include "fixture.h"

static ULONGLONG ticks_of(FILETIME t) { return (ULONGLONG)t.dwHighDateTime << 32 | t.dwLowDateTime; }

static void check_system_time(void) {
    FILETIME a, b, local;
    SYSTEMTIME st, now;
    GetSystemTimeAsFileTime(&a);
    GetSystemTimeAsFileTime(&b);
    CHECK(ticks_of(b) > ticks_of(a));
    CHECK(ticks_of(a) >= 133485408000000000ull); /* not before the start */

    a.dwHighDateTime = (DWORD)(133485408000000000ull >> 32);
    a.dwLowDateTime = (DWORD)133485408000000000ull;
    CHECK(FileTimeToSystemTime(&a, &st));
    CHECK(st.wYear == 2024 && st.wMonth == 1 && st.wDay == 1 && st.wHour == 0);
    CHECK_EQ(st.wDayOfWeek, 1); /* a Monday */
    st.wMonth = 2;
    st.wDay = 29;
    st.wHour = 13;
    CHECK(SystemTimeToFileTime(&st, &b));
    CHECK_EQ(ticks_of(b) - ticks_of(a), (31ull + 28) * 864000000000ull + 13 * 36000000000ull);
    st.wMonth = 13;
    CHECK(!SystemTimeToFileTime(&st, &b));
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CHECK(FileTimeToLocalFileTime(&a, &local) && ticks_of(local) == ticks_of(a)); /* UTC */

    GetSystemTime(&st);
    GetLocalTime(&now);
    CHECK_EQ(st.wYear, 2024);
    CHECK(now.wYear == st.wYear && now.wHour == st.wHour);
}

static void check_counters(void) {
    LARGE_INTEGER f, c1, c2;
    DWORD t = GetTickCount();
    ULONGLONG t64 = GetTickCount64();
    CHECK(t64 - t < 1000);
    Sleep(100);
    CHECK(GetTickCount() - t >= 100 - TIMER_STEP);
    CHECK(QueryPerformanceFrequency(&f) && f.QuadPart > 0);
    CHECK(QueryPerformanceCounter(&c1));
    CHECK(QueryPerformanceCounter(&c2) && c2.QuadPart > c1.QuadPart);
}

static void check_runtime(void) {
    time_t now = time(NULL), later;
    struct tm tm = {0}, *t;
    char text[64];
    wchar_t wide[32];
    clock_t c = clock();
    CHECK(now >= 1704067200); /* 2024-01-01 */
    t = gmtime(&now);
    CHECK(t != NULL && t->tm_year == 124);
    t = localtime(&now);
    CHECK(t != NULL && t->tm_year == 124);
    tm.tm_year = 124;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    later = mktime(&tm);
    CHECK_EQ(later, 1709208000);
    CHECK_EQ(tm.tm_wday, 4); /* filled in: a Thursday */
    CHECK_EQ(tm.tm_yday, 59);
    CHECK(difftime(later, 1709208000 - 90) == 90.0);
    CHECK_EQ(strftime(text, sizeof text, "%Y-%m-%d %H:%M %a %b", &tm), 24);
    CHECK_STR(text, "2024-02-29 12:00 Thu Feb");
    CHECK_EQ(strftime(text, 5, "%Y-%m-%d", &tm), 0); /* does not fit */
    CHECK_EQ(wcsftime(wide, 32, L"%Y", &tm), 4);
    CHECK(wide[0] == L'2' && wide[3] == L'4' && wide[4] == 0);
    CHECK(clock() >= c);
}

void run_checks(void) {
    check_system_time();
    check_counters();
    check_runtime();
}
