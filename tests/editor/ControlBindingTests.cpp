/*
    The two directions between controls and parameters: user actions reach the
    host as values inside change gestures; the 50 ms poll brings parameter
    changes back into the controls without sending anything.
*/

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_test;

namespace
{
    using Events = std::vector<HostEvent>;

    // Each test gets a fresh processor and editor shown on the desktop, plus a recorder of the
    // begin, value and end events the processor passes to the host.
    struct EditorOnDesktop : ::testing::Test
    {
        SarnithAudioProcessor processor;
        std::unique_ptr<SarnithAudioProcessorEditor> editor = std::make_unique<SarnithAudioProcessorEditor> (processor);
        HostEventRecorder recorder { processor };

        void SetUp() override
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            ASSERT_TRUE (editor->isShowing());
            // The first poll brings the controls to the parameters; clearing afterwards keeps that
            // from showing up in any test's expectations.
            poll();
            recorder.clear();
        }

        // One tick of the 50 ms timer, without waiting for it.
        void poll() { editor->timerCallback(); }

        Events valueEvents() const
        {
            Events values;
            for (const auto& event : recorder.events())
                if (event.kind == HostEvent::Kind::value)
                    values.push_back (event);
            return values;
        }
    };

    using KnobBinding = EditorOnDesktop;
    using SwitchBinding = EditorOnDesktop;
    using Polling = EditorOnDesktop;
    using Notice = EditorOnDesktop;
}

//==============================================================================
TEST_F (KnobBinding, DragSendsOneGestureAroundEveryValueChange)
{
    Mouse mouse (*editor);
    const auto start = knobOf (*editor).getValue();

    // 300 pixels sweep the whole range: 30 pixels to the right add 0.1.
    mouse.drag (knobCentre, knobCentre + juce::Point<int> (30, 0), 3);

    // Expected shape: a begin event, one value event per drag step, then an end event.
    const auto events = recorder.events();
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front(), beginEvent (amountIndex));
    EXPECT_EQ (events.back(), endEvent (amountIndex));

    const Events inside (events.begin() + 1, events.end() - 1);
    EXPECT_EQ (inside.size(), 3u) << "one notification per step of the drag";
    for (const auto& event : inside)
        EXPECT_EQ (event.kind, HostEvent::Kind::value);

    EXPECT_NEAR (knobOf (*editor).getValue(), start + 0.1, 1e-9);
    // The last value sent is the knob's final value as a float, and the parameter holds the same
    // value.
    EXPECT_EQ (inside.back(), valueEvent (amountIndex, static_cast<float> (knobOf (*editor).getValue())));
    EXPECT_FLOAT_EQ (processor.amountParameter->get(), static_cast<float> (knobOf (*editor).getValue()));
}

TEST_F (KnobBinding, AltClickAndDoubleClickReturnToZero)
{
    Mouse mouse (*editor);

    mouse.click (knobCentre, juce::ModifierKeys::altModifier);
    EXPECT_EQ (knobOf (*editor).getValue(), 0.0);
    EXPECT_EQ (processor.amountParameter->get(), 0.0f);

    // The host and a poll move the knob away from zero, so the double-click has something to
    // reset.
    setFromHost (*processor.amountParameter, 0.5f);
    poll();
    ASSERT_EQ (knobOf (*editor).getValue(), 0.5);

    mouse.doubleClick (knobCentre);
    EXPECT_EQ (knobOf (*editor).getValue(), 0.0);
    EXPECT_EQ (processor.amountParameter->get(), 0.0f);
}

TEST_F (KnobBinding, EveryChangeNotifiesEvenToTheValueAlreadyHeld)
{
    // The host moved Amount less than a poll ago; the knob still shows the old value.
    setFromHost (*processor.amountParameter, 0.25f);
    // Clearing here keeps the host-side change out of the comparison.
    recorder.clear();

    knobOf (*editor).setValue (0.25, juce::sendNotificationSync);

    // A programmatic setValue yields a single value event with no gesture around it, even though
    // the parameter already holds 0.25.
    EXPECT_EQ (recorder.events(), (Events { valueEvent (amountIndex, 0.25f) }));
}

TEST_F (KnobBinding, AKnobNamedAfterNoParameterSendsNothing)
{
    auto& knob = knobOf (*editor);

    // "Enable" finds a parameter, but of the other class.
    for (const auto* name : { "Nothing", "amount", "Enable" })
    {
        // Binding goes by the knob's component name, and matching is case-sensitive, so "amount"
        // finds nothing.
        knob.setName (name);

        Mouse (*editor).drag (knobCentre, knobCentre + juce::Point<int> (0, -30), 2);
        knob.setValue (0.9, juce::sendNotificationSync);

        EXPECT_TRUE (recorder.events().empty()) << name;
        knob.setName ("Amount");
    }
}

//==============================================================================
TEST_F (SwitchBinding, ClickSendsGestureAndNewValue)
{
    Mouse mouse (*editor);

    // Enable starts on and Beat starts off, so these clicks turn Enable off and Beat on.
    mouse.click (enableSwitchCentre);
    EXPECT_FALSE (enableSwitchOf (*editor).getToggleState());
    EXPECT_EQ (recorder.events(), (Events { beginEvent (enableIndex), valueEvent (enableIndex, 0.0f), endEvent (enableIndex) }));
    EXPECT_FALSE (processor.enableParameter->get());

    recorder.clear();
    mouse.click (beatSwitchCentre);
    EXPECT_TRUE (beatSwitchOf (*editor).getToggleState());
    EXPECT_EQ (recorder.events(), (Events { beginEvent (beatIndex), valueEvent (beatIndex, 1.0f), endEvent (beatIndex) }));
    EXPECT_TRUE (processor.beatParameter->get());
}

TEST_F (SwitchBinding, ClickToTheStateTheHostJustSetSendsOnlyTheGesture)
{
    // Beat is off in the switch and the parameter; the host turns it on and the
    // user clicks before the next poll.
    ASSERT_FALSE (beatSwitchOf (*editor).getToggleState());
    // The parameter is now on while the switch still shows off.
    setFromHost (*processor.beatParameter, 1.0f);
    recorder.clear();

    Mouse (*editor).click (beatSwitchCentre);

    EXPECT_TRUE (beatSwitchOf (*editor).getToggleState());
    // The click brings the switch to the value the parameter already holds, so only the gesture is
    // sent.
    EXPECT_EQ (recorder.events(), (Events { beginEvent (beatIndex), endEvent (beatIndex) }));
    EXPECT_TRUE (processor.beatParameter->get());
}

TEST_F (SwitchBinding, ASwitchNamedAfterTheKnobsParameterSendsNothingAndIsPutBack)
{
    // Renaming the switch binds it by name to Amount, which is not a switch parameter.
    enableSwitchOf (*editor).setName ("Amount");
    auto& enableSwitch = *childNamed<juce::ToggleButton> (*editor, "Amount");

    // The click flips the button itself but reaches no parameter.
    Mouse (*editor).click (enableSwitchCentre);
    EXPECT_FALSE (enableSwitch.getToggleState());
    EXPECT_TRUE (recorder.events().empty());

    // The next poll sets the switch back on.
    poll();
    EXPECT_TRUE (enableSwitch.getToggleState());
}

TEST_F (SwitchBinding, LogoAndNoticeClicksTouchNoParameter)
{
    // Forcing the update notice visible lets its click be tried as well.
    EditorTestAccess::updateCheckState (*editor).updateAvailable = true;
    poll();
    ASSERT_TRUE (noticeOf (*editor).isVisible());

    Mouse mouse (*editor);
    mouse.click (logoCentre);
    mouse.click (noticeCentre);

    EXPECT_TRUE (recorder.events().empty());
    EXPECT_TRUE (enableSwitchOf (*editor).getToggleState());
    EXPECT_FALSE (beatSwitchOf (*editor).getToggleState());
}

//==============================================================================
TEST_F (Polling, HostChangesShowAtTheNextTickAndAreNotSentBack)
{
    setFromHost (*processor.enableParameter, 0.0f);
    setFromHost (*processor.beatParameter, 1.0f);
    setFromHost (*processor.amountParameter, 0.333f);
    recorder.clear();

    // One poll carries all three host values into the controls and echoes none of them back.
    poll();

    EXPECT_FALSE (enableSwitchOf (*editor).getToggleState());
    EXPECT_TRUE (beatSwitchOf (*editor).getToggleState());
    EXPECT_DOUBLE_EQ (knobOf (*editor).getValue(), 0.333);
    EXPECT_TRUE (recorder.events().empty());
}

TEST_F (Polling, SwitchesTreatHalfAsOn)
{
    // A host may store any value in 0..1 for a switch.
    for (const auto& [value, on] : std::vector<std::pair<float, bool>> { { 0.49f, false }, { 0.5f, true }, { 0.51f, true } })
    {
        // The base-class setValue takes the raw normalised value, so values other than 0 and 1 can
        // be stored.
        static_cast<juce::AudioProcessorParameter*> (processor.enableParameter)->setValue (value);
        poll();
        EXPECT_EQ (enableSwitchOf (*editor).getToggleState(), on) << value;
    }
}

TEST_F (Polling, TheTimerBringsHostChangesToTheControls)
{
    setFromHost (*processor.amountParameter, 0.125f);
    setFromHost (*processor.beatParameter, 1.0f);
    recorder.clear();

    // Here the editor's own timer drives the poll through the message loop, instead of a direct
    // poll().
    EXPECT_TRUE (runMessageLoopUntil ([this] { return knobOf (*editor).getValue() == 0.125; }));
    EXPECT_TRUE (beatSwitchOf (*editor).getToggleState());
    // The loop runs two more ticks, and they still must send nothing back.
    runMessageLoopFor (100);
    EXPECT_TRUE (recorder.events().empty());
}

TEST_F (Polling, WhileHiddenControlsFollowButTheNoticeKeepsItsVisibility)
{
    editor->setVisible (false);
    ASSERT_FALSE (editor->isShowing());

    EditorTestAccess::updateCheckState (*editor).updateAvailable = true;
    setFromHost (*processor.amountParameter, 0.9f);
    // While the editor is hidden, a poll still updates the controls but leaves the notice's
    // visibility alone.
    poll();

    EXPECT_DOUBLE_EQ (knobOf (*editor).getValue(), 0.9);
    EXPECT_FALSE (noticeOf (*editor).isVisible());

    editor->setVisible (true);
    // Once the editor is shown again, the next poll applies the update flag.
    poll();
    EXPECT_TRUE (noticeOf (*editor).isVisible());

    // Hidden again, the notice stays as it last was even if the flag disagrees.
    editor->setVisible (false);
    EditorTestAccess::updateCheckState (*editor).updateAvailable = false;
    poll();
    EXPECT_TRUE (noticeOf (*editor).isVisible());
}

//==============================================================================
TEST_F (Notice, AppearsWithinATickOfAnUpdateBeingKnown)
{
    // A poll with no update known leaves the notice hidden.
    poll();
    EXPECT_FALSE (noticeOf (*editor).isVisible());

    EditorTestAccess::updateCheckState (*editor).updateAvailable = true;

    // Here the real timer, not poll(), must reveal the notice.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return noticeOf (*editor).isVisible(); }));
}
