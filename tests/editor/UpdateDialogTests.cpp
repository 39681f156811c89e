/*
    The dialog that offers a newer version before the About box: when it comes,
    its texts, the home page its first button opens (through a browser that only
    records), the About box that any other answer leads to, and the editor
    closing while either shows.
*/

#include "ChildProcesses.h"
#include "DialogTestSupport.h"

#include <cstdlib>
#include <string>

using namespace dialog_test;

namespace
{
    // Decodes the literal's bytes as UTF-8, so the Japanese texts compare equal to what the dialog
    // shows.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    struct DialogTexts
    {
        juce::String title;
        juce::String message;
        std::vector<DialogButton> buttons;
    };

    const DialogTexts english { "New Sarnith is released",
                                "Do you want to get the new version ? ",
                                { { 1, "Yes, open the webpage" }, { 2, "No, check later" } } };

    const DialogTexts japanese { utf8 ("新しいバージョンのSarnithがリリースされています"),
                                 utf8 ("Webサイトから新しいバージョンを入手しますか？ "),
                                 { { 1, utf8 ("はい") }, { 2, utf8 ("いいえ") } } };

    // Runs after the base SetUp, so every test in this fixture starts with an update known.
    struct UpdateDialog : EditorWithDialogs
    {
        void SetUp() override
        {
            EditorWithDialogs::SetUp();
            setUpdateAvailable();
        }

        /** The About box's title and message for this language without an update. */
        std::pair<juce::String, juce::String> plainAboutTexts (const juce::String& language)
        {
            // Clears the flag so the logo opens the plain About box. The flag is set again before
            // returning, leaving the state as SetUp made it.
            EditorTestAccess::updateCheckState (*editor).updateAvailable = false;
            useDisplayLanguage (language);
            clickLogo();
            std::pair<juce::String, juce::String> texts;

            // The pair stays empty if no About box opened; the caller asserts that the title is
            // not empty.
            if (isOpen (aboutWindow()))
                texts = { aboutWindow()->getName(), messageOf (*aboutWindow()) };

            dismissAboutBox();
            setUpdateAvailable();
            return texts;
        }

        // Uses EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions
        // that return void.
        juce::AlertWindow& openDialog()
        {
            clickNotice();
            EXPECT_TRUE (isOpen (updateWindow()));
            return *updateWindow();
        }
    };
}

TEST_F (UpdateDialog, TextsFollowTheDisplayLanguageOfEachClick)
{
    // "ja" and "ja-JP" both select Japanese, while "JA-JP" gets English, so the match is
    // case-sensitive. An empty language falls back to English.
    const std::pair<const char*, const DialogTexts*> cases[] = {
        { "ja", &japanese },
        { "ja-JP", &japanese },
        { "JA-JP", &english },
        { "en-US", &english },
        { "zh-CN", &english },
        { "", &english },
    };

    for (const auto& [language, expected] : cases)
    {
        SCOPED_TRACE (language);
        useDisplayLanguage (language);
        auto& dialog = openDialog();

        EXPECT_EQ (dialog.getName(), expected->title);
        EXPECT_EQ (messageOf (dialog), expected->message);
        EXPECT_EQ (buttonsOf (dialog), expected->buttons);
        EXPECT_EQ (dialog.getAlertType(), juce::MessageBoxIconType::WarningIcon);
        // A null parent means the dialog shows as its own top-level window, not inside the editor.
        EXPECT_EQ (dialog.getParentComponent(), nullptr);

        // Escape leads on to the About box, which is dismissed so that the next iteration's click
        // opens the dialog afresh.
        press (dialog, juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (pumpUntil ([this] { return isOpen (aboutWindow()); }));
        dismissAboutBox();
    }
}

TEST_F (UpdateDialog, ComesInsteadOfTheAboutBoxFromTheLogoAndTheNotice)
{
    // Pointers to members let the logo and the notice run through the same body.
    for (const auto& [name, click] : { std::pair<const char*, void (EditorWithDialogs::*)()> { "logo", &EditorWithDialogs::clickLogo },
                                       { "notice", &EditorWithDialogs::clickNotice } })
    {
        SCOPED_TRACE (name);
        // Capturing the About pointer before the click shows that the click opened no About box of
        // its own.
        const auto* aboutBefore = aboutWindow();
        (this->*click)();

        EXPECT_TRUE (isOpen (updateWindow()));
        EXPECT_EQ (aboutWindow(), aboutBefore);

        requestClose (*updateWindow());
        ASSERT_TRUE (pumpUntil ([this] { return isOpen (aboutWindow()); }));
        dismissAboutBox();
    }
}

TEST_F (UpdateDialog, FirstButtonOpensTheHomePageAndNothingElse)
{
    auto& dialog = openDialog();

    clickButton (dialog, 1);
    // The dialog's result arrives asynchronously: pump until it hides, then settle before the
    // recorded pages are counted.
    ASSERT_TRUE (pumpUntil ([&] { return ! dialog.isVisible(); }));
    settle();

    ASSERT_EQ (pagesOpened->size(), 1u);
    EXPECT_EQ (pagesOpened->front().toString (true), juce::String ("https://") + SARNITH_HOMEPAGE_HOST + "/");
    EXPECT_FALSE (dialog.isVisible());
    // After answering, updateWindow() still refers to the same hidden dialog, and no About box has
    // been made.
    EXPECT_EQ (updateWindow(), &dialog);
    EXPECT_EQ (aboutWindow(), nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);

    // The update stays known: the notice stays, and the next click offers it again.
    editor->timerCallback();
    EXPECT_TRUE (editor_test::noticeOf (*editor).isVisible());
    EXPECT_TRUE (EditorTestAccess::updateCheckState (*editor).updateAvailable.load());

    // The SafePointer turns null once the answered dialog is deleted, so the next click must
    // replace it rather than show it again; no second page may be opened.
    const juce::Component::SafePointer<juce::AlertWindow> answered (&dialog);
    clickLogo();
    EXPECT_TRUE (isOpen (updateWindow()));
    EXPECT_EQ (answered, nullptr);
    EXPECT_EQ (pagesOpened->size(), 1u);
}

TEST_F (UpdateDialog, EveryOtherAnswerShowsTheAboutBoxWithItsUsualTexts)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::AlertWindow&)> answer;
    };

    const Case cases[] = {
        { "second button", [] (juce::AlertWindow& dialog) { clickButton (dialog, 2); } },
        { "Escape", [] (juce::AlertWindow& dialog) { press (dialog, juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "close request", [] (juce::AlertWindow& dialog) { requestClose (dialog); } },
    };

    for (const auto* language : { "en-US", "ja-JP" })
    {
        // Read with the flag off, so these are the texts the About box shows when no update is
        // involved.
        const auto expected = plainAboutTexts (language);
        ASSERT_TRUE (expected.first.isNotEmpty());

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (language) + ", " + c.name);
            auto& dialog = openDialog();

            c.answer (dialog);

            ASSERT_TRUE (pumpUntil ([this] { return isOpen (aboutWindow()); }));
            EXPECT_FALSE (dialog.isVisible());
            EXPECT_EQ (updateWindow(), &dialog);
            EXPECT_EQ (aboutWindow()->getName(), expected.first);
            EXPECT_EQ (messageOf (*aboutWindow()), expected.second);
            // The About box has a single button, with result 1 and the text "  OK  ", and no icon.
            EXPECT_EQ (buttonsOf (*aboutWindow()), (std::vector<DialogButton> { { 1, "  OK  " } }));
            EXPECT_EQ (aboutWindow()->getAlertType(), juce::MessageBoxIconType::NoIcon);

            // It ends as the About box always does, and the flag stays set.
            clickButton (*aboutWindow(), 1);
            // Pumps until the box hides, then checks that nothing is still modal and that
            // answering did not clear the flag.
            ASSERT_TRUE (pumpUntil ([this] { return ! aboutWindow()->isVisible(); }));
            EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
            EXPECT_TRUE (EditorTestAccess::updateCheckState (*editor).updateAvailable.load());
        }
    }

    EXPECT_TRUE (pagesOpened->empty());
}

TEST_F (UpdateDialog, TheEditorMayCloseWhileTheDialogShows)
{
    // The SafePointer lets the test observe the dialog being deleted without touching a deleted
    // object.
    const juce::Component::SafePointer<juce::AlertWindow> dialog (&openDialog());

    // The dialog goes with the editor, unanswered: no About box, no browser.
    editor.reset();
    EXPECT_EQ (dialog, nullptr);
    settle();

    EXPECT_TRUE (pagesOpened->empty());
}

TEST_F (UpdateDialog, TheEditorMayCloseWhileTheAboutBoxAfterItShows)
{
    // Answering with the second button leads to the About box, which is still open when the editor
    // is destroyed.
    clickButton (openDialog(), 2);
    ASSERT_TRUE (pumpUntil ([this] { return isOpen (aboutWindow()); }));

    editor.reset();
    settle();

    EXPECT_TRUE (pagesOpened->empty());
}

TEST (HomePage, IsTheRootOfTheMakersWebSiteOverHttps)
{
    const auto page = HomePageOpener::homePage();

    // toString(true) includes any parameters, and the path is just "/", so getSubPath is empty.
    EXPECT_EQ (page.toString (true), juce::String ("https://") + SARNITH_HOMEPAGE_HOST + "/");
    EXPECT_EQ (page.getScheme(), "https");
    EXPECT_EQ (page.getDomain(), SARNITH_HOMEPAGE_HOST);
    EXPECT_EQ (page.getSubPath(), "");
}

#if JUCE_LINUX
TEST (HomePage, OpeningItLeavesNoProcessOfOursBehind)
{
    // A stand-in for the desktop's opener, found first on the PATH: it notes
    // the page it was given and ends, as xdg-open does once it has handed over.
    const juce::TemporaryFile folder;
    // TemporaryFile picks a unique path but creates nothing there, so the folder is made here.
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto opened = folder.getFile().getChildFile ("opened");
    const auto opener = folder.getFile().getChildFile ("xdg-open");
    // The script writes to a ".part" file and then renames it, so the "opened" file that the pump
    // waits for appears only once it is complete.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened.getFullPathName() + ".part\"\n"
                                                                                                           "mv \""
                                             + opened.getFullPathName() + ".part\" \"" + opened.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    // getenv may return null, in which case the empty string stands for no PATH.
    const std::string path = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    // Putting the folder first on PATH makes this script the one found under the name xdg-open.
    setenv ("PATH", (folder.getFile().getFullPathName().toStdString() + ":" + path).c_str(), 1);
    // No children exist before the call, so any child found afterwards was started by open().
    ASSERT_TRUE (childProcesses().empty());

    HomePageOpener().open();

    // Waits for the script's file, with 5000 as the bound, then compares the page it received.
    ASSERT_TRUE (pumpUntil ([&] { return opened.existsAsFile(); }, 5000));
    EXPECT_EQ (opened.loadFileAsString(), HomePageOpener::homePage().toString (true));

    // JUCE's own launcher leaves its shell here as a zombie for good.
    EXPECT_TRUE (pumpUntil ([] { return childProcesses().empty(); }, 2000)) << ::testing::PrintToString (childProcesses());

    // Restores PATH and removes the folder together with the script and the file it wrote.
    setenv ("PATH", path.c_str(), 1);
    folder.getFile().deleteRecursively();
}
#endif
