/*
    Arbitrary bytes handed to a live processor as saved state. After every input
    each parameter must be finite, in range and on its grid, and the state saved
    next must be a well-formed blob that reads back as the same values. Crashes,
    stack exhaustion and reads past the input are caught by the sanitizers.
*/

#include "SarnithAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
    constexpr juce::uint32 stateMagic = 0x21324356;
    constexpr float amountStep = 0.001f;

    // One processor for the whole run, as a host keeps an instance across many
    // loads; created on first use and destroyed at exit before JUCE shuts down.
    struct LivePlugin
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        SarnithAudioProcessor processor;
    };

    SarnithAudioProcessor& liveProcessor()
    {
        static LivePlugin plugin;
        return plugin.processor;
    }

    void check (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }

    bool isOn (const juce::AudioProcessorParameter& parameter) { return parameter.getValue() >= 0.5f; }

    void checkParameters (const SarnithAudioProcessor& processor)
    {
        for (const auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            check (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "normalised value out of range");
        }

        // Restore assigns only true or false to a switch.
        for (const juce::AudioProcessorParameter* parameter : { processor.enableParameter, processor.beatParameter })
            check (parameter->getValue() == 0.0f || parameter->getValue() == 1.0f, "switch neither on nor off");

        const auto amount = processor.amountParameter->get();
        check (std::isfinite (amount) && amount >= 0.0f && amount <= 1.0f, "Amount out of range");
        check (std::abs (amount - amountStep * std::round (amount / amountStep)) < 1e-6f, "Amount off its grid");
    }

    void checkSavedState (SarnithAudioProcessor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        const auto size = saved.getSize();
        check (size > 9, "saved state too short");
        check (juce::ByteOrder::littleEndianInt (saved.getData()) == stateMagic, "saved state without magic");
        check (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (saved.getData(), 4)) == size - 9,
               "length field is not the size minus 9");
        check (saved[size - 1] == 0, "saved state without its zero byte");

        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (size));
        check (xml != nullptr && xml->getTagName() == "MYPLUGINSETTINGS", "saved state does not parse");
        check (xml->getNumAttributes() == 3 && xml->getAttributeName (0) == "dbEnable"
                   && xml->getAttributeName (1) == "dbBeat" && xml->getAttributeName (2) == "dbMain",
               "saved attributes wrong");
        check (xml->getAttributeValue (0) == (isOn (*processor.enableParameter) ? "1" : "0"), "saved Enable differs");
        check (xml->getAttributeValue (1) == (isOn (*processor.beatParameter) ? "1" : "0"), "saved Beat differs");
        check (static_cast<float> (xml->getDoubleAttribute ("dbMain")) == processor.amountParameter->get(),
               "saved Amount differs");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& processor = liveProcessor();
    processor.setStateInformation (data, static_cast<int> (juce::jmin (size, static_cast<size_t> (INT32_MAX))));
    checkParameters (processor);
    checkSavedState (processor);
    return 0;
}
