// The clock DLL code reads: simulated, so that what a patch does with the
// time comes out the same in every run.  The process starts on
// 2024-01-01 00:00:00 UTC (the time zone is UTC), a minute after the machine
// started; every reading moves the clock 1 ms on, so that a loop waiting for
// time to pass ends, and sleeps and waits that time out move it by their length.
#include <string.h>
#include "windows/kernel32/sysinfoapi.h"
#include "windows/standin.h"
#include "windows/teb.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

const uint64_t START = 133485408000000000ull; // 2024-01-01 00:00:00 UTC as a FILETIME
const uint64_t BOOT_MS = 60000;               // the tick count at the start
const uint64_t TICKS_PER_MS = 10000;
uint64_t elapsed; // 100 ns units since the start

uint64_t read_clock() {
    elapsed += TICKS_PER_MS;
    return elapsed;
}

struct SystemTime {
    uint16_t year, month, weekday, day, hour, minute, second, ms;
};
static_assert(sizeof(SystemTime) == 16, "SYSTEMTIME");

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_days(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

SystemTime system_time_of(uint64_t ft) {
    SystemTime st;
    uint64_t ms = ft / TICKS_PER_MS;
    st.ms = uint16_t(ms % 1000);
    uint64_t s = ms / 1000;
    st.second = uint16_t(s % 60);
    st.minute = uint16_t(s / 60 % 60);
    st.hour = uint16_t(s / 3600 % 24);
    uint64_t days = s / 86400;
    st.weekday = uint16_t((days + 1) % 7); // 1601-01-01 was a Monday
    int y = 1601;
    while (days >= uint64_t(leap(y) ? 366 : 365))
        days -= leap(y++) ? 366 : 365;
    int m = 1;
    while (days >= uint64_t(month_days(y, m)))
        days -= month_days(y, m++);
    st.year = uint16_t(y);
    st.month = uint16_t(m);
    st.day = uint16_t(days + 1);
    return st;
}

BOOL WINAPI FileTimeToSystemTime(const uint64_t *ft, SystemTime *st) {
    if (!ft || !st || *ft >= 0x8000000000000000ull)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    *st = system_time_of(*ft);
    return 1;
}
BOOL WINAPI SystemTimeToFileTime(const SystemTime *st, uint64_t *ft) {
    if (!st || !ft || st->year < 1601 || st->year > 30827 || st->month < 1 || st->month > 12 || st->day < 1 ||
        st->day > month_days(st->year, st->month) || st->hour > 23 || st->minute > 59 || st->second > 59 ||
        st->ms > 999)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    uint64_t days = 0;
    for (int y = 1601; y < st->year; ++y)
        days += leap(y) ? 366 : 365;
    for (int m = 1; m < st->month; ++m)
        days += month_days(st->year, m);
    days += st->day - 1;
    *ft = (((days * 24 + st->hour) * 60 + st->minute) * 60 + st->second) * 10000000ull + st->ms * TICKS_PER_MS;
    return 1;
}
// Local time is UTC.
BOOL WINAPI FileTimeToLocalFileTime(const uint64_t *in, uint64_t *out) { return *out = *in, 1; }

void WINAPI GetSystemTimeAsFileTime(uint64_t *ft) { *ft = clock_now(); }
void WINAPI GetSystemTime(SystemTime *st) { *st = system_time_of(clock_now()); }
void WINAPI GetLocalTime(SystemTime *st) { *st = system_time_of(clock_now()); }

DWORD WINAPI GetTickCount() { return DWORD(BOOT_MS + read_clock() / TICKS_PER_MS); }
uint64_t WINAPI GetTickCount64() { return BOOT_MS + read_clock() / TICKS_PER_MS; }
BOOL WINAPI QueryPerformanceFrequency(uint64_t *f) { return *f = 10000000, 1; }
BOOL WINAPI QueryPerformanceCounter(uint64_t *c) { return *c = BOOT_MS * TICKS_PER_MS + read_clock(), 1; }

} // namespace

uint64_t clock_now() { return START + read_clock(); }
void clock_advance(uint64_t ms) { elapsed += ms * TICKS_PER_MS; }
uint64_t clock_ms_since_boot() { return BOOT_MS + elapsed / TICKS_PER_MS; }

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> clock_exports() {
    return {
        E(GetSystemTimeAsFileTime),   E(GetSystemTime),           E(GetLocalTime), E(FileTimeToSystemTime),
        E(SystemTimeToFileTime),      E(FileTimeToLocalFileTime), E(GetTickCount), E(GetTickCount64),
        E(QueryPerformanceFrequency), E(QueryPerformanceCounter),
    };
}

} // namespace pe
