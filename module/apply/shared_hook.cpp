// Shared hooks (QD_PATCH_SHARED_CALL and QD_PATCH_SHARED_JUMP): handed to
// the shared-hook registry of one of the loader's proxy modules when one is
// loaded, otherwise installed here with a resume address the hook routine
// continues through.
//
// The module's own table uses plain calls and jumps only.  This step is here
// because Qd_Apply is the loader's interface as a whole: it answers for every
// kind as the loader's other modules do, so that a port whose hook site is
// shared with another patch changes that definition's kind and nothing else.
#include <string.h>
#include "apply/apply.h"
#include "runtime/platform.h"

namespace tarvel {

enum { PATH_SIZE = 260, NO_REGISTRY = -1 };

static const char *const modules[] = {"ddraw.dll", "version.dll", "winmm.dll", "dinput.dll", "wsock32.dll"};

static uint32_t get32(const uint8_t *p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The proxy module beside the executable, else any loaded one of that name.
static void *find_module(const char *name) {
    char path[PATH_SIZE];
    uint32_t n = qd_module_file_name(path, PATH_SIZE);
    if (n >= 1 && n < PATH_SIZE) {
        uint32_t dir = n; // length of the directory part, separator included
        while (dir > 0 && path[dir - 1] != '\\' && path[dir - 1] != '/')
            dir--;
        uint32_t len = (uint32_t)strlen(name);
        if (dir > 0 && dir + len < PATH_SIZE) {
            memcpy(path + dir, name, len + 1);
            void *module = qd_module_handle(path);
            if (module)
                return module;
        }
    }
    return qd_module_handle(name);
}

// 1: a registry took the definition; 0: the first usable registry refused it.
static int offer_to_registry(const QdApplyContext *ctx, const QdPatchDef *def) {
    for (const char *name : modules) {
        void *module = find_module(name);
        if (!module)
            continue;
        QdRegisterSharedHookFn reg = (QdRegisterSharedHookFn)qd_proc_address(module, "Qd_RegisterSharedHook");
        QdSharedHookAbiFn abi = (QdSharedHookAbiFn)qd_proc_address(module, "Qd_SharedHookABI");
        if (!reg || !abi || abi() != 1)
            continue;
        if (reg(def))
            return 1;
        ctx->log("shared hook %s: registry rejected registration", def_label(def));
        return 0;
    }
    return NO_REGISTRY;
}

// Whether `length` bytes of code are whole prologue instructions that still
// work when copied elsewhere: push r32, mov ebp,esp, sub esp,imm8/imm32.
static int relocatable(const uint8_t *code, uint32_t length) {
    for (uint32_t i = 0; i < length;) {
        uint8_t op = code[i];
        uint32_t size;
        if (op >= 0x50 && op <= 0x57)
            size = 1;
        else if (op == 0x89 && i + 1 < length && code[i + 1] == 0xE5)
            size = 2;
        else if (op == 0x83 && i + 1 < length && code[i + 1] == 0xEC)
            size = 3;
        else if (op == 0x81 && i + 1 < length && code[i + 1] == 0xEC)
            size = 6;
        else
            return 0;
        if (size > length - i)
            return 0;
        i += size;
    }
    return 1;
}

int apply_shared(const QdApplyContext *ctx, const QdPatchDef *def) {
    QdSharedHook *hook = (QdSharedHook *)def->payload;
    if (!def->target || !def->expected || !hook)
        return 0;
    uint32_t old_resume = hook->resume; // put back if the write fails
    if (hook->version != 1 || hook->reserved != 0)
        return 0;
    if (!branch_length_ok(def->length))
        return 0;
    if (strchr(def->expected, '?'))
        return 0; // the copied bytes must be known exactly
    if (def->kind == QD_PATCH_SHARED_CALL && def->length != 5)
        return 0;

    int offered = offer_to_registry(ctx, def);
    if (offered != NO_REGISTRY)
        return offered;

    const uint8_t *site = site_of(ctx, def);
    uint32_t site_addr = ctx->image_base + def->rva;
    if (!hex_pattern_matches(site, def->length, def->expected)) {
        ctx->log("shared hook %s: registry unavailable and original bytes changed", def_label(def));
        return 0;
    }
    uint8_t *block = 0;
    uint32_t resume;
    if (def->kind == QD_PATCH_SHARED_CALL) {
        if (site[0] != 0xE8)
            return 0;
        resume = site_addr + 5 + get32(site + 1); // the replaced call's destination
    } else {
        if (!relocatable(site, def->length))
            return 0;
        // The replaced instructions, then a jump back behind the patch.
        block = (uint8_t *)qd_alloc_exec(def->length + 5);
        if (!block)
            return 0;
        memcpy(block, site, def->length);
        block[def->length] = 0xE9;
        put32(block + def->length + 1, site_addr - (uint32_t)(uintptr_t)block - 5);
        resume = (uint32_t)(uintptr_t)block;
    }
    // In place before the patch: the hook may run as soon as it is written.
    hook->resume = resume;

    uint8_t bytes[MAX_PATCH];
    memset(bytes, 0x90, def->length);
    bytes[0] = def->kind == QD_PATCH_SHARED_CALL ? 0xE8 : 0xE9;
    put32(bytes + 1, def->target - (site_addr + 5));
    if (ctx->write(def->rva, bytes, def->length, def->name))
        return 1;
    hook->resume = old_resume;
    if (block)
        qd_free_exec(block);
    return 0;
}

} // namespace tarvel
