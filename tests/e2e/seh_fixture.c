/*
 * seh_fixture.c - structured exception handling as 32-bit Windows code sees
 * it, checked from inside a DLL: faults of each kind reach the handlers of
 * the thread's exception chain (fs:[0]) with their exception record and
 * context; "continue execution" resumes with the context as the handler
 * left it; "continue search" passes the fault to the next handler out;
 * RaiseException dispatches as a fault does, and RtlUnwind calls the nearer
 * handlers once more, unwinding, and takes them off the chain; vectored
 * handlers come first; continuing a noncontinuable exception is refused; an
 * exception inside a handler is dispatched nested.
 * Each export returns 0, or the line of the first check that failed, so
 * the same DLL checks qdsim's dispatch and, run there, Windows itself.
 */
#define __MINGW_EXCPT_DEFINE_PSDK 1
#include <excpt.h>
#include <windows.h>

#define CHECK(c)             \
    do {                     \
        if (!(c))            \
            return __LINE__; \
    } while (0)

/* The faulting routines: each faults at its _at label, with a two-byte
 * instruction, and returns EAX as it is afterwards.  with_handler(handler,
 * routine) runs the routine with the handler heading the chain and, at
 * with_handler_resume, takes ESP at the record back to its caller. */
__asm__(".text\n"
        "_fault_write:\n"
        "  xorl %eax, %eax\n"
        "_fault_write_at:\n"
        "  movl %eax, (%eax)\n" /* 89 00 */
        "  ret\n"
        "_fault_read:\n"
        "  movl $0x10, %ecx\n"
        "_fault_read_at:\n"
        "  movl (%ecx), %eax\n" /* 8b 01 */
        "  ret\n"
        "_fault_divide:\n"
        "  xorl %ecx, %ecx\n"
        "  movl $1, %eax\n"
        "  cltd\n"
        "_fault_divide_at:\n"
        "  idivl %ecx\n" /* f7 f9 */
        "  ret\n"
        "_fault_illegal:\n"
        "_fault_illegal_at:\n"
        "  ud2\n" /* 0f 0b */
        "  ret\n"
        "_with_handler:\n"
        "  pushl %ebp\n"
        "  movl %esp, %ebp\n"
        "  pushl %ebx\n"
        "  pushl %esi\n"
        "  pushl %edi\n"
        "  pushl 8(%ebp)\n"
        "  pushl %fs:0\n"
        "  movl %esp, %fs:0\n"
        "  call *12(%ebp)\n"
        "_with_handler_resume:\n"
        "  popl %fs:0\n"
        "  addl $4, %esp\n"
        "  popl %edi\n"
        "  popl %esi\n"
        "  popl %ebx\n"
        "  popl %ebp\n"
        "  ret\n"
        "_take_at_frame:\n" /* ESP at the record, EAX 99, on at with_handler_resume */
        "  movl 4(%esp), %esp\n"
        "  movl $99, %eax\n"
        "  jmp _with_handler_resume\n");

typedef int (*Routine)(void);
int fault_write(void), fault_read(void), fault_divide(void), fault_illegal(void);
extern char fault_write_at[], fault_read_at[], fault_divide_at[], fault_illegal_at[], with_handler_resume[];
int with_handler(PEXCEPTION_HANDLER handler, Routine routine);
void take_at_frame(void *frame) __attribute__((noreturn));

static DWORD chain(void) {
    DWORD head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

/* What the last handlers saw, in the order they were called. */
static struct Seen {
    EXCEPTION_RECORD record;
    CONTEXT context;
    void *frame;
} seen[4];
static int calls;

static void note(EXCEPTION_RECORD *record, void *frame, CONTEXT *context) {
    if (calls < 4) {
        seen[calls].record = *record;
        seen[calls].context = *context;
        seen[calls].frame = frame;
    }
    calls++;
}

/* Steps over the two-byte instruction that faulted, with EAX = 42. */
static EXCEPTION_DISPOSITION step_over(EXCEPTION_RECORD *record, void *frame, CONTEXT *context, void *dispatcher) {
    (void)dispatcher;
    note(record, frame, context);
    context->Eip += 2;
    context->Eax = 42;
    return ExceptionContinueExecution;
}

/* Resumes its with_handler at the record, with EAX = 99. */
static EXCEPTION_DISPOSITION catch_at_frame(EXCEPTION_RECORD *record, void *frame, CONTEXT *context, void *dispatcher) {
    (void)dispatcher;
    note(record, frame, context);
    context->Eip = (DWORD)with_handler_resume;
    context->Esp = (DWORD)frame;
    context->Eax = 99;
    return ExceptionContinueExecution;
}

static EXCEPTION_DISPOSITION decline(EXCEPTION_RECORD *record, void *frame, CONTEXT *context, void *dispatcher) {
    (void)dispatcher;
    note(record, frame, context);
    return ExceptionContinueSearch;
}

/* Each kind of fault, its code and record, resumed after the instruction. */
__declspec(dllexport) int SehFaultRecords(void) {
    static const struct {
        Routine routine;
        const char *at;
        DWORD code, parameters, access, address;
    } cases[] = {
        {fault_write, fault_write_at, EXCEPTION_ACCESS_VIOLATION, 2, 1, 0},
        {fault_read, fault_read_at, EXCEPTION_ACCESS_VIOLATION, 2, 0, 0x10},
        {fault_divide, fault_divide_at, EXCEPTION_INT_DIVIDE_BY_ZERO, 0, 0, 0},
        {fault_illegal, fault_illegal_at, EXCEPTION_ILLEGAL_INSTRUCTION, 0, 0, 0},
    };
    DWORD before = chain();
    unsigned i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        calls = 0;
        CHECK(with_handler(step_over, cases[i].routine) == 42);
        CHECK(calls == 1);
        CHECK(seen[0].record.ExceptionCode == cases[i].code);
        CHECK(seen[0].record.ExceptionFlags == 0);
        CHECK(seen[0].record.ExceptionAddress == (void *)cases[i].at);
        CHECK(seen[0].context.Eip == (DWORD)cases[i].at);
        CHECK(seen[0].record.NumberParameters == cases[i].parameters);
        if (cases[i].parameters) {
            CHECK(seen[0].record.ExceptionInformation[0] == cases[i].access);
            CHECK(seen[0].record.ExceptionInformation[1] == cases[i].address);
        }
        CHECK(chain() == before);
    }
    return 0;
}

/* A handler resuming at its own frame: the established frame is its record,
 * the context's ESP the faulting routine's, and the chain as before. */
__declspec(dllexport) int SehResumeAtFrame(void) {
    DWORD before = chain();
    calls = 0;
    CHECK(with_handler(catch_at_frame, fault_divide) == 99);
    CHECK(calls == 1);
    CHECK(seen[0].frame != NULL && (DWORD)seen[0].frame < (DWORD)&before);
    CHECK(seen[0].context.Esp < (DWORD)seen[0].frame);
    CHECK(seen[0].context.Ecx == 0); /* the divisor, as at the fault */
    CHECK(chain() == before);
    return 0;
}

static int declining_inside(void) { return with_handler(decline, fault_write); }

static int resumed_inside(void) { return with_handler(step_over, fault_read); }

/* Nested handlers: the innermost is asked first; one that declines passes
 * the fault out, and one that resumes ends the search. */
__declspec(dllexport) int SehNestedHandlers(void) {
    DWORD before = chain();
    calls = 0;
    CHECK(with_handler(catch_at_frame, declining_inside) == 99);
    CHECK(calls == 2);
    CHECK(seen[0].frame != seen[1].frame);
    CHECK((DWORD)seen[0].frame < (DWORD)seen[1].frame); /* the inner record first */
    CHECK(seen[0].record.ExceptionAddress == seen[1].record.ExceptionAddress);
    CHECK(chain() == before);

    calls = 0;
    CHECK(with_handler(catch_at_frame, resumed_inside) == 42); /* the outer one never asked */
    CHECK(calls == 1);
    CHECK(chain() == before);
    return 0;
}

static EXCEPTION_DISPOSITION continue_raised(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                             void *dispatcher) {
    (void)dispatcher;
    note(record, frame, context);
    return ExceptionContinueExecution;
}

static int raise_continued(void) {
    ULONG_PTR arguments[2] = {5, 6};
    RaiseException(0xe0001234, 0, 2, arguments);
    return 7;
}

static int raise_caught(void) {
    RaiseException(0xe0004321, 0, 0, NULL);
    return 1;
}

/* RaiseException: the handler sees the code and the arguments; continuing
 * returns from RaiseException, resuming elsewhere goes there. */
__declspec(dllexport) int SehRaise(void) {
    DWORD before = chain();
    calls = 0;
    CHECK(with_handler(continue_raised, raise_continued) == 7);
    CHECK(calls == 1);
    CHECK(seen[0].record.ExceptionCode == 0xe0001234);
    CHECK(seen[0].record.ExceptionFlags == 0);
    CHECK(seen[0].record.NumberParameters == 2);
    CHECK(seen[0].record.ExceptionInformation[0] == 5 && seen[0].record.ExceptionInformation[1] == 6);
    CHECK(chain() == before);
    calls = 0;
    CHECK(with_handler(catch_at_frame, raise_caught) == 99);
    CHECK(calls == 1);
    CHECK(seen[0].record.ExceptionCode == 0xe0004321);
    CHECK(chain() == before);
    return 0;
}

static int unwinds;
static DWORD head_after_unwind;

static EXCEPTION_DISPOSITION note_unwind(EXCEPTION_RECORD *record, void *frame, CONTEXT *context, void *dispatcher) {
    (void)dispatcher;
    if (record->ExceptionFlags & EXCEPTION_UNWINDING)
        unwinds++;
    else
        note(record, frame, context);
    return ExceptionContinueSearch;
}

/* Takes the fault as MSVC's runtime does: unwinds the nearer handlers, then
 * resumes at its own frame. */
static EXCEPTION_DISPOSITION unwind_and_catch(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                              void *dispatcher) {
    (void)dispatcher;
    if (record->ExceptionFlags & EXCEPTION_UNWINDING)
        return ExceptionContinueSearch;
    note(record, frame, context);
    RtlUnwind(frame, NULL, record, NULL);
    head_after_unwind = chain();
    context->Eip = (DWORD)with_handler_resume;
    context->Esp = (DWORD)frame;
    context->Eax = 99;
    return ExceptionContinueExecution;
}

static int noting_inside(void) { return with_handler(note_unwind, fault_write); }

__declspec(dllexport) int SehUnwind(void) {
    DWORD before = chain();
    calls = unwinds = 0;
    CHECK(with_handler(unwind_and_catch, noting_inside) == 99);
    CHECK(calls == 2);
    CHECK(unwinds == 1);
    CHECK(head_after_unwind == (DWORD)seen[1].frame); /* the inner record gone, its own left */
    CHECK(chain() == before);
    return 0;
}

static EXCEPTION_DISPOSITION continue_thrown(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                             void *dispatcher) {
    (void)dispatcher;
    if (record->ExceptionFlags & EXCEPTION_UNWINDING)
        return ExceptionContinueSearch;
    note(record, frame, context);
    return record->ExceptionCode == 0xe06d7363 ? ExceptionContinueExecution : ExceptionContinueSearch;
}

static int raise_noncontinuable(void) {
    RaiseException(0xe06d7363, EXCEPTION_NONCONTINUABLE, 0, NULL);
    return 1;
}

static int continuing_inside(void) { return with_handler(continue_thrown, raise_noncontinuable); }

/* A handler answering "continue execution" to a noncontinuable exception:
 * Windows raises STATUS_NONCONTINUABLE_EXCEPTION (noncontinuable too, the
 * first exception as its inner record) from the dispatch instead, and the
 * outer handler takes it.  Being noncontinuable, it is taken as __except
 * takes one: unwound, and left for the frame without returning. */
static EXCEPTION_DISPOSITION catch_refusal(EXCEPTION_RECORD *record, void *frame, CONTEXT *context, void *dispatcher) {
    (void)dispatcher;
    if (record->ExceptionFlags & EXCEPTION_UNWINDING)
        return ExceptionContinueSearch;
    note(record, frame, context);
    if (record->ExceptionCode != STATUS_NONCONTINUABLE_EXCEPTION)
        return ExceptionContinueSearch;
    RtlUnwind(frame, NULL, record, NULL);
    take_at_frame(frame);
    return ExceptionContinueSearch; /* not reached */
}

__declspec(dllexport) int SehNoncontinuable(void) {
    DWORD before = chain();
    calls = 0;
    CHECK(with_handler(catch_refusal, continuing_inside) == 99);
    CHECK(calls == 3);
    CHECK(seen[0].record.ExceptionCode == 0xe06d7363);
    CHECK(seen[0].record.ExceptionFlags == EXCEPTION_NONCONTINUABLE);
    CHECK(seen[1].record.ExceptionCode == STATUS_NONCONTINUABLE_EXCEPTION && seen[1].frame == seen[0].frame);
    CHECK(seen[1].record.ExceptionFlags == EXCEPTION_NONCONTINUABLE);
    CHECK(seen[1].record.ExceptionRecord != NULL); /* Windows names it; Wine 8 leaves it null */
    CHECK(seen[2].record.ExceptionCode == STATUS_NONCONTINUABLE_EXCEPTION && seen[2].frame != seen[0].frame);
    CHECK(chain() == before);
    return 0;
}

/* Vectored handlers: asked before the frame chain, in their list's order
 * (added first at the head, else at the tail); one continuing ends the
 * search; a vectored continue handler runs once a handler continued (as
 * Windows does; Wine 8 keeps the list but never calls it). */
static char vectored_order[8];
static int vectored_calls;
static void vectored_note(char c) {
    if (vectored_calls < 7)
        vectored_order[vectored_calls] = c;
    vectored_calls++;
}
static LONG WINAPI veh_a(EXCEPTION_POINTERS *p) {
    (void)p;
    vectored_note('a');
    return EXCEPTION_CONTINUE_SEARCH;
}
static LONG WINAPI veh_b(EXCEPTION_POINTERS *p) {
    vectored_note('b');
    if (p->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    p->ContextRecord->Eip += 2; /* over the store */
    p->ContextRecord->Eax = 42;
    return EXCEPTION_CONTINUE_EXECUTION;
}
static LONG WINAPI veh_c(EXCEPTION_POINTERS *p) {
    (void)p;
    vectored_note('c');
    return EXCEPTION_CONTINUE_SEARCH;
}
static LONG WINAPI vch(EXCEPTION_POINTERS *p) {
    (void)p;
    vectored_note('v');
    return EXCEPTION_CONTINUE_SEARCH;
}

__declspec(dllexport) int SehVectored(void) {
    DWORD before = chain();
    void *a = AddVectoredExceptionHandler(1, veh_a);
    void *b = AddVectoredExceptionHandler(0, veh_b);
    void *c = AddVectoredExceptionHandler(1, veh_c);
    void *v = AddVectoredContinueHandler(0, vch);
    CHECK(a && b && c && v);
    vectored_calls = calls = 0;
    CHECK(with_handler(step_over, fault_write) == 42);
    CHECK(calls == 0); /* the frame's handler never asked */
    CHECK(vectored_calls == 4);
    CHECK(vectored_order[0] == 'c' && vectored_order[1] == 'a' && vectored_order[2] == 'b' && vectored_order[3] == 'v');
    CHECK(RemoveVectoredExceptionHandler(b) && !RemoveVectoredExceptionHandler(b));
    /* Without b, the frame's handler takes a fault of its own; the continue
     * handler still runs after it. */
    vectored_calls = calls = 0;
    CHECK(with_handler(step_over, fault_read) == 42);
    CHECK(calls == 1);
    CHECK(vectored_calls == 3 && vectored_order[2] == 'v');
    CHECK(RemoveVectoredExceptionHandler(a) && RemoveVectoredExceptionHandler(c));
    CHECK(RemoveVectoredContinueHandler(v) && !RemoveVectoredContinueHandler(v));
    CHECK(chain() == before);
    return 0;
}

/* An exception raised by a handler while it looks at another: dispatched
 * in turn, flagged EXCEPTION_NESTED_CALL for the handlers out to the one
 * that raised it (which sees it too), without the flag beyond. */
static DWORD nested_flags[4];
static int nested_seen;
static EXCEPTION_DISPOSITION raise_while_looking(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                                 void *dispatcher) {
    (void)frame, (void)context, (void)dispatcher;
    if (record->ExceptionFlags & EXCEPTION_UNWINDING)
        return ExceptionContinueSearch;
    if (nested_seen < 4)
        nested_flags[nested_seen] = record->ExceptionFlags;
    nested_seen++;
    if (record->ExceptionCode == EXCEPTION_INT_DIVIDE_BY_ZERO)
        RaiseException(0xe0000002, 0, 0, NULL);
    return ExceptionContinueSearch;
}

static EXCEPTION_DISPOSITION catch_raised(EXCEPTION_RECORD *record, void *frame, CONTEXT *context, void *dispatcher) {
    (void)dispatcher;
    if (record->ExceptionFlags & EXCEPTION_UNWINDING)
        return ExceptionContinueSearch;
    note(record, frame, context);
    if (record->ExceptionCode != 0xe0000002)
        return ExceptionContinueSearch;
    RtlUnwind(frame, NULL, record, NULL);
    context->Eip = (DWORD)with_handler_resume;
    context->Esp = (DWORD)frame;
    context->Eax = 99;
    return ExceptionContinueExecution;
}

static int raising_inside(void) { return with_handler(raise_while_looking, fault_divide); }

__declspec(dllexport) int SehNestedException(void) {
    DWORD before = chain();
    calls = nested_seen = 0;
    CHECK(with_handler(catch_raised, raising_inside) == 99);
    CHECK(nested_seen == 2);
    CHECK(nested_flags[0] == 0);                     /* the divide error */
    CHECK(nested_flags[1] == EXCEPTION_NESTED_CALL); /* its own exception, nested */
    CHECK(calls == 1 && seen[0].record.ExceptionCode == 0xe0000002);
    CHECK(!(seen[0].record.ExceptionFlags & EXCEPTION_NESTED_CALL)); /* beyond the handler that raised it */
    CHECK(chain() == before);
    return 0;
}

/* An exception nothing catches: qdsim names it and stops, as the game would. */
__declspec(dllexport) int SehUncaught(void) {
    RaiseException(0xe0005678, 0, 0, NULL);
    return 0;
}
