/*
    The editor as the processor builds it: its controls and their settings, its
    state before and after the first poll, the display-language typeface, and
    surviving many openings and closings.
*/

#include "EditorTestSupport.h"

#include "CustomLookAndFeel_BeatBtn.h"
#include "CustomLookAndFeel_BypassBtn.h"
#include "CustomLookAndFeel_MainSlider.h"
#include "CustomLookAndFeel_NoticationBtn.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>

using namespace editor_test;

namespace
{
    // Builds an editor that is never put on the desktop; its timer still runs while a test
    // dispatches messages.
    struct NewEditor : ::testing::Test
    {
        SarnithAudioProcessor processor;
        std::unique_ptr<SarnithAudioProcessorEditor> editor = std::make_unique<SarnithAudioProcessorEditor> (processor);
    };

    template <typename Expected>
    bool carries (juce::Component& component)
    {
        // getLookAndFeel falls back to the parent's or the default when the component has none, so
        // this checks what the component actually draws with.
        return dynamic_cast<Expected*> (&component.getLookAndFeel()) != nullptr;
    }
}

TEST (EditorCreation, TheProcessorMakesANewEditorEachTime)
{
    SarnithAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    const std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    const std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());

    EXPECT_NE (dynamic_cast<SarnithAudioProcessorEditor*> (first.get()), nullptr);
    // Different addresses show that each call builds a new editor rather than returning one held
    // by the processor.
    EXPECT_NE (first.get(), second.get());
    // AudioProcessorEditor's processor member refers back to the processor that made it.
    EXPECT_EQ (&first->processor, &processor);
}

TEST_F (NewEditor, HasTheFixedSizeAndTheControlsInOrder)
{
    EXPECT_EQ (editor->getWidth(), 360);
    EXPECT_EQ (editor->getHeight(), 580);
    EXPECT_FALSE (editor->isResizable());

    std::vector<juce::String> names;
    // Children come in z-order, back to front.
    for (auto* child : editor->getChildren())
        names.push_back (child->getName());

    // Back to front: the parameter walk meets Enable, Beat, Amount; then the notice and the logo.
    EXPECT_EQ (names, (std::vector<juce::String> { "Enable", "Beat", "Amount", "", "logo" }));
    // Index 3 is the nameless child; this ties it to what noticeOf finds.
    EXPECT_EQ (editor->getChildComponent (3), &noticeOf (*editor));
}

TEST_F (NewEditor, ControlsCarryTheirLookAndFeelsAndCursor)
{
    EXPECT_TRUE (carries<CustomLookAndFeel_MainSlider> (knobOf (*editor)));
    EXPECT_TRUE (carries<CustomLookAndFeel_BypassBtn> (enableSwitchOf (*editor)));
    EXPECT_TRUE (carries<CustomLookAndFeel_BeatBtn> (beatSwitchOf (*editor)));
    EXPECT_TRUE (carries<CustomLookAndFeel_NoticationBtn> (noticeOf (*editor)));
    // The logo sets no look-and-feel of its own and so draws with JUCE's default.
    EXPECT_EQ (&logoOf (*editor).getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    for (auto* control : { static_cast<juce::Component*> (&enableSwitchOf (*editor)),
                           static_cast<juce::Component*> (&beatSwitchOf (*editor)),
                           static_cast<juce::Component*> (&noticeOf (*editor)),
                           static_cast<juce::Component*> (&logoOf (*editor)) })
        EXPECT_EQ (control->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor))
            << control->getName();
}

TEST_F (NewEditor, KnobIsAFilmStripRotaryWithoutTextBox)
{
    auto& knob = knobOf (*editor);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.001);
    // 300 pixels of drag cover the whole 0 to 1 range, so one pixel moves it about 0.0033, above
    // the 0.001 interval.
    EXPECT_EQ (knob.getMouseDragSensitivity(), 300);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.getSliderSnapsToMousePosition());

    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    // A double-click puts the knob back to 0.
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.0);
}

TEST_F (NewEditor, StartsWithSwitchesOnKnobAtZeroAndNoticeHidden)
{
    // The parameters say otherwise (Beat off, Amount 0.7): nothing is read before the first poll.
    ASSERT_FALSE (processor.beatParameter->get());
    // ASSERT so the rest is skipped if the processor's defaults differ from what the test depends
    // on.
    ASSERT_FLOAT_EQ (processor.amountParameter->get(), 0.7f);

    EXPECT_TRUE (enableSwitchOf (*editor).getToggleState());
    EXPECT_TRUE (beatSwitchOf (*editor).getToggleState());
    EXPECT_EQ (knobOf (*editor).getValue(), 0.0);
    EXPECT_FALSE (noticeOf (*editor).isVisible());

    for (auto* child : { static_cast<juce::Component*> (&enableSwitchOf (*editor)),
                         static_cast<juce::Component*> (&beatSwitchOf (*editor)),
                         static_cast<juce::Component*> (&knobOf (*editor)),
                         static_cast<juce::Component*> (&logoOf (*editor)) })
        EXPECT_TRUE (child->isVisible()) << child->getName();
}

TEST_F (NewEditor, AfterOnePeriodTheControlsShowTheParameters)
{
    // The knob leaving 0 marks the first poll; the other controls are read only after it.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return knobOf (*editor).getValue() != 0.0; }));

    EXPECT_TRUE (enableSwitchOf (*editor).getToggleState());
    EXPECT_FALSE (beatSwitchOf (*editor).getToggleState());
    EXPECT_DOUBLE_EQ (knobOf (*editor).getValue(), 0.7);  // on the knob's 0.001 grid
    EXPECT_FALSE (noticeOf (*editor).isVisible());
}

//==============================================================================
TEST (DisplayLanguageTypeface, FirstTwoCharactersDecideExactly)
{
    struct Case
    {
        const char* language;
        const char* typeface;
    };

    // A face is chosen when the first two characters are exactly lower-case zh or ja: case counts,
    // anything after them does not, as jazz shows, and strings shorter than two characters get
    // none.
    const Case cases[] = {
        { "zh", "Microsoft YaHei UI" },
        { "zh-CN", "Microsoft YaHei UI" },
        { "zh-TW", "Microsoft YaHei UI" },
        { "ja", "Meiryo UI" },
        { "ja-JP", "Meiryo UI" },
        { "jazz", "Meiryo UI" },
        { "JA-JP", "" },
        { "ZH-CN", "" },
        { "Ja", "" },
        { "en-US", "" },
        { "j", "" },
        { "", "" },
        // What JUCE reports on Linux, where the locale names languages in full.
        { "Japanese-Japan", "" },
        { "Chinese-China", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SarnithAudioProcessorEditor::sansSerifTypefaceFor (c.language), juce::String (c.typeface))
            << '"' << c.language << '"';
}

namespace
{
    struct ScopedLocale
    {
        // Sets LC_ALL for its lifetime; on exit an earlier non-empty value comes back, and
        // otherwise LC_ALL is removed, so an earlier empty value is not restored.
        explicit ScopedLocale (const char* locale)
        {
            if (const auto* old = std::getenv ("LC_ALL"))
                previous = old;

            setenv ("LC_ALL", locale, 1);
        }

        ~ScopedLocale()
        {
            if (previous.isNotEmpty())
                setenv ("LC_ALL", previous.toRawUTF8(), 1);
            else
                unsetenv ("LC_ALL");
        }

        juce::String previous;
    };

    struct ScopedDefaultSansSerif
    {
        // Setting the default look-and-feel's sans-serif name changes what a default Font resolves
        // to; the destructor clears it so later tests get JUCE's own choice.
        explicit ScopedDefaultSansSerif (const juce::String& name)
        {
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (name);
        }

        ~ScopedDefaultSansSerif() { juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ({}); }
    };

    juce::String defaultFontTypeface()
    {
        // The face a default-constructed Font resolves to, which follows the default
        // look-and-feel's sans-serif name.
        return juce::Font().getTypefacePtr()->getName();
    }
}

TEST (DisplayLanguageTypeface, OtherLanguagesLeaveAnEarlierEditorsChoice)
{
    // The locale decides JUCE's display language on Linux; in "C" it names no language.
    const ScopedLocale locale ("C");
    // A precondition: the editor built below must not pick a face of its own.
    ASSERT_EQ (SarnithAudioProcessorEditor::sansSerifTypefaceFor (juce::SystemStats::getDisplayLanguage()), "");

    // Stands for the choice of an earlier Japanese or Chinese editor in this module,
    // with a face that exists here so that the font system can show it.
    const ScopedDefaultSansSerif earlierChoice ("DejaVu Serif");
    // Confirms the name took effect before the editor is involved.
    ASSERT_EQ (defaultFontTypeface(), "DejaVu Serif");

    SarnithAudioProcessor processor;
    {
        const SarnithAudioProcessorEditor editor (processor);
        // Neither building nor destroying an editor may change the default face when its language
        // picks none.
        EXPECT_EQ (defaultFontTypeface(), "DejaVu Serif");
    }
    EXPECT_EQ (defaultFontTypeface(), "DejaVu Serif");
}

//==============================================================================
TEST (EditorLifecycle, ManyOpeningsAndClosings)
{
    SarnithAudioProcessor processor;
    // Stays open through the whole loop and is the one read at the end.
    const std::unique_ptr<juce::AudioProcessorEditor> keptOpen (processor.createEditor());

    for (int i = 0; i < 200; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

        // The four ways rotate, so each is tried 50 times over the 200 openings.
        switch (i % 4)
        {
            case 0:
                break;  // closed at once
            case 1:
                runMessageLoopFor (60);
                break;  // after a poll or so
            case 2:
                juce::Thread::sleep (60);
                break;  // with a poll due but not yet dispatched
            case 3:
                // Putting it on the desktop gives it a peer, so repaints go to a real window.
                editor->addToDesktop (0);
                editor->setVisible (true);
                runMessageLoopFor (60);  // showing: polls repaint it
                break;
        }

        editor.reset();
        // Dispatches what the destroyed editor left queued before the next one is built.
        runMessageLoopFor (2);
    }

    // Whatever was still queued for the closed editors must find nothing.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (knobOf (*keptOpen).getValue() - 0.7) < 1e-9; }));
}
