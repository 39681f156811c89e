/*
 * Starts one thread per object that waits on a condition variable for the object's destruction. If
 * the limit passes first, the thread prints what did not finish, flushes all output streams and
 * ends the process with code 3.
 */
#include "Watchdog.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

Watchdog::Watchdog (std::chrono::milliseconds limit, std::string what)
{
    thread = std::thread ([this, limit, what = std::move (what)] {
        std::unique_lock<std::mutex> waiting (lock);

        // The predicate also covers a destructor that set done before this wait began.
        if (! finished.wait_for (waiting, limit, [this] { return done; }))
        {
            std::fprintf (stderr, "Watchdog: %s did not finish within %lld ms\n", what.c_str(),
                          static_cast<long long> (limit.count()));
            std::fflush (nullptr);
#if defined(_WIN32)
            // Not through the C runtime's exit: the libraries' teardown may
            // wait for the very thread that hangs.
            TerminateProcess (GetCurrentProcess(), 3);
#endif
            // _Exit skips atexit handlers and static destructors.
            std::_Exit (3);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        done = true;
    }

    finished.notify_one();
    thread.join();
}
