/*
    The editor through the binary where hosts differ most: the content scale a
    host sets through effVendorSpecific, and an effect closed from a thread
    other than the GUI thread while that thread runs another instance's editor.
    Xlib's default error handler stays in place: an X error ends the process.
*/

#include "HostWindow.h"
#include "VstHost.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

namespace
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;

    // Well under a second in a plain build; sanitizers slow painting several times.
    constexpr auto promptly = 1s * SARNITH_SLOWDOWN;

    constexpr VstInt32 fourCharacters (const char (&code)[5])
    {
        return static_cast<VstInt32> ((static_cast<unsigned> (code[0]) << 24) | (static_cast<unsigned> (code[1]) << 16)
                                      | (static_cast<unsigned> (code[2]) << 8) | static_cast<unsigned> (code[3]));
    }

    VstIntPtr setContentScale (VstHost& host, float scale)
    {
        return host.dispatch (effVendorSpecific, fourCharacters ("PreS"), fourCharacters ("AeCs"), nullptr, scale);
    }

    std::pair<int, int> editorSize (VstHost& host)
    {
        ERect* rect = nullptr;

        if (host.dispatch (effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
            return { 0, 0 };

        return { rect->right - rect->left, rect->bottom - rect->top };
    }

    // The longest a single call took.
    template <typename Call>
    Clock::duration slowest (int times, Call&& call)
    {
        Clock::duration longest {};

        for (int i = 0; i < times; ++i)
        {
            const auto start = Clock::now();
            call();
            longest = std::max (longest, Clock::now() - start);
            std::this_thread::sleep_for (5ms);
        }

        return longest;
    }
}

TEST (EditorContentScale, SaneFactorsScaleTheWindowAndOthersCannotHangOrKillTheHost)
{
    struct Case
    {
        const char* name;
        float factor;
        std::pair<int, int> size;  // then effEditGetRect answers this
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    // Each from a window at 1. What cannot be a scale changes nothing; what no
    // screen shows is limited to four times the window.
    const Case cases[] {
        { "1.25", 1.25f, { 450, 725 } },
        { "1.5", 1.5f, { 540, 870 } },
        { "2", 2.0f, { 720, 1160 } },
        { "0", 0.0f, { 360, 580 } },
        { "negative", -2.0f, { 360, 580 } },
        { "NaN", nan, { 360, 580 } },
        { "infinite", infinity, { 360, 580 } },
        { "8", 8.0f, { 1440, 2320 } },
        { "40", 40.0f, { 1440, 2320 } },
        { "1000", 1000.0f, { 1440, 2320 } },
    };

#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "one thread painting up to 16 times the pixels: ThreadSanitizer takes minutes and has no race to see";
#endif

    HostWindow window { 480, 640 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Watchdog watchdog (30s, std::string ("content scale ") + c.name);

        VstHost host { SARNITH_PLUGIN_PATH };
        host.open();
        ASSERT_NE (host.dispatch (effEditOpen, 0, 0, window.handle()), 0);
        host.dispatch (effEditIdle);

        const auto scaling = slowest (1, [&] { setContentScale (host, c.factor); });
        const auto idling = slowest (20, [&] { host.dispatch (effEditIdle); });

        std::printf ("[ figures  ] content scale %s: the call %.0f ms, the slowest idle after it %.0f ms\n", c.name,
                     std::chrono::duration<double, std::milli> (scaling).count(),
                     std::chrono::duration<double, std::milli> (idling).count());
        EXPECT_LT (scaling, promptly);
        EXPECT_LT (idling, promptly);
        EXPECT_EQ (editorSize (host), c.size);

        host.dispatch (effEditClose);
    }
}

// Hosts such as those that tear down on a worker thread close an effect there
// while their GUI thread goes on idling the other instances' editors: on Linux
// all of them share one message loop.
TEST (EditorClosedFromAnotherThread, WhileTheGuiThreadIdlesAnotherEditor)
{
    const Watchdog watchdog (120s, "closing from a worker thread");
    HostWindow windowA { 480, 640 };
    HostWindow windowB { 480, 640 };

    VstHost other { SARNITH_PLUGIN_PATH };
    other.open();
    ASSERT_NE (other.dispatch (effEditOpen, 0, 0, windowB.handle()), 0);

    for (int round = 0; round < 30; ++round)
    {
        auto closing = std::make_unique<VstHost> (SARNITH_PLUGIN_PATH);
        closing->open();
        ASSERT_NE (closing->dispatch (effEditOpen, 0, 0, windowA.handle()), 0) << "round " << round;

        for (int idle = 0; idle < round % 3; ++idle)
            closing->dispatch (effEditIdle);

        std::atomic<bool> closed { false };
        std::thread worker ([&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (round % 7));
            closing->close();
            closed = true;
        });

        while (! closed)
            other.dispatch (effEditIdle);

        worker.join();
        closing.reset();
        other.dispatch (effEditIdle);
    }

    other.dispatch (effEditClose);
    EXPECT_TRUE (windowA.children().empty());
}
