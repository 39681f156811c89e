/*
    The plug-in window.
*/

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SarnithAudioProcessor;

class SarnithAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SarnithAudioProcessorEditor (SarnithAudioProcessor& processor);
    ~SarnithAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    SarnithAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnithAudioProcessorEditor)
};
