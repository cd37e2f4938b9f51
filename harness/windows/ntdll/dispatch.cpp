// Structured exception dispatch: see dispatch.h.  The handlers run inside the
// signal handler, on the faulting thread's own stack below the fault, as
// Windows runs them below the faulting frame.
#include "windows/ntdll/dispatch.h"

#include <signal.h>
#include <string.h>
#include <ucontext.h>
#include <initializer_list>

namespace nt {

namespace {

DispatchObserver observer;
// ESP inside the dispatch in progress: a fault deeper than it happened in a
// handler.  A handler that leaves the dispatch without returning leaves a
// value above every later fault's stack, which counts as none in progress.
volatile uint32_t dispatching_esp;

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

typedef uint32_t(__attribute__((cdecl)) * Handler)(ExceptionRecord *, void *, Context *, void *);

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
        r.code = EXCEPTION_ACCESS_VIOLATION;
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

// The thread goes on as the context says.  Segments stay as they are: no
// handler has a reason to change them, and a wrong one would end the process.
void resume_with(const Context &c, ucontext_t *uc) {
    greg_t *g = uc->uc_mcontext.gregs;
    g[REG_EDI] = c.edi, g[REG_ESI] = c.esi, g[REG_EBX] = c.ebx, g[REG_EDX] = c.edx;
    g[REG_ECX] = c.ecx, g[REG_EAX] = c.eax, g[REG_EBP] = c.ebp, g[REG_EIP] = c.eip;
    g[REG_EFL] = c.eflags, g[REG_UESP] = c.esp, g[REG_ESP] = c.esp;
    if (_libc_fpstate *f = uc->uc_mcontext.fpregs)
        f->cw = c.float_save.control & 0xffff;
}

void on_fault(int signal, siginfo_t *info, void *context) {
    ucontext_t *uc = static_cast<ucontext_t *>(context);
    Dispatch d;
    memset(&d, 0, sizeof d);
    d.signal = signal;
    fill_record(signal, info, uc, d.record);
    uint32_t fault_esp = uint32_t(uc->uc_mcontext.gregs[REG_UESP]);
    bool nested = dispatching_esp && fault_esp < dispatching_esp;
    if (!nested) {
        Context c;
        memset(&c, 0, sizeof c);
        fill_context(uc, c);
        if (dispatch(d, c))
            resume_with(c, uc);
    }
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
    uint32_t outer = dispatching_esp;
    dispatching_esp = uint32_t(uintptr_t(&outer));
    // Windows walks only records that lie on the thread's stack, 4-byte
    // aligned, with a handler that does not; anything else ends the walk.
    uint32_t base = teb_word(4), limit = teb_word(8);
    uint32_t dispatcher_context = 0;
    for (uint32_t at = teb_word(0); at != CHAIN_END;) {
        const ExceptionRegistration *reg = reinterpret_cast<const ExceptionRegistration *>(at);
        if (at < limit || at + 8 > base || (at & 3) || (reg->handler >= limit && reg->handler < base)) {
            d.record.flags |= EXCEPTION_STACK_INVALID;
            break;
        }
        uint32_t answer = Handler(reg->handler)(&d.record, reinterpret_cast<void *>(at), &c, &dispatcher_context);
        if (answer == 0 && !(d.record.flags & EXCEPTION_NONCONTINUABLE)) {
            d.handler = reg->handler;
            d.registration = at;
            d.resume_eip = c.eip;
            d.resume_esp = c.esp;
            break;
        }
        at = uint32_t(uintptr_t(reg->next)); // continue search (and anything else)
    }
    dispatching_esp = outer;
    return d.handler != 0;
}

void observe(const Dispatch &d) {
    if (observer)
        observer(d);
}

void unwind(uint32_t target, ExceptionRecord &record) {
    if (!have_teb())
        return;
    // A handler that unwinds is about to leave the dispatch for its own
    // frame (MSVC's runtime jumps there): a fault from now on is no fault
    // inside a handler.
    dispatching_esp = 0;
    record.flags |= target ? EXCEPTION_UNWINDING : EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;
    Context c;
    memset(&c, 0, sizeof c);
    uint32_t dispatcher_context = 0;
    for (uint32_t at = teb_word(0); at != CHAIN_END && at != target;) {
        const ExceptionRegistration *reg = reinterpret_cast<const ExceptionRegistration *>(at);
        Handler(reg->handler)(&record, reinterpret_cast<void *>(at), &c, &dispatcher_context);
        at = uint32_t(uintptr_t(reg->next));
        asm volatile("movl %0, %%fs:0" : : "r"(at) : "memory"); // unlinked once called
    }
}

void install_seh(DispatchObserver o) {
    observer = o;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    // Not blocked while it runs: a handler may leave the dispatch for good.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        sigaction(s, &sa, nullptr);
}

uint32_t exception_chain() { return have_teb() ? teb_word(0) : CHAIN_END; }

} // namespace nt
