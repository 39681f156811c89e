/*
    The plug-in's window in a host window: opened and closed while audio runs,
    fed parameter changes from the host while open, and closed while a timer
    tick is still waiting in the event queue. Runs last: it needs a display.
*/

#include "BackgroundAudio.h"
#include "Check.h"
#include "EditorParentWindow.h"
#include "ProcessingProbe.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

#include <chrono>
#include <functional>
#include <thread>

namespace
{
    using namespace std::chrono_literals;

    constexpr int openCloseRounds = 20;
    constexpr int parameterRounds = 30;

    struct EditorSize
    {
        int width = 0, height = 0;
    };

    EditorSize editorSize (VstHost& host)
    {
        ERect* rect = nullptr;
        host.dispatch (effEditGetRect, 0, 0, &rect);

        if (rect == nullptr)
            return {};

        return { rect->right - rect->left, rect->bottom - rect->top };
    }

    bool openEditor (VstHost& host, EditorParentWindow& window)
    {
        return host.dispatch (effEditOpen, 0, 0, window.handle()) != 0;
    }

    void closeEditor (VstHost& host) { host.dispatch (effEditClose); }

    // A host's GUI thread: its own events, then the plug-in's idle call, about 100 times a second.
    void idleFor (VstHost& host, EditorParentWindow& window, std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;

        while (std::chrono::steady_clock::now() < end)
        {
            window.dispatchEvents();
            host.dispatch (effEditIdle);
            std::this_thread::sleep_for (10ms);
        }
    }

    std::unique_ptr<VstHost> openPluginWithEditor (Check& check, const ValidatorSettings& settings)
    {
        auto host = openPlugin (settings);
        check.expect ((host->effect().flags & effFlagsHasEditor) != 0, "the plug-in announces no editor");
        return host;
    }

    void openIntoHostWindow (Check& check, const ValidatorSettings& settings)
    {
        auto host = openPluginWithEditor (check, settings);
        const auto size = editorSize (*host);
        check.expect (size.width > 0 && size.height > 0, "effEditGetRect gave no size before opening");

        EditorParentWindow window (std::max (size.width, 1), std::max (size.height, 1));

        for (int round = 0; round < 3; ++round)
        {
            const auto where = "round " + std::to_string (round);
            check.expect (openEditor (*host, window), where + ": effEditOpen failed");
            idleFor (*host, window, 300ms);

            const auto openSize = editorSize (*host);
            check.expect (openSize.width == size.width && openSize.height == size.height,
                          where + ": the editor's size changed to " + std::to_string (openSize.width) + "x"
                              + std::to_string (openSize.height));
            check.expect (window.childWindowCount() > 0, where + ": no window appeared inside the host window");

            closeEditor (*host);
            idleFor (*host, window, 100ms);
            check.expect (window.childWindowCount() == 0, where + ": the editor's window stayed after effEditClose");
        }

        check.note ("editor size " + std::to_string (size.width) + "x" + std::to_string (size.height));
    }

    void openCloseWhileAudioRuns (Check& check, const ValidatorSettings& settings)
    {
        auto host = openPluginWithEditor (check, settings);
        const auto size = editorSize (*host);
        EditorParentWindow window (std::max (size.width, 1), std::max (size.height, 1));
        startProcessing (*host, 48000.0, 32, Precision::float32);

        BackgroundAudio audio (*host, settings.seed);

        for (int round = 0; round < openCloseRounds; ++round)
        {
            check.expect (openEditor (*host, window), "round " + std::to_string (round) + ": effEditOpen failed");
            idleFor (*host, window, 70ms);
            closeEditor (*host);
            idleFor (*host, window, 10ms);
        }

        audio.stopAndReport (check, "audio while the editor opened and closed " + std::to_string (openCloseRounds) + " times");
    }

    // A host that sets a parameter expects to read back what it set: an editor
    // that polls its controls must not write them back, nor report the change
    // to the host as if the user had made it.
    void hostChangesWhileOpen (Check& check, const ValidatorSettings& settings)
    {
        auto host = openPluginWithEditor (check, settings);
        const auto size = editorSize (*host);
        EditorParentWindow window (std::max (size.width, 1), std::max (size.height, 1));
        std::mt19937 random (settings.seed);

        check.expect (openEditor (*host, window), "effEditOpen failed");
        idleFor (*host, window, 200ms);
        host->setRecordingHostCalls (true);
        host->clearHostCalls();

        for (int round = 0; round < parameterRounds; ++round)
        {
            const auto set = randomiseParameters (*host, random);
            idleFor (*host, window, 60ms);
            const auto after = parameterValues (*host);

            for (size_t p = 0; p < set.size(); ++p)
                check.expect (after[p] == set[p], "round " + std::to_string (round) + ": parameter " + std::to_string (p)
                                                      + " set to " + std::to_string (set[p]) + " by the host reads "
                                                      + std::to_string (after[p]) + " once the editor has polled");
        }

        const VstInt32 userEditOpcodes[] { audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit };

        for (const auto opcode : userEditOpcodes)
            check.expect (host->hostCalls (opcode).empty(),
                          "the editor reported host-made changes back to the host (opcode " + std::to_string (opcode) + ")");

        host->setRecordingHostCalls (false);

        // And automation from the audio thread, sub-block by sub-block, while the window shows it.
        startProcessing (*host, 48000.0, 32, Precision::float32);
        BackgroundAudio audio (*host, settings.seed);
        idleFor (*host, window, 1000ms);
        closeEditor (*host);
        audio.stopAndReport (check, "audio automated while the editor was open");
    }

    void closeWithTickPending (Check& check, const ValidatorSettings& settings)
    {
        std::mt19937 random (settings.seed);

        for (int round = 0; round < 6; ++round)
        {
            auto host = openPluginWithEditor (check, settings);
            const auto size = editorSize (*host);
            EditorParentWindow window (std::max (size.width, 1), std::max (size.height, 1));

            check.expect (openEditor (*host, window), "effEditOpen failed");
            idleFor (*host, window, 120ms);
            randomiseParameters (*host, random);

            // No idle calls for longer than the editor's timer interval: its
            // tick is due and waits in the queue when the window goes.
            std::this_thread::sleep_for (150ms);

            if (round % 2 == 0)
            {
                closeEditor (*host);
                idleFor (*host, window, 150ms);
                check.expect (openEditor (*host, window), "effEditOpen after a close with a pending tick failed");
                idleFor (*host, window, 60ms);
                closeEditor (*host);
            }

            // Odd rounds close the effect with the window still open, leaving the
            // queue to whatever runs it after the host stops idling.
            host->close();
            std::this_thread::sleep_for (20ms);
        }

        // Whatever the closed instances left behind reaches a new one.
        auto host = openPluginWithEditor (check, settings);
        const auto size = editorSize (*host);
        EditorParentWindow window (std::max (size.width, 1), std::max (size.height, 1));
        check.expect (openEditor (*host, window), "effEditOpen on a new instance failed");
        idleFor (*host, window, 150ms);
        closeEditor (*host);
    }
}

void runEditorChecks (ValidatorReport& report, const ValidatorSettings& settings)
{
    const std::vector<std::string> names {
        "editor: opens into the host window and closes again",
        "editor: opened and closed while audio runs on another thread",
        "editor: parameter changes from the host while it is open",
        "editor: closed with a timer tick pending"
    };

    const auto reason = EditorParentWindow::unavailableReason();

    if (! reason.empty())
    {
        for (const auto& name : names)
            report.skip (name, reason);

        return;
    }

    // Window-system errors are reported, not failed: a window manager-less
    // server such as Xvfb lacks atoms that toolkits ask for.
    const auto withProtocolErrors = [] (const std::function<void (Check&)>& body) {
        return [body] (Check& check) {
            body (check);
            const auto errors = EditorParentWindow::takeProtocolErrors();

            if (! errors.empty())
                check.note (errors);
        };
    };

    report.run (names[0], withProtocolErrors ([&] (Check& check) { openIntoHostWindow (check, settings); }));
    report.run (names[1], withProtocolErrors ([&] (Check& check) { openCloseWhileAudioRuns (check, settings); }));
    report.run (names[2], withProtocolErrors ([&] (Check& check) { hostChangesWhileOpen (check, settings); }));
    report.run (names[3], withProtocolErrors ([&] (Check& check) { closeWithTickPending (check, settings); }));
}
