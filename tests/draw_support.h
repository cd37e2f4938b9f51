// Tests of the panel's drawing: a frame recorded by the simulated game as one
// line per call, the same lines written out by hand for the expected frames,
// and a small set of providers whose descriptions and values are all distinct.
#pragma once
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "menu/layout.h"
#include "menu/palette.h"
#include "menu/slider.h"
#include "support/menu_fixture.h"

using namespace tarvel;

namespace draw_test {

enum Align { LEFT = 0, RIGHT = 1, CENTRE = 2 };

inline std::string hex(uint32_t v) {
    char s[16];
    snprintf(s, sizeof s, "%08x", v);
    return s;
}

// The expected calls, in the words of the recorded ones.
inline std::string Rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t a, uint32_t b) {
    char s[96];
    snprintf(s, sizeof s, "rect %d,%d %dx%d %08x %08x", x, y, w, h, a, b);
    return s;
}
inline std::string Text(const std::string &text, int32_t x, int32_t y, Align align, uint32_t colour) {
    static const char *const names[] = {"left", "right", "centre"};
    char s[64];
    snprintf(s, sizeof s, "text %d,%d %s %08x ", x, y, names[align], colour);
    return s + ("\"" + text + "\"");
}
inline std::string Native(sim::Routine routine, uint32_t a, uint32_t b) {
    char s[64];
    snprintf(s, sizeof s, "%s %#x,%#x", sim::routine_name(routine), a, b);
    return s;
}
inline std::string HitTest() { return Native(sim::MODAL_HIT_TEST, 0, 0); }
inline std::string HoverCue() { return Native(sim::HOVER_CUE, 36, 127); }
inline std::string ModalFrame() { return Native(sim::DRAW_MODAL_FRAME, game::MODAL_RECT, 0); }

inline std::string line(const sim::Call &c) {
    const sim::Regs &r = c.regs;
    switch (c.routine) {
    case sim::DRAW_RECT:
        // The game's routine takes four colours: the first one twice, then the second twice.
        if (c.args[0] != c.args[1] || c.args[2] != c.args[3])
            return "rect with colours " + hex(c.args[0]) + " " + hex(c.args[1]) + " " + hex(c.args[2]) + " " +
                   hex(c.args[3]);
        return Rect(int32_t(r.eax), int32_t(r.edx), int32_t(r.ebx), int32_t(r.ecx), c.args[0], c.args[2]);
    case sim::DRAW_TEXT:
        if (c.args[0] > CENTRE)
            return "text with alignment " + std::to_string(c.args[0]);
        return Text(c.text, int32_t(r.edx), int32_t(r.ebx), Align(c.args[0]), c.args[1]);
    default: return Native(c.routine, r.eax, r.edx);
    }
}

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The block every view starts with, for a panel from `top` to `bottom`: the
// background, the title and subtitle, and the bar naming the section.
inline Lines Heading(int32_t top, int32_t bottom, const std::string &title, const std::string &subtitle,
                     const std::string &section) {
    return {
        Rect(PANEL_X, top + BACKGROUND_Y, PANEL_WIDTH, bottom - BACKGROUND_BOTTOM - (top + BACKGROUND_Y), BACKGROUND_A,
             BACKGROUND_B),
        Text(title, TEXT_X, top + TITLE_Y, LEFT, TEXT_BRIGHT),
        Text(subtitle, TEXT_X, top + SUBTITLE_Y, LEFT, TEXT_DIM),
        Rect(PANEL_X, top + BAR_Y, PANEL_WIDTH, BAR_HEIGHT, BAR_A, BAR_B),
        Text(section, TEXT_X, top + BAR_TEXT_Y, LEFT, TEXT_BRIGHT),
    };
}

// Where body row j's texts stand.
inline int32_t row_text_y(int32_t top, int32_t j) { return top + ROW_TOP + ROW_PITCH * j + ROW_TEXT_DY; }

// Body row j: its band and its label.
inline Lines Row(int32_t top, int32_t j, uint32_t band, const std::string &label, uint32_t colour = TEXT_BRIGHT) {
    return {Rect(PANEL_X, top + ROW_TOP + ROW_PITCH * j, PANEL_WIDTH, ROW_HEIGHT, band, band),
            Text(label, TEXT_X, row_text_y(top, j), LEFT, colour)};
}

// A body row with its value in the value column.
inline Lines ValueRow(int32_t top, int32_t j, uint32_t band, const std::string &label, const std::string &value,
                      uint32_t colour = TEXT_BRIGHT) {
    return Row(top, j, band, label, colour) + Lines{Text(value, VALUE_X, row_text_y(top, j), RIGHT, TEXT_DIM)};
}

// A value as the value column shows it at y.
inline std::string Value(const std::string &shown, int32_t y, uint32_t colour = TEXT_DIM) {
    return Text(shown, VALUE_X, y, RIGHT, colour);
}

// The footer buttons of a panel ending at `bottom`, sharing the panel's width;
// `lit` is the hovered one's index, or -1.
inline Lines Footer(int32_t bottom, const std::vector<std::string> &labels, int lit = -1) {
    Lines out;
    int32_t pitch = PANEL_WIDTH / int32_t(labels.size());
    int32_t y = bottom - FOOTER_BOTTOM;
    for (int32_t k = 0; k < int32_t(labels.size()); k++) {
        int32_t x = PANEL_X + k * pitch, width = pitch - BUTTON_GAP;
        out.push_back(Rect(x, y, width, BUTTON_HEIGHT, k == lit ? BUTTON_LIT_A : BUTTON_A, BUTTON_B));
        out.push_back(
            Text(labels[size_t(k)], x + width / 2, y + BUTTON_TEXT_DY, CENTRE, k == lit ? TEXT_GOLD : TEXT_BRIGHT));
    }
    return out;
}

// The lines of a frame that hold `part`, in order.
inline Lines containing(const Lines &f, const std::string &part) {
    Lines out;
    for (const std::string &l : f)
        if (l.find(part) != std::string::npos)
            out.push_back(l);
    return out;
}

// The one text a frame draws at (x, y), or a line saying there was none or several.
inline std::string text_at(const Lines &f, int32_t x, int32_t y) {
    std::string at = "text " + std::to_string(x) + "," + std::to_string(y) + " ";
    Lines found;
    for (const std::string &l : f)
        if (l.compare(0, at.size(), at) == 0)
            found.push_back(l);
    if (found.size() != 1)
        return std::to_string(found.size()) + " texts at " + std::to_string(x) + "," + std::to_string(y);
    return found[0];
}

inline std::string lines(const std::vector<std::string> &v) {
    std::string out;
    for (const std::string &s : v)
        out += s + "\n";
    return out;
}

// Draws one frame and returns its calls, one a line.
inline std::vector<std::string> frame() {
    sim::clear_log();
    opt_draw();
    std::vector<std::string> out;
    for (const sim::Call &c : sim::calls())
        out.push_back(line(c));
    return out;
}

// The last n lines of a frame.
inline std::vector<std::string> tail(const std::vector<std::string> &f, size_t n) {
    return std::vector<std::string>(f.end() - std::min(n, f.size()), f.end());
}

// ---- providers ----

// What each page's `get` reports, field by field, and how often it was asked.
enum PageId { ALPHA, GENERAL, ADVANCED, GAMMA, DELTA, EDGES, PAGE_IDS };
inline QdOptionsValue stored[PAGE_IDS][8];
inline bool silent[PAGE_IDS]; // get returns without writing anything
inline int gets[PAGE_IDS];
inline int32_t set_status = QD_SET_SAVED;

template <int P> int get(qd_int32 field, QdOptionsValue *value) {
    gets[P]++;
    if (!silent[P])
        *value = stored[P][field];
    return 0;
}
inline qd_int32 set(qd_int32, qd_int32, const char *) { return set_status; }

// A value as a provider hands it over: text copied up to all 32 bytes, so a
// longer one arrives unterminated.
inline void store(PageId page, int field, const char *text, const char *note = nullptr) {
    QdOptionsValue &v = stored[page][field];
    memset(&v, 0, sizeof v);
    memcpy(v.text, text, std::min(strlen(text), sizeof v.text));
    v.note = note;
}
inline void store_choice(PageId page, int field, int32_t choice, const char *note = nullptr) {
    QdOptionsValue &v = stored[page][field];
    memset(&v, 0, sizeof v);
    v.choice = choice;
    v.note = note;
}

inline const QdOptionsField ALPHA_FIELDS[] = {{"Name", "Your name", 0, nullptr, 0}};
inline const QdOptionsPage ALPHA_PAGE = {"alpha", "Alpha", "One text field", 1, ALPHA_FIELDS, get<ALPHA>, set};

inline const char *const MODES[] = {"Off", "On", "Auto"};
inline const QdOptionsField GENERAL_FIELDS[] = {{"Mode", "How it runs", 3, MODES, 0}};
inline const char *const SPEEDS[] = {"Slow", "Fast"};
inline const QdOptionsField ADVANCED_FIELDS[] = {
    {"Label", "Shown on screen", 0, nullptr, 0},
    {"Speed", "How fast", 2, SPEEDS, 0},
    {"Path", "Where to look", 0, nullptr, QD_FIELD_FALLBACK},
    {"Volume", "How loud", 0, nullptr, QD_FIELD_SLIDER | QD_FIELD_FALLBACK},
};
inline const QdOptionsPage BETA_PAGES[] = {
    {"general", "General", "General things", 1, GENERAL_FIELDS, get<GENERAL>, set},
    {"advanced", "Advanced", "Advanced things", 4, ADVANCED_FIELDS, get<ADVANCED>, set},
};
inline const QdOptionsBand PERCENT_BAND[] = {{100.0, 10, 0}};
inline const QdOptionsSlider PERCENT = {0.0, 1, PERCENT_BAND};
inline const QdOptionsGroup BETA = {"beta", "Beta", "Two sections", 2, BETA_PAGES, &PERCENT};

inline const QdOptionsField GAMMA_FIELDS[] = {{"One", "", 0, nullptr, 0}, {"Two", "", 0, nullptr, 0}};
inline const QdOptionsPage GAMMA_PAGE = {"gamma", "Gamma", "Several fields", 2, GAMMA_FIELDS, get<GAMMA>, set};

inline const char *const LEVELS[] = {"Low", "High"};
inline const QdOptionsField DELTA_FIELDS[] = {{"Level", "", 2, LEVELS, 0}};
inline const QdOptionsPage DELTA_PAGE = {"delta", "Delta", "One choice", 1, DELTA_FIELDS, get<DELTA>, set};

// The providers of most frames: listed Alpha, Beta, Delta, Gamma.
class DrawFixture : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        memset(stored, 0, sizeof stored);
        memset(silent, 0, sizeof silent);
        memset(gets, 0, sizeof gets);
        set_status = QD_SET_SAVED;
        store(ALPHA, 0, "5", "max");
        store_choice(GENERAL, 0, 2);
        store(ADVANCED, 0, "abc");
        store_choice(ADVANCED, 1, 1);
        store(ADVANCED, 2, "");
        store(ADVANCED, 3, "40");
        store_choice(DELTA, 0, 1);
    }

    static void register_all() {
        ASSERT_EQ(QdOptions_Register(1, &ALPHA_PAGE), 1);
        ASSERT_EQ(QdOptions_RegisterGroup(1, &BETA), 1);
        ASSERT_EQ(QdOptions_Register(1, &GAMMA_PAGE), 1);
        ASSERT_EQ(QdOptions_Register(1, &DELTA_PAGE), 1);
    }

    // Opens Beta's Advanced page, and its field `field` when not -1.
    static void open_advanced(int32_t field = -1) {
        register_all();
        open_entry(1);
        act(1);
        if (field >= 0)
            act(field);
    }
};

} // namespace draw_test
