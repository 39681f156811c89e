/*
    Loads, opens, closes and unloads the built plug-in again and again in one
    Windows process (under wine) and counts the process's handles by type, and
    its TLS slots in use: after a warm-up cycle, N more cycles must leave not one
    handle or slot more than it did.

        sarnith_handle_check <plugin> <cycles> <editor cycles>

    The libraries the DLL imports are loaded first and stay, as in a host; what
    they keep is theirs. Four kinds of cycle: the plain one; with a block
    processed on a host audio thread that outlives the cycles; with the editor
    opened and closed once in a Win32 parent window, which starts the update
    check's worker (its request ends at once: wine's WinINet takes its proxy from
    http_proxy, a closed port); and the same with the request held at a proxy of
    this program's own until the host has let the DLL go, so that the worker is
    the one that unloads it. Exit code 0 when no type of handle grew and no TLS
    slot was kept.
*/

#include "VstHost.h"
#include "Watchdog.h"

#include <winsock2.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using HandleCounts = std::map<std::string, long>;

    //==============================================================================
    // NtQuerySystemInformation's SystemExtendedHandleInformation: every handle in
    // the system, with the process that holds it. Wine answers it (and not
    // GetProcessHandleCount); so does Windows.
    constexpr auto systemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS> (64);
    constexpr auto statusInfoLengthMismatch = static_cast<NTSTATUS> (0xC0000004L);
    constexpr auto statusInvalidHandle = static_cast<NTSTATUS> (0xC0000008L);

    struct HandleEntry
    {
        PVOID object;
        ULONG_PTR processId;
        ULONG_PTR handle;
        ULONG grantedAccess;
        USHORT creatorBackTraceIndex;
        USHORT objectTypeIndex;
        ULONG attributes;
        ULONG reserved;
    };

    struct HandleTable
    {
        ULONG_PTR count;
        ULONG_PTR reserved;
        HandleEntry entries[1];
    };

    /** Nothing for a handle closed since the listing (a thread of the system's
        libraries may close one at any time). */
    std::optional<std::string> typeNameOf (HANDLE handle)
    {
        alignas (PUBLIC_OBJECT_TYPE_INFORMATION) char buffer[1024] {};
        ULONG length = 0;

        if (const auto status = NtQueryObject (handle, ObjectTypeInformation, buffer, sizeof (buffer), &length); status != 0)
            return status == statusInvalidHandle ? std::nullopt : std::optional<std::string> ("(no type)");

        // Wine lists one handle whose type has no name.

        const auto& name = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*> (buffer)->TypeName;
        std::string text;

        for (USHORT i = 0; i < name.Length / sizeof (WCHAR); ++i)
            text += static_cast<char> (name.Buffer[i]);

        return text.empty() ? "(unnamed)" : text;
    }

    std::vector<char> systemHandleTable()
    {
        std::vector<char> buffer (1 << 20);

        for (int attempt = 0; attempt < 8; ++attempt)
        {
            ULONG needed = 0;
            const auto status = NtQuerySystemInformation (systemExtendedHandleInformation, buffer.data(),
                                                          static_cast<ULONG> (buffer.size()), &needed);
            if (status == 0)
                return buffer;

            if (status != statusInfoLengthMismatch)
                throw std::runtime_error ("NtQuerySystemInformation lists no handles (status "
                                          + std::to_string (static_cast<unsigned long> (status)) + ")");

            buffer.resize (std::max<size_t> (buffer.size() * 2, needed + 4096));
        }

        throw std::runtime_error ("the system's handle table keeps growing");
    }

    HandleCounts countHandles()
    {
        const auto buffer = systemHandleTable();
        const auto& table = *reinterpret_cast<const HandleTable*> (buffer.data());
        const auto self = static_cast<ULONG_PTR> (GetCurrentProcessId());
        HandleCounts counts;

        for (ULONG_PTR i = 0; i < table.count; ++i)
            if (table.entries[i].processId == self)
                if (const auto type = typeNameOf (reinterpret_cast<HANDLE> (table.entries[i].handle)))
                    ++counts[*type];

        return counts;
    }

    //==============================================================================
    // A process has 64 TLS slots and 1024 more in the expansion area; a library
    // that keeps one after every unload makes TlsAlloc fail after a thousand
    // loads (and winpthreads aborts then). Counted beside the handles, as one
    // more kind of thing the process holds.
    constexpr auto tlsSlotKind = "(TLS slot)";
    constexpr long tlsSlotsInProcess = 64 + 1024;

    /** Takes every free slot and gives them all back at once: the count is
        exact however the slots in use lie. */
    long countTlsSlotsInUse()
    {
        std::vector<DWORD> taken;
        taken.reserve (static_cast<size_t> (tlsSlotsInProcess));

        for (auto slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc())
            taken.push_back (slot);

        for (const auto slot : taken)
            TlsFree (slot);

        return tlsSlotsInProcess - static_cast<long> (taken.size());
    }

    HandleCounts countHandlesAndTlsSlots()
    {
        auto counts = countHandles();
        counts[tlsSlotKind] = countTlsSlotsInUse();
        return counts;
    }

    long total (const HandleCounts& counts)
    {
        long sum = 0;

        for (const auto& type : counts)
            if (type.first != tlsSlotKind)
                sum += type.second;

        return sum;
    }

    long countOf (const HandleCounts& counts, const std::string& type)
    {
        const auto found = counts.find (type);
        return found != counts.end() ? found->second : 0;
    }

    /** "+3 (Event +1, Semaphore +2)": the types whose count changed. */
    std::string difference (const HandleCounts& from, const HandleCounts& to)
    {
        std::set<std::string> types;

        for (const auto& counts : { from, to })
            for (const auto& type : counts)
                types.insert (type.first);

        std::string changed;

        for (const auto& type : types)
            if (const auto delta = countOf (to, type) - countOf (from, type); delta != 0)
                changed += (changed.empty() ? "" : ", ") + type + (delta > 0 ? " +" : " ") + std::to_string (delta);

        const auto sum = total (to) - total (from);
        return (sum > 0 ? "+" : "") + std::to_string (sum) + (changed.empty() ? "" : " (" + changed + ")");
    }

    //==============================================================================
    /** The DLLs named in the PE file's import directory. */
    std::vector<std::string> importedLibraries (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> image { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

        const auto at = [&image] (size_t offset, size_t size) {
            if (offset > image.size() || size > image.size() - offset)
                throw std::runtime_error ("not a complete PE file");
            return image.data() + offset;
        };

        const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*> (at (0, sizeof (IMAGE_DOS_HEADER)));
        const auto ntOffset = static_cast<size_t> (dos.e_lfanew);
        const auto& nt = *reinterpret_cast<const IMAGE_NT_HEADERS64*> (at (ntOffset, sizeof (IMAGE_NT_HEADERS64)));

        if (dos.e_magic != IMAGE_DOS_SIGNATURE || nt.Signature != IMAGE_NT_SIGNATURE
            || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
            throw std::runtime_error (path + " is no 64-bit PE file");

        const auto sectionsOffset = ntOffset + offsetof (IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
        const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*> (
            at (sectionsOffset, nt.FileHeader.NumberOfSections * sizeof (IMAGE_SECTION_HEADER)));

        const auto fileOffsetOf = [&] (DWORD rva) {
            for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i)
                if (rva >= sections[i].VirtualAddress && rva < sections[i].VirtualAddress + sections[i].SizeOfRawData)
                    return static_cast<size_t> (rva - sections[i].VirtualAddress + sections[i].PointerToRawData);

            throw std::runtime_error ("an import lies outside the file's sections");
        };

        std::vector<std::string> names;
        const auto importsRva = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;

        for (auto offset = fileOffsetOf (importsRva);; offset += sizeof (IMAGE_IMPORT_DESCRIPTOR))
        {
            const auto& import = *reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (at (offset, sizeof (IMAGE_IMPORT_DESCRIPTOR)));

            if (import.Name == 0)
                return names;

            const auto nameOffset = fileOffsetOf (import.Name);
            names.emplace_back (at (nameOffset, 1), strnlen (at (nameOffset, 1), image.size() - nameOffset));
        }
    }

    void pinImports (const std::string& pluginPath)
    {
        std::printf ("imports:");

        for (const auto& name : importedLibraries (pluginPath))
        {
            if (LoadLibraryA (name.c_str()) == nullptr)
                throw std::runtime_error ("cannot load " + name);

            std::printf (" %s", name.c_str());
        }

        std::printf ("\n");
    }

    //==============================================================================
    bool isLoaded (const std::string& pluginPath) { return GetModuleHandleA (pluginPath.c_str()) != nullptr; }

    /** What a host's message loop would have dispatched by now; a bounded number,
        so that a message posting itself again cannot keep the check here. */
    void dispatchPendingMessages()
    {
        MSG message;

        for (int i = 0; i < 10000 && PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE); ++i)
        {
            TranslateMessage (&message);
            DispatchMessageA (&message);
        }
    }

    /** The update check's worker holds the library until its request has ended,
        which takes milliseconds once nothing holds the request; a minute is far
        beyond that. */
    void waitForUnload (const std::string& pluginPath)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);

        while (isLoaded (pluginPath))
        {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error ("the library stays loaded a minute after the host let it go");

            dispatchPendingMessages();
            Sleep (5);
        }
    }

    void requireUnloaded (const std::string& pluginPath)
    {
        if (isLoaded (pluginPath))
            throw std::runtime_error ("the library stays loaded after FreeLibrary");
    }

    HWND createParentWindow()
    {
        WNDCLASSA windowClass {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA (nullptr);
        windowClass.lpszClassName = "SarnithHandleCheckHost";
        RegisterClassA (&windowClass);

        auto* window = CreateWindowExA (0, windowClass.lpszClassName, "Sarnith", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 400, 640, nullptr, nullptr,
                                        GetModuleHandleA (nullptr), nullptr);
        if (window == nullptr)
            throw std::runtime_error ("cannot create the parent window");

        return window;
    }

    void openEditor (VstHost& host, HWND parent)
    {
        if (host.dispatch (effEditOpen, 0, 0, parent) == 0 || GetWindow (parent, GW_CHILD) == nullptr)
            throw std::runtime_error ("the editor does not open");

        dispatchPendingMessages();
        host.dispatch (effEditIdle);
    }

    void closeEditor (VstHost& host)
    {
        host.dispatch (effEditClose);
        dispatchPendingMessages();
    }

    //==============================================================================
    /** A host's audio thread: it lives across the cycles and processes when asked. */
    class HostAudioThread
    {
    public:
        HostAudioThread() = default;

        ~HostAudioThread()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                stopping = true;
            }

            changed.notify_all();
            thread.join();
        }

        HostAudioThread (const HostAudioThread&) = delete;
        HostAudioThread& operator= (const HostAudioThread&) = delete;

        void run (std::function<void()> job)
        {
            std::unique_lock<std::mutex> guard (lock);
            work = std::move (job);
            changed.notify_all();

            if (! changed.wait_for (guard, std::chrono::seconds (10), [this] { return work == nullptr; }))
                throw std::runtime_error ("the audio thread did not come back within 10 s");
        }

    private:
        void serve()
        {
            std::unique_lock<std::mutex> guard (lock);

            for (;;)
            {
                changed.wait (guard, [this] { return stopping || work != nullptr; });

                if (stopping)
                    return;

                work();
                work = nullptr;
                changed.notify_all();
            }
        }

        std::mutex lock;
        std::condition_variable changed;
        std::function<void()> work;
        bool stopping = false;
        std::thread thread { [this] { serve(); } };
    };

    //==============================================================================
    /** A loopback HTTP proxy that accepts requests and answers none: held, until
        drop (true) closes them and every request after them, until drop (false). */
    class HeldProxy
    {
    public:
        HeldProxy()
        {
            WSADATA data;

            if (WSAStartup (MAKEWORD (2, 2), &data) != 0)
                throw std::runtime_error ("no Winsock");

            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            int length = sizeof (address);

            if (bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
                || listen (listener, 16) != 0
                || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
                throw std::runtime_error ("the proxy cannot listen");

            port = ntohs (address.sin_port);
            acceptor = std::thread ([this] { accept(); });
        }

        ~HeldProxy()
        {
            stopping = true;
            acceptor.join();
            drop (true);
            closesocket (listener);
            WSACleanup();
        }

        HeldProxy (const HeldProxy&) = delete;
        HeldProxy& operator= (const HeldProxy&) = delete;

        std::string address() const { return "http://127.0.0.1:" + std::to_string (port); }

        int requests()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return accepted;
        }

        bool waitForRequests (int count, std::chrono::seconds bound)
        {
            std::unique_lock<std::mutex> guard (lock);
            return arrived.wait_for (guard, bound, [&] { return accepted >= count; });
        }

        void drop (bool shouldDrop)
        {
            const std::lock_guard<std::mutex> guard (lock);
            dropping = shouldDrop;

            if (dropping)
            {
                for (const auto connection : held)
                    closesocket (connection);

                held.clear();
            }
        }

    private:
        void accept()
        {
            while (! stopping)
            {
                // Woken a few times a second to see whether the proxy is closing.
                fd_set readable;
                FD_ZERO (&readable);
                FD_SET (listener, &readable);
                timeval wait { 0, 200 * 1000 };

                if (select (0, &readable, nullptr, nullptr, &wait) != 1)
                    continue;

                const auto connection = ::accept (listener, nullptr, nullptr);

                if (connection == INVALID_SOCKET)
                    continue;

                const std::lock_guard<std::mutex> guard (lock);
                ++accepted;

                if (dropping)
                    closesocket (connection);
                else
                    held.push_back (connection);

                arrived.notify_all();
            }
        }

        SOCKET listener = socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
        int port = 0;
        std::mutex lock;
        std::condition_variable arrived;
        std::vector<SOCKET> held;
        int accepted = 0;
        bool dropping = false;
        std::atomic<bool> stopping { false };
        std::thread acceptor;
    };

    /** Wine's WinINet reads http_proxy from its C runtime's copy of the environment
        (ucrtbase's), made when the process started; a change must go there. */
    void setWinInetProxy (const std::string& address)
    {
        using PutEnvironment = int (__cdecl*) (const char*);
        auto* const runtime = GetModuleHandleA ("ucrtbase.dll");
        const auto put = runtime != nullptr
                             ? reinterpret_cast<PutEnvironment> (reinterpret_cast<void*> (GetProcAddress (runtime, "_putenv")))
                             : nullptr;

        if (put == nullptr || put (("http_proxy=" + address).c_str()) != 0)
            throw std::runtime_error ("cannot set WinINet's proxy");
    }

    //==============================================================================
    void cycle (const std::string& pluginPath)
    {
        {
            VstHost host (pluginPath);
            host.open();
        }

        requireUnloaded (pluginPath);
    }

    void cycleWithAudioThread (const std::string& pluginPath, HostAudioThread& audio)
    {
        {
            VstHost host (pluginPath);
            host.open();
            host.setSampleRate (48000.0f);
            host.setBlockSize (256);
            host.resume();

            audio.run ([&host] {
                std::vector<std::vector<float>> block (2, std::vector<float> (256, 0.25f));
                host.process (block);
            });

            host.suspend();
        }

        requireUnloaded (pluginPath);
    }

    void cycleWithEditor (const std::string& pluginPath, HWND parent)
    {
        {
            VstHost host (pluginPath);
            host.open();
            openEditor (host, parent);
            closeEditor (host);
        }

        waitForUnload (pluginPath);
    }

    void cycleWithUpdateCheckOutlivingHost (const std::string& pluginPath, HWND parent, HeldProxy& proxy)
    {
        const auto requestsBefore = proxy.requests();

        {
            VstHost host (pluginPath);
            host.open();
            openEditor (host, parent);

            if (! proxy.waitForRequests (requestsBefore + 1, std::chrono::seconds (20)))
                throw std::runtime_error ("the update check's request does not reach the check's proxy");

            closeEditor (host);
        }

        if (! isLoaded (pluginPath))
            throw std::runtime_error ("the library unloads while its update check is still out");

        proxy.drop (true);
        waitForUnload (pluginPath);
        proxy.drop (false);
    }

    //==============================================================================
    void printCounts (const char* title, const std::vector<std::pair<std::string, HandleCounts>>& columns, int cycles)
    {
        std::set<std::string> types;

        for (const auto& column : columns)
            for (const auto& type : column.second)
                types.insert (type.first);

        std::printf ("%s\n%-16s", title, "handles");

        for (const auto& column : columns)
            std::printf (" %12s", column.first.c_str());

        std::printf (" %12s\n", "per cycle");

        const auto row = [&] (const std::string& name, const std::function<long (const HandleCounts&)>& count) {
            std::printf ("%-16s", name.c_str());

            for (const auto& column : columns)
                std::printf (" %12ld", count (column.second));

            const auto grown = count (columns.back().second) - count (columns[columns.size() - 2].second);
            std::printf (" %+12.2f\n", static_cast<double> (grown) / cycles);
        };

        for (const auto& type : types)
            row (type, [&type] (const HandleCounts& counts) { return countOf (counts, type); });

        row ("all handles", [] (const HandleCounts& counts) { return total (counts); });
        std::fflush (stdout);
    }

    /** One warm-up cycle, then the cycles whose handles and TLS slots are counted.
        True when no type of handle nor the slots in use are more numerous after
        them than after the warm-up. */
    bool countCycles (const char* name, int cycles, const HandleCounts& before, const std::function<void()>& oneCycle)
    {
        oneCycle();
        const auto warm = countHandlesAndTlsSlots();
        std::printf ("%s: the warm-up cycle %s\n", name, difference (before, warm).c_str());
        std::fflush (stdout);

        auto now = warm;

        for (int i = 1; i <= cycles; ++i)
        {
            oneCycle();
            const auto previous = now;
            now = countHandlesAndTlsSlots();
            std::printf ("%s: cycle %2d %s, since the warm-up %s\n", name, i, difference (previous, now).c_str(),
                         difference (warm, now).c_str());
            std::fflush (stdout);
        }

        printCounts (name, { { "before", before }, { "warm-up", warm }, { "after " + std::to_string (cycles), now } }, cycles);

        bool grew = false;

        for (const auto& type : now)
            grew = grew || type.second > countOf (warm, type.first);

        if (grew)
            std::printf ("%s: FAILED, %d cycles left %s handles or TLS slots that one did not\n", name, cycles,
                         difference (warm, now).c_str());

        return ! grew;
    }

    /** The check's own thread-local storage (the test host has some) is made
        before the first count, so that the figures hold the DLL's alone. */
    void makeOwnThreadLocalStorage()
    {
        thread_local volatile int touched = 0;
        touched = touched + 1;
    }

    int run (const std::string& pluginPath, int cycles, int editorCycles)
    {
        const Watchdog watchdog (std::chrono::seconds (30 + 3 * 2 * (cycles + editorCycles)), "the handle count check");

        makeOwnThreadLocalStorage();
        const auto start = countHandlesAndTlsSlots();
        pinImports (pluginPath);
        const auto pinned = countHandlesAndTlsSlots();
        std::printf ("the imports %s\n", difference (start, pinned).c_str());

        bool passed = countCycles ("load, open, close, unload", cycles, pinned, [&] { cycle (pluginPath); });

        {
            HostAudioThread audio;
            passed = countCycles ("the same, processing on a host audio thread", cycles, countHandlesAndTlsSlots(),
                                  [&] { cycleWithAudioThread (pluginPath, audio); })
                     && passed;
        }

        auto* const parent = createParentWindow();
        dispatchPendingMessages();

        passed = countCycles ("the same with the editor", editorCycles, countHandlesAndTlsSlots(),
                              [&] { cycleWithEditor (pluginPath, parent); })
                 && passed;

        {
            HeldProxy proxy;
            const auto* const proxyBefore = std::getenv ("http_proxy");
            setWinInetProxy (proxy.address());

            passed = countCycles ("the same, the update check outliving the host's unload", editorCycles,
                                  countHandlesAndTlsSlots(), [&] { cycleWithUpdateCheckOutlivingHost (pluginPath, parent, proxy); })
                     && passed;

            setWinInetProxy (proxyBefore != nullptr ? proxyBefore : "");
        }

        DestroyWindow (parent);
        std::printf ("%s\n", passed ? "no handles nor TLS slots grew with the cycles"
                                    : "some handles or TLS slots grew with the cycles: FAILED");
        std::fflush (stdout);
        return passed ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    try
    {
        const auto cycles = argc == 4 ? std::stoi (argv[2]) : 0;
        const auto editorCycles = argc == 4 ? std::stoi (argv[3]) : 0;

        if (cycles < 1 || editorCycles < 1)
        {
            std::fprintf (stderr, "usage: sarnith_handle_check <plugin> <cycles> <editor cycles>\n");
            return 2;
        }

        return run (argv[1], cycles, editorCycles);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "error: %s\n", e.what());
        return 1;
    }
}
