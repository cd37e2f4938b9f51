// The apply engine: the pattern matcher, the driver behind Qd_Apply and the
// shared-hook step it hands the shared kinds to.
#pragma once
#include <stdint.h>
#include "apply/loader_abi.h"

extern "C" {
extern QdManifest qd_manifest_data;
extern const uint32_t qd_def_count;
extern const QdPatchDef *const qd_def_table;

int QD_LOADER_CDECL Qd_Apply(const QdApplyContext *context);
}

namespace tarvel {

// Value of one hex digit of either case, -1 for any other character.
int hex_digit_value(int c);
// 1 when the first `length` bytes at `memory` match the pattern text.
int hex_pattern_matches(const void *memory, uint32_t length, const char *pattern);

// The driver over any table; Qd_Apply runs it over the module's own.
int apply_defs(const QdApplyContext *context, const QdPatchDef *defs, uint32_t count);
// The shared kinds: offered to a proxy module's registry, else installed here.
int apply_shared(const QdApplyContext *context, const QdPatchDef *def);

// A definition's name as the log lines show it.
inline const char *def_label(const QdPatchDef *def) { return def->name ? def->name : "?"; }

inline const uint8_t *site_of(const QdApplyContext *context, const QdPatchDef *def) {
    return (const uint8_t *)(uintptr_t)(uint32_t)(context->image_base + def->rva);
}

// A call or jump patch covers its 5-byte instruction and up to 59 bytes of
// nops behind it.
enum { MAX_PATCH = 64 };
inline bool branch_length_ok(uint32_t length) { return length - 5 <= MAX_PATCH - 5; }

// A 32-bit little-endian number, as in a call's or jump's displacement.
inline void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

} // namespace tarvel
