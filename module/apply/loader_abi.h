// Records shared with the patch loader and its proxy modules.
#pragma once
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QD_LOADER_CDECL __cdecl
#else
#define QD_LOADER_CDECL
#endif

typedef int(QD_LOADER_CDECL *QdWriteFn)(uint32_t rva, const void *bytes, uint32_t length, const char *name);
typedef int(QD_LOADER_CDECL *QdLogFn)(const char *format, ...);

struct QdApplyContext {
    uint32_t version; // 2
    uint32_t image_base;
    uint32_t pool; // 0 when the loader has none
    QdWriteFn write;
    QdLogFn log;
};
static_assert(sizeof(QdApplyContext) == 20 && offsetof(QdApplyContext, write) == 12 &&
                  offsetof(QdApplyContext, log) == 16,
              "QdApplyContext layout");

// What a hook definition writes at its site: QdPatchDef::kind.  The call
// and jump kinds write E8 or E9 with a 32-bit displacement from the end of
// that instruction, then fill the rest of `length` (5 to 64 bytes) with 90
// (nop).  Every kind but QD_PATCH_SKIP first checks the site against
// `expected`.
enum QdPatchKind : uint32_t {
    // A call to `target`, an absolute address.
    QD_PATCH_CALL = 1,
    // A jump to `target`.  Kind 0 and every kind above 8 are handled as this one.
    QD_PATCH_JUMP = 2,
    // The `length` bytes at `payload`, written unchanged; any length.
    QD_PATCH_BYTES = 3,
    // Nothing compared and nothing written: the definition is passed over
    // and the next one applied, whatever its other fields hold.
    QD_PATCH_SKIP = 4,
    // A call or jump into the loader's pool: to the pool's base plus
    // `target`.  Fails when the loader has no pool.
    QD_PATCH_POOL_CALL = 5,
    QD_PATCH_POOL_JUMP = 6,
    // A shared hook (apply/shared_hook.cpp): a call (`length` 5) or a jump
    // over whole prologue instructions, offered first to a proxy module's
    // registry; `payload` is its QdSharedHook, whose `resume` the module
    // fills when it installs the hook itself.
    QD_PATCH_SHARED_CALL = 7,
    QD_PATCH_SHARED_JUMP = 8,
};

struct QdPatchDef {
    uint32_t kind; // QdPatchKind
    uint32_t rva;
    uint32_t length;
    const char *expected; // hex pattern, or null
    uint32_t target;
    void *payload;
    uint32_t reserved;
    const char *name;
};
static_assert(sizeof(QdPatchDef) == 32 && offsetof(QdPatchDef, target) == 16 && offsetof(QdPatchDef, payload) == 20 &&
                  offsetof(QdPatchDef, name) == 28,
              "QdPatchDef layout");

struct QdSharedHook {
    uint32_t version; // 1
    uint32_t resume;
    uint32_t spare;
    uint32_t reserved; // 0
};
static_assert(sizeof(QdSharedHook) == 16 && offsetof(QdSharedHook, resume) == 4, "QdSharedHook layout");

// The manifest the loader reads; the module itself never does.
struct QdManifest {
    uint32_t format;          // 2, the context version Qd_Apply demands
    const char *name;         // "tarvel_options"
    const char *display_name; // the same text
    const char *version;      // QD_VERSION, the release's
    // Two numbers for the loader, 80 and 4096: only the loader reads them, and
    // the module gives them no meaning of its own.
    uint32_t loader_number_a;
    const char *pattern; // hex pattern text
    uint32_t loader_number_b;
    uint32_t zero[8];
    const char *title;
};
static_assert(sizeof(QdManifest) == 64 && offsetof(QdManifest, pattern) == 20 && offsetof(QdManifest, zero) == 28 &&
                  offsetof(QdManifest, title) == 60,
              "QdManifest layout");

// The shared-hook registry a proxy module may export.
typedef int(QD_LOADER_CDECL *QdSharedHookAbiFn)(void);
typedef int(QD_LOADER_CDECL *QdRegisterSharedHookFn)(const QdPatchDef *def);
