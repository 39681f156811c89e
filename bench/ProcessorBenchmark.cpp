/*
    The cost of the processing frame around the band shaper, at 48 kHz stereo:
    the band shaper alone, the processor's double path, and its single-precision
    entry, per sample frame, for blocks of 64 and 512 samples.
*/

#include "BandShaper.h"
#include "SarnithAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int totalFrames = 512 * 94; // about a second, whole blocks of 64 and of 512

    template <typename Sample>
    juce::AudioBuffer<Sample> burstyNoise()
    {
        juce::AudioBuffer<Sample> buffer (2, totalFrames);
        std::mt19937 random (1);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < totalFrames; ++i)
                buffer.setSample (c, i, static_cast<Sample> ((i % 14400 < 1440 ? 0.8 : 0.08) * noise (random)));

        return buffer;
    }

    void reportPerFrame (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * totalFrames);
        state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations()) * totalFrames,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        // Seconds of audio per second of processing.
        state.counters["x_realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * totalFrames / sampleRate,
                                                           benchmark::Counter::kIsRate);
    }

    void bandShaperAlone (benchmark::State& state)
    {
        const auto blockSize = static_cast<int> (state.range (0));
        const auto input = burstyNoise<double>();
        auto output = input;
        BandShaper shaper;

        for (auto _ : state)
        {
            for (int start = 0; start < totalFrames; start += blockSize)
            {
                shaper.setBandPass (sampleRate, 2000.0, 0.3, 0);
                shaper.setBandPass (sampleRate, 1848.0, 2.0, 1);
                shaper.setBandPass (sampleRate, 1187.0, 0.3, 2);

                for (int i = start; i < start + blockSize; ++i)
                    shaper.processSample (input.getSample (0, i), input.getSample (1, i), output.getWritePointer (0) + i,
                                          output.getWritePointer (1) + i, sampleRate, 0.7, false);
            }
            benchmark::DoNotOptimize (output.getReadPointer (0));
        }

        reportPerFrame (state);
    }

    template <typename Sample>
    void processor (benchmark::State& state)
    {
        const auto blockSize = static_cast<int> (state.range (0));
        const juce::ScopedJuceInitialiser_GUI juce;
        SarnithAudioProcessor plugin;
        plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);

        const auto input = burstyNoise<Sample>();
        juce::AudioBuffer<Sample> block (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            for (int start = 0; start < totalFrames; start += blockSize)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, input, c, start, blockSize);
                plugin.processBlock (block, midi);
            }
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportPerFrame (state);
    }
}

BENCHMARK (bandShaperAlone)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (processor<double>)->Name ("doublePath")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (processor<float>)->Name ("floatEntry")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
