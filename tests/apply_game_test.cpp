// The module's own definitions applied to the simulated game, as the loader
// would at start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string.h>
#include "apply/apply.h"
#include "bridge/calls.h"
#include "bridge/game.h"
#include "sim/sim.h"
#include "support/fake_loader.h"

using namespace tarvel;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const uint32_t IMAGE_BASE = GAME_IMAGE_BASE;

class ApplyToGame : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        fake_loader::reset();
        fake_loader::set_memory(IMAGE_BASE, 0x422000);
        ctx = fake_loader::context(IMAGE_BASE);
    }
    void TearDown() override { sim::reset(); }
    QdApplyContext ctx;
};

TEST_F(ApplyToGame, TheFourHooksReplaceTheGamesInstructionsInTableOrder) {
    struct Hook {
        uint32_t rva;
        uint8_t opcode;
        void (*entry)(void);
        const char *name;
    } hooks[] = {
        {game::SITE_ENTRY, 0xE9, opt_options_append, "tarvel-options.entry"},
        {game::SITE_MODAL, 0xE8, opt_modal_draw, "tarvel-options.modal"},
        {game::SITE_KEY, 0xE9, opt_modal_key, "tarvel-options.slider-input"},
        {game::SITE_MOUSE, 0xE8, opt_menu_mouse, "tarvel-options.slider-mouse"},
    };
    ASSERT_EQ(Qd_Apply(&ctx), 1);
    EXPECT_THAT(fake_loader::lines(), IsEmpty());
    ASSERT_EQ(fake_loader::writes().size(), 4u);
    for (int i = 0; i < 4; i++) {
        const Hook &h = hooks[i];
        const fake_loader::Write &w = fake_loader::writes()[i];
        EXPECT_EQ(w.rva, h.rva);
        EXPECT_STREQ(w.name, h.name);
        ASSERT_EQ(w.bytes.size(), 5u);
        const uint8_t *site = (const uint8_t *)(uintptr_t)(IMAGE_BASE + h.rva);
        uint32_t rel;
        memcpy(&rel, site + 1, 4);
        EXPECT_EQ(site[0], h.opcode) << h.name;
        EXPECT_EQ(IMAGE_BASE + h.rva + 5 + rel, (uint32_t)(uintptr_t)h.entry) << h.name;
    }

    // Applied again, the first site no longer holds the game's load.
    EXPECT_EQ(Qd_Apply(&ctx), 0);
    EXPECT_THAT(fake_loader::lines(), ElementsAre("def tarvel-options.entry: expected mismatch @ RVA 0x8F725"));
    EXPECT_EQ(fake_loader::writes().size(), 4u);
}

// Once applied, the game runs as before while the menu is closed, gets the
// entry on its options page, and hands its modal to the menu once it is open.
TEST_F(ApplyToGame, TheHookedGameReachesTheMenu) {
    ASSERT_EQ(Qd_Apply(&ctx), 1);
    sim::Regs regs = sim::sample_regs();

    sim::call(sim::MODAL_FRAME, regs);
    sim::call(sim::MENU_MOUSE, regs);
    sim::call(sim::MODAL_KEY_HANDLER, regs);
    EXPECT_EQ(sim::calls_of(sim::MODAL_DRAW).size(), 1u);
    EXPECT_EQ(sim::calls_of(sim::MOUSE_NAV).size(), 1u);
    bool handler_ran = false;
    for (const sim::Probe &p : sim::probes())
        handler_ran |= p.address == game::MODAL_KEY_RESUME;
    EXPECT_TRUE(handler_ran);

    // The options page: a "hud" item to copy; the build passes the entry site.
    static const char options[] = "options", hud[] = "hud";
    game::options_page_count() = 1;
    *(const char **)(game::options_page(0) + game::PAGE_NAME) = options;
    *(uint32_t *)(game::menu_item(0) + game::ITEM_TYPE) = 6;
    *(const char **)(game::menu_item(0) + game::ITEM_ID) = hud;
    game::menu_item_last() = 0;
    sim::page_to_build() = 0;
    sim::call(sim::PAGE_BUILD, regs);
    ASSERT_EQ(game::menu_item_last(), 1u);

    // Enter on the new item, as the game calls its input handler (key in BX).
    uint32_t handler = *(uint32_t *)(game::menu_item(1) + game::ITEM_INPUT_HANDLER);
    sim::Regs enter = regs;
    enter.ebx = 13;
    EXPECT_EQ(sim::call(handler, enter).eax, 2u);
    ASSERT_EQ(sim::calls_of(sim::SHOW_MODAL).size(), 1u);
    EXPECT_EQ(game::modal_callback(), (uint32_t)(uintptr_t)modal_action);

    sim::clear_log();
    sim::call(sim::MODAL_FRAME, regs);
    EXPECT_EQ(sim::calls_of(sim::MODAL_DRAW).size(), 0u);
    EXPECT_EQ(sim::calls_of(sim::DRAW_MODAL_FRAME).size(), 1u);
}

} // namespace
