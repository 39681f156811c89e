#include "UnloadSafeThread.h"

#include <system_error>
#include <thread>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <future>
#endif

#if defined (_WIN32)

void startUnloadSafeThread (std::function<void()> work)
{
    // One more reference to this module, owned by the thread: a host's FreeLibrary
    // then leaves it loaded until the thread gives the reference back.
    HMODULE module = nullptr;

    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR> (&startUnloadSafeThread), &module))
        throw std::system_error (static_cast<int> (GetLastError()), std::system_category(), "cannot hold the module");

    try
    {
        std::thread ([work = std::move (work), module]() mutable
                     {
                         work();
                         work = nullptr; // nothing after this line returns to free it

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

        // User-provided, hence not trivial: that is what registers it with the loader.
        ~ModuleHold() {}
    };

    void holdModuleUntilThreadEnds()
    {
        thread_local const ModuleHold hold;
        static_cast<void> (hold);
    }
}

void startUnloadSafeThread (std::function<void()> work)
{
    std::promise<void> held;
    auto moduleHeld = held.get_future();

    std::thread ([work = std::move (work), held = std::move (held)]() mutable
                 {
                     holdModuleUntilThreadEnds();
                     held.set_value();
                     work();
                 })
        .detach();

    // Until the thread holds the module, an unload could take the code from under it.
    moduleHeld.wait();
}

#endif
