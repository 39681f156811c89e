#include "SarnithAudioProcessor.h"

#include "BandShaper.h"
#include "ParameterTable.h"
#include "SarnithAudioProcessorEditor.h"
#include "StateBlobReader.h"

#include <array>
#include <cmath>
#include <new>

namespace
{
    constexpr auto stateTag = "MYPLUGINSETTINGS";

    double flushSmall (double sample)
    {
        return std::abs (sample) < BandShaper::inputFloor ? 0.0 : sample;
    }

    bool isOn (const juce::AudioProcessorParameter& parameter)
    {
        return parameter.getValue() >= ParameterTable::switchOnFrom;
    }

    juce::NormalisableRange<float> rangeWithStep (const ParameterTable::Parameter& parameter, double step)
    {
        return { static_cast<float> (parameter.minimum), static_cast<float> (parameter.maximum),
                 static_cast<float> (step), 1.0f };
    }

    std::unique_ptr<juce::AudioProcessorParameter> makeParameter (const ParameterTable::Parameter& parameter)
    {
        const juce::ParameterID id { parameter.id, 0 };

        if (parameter.isSwitch)
            return std::make_unique<juce::AudioParameterBool> (id, parameter.name, parameter.defaultValue != 0.0);

        auto made = std::make_unique<juce::AudioParameterFloat> (id, parameter.name,
                                                                 rangeWithStep (parameter, parameter.textStep),
                                                                 static_cast<float> (parameter.defaultValue));
        // The value text keeps the decimals JUCE derived from the text step
        // above, while the values themselves move on the finer step.
        made->range = rangeWithStep (parameter, parameter.step);
        return made;
    }

    template <typename Parameter>
    Parameter& parameterAt (const juce::AudioProcessor& processor, size_t index)
    {
        return dynamic_cast<Parameter&> (*processor.getParameters()[static_cast<int> (index)]);
    }
}

SarnithAudioProcessor::SarnithAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      bandShaper (std::make_unique<BandShaper>())
{
    for (const auto& parameter : ParameterTable::parameters)
        addParameter (makeParameter (parameter).release());

    enableParameter = &parameterAt<juce::AudioParameterBool> (*this, ParameterTable::enable);
    beatParameter = &parameterAt<juce::AudioParameterBool> (*this, ParameterTable::beat);
    amountParameter = &parameterAt<juce::AudioParameterFloat> (*this, ParameterTable::amount);
}

SarnithAudioProcessor::~SarnithAudioProcessor() = default;

const juce::String SarnithAudioProcessor::getName() const { return "Sarnith"; }

//==============================================================================
void SarnithAudioProcessor::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    bandShaper->reset();

    // Hosts announce sizes up to INT_MAX. Room is made for what a block can
    // sensibly hold; a longer block, or one that finds no memory here, makes the
    // float entry grow the buffer when it really comes.
    constexpr int largestPreparedBlock = 1 << 16;
    const auto channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels(), 2);
    const auto samples = juce::jlimit (1, largestPreparedBlock, maximumExpectedSamplesPerBlock);

    try
    {
        widenedBlock.setSize (channels, samples, false, false, true);
    }
    catch (const std::bad_alloc&)
    {
    }
}

void SarnithAudioProcessor::releaseResources() {}

void SarnithAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    auto bus = getBusBuffer (buffer, true, 0);
    const auto numSamples = buffer.getNumSamples();
    const auto sampleRate = getSampleRate();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();

    for (auto channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, numSamples);

    bandShaper->setBands (sampleRate, beatParameter->get());

    // A host may hand over a block without channels; there is nothing to shape then.
    if (! enableParameter->get() || bus.getNumChannels() == 0)
        return;

    const auto mono = ins <= 1 || bus.getNumChannels() < 2;
    const auto* inLeft = bus.getReadPointer (0);
    const auto* inRight = bus.getReadPointer (mono ? 0 : 1);
    auto* outLeft = bus.getWritePointer (0);
    auto* outRight = bus.getWritePointer (outs > 1 && bus.getNumChannels() > 1 ? 1 : 0);

    // The band shaper works through a block in stages, so it takes the block in pieces, each with
    // its inputs screened and "Amount" read once per sample, in sample order, just before the
    // piece: a change from another thread still lands on a sample boundary, at most one piece
    // (one stage) later than if it were read between samples.
    constexpr int pieceLength = BandShaper::stageLength;
    std::array<double, pieceLength> left, right, amount;

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto length = juce::jmin (pieceLength, numSamples - start);

        for (int i = 0; i < length; ++i)
        {
            left[(size_t) i] = flushSmall (inLeft[start + i]);
            right[(size_t) i] = flushSmall (inRight[start + i]);
            amount[(size_t) i] = static_cast<double> (amountParameter->get());
        }

        bandShaper->processBlock (left.data(), right.data(), amount.data(), outLeft + start, outRight + start,
                                  length, sampleRate, mono);
    }
}

void SarnithAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Grows only when a host sends more than it announced; otherwise this reuses
    // the storage sized in prepareToPlay.
    widenedBlock.makeCopyOf (buffer, true);
    processBlock (widenedBlock, midiMessages);
    buffer.makeCopyOf (widenedBlock, true);
}

//==============================================================================
double SarnithAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SarnithAudioProcessor::acceptsMidi() const { return false; }
bool SarnithAudioProcessor::producesMidi() const { return false; }
bool SarnithAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* SarnithAudioProcessor::createEditor()
{
    return new SarnithAudioProcessorEditor (*this);
}

bool SarnithAudioProcessor::hasEditor() const { return true; }

int SarnithAudioProcessor::getNumPrograms() { return 1; }
int SarnithAudioProcessor::getCurrentProgram() { return 0; }
void SarnithAudioProcessor::setCurrentProgram (int) {}
const juce::String SarnithAudioProcessor::getProgramName (int) { return {}; }
void SarnithAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void SarnithAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);

    for (size_t index = 0; index < ParameterTable::parameters.size(); ++index)
    {
        const auto* attribute = ParameterTable::parameters[index].id;

        if (ParameterTable::parameters[index].isSwitch)
            state.setAttribute (attribute, isOn (parameterAt<juce::AudioParameterBool> (*this, index)) ? 1 : 0);
        else
            state.setAttribute (attribute, static_cast<double> (parameterAt<juce::AudioParameterFloat> (*this, index).get()));
    }

    copyXmlToBinary (state, destData);
}

void SarnithAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Parsed from the very text that was checked rather than through
    // getXmlFromBinary, so that the check and the parser cannot disagree.
    const auto state = StateBlobReader::parse (data, sizeInBytes);

    if (state == nullptr || ! state->hasTagName (stateTag))
        return;

    for (size_t index = 0; index < ParameterTable::parameters.size(); ++index)
    {
        const auto* attribute = ParameterTable::parameters[index].id;

        if (ParameterTable::parameters[index].isSwitch)
            restoreSwitch (*state, attribute, parameterAt<juce::AudioParameterBool> (*this, index));
        else
            restoreNumber (*state, attribute, parameterAt<juce::AudioParameterFloat> (*this, index));
    }
}

void SarnithAudioProcessor::restoreSwitch (const juce::XmlElement& state, const char* attribute,
                                           juce::AudioParameterBool& parameter)
{
    const auto current = isOn (parameter) ? 1.0 : 0.0;
    parameter = StateBlobReader::numberAttribute (state, attribute, current) != 0.0;
}

void SarnithAudioProcessor::restoreNumber (const juce::XmlElement& state, const char* attribute,
                                           juce::AudioParameterFloat& parameter)
{
    const auto current = parameter.get();
    auto restored = static_cast<float> (StateBlobReader::numberAttribute (state, attribute, current));

    // A project may hold "nan"; it must never reach the parameter or the audio path.
    if (std::isnan (restored))
        restored = current;

    parameter.setValueNotifyingHost (parameter.range.convertTo0to1 (restored));
}

//==============================================================================
bool SarnithAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

bool SarnithAudioProcessor::supportsDoublePrecisionProcessing() const { return true; }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SarnithAudioProcessor();
}
