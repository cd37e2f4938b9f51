/* USER32: the message box a patch shows when it cannot go on, the key state
 * it polls for its hot keys, and wsprintf.  A message box is answered with
 * its default button and reported to the host. */
#include <stdarg.h>
#include <windows.h>
#include "fixture.h"

static int format(char *buf, const char *f, ...) {
    va_list ap;
    int n;
    va_start(ap, f);
    n = wvsprintfA(buf, f, ap);
    va_end(ap);
    return n;
}

void run_checks(void) {
    char buf[64];
    CHECK_EQ(MessageBoxA(NULL, "Settings reset.", "Patch", MB_OK | MB_ICONWARNING), IDOK);
    CHECK_STR(fixture_host->last_notice(), "box|Patch|Settings reset.|1");
    CHECK_EQ(MessageBoxA(NULL, "Retry?", "Patch", MB_YESNO), IDYES);
    CHECK_EQ(MessageBoxA(NULL, "Retry?", "Patch", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    CHECK_EQ(MessageBoxA(NULL, "Retry?", NULL, MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    CHECK_STR(fixture_host->last_notice(), "box|Error|Retry?|2"); /* no caption: "Error" */

    /* No key is down in the simulated game. */
    CHECK_EQ(GetAsyncKeyState(VK_F10), 0);
    CHECK_EQ(GetKeyState(VK_SHIFT), 0);

    CHECK_EQ(wsprintfA(buf, "%d-%s-%04X-%c", -12, "ab", 0xbeef, 'z'), 13);
    CHECK_STR(buf, "-12-ab-BEEF-z");
    CHECK_EQ(format(buf, "%u%%", 50u), 3);
    CHECK_STR(buf, "50%");
    CHECK_EQ(wsprintfA(buf, "%ls", L"wide"), 4);
    CHECK_STR(buf, "wide");
}
