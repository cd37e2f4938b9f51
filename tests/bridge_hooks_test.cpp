// The three hooks on the game's modal drawing, menu mouse and modal keys,
// written at their sites in the simulated game and run through the game's own
// routines around them.
#include <gtest/gtest.h>

#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/calls.h"
#include "bridge/game.h"
#include "sim/sim.h"
#include "support/regs.h"

using namespace tarvel;

namespace {

// The constants in the game namespace are offsets from the image base. The unqualified names in
// this file are absolute addresses, ready to be written to or compared with a return address.
const uint32_t SITE_MODAL = GAME_IMAGE_BASE + game::SITE_MODAL;
const uint32_t SITE_KEY = GAME_IMAGE_BASE + game::SITE_KEY;
const uint32_t SITE_MOUSE = GAME_IMAGE_BASE + game::SITE_MOUSE;

// The registers the game's own routines leave behind them (see sim.cpp).
void expect_game_leftovers(const sim::Regs &r, const sim::Regs &in) {
    // These marker values show that the hook handed on what the game's routine left, rather than
    // the caller's older values. EAX is left out because it carries the result, which each test
    // checks itself.
    EXPECT_EQ(r.ebx, 0xb0b0b0b0u);
    EXPECT_EQ(r.ecx, 0xc0c0c0c0u);
    EXPECT_EQ(r.edx, 0xd0d0d0d0u);
    EXPECT_EQ(r.esi, 0x51515151u);
    EXPECT_EQ(r.edi, 0xd1d1d1d1u);
    EXPECT_EQ(r.ebp, in.ebp);
}

// Gives the first probe recorded at the address, or null if execution never passed there. The
// pointer refers into the simulator's record, so it should be used before the next reset.
const sim::Probe *probe_at(uint32_t address) {
    for (const sim::Probe &p : sim::probes())
        if (p.address == address)
            return &p;
    return nullptr;
}

// A probe the game's routine must have passed; the test stops if it did not.
#define PASSED(probe, address)                   \
    const sim::Probe *probe = probe_at(address); \
    ASSERT_NE(probe, nullptr) << "the game's routine did not pass " << std::hex << (address)

// A group with one page holding one slider field, 0..100 in 10 steps.
const QdOptionsBand BAND = {100.0, 10, 0};
// One band starting at 0, so a step is 100 / 10 = 10 and the value 40 used below has room to move
// both ways.
const QdOptionsSlider SLIDER = {0.0, 1, &BAND};
const QdOptionsField FIELD = {"Volume", "", 0, nullptr, QD_FIELD_SLIDER};
// The getter leaves the value it is given unwritten, so the tests put the slider's value in place
// themselves.
int get_nothing(int32_t, QdOptionsValue *) { return 0; }
int32_t set_nothing(int32_t, int32_t, const char *) { return 0; }
const QdOptionsPage PAGE = {"page", "Page", "", 1, &FIELD, get_nothing, set_nothing};
const QdOptionsGroup GROUP = {"group", "Group", "", 1, &PAGE, &SLIDER};

class Hooks : public ::testing::Test {
protected:
    // The reset comes before the hooks are written; a test that resets again also writes its hook
    // again. The drawing and mouse sites get calls, so their hooks return to the next instruction.
    // The key site gets a jump, because that hook either answers the handler's caller or resumes
    // inside the handler.
    void SetUp() override {
        sim::reset();
        sim::write_call(SITE_MODAL, (void *)opt_modal_draw);
        sim::write_call(SITE_MOUSE, (void *)opt_menu_mouse);
        sim::write_jump(SITE_KEY, (void *)opt_modal_key);
        // The menu and slider state are globals of the module and would otherwise carry over from
        // one test to the next.
        menu = MenuState{};
        slider = SliderState{};
        in = sim::sample_regs();
    }
    // Only the callback word is set: the hooks go by it, so no modal has to be shown first.
    void open_menu() { game::modal_callback() = addr((void *)modal_action); }
    void open_text_entry() { game::modal_callback() = addr((void *)text_action); }
    // The slider editor open on FIELD at the value 40.
    void open_slider_editor() {
        open_menu();
        // The state is filled in directly instead of being reached by navigation. The field number
        // 0 is an index into the page, which has just one field.
        menu.view = VIEW_FIELD;
        menu.entry = OptionsEntry{GROUP.id, GROUP.name, GROUP.description, nullptr, &GROUP, nullptr};
        menu.page = &PAGE;
        menu.field = 0;
        slider.value = 40;
    }
    sim::Regs in;
};

// --- modal drawing ------------------------------------------------------

TEST_F(Hooks, DrawPassesToTheGameWhileAnotherModalIsOpen) {
    // No callback, the module's other callback, and an address that is neither of the module's
    // own: all three must leave the drawing to the game.
    for (uint32_t callback : {0u, addr((void *)text_action), 0x481234u}) {
        sim::reset();
        sim::write_call(SITE_MODAL, (void *)opt_modal_draw);
        game::modal_callback() = callback;
        sim::set_result(sim::MODAL_DRAW, 0x1234);
        sim::call(sim::MODAL_FRAME, in);

        auto draws = sim::calls_of(sim::MODAL_DRAW);
        ASSERT_EQ(draws.size(), 1u) << std::hex << callback;
        PASSED(before, sim::MODAL_FRAME);
        EXPECT_EQ(draws[0].regs.eax, in.eax);
        // ESP may be only 4 lower than in the frame routine, which is the return address pushed by
        // the call at the site. A hook that called the game's drawer instead of jumping to it
        // would make it 8.
        expect_all_but_eax(draws[0].regs,
                           sim::Regs{0, before->regs.ebx, before->regs.ecx, before->regs.edx, before->regs.esi,
                                     before->regs.edi, before->regs.ebp, before->regs.esp - 4, 0});
        // The call instruction at the site is 5 bytes long, so this is the address right after it.
        EXPECT_EQ(draws[0].ret, SITE_MODAL + 5) << "modal_draw returns straight to the game";
        PASSED(after, SITE_MODAL + 5);
        EXPECT_EQ(after->regs.eax, 0x1234u);
        expect_game_leftovers(after->regs, in);
        EXPECT_EQ(sim::calls_of(sim::DRAW_MODAL_FRAME).size(), 0u);
    }
}

TEST_F(Hooks, DrawRunsTheMenuInPlaceOfTheGamesDrawer) {
    open_menu();
    // A result the game's drawer would have given; the 0 expected in EAX below therefore cannot
    // have come from it.
    sim::set_result(sim::MODAL_DRAW, 0x1234);
    sim::call(sim::MODAL_FRAME, in);

    EXPECT_EQ(sim::calls_of(sim::MODAL_DRAW).size(), 0u);
    EXPECT_EQ(sim::calls_of(sim::DRAW_MODAL_FRAME).size(), 1u);
    PASSED(before, sim::MODAL_FRAME);
    PASSED(after, SITE_MODAL + 5);
    EXPECT_EQ(after->regs.eax, 0u);
    // Here no game leftovers are allowed: apart from EAX, the frame routine must find its
    // registers as they were before the call.
    expect_all_but_eax(after->regs, before->regs);
}

// --- menu mouse ----------------------------------------------------------

TEST_F(Hooks, MousePassesToTheGameWhileAnotherModalIsOpen) {
    open_text_entry();
    slider.dragging = 1; // would swallow the event if the menu saw it
    sim::set_result(sim::MOUSE_NAV, 13);
    sim::call(sim::MENU_MOUSE, in);

    auto navs = sim::calls_of(sim::MOUSE_NAV);
    ASSERT_EQ(navs.size(), 1u);
    EXPECT_EQ(navs[0].ret, SITE_MOUSE + 5);
    EXPECT_EQ(navs[0].regs.eax, in.eax);
    EXPECT_EQ(navs[0].regs.esi, in.esi);
    PASSED(after, SITE_MOUSE + 5);
    EXPECT_EQ(after->regs.eax, 13u);
    expect_game_leftovers(after->regs, in);
    EXPECT_EQ(slider.dragging, 1) << "the menu's mouse handling did not run";
}

TEST_F(Hooks, MouseRunsTheGameFirstThenLetsTheSliderAnswer) {
    struct {
        int32_t dragging;
        uint32_t expected;
    } cases[] = {{0, 13}, {1, 0}}; // idle root view: the code passes; a drag takes it
    for (auto c : cases) {
        // The fixture runs SetUp once per test, not per loop pass, so each case calls it to clear
        // the record and the state.
        SetUp();
        open_menu();
        slider.dragging = c.dragging;
        game::mouse_buttons() = 1;
        sim::set_result(sim::MOUSE_NAV, 13);
        sim::call(sim::MENU_MOUSE, in);

        auto navs = sim::calls_of(sim::MOUSE_NAV);
        ASSERT_EQ(navs.size(), 1u);
        // The game's registers, and only the hook's return address above the game's.
        PASSED(before, sim::MENU_MOUSE);
        sim::Regs at_site = in;
        // Two return addresses lie on the stack here, 4 bytes each: the one from the site and the
        // hook's own. The hook has to call the game's routine, not jump to it, because the menu
        // looks at the event afterwards. Hence stack[1], not stack[0], is the site's.
        at_site.esp = before->regs.esp - 8;
        EXPECT_EQ(navs[0].regs.eax, in.eax);
        expect_all_but_eax(navs[0].regs, at_site);
        EXPECT_EQ(navs[0].stack[1], SITE_MOUSE + 5);

        PASSED(after, SITE_MOUSE + 5);
        EXPECT_EQ(after->regs.eax, c.expected) << "dragging " << c.dragging;
        // The menu code runs after the game's routine, yet the game must still see that routine's
        // leftovers, so the hook has to preserve them around the menu code.
        expect_game_leftovers(after->regs, in);
        EXPECT_EQ(after->regs.esp, before->regs.esp);
    }
}

// --- modal keys ----------------------------------------------------------

struct KeyCase {
    const char *what;
    bool menu_open;
    // The arrow keys are told by the high byte with a zero low byte, while Escape and Enter are
    // plain values in the low byte.
    uint32_t ax;
    bool taken;
};

TEST_F(Hooks, KeysAreTakenOrReachTheHandlerUntouched) {
    const KeyCase cases[] = {
        {"Right in the slider editor", true, 0x4d00, true},
        {"Left in the slider editor", true, 0x4b00, true},
        {"Escape in the slider editor", true, 27, false},
        {"Enter in the slider editor", true, 13, false},
        {"Right with the text-entry modal open", false, 0x4d00, false},
    };
    for (const KeyCase &c : cases) {
        SetUp();
        open_slider_editor();
        // This replaces the callback word but leaves the slider editor's state in place, so the
        // word alone must keep the hook from taking the key.
        if (!c.menu_open)
            open_text_entry();
        // What the rest of the game's handler returns. Seeing 0x77 in EAX at the end proves that
        // the handler ran and its answer was not altered.
        sim::key_result() = 0x77;
        sim::Regs key = in;
        key.eax = (in.eax & 0xffff0000) | c.ax; // the upper half is not part of the key
        sim::Regs out = sim::call(sim::MODAL_KEY_HANDLER, key);
        // A null result is the right outcome for a key the menu takes, so the stopping macro is
        // not used here.
        const sim::Probe *resume = probe_at(game::MODAL_KEY_RESUME);

        if (c.taken) {
            EXPECT_EQ(out.eax, 0u) << c.what;
            EXPECT_EQ(resume, nullptr) << c.what << ": the game's handler must not run";
            EXPECT_NE(slider.value, 40.0) << c.what;
        } else {
            ASSERT_NE(resume, nullptr) << c.what;
            // As if the handler had run from its entry: ECX, EDX, EBP pushed, EBP = ESP.
            EXPECT_EQ(resume->regs.eax, key.eax) << c.what;
            EXPECT_EQ(resume->regs.ebx, in.ebx);
            EXPECT_EQ(resume->regs.ecx, in.ecx);
            EXPECT_EQ(resume->regs.edx, in.edx);
            EXPECT_EQ(resume->regs.esi, in.esi);
            EXPECT_EQ(resume->regs.edi, in.edi);
            // The 16 bytes are the return address and the three pushed registers, 4 bytes each.
            // EBP was pushed last and so lies lowest, at stack[0], followed by EDX and ECX.
            EXPECT_EQ(resume->regs.esp, sim::call_esp() - 16);
            EXPECT_EQ(resume->regs.ebp, resume->regs.esp);
            EXPECT_EQ(resume->stack[0], in.ebp);
            EXPECT_EQ(resume->stack[1], in.edx);
            EXPECT_EQ(resume->stack[2], in.ecx);
            EXPECT_EQ(out.eax, 0x77u) << c.what;
            EXPECT_EQ(slider.value, 40.0) << c.what;
        }
        // Both paths must end with a balanced stack and the caller's registers, whether the hook
        // returned itself or the game's handler did.
        expect_all_but_eax(out, as_returned(in), c.what);
    }
}

// --- modal callbacks -----------------------------------------------------

TEST_F(Hooks, ModalCallbacksPassEventAndKeepOpenByteAndAnswerInEax) {
    for (void *callback : {(void *)modal_action, (void *)text_action}) {
        SetUp();
        // Starts at a value other than the expected 0, so the check passes only if the callback
        // wrote through the pointer in EDX.
        uint8_t keep_open = 0xff;
        sim::Regs r = in;
        r.eax = 2; // an event both callbacks answer by keeping the modal open
        r.edx = addr(&keep_open);
        sim::Regs out = sim::call(addr(callback), r);
        EXPECT_EQ(keep_open, 0);
        EXPECT_EQ(out.eax, 0u);
        expect_all_but_eax(out, as_returned(r));
    }
}

// --- the game's x87 environment ------------------------------------------

uint16_t fpu_control() {
    uint16_t cw;
    // The no-wait forms of these instructions do not stop for a pending x87 exception, so reading
    // the state cannot itself raise one.
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void set_fpu_control(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
uint16_t fpu_status() {
    uint16_t sw;
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw;
}
void clear_fpu_exceptions() { __asm__ volatile("fnclex"); }

// A step is 0.1, which has no exact binary form, so a loss of precision shows in the result. Whole
// steps of 10 would hide it.
const QdOptionsBand TENTHS_BAND = {1.0, 10, 0};
const QdOptionsSlider TENTHS = {0.0, 1, &TENTHS_BAND};
// The page's setter is a plain function pointer with no room for a context, so the text it
// receives is kept in a global.
std::string saved_text;
int32_t record_set(int32_t, int32_t, const char *text) {
    // Building a string from a null pointer is undefined, so null is recorded as a text that
    // cannot match the expected one.
    saved_text = text ? text : "(null)";
    return 0;
}
const QdOptionsPage TENTHS_PAGE = {"tenths", "Tenths", "", 1, &FIELD, get_nothing, record_set};
const QdOptionsGroup TENTHS_GROUP = {"tenths", "Tenths", "", 1, &TENTHS_PAGE, &TENTHS};

// A game that runs the x87 unit at single precision (as Direct3D leaves it)
// gets the menu's numbers right all the same, and its own environment back.
TEST_F(Hooks, MenuCodeRunsAtDoublePrecisionAndHandsTheGameItsFpuBack) {
    open_menu();
    menu.entry = OptionsEntry{TENTHS_GROUP.id, TENTHS_GROUP.name, "", nullptr, &TENTHS_GROUP, nullptr};
    menu.page = &TENTHS_PAGE;
    menu.field = 0;
    show(VIEW_FIELD, 1);
    slider.value = 0.2;
    // The low six bits of 0x007f mask the x87 exceptions, and bits 8 and 9 are zero, which selects
    // single precision. The test's own control word is read here, before anything changes it.
    const uint16_t SINGLE = 0x007f, TEST_DEFAULT = fpu_control();
    const uint16_t EXCEPTION_FLAGS = 0x3f;

    // Runs one pass with the x87 unit set as the game has it. Both words are read right after the
    // pass, and the test's control word is put back before the expectations, so that the test's
    // own code does not run at single precision.
    auto as_the_game = [&](auto pass) {
        set_fpu_control(SINGLE);
        clear_fpu_exceptions();
        pass();
        uint16_t cw = fpu_control(), sw = fpu_status();
        set_fpu_control(TEST_DEFAULT);
        EXPECT_EQ(cw, SINGLE);
        EXPECT_EQ(sw & EXCEPTION_FLAGS, 0) << "the module's inexact results must not show in the game's flags";
    };

    sim::Regs right = in;
    right.eax = 0x4d00;
    as_the_game([&] { sim::call(sim::MODAL_KEY_HANDLER, right); });
    // Compared for exact equality: 0.2 plus one step must be the double nearest to 0.3.
    EXPECT_EQ(slider.value, 0.3); // not 0.30000001192092896

    as_the_game([&] { sim::call(sim::MODAL_FRAME, in); });
    bool drawn = false;
    // The frame draws several texts, so the flag collects whether any of them is the value with
    // its trailing star.
    for (const sim::Call &c : sim::calls_of(sim::DRAW_TEXT))
        drawn |= c.text == "0.3 *";
    EXPECT_TRUE(drawn);

    uint8_t keep_open = 1;
    game::modal_selection() = 1; // "Save"
    sim::Regs save = in;
    // Event 1 with selection 1 makes the callback save the value that the key press above left in
    // the slider, so the three passes depend on their order.
    save.eax = 1;
    save.edx = addr(&keep_open);
    as_the_game([&] { sim::call(addr((void *)modal_action), save); });
    EXPECT_EQ(saved_text, "0.3");
}

} // namespace
