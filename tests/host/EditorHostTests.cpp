/*
    The plug-in window through the built binary, as a Linux VST 2.4 host drives
    it: the editor embedded into the host's X window with effEditOpen, kept alive
    by effEditIdle from the host's GUI thread (JUCE's wrapper then makes that
    thread its message thread), and closed with effEditClose, also while another
    thread processes audio. The process keeps Xlib's default error handler: any
    X error the plug-in causes ends it, as it would end a host.
*/

#include "EditorIdling.h"
#include "HostWindow.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    constexpr int enableIndex = 0;

    struct WindowedPlugin : ::testing::Test
    {
        // The host's window first, as hosts make it before they open a plug-in's.
        HostWindow window { 480, 640 };
        VstHost host { SARNITH_PLUGIN_PATH };

        void SetUp() override
        {
            host.open();
            host.setSampleRate (48000.0f);
            host.setBlockSize (256);
        }

        std::pair<int, int> editorRectSize()
        {
            ERect* rect = nullptr;
            const auto result = host.dispatch (effEditGetRect, 0, 0, &rect);

            if (result == 0 || rect == nullptr)
                return { 0, 0 };

            return { rect->right - rect->left, rect->bottom - rect->top };
        }

        bool openEditor() { return host.dispatch (effEditOpen, 0, 0, window.handle()) != 0; }
        void closeEditor() { host.dispatch (effEditClose); }
    };

    using EditorInHostWindow = WindowedPlugin;
}

TEST_F (EditorInHostWindow, ReportsItsSizeAndEmbedsAWindowOfThatSize)
{
    EXPECT_EQ (editorRectSize(), std::make_pair (360, 580));

    ASSERT_TRUE (openEditor());
    ASSERT_TRUE (idleUntil (host, [this] { const auto c = window.children(); return c.size() == 1 && c[0].viewable; }));

    const auto children = window.children();
    ASSERT_EQ (children.size(), 1u);
    EXPECT_EQ (children[0].width, 360);
    EXPECT_EQ (children[0].height, 580);
    EXPECT_TRUE (children[0].viewable);
    EXPECT_EQ (editorRectSize(), std::make_pair (360, 580));

    closeEditor();
    EXPECT_TRUE (window.children().empty());
}

TEST_F (EditorInHostWindow, OpensAndClosesRepeatedly)
{
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ (editorRectSize(), std::make_pair (360, 580)) << "opening " << i;
        ASSERT_TRUE (openEditor()) << "opening " << i;

        // Some closings come before the editor's first poll, some after several.
        idleFor (host, std::chrono::milliseconds (i % 3 == 0 ? 0 : 20 * (i % 5)));
        EXPECT_EQ (window.children().size(), 1u) << "opening " << i;

        closeEditor();
    }

    idleFor (host, std::chrono::milliseconds (50));
    EXPECT_TRUE (window.children().empty());
}

TEST_F (EditorInHostWindow, OpensAndClosesWhileAnotherThreadProcessesAudio)
{
    host.resume();
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&] {
        std::vector<std::vector<float>> channels (2, std::vector<float> (256));
        int n = 0;

        while (running)
        {
            for (auto& channel : channels)
                for (auto& sample : channel)
                    sample = 0.3f * std::sin (0.05f * static_cast<float> (n++));

            // Hosts automate from their audio thread; the editor's poll reads the
            // same parameters on the GUI thread.
            host.setParameter (2, static_cast<float> (blocks % 100) / 100.0f);
            host.setParameter (1, (blocks / 10) % 2 == 0 ? 0.0f : 1.0f);
            host.process (channels);

            for (const auto& channel : channels)
                for (const auto sample : channel)
                    if (! std::isfinite (sample))
                        allFinite = false;

            ++blocks;
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE (openEditor());
        idleFor (host, std::chrono::milliseconds (10 * (i % 6)));
        closeEditor();
    }

    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (allFinite);
    EXPECT_TRUE (window.children().empty());
}

TEST_F (EditorInHostWindow, ClickingTheEnableSwitchAutomatesInsideAnEditGesture)
{
    ASSERT_EQ (host.getParameter (enableIndex), 1.0f);
    ASSERT_TRUE (openEditor());
    ASSERT_TRUE (idleUntil (host, [this] { const auto c = window.children(); return c.size() == 1 && c[0].viewable; }));
    idleFor (host, std::chrono::milliseconds (100));

    const auto children = window.children();
    ASSERT_EQ (children.size(), 1u);
    host.clearHostCalls();

    // The middle of the Enable lamp, in the editor's coordinates.
    window.click (children[0].id, 76, 99);
    EXPECT_TRUE (idleUntil (host, [this] { return ! host.hostCalls (audioMasterEndEdit).empty(); }));
    idleFor (host, std::chrono::milliseconds (50));

    std::vector<std::pair<VstInt32, VstInt32>> editCalls;
    float automatedValue = -1.0f;

    for (const auto& call : host.hostCalls())
    {
        if (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterEndEdit || call.opcode == audioMasterAutomate)
            editCalls.emplace_back (call.opcode, call.index);

        if (call.opcode == audioMasterAutomate)
            automatedValue = call.opt;
    }

    const std::vector<std::pair<VstInt32, VstInt32>> expected {
        { audioMasterBeginEdit, enableIndex }, { audioMasterAutomate, enableIndex }, { audioMasterEndEdit, enableIndex }
    };
    EXPECT_EQ (editCalls, expected);
    EXPECT_EQ (automatedValue, 0.0f);
    EXPECT_EQ (host.getParameter (enableIndex), 0.0f);

    closeEditor();
}

// Hosts close the effect with its window still open. Each round a new
// instance; some close before the editor's first timer tick, some after.
TEST (EditorClosedWithTheEffect, HundredTimesInARow)
{
    HostWindow window { 480, 640 };

    for (int round = 0; round < 100; ++round)
    {
        VstHost host { SARNITH_PLUGIN_PATH };
        host.open();
        ASSERT_NE (host.dispatch (effEditOpen, 0, 0, window.handle()), 0) << "round " << round;

        for (int idle = 0; idle < round % 4; ++idle)
        {
            host.dispatch (effEditIdle);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        host.close();
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! window.children().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_TRUE (window.children().empty());
}
