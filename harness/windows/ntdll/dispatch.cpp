// Structured exception dispatch: see dispatch.h.  The handlers run inside the
// signal handler: those of an exception raised by code, and of a divide error
// or an illegal instruction, on the thread's own stack below the fault, as
// Windows runs them below the faulting frame; those of an access violation
// on a stack of their own (see ran_out_of_stack), which no handler can tell
// apart but by its addresses.
#include "windows/ntdll/dispatch.h"

#include <signal.h>
#include <sys/mman.h>
#include <string.h>
#include <ucontext.h>
#include <initializer_list>

namespace nt {

namespace {

DispatchObserver observer;

enum : uint32_t { CONTINUE_EXECUTION = 0, CONTINUE_SEARCH = 1, NESTED_EXCEPTION = 2 };

// Whether FS selects a TEB at all: without one there is no chain to walk.
bool have_teb() {
    uint16_t fs;
    asm volatile("movw %%fs, %0" : "=r"(fs));
    return fs != 0;
}

uint32_t teb_word(uint32_t offset) {
    uint32_t v;
    asm volatile("movl %%fs:(%1), %0" : "=r"(v) : "r"(offset));
    return v;
}

void set_chain(uint32_t head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

uint32_t frame_address() { return uint32_t(uintptr_t(__builtin_frame_address(0))); }

// The dispatches in progress, outermost first, each with the frame address
// of its walk.  One that a handler takes by unwinding (an __except block)
// ends there, with every dispatch nested in it.  A handler that leaves one
// otherwise without returning leaves its entry behind, deeper in the same
// stack than any later dispatch there begins: such entries are dropped.  A
// handler that faults each time it is asked is asked again by the nested
// dispatch, which on Windows goes on until the stack runs out; past
// MAX_DEPTH the exception counts as taken by nobody.
const int MAX_DEPTH = 16;
struct Active {
    uint32_t frame;
    Dispatch *dispatch;
};
Active active[MAX_DEPTH];
int active_count;

bool on_thread_stack(uint32_t address) { return address >= teb_word(8) && address < teb_word(4); }

void drop_below(uint32_t frame) {
    bool thread_stack = on_thread_stack(frame);
    while (active_count && active[active_count - 1].frame <= frame &&
           on_thread_stack(active[active_count - 1].frame) == thread_stack)
        active_count--;
}

// ---- vectored handlers

const int MAX_VECTORED = 64;
struct VectoredEntry {
    uint32_t handler;
    bool used;
};
struct VectoredTable {
    VectoredEntry entries[MAX_VECTORED];
    VectoredEntry *order[MAX_VECTORED];
    int count;
} vectored[2];

struct ExceptionPointers {
    ExceptionRecord *record;
    Context *context;
};
typedef int32_t(__attribute__((stdcall)) * VectoredHandler)(ExceptionPointers *);
const int32_t VECTORED_CONTINUE_EXECUTION = -1;

// Asks a list's handlers in order until one continues execution (true, that
// one in `taker`).  The list is read first: a handler may add or remove.
bool call_vectored(VectoredList list, ExceptionRecord &r, Context &c, uint32_t &taker) {
    uint32_t handlers[MAX_VECTORED];
    int n = vectored[list].count;
    for (int i = 0; i < n; i++)
        handlers[i] = vectored[list].order[i]->handler;
    ExceptionPointers pointers = {&r, &c};
    for (int i = 0; i < n; i++)
        if (VectoredHandler(handlers[i])(&pointers) == VECTORED_CONTINUE_EXECUTION) {
            taker = handlers[i];
            return true;
        }
    return false;
}

// ---- the frame chain

typedef uint32_t(__attribute__((cdecl)) * Handler)(ExceptionRecord *, void *, Context *, void *);

// Windows calls each handler with a record of its own heading the chain, so
// that an exception inside the handler finds it first: it answers "nested
// exception" and names the frame whose handler was running.
struct NestedFrame {
    ExceptionRegistration registration;
    uint32_t established;
};

__attribute__((cdecl)) uint32_t nested_handler(ExceptionRecord *r, void *frame, Context *, void *dispatcher) {
    if (r->flags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return CONTINUE_SEARCH;
    *static_cast<uint32_t *>(dispatcher) = static_cast<NestedFrame *>(frame)->established;
    return NESTED_EXCEPTION;
}

uint32_t call_handler(uint32_t handler, ExceptionRecord &r, uint32_t frame, Context &c, uint32_t &dispatcher) {
    NestedFrame nested;
    nested.registration.next = reinterpret_cast<ExceptionRegistration *>(teb_word(0));
    nested.registration.handler = uint32_t(uintptr_t(&nested_handler));
    nested.established = frame;
    set_chain(uint32_t(uintptr_t(&nested)));
    uint32_t answer = Handler(handler)(&r, reinterpret_cast<void *>(frame), &c, &dispatcher);
    // Whatever heads the chain now leaves it, as on Windows: the record
    // above, or the handler's own when it unwound the chain down to it.
    uint32_t head = teb_word(0);
    if (head != CHAIN_END)
        set_chain(uint32_t(uintptr_t(reinterpret_cast<ExceptionRegistration *>(head)->next)));
    return answer;
}

bool resumed(Dispatch &d, Context &c) {
    d.resume_eip = c.eip;
    d.resume_esp = c.esp;
    return true;
}

// Windows answers a handler that broke the rules (continued what cannot be
// continued, or gave no disposition it knows) by raising a new
// noncontinuable exception from inside the dispatch, the first as its inner
// record.  Nobody taking it, it is what the process dies of.
bool raise_instead(Dispatch &d, Context &c, uint32_t code, uint32_t culprit) {
    Dispatch raised;
    memset(&raised, 0, sizeof raised);
    raised.record.code = code;
    raised.record.flags = EXCEPTION_NONCONTINUABLE;
    raised.record.inner = &d.record;
    raised.record.address = culprit;
    Context rc = c;
    if (dispatch(raised, rc)) { // only a vectored handler may continue it
        d.handler = raised.handler;
        d.registration = raised.registration;
        c = rc;
        return resumed(d, c);
    }
    d.signal = 0;
    d.record = raised.record;
    d.record.inner = nullptr;
    return false;
}

bool walk(Dispatch &d, Context &c) {
    uint32_t taker = 0;
    if (call_vectored(VECTORED_EXCEPTION, d.record, c, taker)) {
        d.handler = taker;
        call_vectored(VECTORED_CONTINUE, d.record, c, taker);
        return resumed(d, c);
    }
    // Windows walks only records that lie on the thread's stack, 4-byte
    // aligned, with a handler that does not; anything else ends the walk.
    uint32_t base = teb_word(4), limit = teb_word(8);
    uint32_t nested_frame = 0;
    for (uint32_t at = teb_word(0); at != CHAIN_END;) {
        const ExceptionRegistration *reg = reinterpret_cast<const ExceptionRegistration *>(at);
        uint32_t handler = reg->handler;
        bool own = handler == uint32_t(uintptr_t(&nested_handler)); // the dispatch's, wherever it runs
        if (!own && (at < limit || at + 8 > base || (at & 3) || (handler >= limit && handler < base))) {
            d.record.flags |= EXCEPTION_STACK_INVALID;
            break;
        }
        uint32_t dispatcher = 0;
        uint32_t answer = call_handler(handler, d.record, at, c, dispatcher);
        if (at == nested_frame) { // out of the frames the nested exception passes again
            d.record.flags &= ~EXCEPTION_NESTED_CALL;
            nested_frame = 0;
        }
        if (answer == CONTINUE_EXECUTION) {
            if (d.record.flags & EXCEPTION_NONCONTINUABLE)
                return raise_instead(d, c, STATUS_NONCONTINUABLE_EXCEPTION, handler);
            d.handler = handler;
            d.registration = at;
            call_vectored(VECTORED_CONTINUE, d.record, c, taker);
            return resumed(d, c);
        }
        if (answer == NESTED_EXCEPTION) {
            d.record.flags |= EXCEPTION_NESTED_CALL;
            if (dispatcher > nested_frame)
                nested_frame = dispatcher;
        } else if (answer != CONTINUE_SEARCH) {
            return raise_instead(d, c, STATUS_INVALID_DISPOSITION, handler);
        }
        at = uint32_t(uintptr_t(reg->next));
    }
    return false;
}

// A fault with ESP at the end of the thread's stack is a stack overflow.
// Windows raises it while the stack's guard page leaves room for the
// handlers; here Linux has none left, so access violations are taken on a
// stack of their own (ALT_STACK), and the handlers of an overflow run there.
const uint32_t OVERFLOW_ZONE = 64 * 1024, ALT_STACK = 256 * 1024;

bool ran_out_of_stack(uint32_t esp) { return have_teb() && esp - teb_word(8) + OVERFLOW_ZONE < 2 * OVERFLOW_ZONE; }

void fill_record(int signal, const siginfo_t *info, const ucontext_t *uc, ExceptionRecord &r) {
    const greg_t *g = uc->uc_mcontext.gregs;
    r.address = uint32_t(g[REG_EIP]);
    switch (signal) {
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: r.code = EXCEPTION_INT_DIVIDE_BY_ZERO; break;
        case FPE_INTOVF: r.code = EXCEPTION_INT_OVERFLOW; break;
        case FPE_FLTDIV: r.code = EXCEPTION_FLT_DIVIDE_BY_ZERO; break;
        default: r.code = EXCEPTION_FLT_INVALID_OPERATION; break;
        }
        break;
    case SIGILL:
        r.code = info->si_code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    default: { // SIGSEGV, SIGBUS: the access and the address
        uint32_t target = uint32_t(uintptr_t(info->si_addr));
        r.code = ran_out_of_stack(uint32_t(g[REG_UESP])) ? STATUS_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
        r.parameter_count = 2;
        r.parameters[0] = target == r.address ? 8 : (g[REG_ERR] & 2) ? 1 : 0; // execute, write, read
        r.parameters[1] = target;
        break;
    }
    }
}

void fill_context(const ucontext_t *uc, Context &c) {
    const greg_t *g = uc->uc_mcontext.gregs;
    c.flags = 0x1003f; // CONTEXT_i386 | full, floating point, debug, extended
    c.gs = g[REG_GS], c.fs = g[REG_FS], c.es = g[REG_ES], c.ds = g[REG_DS];
    c.edi = g[REG_EDI], c.esi = g[REG_ESI], c.ebx = g[REG_EBX], c.edx = g[REG_EDX];
    c.ecx = g[REG_ECX], c.eax = g[REG_EAX], c.ebp = g[REG_EBP], c.eip = g[REG_EIP];
    c.cs = g[REG_CS], c.eflags = g[REG_EFL], c.esp = g[REG_UESP], c.ss = g[REG_SS];
    if (const _libc_fpstate *f = uc->uc_mcontext.fpregs) {
        c.float_save.control = f->cw | 0xffff0000;
        c.float_save.status = f->sw | 0xffff0000;
        c.float_save.tag = f->tag | 0xffff0000;
        c.float_save.error_offset = f->ipoff, c.float_save.error_selector = f->cssel;
        c.float_save.data_offset = f->dataoff, c.float_save.data_selector = f->datasel;
        memcpy(c.float_save.registers, f->_st, sizeof c.float_save.registers);
    }
}

// The kernel's i386 signal frame: the FSAVE image (glibc's _libc_fpstate,
// its last word the status and the magic), then the FXSAVE image.
const uint32_t FXSAVE_OFFSET = 112;
static_assert(sizeof(_libc_fpstate) == FXSAVE_OFFSET, "the FSAVE image of the signal frame");

// The thread goes on as the context says.  Segments stay as they are: no
// handler has a reason to change them, and a wrong one would end the process.
void resume_with(const Context &c, ucontext_t *uc) {
    greg_t *g = uc->uc_mcontext.gregs;
    g[REG_EDI] = c.edi, g[REG_ESI] = c.esi, g[REG_EBX] = c.ebx, g[REG_EDX] = c.edx;
    g[REG_ECX] = c.ecx, g[REG_EAX] = c.eax, g[REG_EBP] = c.ebp, g[REG_EIP] = c.eip;
    g[REG_EFL] = c.eflags, g[REG_UESP] = c.esp, g[REG_ESP] = c.esp;
    if (_libc_fpstate *f = uc->uc_mcontext.fpregs) {
        f->cw = c.float_save.control & 0xffff;
        // Where the frame also holds the FXSAVE image (magic 0), the return
        // from the handler loads that one; its control word is its first
        // word.  qemu-i386 fills it after resetting the unit, so it must be
        // written even where the handler changed nothing.
        if ((f->status >> 16) == 0)
            memcpy(reinterpret_cast<uint8_t *>(f) + FXSAVE_OFFSET, &f->cw, 2);
    }
}

void on_fault(int signal, siginfo_t *info, void *context) {
    ucontext_t *uc = static_cast<ucontext_t *>(context);
    // The handlers, and the __except block one of them may enter, run with
    // the x87 control word of the code that faulted, as on Windows; Linux
    // starts a signal handler with its own (0x37f).
    if (const _libc_fpstate *f = uc->uc_mcontext.fpregs) {
        uint16_t cw = uint16_t(f->cw);
        asm volatile("fldcw %0" : : "m"(cw));
    }
    Dispatch d;
    memset(&d, 0, sizeof d);
    d.signal = signal;
    fill_record(signal, info, uc, d.record);
    Context c;
    memset(&c, 0, sizeof c);
    fill_context(uc, c);
    if (dispatch(d, c))
        resume_with(c, uc);
    if (observer)
        observer(d);
    if (d.handler)
        return;
    // Nobody took it: the fault happens again without a handler.
    struct sigaction plain;
    memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
}

} // namespace

bool dispatch(Dispatch &d, Context &c) {
    if (!have_teb())
        return false;
    uint32_t frame = frame_address();
    drop_below(frame);
    if (active_count == MAX_DEPTH)
        return false;
    int mine = active_count++;
    active[mine] = {frame, &d};
    bool taken = walk(d, c);
    if (active_count > mine)
        active_count = mine;
    return taken;
}

void observe(const Dispatch &d) {
    if (observer)
        observer(d);
}

void unwind(uint32_t target, ExceptionRecord &record) {
    if (!have_teb())
        return;
    record.flags |= target ? EXCEPTION_UNWINDING : EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;
    Context c;
    memset(&c, 0, sizeof c);
    uint32_t dispatcher = 0;
    for (uint32_t at = teb_word(0); at != CHAIN_END && at != target;) {
        const ExceptionRegistration *reg = reinterpret_cast<const ExceptionRegistration *>(at);
        Handler(reg->handler)(&record, reinterpret_cast<void *>(at), &c, &dispatcher);
        at = uint32_t(uintptr_t(reg->next));
        set_chain(at); // unlinked once called
    }
    // A handler unwinding the exception under dispatch down to its own frame
    // takes it there, as an __except block does.
    if (!target)
        return;
    for (int i = active_count - 1; i >= 0; i--) {
        Dispatch &d = *active[i].dispatch;
        if (&d.record != &record)
            continue;
        d.handler = reinterpret_cast<const ExceptionRegistration *>(target)->handler;
        d.registration = target;
        d.resume_eip = 0;
        d.resume_esp = target;
        active_count = i;
        observe(d);
        return;
    }
}

void *add_vectored(VectoredList list, bool first, uint32_t handler) {
    VectoredTable &t = vectored[list];
    for (VectoredEntry &e : t.entries) {
        if (e.used)
            continue;
        e = {handler, true};
        if (first) {
            memmove(t.order + 1, t.order, t.count * sizeof t.order[0]);
            t.order[0] = &e;
        } else {
            t.order[t.count] = &e;
        }
        t.count++;
        return &e;
    }
    return nullptr;
}

bool remove_vectored(VectoredList list, void *handle) {
    VectoredTable &t = vectored[list];
    for (int i = 0; i < t.count; i++) {
        if (t.order[i] != handle)
            continue;
        t.order[i]->used = false;
        memmove(t.order + i, t.order + i + 1, (t.count - i - 1) * sizeof t.order[0]);
        t.count--;
        return true;
    }
    return false;
}

void install_seh(DispatchObserver o) {
    observer = o;
    static void *alt_stack;
    if (!alt_stack) {
        alt_stack = mmap(nullptr, ALT_STACK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        stack_t ss;
        memset(&ss, 0, sizeof ss);
        ss.ss_sp = alt_stack;
        ss.ss_size = ALT_STACK;
        if (alt_stack != MAP_FAILED)
            sigaltstack(&ss, nullptr);
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    // Not blocked while it runs: a handler may leave the dispatch for good,
    // and a fault inside a handler is dispatched in turn.
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        sa.sa_flags = SA_SIGINFO | SA_NODEFER | (s == SIGSEGV || s == SIGBUS ? SA_ONSTACK : 0);
        sigaction(s, &sa, nullptr);
    }
}

uint32_t exception_chain() { return have_teb() ? teb_word(0) : CHAIN_END; }

} // namespace nt
