/*
    Shared pieces of the editor tests: running the message loop, recording what
    reaches the host, stand-in artwork with known colours, and a mouse that
    drives the window through its peer as the windowing system would.
*/

#pragma once

#include "SarnithAudioProcessor.h"
#include "SarnithAudioProcessorEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <functional>
#include <mutex>
#include <vector>

// The editor befriends this so that tests can play the update-check worker,
// choose the display language without changing the process's environment
// and watch the browser instead of starting one.
struct EditorTestAccess
{
    static UpdateCheckState& updateCheckState (SarnithAudioProcessorEditor& editor) { return *editor.updateCheckState; }

    static void setDisplayLanguage (SarnithAudioProcessorEditor& editor, const juce::String& language)
    {
        editor.displayLanguageSource = [language] { return language; };
    }

    static void setBrowser (SarnithAudioProcessorEditor& editor, HomePageOpener::Browser browser)
    {
        editor.homePageOpener = HomePageOpener (std::move (browser));
    }

    static juce::AlertWindow* aboutWindow (SarnithAudioProcessorEditor& editor) { return editor.aboutWindow.get(); }
    static juce::AlertWindow* updateWindow (SarnithAudioProcessorEditor& editor) { return editor.updateWindow.get(); }
};

namespace editor_test
{
    constexpr int enableIndex = 0;
    constexpr int beatIndex = 1;
    constexpr int amountIndex = 2;

    /** Dispatches messages (timers, repaints, async calls) for the given time. */
    void runMessageLoopFor (int milliseconds);

    /** Dispatches messages until the condition holds; false if it still fails after a generous bound. */
    bool runMessageLoopUntil (const std::function<bool()>& condition);

    /** What reached the host side of the processor, in order. */
    struct HostEvent
    {
        enum class Kind
        {
            value,
            gestureBegin,
            gestureEnd
        };

        Kind kind;
        int parameterIndex;
        float value;

        bool operator== (const HostEvent& other) const
        {
            return kind == other.kind && parameterIndex == other.parameterIndex && value == other.value;
        }
    };

    HostEvent valueEvent (int index, float value);
    HostEvent beginEvent (int index);
    HostEvent endEvent (int index);
    std::ostream& operator<< (std::ostream& stream, const HostEvent& event);

    class HostEventRecorder : private juce::AudioProcessorListener
    {
    public:
        explicit HostEventRecorder (juce::AudioProcessor& processorToWatch);
        ~HostEventRecorder() override;

        std::vector<HostEvent> events() const;
        void clear();

    private:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
        void add (HostEvent event);

        juce::AudioProcessor& processor;
        mutable std::mutex lock;
        std::vector<HostEvent> recorded;
    };

    /** Changes a parameter the way a host's automation does. */
    void setFromHost (juce::AudioProcessorParameter& parameter, float normalisedValue);

    /**
        Puts images with known colours into JUCE's image cache under the embedded
        artwork's addresses, where the drawing code fetches its images, so that
        pixel tests do not depend on the pictures themselves.
    */
    class StandInArtwork
    {
    public:
        enum class Strip
        {
            colourPerFrame,
            uniform
        };

        explicit StandInArtwork (Strip strip = Strip::colourPerFrame);
        ~StandInArtwork();

        static juce::Colour background() { return juce::Colour (0xff1428c8); }
        static juce::Colour enableLamp() { return juce::Colour (0xffe61e1e); }
        static juce::Colour beatLamp() { return juce::Colour (0xff1ec81e); }
        /** The one part of the stand-in background that is transparent. */
        static juce::Rectangle<int> clearFoot() { return { 0, 570, 360, 10 }; }
        static juce::Colour uniformFrame() { return juce::Colour (0xff302010); }
        static juce::Colour frame (int index);

        static constexpr int frameSize = 264;
        static constexpr int frameCount = 65;

    private:
        std::vector<juce::Image> images;
    };

    /** A window on the desktop that takes mouse input through its peer. */
    class Mouse
    {
    public:
        explicit Mouse (juce::Component& windowOnDesktop);

        void click (juce::Point<int> position, juce::ModifierKeys extraModifiers = {});
        void doubleClick (juce::Point<int> position);
        void drag (juce::Point<int> from, juce::Point<int> to, int steps);

    private:
        void send (juce::Point<int> position, juce::ModifierKeys modifiers, int millisecondsLater = 1000);

        juce::Component& window;
        juce::int64 time;
    };

    /** The editor's child with this component name and class, or null. */
    template <typename ComponentType>
    ComponentType* childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return dynamic_cast<ComponentType*> (child);

        return nullptr;
    }

    juce::Slider& knobOf (juce::Component& editor);
    juce::ToggleButton& enableSwitchOf (juce::Component& editor);
    juce::ToggleButton& beatSwitchOf (juce::Component& editor);
    juce::ImageButton& noticeOf (juce::Component& editor);
    juce::ImageButton& logoOf (juce::Component& editor);

    /** Points inside each control, away from the knob's value text. */
    const juce::Point<int> enableSwitchCentre { 76, 99 };
    const juce::Point<int> beatSwitchCentre { 75, 473 };
    const juce::Point<int> logoCentre { 215, 79 };
    const juce::Point<int> knobCentre { 180, 272 };
    const juce::Point<int> noticeCentre { 342, 18 };
}
