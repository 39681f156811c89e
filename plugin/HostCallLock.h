/*
    One host call at a time, in the whole process, for the dispatcher calls
    that change or read the plug-in's setup and state. JUCE's wrapper is not
    safe for two threads at once, and on Linux all its editors share one
    message loop: an editor call on one instance runs the others' windows.
*/

#pragma once

#include <mutex>

class HostCallLock
{
public:
    /** Waits for the lock when mayWait, else only takes it if it is free (or
        this thread has it already); owns_lock() tells. Recursive: a host may
        answer a callback made inside a dispatcher call with another call. */
    static std::unique_lock<std::recursive_mutex> acquire (bool mayWait);
};
