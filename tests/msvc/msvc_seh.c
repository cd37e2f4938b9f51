/* msvc_seh.c - a provider's own __try/__except and __try/__finally blocks
 * as clang compiles them for 32-bit Windows in MSVC mode: they register
 * msvcrt's _except_handler3 with their scope table, and the simulated game's
 * fault dispatch must run their filters, unwind and enter their __except
 * blocks as Windows does.  No C runtime: KERNEL32 and msvcrt through import
 * libraries.  Each Seh export returns 0, or the line of the first check that
 * failed, so the same DLL checks qdsim and, run there, Windows itself.  Two
 * registrations try them inside the module's guard: a get that catches its
 * own fault, and one that throws as MSVC's C++ throw does, caught by nobody. */
#include "qd_options.h"

#define DLL_IMPORT __declspec(dllimport)
#define EXPORT __declspec(dllexport)

typedef struct {
    unsigned long ExceptionCode, ExceptionFlags;
    void *ExceptionRecord, *ExceptionAddress;
    unsigned long NumberParameters;
    unsigned long ExceptionInformation[15];
} EXCEPTION_RECORD;
typedef struct {
    EXCEPTION_RECORD *ExceptionRecord;
    void *ContextRecord;
} EXCEPTION_POINTERS;
DLL_IMPORT void __stdcall RaiseException(unsigned long code, unsigned long flags, unsigned long count,
                                         const unsigned long *arguments);
DLL_IMPORT void __stdcall OutputDebugStringA(const char *text);
typedef struct HINSTANCE__ *HMODULE;
typedef int(__stdcall *FARPROC)(void);
DLL_IMPORT HMODULE __stdcall GetModuleHandleA(const char *name);
DLL_IMPORT FARPROC __stdcall GetProcAddress(HMODULE module, const char *name);

#define GetExceptionCode() _exception_code()
#define GetExceptionInformation() ((EXCEPTION_POINTERS *)_exception_info())
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)
#define ACCESS_VIOLATION 0xc0000005ul
#define EXCEPTION_NONCONTINUABLE 1
#define CXX_EXCEPTION 0xe06d7363ul /* what MSVC's throw raises */
#define INT_DIVIDE_BY_ZERO 0xc0000094ul

#define CHECK(c)             \
    do {                     \
        if (!(c))            \
            return __LINE__; \
    } while (0)

int __stdcall _DllMainCRTStartup(void *module, unsigned long reason, void *reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}

/* The faults, called through pointers the compiler cannot see through: a
 * call it knows cannot fault would leave a __try block with nothing to
 * guard (x86 MSVC-mode code guards calls, not its own loads). */
static int read_at(volatile int *p) { return *p; }
static int divide(volatile int d) { return 100 / d; }
static int (*volatile fault_read)(volatile int *) = read_at;
static int (*volatile fault_divide)(volatile int) = divide;

static unsigned long chain(void) {
    unsigned long head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

/* A fault in a __try block enters its __except block with the function's
 * locals as they were, and leaves the exception chain as it found it. */
EXPORT int SehFaultCaught(void) {
    unsigned long head = chain();
    volatile int step = 1, after = 0, caught = 0;
    __try {
        step = 2;
        fault_read(0);
        after = 1;
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        caught = step;
    }
    CHECK(caught == 2 && after == 0);
    CHECK(chain() == head);
    /* and the function's frame is whole: the same block once more. */
    caught = 0;
    __try {
        fault_divide(0);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        caught = 1;
    }
    CHECK(caught == 1 && chain() == head);
    return 0;
}

/* GetExceptionCode in the filter and in the __except block, for faults of
 * two kinds; GetExceptionInformation's record agrees. */
static volatile unsigned long filtered, recorded;
static int note_code(unsigned long code, EXCEPTION_POINTERS *pointers) {
    filtered = code;
    recorded = pointers->ExceptionRecord->ExceptionCode;
    return EXCEPTION_EXECUTE_HANDLER;
}

EXPORT int SehExceptionCode(void) {
    volatile unsigned long in_block = 0;
    __try {
        fault_read(0);
    } __except (note_code(GetExceptionCode(), GetExceptionInformation())) {
        in_block = GetExceptionCode();
    }
    CHECK(filtered == ACCESS_VIOLATION && recorded == ACCESS_VIOLATION && in_block == ACCESS_VIOLATION);
    __try {
        fault_divide(0);
    } __except (note_code(GetExceptionCode(), GetExceptionInformation())) {
        in_block = GetExceptionCode();
    }
    CHECK(filtered == INT_DIVIDE_BY_ZERO && recorded == INT_DIVIDE_BY_ZERO && in_block == INT_DIVIDE_BY_ZERO);
    return 0;
}

/* A filter that declines passes the exception to the __try block around
 * it, in the same function and in the caller's; the declining block's
 * __except block never runs. */
static volatile int declined;
static int decline(void) {
    declined++;
    return EXCEPTION_CONTINUE_SEARCH;
}

static int (*volatile declining)(void);
static int declining_block(void) {
    volatile int wrong = 0;
    __try {
        fault_read(0);
    } __except (decline()) {
        wrong = 1;
    }
    return wrong;
}

EXPORT int SehFilterDeclines(void) {
    volatile int inner = 0, outer = 0;
    declined = 0;
    __try {
        __try {
            fault_read(0);
        } __except (decline()) {
            inner = 1;
        }
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        outer = 1;
    }
    CHECK(declined == 1 && inner == 0 && outer == 1);
    declined = outer = 0;
    declining = declining_block;
    __try {
        declining();
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        outer = 1;
    }
    CHECK(declined == 1 && outer == 1);
    return 0;
}

/* Nested blocks: the inner __except takes what its filter takes and the
 * outer block still guards afterwards; a taken exception first runs every
 * filter out to the one that takes it, then the __finally blocks from the
 * innermost out (a called function's, then this one's), then the __except
 * block. */
static char order[8];
static volatile int steps;
static void log_step(char c) {
    if (steps < 7)
        order[steps] = c;
    steps++;
}
static int log_filter(char c, int answer) {
    log_step(c);
    return answer;
}
static void finally_around_fault(void) {
    __try {
        fault_read(0);
    } __finally {
        log_step('F');
    }
}
static void (*volatile guarded_call)(void) = finally_around_fault;

EXPORT int SehNested(void) {
    unsigned long head = chain();
    volatile int inner = 0, outer = 0;
    int i;
    __try {
        __try {
            fault_read(0);
        } __except (EXCEPTION_EXECUTE_HANDLER) {
            inner = 1;
        }
        CHECK(inner == 1 && outer == 0);
        fault_divide(0);
        inner = 2;
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        outer = 1;
    }
    CHECK(inner == 1 && outer == 1 && chain() == head);

    steps = 0;
    __try {
        __try {
            __try {
                guarded_call();
            } __finally {
                log_step('f');
            }
        } __except (log_filter('d', EXCEPTION_CONTINUE_SEARCH)) {
            log_step('!');
        }
    } __except (log_filter('t', EXCEPTION_EXECUTE_HANDLER)) {
        log_step('e');
    }
    CHECK(steps == 5);
    for (i = 0; i < 5; i++)
        CHECK(order[i] == "dtFfe"[i]);
    CHECK(chain() == head);
    return 0;
}

/* RaiseException: caught by __except with its code and arguments; and a
 * filter answering "continue execution" returns from RaiseException into
 * the __try block. */
EXPORT int SehRaise(void) {
    static const unsigned long arguments[2] = {7, 0x12345678};
    volatile unsigned long code = 0, count = 0, second = 0;
    volatile int after = 0, caught = 0;
    EXCEPTION_POINTERS *pointers;
    __try {
        RaiseException(0xe0004d53, 0, 2, arguments);
        after = 1;
    } __except (pointers = GetExceptionInformation(), count = pointers->ExceptionRecord->NumberParameters,
                second = pointers->ExceptionRecord->ExceptionInformation[1], EXCEPTION_EXECUTE_HANDLER) {
        code = GetExceptionCode();
    }
    CHECK(code == 0xe0004d53 && count == 2 && second == 0x12345678 && after == 0);

    __try {
        RaiseException(0xe0004d54, 0, 0, 0);
        after = 1;
    } __except (GetExceptionCode() == 0xe0004d54 ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_EXECUTE_HANDLER) {
        caught = 1;
    }
    CHECK(after == 1 && caught == 0);
    return 0;
}

/* ---- inside the module's guard */

static qd_int32 stored;
static const char *const off_on[] = {"Off", "On"};
static const QdOptionsField mode[] = {{"Mode", "Off or on.", 2, off_on, 0}};

static qd_int32 QD_CDECL set_mode(qd_int32 field, qd_int32 choice, const char *text) {
    (void)field, (void)text;
    stored = choice;
    return QD_SET_SAVED;
}

/* Reads through a pointer that may be bad, as careful code does: the fault
 * never leaves the get, and the get returns with the game's x87 control
 * word, which --check verifies. */
static int QD_CDECL guarded_get(qd_int32 field, QdOptionsValue *value) {
    (void)field;
    __try {
        fault_read(0);
        value->choice = 0;
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        value->choice = stored;
    }
    return 0;
}

/* An uncaught C++ exception (say std::stoi on a hand-edited ini file), as
 * MSVC's throw raises it: noncontinuable.  The module's guard takes it by
 * unwinding, so the __finally block runs first. */
static int QD_CDECL thrown_get(qd_int32 field, QdOptionsValue *value) {
    (void)field, (void)value;
    __try {
        RaiseException(CXX_EXCEPTION, EXCEPTION_NONCONTINUABLE, 0, 0);
    } __finally {
        OutputDebugStringA("thrown_get: __finally ran");
    }
    return 0;
}

static const QdOptionsPage guarded = {"guarded",   "Guarded", "A get that catches its own fault.", 1, mode,
                                      guarded_get, set_mode};
static const QdOptionsPage thrown = {"thrown",   "Thrown", "A get whose exception nobody catches.", 1, mode,
                                     thrown_get, set_mode};

static int register_page(const QdOptionsPage *page) {
    HMODULE module = GetModuleHandleA("tarvel_options.vrx");
    QdOptionsRegisterFn f = module ? (QdOptionsRegisterFn)GetProcAddress(module, "QdOptions_Register") : 0;
    return f ? f(QD_OPTIONS_VERSION, page) : 0;
}

EXPORT int QD_CDECL SehGuarded_Register(void) { return register_page(&guarded); }
EXPORT int QD_CDECL SehThrown_Register(void) { return register_page(&thrown); }
