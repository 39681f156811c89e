// The band shaper's cost per sample, and its worst blocks in the signals that drive its state
// towards the subnormal numbers, each as a ratio to an ordinary block of noise.

#include "BandShaper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <numeric>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double amount = static_cast<double> (0.7f);  // as the processor reads its parameter
    constexpr std::size_t blockSize = 512;
    constexpr int runs = 3;

    // What one channel carries: nothing, noise with a burst every 300 ms (so that the gain computer
    // works as it does on music), or a steady hiss far below the input floor of any recording.
    enum class Content
    {
        silence,
        loud,
        hiss,
    };

    class ChannelSource
    {
    public:
        ChannelSource (Content contentToMake, double levelOfLoud, unsigned seed)
            : content (contentToMake), loudLevel (levelOfLoud), random (seed)
        {
        }

        void fill (double* block)
        {
            for (std::size_t i = 0; i < blockSize; ++i, ++position)
                block[i] = next();
        }

    private:
        double next()
        {
            switch (content)
            {
                case Content::silence:
                    return 0.0;
                case Content::hiss:
                    return 1e-7 * noise (random);
                case Content::loud:
                    break;
            }
            const auto burstPeriod = static_cast<std::size_t> (0.3 * sampleRate);
            const double envelope = (position % burstPeriod) < burstPeriod / 10 ? 1.0 : 0.1;
            return loudLevel * envelope * noise (random);
        }

        Content content;
        double loudLevel;
        std::mt19937 random;
        std::uniform_real_distribution<double> noise { -1.0, 1.0 };
        std::size_t position = 0;
    };

    struct StereoBlock
    {
        std::vector<double> left = std::vector<double> (blockSize);
        std::vector<double> right = std::vector<double> (blockSize);
        std::vector<double> amounts = std::vector<double> (blockSize, amount);
        std::vector<double> outLeft = std::vector<double> (blockSize);
        std::vector<double> outRight = std::vector<double> (blockSize);
    };

    // Processes one block as the processor does (bands first) and returns its wall time in ns.
    double timedBlock (BandShaper& shaper, StereoBlock& block)
    {
        const auto start = std::chrono::steady_clock::now();
        shaper.setBands (sampleRate, false);
        shaper.processBlock (block.left.data(), block.right.data(), block.amounts.data(),
                             block.outLeft.data(), block.outRight.data(), blockSize, sampleRate, false);
        benchmark::ClobberMemory();
        const auto stop = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano> (stop - start).count();
    }

    std::size_t blocksIn (double seconds)
    {
        return static_cast<std::size_t> (seconds * sampleRate) / blockSize;
    }

    // Runs `seconds` of the two channels through the shaper and lowers each block's entry in
    // `fastest` to this run's time for it.
    void runTimed (BandShaper& shaper, ChannelSource& left, ChannelSource& right, double seconds,
                   std::vector<double>& fastest)
    {
        StereoBlock block;
        fastest.resize (blocksIn (seconds), 1e300);
        for (double& blockNs : fastest)
        {
            left.fill (block.left.data());
            right.fill (block.right.data());
            blockNs = std::min (blockNs, timedBlock (shaper, block));
        }
    }

    struct Scenario
    {
        Content left;
        Content right;
        double seconds;
    };

    // A loud passage of two seconds, then the scenario; beside it ten seconds of noise at an
    // ordinary level from a fresh shaper. Each block keeps its fastest time over the runs, so that a
    // pre-emption of this process (the machine is shared) does not pass for a slow block; the noise
    // runs alternate with the scenario runs so that both see the same load.
    void worstBlock (benchmark::State& state, Scenario scenario)
    {
        std::vector<double> noise;
        std::vector<double> scenarioBlocks;
        std::vector<double> ignored;
        for (auto _ : state)
        {
            for (int run = 0; run < runs; ++run)
            {
                BandShaper ordinary;
                ChannelSource noiseLeft (Content::loud, 0.5, 1);
                ChannelSource noiseRight (Content::loud, 0.5, 2);
                runTimed (ordinary, noiseLeft, noiseRight, 10.0, noise);

                BandShaper shaper;
                ChannelSource loudLeft (Content::loud, 1.0, 3);
                ChannelSource loudRight (Content::loud, 1.0, 4);
                runTimed (shaper, loudLeft, loudRight, 2.0, ignored);
                ChannelSource left (scenario.left, 1.0, 5);
                ChannelSource right (scenario.right, 1.0, 6);
                runTimed (shaper, left, right, scenario.seconds, scenarioBlocks);
            }
        }
        const double noiseNs =
            std::accumulate (noise.begin(), noise.end(), 0.0) / static_cast<double> (noise.size());
        const auto worst = std::max_element (scenarioBlocks.begin(), scenarioBlocks.end());
        const auto lastTenSeconds = scenarioBlocks.end() - static_cast<long> (blocksIn (10.0));
        state.counters["noise_block_ns"] = noiseNs;
        state.counters["worst_block_ns"] = *worst;
        state.counters["worst_at_s"] =
            static_cast<double> (worst - scenarioBlocks.begin()) * blockSize / sampleRate;
        state.counters["last_10s_block_ns"] =
            std::accumulate (lastTenSeconds, scenarioBlocks.end(), 0.0)
            / static_cast<double> (scenarioBlocks.end() - lastTenSeconds);
        state.counters["worst_over_noise"] = *worst / noiseNs;
    }

    void BM_ProcessSample (benchmark::State& state)
    {
        const std::size_t frames = blocksIn (1.0) * blockSize;
        std::vector<double> left (frames);
        std::vector<double> right (frames);
        ChannelSource leftSource (Content::loud, 0.5, 1);
        ChannelSource rightSource (Content::loud, 0.5, 2);
        for (std::size_t start = 0; start < frames; start += blockSize)
        {
            leftSource.fill (&left[start]);
            rightSource.fill (&right[start]);
        }
        BandShaper shaper;
        shaper.setBands (sampleRate, false);
        std::size_t i = 0;
        double outLeft = 0.0;
        double outRight = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            shaper.processSample (left[i], right[i], &outLeft, &outRight, sampleRate, amount, false);
            benchmark::DoNotOptimize (outLeft);
            benchmark::DoNotOptimize (outRight);
            i = i + 1 == frames ? 0 : i + 1;
        }
        const std::chrono::duration<double, std::nano> elapsed =
            std::chrono::steady_clock::now() - start;
        const double nsPerFrame = elapsed.count() / static_cast<double> (state.iterations());
        state.counters["ns_per_frame"] = nsPerFrame;
        state.counters["x_realtime"] = (1e9 / sampleRate) / nsPerFrame;
    }
    BENCHMARK (BM_ProcessSample);

    // The envelopes decay towards the subnormal numbers in a long silence, the gain change does so
    // while the left detector band stays well below the running level, and many x86 cores handle
    // subnormal numbers several times more slowly.
    BENCHMARK_CAPTURE (worstBlock, silenceAfterLoud,
                       Scenario { Content::silence, Content::silence, 300.0 })
        ->Iterations (1)
        ->Unit (benchmark::kSecond);
    BENCHMARK_CAPTURE (worstBlock, leftSilentRightLoud,
                       Scenario { Content::silence, Content::loud, 60.0 })
        ->Iterations (1)
        ->Unit (benchmark::kSecond);
    BENCHMARK_CAPTURE (worstBlock, rightSilentLeftLoud,
                       Scenario { Content::loud, Content::silence, 60.0 })
        ->Iterations (1)
        ->Unit (benchmark::kSecond);
    BENCHMARK_CAPTURE (worstBlock, hissAfterLoud, Scenario { Content::hiss, Content::hiss, 300.0 })
        ->Iterations (1)
        ->Unit (benchmark::kSecond);
}  // namespace
