#include "EditorTestSupport.h"

#include "SarnithAssets.h"

#include <gtest/gtest.h>

#include <ostream>

namespace juce
{
    // JUCE's own one-step dispatcher on Linux, the one its plug-in wrappers use
    // to run a host-driven loop; runDispatchLoopUntil needs modal loops, which
    // the plug-in's configuration leaves off.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace editor_test
{
    void runMessageLoopFor (int milliseconds)
    {
        // Dispatches one message at a time until the counter reaches the end, and sleeps 1 ms
        // whenever nothing is pending rather than spinning.
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    bool runMessageLoopUntil (const std::function<bool()>& condition)
    {
        // Timers are real; a loaded machine may deliver a 50 ms tick late, and
        // what matters is that the tick comes, not when.
        for (int waited = 0; waited < 5000 && ! condition(); waited += 10)
            runMessageLoopFor (10);

        // Checked once more so that a condition met during the last slice still counts.
        return condition();
    }

    //==============================================================================
    HostEvent valueEvent (int index, float value) { return { HostEvent::Kind::value, index, value }; }
    // Gesture events carry 0 as their value, so equal kind and index make equal events.
    HostEvent beginEvent (int index) { return { HostEvent::Kind::gestureBegin, index, 0.0f }; }
    HostEvent endEvent (int index) { return { HostEvent::Kind::gestureEnd, index, 0.0f }; }

    std::ostream& operator<< (std::ostream& stream, const HostEvent& event)
    {
        switch (event.kind)
        {
            case HostEvent::Kind::value:
                return stream << "value(" << event.parameterIndex << ", " << event.value << ")";
            case HostEvent::Kind::gestureBegin:
                return stream << "begin(" << event.parameterIndex << ")";
            case HostEvent::Kind::gestureEnd:
                return stream << "end(" << event.parameterIndex << ")";
        }

        return stream;
    }

    // Holds the processor by reference and listens from construction to destruction, so it must
    // not outlive the processor.
    HostEventRecorder::HostEventRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    HostEventRecorder::~HostEventRecorder() { processor.removeListener (this); }

    std::vector<HostEvent> HostEventRecorder::events() const
    {
        // A copy made under the lock, which the caller can read while callbacks go on adding.
        const std::lock_guard<std::mutex> guard (lock);
        return recorded;
    }

    void HostEventRecorder::clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.clear();
    }

    void HostEventRecorder::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
    {
        add (valueEvent (index, value));
    }

    void HostEventRecorder::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
    {
        add (beginEvent (index));
    }

    void HostEventRecorder::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
    {
        add (endEvent (index));
    }

    // All three callbacks come here, so each event is appended under the lock in arrival order.
    void HostEventRecorder::add (HostEvent event)
    {
        const std::lock_guard<std::mutex> guard (lock);
        recorded.push_back (event);
    }

    void setFromHost (juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        // What JUCE's VST wrapper does for the host's setParameter.
        parameter.setValue (normalisedValue);
        // setValue alone tells no one; this sends the change to the parameter's listeners and the
        // processor's, such as HostEventRecorder, with no gesture begin or end.
        parameter.sendValueChangedMessageToListeners (normalisedValue);
    }

    //==============================================================================
    namespace
    {
        juce::Image filled (juce::Image::PixelFormat format, int width, int height, juce::Colour colour)
        {
            juce::Image image (format, width, height, false);
            image.clear (image.getBounds(), colour);
            return image;
        }

        juce::Image knobStrip (StandInArtwork::Strip kind)
        {
            // Frames stack vertically in one column, 264 wide by 264 × 65 = 17160 tall. Uniform
            // leaves each frame uniformFrame's colour; colourPerFrame gives frame k its own, so a
            // pixel shows which frame is drawn.
            auto strip = filled (juce::Image::ARGB, StandInArtwork::frameSize,
                                 StandInArtwork::frameSize * StandInArtwork::frameCount, StandInArtwork::uniformFrame());

            if (kind == StandInArtwork::Strip::colourPerFrame)
                for (int k = 0; k < StandInArtwork::frameCount; ++k)
                    strip.clear ({ 0, k * StandInArtwork::frameSize, StandInArtwork::frameSize, StandInArtwork::frameSize },
                                 StandInArtwork::frame (k));

            return strip;
        }

        juce::Image backgroundWithClearFoot()
        {
            // The see-through foot shows what the window paints under the background.
            auto image = filled (juce::Image::ARGB, 360, 580, StandInArtwork::background());
            // Clearing with no colour makes the foot transparent.
            image.clear (StandInArtwork::clearFoot());
            return image;
        }

        juce::int64 cacheKeyOf (const char* embeddedData)
        {
            // ImageCache::getFromMemory keys its entries by the data's address.
            return static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (embeddedData));
        }
    }

    juce::Colour StandInArtwork::frame (int index)
    {
        // Frame k is (3k, 255 − 3k, 100): frame 10 is (30, 225, 100) and frame 64 is (192, 63,
        // 100), all in range and all different.
        return juce::Colour (static_cast<juce::uint8> (index * 3), static_cast<juce::uint8> (255 - index * 3),
                             static_cast<juce::uint8> (100));
    }

    StandInArtwork::StandInArtwork (Strip strip)
    {
        // Anything decoded earlier and no longer held goes, so that the cache's
        // first entry for each address is ours.
        juce::ImageCache::releaseUnusedImages();

        // The lamps have the switches' sizes and the background the editor's 360 by 580.
        const std::vector<std::pair<const char*, juce::Image>> entries {
            { SarnithAssets::background_png, backgroundWithClearFoot() },
            { SarnithAssets::enable_lamp_png, filled (juce::Image::ARGB, 51, 76, enableLamp()) },
            { SarnithAssets::beat_lamp_png, filled (juce::Image::ARGB, 51, 73, beatLamp()) },
            { SarnithAssets::knob_strip_png, knobStrip (strip) },
        };

        for (const auto& [data, image] : entries)
        {
            juce::ImageCache::addImageToCache (image, cacheKeyOf (data));
            // Held here as well, so the cache counts them as in use and releaseUnusedImages keeps
            // them while this object lives.
            images.push_back (image);
        }

        EXPECT_EQ (juce::ImageCache::getFromMemory (SarnithAssets::knob_strip_png, SarnithAssets::knob_strip_pngSize),
                   images.back())
            << "the cache still holds the embedded strip; the stand-ins would not be drawn";
    }

    StandInArtwork::~StandInArtwork()
    {
        images.clear();
        juce::ImageCache::releaseUnusedImages();
    }

    //==============================================================================
    Mouse::Mouse (juce::Component& windowOnDesktop)
        : window (windowOnDesktop), time (juce::Time::currentTimeMillis())
    {
        // A component has a peer only while it is on the desktop.
        jassert (window.getPeer() != nullptr);
    }

    void Mouse::send (juce::Point<int> position, juce::ModifierKeys modifiers, int millisecondsLater)
    {
        // Events normally come a second apart, so that no two clicks count as a double-click.
        time += millisecondsLater;

        // Components read the keyboard modifiers from here, as the peer leaves them
        // after reading the event from the windowing system.
        juce::ModifierKeys::currentModifiers = modifiers;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), modifiers,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    void Mouse::click (juce::Point<int> position, juce::ModifierKeys extraModifiers)
    {
        // Move, press, release at one point, each a second after the last by default.
        send (position, extraModifiers);
        send (position, extraModifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
        send (position, extraModifiers);
    }

    void Mouse::doubleClick (juce::Point<int> position)
    {
        const auto pressed = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        // The first two events keep the default second's gap; the rest follow within 50 ms, so the
        // second press counts as a double-click.
        send (position, {});
        send (position, pressed);
        send (position, {}, 50);
        send (position, pressed, 50);
        send (position, {}, 50);
    }

    void Mouse::drag (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        const auto pressed = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        send (from, {});
        send (from, pressed);

        // Step i lies i/steps of the way, in integer arithmetic; from (180,272) to (180,172) in 4
        // steps gives y 247, 222, 197, 172, the last exactly at the target.
        for (int i = 1; i <= steps; ++i)
            send (from + (to - from) * i / steps, pressed);

        send (to, {});
    }

    //==============================================================================
    namespace
    {
        template <typename ComponentType>
        ComponentType& requireChild (juce::Component& editor, const juce::String& name)
        {
            // childNamed stops at the first child with the name, giving null if that child has
            // another class.
            auto* child = childNamed<ComponentType> (editor, name);

            // Throws with the name so a test fails saying which control is missing, instead of
            // dereferencing null.
            if (child == nullptr)
                throw std::runtime_error (("no control named \"" + name + "\"").toStdString());

            return *child;
        }
    }

    juce::Slider& knobOf (juce::Component& editor) { return requireChild<juce::Slider> (editor, "Amount"); }
    juce::ToggleButton& enableSwitchOf (juce::Component& editor) { return requireChild<juce::ToggleButton> (editor, "Enable"); }
    juce::ToggleButton& beatSwitchOf (juce::Component& editor) { return requireChild<juce::ToggleButton> (editor, "Beat"); }
    // The notice is the only child without a component name.
    juce::ImageButton& noticeOf (juce::Component& editor) { return requireChild<juce::ImageButton> (editor, ""); }
    juce::ImageButton& logoOf (juce::Component& editor) { return requireChild<juce::ImageButton> (editor, "logo"); }
}
