// The module's entry on the game's options page: opt_append's rules, the jump
// hook in the page build, and the injected item's input handler.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/calls.h"
#include "bridge/options_append.h"
#include "bridge/game.h"
#include "sim/sim.h"
#include "support/regs.h"

namespace {

// These tests write item and page records straight into the simulated game's memory, run the
// bridge code on them and compare memory and registers afterwards. Most go through append(), which
// sets the last-item index, calls opt_append and then accepts either no change at all or one new
// item that is an altered copy. The last three tests enter through sim::call instead, with a full
// register set going in and one coming out. The records are reached through the game:: accessors
// and not held in the fixture, so the table-driven tests call SetUp again for each row.
template <typename T> T &field(uint32_t item, uint32_t offset) {
    // This is a reference into the item's record, so tests read and write through it. T has to
    // match the width of the field at that offset.
    return *reinterpret_cast<T *>(game::menu_item(item) + offset);
}

const uint32_t PAGE = 3;
const uint32_t FIRST = 40; // the page's first item

class OptionsPageEntry : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // Pages 0 to 4 are in range: PAGE (3) passes the bound, and 5 is the first number that
        // must not.
        game::options_page_count() = 5;
        name_page(PAGE, "options");
        *reinterpret_cast<uint16_t *>(game::options_page(PAGE) + game::PAGE_FIRST_ITEM) = FIRST;
    }
    void name_page(uint32_t page, const char *name) {
        *reinterpret_cast<const char **>(game::options_page(page) + game::PAGE_NAME) = name;
    }
    // An item whose other bytes are a pattern of its own, so a copy is recognisable.
    void item(uint32_t i, uint32_t type, uint32_t owner, const char *id) {
        uint8_t *p = game::menu_item(i);
        // The start value moves by 7 per item: byte 0 is 24 for item 40 (280 mod 256) and 31 for
        // item 41, so neighbours differ at every offset.
        for (uint32_t k = 0; k < game::ITEM_SIZE; k++)
            p[k] = uint8_t(i * 7 + k);
        // The real fields go in after the pattern, which would otherwise overwrite them.
        field<uint32_t>(i, game::ITEM_TYPE) = type;
        field<uint16_t>(i, game::ITEM_OWNER_PAGE) = uint16_t(owner);
        field<const char *>(i, game::ITEM_ID) = id;
    }
    // A snapshot of items 0 to 1999 followed by the four bytes of the last-item index, so one
    // comparison shows a stray write to any of them.
    std::vector<uint8_t> items_and_last() {
        std::vector<uint8_t> v(game::menu_item(0), game::menu_item(2000));
        uint32_t last = game::menu_item_last();
        v.insert(v.end(), reinterpret_cast<uint8_t *>(&last), reinterpret_cast<uint8_t *>(&last) + 4);
        return v;
    }
    // Runs opt_append and says which item was copied (or -1 for none), after
    // checking the copy field by field.
    int append(uint32_t last, uint32_t page = PAGE) {
        game::menu_item_last() = last;
        std::vector<uint8_t> before = items_and_last();
        opt_append(last, page);
        // An unmoved index is taken as "nothing copied", and then the whole snapshot has to match,
        // not just the index.
        if (game::menu_item_last() == last) {
            EXPECT_EQ(items_and_last(), before) << "nothing may change";
            return -1;
        }
        EXPECT_EQ(game::menu_item_last(), last + 1);
        uint32_t copy = last + 1;
        int source = -1;
        // The source is recognised by its bytes from 0x70 on, which the copy must carry over
        // unaltered. The first match from FIRST wins.
        for (uint32_t i = FIRST; i <= last; i++)
            if (std::memcmp(game::menu_item(i) + 0x70, game::menu_item(copy) + 0x70, game::ITEM_SIZE - 0x70) == 0) {
                source = int(i);
                break;
            }
        if (source < 0) {
            ADD_FAILURE() << "the new item is no copy";
            // -2 keeps a broken copy apart from the -1 that tests expect when nothing is injected.
            return -2;
        }
        uint8_t *src = game::menu_item(source), *dst = game::menu_item(copy);
        for (uint32_t k = 0; k < game::ITEM_SIZE; k++) {
            // Bytes in these ranges may differ from the source; each byte outside them has to be
            // equal.
            bool changed = (k >= 0x0c && k < 0x10) || (k >= 0x14 && k < 0x1c) || (k >= 0x48 && k < 0x4c) ||
                           (k >= 0x5c && k < 0x64) || (k >= 0x6a && k < 0x6c);
            if (!changed) {
                EXPECT_EQ(dst[k], src[k]) << "byte " << k;
            }
        }
        // The sum is computed as int, so it is cut back to 16 bits to wrap as the field does. For
        // item 40 the pattern gives 0x2524, and the copy must hold 0x2528.
        EXPECT_EQ(field<uint16_t>(copy, 0x0c), uint16_t(field<uint16_t>(source, 0x0c) + 4));
        EXPECT_EQ(field<uint16_t>(copy, 0x0e), uint16_t(field<uint16_t>(source, 0x0e) + 35));
        EXPECT_EQ(field<uint32_t>(copy, 0x14), 0u);
        EXPECT_STREQ(field<const char *>(copy, game::ITEM_KEY), "QD_PATCH_OPTIONS");
        EXPECT_EQ(field<uint32_t>(copy, game::ITEM_INPUT_HANDLER), addr((void *)opt_options_input));
        EXPECT_STREQ(field<const char *>(copy, game::ITEM_LABEL), "tarvel");
        // With a null id the copy cannot qualify as a source in a later build.
        EXPECT_EQ(field<const char *>(copy, game::ITEM_ID), nullptr);
        EXPECT_EQ(field<uint16_t>(copy, 0x6a), uint16_t(field<uint16_t>(source, 0x6a) + 1));
        return source;
    }
};

TEST_F(OptionsPageEntry, CopiesTheFirstHudItemOfTheOptionsPage) {
    item(FIRST, 6, PAGE, "music");
    item(FIRST + 1, 6, PAGE, "hud");
    item(FIRST + 2, 6, PAGE, "hud");
    // Item 40 fails on its id, and 41 comes before the equally fitting 42.
    EXPECT_EQ(append(FIRST + 2), int(FIRST + 1));
}

TEST_F(OptionsPageEntry, ItemRules) {
    struct {
        const char *what;
        uint32_t type, owner;
        const char *id;
        bool qualifies;
    } cases[] = {
        {"id in other letter case", 6, PAGE, "HuD", true},
        {"another type", 5, PAGE, "hud", false},
        {"another page", 6, PAGE + 1, "hud", false},
        {"null id", 6, PAGE, nullptr, false},
        {"longer id", 6, PAGE, "hud2", false},
    };
    for (auto &c : cases) {
        // gtest runs SetUp once per test, so each row calls it to start from a reset simulation.
        SetUp();
        item(FIRST, 6, PAGE, "music");
        item(FIRST + 1, c.type, c.owner, c.id);
        EXPECT_EQ(append(FIRST + 1), c.qualifies ? int(FIRST + 1) : -1) << c.what;
    }
}

TEST_F(OptionsPageEntry, PageRules) {
    struct {
        const char *what;
        const char *name;
        // Unsigned: 0xffffffff is -1 when read as signed, and a signed "less than 5" would let it
        // through.
        uint32_t page;
        bool injected;
    } cases[] = {
        {"name in capitals", "OPTIONS", PAGE, true},
        {"name only begins with options", "options2", PAGE, false},
        {"another name", "audio", PAGE, false},
        {"no name", nullptr, PAGE, false},
        // Past the count the records still look like an options page with a
        // "hud" item: only the bound keeps them out.
        {"page number equal to the count", "options", 5, false},
        {"negative page number", "options", 0xffffffff, false},
    };
    for (auto &c : cases) {
        SetUp();
        game::options_page_count() = 5;
        // PAGE loses its name first, so in the rows for other pages it is no options page either.
        // In PAGE's own rows the next call sets the name again.
        name_page(PAGE, nullptr);
        name_page(c.page, c.name);
        *reinterpret_cast<uint16_t *>(game::options_page(c.page) + game::PAGE_FIRST_ITEM) = FIRST;
        item(FIRST, 6, c.page, "hud");
        EXPECT_EQ(append(FIRST + 3, c.page), c.injected ? int(FIRST) : -1) << c.what;
    }
}

TEST_F(OptionsPageEntry, SearchesFromTheFirstItemUpToTheLastInclusive) {
    item(FIRST - 1, 6, PAGE, "hud"); // belongs before the page's first item
    item(FIRST, 6, PAGE, "music");
    EXPECT_EQ(append(FIRST), -1);
    item(FIRST + 1, 6, PAGE, "hud");
    EXPECT_EQ(append(FIRST + 1), int(FIRST + 1)); // the last item counts
}

TEST_F(OptionsPageEntry, StopsBeforeTheTableEnd) {
    item(FIRST, 6, PAGE, "hud");
    // The copy lands in 1998, the highest index opt_append fills. Item 40 still qualifies in the
    // next two calls, so only the bound can refuse them.
    EXPECT_EQ(append(1997), int(FIRST));
    EXPECT_EQ(game::menu_item_last(), 1998u);
    EXPECT_EQ(append(1998), -1);
    EXPECT_EQ(append(0xffffffff), -1);
}

TEST_F(OptionsPageEntry, TheCopyIsNeverTakenAsSource) {
    item(FIRST, 6, PAGE, "hud");
    EXPECT_EQ(append(FIRST), int(FIRST));
    // The copy has the type and page of a hud item but no id: once the
    // original no longer qualifies, a second build finds nothing to copy.
    field<const char *>(FIRST, game::ITEM_ID) = "music";
    // Item 41, the copy made above, is now the last item and so lies inside the search.
    EXPECT_EQ(append(FIRST + 1), -1);
}

// The jump hook inside the page build: registers and flags as at the site,
// EAX the menu_item_last after the append.
TEST_F(OptionsPageEntry, PageBuildHookKeepsRegistersAndFlags) {
    for (bool hud : {true, false}) {
        // The two values set opposite arithmetic flags: CF, ZF, SF and OF in 0x8c3, PF and AF in
        // 0x014. Each flag is thus tried both set and clear.
        for (uint32_t flags : {0x8c3u, 0x014u}) {
            SetUp();
            sim::write_jump(GAME_IMAGE_BASE + game::SITE_ENTRY, (void *)opt_options_append);
            item(FIRST, 6, PAGE, hud ? "hud" : "music");
            game::menu_item_last() = FIRST + 4;
            sim::page_to_build() = PAGE;
            sim::Regs in = sim::sample_regs();
            in.eflags = flags;
            sim::call(sim::PAGE_BUILD, in);

            // One probe before the hook and one where the page build resumes. With fewer, the
            // indexing below would run past the end.
            ASSERT_EQ(sim::probes().size(), 2u);
            const sim::Regs &at = sim::probes()[0].regs, &resume = sim::probes()[1].regs;
            EXPECT_EQ(sim::probes()[1].address, game::APPEND_RESUME);
            // 45 when the hud item was copied, 44 when nothing was.
            EXPECT_EQ(resume.eax, hud ? FIRST + 5 : FIRST + 4);
            expect_all_but_eax(resume, at);
            EXPECT_EQ(resume.eflags & sim::ARITHMETIC_FLAGS, flags & sim::ARITHMETIC_FLAGS);
            EXPECT_EQ(game::menu_item_last(), resume.eax);
        }
    }
}

TEST_F(OptionsPageEntry, EnterOnTheItemOpensTheMenu) {
    sim::Regs in = sim::sample_regs();
    // The upper half of EBX is filled to show that only BX decides.
    in.ebx = 0xabcd000d; // BX = 13
    sim::Regs out = sim::call(addr((void *)opt_options_input), in);
    EXPECT_EQ(out.eax, 2u);
    EXPECT_EQ(sim::calls_of(sim::SHOW_MODAL).size(), 1u);
    EXPECT_EQ(game::modal_callback(), addr((void *)modal_action));
    expect_all_but_eax(out, as_returned(in));
}

TEST_F(OptionsPageEntry, OtherKeysOnTheItemReturnZeroAndTouchNothing) {
    // 0x10d has 13 in its low byte and 0xd0000 has it in the upper half, so a handler that tested
    // BL alone, or the wrong half, would be caught.
    for (uint32_t bx : {0x0000001bu, 0x0000010du, 0x00004d00u, 0x000d0000u}) {
        sim::Regs in = sim::sample_regs();
        in.ebx = bx;
        sim::Regs out = sim::call(addr((void *)opt_options_input), in);
        EXPECT_EQ(out.eax, 0u) << std::hex << bx;
        expect_all_but_eax(out, as_returned(in));
        EXPECT_TRUE(sim::calls().empty());
    }
}

} // namespace
