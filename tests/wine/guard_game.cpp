// guard_game: the module's guard under Windows' own exception dispatch.  The
// simulated game (harness/sim) lies at the game's addresses inside this
// Windows process, the shipped module and guard_provider.dll are loaded with
// LoadLibrary, and the menu's root screen is drawn twice: a get that faults
// and one that raises a noncontinuable exception are caught by the module's
// handler as Windows dispatches them and never called again; a stdcall get
// gets its stack back and works on, as does a plain one; every pass gives
// the game its registers back.  The example providers register beside them.
// Prints each failed check; exit status 1 when one failed.
//
//   guard_game.exe    (tarvel_options.vrx, guard_provider.dll and the
//                      example providers beside it)
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "apply/loader_abi.h"
#include "bridge/game.h"
#include "sim/sim.h"

// The game's address range is this executable's own zero-fill data, held
// from the process's start: by the time main runs, Windows has placed other
// things at 0x400000 and VirtualAlloc there fails.  The image is based
// below the range (CMakeLists.txt) so that this array spans it.
static unsigned char game_range[0x700000];

namespace {

int failures;

void check(bool ok, const char *what) {
    if (!ok) {
        ++failures;
        printf("check failed: %s\n", what);
        fflush(stdout);
    }
}

int __cdecl write_game(uint32_t rva, const void *bytes, uint32_t length, const char *) {
    sim::write_bytes(GAME_IMAGE_BASE + rva, bytes, length);
    return 1;
}

int __cdecl log_line(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    printf("module: ");
    vprintf(format, ap);
    printf("\n");
    va_end(ap);
    return 0;
}

template <typename T> T &field(uint8_t *record, uint32_t offset) { return *reinterpret_cast<T *>(record + offset); }

const uint32_t OPTIONS_PAGE = 2, FIRST_ITEM = 40, HUD_ITEM = 41;

// The options page the module appends its item to, as qdsim builds it.
void build_options_page() {
    static const char *const names[] = {"main", "video", "options"};
    game::options_page_count() = 3;
    for (uint32_t p = 0; p < 3; p++) {
        uint8_t *page = game::options_page(p);
        memset(page, 0, game::PAGE_SIZE);
        field<const char *>(page, game::PAGE_NAME) = names[p];
        field<uint16_t>(page, game::PAGE_FIRST_ITEM) = uint16_t(p == OPTIONS_PAGE ? FIRST_ITEM : 10 * p);
    }
    uint8_t *hud = game::menu_item(HUD_ITEM);
    memset(game::menu_item(FIRST_ITEM), 0, game::ITEM_SIZE * 4);
    field<uint32_t>(hud, game::ITEM_TYPE) = game::HUD_ITEM_TYPE;
    field<uint16_t>(hud, game::ITEM_OWNER_PAGE) = OPTIONS_PAGE;
    field<const char *>(hud, game::ITEM_KEY) = "OPT_HUD";
    field<const char *>(hud, game::ITEM_LABEL) = "HUD";
    field<const char *>(hud, game::ITEM_ID) = "hud";
    game::menu_item_last() = HUD_ITEM;
    sim::page_to_build() = OPTIONS_PAGE;
    sim::call(sim::PAGE_BUILD, sim::sample_regs());
}

// A pass of the game into the module keeps every register but EAX.
bool registers_kept(const sim::Regs &in, const sim::Regs &out) {
    return out.ebx == in.ebx && out.ecx == in.ecx && out.edx == in.edx && out.esi == in.esi && out.edi == in.edi &&
           out.ebp == in.ebp && out.esp == sim::call_esp();
}

// The head of the thread's exception chain, fs:[0].
uint32_t chain_head() {
    uint32_t head;
    __asm__ volatile("mov %%fs:0, %0" : "=r"(head));
    return head;
}

// One frame of the open modal; the texts it drew.
std::vector<std::string> frame() {
    sim::clear_log();
    sim::Regs in = sim::sample_regs();
    uint32_t head = chain_head();
    check(registers_kept(in, sim::call(sim::MODAL_FRAME, in)), "a frame gives the game its registers back");
    check(chain_head() == head, "a frame gives the thread its exception chain back");
    std::vector<std::string> texts;
    for (const sim::Call &c : sim::calls_of(sim::DRAW_TEXT))
        texts.push_back(c.text);
    return texts;
}

// The value the root screen shows beside a registration's name.
std::string value_of(const std::vector<std::string> &texts, const char *name) {
    for (size_t i = 0; i + 1 < texts.size(); i++)
        if (texts[i] == name)
            return texts[i + 1];
    return "(not drawn)";
}

} // namespace

int main() {
    uintptr_t low = uintptr_t(game_range), high = low + sizeof game_range;
    if (low > GAME_IMAGE_BASE || high < 0x822000) {
        printf("the game's range 0x400000-0x822000 is not this program's (0x%x-0x%x)\n", unsigned(low), unsigned(high));
        return 2;
    }
    sim::reset();
    HMODULE vrx = LoadLibraryA("tarvel_options.vrx");
    HMODULE provider = LoadLibraryA("guard_provider.dll");
    if (!vrx || !provider) {
        printf("LoadLibrary of %s failed, error %lu\n", vrx ? "guard_provider.dll" : "tarvel_options.vrx",
               GetLastError());
        return 2;
    }
    auto apply = (int(__cdecl *)(QdApplyContext *))(void *)GetProcAddress(vrx, "Qd_Apply");
    auto register_all = (int(__cdecl *)())(void *)GetProcAddress(provider, "GuardProvider_Register");
    auto calls = (int(__cdecl *)(int))(void *)GetProcAddress(provider, "GuardProvider_Calls");
    QdApplyContext context = {2, GAME_IMAGE_BASE, 0, write_game, log_line};
    check(apply && apply(&context) == 1, "Qd_Apply writes its four hooks");
    check(register_all() == 4, "the four registrations are accepted");
    // The examples authors start from, built as they build them, register
    // under Windows as under qdsim.
    static const struct {
        const char *dll, *entry, *name;
    } examples[] = {
        {"example_provider.dll", "ExampleProvider_Register", "Example provider"},
        {"cpp_provider.dll", "CppProvider_Register", "C++ example provider"},
    };
    for (const auto &e : examples) {
        HMODULE m = LoadLibraryA(e.dll);
        auto entry = m ? (int(__cdecl *)())(void *)GetProcAddress(m, e.entry) : nullptr;
        if (!entry)
            printf("%s: cannot load it or find %s, error %lu\n", e.dll, e.entry, GetLastError());
        check(entry && entry() == 1, "the example providers load and register");
    }

    build_options_page();
    uint32_t item = game::menu_item_last();
    const char *label = field<const char *>(game::menu_item(item), game::ITEM_LABEL);
    check(item != HUD_ITEM && label && !strcmp(label, "tarvel"), "the options page gets the tarvel item");
    sim::Regs in = sim::sample_regs();
    in.ebx = (in.ebx & 0xffff0000u) | GAME_KEY_ENTER;
    check(registers_kept(in, sim::call(field<uint32_t>(game::menu_item(item), game::ITEM_INPUT_HANDLER), in)),
          "Enter on the item gives the game its registers back");
    check(game::modal_callback() != 0, "Enter on the item opens the menu");

    enum { WORKING, FAULTING, NONCONTINUABLE, STDCALL };
    std::vector<std::string> first = frame();
    check(calls(FAULTING) == 1 && calls(NONCONTINUABLE) == 1, "the first frame calls each misbehaving get once");
    int working = calls(WORKING), stdcall = calls(STDCALL);
    check(working > 0 && stdcall > 0, "the first frame calls the working and the stdcall get");
    std::vector<std::string> second = frame();
    check(calls(FAULTING) == 1, "a get that faulted is never called again");
    check(calls(NONCONTINUABLE) == 1, "a get that raised a noncontinuable exception is never called again");
    check(calls(STDCALL) > stdcall && calls(WORKING) > working, "the stdcall and the working get are called on");
    for (const auto &e : examples)
        check(value_of(second, e.name) != "(not drawn)", "the root screen lists the example providers");
    for (const std::vector<std::string> *texts : {&first, &second}) {
        check(value_of(*texts, "Faulting") == "-", "a registration whose get faulted shows \"-\"");
        check(value_of(*texts, "Noncontinuable") == "-", "a registration whose get raised shows \"-\"");
        check(value_of(*texts, "Stdcall") == "On", "the stdcall get's value shows");
        check(value_of(*texts, "Working") == "On", "the working get's value shows");
    }
    printf("guard_game: %d checks failed\n", failures);
    return failures ? 1 : 0;
}
