// The module's four hooks, applied in table order.
#include "apply/apply.h"
#include "bridge/calls.h"
#include "bridge/game.h"

#define ENTRY(fn) ((uint32_t)(uintptr_t)&fn)

namespace {

const QdPatchDef defs[4] = {
    // mov eax,[menu_item_last] inside the options-page build
    {QD_PATCH_JUMP, game::SITE_ENTRY, 5, game::SITE_ENTRY_CODE, ENTRY(opt_options_append), 0, 0,
     "tarvel-options.entry"},
    // call modal_draw
    {QD_PATCH_CALL, game::SITE_MODAL, 5, game::SITE_MODAL_CODE, ENTRY(opt_modal_draw), 0, 0, "tarvel-options.modal"},
    // push ecx; push edx; push ebp; mov ebp,esp at the modal key handler's entry
    {QD_PATCH_JUMP, game::SITE_KEY, 5, game::SITE_KEY_CODE, ENTRY(opt_modal_key), 0, 0, "tarvel-options.slider-input"},
    // call mouse_nav
    {QD_PATCH_CALL, game::SITE_MOUSE, 5, game::SITE_MOUSE_CODE, ENTRY(opt_menu_mouse), 0, 0,
     "tarvel-options.slider-mouse"},
};

} // namespace

extern "C" {
const uint32_t qd_def_count = 4;
const QdPatchDef *const qd_def_table = defs;
}
