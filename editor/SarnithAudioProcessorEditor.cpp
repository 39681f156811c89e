#include "SarnithAudioProcessorEditor.h"

#include "SarnithAudioProcessor.h"

SarnithAudioProcessorEditor::SarnithAudioProcessorEditor (SarnithAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), audioProcessor (processor)
{
    setSize (360, 580);
}

SarnithAudioProcessorEditor::~SarnithAudioProcessorEditor() = default;

void SarnithAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
}
