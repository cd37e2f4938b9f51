// What a hook costs the game while the menu is not the open modal, counted
// instruction by instruction with the trap flag: from the game's transfer
// into the module until the module hands control back to game code.
#include <gtest/gtest.h>

#include <signal.h>
#include <ucontext.h>

#include "bridge/calls.h"
#include "bridge/game.h"
#include "sim/sim.h"

namespace {

const uint32_t GAME_START = GAME_IMAGE_BASE, GAME_END = 0x822000;
const uint32_t TRAP_FLAG = 0x100;

enum Phase { BEFORE_GAME, IN_GAME, IN_MODULE, DONE };
volatile Phase phase;
volatile int counted;

bool in_game(uint32_t eip) { return eip >= GAME_START && eip < GAME_END; }

// Runs before every instruction while the trap flag is set.
void on_trap(int, siginfo_t *, void *context) {
    ucontext_t *uc = static_cast<ucontext_t *>(context);
    uint32_t eip = uc->uc_mcontext.gregs[REG_EIP];
    switch (phase) {
    case BEFORE_GAME:
        if (in_game(eip))
            phase = IN_GAME;
        break;
    case IN_GAME:
        if (!in_game(eip)) {
            phase = IN_MODULE;
            counted = 1;
        }
        break;
    case IN_MODULE:
        if (in_game(eip)) {
            phase = DONE;
            uc->uc_mcontext.gregs[REG_EFL] &= ~TRAP_FLAG;
        } else {
            counted = counted + 1;
        }
        break;
    case DONE: uc->uc_mcontext.gregs[REG_EFL] &= ~TRAP_FLAG; break;
    }
}

// Instructions the module runs when the game executes the hooked site.
int cost_of_site(uint32_t site) {
    struct sigaction sa = {}, old;
    sa.sa_sigaction = on_trap;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGTRAP, &sa, &old);
    phase = BEFORE_GAME;
    counted = 0;
    sim::Regs in = sim::sample_regs();
    in.eflags |= TRAP_FLAG;
    sim::call(site, in);
    sigaction(SIGTRAP, &old, nullptr);
    return phase == DONE ? counted : -1;
}

TEST(HookCost, WithAnotherModalOpenEachHookIsATestAndAJump) {
    struct {
        const char *hook;
        uint32_t site;
        void (*entry)(void);
        bool jump;
        int instructions;
    } hooks[] = {
        {"modal drawing", GAME_IMAGE_BASE + game::SITE_MODAL, opt_modal_draw, false, 3},
        {"menu mouse", GAME_IMAGE_BASE + game::SITE_MOUSE, opt_menu_mouse, false, 3},
        // the key hook also carries out the four instructions it replaced
        {"modal keys", GAME_IMAGE_BASE + game::SITE_KEY, opt_modal_key, true, 3 + 4},
    };
    for (auto &h : hooks) {
        for (uint32_t callback : {0u, (uint32_t)(uintptr_t)text_action}) {
            sim::reset();
            if (h.jump)
                sim::write_jump(h.site, (void *)h.entry);
            else
                sim::write_call(h.site, (void *)h.entry);
            game::modal_callback() = callback;
            EXPECT_EQ(cost_of_site(h.site), h.instructions) << h.hook;
        }
    }
}

} // namespace
