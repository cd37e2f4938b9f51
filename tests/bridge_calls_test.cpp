// The wrappers into the game, executed against the simulated game's routines:
// what each routine receives in its registers and on its stack, and that the
// caller gets every register back as it was.
#include <gtest/gtest.h>

#include "bridge/calls.h"
#include "bridge/game.h"
#include "sim/sim.h"
#include "support/regs.h"

namespace {

// These arrays and the buffer have static storage because the case table keeps only their 32-bit
// addresses. An address put into an expected register must still be the same one when the wrapper
// runs.
const char *const HEADING[] = {"heading"};
const char *const LABELS[] = {"one", "two", "three"};
char buffer[32] = "text";

// One row of the table: args is what a C caller pushes, and the later fields are what the
// simulated routine must have received. Passing both through one test body keeps the register and
// stack rules the same for every wrapper.
struct WrapperCase {
    const char *name;
    // The wrappers have different signatures, so the row holds an untyped pointer and the test
    // enters the code by address.
    void *wrapper;
    std::vector<uint32_t> args;
    sim::Routine routine;
    // The order here is the order in which the rows below list their values, with EBX before ECX.
    // For the rect row 78, 96, 492, 19 therefore means EAX 78, EDX 96, EBX 492, ECX 19.
    uint32_t eax, edx, ebx, ecx; // what the routine must see
    std::vector<uint32_t> stack; // its stack arguments, first lowest
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrapperCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const WrapperCase &c, std::ostream *os) { *os << c.name; }

class Wrappers : public ::testing::TestWithParam<WrapperCase> {
protected:
    // The test expects exactly one recorded call, so each row has to start from an empty record.
    void SetUp() override { sim::reset(); }
};

TEST_P(Wrappers, LoadTheGameRegistersAndRestoreTheCallers) {
    const WrapperCase &c = GetParam();
    sim::Regs in = sim::sample_regs();
    // The arguments go on the stack as for an ordinary C call, and out holds the registers as the
    // wrapper left them.
    sim::Regs out = sim::call(addr(c.wrapper), in, c.args);

    // An assertion rather than an expectation, because indexing the first call of an empty record
    // would be undefined.
    ASSERT_EQ(sim::calls().size(), 1u);
    const sim::Call &call = sim::calls()[0];
    EXPECT_EQ(call.routine, c.routine);
    EXPECT_EQ(call.regs.eax, c.eax);
    EXPECT_EQ(call.regs.edx, c.edx);
    EXPECT_EQ(call.regs.ebx, c.ebx);
    EXPECT_EQ(call.regs.ecx, c.ecx);
    // Vector equality compares the length too, so a surplus or missing stack word fails as well as
    // a wrong one. The native row expects an empty list.
    EXPECT_EQ(call.args, c.stack);

    // The game routine scrambled EBX..EDI and popped its own arguments: the
    // wrapper must hand every register back and leave the stack balanced.
    expect_all_but_eax(out, as_returned(in));
}

// The native row expects EBX and ECX to reach the routine unchanged, so it needs the same sample
// values the test body loads before the call.
const sim::Regs R = sim::sample_regs();

// The rows show which values the wrappers supply themselves. game_show_modal gets 3 labels and a
// last argument of 2: the 3 goes to EBX, the 2 becomes the second stack word, and EAX 1, the two
// zeros and modal_action are added. game_show_text takes no label count, so the 2 in EBX is its
// own. game_call receives the address of a slot, not of the routine, and then the values for EAX
// and EDX.
INSTANTIATE_TEST_SUITE_P(Game, Wrappers,
                         ::testing::Values(WrapperCase{"show_modal",
                                                       (void *)game_show_modal,
                                                       {addr(HEADING), 3, addr(LABELS), 2},
                                                       sim::SHOW_MODAL,
                                                       1,
                                                       addr(HEADING),
                                                       3,
                                                       addr(LABELS),
                                                       {0, 2, 0, addr((void *)modal_action)}},
                                           WrapperCase{"show_text",
                                                       (void *)game_show_text,
                                                       {addr(HEADING), addr(LABELS), addr(buffer), 31},
                                                       sim::SHOW_TEXT,
                                                       1,
                                                       addr(HEADING),
                                                       2,
                                                       addr(LABELS),
                                                       {0, addr(buffer), 31, 0, addr((void *)text_action), 0xffffffff}},
                                           // game_call sets only EAX and EDX: EBX and ECX are the caller's.
                                           WrapperCase{"native",
                                                       (void *)game_call,
                                                       {addr(&qd_game_slots.modal_select), 5, 0},
                                                       sim::MODAL_SELECT,
                                                       5,
                                                       0,
                                                       R.ebx,
                                                       R.ecx,
                                                       {}},
                                           WrapperCase{"text",
                                                       (void *)game_text,
                                                       {addr("abc"), 86, 104, 1, 0xffa3bcd8},
                                                       sim::DRAW_TEXT,
                                                       addr("abc"),
                                                       86,
                                                       104,
                                                       0,
                                                       {1, 0xffa3bcd8}},
                                           // colour A twice, then colour B twice
                                           WrapperCase{"rect",
                                                       (void *)game_rect,
                                                       {78, 96, 492, 19, 0xaa000001, 0xbb000002},
                                                       sim::DRAW_RECT,
                                                       78,
                                                       96,
                                                       492,
                                                       19,
                                                       {0xaa000001, 0xaa000001, 0xbb000002, 0xbb000002}}),
                         [](const ::testing::TestParamInfo<WrapperCase> &info) {
                             // The name becomes part of the test's name, so row names must be
                             // unique and made of letters, digits and underscores only.
                             return std::string(info.param.name);
                         });

// A plain TEST does not use the fixture class of the same name, so SetUp does not run and the
// reset is done by hand.
TEST(Wrappers, ShowModalHandsTheGameTheLabels) {
    sim::reset();
    game_show_modal(HEADING, 3, LABELS, 1);
    ASSERT_EQ(sim::calls().size(), 1u);
    EXPECT_EQ(sim::calls()[0].text, "heading");
    EXPECT_EQ(sim::calls()[0].labels, (std::vector<std::string>{"one", "two", "three"}));
    // Showing the modal must leave modal_action in the callback word, since that word is what
    // tells the hooks that the menu is the open modal.
    EXPECT_EQ(game::modal_callback(), addr((void *)modal_action));
}

TEST(Wrappers, NativeReturnsTheRoutinesResult) {
    sim::reset();
    // The result has its upper bits set, so a wrapper that narrowed it to a byte or a 16-bit word
    // would be caught.
    sim::set_result(sim::MODAL_HIT_TEST, 0xfffffffe);
    EXPECT_EQ(game_call(&qd_game_slots.modal_hit_test, 0, 0), 0xfffffffeu);
    // The call above checks the result through the C prototype; this one reads EAX directly after
    // entering the wrapper by address.
    sim::Regs out = sim::call(addr((void *)game_call), sim::sample_regs(), {addr(&qd_game_slots.modal_hit_test), 0, 0});
    EXPECT_EQ(out.eax, 0xfffffffeu);
}

// The game's addresses as the game has them, written out here rather than
// taken from the module's own header, so that a mistyped address or a word
// out of the order GameSlots names shows.
TEST(Wrappers, SlotsHoldTheGameRoutinesInOrder) {
    const struct {
        const char *name;
        // A reference to the named member, so the loop reads the slot table itself. If two words
        // in the table changed places, both of their rows would fail.
        const uint32_t &slot;
        uint32_t address;
    } slots[] = {
        {"append_resume", qd_game_slots.append_resume, 0x48f72a},
        {"show_modal", qd_game_slots.show_modal, 0x481a00},
        {"show_text", qd_game_slots.show_text, 0x4820f0},
        {"modal_draw", qd_game_slots.modal_draw, 0x481d80},
        {"modal_key_resume", qd_game_slots.modal_key_resume, 0x481c55},
        {"mouse_nav", qd_game_slots.mouse_nav, 0x4ec790},
        {"draw_text", qd_game_slots.draw_text, 0x49f990},
        {"draw_rect", qd_game_slots.draw_rect, 0x537820},
        {"modal_select", qd_game_slots.modal_select, 0x4817a0},
        {"modal_hit_test", qd_game_slots.modal_hit_test, 0x481880},
        {"hover_cue", qd_game_slots.hover_cue, 0x42e0f0},
        {"draw_modal_frame", qd_game_slots.draw_modal_frame, 0x4801d0},
        {"text_entry_value", qd_game_slots.text_entry_value, 0x484600},
    };
    // Expectations let the loop go on after a mismatch, so one run names every wrong slot.
    for (const auto &s : slots)
        EXPECT_EQ(s.slot, s.address) << s.name;
}

} // namespace
