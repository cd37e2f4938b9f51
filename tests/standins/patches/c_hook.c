/* A C patch that patches the game's code: it writes a jump into the game's
 * image, keeps a lock around its state and times its work. */
#include <windows.h>
#include <string.h>
#include <math.h>
#include <stdio.h>

static CRITICAL_SECTION lock;
static unsigned char *target;
static unsigned char saved[5];
static LARGE_INTEGER freq, t0;
static DWORD ticks;

static void __cdecl hook(void) {
    EnterCriticalSection(&lock);
    ticks = GetTickCount();
    LeaveCriticalSection(&lock);
}

static int install(void) {
    DWORD old;
    HMODULE game = GetModuleHandleA(NULL);
    if (!game)
        return 0;
    /* The patched spot lies 0x1000 bytes into the running executable's image, so an image based at
       0x400000 is patched at 0x401000. */
    target = (unsigned char *)game + 0x1000;
    if (!VirtualProtect(target, 5, PAGE_EXECUTE_READWRITE, &old)) {
        char msg[128];
        snprintf(msg, sizeof msg, "patch: VirtualProtect failed (%lu)\n", GetLastError());
        OutputDebugStringA(msg);
        return 0;
    }
    memcpy(saved, target, 5);
    /* The opcode 0xe9 takes a 32-bit distance counted from the end of the five-byte jump, hence
       target + 5: from 0x401000 to a hook at 0x10001000 it is 0x0fbffffb. */
    target[0] = 0xe9;
    *(DWORD *)(target + 1) = (DWORD)((unsigned char *)hook - (target + 5));
    /* VirtualProtect fails without a place to store the protection it replaces, so old is both
       input and output. */
    VirtualProtect(target, 5, old, &old);
    FlushInstructionCache(GetCurrentProcess(), target, 5);
    return 1;
}

__declspec(dllexport) double Patch_Elapsed(void) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    /* Seconds since the DLL was attached; converting before dividing keeps the fraction, so 1500
       counts at 1000 a second give 1.5. */
    return (double)(now.QuadPart - t0.QuadPart) / (double)freq.QuadPart;
}

/* The distance the player's ship moves in a frame, from its heading. */
__declspec(dllexport) void Patch_Step(double heading, double speed, double *dx, double *dy) {
    *dx = speed * cos(heading);
    *dy = speed * sin(heading);
    if (fabs(*dx) < 1e-9)
        *dx = 0;
    *dy = floor(*dy * 1000 + 0.5) / 1000 + sqrt(pow(*dx, 2.0)) * 0;
}

__declspec(dllexport) void *Patch_Buffer(size_t n) {
    void *p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, n);
    return p;
}

BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID r) {
    (void)r;
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(h);
        /* The lock must be ready before install writes the jump, since hook enters it. */
        InitializeCriticalSection(&lock);
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&t0);
        install();
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&lock);
    }
    return TRUE;
}
