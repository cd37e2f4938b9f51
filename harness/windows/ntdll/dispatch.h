// Structured exception dispatch as Windows does it for 32-bit code, for DLL
// code running in this process: a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE)
// becomes an exception record and a context.  The vectored exception
// handlers are asked first, in their list's order; then the handlers
// registered in the thread's exception chain (fs:[0], the TEB that
// harness/windows/teb.cpp installs), innermost first.  A handler answering
// "continue execution" resumes the thread with the context as it left it
// (after the vectored continue handlers), unless the exception forbids it:
// then STATUS_NONCONTINUABLE_EXCEPTION is raised.  "Continue search" asks the
// next one.  A handler may also leave the dispatch without returning (as an
// __except block's unwind does): nothing waits for it.  An exception inside
// a handler is dispatched in turn, with Windows' nested-exception rules.
#pragma once
#include <stdint.h>

namespace nt {

// Windows' 32-bit records, byte for byte.
struct ExceptionRecord {
    uint32_t code, flags;
    ExceptionRecord *inner;
    uint32_t address, parameter_count;
    uint32_t parameters[15];
};
static_assert(sizeof(ExceptionRecord) == 80, "EXCEPTION_RECORD");

struct FloatSave {
    uint32_t control, status, tag, error_offset, error_selector, data_offset, data_selector;
    uint8_t registers[80];
    uint32_t cr0_npx_state;
};
struct Context {
    uint32_t flags;
    uint32_t dr0, dr1, dr2, dr3, dr6, dr7;
    FloatSave float_save;
    uint32_t gs, fs, es, ds;
    uint32_t edi, esi, ebx, edx, ecx, eax;
    uint32_t ebp, eip, cs, eflags, esp, ss;
    uint8_t extended[512];
};
static_assert(sizeof(Context) == 0x2cc, "CONTEXT");
static_assert(__builtin_offsetof(Context, eip) == 0xb8 && __builtin_offsetof(Context, esp) == 0xc4 &&
                  __builtin_offsetof(Context, eflags) == 0xc0,
              "CONTEXT's control registers where handlers look for them");

struct ExceptionRegistration {
    ExceptionRegistration *next;
    uint32_t handler;
};

enum : uint32_t {
    EXCEPTION_ACCESS_VIOLATION = 0xc0000005,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xc000001d,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xc0000094,
    EXCEPTION_INT_OVERFLOW = 0xc0000095,
    EXCEPTION_PRIV_INSTRUCTION = 0xc0000096,
    EXCEPTION_FLT_INVALID_OPERATION = 0xc0000090,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xc000008e,
    STATUS_STACK_OVERFLOW = 0xc00000fd,
    STATUS_NONCONTINUABLE_EXCEPTION = 0xc0000025,
    STATUS_INVALID_DISPOSITION = 0xc0000026,
    EXCEPTION_NONCONTINUABLE = 1, // flags
    EXCEPTION_UNWINDING = 2,
    EXCEPTION_EXIT_UNWIND = 4,
    EXCEPTION_STACK_INVALID = 8,
    EXCEPTION_NESTED_CALL = 0x10,
    CHAIN_END = 0xffffffff,
};

// What became of one fault.
struct Dispatch {
    int signal;                      // 0 for an exception raised by code
    ExceptionRecord record;          // as the handlers saw it
    uint32_t handler;                // the handler that took it; 0: none did
    uint32_t registration;           // its registration record (0: a vectored handler)
    uint32_t resume_eip, resume_esp; // where the thread goes on (handler != 0)
};

// Called once a fault is dispatched, and when a handler takes it by
// unwinding to its own frame (RtlUnwind of the exception being dispatched,
// as __except does): `registration` and `resume_esp` are then that frame,
// `resume_eip` 0.  With `handler` 0 nobody took it: the observer must not
// return (it reports the crash and exits); a returning one, or none, ends
// the process with the signal's default action.
typedef void (*DispatchObserver)(const Dispatch &);

// From now on faults are dispatched through the exception chain.
void install_seh(DispatchObserver observer = nullptr);

// The walk itself, for an exception raised by code (RaiseException) as for
// a fault: true when a handler continued execution, `context` then being
// where the thread goes on.  `d.record` is the exception.
bool dispatch(Dispatch &d, Context &context);
// Tells the observer of install_seh what became of a raised exception.
void observe(const Dispatch &d);
// RtlUnwind's walk: every handler from the chain's head up to the record
// `target` (0: all of them) is called once more, the record flagged as
// unwinding, and leaves the chain.
void unwind(uint32_t target, ExceptionRecord &record);

// The vectored exception handlers (LONG WINAPI handler(EXCEPTION_POINTERS *))
// and the vectored continue handlers, asked after a handler continued
// execution: `first` puts the handler at the head of its list.  The handle
// is what removing takes; removing a handle not in the list answers false.
enum VectoredList { VECTORED_EXCEPTION, VECTORED_CONTINUE };
void *add_vectored(VectoredList list, bool first, uint32_t handler);
bool remove_vectored(VectoredList list, void *handle);
// Goes on as the context says: every general register, the flags, ESP and
// EIP.  Does not return.
extern "C" [[noreturn]] void nt_resume_context(const Context *context);

// The head of this thread's exception chain (CHAIN_END when empty).
uint32_t exception_chain();

} // namespace nt
