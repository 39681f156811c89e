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
    refuses the thread. */
void startUnloadSafeThread (std::function<void()> work);
