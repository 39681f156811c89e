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
constexpr double amount = 0.7;
constexpr std::size_t blockSize = 512;

struct Stereo
{
    std::vector<double> left;
    std::vector<double> right;
};

// Noise with a burst every 300 ms, so the gain computer works as it does on music.
Stereo burstyNoise(std::size_t frames, double level)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Stereo signal { std::vector<double>(frames), std::vector<double>(frames) };
    const auto burstPeriod = static_cast<std::size_t>(0.3 * sampleRate);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double envelope = (i % burstPeriod) < burstPeriod / 10 ? 1.0 : 0.1;
        signal.left[i] = level * envelope * noise(random);
        signal.right[i] = level * envelope * noise(random);
    }
    return signal;
}

void setBands(BandShaper& shaper)
{
    shaper.setBandPass(sampleRate, 2000.0, 0.3, BandShaper::detectorSlot);
    shaper.setBandPass(sampleRate, 1848.0, 2.0, BandShaper::boostSlot);
    shaper.setBandPass(sampleRate, 1187.0, 0.3, BandShaper::cutSlot);
}

// Processes one block as the processor does (bands first) and returns its wall time in ns.
double timedBlock(BandShaper& shaper, const double* left, const double* right, double* out)
{
    const auto start = std::chrono::steady_clock::now();
    setBands(shaper);
    for (std::size_t i = 0; i < blockSize; ++i)
        shaper.processSample(left[i], right[i], &out[2 * i], &out[2 * i + 1], sampleRate, amount,
                             false);
    benchmark::ClobberMemory();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count();
}

double averageNoiseBlockNs(const Stereo& noise, std::vector<double>& out)
{
    BandShaper shaper;
    double total = 0.0;
    const std::size_t blocks = noise.left.size() / blockSize;
    for (std::size_t b = 0; b < blocks; ++b)
        total +=
            timedBlock(shaper, &noise.left[b * blockSize], &noise.right[b * blockSize], out.data());
    return total / static_cast<double>(blocks);
}

// Per-block times of the silence that follows a loud passage. Each block keeps its fastest time
// over several runs, so a pre-emption of this process does not pass for a slow block.
std::vector<double> silentBlockNs(const Stereo& loud, std::size_t silentBlocks, int runs,
                                  std::vector<double>& out)
{
    const std::vector<double> zeros(blockSize, 0.0);
    std::vector<double> fastest(silentBlocks, 1e300);
    for (int run = 0; run < runs; ++run)
    {
        BandShaper shaper;
        for (std::size_t b = 0; b < loud.left.size() / blockSize; ++b)
            timedBlock(shaper, &loud.left[b * blockSize], &loud.right[b * blockSize], out.data());
        for (std::size_t b = 0; b < silentBlocks; ++b)
            fastest[b] =
                std::min(fastest[b], timedBlock(shaper, zeros.data(), zeros.data(), out.data()));
    }
    return fastest;
}

void BM_ProcessSample(benchmark::State& state)
{
    const Stereo signal = burstyNoise(static_cast<std::size_t>(sampleRate), 0.5);
    BandShaper shaper;
    setBands(shaper);
    std::size_t i = 0;
    double outLeft = 0.0;
    double outRight = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        shaper.processSample(signal.left[i], signal.right[i], &outLeft, &outRight, sampleRate,
                             amount, false);
        benchmark::DoNotOptimize(outLeft);
        benchmark::DoNotOptimize(outRight);
        i = i + 1 == signal.left.size() ? 0 : i + 1;
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    const double nsPerFrame = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["x_realtime"] = (1e9 / sampleRate) / nsPerFrame;
}
BENCHMARK(BM_ProcessSample);

// In a long silence the envelopes decay towards the subnormal numbers, which many x86 cores
// handle several times more slowly; the band shaper drops them to 0 before that. Watches that
// guard: the worst silent block (and the last minute's average) against an average noise block.
void BM_SilenceAfterLoudPassage(benchmark::State& state)
{
    const Stereo noise = burstyNoise(static_cast<std::size_t>(10 * sampleRate), 0.5);
    const Stereo loud = burstyNoise(static_cast<std::size_t>(2 * sampleRate), 1.0);
    const auto silentBlocks = static_cast<std::size_t>(300 * sampleRate) / blockSize;
    std::vector<double> out(2 * blockSize);
    for (auto _ : state)
    {
        const double noiseNs = averageNoiseBlockNs(noise, out);
        const std::vector<double> silence = silentBlockNs(loud, silentBlocks, 3, out);
        const auto worst = std::max_element(silence.begin(), silence.end());
        const auto lastMinute = silence.end() - static_cast<long>(60 * sampleRate) / blockSize;
        state.counters["noise_block_ns"] = noiseNs;
        state.counters["worst_silent_block_ns"] = *worst;
        state.counters["worst_at_s"] =
            static_cast<double>(worst - silence.begin()) * blockSize / sampleRate;
        state.counters["last_minute_block_ns"] =
            std::accumulate(lastMinute, silence.end(), 0.0)
            / static_cast<double>(silence.end() - lastMinute);
        state.counters["worst_over_noise"] = *worst / noiseNs;
    }
}
BENCHMARK(BM_SilenceAfterLoudPassage)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
