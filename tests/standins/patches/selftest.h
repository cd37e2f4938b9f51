/* selftest.h - how the corpus's patches check themselves inside qdsim: each
 * failed check is a debug line naming it ("selftest: line 12: ..."), which
 * the transcript shows, and the export Selftest answers how many failed;
 * 0 means the patch ran as it does on Windows.  Needs only KERNEL32's
 * OutputDebugStringA, so that MSVC-mode builds without a C library use it too. */
#ifndef SELFTEST_H
#define SELFTEST_H

static int selftest_failures;

static void selftest_fail(int line, const char *what) {
    char text[256] = "selftest: line ", digits[12];
    int n = 0, at = 15;
    do
        digits[n++] = (char)('0' + line % 10);
    while ((line /= 10) != 0);
    while (n)
        text[at++] = digits[--n];
    text[at++] = ':';
    text[at++] = ' ';
    while (*what && at < 254)
        text[at++] = *what++;
    text[at] = 0;
    OutputDebugStringA(text);
    ++selftest_failures;
}

#define EXPECT(cond) ((cond) ? 1 : (selftest_fail(__LINE__, #cond), 0))

#endif
