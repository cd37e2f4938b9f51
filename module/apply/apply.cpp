// Qd_Apply: the module's definitions turned into patch bytes for the loader's
// write callback, one after another, stopping at the first that fails.
#include "apply/apply.h"

namespace tarvel {

// The site holds the bytes the definition expects (or it expects nothing);
// a mismatch is logged.
static bool site_matches(const QdApplyContext *ctx, const QdPatchDef *def) {
    if (!def->expected || hex_pattern_matches(site_of(ctx, def), def->length, def->expected))
        return true;
    ctx->log("def %s: expected mismatch @ RVA 0x%X", def_label(def), def->rva);
    return false;
}

// The payload bytes as they stand; any length.
static int apply_raw(const QdApplyContext *ctx, const QdPatchDef *def) {
    if (!site_matches(ctx, def))
        return 0;
    return ctx->write(def->rva, def->payload, def->length, def->name) != 0;
}

// The call and jump kinds, pool ones included, and every kind handled as a
// jump: a rel32 call or jump padded with nops.
static int apply_branch(const QdApplyContext *ctx, const QdPatchDef *def) {
    if (!branch_length_ok(def->length))
        return 0;
    if (!site_matches(ctx, def))
        return 0;
    uint32_t end = ctx->image_base + def->rva + 5;
    uint32_t dest = def->target;
    if (def->kind == QD_PATCH_POOL_CALL || def->kind == QD_PATCH_POOL_JUMP) {
        if (!ctx->pool) {
            ctx->log("def %s: pool target but no pool allocated", def_label(def));
            return 0;
        }
        dest = ctx->pool + def->target;
    }
    // Both ends as plain unsigned addresses: a destination only reachable by
    // wrapping around the 4 GiB address space is out of range.
    int64_t distance = (int64_t)dest - (int64_t)end;
    if (distance < -(int64_t)0x80000000 || distance > 0x7FFFFFFF) {
        ctx->log("def %s: rel32 unreachable", def_label(def));
        return 0;
    }
    uint8_t bytes[MAX_PATCH];
    bytes[0] = (def->kind == QD_PATCH_CALL || def->kind == QD_PATCH_POOL_CALL) ? 0xE8 : 0xE9;
    put32(bytes + 1, (uint32_t)distance);
    for (uint32_t i = 5; i < def->length; i++)
        bytes[i] = 0x90;
    return ctx->write(def->rva, bytes, def->length, def->name) != 0;
}

int apply_defs(const QdApplyContext *ctx, const QdPatchDef *defs, uint32_t count) {
    if (!ctx || ctx->version != 2)
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        const QdPatchDef *def = &defs[i];
        int ok;
        switch (def->kind) {
        case QD_PATCH_SKIP: ok = 1; break;
        case QD_PATCH_BYTES: ok = apply_raw(ctx, def); break;
        case QD_PATCH_SHARED_CALL:
        case QD_PATCH_SHARED_JUMP: ok = apply_shared(ctx, def); break;
        default: ok = apply_branch(ctx, def); break;
        }
        // Earlier definitions stay written: the loader owns undoing, if any.
        if (!ok)
            return 0;
    }
    return 1;
}

} // namespace tarvel

extern "C" int QD_LOADER_CDECL Qd_Apply(const QdApplyContext *context) {
    return tarvel::apply_defs(context, qd_def_table, qd_def_count);
}
