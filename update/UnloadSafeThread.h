/*
    Detached threads that run the plug-in's own code. A host may unload the
    plug-in (dlclose, FreeLibrary) as soon as its last instance is closed, and
    nothing joins a detached thread: the module is therefore kept loaded, code
    and static objects, until such a thread has ended.
*/

#pragma once

#include <functional>

/** Runs work on a new, detached thread. Returns once the module is held for that
    thread, which is before work starts. Throws std::system_error when the system
    refuses the thread.

    Where static objects are destroyed while such a thread may still run (Linux,
    at the process's exit), their destruction first calls stopSoon, which must make
    work return within milliseconds, and waits for that a moment (far less than a
    host's patience at exit, never for the network); but only the destruction of
    static objects, of the module or of libraries, that existed when the first
    thread started. Work must not be the first to create the ones it uses. */
void startUnloadSafeThread (std::function<void()> work, std::function<void()> stopSoon);
