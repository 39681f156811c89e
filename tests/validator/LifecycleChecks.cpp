/*
    Creating and closing instances, and the switching calls in every order a
    host might send them.
*/

#include "AudioBlock.h"
#include "Check.h"
#include "ProcessingProbe.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

#include <algorithm>
#include <array>

namespace
{
    // createOneAfterAnother opens and closes this many instances one at a time and compares each
    // unique ID with the first one's.
    constexpr int sequentialInstances = 50;
    // keepManyAlive keeps this many instances open and processing at the same time before closing
    // them all.
    constexpr int simultaneousInstances = 16;
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;

    // Instance 0 sets the reference ID, so its own comparison always passes, and every later
    // instance must match it.
    void createOneAfterAnother (Check& check, const ValidatorSettings& settings)
    {
        VstInt32 firstId = 0;

        for (int i = 0; i < sequentialInstances; ++i)
        {
            auto host = openPlugin (settings);

            if (i == 0)
                firstId = host->effect().uniqueID;

            check.expect (host->effect().uniqueID == firstId, "instance " + std::to_string (i) + " reports another unique ID");
            // Closed before the next one opens, so no two of these instances are ever alive
            // together.
            host->close();
        }
    }

    void keepManyAlive (Check& check, const ValidatorSettings& settings)
    {
        // Seeded from the settings, so the closing order shuffled below repeats on every run with
        // the same seed.
        std::mt19937 random (settings.seed);
        std::vector<std::unique_ptr<VstHost>> hosts;

        for (int i = 0; i < simultaneousInstances; ++i)
        {
            // All sixteen are opened and started at 48 kHz with 256-sample float blocks before any
            // audio runs, so each one processes while all the others are alive.
            hosts.push_back (openPlugin (settings));
            startProcessing (*hosts.back(), sampleRate, blockSize, Precision::float32);
        }

        // One generator feeds the instances in turn, so each instance gets a different stretch of
        // the same seeded noise.
        SignalGenerator noise (TestSignal::noise, sampleRate, settings.seed);
        AudioBlock<float> block (2, blockSize);

        for (size_t i = 0; i < hosts.size(); ++i)
        {
            // A fresh probe for each instance forgives that instance's first call and counts heap
            // calls in the other three.
            ProcessingProbe probe (hosts[i]->effect());

            for (int call = 0; call < 4; ++call)
            {
                block.fill (noise);
                probe.process (block);
            }

            probe.reportTo (check, "instance " + std::to_string (i));
        }

        // Instances share the plug-in's globals; closing them in another order
        // than they were made finds globals torn down too early.
        std::shuffle (hosts.begin(), hosts.end(), random);

        // Popping from the back of the shuffled vector destroys each VstHost in the shuffled
        // order.
        while (! hosts.empty())
            hosts.pop_back();
    }

    //==============================================================================
    enum class Step
    {
        // The declaration order is the order next_permutation compares by, so the array in
        // everyOrder must list the steps in this same order to start at the first permutation.
        open,
        resume,
        suspend,
        process,
        requests
    };

    const char* nameOf (Step step)
    {
        switch (step)
        {
            case Step::open:
                return "open";
            case Step::resume:
                return "resume";
            case Step::suspend:
                return "suspend";
            case Step::process:
                return "process";
            case Step::requests:
                return "requests";
        }

        // Reached only for a value that is not an enumerator, so that every path returns.
        return "?";
    }

    // What a host asks of an effect at any time, switched on or off.
    void makeRequests (Check& check, VstHost& host, const std::string& sequence)
    {
        // Each parameter is written back with the value it reports, so setParameter is called
        // without changing what a correct effect stores.
        for (int i = 0; i < host.numParameters(); ++i)
        {
            check.expect (! host.parameterName (i).empty(), sequence + ": parameter " + std::to_string (i) + " has no name");
            host.parameterDisplay (i);
            host.parameterLabel (i);
            host.setParameter (i, host.getParameter (i));
        }

        const auto chunk = host.getChunk (false);
        check.expect (! chunk.empty(), sequence + ": empty state chunk");
        host.setChunk (chunk, false);

        host.canDo ("bypass");
        host.canDo ("receiveVstMidiEvent");
        host.effectName();
        host.dispatch (effGetTailSize);
        host.dispatch (effGetPlugCategory);
        host.dispatch (effGetProgram);

        char programName[256] = {};
        host.dispatch (effGetProgramName, 0, 0, programName);

        // Rate and block size come last, whether or not this order has the effect resumed at this
        // point.
        host.setSampleRate (static_cast<float> (sampleRate));
        host.setBlockSize (blockSize);
    }

    void runSequence (Check& check, const ValidatorSettings& settings, const std::array<Step, 5>& steps)
    {
        // Becomes, for example, "open, resume, suspend, process, requests" for the first order,
        // and labels every failure of this run.
        std::string sequence;

        for (const auto step : steps)
            sequence += std::string (sequence.empty() ? "" : ", ") + nameOf (step);

        // Built without being opened, so steps placed before Step::open make their calls before
        // host.open() has run.
        VstHost host (settings.pluginPath);
        host.setRecordingHostCalls (false);

        ProcessingProbe probe (host.effect());
        SignalGenerator noise (TestSignal::noise, sampleRate, settings.seed);
        AudioBlock<float> block (2, blockSize);

        for (const auto step : steps)
        {
            switch (step)
            {
                case Step::open:
                    host.open();
                    break;
                case Step::resume:
                    host.resume();
                    // After every resume the probe forgives the next process call's allocations,
                    // just as it does the first call's.
                    probe.restart();
                    break;
                case Step::suspend:
                    host.suspend();
                    break;
                case Step::requests:
                    makeRequests (check, host, sequence);
                    break;
                case Step::process:
                    // Three noise blocks per process step, sent even when the order has left the
                    // effect suspended or not yet opened.
                    for (int call = 0; call < 3; ++call)
                    {
                        block.fill (noise);
                        probe.process (block);
                    }
                    break;
            }
        }

        // Whatever state the order left the effect in, the audio thread calls on,
        // in both precisions.
        AudioBlock<double> doubleBlock (2, blockSize);
        block.fill (noise);
        probe.process (block);
        doubleBlock.fill (noise);
        probe.process (doubleBlock);

        probe.reportTo (check, sequence + ", process in both precisions");
        host.close();
    }

    // Runs all 120 orders of the five steps, each on its own instance, then notes how many ran.
    void everyOrder (Check& check, const ValidatorSettings& settings)
    {
        // Sorted, so that next_permutation visits all 120 orders.
        std::array<Step, 5> steps { Step::open, Step::resume, Step::suspend, Step::process, Step::requests };
        int sequences = 0;

        do
        {
            runSequence (check, settings, steps);
            ++sequences;
        } while (std::next_permutation (steps.begin(), steps.end()));

        check.note (std::to_string (sequences) + " orders, each followed by close");
    }
}

// The lambdas capture settings by reference, so report.run must call them while settings still
// exists.
void runLifecycleChecks (ValidatorReport& report, const ValidatorSettings& settings)
{
    report.run ("lifecycle: " + std::to_string (sequentialInstances) + " instances created and closed one after another",
                [&] (Check& check) { createOneAfterAnother (check, settings); });

    report.run ("lifecycle: " + std::to_string (simultaneousInstances) + " instances alive at once, closed in shuffled order",
                [&] (Check& check) { keepManyAlive (check, settings); });

    report.run ("lifecycle: open, resume, suspend, process and requests in every order",
                [&] (Check& check) { everyOrder (check, settings); });
}
