// Events, mutexes, semaphores and waits with their single-threaded meaning:
// the calling thread is the only one, so a wait succeeds at once when the
// object lets it through; otherwise nobody could change that, and the wait
// times out at once (the clock moves on by its timeout), or, without a
// timeout, waits forever, which is reported as WAITS_FOREVER.  Critical
// sections, slim reader/writer locks and condition variables are here too.
#include <sched.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <map>
#include "windows/kernel32/sysinfoapi.h"
#include "windows/handles.h"
#include "windows/notices.h"
#include "windows/standin.h"
#include "windows/teb.h"
#include "codec/text_codec.h"

namespace pe {

namespace {

typedef int32_t BOOL;
typedef uint32_t DWORD;

enum : DWORD { WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xffffffff, INFINITE = 0xffffffff };

struct Event : Waitable {
    bool manual, set;
    Event(bool m, bool s) : manual(m), set(s) {}
    bool ready() const override { return set; }
    void take() override {
        if (!manual)
            set = false;
    }
};
struct Mutex : Waitable {
    uint32_t count = 0; // how often the thread holds it
    bool ready() const override { return true; }
    void take() override { ++count; }
};
struct Semaphore : Waitable {
    int32_t count, max;
    Semaphore(int32_t c, int32_t m) : count(c), max(m) {}
    bool ready() const override { return count > 0; }
    void take() override { --count; }
};

// Named objects, shared by every Create and Open of the same name.
std::map<std::string, std::weak_ptr<Object>> &names() {
    static std::map<std::string, std::weak_ptr<Object>> table;
    return table;
}

template <class T, class Make> uint32_t create(const std::string *name, Make make) {
    if (name) {
        std::shared_ptr<Object> old = names()[*name].lock();
        if (old) {
            if (!std::dynamic_pointer_cast<T>(old))
                return set_last_error(6), 0; // ERROR_INVALID_HANDLE: another kind
            set_last_error(ERROR_ALREADY_EXISTS);
            return add_handle(old);
        }
    }
    std::shared_ptr<T> object = make();
    if (name)
        names()[*name] = object;
    set_last_error(0);
    return add_handle(object);
}

template <class T> uint32_t open_named(const std::string &name) {
    auto it = names().find(name);
    std::shared_ptr<Object> o = it == names().end() ? nullptr : it->second.lock();
    if (!o || !std::dynamic_pointer_cast<T>(o))
        return set_last_error(ERROR_FILE_NOT_FOUND), 0;
    return add_handle(o);
}

std::string name_of(const char *s) { return utf8_of_ansi(s); }
std::string name_of(const WCHAR *s) { return utf8_of_wide(s); }

template <class Char> uint32_t create_event(const Char *name, BOOL manual, BOOL initial) {
    std::string n = name ? name_of(name) : "";
    return create<Event>(name ? &n : nullptr, [&] { return std::make_shared<Event>(manual, initial); });
}
uint32_t WINAPI CreateEventA(void *, BOOL manual, BOOL initial, const char *name) {
    return create_event(name, manual, initial);
}

BOOL set_event(uint32_t h, bool value) {
    std::shared_ptr<Event> e = object_as<Event>(h);
    if (!e)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    e->set = value;
    return 1;
}
BOOL WINAPI SetEvent(uint32_t h) { return set_event(h, true); }
BOOL WINAPI ResetEvent(uint32_t h) { return set_event(h, false); }

template <class Char> uint32_t create_mutex(const Char *name, BOOL owned) {
    std::string n = name ? name_of(name) : "";
    uint32_t h = create<Mutex>(name ? &n : nullptr, [] { return std::make_shared<Mutex>(); });
    // An existing mutex is not taken by its Create, whatever `owned` says.
    if (h && owned && last_error_value() != ERROR_ALREADY_EXISTS)
        object_as<Mutex>(h)->take();
    return h;
}
uint32_t WINAPI CreateMutexA(void *, BOOL owned, const char *name) { return create_mutex(name, owned); }
BOOL WINAPI ReleaseMutex(uint32_t h) {
    std::shared_ptr<Mutex> m = object_as<Mutex>(h);
    if (!m)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    if (!m->count)
        return set_last_error(ERROR_NOT_OWNER), 0;
    --m->count;
    return 1;
}

template <class Char> uint32_t create_semaphore(const Char *name, int32_t initial, int32_t max) {
    if (max <= 0 || initial < 0 || initial > max)
        return set_last_error(ERROR_INVALID_PARAMETER), 0;
    std::string n = name ? name_of(name) : "";
    return create<Semaphore>(name ? &n : nullptr, [&] { return std::make_shared<Semaphore>(initial, max); });
}
uint32_t WINAPI CreateSemaphoreW(void *, int32_t initial, int32_t max, const WCHAR *name) {
    return create_semaphore(name, initial, max);
}
BOOL WINAPI ReleaseSemaphore(uint32_t h, int32_t count, int32_t *previous) {
    std::shared_ptr<Semaphore> s = object_as<Semaphore>(h);
    if (!s)
        return set_last_error(ERROR_INVALID_HANDLE), 0;
    if (count <= 0 || count > s->max - s->count)
        return set_last_error(ERROR_TOO_MANY_POSTS), 0;
    if (previous)
        *previous = s->count;
    s->count += count;
    return 1;
}

// A handle a wait can name: a waitable object; a file, which is signalled;
// or the pseudo handle of the thread or process, never signalled while it runs.
struct Target {
    std::shared_ptr<Waitable> object;
    bool valid, signalled;
};
Target target_of(uint32_t h) {
    if (std::shared_ptr<Waitable> w = object_as<Waitable>(h))
        return {w, true, w->ready()};
    if (object_of(h))
        return {nullptr, true, true};
    if (h == CURRENT_PROCESS || h == CURRENT_THREAD)
        return {nullptr, true, false};
    return {nullptr, false, false};
}

DWORD time_out(const Caller &c, DWORD timeout) {
    if (timeout == INFINITE) {
        Notice n = notice_of(Notice::WAITS_FOREVER, c);
        n.detail = "no other thread could end the wait";
        notify(n);
    }
    clock_advance(timeout);
    return WAIT_TIMEOUT;
}

DWORD wait_all(const Caller &c, DWORD count, const uint32_t *handles, BOOL all, DWORD timeout) {
    if (!count || count > 64 || !handles)
        return set_last_error(ERROR_INVALID_PARAMETER), WAIT_FAILED;
    std::vector<Target> targets;
    for (DWORD i = 0; i < count; ++i) {
        targets.push_back(target_of(handles[i]));
        if (!targets.back().valid)
            return set_last_error(ERROR_INVALID_HANDLE), WAIT_FAILED;
    }
    if (all) {
        for (const Target &t : targets)
            if (!t.signalled)
                return time_out(c, timeout);
        for (const Target &t : targets)
            if (t.object)
                t.object->take();
        return WAIT_OBJECT_0;
    }
    for (DWORD i = 0; i < count; ++i)
        if (targets[i].signalled) {
            if (targets[i].object)
                targets[i].object->take();
            return WAIT_OBJECT_0 + i;
        }
    return time_out(c, timeout);
}

DWORD WINAPI WaitForSingleObject(uint32_t h, DWORD timeout) {
    return wait_all(CALLER("WaitForSingleObject"), 1, &h, 0, timeout);
}
DWORD WINAPI WaitForMultipleObjects(DWORD n, const uint32_t *h, BOOL all, DWORD timeout) {
    return wait_all(CALLER("WaitForMultipleObjects"), n, h, all, timeout);
}

// Sleep(INFINITE) never returns; any other sleep only moves the clock on.
void WINAPI Sleep(DWORD ms) {
    if (ms == INFINITE)
        time_out(CALLER("Sleep"), ms);
    clock_advance(ms);
}

uint32_t thread_id() { return uint32_t(syscall(SYS_gettid)); }

// ---- critical sections: a recursive lock owned by a thread id

struct CriticalSection {
    void *debug_info;
    int32_t lock_count;
    int32_t recursion_count;
    uint32_t owning_thread;
    void *lock_semaphore;
    uint32_t spin_count;
};
static_assert(sizeof(CriticalSection) == 24, "CRITICAL_SECTION");

void WINAPI InitializeCriticalSection(CriticalSection *cs) {
    memset(cs, 0, sizeof *cs);
    cs->lock_count = -1;
}
BOOL WINAPI InitializeCriticalSectionAndSpinCount(CriticalSection *cs, DWORD spin) {
    InitializeCriticalSection(cs);
    cs->spin_count = spin;
    return 1;
}
void WINAPI DeleteCriticalSection(CriticalSection *cs) { memset(cs, 0, sizeof *cs); }

BOOL WINAPI TryEnterCriticalSection(CriticalSection *cs) {
    uint32_t self = thread_id(), free_ = 0;
    if (__atomic_load_n(&cs->owning_thread, __ATOMIC_ACQUIRE) == self) {
        ++cs->recursion_count;
        return 1;
    }
    if (!__atomic_compare_exchange_n(&cs->owning_thread, &free_, self, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return 0;
    cs->recursion_count = 1;
    cs->lock_count = 0;
    return 1;
}
void WINAPI EnterCriticalSection(CriticalSection *cs) {
    while (!TryEnterCriticalSection(cs))
        sched_yield();
}
void WINAPI LeaveCriticalSection(CriticalSection *cs) {
    if (cs->owning_thread != thread_id() || cs->recursion_count <= 0)
        return;
    if (--cs->recursion_count == 0) {
        cs->lock_count = -1;
        __atomic_store_n(&cs->owning_thread, 0u, __ATOMIC_RELEASE);
    }
}

// ---- slim reader/writer locks, in Windows' layout: the low bit marks the
// lock held, the bits from 4 up count its shared owners.  Not recursive: a
// thread that asks again for a lock it holds exclusively, or exclusively
// for one it shares, waits for itself.

struct SrwLock {
    uint32_t bits;
};
enum : uint32_t { SRW_HELD = 1, SRW_SHARED_ONE = 16 };
bool exclusive(const SrwLock *l) { return l->bits == SRW_HELD; }

void WINAPI InitializeSRWLock(SrwLock *l) { l->bits = 0; }
uint8_t WINAPI TryAcquireSRWLockExclusive(SrwLock *l) {
    if (l->bits)
        return 0;
    l->bits = SRW_HELD;
    return 1;
}
uint8_t WINAPI TryAcquireSRWLockShared(SrwLock *l) {
    if (exclusive(l))
        return 0;
    l->bits = (l->bits + SRW_SHARED_ONE) | SRW_HELD;
    return 1;
}
void WINAPI AcquireSRWLockExclusive(SrwLock *l) {
    if (!TryAcquireSRWLockExclusive(l))
        time_out(CALLER("AcquireSRWLockExclusive"), INFINITE);
}
void WINAPI AcquireSRWLockShared(SrwLock *l) {
    if (!TryAcquireSRWLockShared(l))
        time_out(CALLER("AcquireSRWLockShared"), INFINITE);
}
void WINAPI ReleaseSRWLockExclusive(SrwLock *l) {
    if (exclusive(l))
        l->bits = 0;
}
void WINAPI ReleaseSRWLockShared(SrwLock *l) {
    if (exclusive(l) || !l->bits)
        return;
    l->bits -= SRW_SHARED_ONE;
    if (l->bits == SRW_HELD)
        l->bits = 0;
}

// ---- condition variables: no other thread could wake a sleeper, so a sleep
// gives its lock up, times out and takes the lock again, as on Windows when
// nobody wakes it; without a timeout it waits forever.

struct ConditionVariable {
    uint32_t bits;
};
enum : DWORD { CONDITION_VARIABLE_LOCKMODE_SHARED = 1 };

void WINAPI InitializeConditionVariable(ConditionVariable *cv) { cv->bits = 0; }
void WINAPI WakeConditionVariable(ConditionVariable *) {}
void WINAPI WakeAllConditionVariable(ConditionVariable *) {}
BOOL sleep_timed_out(const Caller &c, DWORD ms) {
    time_out(c, ms);
    set_last_error(ERROR_TIMEOUT);
    return 0;
}
BOOL WINAPI SleepConditionVariableCS(ConditionVariable *, CriticalSection *cs, DWORD ms) {
    int32_t depth = cs->recursion_count;
    for (int32_t i = 0; i < depth; ++i)
        LeaveCriticalSection(cs);
    BOOL answer = sleep_timed_out(CALLER("SleepConditionVariableCS"), ms);
    for (int32_t i = 0; i < depth; ++i)
        EnterCriticalSection(cs);
    return answer;
}
BOOL WINAPI SleepConditionVariableSRW(ConditionVariable *, SrwLock *l, DWORD ms, DWORD flags) {
    bool shared = flags & CONDITION_VARIABLE_LOCKMODE_SHARED;
    shared ? ReleaseSRWLockShared(l) : ReleaseSRWLockExclusive(l);
    BOOL answer = sleep_timed_out(CALLER("SleepConditionVariableSRW"), ms);
    shared ? AcquireSRWLockShared(l) : AcquireSRWLockExclusive(l);
    return answer;
}

} // namespace

#define E(name) \
    { #name, (const void *)&name }

std::vector<Export> sync_exports() {
    return {
        E(CreateEventA),
        E(SetEvent),
        E(ResetEvent),
        E(CreateMutexA),
        E(ReleaseMutex),
        E(CreateSemaphoreW),
        E(ReleaseSemaphore),
        E(WaitForSingleObject),
        E(WaitForMultipleObjects),
        E(Sleep),
        E(InitializeCriticalSection),
        E(InitializeCriticalSectionAndSpinCount),
        E(DeleteCriticalSection),
        E(EnterCriticalSection),
        E(TryEnterCriticalSection),
        E(LeaveCriticalSection),
        E(InitializeSRWLock),
        E(TryAcquireSRWLockExclusive),
        E(TryAcquireSRWLockShared),
        E(AcquireSRWLockExclusive),
        E(AcquireSRWLockShared),
        E(ReleaseSRWLockExclusive),
        E(ReleaseSRWLockShared),
        E(InitializeConditionVariable),
        E(WakeConditionVariable),
        E(WakeAllConditionVariable),
        E(SleepConditionVariableCS),
        E(SleepConditionVariableSRW),
    };
}

} // namespace pe
