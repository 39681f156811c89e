#include "WinpthreadsTeardown.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

extern "C"
{
    // The linker's: the start of the DLL's own image.
    extern IMAGE_DOS_HEADER __ImageBase;

    // winpthreads' functions under the linker's names, and ours in their place (-Wl,--wrap).
    pthread_t __real_pthread_self();
    int __real_pthread_key_create (pthread_key_t* key, void (*destructor) (void*));
    int __real_pthread_rwlock_wrlock (pthread_rwlock_t* lock);
    int __real_pthread_mutex_lock (pthread_mutex_t* mutex);
    pthread_t __wrap_pthread_self();
    int __wrap_pthread_key_create (pthread_key_t* key, void (*destructor) (void*));
    int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* lock);
    int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex);

    // winpthreads' own, exported but in no header it installs: the record of a
    // thread, as the thread library keeps it in its Win32 slot.
    void* __pth_gpointer_locked (pthread_t thread);
}

namespace
{
    // What runs inside pthread_self and pthread_mutex_lock (on a host's audio
    // thread too) takes no lock and allocates nothing.

    //==============================================================================
    // The threads whose record holds handles: a host thread's record holds a
    // duplicate of its handle and an event, a thread of ours its event, and its
    // handle until it is detached or joined (so that handle is looked up only
    // at the end). Far more slots than a host has threads that call the
    // plug-in; a thread that finds none keeps its record.
    struct ThreadRecord
    {
        std::atomic<DWORD> thread { 0 };
        pthread_t id = 0;
        HANDLE event = nullptr;
    };

    ThreadRecord threadRecords[256];

    // A Win32 slot of the DLL's own, set on the threads noted above.
    std::atomic<DWORD> notedSlot { TLS_OUT_OF_INDEXES };

    DWORD slotForNotedThreads()
    {
        if (const auto slot = notedSlot.load(); slot != TLS_OUT_OF_INDEXES)
            return slot;

        auto slot = TlsAlloc();
        auto none = TLS_OUT_OF_INDEXES;

        if (slot != TLS_OUT_OF_INDEXES && ! notedSlot.compare_exchange_strong (none, slot))
        {
            TlsFree (slot);
            slot = none;
        }

        return slot;
    }

    bool isThisThreadNoted (DWORD slot)
    {
        // TlsGetValue clears the thread's last error, which callers of pthread_self may still want.
        const auto lastError = GetLastError();
        const auto noted = TlsGetValue (slot) != nullptr;
        SetLastError (lastError);
        return noted;
    }

    ThreadRecord* recordOf (DWORD thread)
    {
        for (auto& record : threadRecords)
            if (record.thread.load() == thread)
                return &record;

        return nullptr;
    }

    void noteThisThread (DWORD slot)
    {
        const auto thread = GetCurrentThreadId();

        if (recordOf (thread) == nullptr)
        {
            for (auto& record : threadRecords)
            {
                DWORD free = 0;

                if (record.thread.compare_exchange_strong (free, thread))
                {
                    record.id = __real_pthread_self();
                    record.event = pthread_getevent();
                    break;
                }
            }
        }

        TlsSetValue (slot, reinterpret_cast<void*> (1));
    }

    // winpthreads closes what a thread's record holds when the thread ends while
    // the DLL is loaded (just before this is called, see below).
    void forgetThisThread()
    {
        const auto slot = notedSlot.load();

        if (slot == TLS_OUT_OF_INDEXES || TlsGetValue (slot) == nullptr)
            return;

        if (auto* const record = recordOf (GetCurrentThreadId()))
        {
            record->id = 0;
            record->event = nullptr;
            record->thread = 0;
        }

        TlsSetValue (slot, nullptr);
    }

    void closeIfValid (HANDLE handle)
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);
    }

    // Once the DLL is gone, nothing reads these records again.
    void releaseThreadRecords()
    {
        __wrap_pthread_self();  // the thread that unloads the DLL, if it has no record noted yet

        for (auto& record : threadRecords)
        {
            if (record.thread.load() == 0)
                continue;

            closeIfValid (pthread_gethandle (record.id));
            closeIfValid (record.event);
            record.id = 0;
            record.event = nullptr;
            record.thread = 0;
        }

        if (const auto slot = notedSlot.exchange (TLS_OUT_OF_INDEXES); slot != TLS_OUT_OF_INDEXES)
            TlsFree (slot);
    }

    void NTAPI forgetEndingThread (PVOID, DWORD reason, PVOID)
    {
        if (reason == DLL_THREAD_DETACH)
            forgetThisThread();
    }

    //==============================================================================
    // One key creation at a time, so that the lock the creating thread takes
    // for writing is the key table's and no other.
    SRWLOCK keyCreation = SRWLOCK_INIT;
    std::atomic<DWORD> threadCreatingKey { 0 };
    std::atomic<pthread_rwlock_t*> keyTableLock { nullptr };

    void releaseKeyTableLock()
    {
        if (auto* const lock = keyTableLock.exchange (nullptr))
            pthread_rwlock_destroy (lock);
    }

    //==============================================================================
    // A mutex waited for, and what it held then: the storage is the DLL's, and
    // a mutex that its owner destroyed or made anew since holds something else.
    struct WaitedForMutex
    {
        std::atomic<pthread_mutex_t*> mutex { nullptr };
        std::atomic<pthread_mutex_t> state { 0 };
    };

    // Far more than the DLL has static mutexes; one that finds no room keeps its
    // event, as it would without this class.
    WaitedForMutex waitedForMutexes[256];

    bool liesInThisDll (const void* address)
    {
        const auto base = reinterpret_cast<std::uintptr_t> (&__ImageBase);
        const auto& headers = *reinterpret_cast<const IMAGE_NT_HEADERS*> (base + static_cast<std::uintptr_t> (__ImageBase.e_lfanew));
        const auto at = reinterpret_cast<std::uintptr_t> (address);
        return at >= base && at - base < headers.OptionalHeader.SizeOfImage;
    }

    pthread_mutex_t stateOf (pthread_mutex_t* mutex) { return __atomic_load_n (mutex, __ATOMIC_ACQUIRE); }

    void rememberWaitedFor (pthread_mutex_t* mutex)
    {
        for (auto& slot : waitedForMutexes)
        {
            auto* held = slot.mutex.load();

            if (held == nullptr && slot.mutex.compare_exchange_strong (held, mutex))
            {
                slot.state = stateOf (mutex);
                return;
            }

            if (held == mutex)
                return;
        }
    }

    // Their storage goes with the DLL, and none of the DLL's code runs after this.
    void releaseWaitedForMutexes()
    {
        for (auto& slot : waitedForMutexes)
        {
            auto* const mutex = slot.mutex.exchange (nullptr);

            if (mutex != nullptr && stateOf (mutex) == slot.state.load())
                pthread_mutex_destroy (mutex);
        }
    }

    //==============================================================================
    // winpthreads takes one Win32 slot the first time any thread asks for its
    // record and never frees it: a process has 64 slots and 1024 more, and
    // winpthreads aborts when it finds none, after about a thousand loads. Its
    // index is private to it; on this thread the slot holds this thread's record,
    // a pointer winpthreads hands to no one else, so the one slot that holds it
    // is winpthreads'. Should any other hold the same value, none is taken for it.
    constexpr DWORD slotsInProcess = 64 + 1024;

    DWORD findWinpthreadsSlot()
    {
        __wrap_pthread_self();  // the thread that unloads the DLL has a record, and it is noted

        const auto* const record = __pth_gpointer_locked (__real_pthread_self());

        if (record == nullptr)
            return TLS_OUT_OF_INDEXES;

        // TlsGetValue clears the thread's last error, which the host may still want.
        const auto lastError = GetLastError();
        auto found = TLS_OUT_OF_INDEXES;
        int holders = 0;

        for (DWORD slot = 0; slot < slotsInProcess; ++slot)
        {
            if (TlsGetValue (slot) == record)
            {
                found = slot;
                ++holders;
            }
        }

        SetLastError (lastError);
        return holders == 1 ? found : TLS_OUT_OF_INDEXES;
    }

    // Freeing a slot clears it on every thread: a thread still alive when the DLL
    // has gone is left with no pointer into the old records, and the DLL's thread
    // detach callbacks, winpthreads' among them, no longer run for it.
    void releaseWinpthreadsSlot (DWORD slot)
    {
        if (slot != TLS_OUT_OF_INDEXES)
            TlsFree (slot);
    }

    //==============================================================================
    // ntdll's RtlDllShutdownInProgress, found at run time: an import of ntdll
    // would make the DLL need one more library.
    bool processIsExiting()
    {
        using ShutdownInProgress = BOOLEAN (NTAPI*)();
        const auto query = reinterpret_cast<ShutdownInProgress> (
            reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "RtlDllShutdownInProgress")));
        return query != nullptr && query() != FALSE;
    }

    // Made before the static objects of default priority, the C++ runtime's among
    // them, so destroyed after them: the runtime's streams, for one, make the
    // first key of a DLL that never used one as they are torn down.
    __attribute__ ((init_priority (101))) WinpthreadsTeardown teardown;
}

// The loader calls a DLL's TLS callbacks in the order of their sections' names,
// this one after winpthreads' own (.CRT$XLF).
extern "C" __attribute__ ((section (".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK sarnithForgetEndingThread = forgetEndingThread;

//==============================================================================
WinpthreadsTeardown::~WinpthreadsTeardown()
{
    // At the process's exit the other threads have been stopped wherever they
    // were, perhaps holding the thread library's locks; and the system takes
    // everything back.
    if (processIsExiting())
        return;

    // Looked for while the thread library's own locks still work (the last
    // step may destroy them), and given back once none of its code runs again.
    const auto winpthreadsSlot = findWinpthreadsSlot();

    releaseThreadRecords();
    releaseKeyTableLock();
    releaseWaitedForMutexes();
    releaseWinpthreadsSlot (winpthreadsSlot);
}

pthread_t WinpthreadsTeardown::self()
{
    const auto thread = __real_pthread_self();

    if (const auto slot = slotForNotedThreads(); slot != TLS_OUT_OF_INDEXES && ! isThisThreadNoted (slot))
        noteThisThread (slot);

    return thread;
}

int WinpthreadsTeardown::createKey (pthread_key_t* key, void (*destructor) (void*))
{
    AcquireSRWLockExclusive (&keyCreation);
    threadCreatingKey = GetCurrentThreadId();
    const auto result = __real_pthread_key_create (key, destructor);
    threadCreatingKey = 0;
    ReleaseSRWLockExclusive (&keyCreation);
    return result;
}

int WinpthreadsTeardown::lockForWriting (pthread_rwlock_t* lock)
{
    if (threadCreatingKey == GetCurrentThreadId())
    {
        pthread_rwlock_t* none = nullptr;
        keyTableLock.compare_exchange_strong (none, lock);
    }

    return __real_pthread_rwlock_wrlock (lock);
}

int WinpthreadsTeardown::lockMutex (pthread_mutex_t* mutex)
{
    if (liesInThisDll (mutex))
    {
        // A mutex makes its event only when a thread has to wait for it. One that
        // is free is taken here as pthread_mutex_lock would take it (a recursive
        // one by its owner too), and its failures are the same; a busy one has
        // been made by now.
        if (const auto tried = pthread_mutex_trylock (mutex); tried != EBUSY)
            return tried;

        rememberWaitedFor (mutex);
    }

    return __real_pthread_mutex_lock (mutex);
}

//==============================================================================
pthread_t __wrap_pthread_self()
{
    return WinpthreadsTeardown::self();
}

int __wrap_pthread_key_create (pthread_key_t* key, void (*destructor) (void*))
{
    return WinpthreadsTeardown::createKey (key, destructor);
}

int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    return WinpthreadsTeardown::lockForWriting (lock);
}

int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
    return WinpthreadsTeardown::lockMutex (mutex);
}
