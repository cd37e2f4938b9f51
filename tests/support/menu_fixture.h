// A fixture for tests of the menu: a fresh simulated game, the menu state as
// the module starts with it, an empty entry table, and short ways to read the
// modals the menu opened and to act in them as the game would.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "menu/slider.h"
#include "menu/state.h"
#include "bridge/calls.h"
#include "bridge/game.h"
#include "sim/sim.h"
#include "support/providers.h"

using namespace tarvel;

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        memset(&menu, 0, sizeof menu);
        memset(&slider, 0, sizeof slider);
        providers::set_entries({});
    }

    // The list modal the menu opened last.
    static sim::Call modal() {
        std::vector<sim::Call> c = sim::calls_of(sim::SHOW_MODAL);
        if (c.empty()) {
            ADD_FAILURE() << "no list modal opened";
            return sim::Call{};
        }
        return c.back();
    }
    static size_t modals() { return sim::calls_of(sim::SHOW_MODAL).size(); }
    static std::vector<std::string> labels() { return modal().labels; }
    static std::string heading() { return modal().text; }
    // The label chosen when the modal opened.
    static int32_t chosen() {
        sim::Call c = modal();
        return c.args.size() > 1 ? int32_t(c.args[1]) : -100;
    }

    // The player confirms label `label` (event 1) or sends another event;
    // returns the keep-open byte as the callback left it (0xAA: untouched).
    static uint8_t act(int32_t label, int32_t event = 1) {
        game::modal_selection() = label;
        uint8_t keep = 0xAA;
        EXPECT_EQ(opt_action(event, &keep), 0);
        return keep;
    }
    static uint8_t cancel() { return act(-1, 3); }
    static uint8_t act_text(int32_t label, int32_t event = 1) {
        game::modal_selection() = label;
        uint8_t keep = 0xAA;
        EXPECT_EQ(opt_text_action(event, &keep), 0);
        return keep;
    }

    // Opens the menu and the entry on root row `row`.
    static void open_entry(int32_t row) {
        opt_open();
        act(row);
    }
};
