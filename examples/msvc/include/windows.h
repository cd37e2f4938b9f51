/* Stand-in for the Windows SDK's <windows.h>, for building providers with
 * clang in MSVC mode (--target=i686-pc-windows-msvc) where the Windows SDK is
 * not installed: the few types and KERNEL32 functions the examples and the
 * C++ layer use, declared as the SDK declares them (HMODULE is
 * `struct HINSTANCE__ *`, or `void *` with NO_STRICT), so that code written
 * against it builds unchanged with Visual Studio.  Add a declaration here,
 * and its name to kernel32.def, for each further function you call. */
#pragma once
#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI __stdcall
#define TRUE 1
#define FALSE 0
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

typedef int BOOL;
typedef unsigned long DWORD;
typedef void *LPVOID;
typedef const char *LPCSTR;
typedef char *LPSTR;
#ifdef NO_STRICT
typedef void *HINSTANCE;
#else
struct HINSTANCE__;
typedef struct HINSTANCE__ *HINSTANCE;
#endif
typedef HINSTANCE HMODULE;
typedef int(WINAPI *FARPROC)();

__declspec(dllimport) HMODULE WINAPI GetModuleHandleA(LPCSTR name);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
__declspec(dllimport) DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);
__declspec(dllimport) DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback,
                                                            LPSTR buffer, DWORD size, LPCSTR file);
__declspec(dllimport) BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value,
                                                             LPCSTR file);
__declspec(dllimport) void WINAPI OutputDebugStringA(LPCSTR text);

#ifdef __cplusplus
}
#endif
