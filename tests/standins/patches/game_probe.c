/* A patch that makes sure of the game it runs in before it writes into
 * it: the executable's PE header (a 32-bit program at 0x400000), the code
 * section that must hold the routine it hooks, and what it asks of Windows
 * before choosing a path (WOW64, ntdll's presence). */
#include <string.h>
#include <windows.h>
#include "selftest.h"

#define HOOKED_ROUTINE 0x481a00

static const IMAGE_SECTION_HEADER *section_of(const BYTE *image, DWORD va) {
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(image + ((const IMAGE_DOS_HEADER *)image)->e_lfanew);
    const IMAGE_SECTION_HEADER *s = IMAGE_FIRST_SECTION(nt);
    DWORD rva = va - (DWORD)(ULONG_PTR)image;
    WORD i;
    for (i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s)
        if (rva - s->VirtualAddress < s->Misc.VirtualSize)
            return s;
    return NULL;
}

__declspec(dllexport) int __cdecl Selftest(void) {
    const BYTE *game = (const BYTE *)GetModuleHandleA(NULL);
    const IMAGE_NT_HEADERS *nt;
    const IMAGE_SECTION_HEADER *code;
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn is_wow64;
    BOOL wow64 = FALSE;
    selftest_failures = 0;
    if (!EXPECT(game == (const BYTE *)0x400000) ||
        !EXPECT(((const IMAGE_DOS_HEADER *)game)->e_magic == IMAGE_DOS_SIGNATURE))
        return selftest_failures;
    nt = (const IMAGE_NT_HEADERS *)(game + ((const IMAGE_DOS_HEADER *)game)->e_lfanew);
    EXPECT(nt->Signature == IMAGE_NT_SIGNATURE);
    EXPECT(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386);
    EXPECT(nt->OptionalHeader.ImageBase == 0x400000);
    code = section_of(game, HOOKED_ROUTINE);
    EXPECT(code != NULL && (code->Characteristics & IMAGE_SCN_MEM_EXECUTE));
    EXPECT(section_of(game, (DWORD)(ULONG_PTR)game + nt->OptionalHeader.SizeOfImage) == NULL);

    EXPECT(GetModuleHandleA("ntdll.dll") != NULL);
    /* Looked up, as a patch that must also run on Windows XP does. */
    is_wow64 = (IsWow64ProcessFn)GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process");
    EXPECT(is_wow64 != NULL && is_wow64(GetCurrentProcess(), &wow64) && wow64);
    return selftest_failures;
}
