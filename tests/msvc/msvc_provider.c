/* msvc_provider.c - a provider built for the MSVC ABI the way the tests can
 * here: clang --target=i686-pc-windows-msvc, linked by lld-link with no C
 * runtime at all (no Windows SDK, no MSVC CRT, no mingw runtime).  It has its
 * own entry point, finds tarvel through KERNEL32 (an import library made with
 * llvm-dlltool) and keeps one choice and one text in memory. */
#include "qd_options.h"

#define DLL_IMPORT __declspec(dllimport)
typedef struct HINSTANCE__ *HMODULE;
typedef int(__stdcall *FARPROC)(void);
DLL_IMPORT HMODULE __stdcall GetModuleHandleA(const char *name);
DLL_IMPORT FARPROC __stdcall GetProcAddress(HMODULE module, const char *name);

/* The entry point the C runtime would supply: nothing to set up. */
int __stdcall _DllMainCRTStartup(void *module, unsigned long reason, void *reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}

static qd_int32 difficulty = 1;
static char callsign[16] = "Kite";
static const char fallback_callsign[] = "Kite";

static const char *const difficulty_options[] = {"Easy", "Normal", "Hard"};
static const QdOptionsField fields[] = {
    {"Difficulty", "How hard the game fights back.", 3, difficulty_options, 0},
    {"Call sign", "1 to 15 characters.", 0, 0, QD_FIELD_FALLBACK},
};

static unsigned length(const char *s) {
    unsigned n = 0;
    while (s[n])
        ++n;
    return n;
}

static void copy(char *to, const char *from) {
    while ((*to++ = *from++) != 0) {
    }
}

static int QD_CDECL get(qd_int32 field, QdOptionsValue *value) {
    if (field == 0) {
        value->choice = difficulty;
    } else if (field == 1) {
        copy(value->text, callsign);
        if (length(callsign) == length(fallback_callsign)) {
            unsigned i = 0;
            while (callsign[i] && callsign[i] == fallback_callsign[i])
                ++i;
            if (!callsign[i])
                value->note = "fallback";
        }
    }
    return 0;
}

static qd_int32 QD_CDECL set(qd_int32 field, qd_int32 choice, const char *text) {
    if (field == 0) {
        if (choice < 0 || choice >= 3)
            return QD_SET_INVALID;
        difficulty = choice;
        return QD_SET_SAVED;
    }
    if (field == 1) {
        if (!text)
            text = fallback_callsign;
        if (length(text) < 1 || length(text) >= sizeof callsign)
            return QD_SET_INVALID;
        copy(callsign, text);
        return QD_SET_SAVED;
    }
    return QD_SET_INVALID;
}

static const QdOptionsPage page = {"msvc-provider", "MSVC provider", "Built for the MSVC ABI.", 2, fields, get, set};

/* Exported undecorated, as MSVC exports a cdecl function. */
__declspec(dllexport) int QD_CDECL MsvcProvider_Register(void) {
    HMODULE tarvel = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn add = tarvel ? (QdOptionsRegisterFn)GetProcAddress(tarvel, "QdOptions_Register") : 0;
    return add ? add(QD_OPTIONS_VERSION, &page) : 0;
}
