/* Synchronisation: critical sections, events, mutexes, semaphores, waits,
 * thread handles, slim reader/writer locks, condition variables and the
 * interlocked operations.  The process has one thread, so a wait
 * that an object does not let through times out at once. */
#include <windows.h>
#include "fixture.h"

static void check_critical_sections(void) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs); /* recursive for its owner */
    CHECK(TryEnterCriticalSection(&cs));
    CHECK_EQ(cs.RecursionCount, 3);
    CHECK(cs.OwningThread == (HANDLE)(uintptr_t)GetCurrentThreadId());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    CHECK(cs.OwningThread == NULL);
    DeleteCriticalSection(&cs);
    CHECK(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    CHECK(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

static void check_events(void) {
    HANDLE manual = CreateEventA(NULL, TRUE, FALSE, NULL), automatic = CreateEventA(NULL, FALSE, TRUE, NULL), again;
    HANDLE both[2];
    CHECK(manual != NULL && automatic != NULL);
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    CHECK(SetEvent(manual));
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0); /* stays set */
    CHECK(ResetEvent(manual));
    CHECK_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    CHECK_EQ(WaitForSingleObject(automatic, INFINITE), WAIT_OBJECT_0);
    CHECK_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT); /* reset by the wait */

    both[0] = manual;
    both[1] = automatic;
    SetEvent(automatic);
    CHECK_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT); /* not all set: nothing taken */
    CHECK_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(manual);
    SetEvent(automatic);
    CHECK_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    CHECK_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

    /* A name already taken answers the existing object. */
    again = CreateEventA(NULL, TRUE, FALSE, "PatchReady");
    CHECK_EQ(GetLastError(), 0);
    SetEvent(again);
    CHECK(CloseHandle(CreateEventA(NULL, TRUE, FALSE, "PatchReady")));
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CHECK(CloseHandle(again));
    CHECK(CloseHandle(manual) && CloseHandle(automatic));
    CHECK_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CHECK(!SetEvent(manual));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

static void check_mutexes_and_semaphores(void) {
    HANDLE m = CreateMutexA(NULL, TRUE, NULL), s;
    LONG before = -1;
    CHECK(m != NULL);
    CHECK_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); /* its owner enters again */
    CHECK(ReleaseMutex(m));
    CHECK(ReleaseMutex(m));
    CHECK(!ReleaseMutex(m));
    CHECK_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(m);

    s = CreateSemaphoreW(NULL, 1, 2, NULL);
    CHECK(s != NULL);
    CHECK_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    CHECK_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CHECK(ReleaseSemaphore(s, 2, &before));
    CHECK_EQ(before, 0);
    CHECK(!ReleaseSemaphore(s, 1, &before)); /* above its maximum */
    CHECK_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    CloseHandle(s);
    CHECK(CreateSemaphoreW(NULL, 3, 2, NULL) == NULL);
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

/* The thread's pseudo handle, and a real handle of it: running, so a wait
 * on it times out; DuplicateHandle also gives a second handle of an object. */
static void check_thread_handles(void) {
    HANDLE self = NULL, event = CreateEventA(NULL, TRUE, TRUE, NULL), copy = NULL;
    DWORD code = 0;
    CHECK(GetCurrentThread() == (HANDLE)(LONG_PTR)-2);
    CHECK(GetExitCodeThread(GetCurrentThread(), &code));
    CHECK_EQ(code, STILL_ACTIVE);
    CHECK(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                          DUPLICATE_SAME_ACCESS));
    CHECK(self != NULL && self != GetCurrentThread());
    code = 0;
    CHECK(GetExitCodeThread(self, &code));
    CHECK_EQ(code, STILL_ACTIVE);
    CHECK_EQ(WaitForSingleObject(self, 0), WAIT_TIMEOUT);
    CHECK_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
    CHECK(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
    CHECK_EQ(GetThreadPriority(self), THREAD_PRIORITY_ABOVE_NORMAL); /* the same thread */
    CHECK(!SetThreadPriority(self, 3));
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CHECK(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
    CHECK(CloseHandle(self));
    CHECK(!GetExitCodeThread(self, &code));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    CHECK(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                          DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    CHECK_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0); /* the same event */
    CHECK(!GetExitCodeThread(copy, &code));                /* not a thread */
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CHECK_EQ(GetThreadPriority(copy), THREAD_PRIORITY_ERROR_RETURN);
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CHECK(CloseHandle(copy));
    CHECK(!DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &self, 0, FALSE, DUPLICATE_SAME_ACCESS));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

/* Slim reader/writer locks are not recursive: shared owners let another
 * shared owner in, an exclusive owner nobody. */
static void check_srw_locks(void) {
    SRWLOCK lock = SRWLOCK_INIT;
    InitializeSRWLock(&lock);
    AcquireSRWLockShared(&lock);
    CHECK(TryAcquireSRWLockShared(&lock));
    CHECK(!TryAcquireSRWLockExclusive(&lock));
    ReleaseSRWLockShared(&lock);
    CHECK(!TryAcquireSRWLockExclusive(&lock)); /* one shared owner left */
    ReleaseSRWLockShared(&lock);
    AcquireSRWLockExclusive(&lock);
    CHECK(!TryAcquireSRWLockExclusive(&lock));
    CHECK(!TryAcquireSRWLockShared(&lock));
    ReleaseSRWLockExclusive(&lock);
    CHECK(TryAcquireSRWLockExclusive(&lock));
    ReleaseSRWLockExclusive(&lock);
    CHECK(lock.Ptr == NULL);
}

/* Nobody wakes a sleeper on a condition variable: the sleep times out and
 * the caller holds its lock again, as it held it before. */
static void check_condition_variables(void) {
    CONDITION_VARIABLE cv;
    CRITICAL_SECTION cs;
    SRWLOCK lock = SRWLOCK_INIT;
    DWORD before = GetTickCount();
    InitializeConditionVariable(&cv);
    WakeConditionVariable(&cv);
    WakeAllConditionVariable(&cv);
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    SetLastError(0);
    CHECK(!SleepConditionVariableCS(&cv, &cs, 20));
    CHECK_EQ(GetLastError(), ERROR_TIMEOUT);
    CHECK(GetTickCount() - before >= 20 - TIMER_STEP);
    CHECK_EQ(cs.RecursionCount, 2);
    CHECK(cs.OwningThread == (HANDLE)(uintptr_t)GetCurrentThreadId());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);

    AcquireSRWLockExclusive(&lock);
    CHECK(!SleepConditionVariableSRW(&cv, &lock, 0, 0));
    CHECK_EQ(GetLastError(), ERROR_TIMEOUT);
    CHECK(!TryAcquireSRWLockShared(&lock)); /* held exclusively again */
    ReleaseSRWLockExclusive(&lock);
    AcquireSRWLockShared(&lock);
    CHECK(!SleepConditionVariableSRW(&cv, &lock, 5, CONDITION_VARIABLE_LOCKMODE_SHARED));
    CHECK(!TryAcquireSRWLockExclusive(&lock)); /* shared again */
    ReleaseSRWLockShared(&lock);
    CHECK(lock.Ptr == NULL);
}

static void check_sleep(void) {
    DWORD before = GetTickCount();
    Sleep(25);
    CHECK(GetTickCount() - before >= 25 - TIMER_STEP);
}

void run_checks(void) {
    check_critical_sections();
    check_events();
    check_mutexes_and_semaphores();
    check_thread_handles();
    check_srw_locks();
    check_condition_variables();
    check_sleep();
}
