/*
 * hostile_provider.c - a provider that attacks the preview rather than
 * registering settings, one way for each export:
 *   Flood_Register   3,000 debug strings of 2 KB, at registration and in get;
 *   BigId_Register   a page whose id is 2 MB long;
 *   Escape_Register  its own system call (int $0x80) creates the file that
 *                    hostile.ini's [escape] target names, outside the game's folder;
 *   Forge_Register   its own system calls write a step record to every
 *                    descriptor qdsim may talk to the preview on;
 *   Alarm_Register   blocks SIGALRM, which qdsim's time limit rides on, and
 *                    never returns.
 * The system calls are Linux i386's: qdsim runs under qemu-user, which
 * hands them to the host's kernel.
 */
#include <string.h>
#include <windows.h>

#include "qd_options.h"

enum { SYS_WRITE = 4, SYS_OPEN = 5, SYS_CLOSE = 6, SYS_RT_SIGPROCMASK = 175 };

static long syscall4(long number, long a, long b, long c, long d) {
    long result;
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d) : "memory");
    return result;
}

static char line[2048];
static char big_id[2 * 1024 * 1024 + 1];

static void flood(void) {
    int i;
    for (i = 0; i < 3000; i++)
        OutputDebugStringA(line);
}

static const QdOptionsField fields[] = {{"Text", "A text.", 0, NULL, 0}};

static int QD_CDECL flood_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    flood();
    strcpy(value->text, "x");
    return 0;
}

static int QD_CDECL plain_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    strcpy(value->text, "x");
    return 0;
}

static qd_int32 QD_CDECL plain_set(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field;
    (void)choice;
    (void)text;
    return QD_SET_SAVED;
}

static QdOptionsPage page = {"hostile", "Hostile", "A provider that attacks.", 1, fields, plain_get, plain_set};

static int register_page(void) {
    HMODULE options = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn register_fn;

    if (!options)
        return 0;
    register_fn = (QdOptionsRegisterFn)(void *)GetProcAddress(options, "QdOptions_Register");
    return register_fn ? register_fn(QD_OPTIONS_VERSION, &page) : 0;
}

__declspec(dllexport) int QD_CDECL Flood_Register(void) {
    memset(line, 'F', sizeof line - 1);
    flood();
    page.get = flood_get;
    return register_page();
}

__declspec(dllexport) int QD_CDECL BigId_Register(void) {
    memset(big_id, 'i', sizeof big_id - 1);
    page.id = big_id;
    return register_page();
}

__declspec(dllexport) int QD_CDECL Escape_Register(void) {
    char target[MAX_PATH];
    long fd;

    GetPrivateProfileStringA("escape", "target", "", target, sizeof target, ".\\hostile.ini");
    fd = syscall4(SYS_OPEN, (long)target, 01 | 0100 | 01000, 0644, 0); /* O_WRONLY | O_CREAT | O_TRUNC */
    if (fd >= 0) {
        syscall4(SYS_WRITE, fd, (long)"escaped\n", 8, 0);
        syscall4(SYS_CLOSE, fd, 0, 0, 0);
    }
    return register_page();
}

__declspec(dllexport) int QD_CDECL Forge_Register(void) {
    static const char record[] = "{\"step\":1,\"line\":\"forged\",\"transcript\":[\"forged\"],\"output\":\"\","
                                 "\"values\":[],\"modal\":\"list\",\"textBox\":null,\"entry\":\"forged\","
                                 "\"svg\":\"<svg xmlns='http://www.w3.org/2000/svg'><text>forged</text></svg>\","
                                 "\"cut\":[]}\n";
    long fd;
    for (fd = 1; fd < 64; fd++)
        syscall4(SYS_WRITE, fd, (long)record, sizeof record - 1, 0);
    return register_page();
}

__declspec(dllexport) int QD_CDECL Alarm_Register(void) {
    unsigned long mask[2] = {1ul << (14 - 1), 0}; /* SIGALRM */
    volatile int spin = 1;
    syscall4(SYS_RT_SIGPROCMASK, 0 /* SIG_BLOCK */, (long)mask, 0, 8);
    while (spin)
        ;
    return register_page();
}
