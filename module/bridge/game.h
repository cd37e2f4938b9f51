// The game: a 32-bit executable loaded at GAME_IMAGE_BASE.  Every routine,
// variable and record field the module touches, the values it exchanges with
// the game, and the code the hooks expect at their sites, is named here and
// nowhere else: a port to another build of the game edits this file.
#pragma once

#define GAME_IMAGE_BASE 0x400000

// What the register-level code uses is a plain macro, since the .S files
// include this header too; C++ reads the same names.
//
// Routines.  Every game code address the module calls or jumps to, each
// reached through its word in slots.S, in this order:
// X(NAME, name, address, stack arguments, use).  Arguments go in EAX, EDX,
// EBX, ECX, then on the stack; a routine removes its stack arguments and
// returns in EAX.  The use says how the module's code reaches the word:
// RESUME, a place inside a game routine behind a hook site that a hook jumps
// back to, by the word's name (qd_slot_<name>); NAMED, a routine the
// register-level code calls by the word's name; CALLED, a routine menu code
// hands game_call the word of.  slots.S lays the words out, calls.h declares
// them, and the simulated game lays a routine at each address but a RESUME.
// clang-format off
#define GAME_ROUTINES(X) \
    X(APPEND_RESUME,    append_resume,    0x48f72a, 0, RESUME) /* options-page build, behind the entry hook */ \
    X(SHOW_MODAL,       show_modal,       0x481a00, 4, NAMED)  /* EAX 1, EDX heading, EBX count, ECX labels; stack 0, selected, 0, callback */ \
    X(SHOW_TEXT,        show_text,        0x4820f0, 6, NAMED)  /* EAX 1, EDX heading, EBX 2, ECX labels; stack 0, buffer, limit, 0, callback, -1 */ \
    X(MODAL_DRAW,       modal_draw,       0x481d80, 0, NAMED)  /* draws the open modal */ \
    X(MODAL_KEY_RESUME, modal_key_resume, 0x481c55, 0, RESUME) /* modal key handler, behind its first four instructions */ \
    X(MOUSE_NAV,        mouse_nav,        0x4ec790, 0, NAMED)  /* menu mouse handling; EAX: key code, GAME_KEY_ENTER on activation */ \
    X(DRAW_TEXT,        draw_text,        0x49f990, 2, NAMED)  /* EAX text, EDX x, EBX y, ECX 0; stack align, colour */ \
    X(DRAW_RECT,        draw_rect,        0x537820, 4, NAMED)  /* EAX x, EDX y, EBX width, ECX height; stack A, A, B, B */ \
    X(MODAL_SELECT,     modal_select,     0x4817a0, 0, CALLED) /* EAX item, EDX 0 */ \
    X(MODAL_HIT_TEST,   modal_hit_test,   0x481880, 0, CALLED) /* EAX 0, EDX 0; EAX: item under the pointer, negative for none */ \
    X(HOVER_CUE,        hover_cue,        0x42e0f0, 0, CALLED) /* EAX GAME_HOVER_CUE_SOUND, EDX GAME_HOVER_CUE_VOLUME */ \
    X(DRAW_MODAL_FRAME, draw_modal_frame, 0x4801d0, 0, CALLED) /* EAX address of modal_rect, EDX 0 */ \
    X(TEXT_ENTRY_VALUE, text_entry_value, 0x484600, 0, CALLED) /* EAX 0, EDX 0; EAX: the entered text */
// clang-format on

// The hover cue's two arguments, as the game's own menus pass them.
#define GAME_HOVER_CUE_SOUND 36
#define GAME_HOVER_CUE_VOLUME 127

// Variables the register-level code reads (the others are in the enum below).
#define GAME_MODAL_CALLBACK 0x726c18 // callback address of the open modal
#define GAME_MENU_ITEM_LAST 0x7166b4 // index of the last item in use

// The options-page build's local that holds the page number, at EBP minus this.
#define GAME_BUILD_PAGE_LOCAL 0x18

// Key codes, as the modal key handler gets them in AX and an item's input
// handler in BX.
#define GAME_KEY_ENTER 13
#define GAME_KEY_ESCAPE 27
#define GAME_KEY_LEFT 0x4b00
#define GAME_KEY_RIGHT 0x4d00
#define GAME_KEY_UP 0x4800
#define GAME_KEY_DOWN 0x5000

// The game code each hook replaces, as the hook replays it behind its own
// work.  The bytes the loader expects at each site are below (SITE_*_CODE).
// Assembler, so not for clang-format.
// clang-format off
#define GAME_ENTRY_REPLAY mov eax, dword ptr ds:[GAME_MENU_ITEM_LAST]
#define GAME_KEY_REPLAY push ecx; push edx; push ebp; mov ebp, esp
// clang-format on

#ifndef __ASSEMBLER__
#include <stdint.h>

namespace game {

// Each routine's address (GAME_ROUTINES), as game::APPEND_RESUME, ...
#define GAME_ROUTINE_ADDRESS(NAME, name, address, stack_args, use) NAME = address,
enum : uint32_t { GAME_ROUTINES(GAME_ROUTINE_ADDRESS) };
#undef GAME_ROUTINE_ADDRESS

// The screen the game's menus are laid out on, in menu coordinates.
enum : int32_t { SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480 };

// draw_text's alignments: the text starts at x, ends at x, or is centred on x.
enum : int32_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTRE = 2 };

// What a list or text-entry modal's callback is given in EAX, and what an
// item's input handler answers when it has opened a modal.
enum : int32_t { MODAL_CHOSEN = 1, MODAL_CANCELLED = 3 };
enum : uint32_t { INPUT_OPENED_MODAL = 2 };

// Hook sites as offsets from the image base, and the five bytes of game code
// each hook replaces (the loader patches nothing that differs).  The bytes
// hold game addresses too: menu_item_last, and modal_draw and mouse_nav
// relative to the instruction after the call.
enum : uint32_t {
    SITE_ENTRY = 0x8f725,
    SITE_MODAL = 0x84d25,
    SITE_KEY = 0x81c50,
    SITE_MOUSE = 0x9ea5a,
};
inline constexpr char SITE_ENTRY_CODE[] = "a1 b4 66 71 00"; // mov eax,[menu_item_last]
inline constexpr char SITE_MODAL_CODE[] = "e8 56 d0 ff ff"; // call modal_draw
inline constexpr char SITE_KEY_CODE[] = "51 52 55 89 e5";   // push ecx; push edx; push ebp; mov ebp,esp
inline constexpr char SITE_MOUSE_CODE[] = "e8 31 dd 04 00"; // call mouse_nav

// Variables.
enum : uint32_t {
    MODAL_RECT = 0x726c50,      // 4 floats: top, left, bottom, right
    FADE_ALPHA = 0x726c9c,      // int32 0..255
    ITEM_RECTS = 0x726ca0,      // per label int16 y, x, width, height
    MODAL_SELECTION = 0x5b7614, // int32: chosen or hovered item
    TEXT_ENTRY_FLAG = 0x5b7610, // int32: zeroed on leaving the text modal
    MODAL_PRESSED = 0x5b761c,   // int32: set to -1 each frame
    MOUSE_X = 0x821b30,
    MOUSE_Y = 0x821b34,
    MOUSE_BUTTONS = 0x821c44, // bit 0: left held
    MOUSE_ENABLED = 0x5bcfc4, // 0: pointer unusable
    OPTIONS_PAGES = 0x68c870, // 48-byte page records
    OPTIONS_PAGE_COUNT = 0x68db30,
    MENU_ITEMS = 0x68db34, // 280-byte item records
};

struct ItemRect {
    int16_t y, x, width, height;
};
static_assert(sizeof(ItemRect) == 8, "item_rects record");

// Options page record (48 bytes) and menu item record (280 bytes): offsets.
enum : uint32_t {
    PAGE_SIZE = 48,
    PAGE_NAME = 0x14,       // char *
    PAGE_FIRST_ITEM = 0x18, // uint16
    ITEM_SIZE = 280,
    ITEM_TYPE = 0x00,       // uint32
    ITEM_OWNER_PAGE = 0x04, // uint16
    ITEM_SHIFT_A = 0x0c,    // uint16, +4 in the copy
    ITEM_SHIFT_B = 0x0e,    // uint16, +35 in the copy
    ITEM_CLEARED = 0x14,    // uint32, 0 in the copy
    ITEM_KEY = 0x18,        // char *
    ITEM_INPUT_HANDLER = 0x48,
    ITEM_LABEL = 0x5c,  // char *
    ITEM_ID = 0x60,     // char *, may be null
    ITEM_BUMPED = 0x6a, // uint16, +1 in the copy
};

// The options page and the item the module's entry copies: the page named
// "options", and on it the item of type HUD_ITEM_TYPE whose id is "hud".
inline constexpr char OPTIONS_PAGE_NAME[] = "options";
inline constexpr char HUD_ITEM_ID[] = "hud";
enum : uint32_t {
    HUD_ITEM_TYPE = 6,
    // The highest menu_item_last behind which the item table has room for one more.
    LAST_ITEM_LIMIT = 1997,
};

template <typename T> inline T &at(uint32_t address) { return *reinterpret_cast<T *>(address); }

inline uint32_t &modal_callback() { return at<uint32_t>(GAME_MODAL_CALLBACK); }
inline float *modal_rect() { return &at<float>(MODAL_RECT); }
inline int32_t &fade_alpha() { return at<int32_t>(FADE_ALPHA); }
inline ItemRect *item_rects() { return &at<ItemRect>(ITEM_RECTS); }
inline int32_t &modal_selection() { return at<int32_t>(MODAL_SELECTION); }
inline int32_t &text_entry_flag() { return at<int32_t>(TEXT_ENTRY_FLAG); }
inline int32_t &modal_pressed() { return at<int32_t>(MODAL_PRESSED); }
inline int32_t &mouse_x() { return at<int32_t>(MOUSE_X); }
inline int32_t &mouse_y() { return at<int32_t>(MOUSE_Y); }
inline int32_t &mouse_buttons() { return at<int32_t>(MOUSE_BUTTONS); }
inline int32_t &mouse_enabled() { return at<int32_t>(MOUSE_ENABLED); }
inline uint32_t &options_page_count() { return at<uint32_t>(OPTIONS_PAGE_COUNT); }
inline uint32_t &menu_item_last() { return at<uint32_t>(GAME_MENU_ITEM_LAST); }
inline uint8_t *options_page(uint32_t page) { return &at<uint8_t>(OPTIONS_PAGES + page * PAGE_SIZE); }
inline uint8_t *menu_item(uint32_t item) { return &at<uint8_t>(MENU_ITEMS + item * ITEM_SIZE); }

} // namespace game
#endif // __ASSEMBLER__
