// Calls into providers that break the calling convention, fault or raise
// exceptions: the guard gives the menu back its stack, registers, flags, x87
// state and exception chain, unwinding the provider's own handlers; a fault
// breaks that registration for good while the rest of the menu works on; a
// provider's own handler still takes its own fault.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>
#include "bridge/calls.h"
#include "windows/ntdll/dispatch.h"
#include "windows/standin.h"
#include "support/fake_platform.h"
#include "support/menu_fixture.h"

// Callbacks that misbehave at the register level.  Each that returns sets
// the value's choice to 1 (get) or answers 3 (set), so a result that got
// through shows.
asm(R"(
    .intel_syntax noprefix
    .text
stdcall_get:                      # pops its two arguments
    mov eax, [esp+8]
    mov dword ptr [eax], 1
    xor eax, eax
    ret 8
stdcall_set:                      # pops its three arguments
    mov eax, 3
    ret 12
fastcall_set:                     # takes two arguments in ECX and EDX, pops the third
    mov eax, 3
    ret 4
clobbering_get:                   # keeps none of EBX, ESI, EDI, EBP
    mov eax, [esp+8]
    mov dword ptr [eax], 1
    mov ebx, 0x11111111
    mov esi, 0x22222222
    mov edi, 0x33333333
    mov ebp, 0x44444444
    xor eax, eax
    ret
x87_get:                          # single precision, two values left on the stack, DF set
    push 0x007f
    fldcw word ptr [esp]
    add esp, 4
    fld1
    fldz
    std
    mov eax, [esp+8]
    mov dword ptr [eax], 1
    xor eax, eax
    ret
null_write_get:
    xor eax, eax
    mov dword ptr [eax], 1
    ret
divide_get:
    xor ecx, ecx
    mov eax, 1
    cdq
    idiv ecx
    ret
illegal_get:
    ud2
faulting_set:                     # faults after breaking ESP and EBX
    sub esp, 64
    mov ebx, 0x55555555
    xor eax, eax
    mov eax, [eax]
    ret
# A provider that catches its own fault: it registers its own handler,
# faults, and its handler resumes it at own_resume with ESP at its record.
catching_get:
    push ebp
    mov ebp, esp
    push OFFSET catching_handler
    push dword ptr fs:[0]
    mov fs:[0], esp
    xor eax, eax
    mov dword ptr [eax], 1
own_resume:
    pop dword ptr fs:[0]
    add esp, 4
    pop ebp
    mov eax, [esp+8]
    mov dword ptr [eax], 1
    xor eax, eax
    ret
catching_handler:
    mov eax, [esp+12]             # the context
    mov ecx, [esp+8]              # the record
    mov [eax+0xc4], ecx
    mov dword ptr [eax+0xb8], OFFSET own_resume
    xor eax, eax
    ret
# A provider whose own handler declines (continue search) the fault it
# sees: the guard takes it, and the provider's handler is called once more,
# unwinding, as its record leaves the chain.
declining_get:
    push OFFSET declining_handler
    push dword ptr fs:[0]
    mov fs:[0], esp
    xor eax, eax
    mov eax, [eax]
    ret
declining_handler:
    mov eax, [esp+4]
    test dword ptr [eax+4], 6     # unwinding
    jnz 1f
    inc dword ptr [declined]
    mov eax, 1
    ret
1:  inc dword ptr [unwound]
    mov eax, 1
    ret
# What MSVC's C++ throw does when nothing catches: RaiseException of
# 0xe06d7363, noncontinuable, past the provider's own handler.
noncontinuable_get:
    push OFFSET declining_handler
    push dword ptr fs:[0]
    mov fs:[0], esp
    push 0
    push 0
    push 1                        # EXCEPTION_NONCONTINUABLE
    push 0xe06d7363
    call dword ptr [raise_exception]
    ret
# A provider's handler that answers "continue execution" to its C++
# exception: Windows refuses it for a noncontinuable exception and raises
# STATUS_NONCONTINUABLE_EXCEPTION in its place.
continuing_get:
    push OFFSET continuing_handler
    push dword ptr fs:[0]
    mov fs:[0], esp
    push 0
    push 0
    push 1
    push 0xe06d7363
    call dword ptr [raise_exception]
    ret
continuing_handler:
    mov eax, [esp+4]
    cmp dword ptr [eax], 0xe06d7363
    jne 1f
    xor eax, eax
    ret
1:  mov eax, 1
    ret
# Windows raises STATUS_STACK_OVERFLOW where a callback ran out of stack.
overflow_get:
    push 0
    push 0
    push 0
    push 0xc00000fd
    call dword ptr [raise_exception]
    ret
# A provider whose filter raises an exception of its own while it looks at
# a fault: dispatched in turn, nested, and taken by the guard.
raising_filter_get:
    push OFFSET raising_handler
    push dword ptr fs:[0]
    mov fs:[0], esp
    xor eax, eax
    mov eax, [eax]
    ret
raising_handler:
    mov eax, [esp+4]
    test dword ptr [eax+4], 6
    jnz 1f
    mov ecx, [eax+4]
    mov [filter_flags], ecx       # the flags of the last exception it looked at
    cmp dword ptr [eax], 0xc0000005
    jne 1f
    push 0
    push 0
    push 0
    push 0xe0000001
    call dword ptr [raise_exception]
1:  mov eax, 1
    ret
    .att_syntax prefix
)");

extern "C" {
// The types match the page record's get and set pointers, which later tests need: null_write_get
// goes straight to opt_guarded_get, and overflow_get and catching_get stand in page records. The
// stdcall and fastcall bodies pop arguments that these declarations leave to the caller, so a
// direct C++ call to one would leave ESP off.
int stdcall_get(qd_int32, QdOptionsValue *);
qd_int32 stdcall_set(qd_int32, qd_int32, const char *);
qd_int32 fastcall_set(qd_int32, qd_int32, const char *);
int clobbering_get(qd_int32, QdOptionsValue *);
int x87_get(qd_int32, QdOptionsValue *);
int null_write_get(qd_int32, QdOptionsValue *);
int divide_get(qd_int32, QdOptionsValue *);
int illegal_get(qd_int32, QdOptionsValue *);
qd_int32 faulting_set(qd_int32, qd_int32, const char *);
int catching_get(qd_int32, QdOptionsValue *);
int declining_get(qd_int32, QdOptionsValue *);
int noncontinuable_get(qd_int32, QdOptionsValue *);
int continuing_get(qd_int32, QdOptionsValue *);
int overflow_get(qd_int32, QdOptionsValue *);
int raising_filter_get(qd_int32, QdOptionsValue *);
// The assembly reaches these variables by their plain symbol names, so they stay outside the
// anonymous namespace.
int declined, unwound;       // how often declining_handler was asked, and called unwinding
// Stored only after the test for unwinding, so the later unwinding call does not overwrite the
// flags of the last exception searched for.
uint32_t filter_flags;       // what raising_handler saw last
// Null until a test fills it in. The callbacks that raise call through it, so it must be set
// before any of them runs.
const void *raise_exception; // KERNEL32's RaiseException, as the harness provides it
}

namespace {

uint16_t control_word() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void set_control_word(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// The x87 registers in use: 0 when the stack is empty.
uint16_t x87_in_use() {
    // The tag word holds two bits for each register, 11 meaning empty, so an empty stack reads
    // 0xFFFF and its complement is 0. After x87_get's fld1 and fldz it would be 0x1FFF, which
    // gives 0xE000.
    uint16_t tag;
    uint8_t env[28];
    // fnstenv masks the x87 exceptions once it has stored the environment, so fldenv loads the
    // stored one back and the reading changes nothing. In 32-bit protected mode the environment
    // takes 28 bytes, with the tag word at offset 8.
    asm volatile("fnstenv %0; fldenv %0" : "=m"(env));
    memcpy(&tag, env + 8, 2);
    return uint16_t(~tag);
}

// Gives null when no export has that name, which a caller must check before an assembly callback
// calls through the pointer.
const void *kernel32_export(const char *name) {
    for (const pe::Export &e : pe::exception_exports())
        if (e.name == std::string(name))
            return e.address;
    return nullptr;
}

// One guarded call and what must come back from it: `result` is compared with EAX and `code` with
// EDX. `fn` is untyped because get and set callbacks share the table, and `set` picks the guard
// function to call.
struct GuardCase {
    const char *callee;
    bool set;
    void *fn;
    uint32_t result;
    uint32_t code;  // the exception the guard took, 0: none
    int32_t choice; // the value record's choice afterwards (get)
};

// A fault the guard took gives result 0 and its code, and leaves choice at 0. A provider that
// handled its own fault looks like a normal return: code 0, choice 1. Where a second exception
// replaces the first, the code is the second one's: 0xc0000025 for the refused continuation, and
// 0xe0000001 rather than 0xc0000005 for the filter that raises.
const GuardCase GUARD_CASES[] = {
    {"stdcall get", false, (void *)stdcall_get, 0, 0, 1},
    {"stdcall set", true, (void *)stdcall_set, 3, 0, 0},
    {"fastcall-mistaken set", true, (void *)fastcall_set, 3, 0, 0},
    {"EBX, ESI, EDI, EBP clobbered", false, (void *)clobbering_get, 0, 0, 1},
    {"x87 control word, stack and DF changed", false, (void *)x87_get, 0, 0, 1},
    {"access violation", false, (void *)null_write_get, 0, 0xc0000005, 0},
    {"divide by zero", false, (void *)divide_get, 0, 0xc0000094, 0},
    {"illegal instruction", false, (void *)illegal_get, 0, 0xc000001d, 0},
    {"set faulting with ESP and EBX off", true, (void *)faulting_set, 0, 0xc0000005, 0},
    {"provider catching its own fault", false, (void *)catching_get, 0, 0, 1},
    {"provider's handler declining its fault", false, (void *)declining_get, 0, 0xc0000005, 0},
    {"uncaught MSVC C++ exception, noncontinuable", false, (void *)noncontinuable_get, 0, 0xe06d7363, 0},
    {"provider's handler continuing a noncontinuable exception", false, (void *)continuing_get, 0, 0xc0000025, 0},
    {"stack overflow", false, (void *)overflow_get, 0, 0xc00000fd, 0},
    {"provider's filter raising while it looks at its fault", false, (void *)raising_filter_get, 0, 0xe0000001, 0},
};

// Every row runs on the same thread, one after the other, so whatever a guard failed to restore
// would also reach the rows after it. The handler counts add up over the whole table and are
// checked once at the end.
TEST(ProviderGuard, GivesTheCallerBackWhatTheCalleeBrokeAndReportsFaults) {
    declined = unwound = 0;
    filter_flags = 0;
    raise_exception = kernel32_export("RaiseException");
    ASSERT_NE(raise_exception, nullptr);
    // The head of the chain must be this same value after each row. A record left behind would
    // point into a stack frame that is gone, and the next exception would be dispatched through
    // it.
    uint32_t chain = nt::exception_chain();
    ASSERT_NE(chain, 0u) << "no TEB: the exception chain cannot be read";
    for (const GuardCase &c : GUARD_CASES) {
        SCOPED_TRACE(c.callee);
        QdOptionsValue value;
        memset(&value, 0, sizeof value);
        const char *text = "0.5";
        sim::Regs in = sim::sample_regs();
        // Double precision, which differs both from the single precision x87_get loads and from
        // the 0x037f set after the call. A guard that merely loaded a default, instead of saving
        // the caller's word, would therefore show.
        set_control_word(0x027f);
        // The arguments are passed as raw 32-bit words: callback, field, then choice and text for
        // set, or the value record for get. The result is the whole register state, so registers
        // that a C++ call would hide can be compared.
        sim::Regs out = c.set ? sim::call(opt_guarded_set, in, {uint32_t(c.fn), 2, 0, uint32_t(text)})
                              : sim::call(opt_guarded_get, in, {uint32_t(c.fn), 2, uint32_t(&value)});
        // Both are read before the control word is changed and before any of the checks run, since
        // later code may use the x87 itself.
        uint16_t cw = control_word(), in_use = x87_in_use();
        set_control_word(0x037f);
        // Fails if ESP is off in either direction: stdcall_get pops 8 bytes too many, while
        // faulting_set faults with ESP 64 bytes too low.
        EXPECT_EQ(out.esp, sim::call_esp());
        EXPECT_EQ(out.ebx, in.ebx);
        EXPECT_EQ(out.esi, in.esi);
        EXPECT_EQ(out.edi, in.edi);
        EXPECT_EQ(out.ebp, in.ebp);
        // Bit 0x400 of EFLAGS is the direction flag, which x87_get sets. The calling convention
        // has it clear, and compiled code relies on that for its string instructions.
        EXPECT_EQ(out.eflags & 0x400, 0u) << "direction flag left set";
        EXPECT_EQ(cw, 0x027f);
        EXPECT_EQ(in_use, 0) << "x87 registers left in use";
        EXPECT_EQ(nt::exception_chain(), chain);
        EXPECT_EQ(out.eax, c.result);
        EXPECT_EQ(out.edx, c.code);
        // A set callback never receives the value record, so choice says something only for get.
        if (!c.set) {
            EXPECT_EQ(value.choice, c.choice);
        }
    }
    // Two rows install declining_handler, declining_get and noncontinuable_get. Each should add
    // one to `declined` while a handler is sought and one to `unwound` when its record leaves the
    // chain.
    EXPECT_EQ(declined, 2) << "the provider's own handler was not asked first";
    EXPECT_EQ(unwound, 2) << "the provider's own handler was not called unwinding";
    // raising_handler looks twice: first at the access violation, then at the 0xe0000001 it raised
    // itself with flags 0. The second look stores last, so the 0x10 can only have been added by
    // the dispatch.
    EXPECT_EQ(filter_flags, 0x10u) << "the exception raised inside a handler is not flagged EXCEPTION_NESTED_CALL";
}

// A fault in guarded code with a provider's registration left in the chain
// (it faulted inside its own __try): the chain is as before the call.
TEST(ProviderGuard, NestedGuardsUnwindOneAtATime) {
    uint32_t chain = nt::exception_chain();
    // Static because a member function of a local struct cannot use the enclosing function's
    // automatic variables.
    static uint32_t inner_chain;
    struct Outer {
        static int get(qd_int32, QdOptionsValue *value) {
            inner_chain = nt::exception_chain();
            // The guard returns 64 bits, the callback's result in the low half and the exception
            // code in the high half. The inner fault must end at the inner guard: were the outer
            // one to take it, the lines below would not run and the outer code would not be 0.
            uint64_t inner = opt_guarded_get(null_write_get, 0, value);
            value->choice = (inner >> 32) == 0xc0000005 ? 5 : 0; // the inner call faulted, this one goes on
            return 7;
        }
    };
    QdOptionsValue value{};
    uint64_t outer = opt_guarded_get(&Outer::get, 0, &value);
    EXPECT_EQ(uint32_t(outer), 7u);
    EXPECT_EQ(uint32_t(outer >> 32), 0u);
    EXPECT_EQ(value.choice, 5);
    // Inside the callback the head of the chain must be a record the outer guard added, otherwise
    // the comparison after the call would prove nothing.
    EXPECT_NE(inner_chain, chain) << "the guard registered no handler";
    EXPECT_EQ(nt::exception_chain(), chain);
}

// ---- what the player sees ----

volatile uintptr_t nowhere = 0;
// Because `nowhere` is volatile, the compiler cannot assume the address is null and must emit a
// real store, which raises an access violation.
void fault() { *reinterpret_cast<volatile int *>(nowhere) = 1; }

// Two registrations: "Broken", whose callbacks fault as the test says, and
// "Sound", which always works.
struct Provider {
    // `gets` is raised before the comparison, so it is at least 1 and 0 never matches. With 5,
    // four calls answer and the fifth faults.
    static inline int fault_on_get = 0; // fault on this get call (1 the first), 0 never
    static inline bool fault_on_set = false;
    static inline int gets = 0, sets = 0, sound_sets = 0;

    static int get(qd_int32, QdOptionsValue *value) {
        if (++gets == fault_on_get)
            fault();
        value->choice = 1;
        return 0;
    }
    static qd_int32 set(qd_int32, qd_int32, const char *) {
        // Counted before the fault, so a call that faults counts as well, and a further call to a
        // broken entry would show as 2.
        sets++;
        if (fault_on_set)
            fault();
        return QD_SET_SAVED;
    }
    static int sound_get(qd_int32, QdOptionsValue *value) {
        // Always answers 0, whatever was stored, so the root list keeps showing "Off" for Sound.
        // Stores are seen through sound_sets alone.
        value->choice = 0;
        return 0;
    }
    static qd_int32 sound_set(qd_int32, qd_int32, const char *) {
        sound_sets++;
        return QD_SET_SAVED;
    }
};

const char *const OFF_ON[] = {"Off", "On"};
const QdOptionsField FIELD[] = {{"Mode", "", 2, OFF_ON, 0}};
const QdOptionsPage BROKEN = {"broken", "Broken", "", 1, FIELD, Provider::get, Provider::set};
const QdOptionsPage SOUND = {"sound", "Sound", "", 1, FIELD, Provider::sound_get, Provider::sound_set};

class BrokenEntry : public MenuFixture {
protected:
    void SetUp() override {
        // The base class prepares the menu first. Provider's counters are static and outlive a
        // test, so they are cleared here before the entries are set.
        MenuFixture::SetUp();
        Provider::fault_on_get = 0;
        Provider::fault_on_set = false;
        Provider::gets = Provider::sets = Provider::sound_sets = 0;
        providers::set_entries(
            {{"broken", "Broken", "", &BROKEN, nullptr, nullptr}, {"sound", "Sound", "", &SOUND, nullptr, nullptr}});
    }
    // The texts of one frame, in the order drawn.
    static std::vector<std::string> frame_texts() {
        // Emptying the log first leaves only this frame's texts. The drawing itself asks the
        // providers for their values, so each call here can add to Provider::gets.
        sim::clear_log();
        opt_draw();
        std::vector<std::string> out;
        for (const sim::Call &c : sim::calls_of(sim::DRAW_TEXT))
            out.push_back(c.text);
        return out;
    }
    // The root list, with Broken's value shown as `broken`.
    static std::vector<std::string> root(const char *broken) {
        return {"tarvel", "Patch settings", "Installed patches", "Broken", broken, "Sound", "Off", "Close"};
    }
    // Draws a new frame rather than looking at the last one, so it too may call a working
    // provider's get.
    static bool shows(const std::string &text) {
        std::vector<std::string> t = frame_texts();
        for (const std::string &s : t)
            if (s == text)
                return true;
        return false;
    }
};

// The root list shows each one-field page's value: "On" while the provider
// answers, "-" once its get faulted; "Sound" goes on showing "Off".
TEST_F(BrokenEntry, AGetThatFaultsBreaksItsEntryForGood) {
    // The first round faults before any value was shown, the second after four good frames: frames
    // 1 to 4 show "On" and frame 5 shows "-".
    for (int first_fault : {1, 5}) {
        SCOPED_TRACE(first_fault);
        // The second round needs zeroed counters and a Broken entry that works again, as its first
        // four frames expect "On".
        SetUp();
        Provider::fault_on_get = first_fault;
        opt_open();
        for (int f = 1; f < first_fault; f++)
            EXPECT_EQ(frame_texts(), root("On"));
        EXPECT_EQ(frame_texts(), root("-"));
        // From here on the count must stand still: frames, opening the page, choosing and
        // reopening the menu may not reach the callback.
        int asked = Provider::gets;
        EXPECT_EQ(asked, first_fault);
        EXPECT_EQ(frame_texts(), root("-"));
        // Opened, its field marks no choice and a choice is not stored.
        act(0);
        EXPECT_EQ(menu.view, VIEW_FIELD);
        act(1);
        EXPECT_STREQ(menu.error, "Could not save settings.");
        EXPECT_TRUE(shows("Could not save settings."));
        EXPECT_EQ(Provider::gets, asked) << "a broken entry's get was called again";
        EXPECT_EQ(Provider::sets, 0);
        // Closed and opened again, it stays broken; the other entry still stores.
        cancel();
        opt_open();
        // The first act opens Sound, the second row, and the second chooses its "On".
        act(1);
        act(1);
        EXPECT_EQ(menu.error, nullptr);
        EXPECT_EQ(Provider::sound_sets, 1);
        EXPECT_EQ(Provider::gets, asked);
    }
}

TEST_F(BrokenEntry, ASetThatFaultsShowsTheFailureAndBreaksTheEntry) {
    Provider::fault_on_set = true;
    opt_open();
    act(0);
    act(1);
    // The set was called and faulted. The next attempt must show the same error without a second
    // call.
    EXPECT_EQ(Provider::sets, 1);
    EXPECT_STREQ(menu.error, "Could not save settings.");
    EXPECT_TRUE(is_broken(&BROKEN));
    // A fault in set stops get as well, so drawing another frame must leave this count unchanged.
    int asked = Provider::gets;
    act(1);
    EXPECT_STREQ(menu.error, "Could not save settings.");
    EXPECT_EQ(Provider::sets, 1) << "a broken entry's set was called again";
    frame_texts();
    EXPECT_EQ(Provider::gets, asked);
    EXPECT_FALSE(is_broken(&SOUND));
}

// A callback that ran out of stack spent the stack's guard page: the module
// puts it back, or, where it cannot, calls no provider again, since the next
// overflow would end the game without a word.
TEST_F(BrokenEntry, AStackOverflowPutsTheGuardPageBackOrStopsEveryProvider) {
    // overflow_get only raises the status and uses up no stack, so the test can go on normally
    // afterwards.
    static const QdOptionsPage overflowing = {"overflowing", "Overflowing", "", 1, FIELD, overflow_get, Provider::set};
    raise_exception = kernel32_export("RaiseException");
    for (bool guard_back : {true, false}) {
        SCOPED_TRACE(guard_back ? "guard page back" : "no room for a guard page");
        // Comes before the failure is arranged, and empties the call record so that each round
        // expects exactly one attempt to reset the guard.
        fake_platform::reset();
        Provider::sound_sets = 0;
        if (!guard_back)
            fake_platform::fail_stack_guard();
        providers::set_entries({{"overflowing", "Overflowing", "", &overflowing, nullptr, nullptr},
                                {"sound", "Sound", "", &SOUND, nullptr, nullptr}});
        // A choice of -1 stands for a value that could not be had, here because the get ended in
        // an exception.
        EXPECT_EQ(get_value(&overflowing, 0).choice, -1);
        EXPECT_EQ(fake_platform::calls_of("reset stack guard").size(), 1u);
        // Sound itself never faults. With the guard page back it answers 0 and stores. Without it,
        // the value is -1 and the store gives SET_BROKEN, with sound_sets still 0.
        EXPECT_EQ(get_value(&SOUND, 0).choice, guard_back ? 0 : -1);
        EXPECT_EQ(set_value(&SOUND, 0, 1, nullptr), guard_back ? QD_SET_SAVED : SET_BROKEN);
        EXPECT_EQ(Provider::sound_sets, guard_back ? 1 : 0) << "a provider was called after the stack was spent";
    }
}

// A fault in one page of a group breaks the whole registration.
TEST_F(BrokenEntry, AFaultInOnePageBreaksEveryPageOfItsGroup) {
    // These are copies with addresses of their own, so the broken state asked for below belongs to
    // the group's pages and not to BROKEN and SOUND.
    static const QdOptionsPage pages[2] = {BROKEN, SOUND};
    static const QdOptionsGroup group = {"group", "Group", "", 2, pages, nullptr};
    providers::set_entries({{"group", "Group", "", nullptr, &group, nullptr}});
    Provider::fault_on_get = 1;
    get_value(&pages[0], 0);
    EXPECT_TRUE(is_broken(&pages[0]));
    EXPECT_TRUE(is_broken(&pages[1]));
    // The second page's callbacks work and would give 0, so the -1 can come only from the fault in
    // the first page.
    EXPECT_EQ(get_value(&pages[1], 0).choice, -1);
    EXPECT_EQ(set_value(&pages[1], 0, 0, nullptr), SET_BROKEN);
    EXPECT_EQ(Provider::sound_sets, 0);
}

// catching_get installs its own handler, which resumes it after the fault, so the guard has
// nothing to report. The second frame shows that the entry is still in use after the first fault
// was handled.
TEST_F(BrokenEntry, AProviderThatCatchesItsOwnFaultIsNotBroken) {
    static const QdOptionsPage catching = {"catching", "Catching", "", 1, FIELD, catching_get, Provider::set};
    providers::set_entries({{"catching", "Catching", "", &catching, nullptr, nullptr}});
    opt_open();
    EXPECT_EQ(frame_texts(),
              (std::vector<std::string>{"tarvel", "Patch settings", "Installed patches", "Catching", "On", "Close"}));
    EXPECT_EQ(frame_texts(),
              (std::vector<std::string>{"tarvel", "Patch settings", "Installed patches", "Catching", "On", "Close"}));
    EXPECT_FALSE(is_broken(&catching));
}

} // namespace
