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

struct QdPatchDef {
    uint32_t kind;
    uint32_t rva;
    uint32_t length;
    const char *expected; // hex pattern, or null
    uint32_t target;
    void *payload;
    uint32_t reserved;
    const char *name;
};
static_assert(sizeof(QdPatchDef) == 32 && offsetof(QdPatchDef, target) == 16 &&
                  offsetof(QdPatchDef, payload) == 20 && offsetof(QdPatchDef, name) == 28,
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
    const char *version;      // "1.4.1"
    uint32_t value_80;
    const char *pattern;      // hex pattern text
    uint32_t value_4096;
    uint32_t zero[8];
    const char *title;
};
static_assert(sizeof(QdManifest) == 64 && offsetof(QdManifest, pattern) == 20 &&
                  offsetof(QdManifest, zero) == 28 && offsetof(QdManifest, title) == 60,
              "QdManifest layout");

// The shared-hook registry a proxy module may export.
typedef int(QD_LOADER_CDECL *QdSharedHookAbiFn)(void);
typedef int(QD_LOADER_CDECL *QdRegisterSharedHookFn)(const QdPatchDef *def);
