// qdsim's model of the game's screens around the menu (the game's facts are
// module/bridge/game.h): what the game itself does with its options page,
// its keys, its mouse and its modal drawing, which the module relies on but
// does not contain.  The game's routines (harness/sim) answer
// from here and print what the module asks of them.
#include <string.h>
#include <vector>
#include <string>
#include <stdint.h>
#include "exit_status.h"
#include "bridge/game.h"
#include "menu/paging.h"
#include "screens.h"
#include "cost.h"
#include "drawing.h"
#include "get_cost.h"
#include "script.h"
#include "symbols.h"
#include "transcript.h"
#include "sim/sim.h"

namespace qdsim {

const KeyName KEY_NAMES[6] = {
    {"Enter", GAME_KEY_ENTER}, {"Escape", GAME_KEY_ESCAPE}, {"Left", GAME_KEY_LEFT},
    {"Right", GAME_KEY_RIGHT}, {"Up", GAME_KEY_UP},         {"Down", GAME_KEY_DOWN},
};

namespace {

enum ModalKind { MODAL_NONE, MODAL_LIST, MODAL_TEXT };
ModalKind modal_kind;
int32_t label_count;                   // labels of the open modal
std::vector<std::string> open_labels;  // and the labels themselves
uint32_t tarvel_item;                  // index of the appended options item, 0 for none
bool nav_left_down;                    // mouse_nav's own memory of the left button
uint8_t keep_open;                     // the byte whose address a modal callback gets
int32_t text_limit;                    // characters the open text box accepts
std::string text_heading, text_buffer; // the open text box's, as opened
bool appended;                         // the options page has an appended item
std::string appended_label;

const uint32_t OPTIONS_PAGE = 2;
const uint32_t FIRST_ITEM = 40;
const uint32_t HUD_ITEM = 41;
// The type of the options page's item before the hud item: any but the hud's.
const uint32_t SLIDER_ITEM_TYPE = 3;
static_assert(SLIDER_ITEM_TYPE != game::HUD_ITEM_TYPE, "the module copies the hud item alone");

bool modal_open() { return game::modal_callback() != 0; }

template <typename T> T &field(uint8_t *record, uint32_t offset) { return *reinterpret_cast<T *>(record + offset); }

// The list modal's item under the pointer, from the rectangles in
// item_rects; -1 for none.  The text-entry modal's own layout is not
// simulated: nothing is under the pointer there.
int32_t item_under_pointer() {
    if (modal_kind != MODAL_LIST || !game::mouse_enabled())
        return -1;
    int32_t x = game::mouse_x(), y = game::mouse_y();
    for (int32_t i = 0; i < label_count && i < int32_t(tarvel::LABEL_SLOTS); i++) {
        const game::ItemRect &r = game::item_rects()[i];
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return i;
    }
    return -1;
}

std::string label_list(const std::vector<std::string> &labels) {
    std::string out = "[";
    // Escaped as every other text, and a '|' inside a label too, so that
    // the list still reads as labels.
    for (size_t i = 0; i < labels.size(); i++)
        out += (i ? "|" : "") + escape(labels[i].c_str(), labels[i].size(), "|");
    return out + "]";
}

// ---- the game's routines ---------------------------------------------------

uint32_t show_modal(const sim::Call &c) {
    // The opener has set modal_callback, the selection and its own geometry.
    modal_kind = MODAL_LIST;
    label_count = int32_t(c.regs.ebx);
    open_labels = c.labels;
    event("modal list %s %s selected %d", quote(c.text.c_str()).c_str(), label_list(c.labels).c_str(),
          int32_t(c.args[1]));
    return 0;
}

uint32_t show_text(const sim::Call &c) {
    modal_kind = MODAL_TEXT;
    label_count = int32_t(c.regs.ebx);
    open_labels = c.labels;
    game::modal_selection() = 0; // "Save"
    game::text_entry_flag() = 1;
    // The box edits the buffer it is given: until the player types, "Save"
    // hands back the text it opened on.
    text_limit = int32_t(c.args[2]);
    text_heading = c.text;
    text_buffer = c.buffer;
    sim::set_entered_text(c.buffer.substr(0, text_limit < 0 ? 0 : size_t(text_limit)));
    event("modal text %s %s buffer %s limit %d", quote(c.text.c_str()).c_str(), label_list(c.labels).c_str(),
          quote(c.buffer.c_str()).c_str(), int32_t(c.args[2]));
    return 0;
}

uint32_t modal_select(const sim::Call &c) {
    event("select %d", int32_t(c.regs.eax));
    return 0;
}

uint32_t modal_draw(const sim::Call &) {
    event("game modal-draw");
    frame_game_modal();
    return 0;
}

// Left button released over an item: the activation code, as for Enter.
uint32_t mouse_nav(const sim::Call &) {
    bool left = game::mouse_buttons() & 1;
    bool released = nav_left_down && !left;
    nav_left_down = left;
    uint32_t code = released && item_under_pointer() >= 0 ? GAME_KEY_ENTER : 0;
    event("mouse_nav -> %u", code);
    return code;
}

uint32_t hit_test(const sim::Call &) { return uint32_t(item_under_pointer()); }

// The drawing routines print each call as the record the pictures are drawn from.
uint32_t draw_rect(const sim::Call &c) {
    const std::vector<uint32_t> &a = c.args;
    int32_t x = int32_t(c.regs.eax), y = int32_t(c.regs.edx), w = int32_t(c.regs.ebx), h = int32_t(c.regs.ecx);
    picture::Draw d{picture::Draw::RECT, double(x), double(y), double(w), double(h), {a[0], a[1], a[2], a[3]}, 0, ""};
    if (a[0] == a[1] && a[2] == a[3])
        draw("rect %d %d %d %d %s %s", x, y, w, h, colour(a[0]).c_str(), colour(a[2]).c_str());
    else // the game takes four colours; the module always gives A, A, B, B
        draw("rect %d %d %d %d %s %s %s %s", x, y, w, h, colour(a[0]).c_str(), colour(a[1]).c_str(),
             colour(a[2]).c_str(), colour(a[3]).c_str());
    frame_draw(d);
    return 0;
}

uint32_t draw_text(const sim::Call &c) {
    int32_t x = int32_t(c.regs.edx), y = int32_t(c.regs.ebx);
    picture::Draw d{picture::Draw::TEXT, double(x), double(y), 0, 0, {c.args[1], 0, 0, 0}, int32_t(c.args[0]), c.text};
    draw("text %s %d %d %d %s%s", quote(c.text.c_str()).c_str(), x, y, d.alignment, colour(c.args[1]).c_str(),
         c.regs.ecx ? " (ecx not 0)" : "");
    frame_draw(d);
    return 0;
}

uint32_t draw_modal_frame(const sim::Call &c) {
    if (c.regs.eax != game::MODAL_RECT) {
        draw("frame-border at 0x%x", c.regs.eax);
        return 0;
    }
    draw("frame-border");
    const float *r = game::modal_rect(); // top, left, bottom, right
    frame_draw({picture::Draw::BORDER, r[1], r[0], r[3] - r[1], r[2] - r[0], {0, 0, 0, 0}, 0, ""});
    return 0;
}

uint32_t hover_cue(const sim::Call &c) {
    if (c.regs.eax == GAME_HOVER_CUE_SOUND && c.regs.edx == GAME_HOVER_CUE_VOLUME)
        event("hover-cue");
    else
        event("hover-cue %d %d", int32_t(c.regs.eax), int32_t(c.regs.edx));
    return 0;
}

// ---- calls into the module -------------------------------------------------

// The x87 control word the game's passes run with (`fpu`); 0: qdsim's own.
uint16_t game_fpu;

// One pass of the game into the module, with the game's x87 control word
// set; the module must hand it back as it found it.
sim::Regs game_pass(const char *pass, uint32_t address, sim::Regs in) {
    uint16_t own, after;
    __asm__ volatile("fnstcw %0" : "=m"(own));
    if (game_fpu)
        __asm__ volatile("fldcw %0" : : "m"(game_fpu));
    sim::Regs out = call_module(pass, address, in);
    __asm__ volatile("fnstcw %0" : "=m"(after));
    __asm__ volatile("fldcw %0" : : "m"(own));
    if (game_fpu && after != game_fpu)
        event("x87 control word 0x%04x after the pass, not 0x%04x", after, game_fpu);
    return out;
}

// Everything the game calls in the module must keep every register but EAX.
void check_registers(const sim::Regs &in, const sim::Regs &out) {
    std::string changed;
    if (out.ebx != in.ebx)
        changed += " ebx";
    if (out.ecx != in.ecx)
        changed += " ecx";
    if (out.edx != in.edx)
        changed += " edx";
    if (out.esi != in.esi)
        changed += " esi";
    if (out.edi != in.edi)
        changed += " edi";
    if (out.ebp != in.ebp)
        changed += " ebp";
    if (out.esp != sim::call_esp())
        changed += " esp";
    if (!changed.empty())
        event("registers changed:%s", changed.c_str());
}

// The open modal's callback with an event: game::MODAL_CHOSEN or
// game::MODAL_CANCELLED.  A keep-open byte left nonzero closes the modal.
void activate(int32_t code) {
    uint32_t callback = game::modal_callback();
    sim::Regs in = sim::sample_regs();
    in.eax = uint32_t(code);
    in.edx = uint32_t(uintptr_t(&keep_open));
    keep_open = 1;
    event("%s(%d) selection %d", code_name(callback).c_str(), code, game::modal_selection());
    sim::Regs out;
    {
        Nest inside;
        out = game_pass("callback", callback, in);
        check_registers(in, out);
    }
    event("-> %d keep-open %d", int32_t(out.eax), keep_open);
    if (keep_open) {
        game::modal_callback() = 0;
        modal_kind = MODAL_NONE;
        event("modal closed");
    }
}

// The options page's tarvel item gets the key, as the game hands input to
// the item in focus.
void item_key(int32_t code) {
    if (!tarvel_item) {
        event("no tarvel item takes the key");
        return;
    }
    uint32_t handler = field<uint32_t>(game::menu_item(tarvel_item), game::ITEM_INPUT_HANDLER);
    sim::Regs in = sim::sample_regs();
    in.ebx = (in.ebx & 0xffff0000u) | uint16_t(code);
    event("%s(bx %d)", code_name(handler).c_str(), code);
    sim::Regs out;
    {
        Nest inside;
        out = game_pass("item", handler, in);
        check_registers(in, out);
    }
    event("-> %d", int32_t(out.eax));
}

// A mouse pass of the game's menu handling, and what the game does with the
// code it gets back.
void mouse_pass() {
    sim::Regs out = game_pass("mouse", sim::MENU_MOUSE, sim::sample_regs());
    event("game got %d", int32_t(out.eax));
    if (out.eax == GAME_KEY_ENTER && modal_open())
        activate(game::MODAL_CHOSEN);
}

void build_page_records() {
    static const char *const page_names[] = {"main", "video", game::OPTIONS_PAGE_NAME};
    game::options_page_count() = 3;
    for (uint32_t p = 0; p < 3; p++) {
        uint8_t *page = game::options_page(p);
        memset(page, 0, game::PAGE_SIZE);
        field<const char *>(page, game::PAGE_NAME) = page_names[p];
        field<uint16_t>(page, game::PAGE_FIRST_ITEM) = uint16_t(p == OPTIONS_PAGE ? FIRST_ITEM : 10 * p);
    }
    // The page's items: a slider-like item, then the "hud" item.
    memset(game::menu_item(FIRST_ITEM), 0, game::ITEM_SIZE * 4);
    uint8_t *music = game::menu_item(FIRST_ITEM);
    field<uint32_t>(music, game::ITEM_TYPE) = SLIDER_ITEM_TYPE;
    field<uint16_t>(music, game::ITEM_OWNER_PAGE) = OPTIONS_PAGE;
    field<const char *>(music, game::ITEM_KEY) = "OPT_MUSIC";
    field<const char *>(music, game::ITEM_LABEL) = "Music";
    field<const char *>(music, game::ITEM_ID) = "music";
    uint8_t *hud = game::menu_item(HUD_ITEM);
    for (uint32_t i = 0; i < game::ITEM_SIZE; i++) // every byte has a value the copy must keep
        hud[i] = uint8_t(i * 7 + 1);
    field<uint32_t>(hud, game::ITEM_TYPE) = game::HUD_ITEM_TYPE;
    field<uint16_t>(hud, game::ITEM_OWNER_PAGE) = OPTIONS_PAGE;
    field<uint16_t>(hud, game::ITEM_SHIFT_A) = 100;
    field<uint16_t>(hud, game::ITEM_SHIFT_B) = 200;
    field<uint32_t>(hud, game::ITEM_CLEARED) = 0x5555;
    field<const char *>(hud, game::ITEM_KEY) = "OPT_HUD";
    field<uint32_t>(hud, game::ITEM_INPUT_HANDLER) = 0x4a1230;
    field<const char *>(hud, game::ITEM_LABEL) = "HUD";
    field<const char *>(hud, game::ITEM_ID) = game::HUD_ITEM_ID;
    field<uint16_t>(hud, game::ITEM_BUMPED) = 7;
    game::menu_item_last() = HUD_ITEM;
}

// What the appended item holds, against its source.
void describe_copy(uint32_t index) {
    uint8_t *item = game::menu_item(index);
    uint8_t *hud = game::menu_item(HUD_ITEM);
    event("item %u: label %s key %s id %s type %u page %u input %s", index,
          quote(field<const char *>(item, game::ITEM_LABEL)).c_str(),
          quote(field<const char *>(item, game::ITEM_KEY)).c_str(),
          quote(field<const char *>(item, game::ITEM_ID)).c_str(), field<uint32_t>(item, game::ITEM_TYPE),
          field<uint16_t>(item, game::ITEM_OWNER_PAGE),
          code_name(field<uint32_t>(item, game::ITEM_INPUT_HANDLER)).c_str());
    event("item %u: 0x0c %u 0x0e %u 0x14 %u 0x6a %u (item %u: %u %u %u %u)", index,
          field<uint16_t>(item, game::ITEM_SHIFT_A), field<uint16_t>(item, game::ITEM_SHIFT_B),
          field<uint32_t>(item, game::ITEM_CLEARED), field<uint16_t>(item, game::ITEM_BUMPED), HUD_ITEM,
          field<uint16_t>(hud, game::ITEM_SHIFT_A), field<uint16_t>(hud, game::ITEM_SHIFT_B),
          field<uint32_t>(hud, game::ITEM_CLEARED), field<uint16_t>(hud, game::ITEM_BUMPED));
    static const uint32_t written[][2] = {
        {game::ITEM_SHIFT_A, 4},       {game::ITEM_SHIFT_B, 4}, {game::ITEM_CLEARED, 4}, {game::ITEM_KEY, 4},
        {game::ITEM_INPUT_HANDLER, 4}, {game::ITEM_LABEL, 4},   {game::ITEM_ID, 4},      {game::ITEM_BUMPED, 2},
    };
    std::string differs;
    for (uint32_t i = 0; i < game::ITEM_SIZE; i++) {
        bool skip = false;
        for (const auto &w : written)
            skip = skip || (i >= w[0] && i < w[0] + w[1]);
        if (!skip && item[i] != hud[i]) {
            char at[16];
            snprintf(at, sizeof at, " 0x%02x", i);
            differs += at;
        }
    }
    if (differs.empty())
        event("item %u: every other byte as item %u", index, HUD_ITEM);
    else
        event("item %u: bytes differ from item %u at%s", index, HUD_ITEM, differs.c_str());
}

} // namespace

void start_game() {
    sim::reset();
    sim::on(sim::SHOW_MODAL, show_modal);
    sim::on(sim::SHOW_TEXT, show_text);
    sim::on(sim::MODAL_SELECT, modal_select);
    sim::on(sim::MODAL_DRAW, modal_draw);
    sim::on(sim::MOUSE_NAV, mouse_nav);
    sim::on(sim::MODAL_HIT_TEST, hit_test);
    sim::on(sim::DRAW_RECT, draw_rect);
    sim::on(sim::DRAW_TEXT, draw_text);
    sim::on(sim::DRAW_MODAL_FRAME, draw_modal_frame);
    sim::on(sim::HOVER_CUE, hover_cue);
}

void build_options_page() {
    build_page_records();
    sim::page_to_build() = OPTIONS_PAGE;
    sim::clear_log();
    game_pass("page-build", sim::PAGE_BUILD, sim::sample_regs());
    uint32_t resumed = 0;
    for (const sim::Probe &p : sim::probes())
        if (p.address == game::APPEND_RESUME)
            resumed = p.regs.eax;
    event("page %u \"options\": items %u..%u, build goes on with eax %u", OPTIONS_PAGE, FIRST_ITEM, HUD_ITEM, resumed);
    uint32_t last = game::menu_item_last();
    tarvel_item = 0;
    appended = last != HUD_ITEM;
    if (last == HUD_ITEM) {
        event("no item appended");
        return;
    }
    event("menu_item_last %u", last);
    describe_copy(last);
    const char *label = field<const char *>(game::menu_item(last), game::ITEM_LABEL);
    appended_label = label ? label : "";
    if (label && strcmp(label, "tarvel") == 0)
        tarvel_item = last;
}

void key(int32_t code) {
    if (!modal_open()) {
        item_key(code);
        return;
    }
    sim::clear_log();
    sim::Regs in = sim::sample_regs();
    in.eax = uint32_t(code);
    sim::Regs out = game_pass("key", sim::MODAL_KEY_HANDLER, in);
    bool ran = false;
    for (const sim::Probe &p : sim::probes())
        ran = ran || p.address == game::MODAL_KEY_RESUME;
    if (!ran) {
        event("key taken -> %d", int32_t(out.eax));
        return;
    }
    event("key passed");
    // The game's own handling of its modal's list.
    int32_t s = game::modal_selection();
    switch (code) {
    case GAME_KEY_UP:
        game::modal_selection() = s <= 0 ? 0 : s - 1;
        event("selection %d", game::modal_selection());
        break;
    case GAME_KEY_DOWN:
        game::modal_selection() = s < 0 ? 0 : s + 1 < label_count ? s + 1 : label_count - 1;
        event("selection %d", game::modal_selection());
        break;
    case GAME_KEY_ENTER:
        if (modal_kind != MODAL_NONE && (s < 0 || s >= label_count))
            warning("Enter with selection %d chooses no row: the open list has rows 0 to %d; select a row, or "
                    "choose \"Label\"",
                    s, label_count - 1);
        activate(game::MODAL_CHOSEN);
        break;
    case GAME_KEY_ESCAPE: activate(game::MODAL_CANCELLED); break;
    default: break;
    }
}

void select(int32_t item) {
    // A row past the list would leave Enter choosing nothing, with no hint why.
    if (modal_open() && modal_kind != MODAL_NONE && (item < 0 || item >= label_count))
        warning("select %d: the open list has rows 0 to %d; Enter chooses nothing", item, label_count - 1);
    game::modal_selection() = item;
}

void type_text(const std::string &text) {
    if (!modal_open() || modal_kind != MODAL_TEXT) {
        warning("type with no text box open: the text is dropped; type while the box is open, before its \"Save\"");
        return;
    }
    size_t limit = text_limit < 0 ? 0 : size_t(text_limit);
    if (text.size() > limit)
        warning("type: %zu characters, but the text box takes at most %zu: it keeps the first %zu", text.size(), limit,
                limit);
    sim::set_entered_text(text.substr(0, limit));
}

void choose(const std::string &label) {
    if (!modal_open() || modal_kind == MODAL_NONE)
        fail(EXIT_BAD_SCRIPT, "choose %s: no list is open", quote(label.c_str()).c_str());
    for (size_t i = 0; i < open_labels.size(); i++)
        if (open_labels[i] == label) {
            select(int32_t(i));
            key(GAME_KEY_ENTER);
            return;
        }
    std::string rows;
    for (const std::string &l : open_labels)
        rows += (rows.empty() ? "" : ", ") + quote(l.c_str());
    fail(EXIT_BAD_SCRIPT, "choose %s: no row of the open list has that label; its rows are %s",
         quote(label.c_str()).c_str(), rows.c_str());
}

bool modal_is_open() { return modal_open(); }

void mouse_move(int32_t x, int32_t y) {
    game::mouse_x() = x;
    game::mouse_y() = y;
    mouse_pass();
}

void mouse_button(bool down) {
    bool on_no_row = down && modal_open() && modal_kind == MODAL_LIST && item_under_pointer() < 0;
    int32_t selection = game::modal_selection();
    uint32_t callback = game::modal_callback();
    sim::clear_log();
    game::mouse_buttons() = down ? game::mouse_buttons() | 1 : game::mouse_buttons() & ~1;
    mouse_pass();
    // Nothing answered the click: no row chosen, no view changed, nothing drawn differently.
    if (on_no_row && modal_open() && game::modal_selection() == selection && game::modal_callback() == callback &&
        sim::calls_of(sim::SHOW_MODAL).empty())
        warning("press at %d %d is on no row of the open list: the click chooses nothing; move the mouse onto a "
                "row (state shows the rows' rectangles), or choose \"Label\"",
                game::mouse_x(), game::mouse_y());
}

void frames(int count) {
    for (int k = 1; k <= count; k++) {
        if (!modal_open()) {
            event("no modal open");
            return;
        }
        event("frame %d", k);
        Nest inside;
        begin_frame(game::fade_alpha());
        frame_costs_begin();
        game_pass("draw", sim::MODAL_FRAME, sim::sample_regs());
        frame_costs_end();
        end_frame();
    }
}

void print_state() {
    static const char *const kinds[] = {"none", "list", "text"};
    if (!modal_open())
        modal_kind = MODAL_NONE;
    event("modal %s callback %s selection %d text-entry-flag %d", kinds[modal_kind],
          code_name(game::modal_callback()).c_str(), game::modal_selection(), game::text_entry_flag());
    const float *r = game::modal_rect();
    event("modal_rect top %g left %g bottom %g right %g", r[0], r[1], r[2], r[3]);
    for (int32_t i = 0; modal_kind == MODAL_LIST && i < label_count && i < int32_t(tarvel::LABEL_SLOTS); i++) {
        const game::ItemRect &rect = game::item_rects()[i];
        event("item_rects[%d] y %d x %d width %d height %d", i, rect.y, rect.x, rect.width, rect.height);
    }
    event("mouse %d %d buttons %d", game::mouse_x(), game::mouse_y(), game::mouse_buttons());
}

GameView game_view() {
    static const char *const kinds[] = {"none", "list", "text"};
    ModalKind kind = modal_open() ? modal_kind : MODAL_NONE;
    GameView view{kinds[kind], kind == MODAL_TEXT, text_heading, text_buffer,     text_limit,
                  appended,    appended_label,     {},           game::mouse_x(), game::mouse_y()};
    for (int32_t i = 0; kind == MODAL_LIST && i < label_count && i < int32_t(tarvel::LABEL_SLOTS); i++) {
        const game::ItemRect &r = game::item_rects()[i];
        view.rows.push_back({r.x, r.y, r.width, r.height});
    }
    return view;
}

void set_fade(int32_t alpha) { game::fade_alpha() = alpha; }

void set_fpu(uint16_t control) { game_fpu = control; }

} // namespace qdsim
