/*
    The plug-in object a host talks to through JUCE's wrappers: buses, the three
    parameters, saved state and the per-block frame that drives the band shaper.
*/

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class BandShaper;

class SarnithAudioProcessor : public juce::AudioProcessor
{
public:
    SarnithAudioProcessor();
    ~SarnithAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool supportsDoublePrecisionProcessing() const override;

    // Owned by the AudioProcessor base once added; read by the audio path, the
    // state calls and the editor's timer.
    juce::AudioParameterBool* enableParameter = nullptr;
    juce::AudioParameterBool* beatParameter = nullptr;
    juce::AudioParameterFloat* amountParameter = nullptr;

private:
    static void restoreSwitch (const juce::XmlElement& state, const char* attribute, juce::AudioParameterBool& parameter);
    static void restoreNumber (const juce::XmlElement& state, const char* attribute, juce::AudioParameterFloat& parameter);

    std::unique_ptr<BandShaper> bandShaper;

    // Single-precision blocks are processed in this buffer. It is sized when the
    // host prepares us so that the audio thread does not allocate.
    juce::AudioBuffer<double> widenedBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SarnithAudioProcessor)
};
