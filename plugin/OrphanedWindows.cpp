/*
 * Finds the windows whose class this library registered but that JUCE has let go of, and removes
 * them. collect enumerates this process's top-level windows and all their descendants, skips those
 * in use or already handed over, destroys those the calling thread owns, and gives the rest
 * DefWindowProcW and a posted WM_CLOSE. A thread then waits until those are gone, each ending with
 * its window or its owning thread. Outside Windows collect does nothing.
 */
#include "OrphanedWindows.h"

#if defined(_WIN32)

#include "UnloadSafeThread.h"

#include <windows.h>

#include <exception>
#include <vector>

namespace
{
    HMODULE thisLibrary()
    {
        HMODULE module = nullptr;
        // FROM_ADDRESS names the module that holds this function; UNCHANGED_REFCOUNT adds no
        // reference that would need freeing.
        GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (&thisLibrary), &module);
        return module;
    }

    struct Search
    {
        HMODULE library;
        DWORD process;
        std::vector<HWND> found;
    };

    void addIfOurs (HWND window, Search& search)
    {
        // GCLP_HMODULE is the instance passed when the class was registered.
        if (reinterpret_cast<HMODULE> (GetClassLongPtrW (window, GCLP_HMODULE)) == search.library)
            search.found.push_back (window);
    }

    BOOL CALLBACK visitChild (HWND window, LPARAM search)
    {
        addIfOurs (window, *reinterpret_cast<Search*> (search));
        return TRUE;
    }

    BOOL CALLBACK visitTopLevel (HWND window, LPARAM parameter)
    {
        auto& search = *reinterpret_cast<Search*> (parameter);
        DWORD process = 0;
        GetWindowThreadProcessId (window, &process);

        if (process == search.process)
        {
            addIfOurs (window, search);
            // EnumChildWindows visits every descendant, not only direct children, so one call per
            // top-level window is enough.
            EnumChildWindows (window, visitChild, parameter);
        }

        return TRUE;
    }

    /** Every window of this process whose class this library registered, top-level or not. */
    std::vector<HWND> windowsOfThisLibrary()
    {
        Search search { thisLibrary(), GetCurrentProcessId(), {} };
        EnumWindows (visitTopLevel, reinterpret_cast<LPARAM> (&search));
        return search.found;
    }

    bool isHandedOver (HWND window)
    {
        // Such a window was handed over by an earlier collect; skipping it posts no second
        // WM_CLOSE and starts no second waiting thread.
        return GetWindowLongPtrW (window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR> (&DefWindowProcW);
    }

    // JUCE marks the windows of live components in their user data, and
    // clears the mark before it lets one go.
    bool isInUse (HWND window, const void* liveMessageWindow)
    {
        return window == liveMessageWindow || GetWindowLongPtrW (window, GWLP_USERDATA) != 0;
    }

    void waitUntilGone (const std::vector<HWND>& windows)
    {
        for (auto* window : windows)
        {
            // A thread's windows end with it, also when it never dispatches the request.
            auto* owner = OpenThread (SYNCHRONIZE, FALSE, GetWindowThreadProcessId (window, nullptr));

            while (IsWindow (window))
            {
                if (owner == nullptr)
                    Sleep (20);
                else if (WaitForSingleObject (owner, 20) != WAIT_TIMEOUT)
                    break;
            }

            if (owner != nullptr)
                CloseHandle (owner);
        }
    }

    void keepLibraryUntilGone (std::vector<HWND> windows)
    {
        try
        {
            startUnloadSafeThread ([windows = std::move (windows)] { waitUntilGone (windows); }, nullptr);
        }
        catch (const std::exception&)
        {
            // Without a thread the library may go first; the windows no longer
            // lead into it.
        }
    }
}

void OrphanedWindows::collect (const void* liveMessageWindow)
{
    std::vector<HWND> handedOver;

    for (auto* window : windowsOfThisLibrary())
    {
        if (isInUse (window, liveMessageWindow) || isHandedOver (window))
            continue;

        // DestroyWindow succeeds only on the owning thread.
        if (GetWindowThreadProcessId (window, nullptr) == GetCurrentThreadId())
        {
            DestroyWindow (window);
            continue;
        }

        // The procedure is swapped first, so the WM_CLOSE runs DefWindowProcW, which destroys the
        // window without code from this library.
        SetWindowLongPtrW (window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (&DefWindowProcW));
        PostMessageW (window, WM_CLOSE, 0, 0);
        handedOver.push_back (window);
    }

    if (! handedOver.empty())
        keepLibraryUntilGone (std::move (handedOver));
}

#else

void OrphanedWindows::collect (const void*) {}

#endif
