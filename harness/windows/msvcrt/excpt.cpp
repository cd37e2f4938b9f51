// msvcrt's _except_handler3: the handler 32-bit MSVC-mode code registers
// for its __try blocks, built on KERNEL32's RtlUnwind and the exception
// chain.
#include <stdint.h>
#include "windows/kernel32/errhandlingapi.h"
#include "windows/ntdll/dispatch.h"
#include "windows/standin.h"

// _except_handler3's calls into the frame's own code: filters, __finally
// blocks and the __except block run with EBP at the chain record + 16,
// where MSVC's prologue leaves the function's EBP (clang's code, whose EBP
// lies further up, adds the difference itself).  Filters and __finally
// blocks return; the calls keep EBX, ESI and EDI, as that code need not.
extern "C" __attribute__((regparm(2))) int pe_eh3_call(uint32_t code, uint32_t ebp);
extern "C" __attribute__((regparm(3), noreturn)) void pe_eh3_jump(uint32_t code, uint32_t ebp, uint32_t esp);

asm(R"(
    .intel_syntax noprefix
    .text
    .globl pe_eh3_call
pe_eh3_call:                        # eax: the code, edx: its EBP
    push ebp
    push ebx
    push esi
    push edi
    mov ebp, edx
    call eax
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
    .globl pe_eh3_jump
pe_eh3_jump:                        # eax: the __except block, edx: EBP, ecx: ESP
    mov ebp, edx
    mov esp, ecx
    jmp eax
    .att_syntax prefix
)");

namespace pe {
namespace {

// A function's scope table has one entry a __try block.
struct ScopeEntry {
    int32_t enclosing; // the level of the __try block around this one
    uint32_t filter;   // 0: a __finally block
    uint32_t handler;  // the __except block, or the __finally block's code
};
// The registration record of a function with __try blocks, as 32-bit MSVC
// code lays it out under its EBP: the ESP its blocks start from and the
// exception a filter asks for (GetExceptionInformation), then the chain's
// record proper, its scope table and the __try block it is in (-1: none).
struct Eh3Record {
    uint32_t saved_esp;
    const void *pointers;
    nt::ExceptionRegistration registration;
    const ScopeEntry *scopes;
    int32_t level;
};
static_assert(__builtin_offsetof(Eh3Record, registration) == 8 && sizeof(Eh3Record) == 24,
              "the __try record, EBP 16 bytes after its chain record");

const int32_t NO_LEVEL = -1;
const uint32_t CONTINUE_EXECUTION = 0, CONTINUE_SEARCH = 1;

uint32_t frame_ebp(Eh3Record *r) { return uint32_t(uintptr_t(r)) + 24; }

// Leaves the __try blocks inside `level`, innermost first, running their
// __finally blocks; each is left before its block runs, so a fault there
// does not run it twice.
void local_unwind(Eh3Record *r, int32_t level) {
    while (r->level != NO_LEVEL && r->level != level) {
        const ScopeEntry &e = r->scopes[r->level];
        r->level = e.enclosing;
        if (!e.filter)
            pe_eh3_call(e.handler, frame_ebp(r));
    }
}

struct ExceptionPointers {
    nt::ExceptionRecord *record;
    nt::Context *context;
};

uint32_t CRTAPI except_handler3(nt::ExceptionRecord *record, nt::ExceptionRegistration *registration,
                                nt::Context *context, void *dispatcher) {
    (void)dispatcher;
    Eh3Record *r = reinterpret_cast<Eh3Record *>(reinterpret_cast<char *>(registration) - 8);
    if (record->flags & (nt::EXCEPTION_UNWINDING | nt::EXCEPTION_EXIT_UNWIND)) {
        local_unwind(r, NO_LEVEL);
        return CONTINUE_SEARCH;
    }
    // The filters' GetExceptionInformation: valid while they run, which is
    // all the record promises.
    ExceptionPointers pointers = {record, context};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
    r->pointers = &pointers;
#pragma GCC diagnostic pop
    // The filters from the innermost __try block out: a positive answer
    // takes the exception, a negative one resumes where it happened, zero
    // asks the block around.
    for (int32_t level = r->level; level != NO_LEVEL; level = r->scopes[level].enclosing) {
        const ScopeEntry &e = r->scopes[level];
        if (!e.filter)
            continue;
        int answer = pe_eh3_call(e.filter, frame_ebp(r));
        if (answer < 0)
            return CONTINUE_EXECUTION;
        if (answer > 0) {
            RtlUnwind(registration, nullptr, record, nullptr); // the frames nearer than this one
            local_unwind(r, level);                            // the __try blocks inside this one
            r->level = e.enclosing;
            pe_eh3_jump(e.handler, frame_ebp(r), r->saved_esp);
        }
    }
    return CONTINUE_SEARCH;
}

} // namespace

std::vector<Export> crt_exception_exports() { return {{"_except_handler3", (void *)&except_handler3}}; }

} // namespace pe
