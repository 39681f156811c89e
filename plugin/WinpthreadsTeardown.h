/*
    What MinGW's thread library (winpthreads, linked into the DLL) makes for the
    host's process and never gives back, given back as the DLL is unloaded.
*/

#pragma once

#include <pthread.h>

/** winpthreads, statically linked, lives and dies with the DLL, but some of what
    it makes lives on in the process after every unload:
    - the record it keeps for each thread that uses it: for a host thread, a
      duplicate of the thread's handle and an event; for a thread of ours, its
      event. It frees a record when its thread ends while the DLL is loaded.
    - the lock of its table of thread-specific keys (two semaphores);
    - the Win32 TLS slot where it keeps each thread's record, one slot of the
      process's 1088 per load (it aborts the process when none is left);
    - the event a mutex makes the first time a thread has to wait for it, which
      pthread_mutex_destroy closes; nothing destroys mutexes in static storage
      (the thread library's own, the C++ runtime's, std::mutex anywhere).
    A host that loads and unloads the plug-in again and again gathers them.

    The one object of this class is made before every other static object of the
    DLL, so that it is destroyed after them all (their destruction may still use
    the thread library), as the DLL is unloaded: it then closes what the records
    of the threads still alive hold, the key table's lock and the mutexes in the
    DLL's own storage that have been waited for; last, it frees the slot, the
    one whose value on the unloading thread is that thread's record.

    The DLL is linked with four of winpthreads' functions wrapped (see
    CMakeLists.txt), which call the functions below: they note the threads that
    have a record (every thread that enters the plug-in's own code asks
    pthread_self who it is: std::this_thread::get_id), the key table's lock,
    private to winpthreads, and the mutexes to destroy. A thread whose record
    is made by other means, and that never asks, keeps it. */
class WinpthreadsTeardown
{
public:
    WinpthreadsTeardown() = default;
    ~WinpthreadsTeardown();

    WinpthreadsTeardown (const WinpthreadsTeardown&) = delete;
    WinpthreadsTeardown& operator= (const WinpthreadsTeardown&) = delete;

    /** pthread_self, noting the thread's record the first time. */
    static pthread_t self();

    /** pthread_key_create, noting the lock of the key table. */
    static int createKey (pthread_key_t* key, void (*destructor) (void*));

    /** pthread_rwlock_wrlock. */
    static int lockForWriting (pthread_rwlock_t* lock);

    /** pthread_mutex_lock, noting a mutex in the DLL's storage that has to be waited for. */
    static int lockMutex (pthread_mutex_t* mutex);
};
