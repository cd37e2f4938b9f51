// The simulated game.  See sim.h.
#include "sim/sim.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/game.h"

extern "C" {
void sim_routine_thunk();
void sim_probe_thunk();
void sim_call_asm(uint32_t address, sim::Regs *io, const uint32_t *args, uint32_t n);
extern uint32_t sim_call_esp_value;
}

namespace sim {
namespace {

const uint32_t IMAGE_START = GAME_IMAGE_BASE;
const uint32_t IMAGE_END = SIM_IMAGE_END;

// Scratch variables of the simulation, in an unused part of the image.
const uint32_t PAGE_TO_BUILD = 0x401000;
const uint32_t KEY_RESULT = 0x401004;
const uint32_t ENTERED_TEXT = 0x401100; // 256 bytes

struct RoutineInfo {
    uint32_t address;
    uint32_t stack_args;
    const char *name;
};
#define ROUTINE_INFO_RESUME(address, stack_args, name)
#define ROUTINE_INFO_NAMED(address, stack_args, name) {address, stack_args, name},
#define ROUTINE_INFO_CALLED(address, stack_args, name) {address, stack_args, name},
#define ROUTINE_INFO(NAME, name, address, stack_args, use) ROUTINE_INFO_##use(address, stack_args, #name)
const RoutineInfo ROUTINES[ROUTINE_COUNT] = {GAME_ROUTINES(ROUTINE_INFO)};

// What the thunks see: PUSHAD order, then the flags and the return address.
struct Frame {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax, eflags, ret;
};

std::vector<Call> g_calls;
std::vector<Probe> g_probes;
uint32_t g_results[ROUTINE_COUNT];
std::function<uint32_t(const Call &)> g_on[ROUTINE_COUNT];
bool g_mapped = false;

uint8_t *mem(uint32_t address) { return reinterpret_cast<uint8_t *>(address); }

void put(uint32_t &at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        *mem(at++) = b;
}
void put32(uint32_t &at, uint32_t v) {
    std::memcpy(mem(at), &v, 4);
    at += 4;
}
void put_rel(uint32_t &at, uint8_t opcode, uint32_t target) {
    put(at, {opcode});
    put32(at, target - (at + 4));
}
void put_probe(uint32_t &at) { put_rel(at, 0xe8, reinterpret_cast<uint32_t>(&sim_probe_thunk)); }

std::string c_string(uint32_t p) { return p ? std::string(reinterpret_cast<const char *>(p)) : std::string(); }

void lay_out_routines() {
    for (const RoutineInfo &r : ROUTINES) {
        uint32_t at = r.address;
        put_rel(at, 0xe8, reinterpret_cast<uint32_t>(&sim_routine_thunk));
        if (r.stack_args)
            put(at, {0xc2, uint8_t(r.stack_args * 4), 0}); // ret N
        else
            put(at, {0xc3});
    }
}

// The game's instructions around the four hook sites, inside small routines.
// Their bytes are written out here, apart from game::SITE_*_CODE, so that
// the simulated game checks the module's copy rather than repeats it.
void lay_out_sites() {
    // Options-page build: a frame whose local at EBP-0x18 holds the page, the
    // load of menu_item_last at the site, append_resume behind it.
    uint32_t at = PAGE_BUILD;
    put(at, {0x55, 0x89, 0xe5});       // push ebp; mov ebp,esp
    put(at, {0x8d, 0x64, 0x24, 0xe0}); // lea esp,[esp-0x20] (flags untouched)
    put(at, {0xff, 0x35});             // push dword [PAGE_TO_BUILD]
    put32(at, PAGE_TO_BUILD);
    put(at, {0x8f, 0x45, 0xe8}); // pop dword [ebp-0x18]
    while (at < PAGE_BUILD_AT_SITE)
        put(at, {0x90});
    put_probe(at);                           // PAGE_BUILD_AT_SITE
    put(at, {0xa1, 0xb4, 0x66, 0x71, 0x00}); // SITE_ENTRY: mov eax,[menu_item_last]
    put_probe(at);                           // append_resume
    put(at, {0xc9, 0xc3});                   // leave; ret

    // A pass of the modal drawing: the call of modal_draw between two probes.
    at = MODAL_FRAME;
    put_probe(at);
    put(at, {0xe8, 0x56, 0xd0, 0xff, 0xff}); // SITE_MODAL: call modal_draw
    put_probe(at);
    put(at, {0xc3});

    // The modal key handler: its first four instructions, then a probe at
    // modal_key_resume, then it answers key_result.
    at = MODAL_KEY_HANDLER;
    put(at, {0x51, 0x52, 0x55, 0x89, 0xe5}); // push ecx; push edx; push ebp; mov ebp,esp
    put_probe(at);                           // modal_key_resume
    put(at, {0xa1});                         // mov eax,[KEY_RESULT]
    put32(at, KEY_RESULT);
    put(at, {0x5d, 0x5a, 0x59, 0xc3}); // pop ebp; pop edx; pop ecx; ret

    // The menu mouse pass: the call of mouse_nav between two probes.
    at = MENU_MOUSE;
    put_probe(at);
    put(at, {0xe8, 0x31, 0xdd, 0x04, 0x00}); // SITE_MOUSE: call mouse_nav
    put_probe(at);
    put(at, {0xc3});
}

Routine routine_at(uint32_t address) {
    for (int i = 0; i < ROUTINE_COUNT; i++)
        if (ROUTINES[i].address == address)
            return Routine(i);
    std::fprintf(stderr, "sim: call from unknown stub %#x\n", address);
    std::abort();
}

Regs regs_of(const Frame &f, uint32_t esp) {
    return Regs{f.eax, f.ebx, f.ecx, f.edx, f.esi, f.edi, f.ebp, esp, f.eflags};
}

// What the game itself does with a call besides answering it.
void game_behaviour(const Call &c) {
    switch (c.routine) {
    case SHOW_MODAL:
        game::modal_callback() = c.args[3];
        game::modal_selection() = int32_t(c.args[1]);
        // The game's opener lays out its own geometry; the module must replace it.
        for (int i = 0; i < 4; i++)
            game::modal_rect()[i] = -1.0f;
        for (int i = 0; i < 8; i++)
            game::item_rects()[i] = game::ItemRect{-1, -1, -1, -1};
        break;
    case SHOW_TEXT: game::modal_callback() = c.args[4]; break;
    case MODAL_SELECT: game::modal_selection() = int32_t(c.regs.eax); break;
    default: break;
    }
}

} // namespace

extern "C" void sim_routine_dispatch(Frame *f) {
    Call c;
    c.routine = routine_at(f->ret - 5);
    const uint32_t *stack = &f->ret + 1; // the game caller's return, then the arguments
    c.regs = regs_of(*f, reinterpret_cast<uint32_t>(stack));
    c.ret = stack[0];
    std::memcpy(c.stack, stack, sizeof c.stack);
    c.args.assign(stack + 1, stack + 1 + ROUTINES[c.routine].stack_args);
    switch (c.routine) {
    case DRAW_TEXT: c.text = c_string(c.regs.eax); break;
    case SHOW_MODAL:
    case SHOW_TEXT: {
        const uint32_t *heading = reinterpret_cast<const uint32_t *>(c.regs.edx);
        c.text = heading ? c_string(heading[0]) : std::string();
        const uint32_t *labels = reinterpret_cast<const uint32_t *>(c.regs.ecx);
        for (uint32_t i = 0; labels && i < c.regs.ebx && i < 16; i++)
            c.labels.push_back(c_string(labels[i]));
        if (c.routine == SHOW_TEXT)
            c.buffer = c_string(c.args[1]);
        break;
    }
    default: break;
    }
    g_calls.push_back(c);
    game_behaviour(c);
    f->eax = g_on[c.routine] ? g_on[c.routine](c) : g_results[c.routine];
    // Game routines may leave any register changed: a caller that relies on
    // one surviving is caught.
    f->ebx = 0xb0b0b0b0;
    f->ecx = 0xc0c0c0c0;
    f->edx = 0xd0d0d0d0;
    f->esi = 0x51515151;
    f->edi = 0xd1d1d1d1;
}

extern "C" void sim_probe_record(Frame *f) {
    Probe p;
    p.address = f->ret - 5;
    const uint32_t *stack = &f->ret + 1;
    p.regs = regs_of(*f, reinterpret_cast<uint32_t>(stack));
    std::memcpy(p.stack, stack, sizeof p.stack);
    g_probes.push_back(p);
}

const char *routine_name(Routine r) { return ROUTINES[r].name; }

void reset() {
    if (!g_mapped) {
#ifdef _WIN32
        // Under Windows the executable holds the range from its start (by then
        // the process has other things there): here it only becomes executable.
        DWORD old;
        void *p =
            VirtualProtect(reinterpret_cast<void *>(IMAGE_START), IMAGE_END - IMAGE_START, PAGE_EXECUTE_READWRITE, &old)
                ? reinterpret_cast<void *>(IMAGE_START)
                : nullptr;
#else
        void *p = mmap(reinterpret_cast<void *>(IMAGE_START), IMAGE_END - IMAGE_START,
                       PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
#endif
        if (p != reinterpret_cast<void *>(IMAGE_START)) {
            std::perror("sim: cannot map the game's address range");
            std::abort();
        }
        g_mapped = true;
    }
    std::memset(mem(IMAGE_START), 0, IMAGE_END - IMAGE_START);
    write_image_header();
    lay_out_routines();
    lay_out_sites();
    g_calls.clear();
    g_probes.clear();
    for (int i = 0; i < ROUTINE_COUNT; i++) {
        g_results[i] = 0;
        g_on[i] = nullptr;
    }
    g_results[MODAL_HIT_TEST] = uint32_t(-1);
    g_results[TEXT_ENTRY_VALUE] = ENTERED_TEXT;
    game::fade_alpha() = 255;
    game::mouse_enabled() = 1;
}

std::vector<Call> &calls() { return g_calls; }
std::vector<Call> calls_of(Routine r) {
    std::vector<Call> out;
    for (const Call &c : g_calls)
        if (c.routine == r)
            out.push_back(c);
    return out;
}
std::vector<Probe> &probes() { return g_probes; }
void clear_log() {
    g_calls.clear();
    g_probes.clear();
}

void set_result(Routine r, uint32_t eax) { g_results[r] = eax; }
void on(Routine r, std::function<uint32_t(const Call &)> behaviour) { g_on[r] = std::move(behaviour); }
void set_entered_text(const std::string &text) {
    std::snprintf(reinterpret_cast<char *>(ENTERED_TEXT), 256, "%s", text.c_str());
}

uint32_t &page_to_build() { return *reinterpret_cast<uint32_t *>(PAGE_TO_BUILD); }
uint32_t &key_result() { return *reinterpret_cast<uint32_t *>(KEY_RESULT); }

Regs call(uint32_t address, const Regs &in, const std::vector<uint32_t> &args) {
    Regs io = in;
    sim_call_asm(address, &io, args.data(), uint32_t(args.size()));
    return io;
}
uint32_t call_esp() { return sim_call_esp_value; }

void write_call(uint32_t site, const void *target) { put_rel(site, 0xe8, reinterpret_cast<uint32_t>(target)); }
void write_jump(uint32_t site, const void *target) { put_rel(site, 0xe9, reinterpret_cast<uint32_t>(target)); }
void write_bytes(uint32_t address, const void *bytes, uint32_t length) { std::memcpy(mem(address), bytes, length); }

Regs sample_regs() {
    // CF, ZF, SF and OF set, plus the always-one bit 1.
    return Regs{0xa0a0a001, 0xb1b1b102, 0xc2c2c203, 0xd3d3d304, 0x54545405, 0xd5d5d506, 0xe6e6e607, 0, 0x8c3};
}

} // namespace sim
