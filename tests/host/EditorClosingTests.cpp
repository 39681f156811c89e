/*
    Closing the plug-in window through the built binary as hosts do it, with a
    dialog of the plug-in showing: effEditClose and then, at once, the host's
    own window destroyed, or effClose. And what an open editor leaves of the
    host's process: its locale, and the language it finds in the environment.
    Any X error the plug-in causes ends the process (Xlib's default handler).
*/

#include "ChildProcesses.h"
#include "EditorIdling.h"
#include "HostWindow.h"
#include "LoopbackHttpServer.h"
#include "TopLevelWindows.h"
#include "UpdateCheckRedirect.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using namespace std::chrono_literals;

    const std::string hostTitle = HostWindow::title;

    // The logo area's middle, in the editor's coordinates: a click opens the About box.
    constexpr int logoX = 215;
    constexpr int logoY = 79;

    // Long enough for anything the plug-in would still do after a close: the
    // wrapper's deferred deletion ran 250 ms after it.
    constexpr auto afterClose = 400ms;

    std::string utf8 (const char* text) { return text; }

    // A point inside the red notice disc, away from its white mark.
    constexpr int noticeX = 336;
    constexpr int noticeY = 18;
    constexpr long noticeRed = 0xff0000;

    const std::string englishUpdateTitle = "New Sarnith is released";

    struct ClosingTheEditor : ::testing::Test
    {
        TopLevelWindows desktop;
        std::unique_ptr<HostWindow> window;
        std::unique_ptr<VstHost> host;

        // Each editor's update check asks this server, which knows of no newer
        // version unless a test says so: no test reaches out to the network.
        LoopbackHttpServer updateServer;

        void SetUp() override { redirectUpdateChecksTo (updateServer.baseAddress()); }
        void TearDown() override { redirectUpdateChecksTo ({}); }

        /** Waits until the update checks of this many editors have been answered, so that
            no worker of theirs still runs (and reads the environment) when a test changes it. */
        void waitForUpdateChecks (int editors)
        {
            ASSERT_TRUE (updateServer.waitForFinishedConnections (editors, 10s));
        }

        // The host's window first, as hosts make it before they open a plug-in's.
        void startHost()
        {
            window = std::make_unique<HostWindow> (480, 640);
            host = std::make_unique<VstHost> (SARNITH_PLUGIN_PATH);
            host->open();
        }

        /** The titles of the windows shown on the desktop other than the host's. */
        std::vector<std::string> dialogsShown() const
        {
            std::vector<std::string> titles;

            for (const auto& title : desktop.shownTitles())
                if (title != hostTitle)
                    titles.push_back (title);

            return titles;
        }

        void openEditor()
        {
            ASSERT_NE (host->dispatch (effEditOpen, 0, 0, window->handle()), 0);
            ASSERT_TRUE (idleUntil (*host, [this] { const auto c = window->children(); return c.size() == 1 && c[0].viewable; }));
        }

        /** Clicks the logo and waits for the About box; its title. */
        std::string openAboutBox()
        {
            window->click (window->children().at (0).id, logoX, logoY);

            if (! idleUntil (*host, [this] { return dialogsShown().size() == 1; }))
                return {};

            return dialogsShown().front();
        }

        /** effEditClose; the editor and every window of ours are gone when it returns. */
        void closeEditor()
        {
            host->dispatch (effEditClose);
            EXPECT_TRUE (window->children().empty());
            EXPECT_TRUE (dialogsShown().empty());
        }

        /** Windows mapped while the host goes on idling for a while. */
        std::vector<std::string> mappedAfterClose (bool hostStillIdles)
        {
            return desktop.mappedDuring (afterClose, [this, hostStillIdles] {
                if (hostStillIdles)
                    host->dispatch (effEditIdle);

                std::this_thread::sleep_for (5ms);
            });
        }
        /** What the host does at once after effEditClose. */
        enum class Then
        {
            destroyHostWindow,
            closeEffect
        };

        /** Twenty rounds of: the editor open with a dialog showing, effEditClose,
            then at once the host's next step. An answer of the dialog delivered
            late would show the About box, so nothing of ours may be mapped after
            the close. */
        template <typename OpenDialog>
        void closeWithDialogShowing (OpenDialog&& openDialog, const std::string& title, Then then)
        {
            for (int round = 0; round < 20; ++round)
            {
                SCOPED_TRACE ("round " + std::to_string (round));
                startHost();
                openEditor();
                ASSERT_EQ (openDialog(), title);
                desktop.forgetMapped();

                closeEditor();

                if (then == Then::closeEffect)
                    host->close();

                window.reset();

                EXPECT_TRUE (mappedAfterClose (then == Then::destroyHostWindow).empty());
                host.reset();
            }
        }
    };

    /** The update server, on loopback, says that a newer version exists. */
    struct ClosingTheEditorWithAnUpdate : ClosingTheEditor
    {
        void SetUp() override
        {
            LoopbackHttpServer::Reply newerVersion;
            newerVersion.status = 202;
            updateServer.setReply ("/Sarnith_update.php?v=1.0.0", newerVersion);
            ClosingTheEditor::SetUp();
        }

        /** Waits for the notice, clicks the logo and waits for the update dialog; its title. */
        std::string openUpdateDialog()
        {
            const auto editorWindow = window->children().at (0).id;

            if (! idleUntil (*host, [&] { return window->pixel (editorWindow, noticeX, noticeY) == noticeRed; }))
                return "no notice";

            return openAboutBox();
        }
    };

    /** Sets or unsets an environment variable for the test's life. */
    class EnvironmentVariable
    {
    public:
        EnvironmentVariable (const char* nameToSet, const char* value) : name (nameToSet)
        {
            if (const auto* old = std::getenv (name))
                previous = old;

            set (value);
        }

        ~EnvironmentVariable() { set (previous ? previous->c_str() : nullptr); }

        EnvironmentVariable (const EnvironmentVariable&) = delete;
        EnvironmentVariable& operator= (const EnvironmentVariable&) = delete;

    private:
        void set (const char* value)
        {
            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        const char* name;
        std::optional<std::string> previous;
    };

    std::string halfAsPrinted()
    {
        char text[32] = {};
        std::snprintf (text, sizeof (text), "%.3f", 0.5);
        return text;
    }

    /** A stand-in for the desktop's opener, first on the PATH while it lives: it
        notes the page it was given and ends, as xdg-open does once it has handed over. */
    class StandInOpener
    {
    public:
        StandInOpener()
        {
            char pattern[] = "/tmp/sarnith-opener-XXXXXX";
            folder = mkdtemp (pattern);
            const auto script = folder / "xdg-open";
            std::ofstream (script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << noted().string() << ".part\"\n"
                                   << "mv \"" << noted().string() << ".part\" \"" << noted().string() << "\"\n";
            chmod (script.c_str(), 0755);
            path.emplace ("PATH", (folder.string() + ":" + std::getenv ("PATH")).c_str());
        }

        ~StandInOpener()
        {
            path.reset();
            std::filesystem::remove_all (folder);
        }

        StandInOpener (const StandInOpener&) = delete;
        StandInOpener& operator= (const StandInOpener&) = delete;

        /** The page it was asked to open; empty until it has run. */
        std::string pageOpened() const
        {
            std::ifstream file (noted());
            return std::string (std::istreambuf_iterator<char> (file), {});
        }

    private:
        std::filesystem::path noted() const { return folder / "opened"; }

        std::filesystem::path folder;
        std::optional<EnvironmentVariable> path;
    };

    bool localeExists (const char* name)
    {
        const auto locale = newlocale (LC_ALL_MASK, name, nullptr);

        if (locale == nullptr)
            return false;

        freelocale (locale);
        return true;
    }
}

TEST_F (ClosingTheEditor, WithTheAboutBoxShowingWhileTheHostDestroysItsWindowAtOnce)
{
    closeWithDialogShowing ([this] { return openAboutBox(); }, "About Sarnith", Then::destroyHostWindow);
}

TEST_F (ClosingTheEditor, AndTheEffectWithNoIdleBetweenWhileTheAboutBoxShows)
{
    closeWithDialogShowing ([this] { return openAboutBox(); }, "About Sarnith", Then::closeEffect);
}

TEST_F (ClosingTheEditorWithAnUpdate, WithTheUpdateDialogShowingWhileTheHostDestroysItsWindowAtOnce)
{
    closeWithDialogShowing ([this] { return openUpdateDialog(); }, englishUpdateTitle, Then::destroyHostWindow);
}

TEST_F (ClosingTheEditorWithAnUpdate, AndTheEffectWithNoIdleBetweenWhileTheUpdateDialogShows)
{
    closeWithDialogShowing ([this] { return openUpdateDialog(); }, englishUpdateTitle, Then::closeEffect);
}

TEST_F (ClosingTheEditorWithAnUpdate, UpdateDialogSpeaksJapaneseInAJapaneseEnvironment)
{
    const EnvironmentVariable lcAll ("LC_ALL", nullptr), lcMessages ("LC_MESSAGES", nullptr), lang ("LANG", "ja_JP.UTF-8");

    startHost();
    openEditor();
    EXPECT_EQ (openUpdateDialog(), utf8 ("新しいバージョンのSarnithがリリースされています"));
    closeEditor();
    host.reset();
    waitForUpdateChecks (1);
}

TEST_F (ClosingTheEditorWithAnUpdate, OpeningTheHomePageLeavesNoProcessInTheHost)
{
    const StandInOpener opener;
    // The test's own X server is a child of this process.
    const auto childrenBefore = childProcesses();

    startHost();
    openEditor();
    ASSERT_EQ (openUpdateDialog(), englishUpdateTitle);

    // The dialog's first button, "Yes, open the webpage": the leftmost thing on
    // the row of buttons near its bottom, on the dialog's plain background.
    const auto dialog = desktop.shown().back();
    const auto row = static_cast<int> (static_cast<float> (dialog.height) * 0.95f) - 14;
    ASSERT_TRUE (idleUntil (*host, [&] { return desktop.pixel (dialog.id, 4, row) > 0; })) << "the dialog is never painted";
    const auto background = desktop.pixel (dialog.id, 4, row);
    int firstButton = 5;

    while (firstButton < dialog.width / 2 && desktop.pixel (dialog.id, firstButton, row) == background)
        ++firstButton;

    ASSERT_LT (firstButton, dialog.width / 2);
    window->click (dialog.id, firstButton + 6, row);

    ASSERT_TRUE (idleUntil (*host, [&] { return ! opener.pageOpened().empty(); }));
    EXPECT_EQ (opener.pageOpened(), std::string ("https://") + SARNITH_HOMEPAGE_HOST + "/");
    EXPECT_TRUE (dialogsShown().empty());

    // JUCE's own launcher leaves its shell here as a zombie for the host's life.
    // Told apart by pid and name: the server's state changes as it works.
    const auto newChildren = [&] {
        const auto identity = [] (const std::string& child) { return child.substr (0, child.rfind (')')); };
        std::vector<std::string> added;

        for (const auto& child : childProcesses())
            if (std::none_of (childrenBefore.begin(), childrenBefore.end(), [&] (auto& old) { return identity (old) == identity (child); }))
                added.push_back (child);

        return added;
    };

    EXPECT_TRUE (idleUntil (*host, [&] { return newChildren().empty(); })) << ::testing::PrintToString (newChildren());

    closeEditor();
    host.reset();
    waitForUpdateChecks (1);
}

TEST_F (ClosingTheEditor, LeavesTheHostsLocaleAsItWas)
{
    struct Case
    {
        const char* name;
        const char* hostLocale;  // null: the host never set one, so it runs in "C"
        const char* lcAll;
        const char* lang;
        const char* half;
    };

    // A German environment would give "0,500" to a host the editor switched to it.
    const Case cases[] = {
        { "C host, German environment", nullptr, "de_DE.UTF-8", nullptr, "0.500" },
        { "German host, Japanese environment", "de_DE.UTF-8", nullptr, "ja_JP.UTF-8", "0,500" },
    };

    for (const auto* name : { "de_DE.UTF-8", "ja_JP.UTF-8" })
        ASSERT_TRUE (localeExists (name)) << name << " is missing; tools/setup.sh --deps generates it";

    int editors = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const EnvironmentVariable lcAll ("LC_ALL", c.lcAll), lcMessages ("LC_MESSAGES", nullptr), lang ("LANG", c.lang);
        ASSERT_NE (std::setlocale (LC_ALL, c.hostLocale != nullptr ? c.hostLocale : "C"), nullptr);

        const std::string localeBefore = std::setlocale (LC_ALL, nullptr);
        ASSERT_EQ (halfAsPrinted(), c.half);

        startHost();
        openEditor();
        EXPECT_FALSE (openAboutBox().empty());
        closeEditor();
        host->close();

        EXPECT_EQ (std::setlocale (LC_ALL, nullptr), localeBefore);
        EXPECT_EQ (halfAsPrinted(), c.half);

        host.reset();
        window.reset();
        std::setlocale (LC_ALL, "C");
        waitForUpdateChecks (++editors);
    }
}

TEST_F (ClosingTheEditor, AboutBoxSpeaksTheLanguageTheEnvironmentNamesForMessages)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::string title;
    };

    const auto japanese = utf8 ("Sarnithについて");
    const Case cases[] = {
        { nullptr, nullptr, "ja_JP.UTF-8", japanese },
        { nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", japanese },
        { "de_DE.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", "About Sarnith" },
        { nullptr, nullptr, "de_DE.UTF-8", "About Sarnith" },
    };

    int editors = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.lcAll ? c.lcAll : "-") + " / " + (c.lcMessages ? c.lcMessages : "-") + " / " + (c.lang ? c.lang : "-"));
        const EnvironmentVariable lcAll ("LC_ALL", c.lcAll), lcMessages ("LC_MESSAGES", c.lcMessages), lang ("LANG", c.lang);

        startHost();
        openEditor();
        EXPECT_EQ (openAboutBox(), c.title);
        closeEditor();

        host.reset();
        window.reset();
        waitForUpdateChecks (++editors);
    }
}
