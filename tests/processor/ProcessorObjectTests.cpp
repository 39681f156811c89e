/*
    The processor object as JUCE's wrappers see it: buses, parameters, fixed
    answers and the layouts it accepts.
*/

#include "ParameterTable.h"
#include "SarnithAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // createPluginFilter hands back a plain juce::AudioProcessor pointer. The static_cast relies
    // on it being a SarnithAudioProcessor, and the unique_ptr takes ownership so each test deletes
    // its own processor.
    std::unique_ptr<SarnithAudioProcessor> makeProcessor()
    {
        return std::unique_ptr<SarnithAudioProcessor> (
            static_cast<SarnithAudioProcessor*> (createPluginFilter()));
    }

    // Builds a layout with exactly one input bus and one output bus, the same shape the processor
    // is constructed with, so only the channel sets vary between cases.
    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }
}

TEST (ProcessorObject, BusesAndParametersAfterConstruction)
{
    const auto processor = makeProcessor();

    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabled());

    // The order of this array is the host index of each parameter: Enable 0, Beat 1, Amount 2. The
    // notification indices checked in the state tests depend on it.
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), 3);
    EXPECT_EQ (parameters[0], processor->enableParameter);
    EXPECT_EQ (parameters[1], processor->beatParameter);
    EXPECT_EQ (parameters[2], processor->amountParameter);

    EXPECT_EQ (processor->enableParameter->getParameterID(), "dbEnable");
    EXPECT_EQ (processor->beatParameter->getParameterID(), "dbBeat");
    EXPECT_EQ (processor->amountParameter->getParameterID(), "dbMain");
    EXPECT_EQ (processor->enableParameter->getName (100), "Enable");
    EXPECT_EQ (processor->beatParameter->getName (100), "Beat");
    EXPECT_EQ (processor->amountParameter->getName (100), "Amount");
    EXPECT_EQ (processor->enableParameter->getVersionHint(), 0);

    EXPECT_TRUE (processor->enableParameter->get());
    EXPECT_FALSE (processor->beatParameter->get());
    EXPECT_FLOAT_EQ (processor->amountParameter->get(), 0.7f);
    EXPECT_TRUE (processor->amountParameter->isAutomatable());
    EXPECT_EQ (processor->amountParameter->getLabel(), "");
}

// The boundary learns from the table alone which host indices are switches and
// rounds their values to 0 or 1; a continuous parameter it took for one would
// lose every value in between.
TEST (ProcessorObject, TheParameterTableKnowsWhichParametersAreSwitches)
{
    const auto processor = makeProcessor();
    const auto& parameters = processor->getParameters();
    ASSERT_EQ (parameters.size(), static_cast<int> (ParameterTable::count));

    // The loop starts two below zero and ends two past the last parameter, so out-of-range indices
    // on both sides must also report no switch.
    for (int index = -2; index < parameters.size() + 2; ++index)
    {
        // An index with no parameter maps to nullptr, and dynamic_cast of nullptr yields nullptr,
        // so the expected answer there is false.
        const auto* parameter = index >= 0 && index < parameters.size() ? parameters[index] : nullptr;
        EXPECT_EQ (ParameterTable::isSwitch (index), dynamic_cast<const juce::AudioParameterBool*> (parameter) != nullptr)
            << index;
    }

    // The extremes of int check that the range test cannot overflow or wrap into a valid index.
    EXPECT_FALSE (ParameterTable::isSwitch (std::numeric_limits<int>::min()));
    EXPECT_FALSE (ParameterTable::isSwitch (std::numeric_limits<int>::max()));
}

TEST (ProcessorObject, AmountSnapsToThousandthsAndShowsTwoDecimals)
{
    const auto processor = makeProcessor();
    auto& amount = *processor->amountParameter;

    EXPECT_EQ (amount.getCurrentValueAsText(), "0.70");
    // The step is 0.001 while the text shows two decimals, so the stored value can be finer than
    // what is displayed.
    EXPECT_FLOAT_EQ (amount.range.interval, 0.001f);

    // 0.12349 lies nearer 0.123 than 0.124, so it snaps down. The text then rounds to two decimals
    // and reads "0.12".
    amount.setValueNotifyingHost (0.12349f);
    EXPECT_FLOAT_EQ (amount.get(), 0.123f);
    EXPECT_EQ (amount.getCurrentValueAsText(), "0.12");

    // 0.1235001 sits just above the midpoint between 0.123 and 0.124, so it snaps up to 0.124.
    amount.setValueNotifyingHost (0.1235001f);
    EXPECT_FLOAT_EQ (amount.get(), 0.124f);

    EXPECT_EQ (processor->enableParameter->getCurrentValueAsText(), "On");
    EXPECT_EQ (processor->beatParameter->getCurrentValueAsText(), "Off");
}

TEST (ProcessorObject, FixedAnswers)
{
    const auto processor = makeProcessor();

    EXPECT_EQ (processor->getName(), "Sarnith");
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
    EXPECT_EQ (processor->getLatencySamples(), 0);

    // There is a single program. Every index, including negative and out-of-range ones, leaves the
    // current program at 0. Renames are dropped and every name reads back empty.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    for (const auto index : { -1, 0, 1, 7 })
    {
        processor->setCurrentProgram (index);
        processor->changeProgramName (index, "renamed");
        EXPECT_EQ (processor->getCurrentProgram(), 0);
        EXPECT_EQ (processor->getProgramName (index), "");
    }
}

TEST (ProcessorObject, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    // Only equal mono or equal stereo on both sides is accepted. A disabled bus on either side, a
    // mismatch, and any set of more than two channels are refused, as are two discrete channels,
    // which do not count as stereo.
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::mono(), Set::disabled(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    const auto processor = makeProcessor();

    for (const auto& c : cases)
        EXPECT_EQ (processor->isBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A default-constructed layout has no buses at all and is refused as well.
    EXPECT_FALSE (processor->isBusesLayoutSupported ({}));
}
