// Cost of one frame of the menu: runs opt_draw for the views that draw the
// most (every row with a provider value and a note, the slider editor with
// five bands, its first frame and a value moving in every frame) against
// game routines that do nothing.
//
//   bench_frame [frames]      frames per view (default 100000); prints the
//                             time a frame takes on this machine
//   tools/frame-cost.sh       counts the instructions of one frame of each
//                             view under qemu (the budget is 20000)
//
// Each frame runs between bench_begin() and bench_end(), so that an
// instruction trace can be cut at their addresses.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include "menu/state.h"
#include "patches/game.h"

extern "C" __attribute__((noinline)) void bench_begin(void) { __asm__ volatile(""); }
extern "C" __attribute__((noinline)) void bench_end(void) { __asm__ volatile(""); }

namespace {

// The game's address range with every routine the menu calls answering at
// once: ret N removes the routine's stack arguments as the game's do.
void map_game() {
    const uint32_t start = 0x400000, end = 0x822000;
    void *p = mmap(reinterpret_cast<void *>(start), end - start, PROT_READ | PROT_WRITE | PROT_EXEC,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p != reinterpret_cast<void *>(start)) {
        perror("cannot map the game's address range");
        exit(1);
    }
    struct Stub {
        uint32_t address;
        uint8_t code[8];
    } stubs[] = {
        {game::SHOW_MODAL, {0xc2, 16, 0}},       {game::SHOW_TEXT, {0xc2, 24, 0}},
        {game::DRAW_TEXT, {0xc2, 8, 0}},         {game::DRAW_RECT, {0xc2, 16, 0}},
        {game::MODAL_SELECT, {0xc3}},            {game::HOVER_CUE, {0xc3}},
        {game::DRAW_MODAL_FRAME, {0xc3}},
        {game::MODAL_HIT_TEST, {0xb8, 1, 0, 0, 0, 0xc3}}, // the pointer on row 1
    };
    for (const Stub &s : stubs)
        memcpy(reinterpret_cast<void *>(s.address), s.code, sizeof s.code);
    game::fade_alpha() = 255;
    game::mouse_enabled() = 1;
}

// Providers: every value a text with a note, so each row formats "%s (%s)".
int get(qd_int32 field, QdOptionsValue *value) {
    value->choice = field;
    memcpy(value->text, "123.5", 6);
    value->note = "default 100";
    return 0;
}
qd_int32 set(qd_int32, qd_int32, const char *) { return QD_SET_INVALID; }

const char *const OPTIONS[] = {"Off", "Low", "Medium", "High", "Higher", "Highest", "Ultra"};
const QdOptionsField TEXTS[7] = {
    {"Speed", "", 0, nullptr, 0}, {"Range", "", 0, nullptr, 0}, {"Delay", "", 0, nullptr, 0},
    {"Scale", "", 0, nullptr, 0}, {"Width", "", 0, nullptr, 0}, {"Depth", "", 0, nullptr, 0},
    {"Limit", "", 0, nullptr, 0},
};
const QdOptionsField MIXED[4] = {
    {"Quality", "How it looks", 7, OPTIONS, 0},
    {"Volume", "How loud", 0, nullptr, QD_FIELD_SLIDER | QD_FIELD_FALLBACK},
    {"Name", "", 0, nullptr, 0},
    {"Gain", "How strong", 0, nullptr, QD_FIELD_SLIDER},
};
const QdOptionsBand BANDS[5] = {{0.001, 100, 0}, {0.01, 90, 0}, {0.1, 90, 0}, {1, 90, 0}, {1234.5678, 10000, 0}};
const QdOptionsSlider SCALE = {0.0001, 5, BANDS};
const QdOptionsBand OTHER_BANDS[5] = {{0.002, 100, 0}, {0.02, 90, 0}, {0.2, 90, 0}, {2, 90, 0}, {2345.6789, 10000, 0}};
const QdOptionsSlider OTHER_SCALE = {0.0002, 5, OTHER_BANDS};
const QdOptionsSlider *const MIXED_SLIDERS[4] = {nullptr, nullptr, nullptr, &OTHER_SCALE};
const QdOptionsPageSliders PAGE_SLIDERS[2] = {MIXED_SLIDERS, nullptr};

char names[7][16];
QdOptionsPage singles[7];
QdOptionsPage pages[2] = {
    {"mixed", "Mixed", "Every kind of field", 4, MIXED, get, set},
    {"texts", "Texts", "Seven fields with notes", 7, TEXTS, get, set},
};
const QdOptionsGroup GROUP = {"group", "Group", "Two pages", 2, pages, &SCALE};

void choose(int32_t label) {
    game::modal_selection() = label;
    uint8_t keep = 1;
    opt_action(1, &keep);
}

// The slider editor with a changed value and a message: Save refused.
void edit_changed(int32_t field) {
    opt_open();
    choose(0);
    choose(0);
    choose(field);
    opt_slider_key(game::KEY_RIGHT);
    choose(1);
}

struct View {
    const char *name;
    void (*open)();
    void (*before_frame)(); // not counted
};

bool gain;

const View VIEWS[] = {
    {"root, 7 entries with values", [] { opt_open(); }, [] {}},
    {"page, 7 fields with values", [] { opt_open(); choose(0); choose(1); }, [] {}},
    {"choice list, 7 options", [] { opt_open(); choose(0); choose(0); choose(0); }, [] {}},
    {"slider editor, 5 bands, changed, message", [] { edit_changed(1); }, [] {}},
    {"slider editor, value moving every frame", [] { edit_changed(1); },
     [] { opt_slider_key(gain ? game::KEY_LEFT : game::KEY_RIGHT); gain = !gain; }},
    // The scale's labels are made again only in the first frame of an editor.
    {"slider editor, first frame of another scale", [] { gain = false; },
     [] { opt_open(); choose(0); choose(0); choose((gain = !gain) ? 3 : 1); }},
};

} // namespace

int main(int argc, char **argv) {
    long frames = argc > 1 ? atol(argv[1]) : 100000;
    map_game();
    QdOptions_RegisterGroupEx(1, &GROUP, PAGE_SLIDERS);
    for (int i = 0; i < 6; i++) {
        snprintf(names[i], sizeof names[i], "Patch %d", i);
        singles[i] = {names[i], names[i], "", 1, TEXTS, get, set};
        QdOptions_Register(1, &singles[i]);
    }
    for (const View &v : VIEWS) {
        v.open();
        opt_draw(); // binds the runtime's lazy symbols outside the measurement
        timespec t0, t1;
        double ns = 0;
        for (long i = 0; i < frames; i++) {
            v.before_frame();
            clock_gettime(CLOCK_MONOTONIC, &t0);
            bench_begin();
            opt_draw();
            bench_end();
            clock_gettime(CLOCK_MONOTONIC, &t1);
            ns += (t1.tv_sec - t0.tv_sec) * 1e9 + (t1.tv_nsec - t0.tv_nsec);
        }
        printf("%-44s %10.0f ns a frame\n", v.name, ns / double(frames));
    }
    return 0;
}
