#include "UnloadSafeThread.h"

#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#endif

#if defined(_WIN32)

void startUnloadSafeThread (std::function<void()> work, std::function<void()>)
{
    // The process's exit ends the thread before any static object goes, so
    // nothing needs stopping. One more reference to this module, owned by the thread: a host's FreeLibrary
    // then leaves it loaded until the thread gives the reference back.
    HMODULE module = nullptr;

    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR> (&startUnloadSafeThread), &module))
        throw std::system_error (static_cast<int> (GetLastError()), std::system_category(), "cannot hold the module");

    try
    {
        std::thread ([work = std::move (work), module]() mutable {
            work();
            work = nullptr;  // nothing after this line returns to free it

            // The last reference may unload the module: the thread must
            // end without returning into its code.
            FreeLibraryAndExitThread (module, 0);
        })
            .detach();
    }
    catch (...)
    {
        FreeLibrary (module);
        throw;
    }
}

#else

namespace
{
    // How long the process's exit waits for stopped threads to end: enough for
    // work that returns when asked, far below what a quitting host notices.
    constexpr auto longestWaitAtTeardown = std::chrono::milliseconds (100);

    struct RunningThreads
    {
        std::mutex lock;
        std::condition_variable ended;
        int count = 0;
        std::uint64_t lastId = 0;
        std::map<std::uint64_t, std::function<void()>> stoppers;
    };

    RunningThreads& running()
    {
        static RunningThreads threads;
        return threads;
    }

    // glibc does not unload a module (dlclose leaves its code mapped and its static
    // objects alive) while a thread still has destructors of the module's
    // thread_local objects to run. They run as the thread ends, after the last of
    // the module's code on it, so one such object holds the module exactly as long
    // as its thread lives, without a race and without making dlclose wait.
    struct ModuleHold
    {
        ModuleHold() = default;
        ModuleHold (const ModuleHold&) = delete;
        ModuleHold& operator= (const ModuleHold&) = delete;

        ~ModuleHold()
        {
            auto& threads = running();
            const std::lock_guard<std::mutex> guard (threads.lock);
            --threads.count;
            threads.ended.notify_all();
        }
    };

    void holdModuleUntilThreadEnds()
    {
        thread_local const ModuleHold hold;
        static_cast<void> (hold);
    }

    // At dlclose no thread runs any more (see ModuleHold), and taking the lock
    // shows race detectors that the threads' work came first; at the process's
    // exit, threads may still run: they are asked to stop and given a moment.
    void stopRunningThreads()
    {
        auto& threads = running();
        std::unique_lock<std::mutex> guard (threads.lock);

        for (const auto& stopper : threads.stoppers)
            stopper.second();

        threads.ended.wait_for (guard, longestWaitAtTeardown, [&threads] { return threads.count == 0; });
    }

    std::uint64_t addStopper (std::function<void()> stopSoon)
    {
        auto& threads = running();
        const std::lock_guard<std::mutex> guard (threads.lock);
        ++threads.count;
        const auto id = ++threads.lastId;

        if (stopSoon)
            threads.stoppers.emplace (id, std::move (stopSoon));

        return id;
    }

    void removeStopper (std::uint64_t id)
    {
        auto& threads = running();
        const std::lock_guard<std::mutex> guard (threads.lock);
        threads.stoppers.erase (id);
    }

    struct WaitForRunningThreadsWhenDestroyed
    {
        // The threads' record is created first, so it is destroyed after the wait.
        WaitForRunningThreadsWhenDestroyed() { running(); }

        WaitForRunningThreadsWhenDestroyed (const WaitForRunningThreadsWhenDestroyed&) = delete;
        WaitForRunningThreadsWhenDestroyed& operator= (const WaitForRunningThreadsWhenDestroyed&) = delete;

        ~WaitForRunningThreadsWhenDestroyed() { stopRunningThreads(); }
    };

    // Static objects go in the reverse order of their creation, at dlclose and at
    // exit alike: created with the first thread, the wait comes before every
    // static object that existed then.
    void waitForRunningThreadsAtTeardown()
    {
        static const WaitForRunningThreadsWhenDestroyed wait;
        static_cast<void> (wait);
    }
}

void startUnloadSafeThread (std::function<void()> work, std::function<void()> stopSoon)
{
    waitForRunningThreadsAtTeardown();

    const auto id = addStopper (std::move (stopSoon));
    std::promise<void> held;
    auto moduleHeld = held.get_future();

    try
    {
        std::thread ([work = std::move (work), held = std::move (held), id]() mutable {
            holdModuleUntilThreadEnds();
            held.set_value();
            work();
            work = nullptr;
            removeStopper (id);
        })
            .detach();
    }
    catch (...)
    {
        removeStopper (id);
        const std::lock_guard<std::mutex> guard (running().lock);
        --running().count;
        throw;
    }

    // Until the thread holds the module, an unload could take the code from under it.
    moduleHeld.wait();
}

#endif
