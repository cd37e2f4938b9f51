// The settings menu's views.  The functions the register-level entry points
// call are declared in bridge/menu_hooks.h; the menu's state is in state.h.
#pragma once
#include <stdint.h>
#include "bridge/menu_hooks.h"
#include "qd_options.h"
#include "registry/registry.h"

namespace tarvel {

enum MenuView : int32_t { VIEW_ROOT = 0, VIEW_SECTIONS = 1, VIEW_PAGE = 2, VIEW_FIELD = 3 };

} // namespace tarvel
