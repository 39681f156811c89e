/*
    The cost of processing at 48 kHz stereo: the plain straight-line evaluation
    of the formulas that the tests compare the band shaper with, the band shaper
    alone, the processor's double path and its single-precision entry, per sample
    frame for blocks of 64 and 512; and, timed side by side in one run, the ratios
    between them. The processor's paths also report the heap allocations made
    inside their process calls, which must stay 0 (the validator's counter).
*/

#include "AllocationCounter.h"
#include "BandShaper.h"
#include "ReferenceShaper.h"
#include "SarnithAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int totalFrames = 512 * 94;                  // about a second, whole blocks of 64 and of 512
    constexpr double amount = static_cast<double> (0.7f);  // the value the processor reads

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

    // Each way of processing keeps its own state and works in place on one block,
    // filled from the same input before every call, as a host does.
    class Contender
    {
    public:
        virtual ~Contender() = default;

        // Processes the whole input once, block by block.
        void pass (const juce::AudioBuffer<double>& input, int blockSize)
        {
            for (int start = 0; start < totalFrames; start += blockSize)
                processBlock (input, start, blockSize);
        }

        long allocationsWhileProcessing() const { return allocations; }

    protected:
        virtual void processBlock (const juce::AudioBuffer<double>& input, int start, int blockSize) = 0;

        long allocations = 0;  // inside process calls of the plug-in's code
    };

    class PlainEvaluation final : public Contender
    {
    public:
        PlainEvaluation (const juce::AudioBuffer<double>&, int) {}

    private:
        ReferenceShaper reference;
        juce::AudioBuffer<double> block { 2, totalFrames };

        void processBlock (const juce::AudioBuffer<double>& input, int start, int blockSize) override
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, start, blockSize);

            reference.setBands (sampleRate, false);

            auto* left = block.getWritePointer (0);
            auto* right = block.getWritePointer (1);
            for (int i = 0; i < blockSize; ++i)
                reference.step (left[i], right[i], sampleRate, amount, left[i], right[i]);
            benchmark::DoNotOptimize (left);
        }
    };

    // The band shaper as the processor drives it: a block's bands, then the block in pieces
    // with one amount per sample.
    class BandShaperAlone final : public Contender
    {
    public:
        BandShaperAlone (const juce::AudioBuffer<double>&, int) {}

    private:
        BandShaper shaper;
        juce::AudioBuffer<double> block { 2, totalFrames };
        std::vector<double> amounts = std::vector<double> (totalFrames, amount);

        void processBlock (const juce::AudioBuffer<double>& input, int start, int blockSize) override
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, input, c, start, blockSize);

            shaper.setBands (sampleRate, false);

            auto* left = block.getWritePointer (0);
            auto* right = block.getWritePointer (1);
            shaper.processBlock (left, right, amounts.data(), left, right, blockSize, sampleRate, false);
            benchmark::DoNotOptimize (left);
        }
    };

    template <typename Sample>
    class Processor final : public Contender
    {
    public:
        Processor (const juce::AudioBuffer<double>& input, int blockSize) : block (2, blockSize)
        {
            source.makeCopyOf (input);
            plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
            plugin.prepareToPlay (sampleRate, blockSize);
            plugin.amountParameter->setValueNotifyingHost (static_cast<float> (amount));
        }

    private:
        SarnithAudioProcessor plugin;
        juce::AudioBuffer<Sample> source;  // the input in the host's precision
        juce::AudioBuffer<Sample> block;
        juce::MidiBuffer midi;

        void processBlock (const juce::AudioBuffer<double>&, int start, int blockSize) override
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, source, c, start, blockSize);

            const AllocationCounter counter;
            plugin.processBlock (block, midi);
            allocations += counter.allocations();
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    };

    template <typename Kind>
    void perFrame (benchmark::State& state)
    {
        const auto blockSize = static_cast<int> (state.range (0));
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto input = burstyNoise<double>();
        auto contender = std::make_unique<Kind> (input, blockSize);

        for (auto _ : state)
            contender->pass (input, blockSize);

        reportPerFrame (state);
        state.counters["allocations"] = static_cast<double> (contender->allocationsWhileProcessing());
    }

    double median (std::vector<double> values)
    {
        const auto middle = values.begin() + static_cast<long> (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    // The four ways, each timed on one pass over the input in turn, round after
    // round, the order rotating, so that the load of a shared machine falls on all
    // of them alike. Reports each one's median time per frame and the medians of
    // the per-round ratios that the targets are set on.
    void ratios (benchmark::State& state)
    {
        constexpr int blockSize = 512;
        constexpr int rounds = 31;
        enum
        {
            plain,
            shaper,
            doublePath,
            floatEntry,
            count
        };

        const juce::ScopedJuceInitialiser_GUI juce;
        const auto input = burstyNoise<double>();
        std::array<std::unique_ptr<Contender>, count> contenders { std::make_unique<PlainEvaluation> (input, blockSize),
                                                                   std::make_unique<BandShaperAlone> (input, blockSize),
                                                                   std::make_unique<Processor<double>> (input, blockSize),
                                                                   std::make_unique<Processor<float>> (input, blockSize) };
        std::array<std::vector<double>, count> nsPerFrame;

        for (auto _ : state)
        {
            for (auto& contender : contenders)
                contender->pass (input, blockSize);  // warm-up

            for (int round = 0; round < rounds; ++round)
            {
                for (int k = 0; k < count; ++k)
                {
                    const auto which = (round + k) % count;
                    const auto begin = std::chrono::steady_clock::now();
                    contenders[(size_t) which]->pass (input, blockSize);
                    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - begin;
                    nsPerFrame[(size_t) which].push_back (elapsed.count() / totalFrames);
                }
            }
        }

        const auto ratioOf = [&nsPerFrame] (int numerator, int denominator) {
            std::vector<double> perRound;
            for (size_t r = 0; r < nsPerFrame[0].size(); ++r)
                perRound.push_back (nsPerFrame[(size_t) numerator][r] / nsPerFrame[(size_t) denominator][r]);
            return median (perRound);
        };

        state.counters["plain_ns"] = median (nsPerFrame[plain]);
        state.counters["shaper_ns"] = median (nsPerFrame[shaper]);
        state.counters["double_ns"] = median (nsPerFrame[doublePath]);
        state.counters["float_ns"] = median (nsPerFrame[floatEntry]);
        state.counters["shaper_over_plain"] = ratioOf (shaper, plain);
        state.counters["double_over_plain"] = ratioOf (doublePath, plain);
        state.counters["float_over_double"] = ratioOf (floatEntry, doublePath);
    }
}

BENCHMARK (perFrame<PlainEvaluation>)->Name ("plainEvaluation")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (perFrame<BandShaperAlone>)->Name ("bandShaperAlone")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (perFrame<Processor<double>>)->Name ("doublePath")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (perFrame<Processor<float>>)->Name ("floatEntry")->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (ratios)->Iterations (1)->Unit (benchmark::kSecond);
