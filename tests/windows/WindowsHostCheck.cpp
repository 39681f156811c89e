/*
    Drives the built plug-in binary through the test host on both platforms
    (Windows under wine, where GoogleTest is not available, and Linux): checks
    what a VST 2.4 host learns about it, processes a fixed signal in every
    precision and setting, and writes the output and a state chunk to files so
    that the two builds can be compared bit for bit. On Windows it also opens
    and closes the editor inside a real Win32 parent window.

        sarnith_host_check <plugin> <output directory>
        sarnith_host_check --editor <plugin> <open/close cycles>
        sarnith_host_check --boundary <plugin>
        sarnith_host_check --hanging-update <plugin>

    --boundary: null pointers, chunks held by the host, dispatcher calls from
    two threads while a third processes; a crash there ends only that run.
    --hanging-update: closing, unloading and exiting while the update check
    hangs, driven by hanging_update_check.py (which holds the request at its
    proxy and times the exit).

    Exit code 0 when every check passed.
*/

#include "VstHost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
    // Count of failed checks across everything run in this process; run turns it into the exit
    // code, so a check must go through report instead of returning early.
    int failures = 0;

    // A passing check leaves no trace. A failing one increments failures and prints file:line and
    // the description to stderr, and the run carries on, so later checks still execute.
    void report (bool passed, const std::string& what, const char* file, int line)
    {
        if (passed)
            return;

        ++failures;
        std::fprintf (stderr, "%s:%d: check failed: %s\n", file, line, what.c_str());
    }

    // Compares with ==, and only on a mismatch formats both sides with operator<<, for example
    // "effect.numParams is 2, expected 3". Both types must therefore be comparable and streamable.
    template <typename A, typename B>
    void reportEqual (const A& actual, const B& expected, const char* expression, const char* file, int line)
    {
        if (actual == expected)
            return;

        std::ostringstream text;
        text << expression << " is " << actual << ", expected " << expected;
        report (false, text.str(), file, line);
    }

// The macros turn the expression into text and capture the caller's file and line, so a message
// points at the check itself rather than at report.
#define CHECK(condition) report ((condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected) reportEqual ((actual), (expected), #actual, __FILE__, __LINE__)

    // Packs four characters big-endian into one 32-bit value, first character in the top byte, so
    // "ABCD" gives 0x41424344. The array size of 5 includes the terminator.
    constexpr VstInt32 fourCharCode (const char (&code)[5])
    {
        return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
    }

    // Parameter indices in the plug-in's order. checkIdentity confirms the name at each index, and
    // every other check relies on the same order.
    enum ParameterIndex
    {
        enableIndex = 0,
        beatIndex = 1,
        amountIndex = 2
    };

    //==============================================================================
    void checkIdentity (const std::string& pluginPath)
    {
        VstHost host (pluginPath);
        host.open();
        // A reference into the AEffect owned by host, so it is only valid while host stays alive
        // in this scope.
        const auto& effect = host.effect();

        // Each field is checked on its own, so a single run lists every field that differs rather
        // than stopping at the first.
        CHECK_EQ (effect.uniqueID, fourCharCode ("Qrvt"));
        CHECK_EQ (effect.version, 0x10000);
        CHECK_EQ (effect.flags, 0x1231);
        CHECK_EQ (effect.numInputs, 2);
        CHECK_EQ (effect.numOutputs, 2);
        CHECK_EQ (effect.numPrograms, 1);
        CHECK_EQ (effect.numParams, 3);
        CHECK_EQ (effect.initialDelay, 0);
        // dispatch returns VstIntPtr, so the expected constants are cast to that type; reportEqual
        // then compares and prints both sides as the same type.
        CHECK_EQ (host.dispatch (effGetPlugCategory), static_cast<VstIntPtr> (kPlugCategEffect));
        CHECK_EQ (host.dispatch (effGetVstVersion), static_cast<VstIntPtr> (2400));
        CHECK_EQ (host.dispatch (effGetVendorVersion), static_cast<VstIntPtr> (0x10000));
        CHECK_EQ (host.effectName(), "Sarnith");
        CHECK_EQ (host.productString(), "Sarnith");
        CHECK_EQ (host.vendorString(), "VELBO-AUDIO");
        CHECK_EQ (host.parameterName (enableIndex), "Enable");
        CHECK_EQ (host.parameterName (beatIndex), "Beat");
        CHECK_EQ (host.parameterName (amountIndex), "Amount");
    }

    //==============================================================================
    constexpr double sampleRate = 48000.0;
    // 96000 frames at 48 kHz is two seconds. The signal part ends at 90000 frames, so bursts at
    // multiples of 12000 (0 through 84000) give eight bursts per channel.
    constexpr int numFrames = 96000;
    constexpr int burstSpacing = 12000;
    // Largest block handed to process and also the size announced through setBlockSize.
    // processInBlocks starts its size cycle with it, so the announced size is actually reached.
    constexpr int maxBlockSize = 1024;

    /** Transient bursts (decaying noise plus a tone) over a faint noise floor,
        ending in digital silence; the right channel is quieter and a few
        samples late. Built from + and * alone, so that every platform
        produces the same bits (no libm, whose exp and sin differ between C
        libraries). */
    std::vector<std::vector<double>> makeTestSignal()
    {
        // Burst b takes step toneSteps[b%4], decay decays[b%3] and level 0.9*gain/(1+b%3). For
        // example, burst 5 on the left channel gets step 0.78, decay 0.999 and an envelope
        // starting at 0.3.
        constexpr double toneSteps[] = { 0.26, 0.78, 0.13, 0.5 };
        constexpr double decays[] = { 0.9993, 0.9998, 0.999 };
        // The last 6000 frames are never written, so they keep the 0.0 the vectors were filled
        // with.
        constexpr int silentTail = 6000;

        std::vector<std::vector<double>> channels (2, std::vector<double> (numFrames, 0.0));
        // A fixed seed gives the same noise on every run and platform. The lambda captures it by
        // reference, so the right channel continues the sequence instead of repeating the left
        // channel's noise.
        std::uint32_t seed = 12345;

        const auto noise = [&seed] {
            // A 32-bit unsigned linear congruential step, whose wraparound is defined. The state
            // read as signed and divided by 2^31 lies in [-1, 1).
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double> (static_cast<std::int32_t> (seed)) / 2147483648.0;
        };

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto delay = channel * 7;
            const auto gain = channel == 0 ? 1.0 : 0.6;
            // The envelope starts at 0, so the right channel's first 7 frames, before its delayed
            // first burst, hold only floor noise.
            double envelope = 0.0, x = 1.0, y = 0.0, step = 0.0, decay = 1.0;

            for (int i = 0; i < numFrames - silentTail; ++i)
            {
                const auto burstFrame = i - delay;

                // Each burst resets the oscillator to x=1, y=0, so every burst's tone starts from
                // the same phase whatever the previous one left behind.
                if (burstFrame >= 0 && burstFrame % burstSpacing == 0)
                {
                    const auto burst = burstFrame / burstSpacing;
                    envelope = gain * 0.9 / static_cast<double> (1 + burst % 3);
                    step = toneSteps[burst % 4];
                    decay = decays[burst % 3];
                    x = 1.0;
                    y = 0.0;
                }

                // Magic-circle oscillator: stable without sin().
                x = x + step * y;
                // y is updated from the already updated x; that ordering is what keeps the
                // amplitude bounded.
                y = y - step * x;
                // One call per statement: the order of calls within an expression is unspecified.
                const auto burstNoise = noise();
                const auto floorNoise = noise();
                // The channel gain lives only in the envelope, so the 1e-4 floor noise has the
                // same level on both channels and remains after a burst has decayed.
                channels[(size_t) channel][(size_t) i] = envelope * (0.5 * burstNoise + 0.5 * y) + 1.0e-4 * floorNoise;
                // Exponential decay applied per frame. At 0.9993 the envelope halves roughly every
                // 990 frames.
                envelope *= decay;
            }
        }

        return channels;
    }

    // One combination of precision, amount and beat. fileName names the output file that the
    // cross-platform comparison reads.
    struct ProcessingCase
    {
        bool doublePrecision;
        float amount;
        bool beat;

        std::string fileName() const
        {
            std::ostringstream name;
            // Only the two amounts processTestSignal uses get distinct names: anything not exactly
            // 1.0f is labelled 0.7. For example, double precision, amount 0.7 and beat on gives
            // "out-amount0.7-beaton.f64".
            name << "out-amount" << (amount == 1.0f ? "1.0" : "0.7") << "-beat" << (beat ? "on" : "off")
                 << (doublePrecision ? ".f64" : ".f32");
            return name.str();
        }
    };

    template <typename Sample>
    std::vector<std::vector<Sample>> convertTo (const std::vector<std::vector<double>>& channels)
    {
        // Converts each channel element by element through the vector range constructor. For float
        // this rounds every double once, before any processing.
        std::vector<std::vector<Sample>> result;

        for (const auto& channel : channels)
            result.emplace_back (channel.begin(), channel.end());

        return result;
    }

    /** Hands the signal over in blocks of changing sizes, as hosts do. */
    template <typename Sample>
    void processInBlocks (VstHost& host, std::vector<std::vector<Sample>>& channels)
    {
        // The cycle 1024, 37, 512, 1, 300 covers 1874 frames per round, including odd and
        // single-sample blocks. After 51 rounds (95574 frames) the next size of 1024 is cut by
        // std::min to the 426 frames that remain.
        constexpr int blockSizes[] = { maxBlockSize, 37, 512, 1, 300 };
        // Reused for every block; assign replaces its contents with the next slice of each
        // channel.
        std::vector<std::vector<Sample>> block (channels.size());

        for (int start = 0, n = 0; start < numFrames; ++n)
        {
            const auto length = std::min (blockSizes[n % 5], numFrames - start);

            for (size_t c = 0; c < channels.size(); ++c)
                block[c].assign (channels[c].begin() + start, channels[c].begin() + start + length);

            // process works on block in place; copying it back over the same range leaves channels
            // holding the processed signal once the loop ends.
            host.process (block);

            for (size_t c = 0; c < channels.size(); ++c)
                std::copy (block[c].begin(), block[c].end(), channels[c].begin() + start);

            start += length;
        }
    }

    template <typename Sample>
    void writeSamples (const std::string& path, const std::vector<std::vector<Sample>>& channels)
    {
        // Channels are written one after another as raw native-endian samples with no header. Two
        // channels of 96000 doubles make 1,536,000 bytes.
        std::ofstream file (path, std::ios::binary);

        for (const auto& channel : channels)
            file.write (reinterpret_cast<const char*> (channel.data()),
                        static_cast<std::streamsize> (channel.size() * sizeof (Sample)));

        // Only the stream state after all writes is checked; a file that failed to open also
        // leaves the stream not good.
        CHECK (file.good());
    }

    template <typename Sample>
    void checkOutput (const std::vector<std::vector<Sample>>& output, const std::vector<std::vector<Sample>>& input,
                      const std::string& name)
    {
        // output and input must have the same shape. changed passes if even one sample differs,
        // using exact !=, so any bit-level change counts.
        bool allFinite = true, changed = false;

        for (size_t c = 0; c < output.size(); ++c)
            for (size_t i = 0; i < output[c].size(); ++i)
            {
                allFinite = allFinite && std::isfinite (output[c][i]);
                changed = changed || output[c][i] != input[c][i];
            }

        report (allFinite, name + ": every output sample is finite", __FILE__, __LINE__);
        report (changed, name + ": the bursts are shaped", __FILE__, __LINE__);
    }

    template <typename Sample>
    void runProcessingCase (const std::string& pluginPath, const ProcessingCase& setting,
                            const std::vector<std::vector<double>>& signal, const std::string& outputDir)
    {
        VstHost host (pluginPath);
        host.open();
        // Rate, block size, precision and parameters are all set before resume, the order a host
        // uses before processing starts.
        host.setSampleRate (static_cast<float> (sampleRate));
        host.setBlockSize (maxBlockSize);
        // A refused precision only fails the check when double was requested; for float the answer
        // is ignored, since float processing needs no switch.
        report (host.setDoublePrecision (setting.doublePrecision) || ! setting.doublePrecision,
                setting.fileName() + ": precision accepted", __FILE__, __LINE__);
        host.setParameter (enableIndex, 1.0f);
        host.setParameter (beatIndex, setting.beat ? 1.0f : 0.0f);
        host.setParameter (amountIndex, setting.amount);
        host.resume();

        // input stays unprocessed for checkOutput, while channels is the copy processed in place.
        const auto input = convertTo<Sample> (signal);
        auto channels = input;
        processInBlocks (host, channels);
        host.suspend();

        checkOutput (channels, input, setting.fileName());
        writeSamples (outputDir + "/" + setting.fileName(), channels);
    }

    void processTestSignal (const std::string& pluginPath, const std::string& outputDir)
    {
        // in.f64 records the exact input. The same doubles feed every case, rounded to float where
        // needed.
        const auto signal = makeTestSignal();
        writeSamples (outputDir + "/in.f64", signal);

        // 2 x 2 x 2 gives eight runs with distinct file names. Each run builds its own VstHost, so
        // no state carries from one case to the next.
        for (const bool doublePrecision : { false, true })
            for (const float amount : { 1.0f, 0.7f })
                for (const bool beat : { true, false })
                {
                    const ProcessingCase setting { doublePrecision, amount, beat };

                    // The sample type must match the requested precision, because
                    // runProcessingCase hands blocks of that type to process.
                    if (doublePrecision)
                        runProcessingCase<double> (pluginPath, setting, signal, outputDir);
                    else
                        runProcessingCase<float> (pluginPath, setting, signal, outputDir);
                }
    }

    //==============================================================================
    /** Saves a non-default state, and restores it into a second instance. */
    void checkState (const std::string& pluginPath, const std::string& outputDir)
    {
        // The inner scope destroys the saving host before the second one opens, so the restore
        // cannot lean on the first instance still existing.
        std::vector<char> chunk;

        {
            VstHost host (pluginPath);
            host.open();
            host.setParameter (enableIndex, 0.0f);
            host.setParameter (beatIndex, 1.0f);
            host.setParameter (amountIndex, 0.35f);
            chunk = host.getChunk (false);
        }

        CHECK (! chunk.empty());
        // A temporary stream that is flushed and closed at the end of the statement. state.bin
        // joins the outputs compared between builds.
        std::ofstream (outputDir + "/state.bin", std::ios::binary)
            .write (chunk.data(), static_cast<std::streamsize> (chunk.size()));

        VstHost restored (pluginPath);
        restored.open();
        restored.setChunk (chunk, false);  // JUCE's wrapper answers 0 either way
        // The two switches are compared exactly, and amount within 1e-6. The last check then
        // demands that re-saving the restored state reproduces the saved chunk byte for byte.
        CHECK_EQ (restored.getParameter (enableIndex), 0.0f);
        CHECK_EQ (restored.getParameter (beatIndex), 1.0f);
        CHECK (std::abs (restored.getParameter (amountIndex) - 0.35f) < 1.0e-6f);
        CHECK (restored.getChunk (false) == chunk);
    }

    //==============================================================================
    template <typename Sample>
    std::vector<std::vector<Sample>> rampBlock (int frames)
    {
        // Two channels, a sine and a cosine, each peaking at 0.8. Every call builds the same
        // samples within one process, so a fresh rampBlock serves as the expected unprocessed
        // block.
        std::vector<std::vector<Sample>> block (2, std::vector<Sample> (static_cast<size_t> (frames)));

        for (size_t i = 0; i < block[0].size(); ++i)
        {
            block[0][i] = static_cast<Sample> (std::sin (0.3 * static_cast<double> (i)) * 0.8);
            block[1][i] = static_cast<Sample> (std::cos (0.17 * static_cast<double> (i)) * 0.8);
        }

        return block;
    }

    /** Calls hosts get wrong: process calls after suspend, parameter values
        outside 0..1, switches between their states, an absurd block size. */
    void checkHostMistakes (const std::string& pluginPath)
    {
        VstHost host (pluginPath);
        host.open();
        host.setSampleRate (48000.0f);
        host.setBlockSize (512);
        host.resume();

        auto floats = rampBlock<float> (512);
        // One block is processed while resumed, so the effect has live state before it is
        // suspended.
        host.process (floats);
        host.suspend();

        // Switched off, the effect leaves the audio as it came.
        floats = rampBlock<float> (512);
        host.process (floats);
        // Blocks processed after suspend must come back bit-identical to a fresh ramp, in both
        // float and double.
        CHECK (floats == rampBlock<float> (512));
        auto doubles = rampBlock<double> (512);
        host.process (doubles);
        CHECK (doubles == rampBlock<double> (512));

        const auto inf = std::numeric_limits<float>::infinity();

        // Each out-of-range value is tried on each of the three parameters. The value read back
        // must lie in 0..1, and a NaN must leave the previous value untouched.
        for (const auto value : { -1.0f, 2.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
            for (int index = 0; index < 3; ++index)
            {
                // Resetting to 0.25 first isolates the cases, so one value's clamped result never
                // becomes the next case's before.
                host.setParameter (index, 0.25f);
                const auto before = host.getParameter (index);
                host.setParameter (index, value);
                const auto after = host.getParameter (index);
                CHECK (after >= 0.0f && after <= 1.0f);
                CHECK (! std::isnan (value) || after == before);
            }

        host.setParameter (enableIndex, 0.88f);
        host.setParameter (beatIndex, 0.3f);
        // The two switches read back only as 0 or 1 here: 0.88 gives 1 and 0.3 gives 0.
        CHECK_EQ (host.getParameter (enableIndex), 1.0f);
        CHECK_EQ (host.getParameter (beatIndex), 0.0f);
        const auto chunk = host.getChunk (false);
        host.setParameter (enableIndex, 0.0f);
        host.setParameter (beatIndex, 1.0f);
        // The chunk was taken before the switches were flipped, so the restore must bring back 1
        // and 0 rather than the flipped values.
        host.setChunk (chunk, false);
        CHECK_EQ (host.getParameter (enableIndex), 1.0f);
        CHECK_EQ (host.getParameter (beatIndex), 0.0f);

        // After announcing INT_MAX, an ordinary 512-frame block must still come out finite and
        // changed; enable is 1 again after the restore, so the effect is processing.
        host.setBlockSize (std::numeric_limits<int>::max());
        host.resume();
        floats = rampBlock<float> (512);
        host.process (floats);
        checkOutput (floats, rampBlock<float> (512), "after an announced block size of INT_MAX");
        host.suspend();
    }

    //==============================================================================
    /** Null pointers where opcodes read or write through one: 0, and nothing changes. */
    void checkNullPointers (const std::string& pluginPath)
    {
        // For each opcode the dispatch reads or writes through ptr, this gives the index and value
        // to send. Index 2 selects amount for the parameter opcodes, and effSetChunk pairs the
        // null pointer with a nonzero size.
        const struct
        {
            const char* name;
            VstInt32 opcode;
            VstInt32 index;
            VstIntPtr value;
        } cases[] {
            { "effGetChunk bank", effGetChunk, 0, 0 }, { "effGetChunk program", effGetChunk, 1, 0 }, { "effSetChunk", effSetChunk, 0, 118 }, { "effCanDo", effCanDo, 0, 0 }, { "effEditGetRect", effEditGetRect, 0, 0 }, { "effEditOpen", effEditOpen, 0, 0 }, { "effGetInputProperties", effGetInputProperties, 0, 0 }, { "effGetOutputProperties", effGetOutputProperties, 0, 0 }, { "effGetSpeakerArrangement", effGetSpeakerArrangement, 0, 0 }, { "effSetSpeakerArrangement", effSetSpeakerArrangement, 0, 0 }, { "effGetProgramName", effGetProgramName, 0, 0 }, { "effSetProgramName", effSetProgramName, 0, 0 }, { "effGetProgramNameIndexed", effGetProgramNameIndexed, 0, 0 }, { "effGetParamLabel", effGetParamLabel, 2, 0 }, { "effGetParamDisplay", effGetParamDisplay, 2, 0 }, { "effGetParamName", effGetParamName, 2, 0 }, { "effString2Parameter", effString2Parameter, 2, 0 }, { "effGetEffectName", effGetEffectName, 0, 0 }, { "effGetProductString", effGetProductString, 0, 0 }, { "effGetVendorString", effGetVendorString, 0, 0 }, { "effGetParameterProperties", effGetParameterProperties, 2, 0 }, { "effProcessEvents", effProcessEvents, 0, 0 }, { "effVendorSpecific parameter text", effVendorSpecific, effGetParamDisplay, 2 }, { "effGetMidiKeyName", effGetMidiKeyName, 0, 0 }
        };

        VstHost host (pluginPath);
        host.open();
        host.setParameter (enableIndex, 1.0f);
        host.setParameter (beatIndex, 1.0f);
        host.setParameter (amountIndex, 0.25f);
        // The reference is taken after non-default values are set, so any write a null-pointer
        // call made to the state would show up as a chunk difference.
        const auto reference = host.getChunk (false);

        for (const auto& c : cases)
        {
            // The name is printed before the call, so if the call crashes, the last stderr line
            // names the opcode that caused it.
            std::fprintf (stderr, "null pointer: %s\n", c.name);
            const auto result = host.dispatch (c.opcode, c.index, c.value, nullptr, 0.5f);
            report (result == 0, std::string (c.name) + " with a null pointer answers 0, not " + std::to_string (result),
                    __FILE__, __LINE__);
            report (host.getChunk (false) == reference, std::string (c.name) + " with a null pointer changes nothing",
                    __FILE__, __LINE__);
        }
    }

    /** The bytes a host was given stay as they were until it asks again, while
        another thread gets and sets chunks, and seconds later. */
    void checkHeldChunks (const std::string& pluginPath)
    {
        VstHost host (pluginPath);
        host.open();
        // Values a restore gives back to the bit, so that the state stays as it is.
        host.setParameter (beatIndex, 1.0f);
        host.setParameter (amountIndex, 0.25f);
        const auto reference = host.getChunk (false);

        // A raw effGetChunk returns a pointer into memory the plug-in keeps. The check is that the
        // bytes behind held stay unchanged.
        void* held = nullptr;
        const auto size = host.dispatch (effGetChunk, 0, 0, &held);
        CHECK (held != nullptr && size == static_cast<VstIntPtr> (reference.size()));

        // A second thread runs 200 get/set rounds, alternating index 0 and 1. Each set receives a
        // copy of reference, so the state never changes and the plug-in never sees reference's own
        // buffer.
        std::thread other ([&] {
            for (int i = 0; i < 200; ++i)
            {
                CHECK (host.getChunk (i % 2 == 0) == reference);
                auto copy = reference;
                host.dispatch (effSetChunk, i % 2, static_cast<VstIntPtr> (copy.size()), copy.data());
            }
        });
        other.join();

        // The bytes are compared 2.5 s after the other thread has finished. Memory handed to this
        // thread must survive both another thread's get calls and the delay.
        std::this_thread::sleep_for (std::chrono::milliseconds (2500));
        report (held != nullptr && std::memcmp (held, reference.data(), reference.size()) == 0,
                "the chunk's bytes stay until the thread that got them asks again", __FILE__, __LINE__);
    }

    /** Two dispatcher threads (switching on and off, arrangements, rates,
        precisions, chunks) while a third processes: finite audio, the state's chunk. */
    void checkTwoDispatcherThreads (const std::string& pluginPath)
    {
        VstHost host (pluginPath);
        host.setRecordingHostCalls (false);
        host.open();
        host.setSampleRate (48000.0f);
        host.setBlockSize (256);
        host.setParameter (amountIndex, 0.25f);
        // The reference is taken before any thread starts. The rate, arrangement, precision and
        // suspend/resume calls below must leave the chunk equal to it.
        const auto reference = host.getChunk (false);
        host.resume();

        std::atomic<bool> stop { false };
        std::atomic<int> nonFinite { 0 }, wrongChunks { 0 };
        std::atomic<long> blocks { 0 };

        // The audio thread runs until stop, processing a fresh ramp each time, including while
        // another thread has the effect suspended. The counters are atomic because several threads
        // touch them.
        std::thread audio ([&] {
            auto block = rampBlock<float> (256);

            while (! stop)
            {
                block = rampBlock<float> (256);
                host.process (block);

                for (const auto& channel : block)
                    for (const auto sample : channel)
                        nonFinite += std::isfinite (sample) ? 0 : 1;

                ++blocks;
            }
        });

        // 300 rounds of suspend, a rate alternating between 44100 and 48000, a stereo arrangement,
        // single precision and resume, all racing the audio thread.
        const auto setup = [&] {
            for (int i = 0; i < 300; ++i)
            {
                host.suspend();
                host.setSampleRate (i % 2 == 0 ? 44100.0f : 48000.0f);
                host.setSpeakerArrangement (kSpeakerArrStereo, 2, kSpeakerArrStereo, 2);
                host.setDoublePrecision (false);
                host.resume();
            }
        };

        // Its own suspend/resume pairs interleave with the setup thread's. Each chunk read,
        // alternating index, is compared with the reference, and every mismatch is counted.
        const auto chunks = [&] {
            for (int i = 0; i < 300; ++i)
            {
                host.suspend();
                host.resume();
                wrongChunks += host.getChunk (i % 2 == 0) == reference ? 0 : 1;
            }
        };

        std::thread first (setup), second (chunks);
        first.join();
        second.join();
        // stop is set only after both dispatcher threads finish, so audio processing continues
        // through the whole race.
        stop = true;
        audio.join();
        host.suspend();

        CHECK_EQ (nonFinite.load(), 0);
        CHECK_EQ (wrongChunks.load(), 0);
        // A nonzero block count shows the audio thread really processed during the race; without
        // it, a zero non-finite count would prove nothing.
        CHECK (blocks.load() > 0);
        CHECK (host.getChunk (false) == reference);
    }

    //==============================================================================
#if defined(_WIN32)
    constexpr int editorWidth = 360;
    // Expected editor size in pixels. Each parent window is made 40 and 60 larger to leave room
    // for its frame.
    constexpr int editorHeight = 580;

    /** Runs the parent window's message loop for a while, giving the editor idle time as hosts do. */
    void pumpMessages (VstHost& host, DWORD milliseconds, bool editorOpen)
    {
        // Each pass drains every queued message, sends effEditIdle once if an editor is open, then
        // sleeps 10 ms, until the time has passed.
        const auto end = GetTickCount() + milliseconds;

        while (GetTickCount() < end)
        {
            MSG message;

            while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageA (&message);
            }

            if (editorOpen)
                host.dispatch (effEditIdle);

            Sleep (10);
        }
    }

    const char* registerParentWindowClass()
    {
        // The name has static storage, so the returned pointer stays valid. The result of
        // RegisterClassA is ignored, so later calls still return the same name. The class uses
        // DefWindowProcA, so the parent has only default behaviour.
        static const char* name = "SarnithCheckHostWindow";
        WNDCLASSA windowClass {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA (nullptr);
        windowClass.lpszClassName = name;
        RegisterClassA (&windowClass);
        return name;
    }

    void checkEditorRect (VstHost& host)
    {
        // effEditGetRect writes an ERect pointer through ptr. The width and height come from
        // right-left and bottom-top.
        ERect* rect = nullptr;
        CHECK (host.dispatch (effEditGetRect, 0, 0, &rect) != 0);
        CHECK (rect != nullptr);

        if (rect != nullptr)
        {
            CHECK_EQ (rect->right - rect->left, editorWidth);
            CHECK_EQ (rect->bottom - rect->top, editorHeight);
        }
    }

    /** Reads the window back from the screen. The artwork has thousands of
        colours; a window whose images failed to decode has a handful.
        Only the first paint can be judged under wine 8: JUCE repaints on
        vertical blanks, and wine's IDXGIOutput::WaitForVBlank is a stub. */
    size_t countColours (HWND window)
    {
        // The editor's client area is copied into a 32-bit top-down DIB; the negative height makes
        // row 0 the top row.
        RECT client {};
        GetClientRect (window, &client);
        const auto width = client.right - client.left, height = client.bottom - client.top;

        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;

        auto* windowContext = GetDC (window);
        auto* memoryContext = CreateCompatibleDC (windowContext);
        void* pixels = nullptr;
        auto* bitmap = CreateDIBSection (memoryContext, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        auto* previous = SelectObject (memoryContext, bitmap);
        // BitBlt copies from the window's device context, so an unpainted area yields few colours.
        BitBlt (memoryContext, 0, 0, width, height, windowContext, 0, 0, SRCCOPY);

        std::set<std::uint32_t> colours;
        const auto* pixel = static_cast<const std::uint32_t*> (pixels);

        // Masking off the top byte counts RGB values only. The null check covers a
        // CreateDIBSection that failed.
        for (LONG i = 0; pixel != nullptr && i < width * height; ++i)
            colours.insert (pixel[i] & 0xffffffu);

        // The previous object is selected back before the bitmap is deleted, because a bitmap
        // still selected into a DC is not deleted.
        SelectObject (memoryContext, previous);
        DeleteObject (bitmap);
        DeleteDC (memoryContext);
        ReleaseDC (window, windowContext);
        return colours.size();
    }

    void openAndCloseEditor (VstHost& host, const char* windowClass)
    {
        auto* parent = CreateWindowExA (0, windowClass, "Sarnith", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                        CW_USEDEFAULT, CW_USEDEFAULT, editorWidth + 40, editorHeight + 60,
                                        nullptr, nullptr, GetModuleHandleA (nullptr), nullptr);
        CHECK (parent != nullptr);

        // effEditOpen receives the parent HWND in ptr and must answer nonzero. The pump lets the
        // child window appear.
        CHECK (host.dispatch (effEditOpen, 0, 0, parent) != 0);
        pumpMessages (host, 100, true);

        // The editor is taken to be the parent's first child window. Its client size must match
        // the expected width and height.
        auto* editor = GetWindow (parent, GW_CHILD);
        CHECK (editor != nullptr);

        if (editor != nullptr)
        {
            RECT client {};
            GetClientRect (editor, &client);
            CHECK_EQ (client.right - client.left, static_cast<LONG> (editorWidth));
            CHECK_EQ (client.bottom - client.top, static_cast<LONG> (editorHeight));
            CHECK (IsWindowVisible (editor));

            // Painting is asynchronous; a loaded machine may need a while.
            size_t colours = 0;

            // Polls at most 30 times, 100 ms apart, stopping as soon as more than 100 colours
            // appear.
            for (int waited = 0; waited < 3000 && colours <= 100; waited += 100)
            {
                pumpMessages (host, 100, true);
                colours = countColours (editor);
            }

            report (colours > 100, "the editor shows its artwork (" + std::to_string (colours) + " colours)",
                    __FILE__, __LINE__);
        }

        // After effEditClose the pump lets the child's destruction run, and then the parent must
        // have no child left.
        host.dispatch (effEditClose);
        pumpMessages (host, 100, false);
        CHECK (GetWindow (parent, GW_CHILD) == nullptr);

        DestroyWindow (parent);
        pumpMessages (host, 20, false);
    }

    void checkEditor (const std::string& pluginPath, int cycles)
    {
        // One instance serves every cycle, so the editor is opened and closed repeatedly on the
        // same effect.
        const auto* windowClass = registerParentWindowClass();
        VstHost host (pluginPath);
        host.open();
        checkEditorRect (host);

        for (int i = 0; i < cycles; ++i)
            openAndCloseEditor (host, windowClass);

        // Hosts also close the effect with its window still open.
        for (int i = 0; i < cycles; ++i)
        {
            // A fresh instance each round is closed with its editor open and no effEditClose.
            // Closing must still remove the child window, and the following pump sends no idle to
            // the closed effect.
            VstHost closing (pluginPath);
            closing.open();
            auto* parent = CreateWindowExA (0, windowClass, "Sarnith", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                            CW_USEDEFAULT, CW_USEDEFAULT, editorWidth + 40, editorHeight + 60,
                                            nullptr, nullptr, GetModuleHandleA (nullptr), nullptr);
            CHECK (closing.dispatch (effEditOpen, 0, 0, parent) != 0);
            pumpMessages (closing, 50, true);
            closing.close();
            CHECK (GetWindow (parent, GW_CHILD) == nullptr);
            DestroyWindow (parent);
            pumpMessages (closing, 20, false);
        }
    }

    double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    /** Tells hanging_update_check.py where the check is, and waits for its answer
        (one line on standard input), idling the editor meanwhile if one is open,
        as a host keeps its windows alive. */
    std::string askDriver (const char* state, VstHost* hostWithEditor)
    {
        // The state line is flushed at once so the driver sees it, and then this thread waits for
        // one line in reply.
        std::printf ("%s\n", state);
        std::fflush (stdout);

        std::atomic<bool> answered { false };
        std::string answer;
        // stdin is read on its own thread so this one can keep pumping the editor's messages. End
        // of input gives an empty answer, and at most 63 characters are read.
        std::thread reader ([&] {
            char line[64] {};
            answer = std::fgets (line, sizeof (line), stdin) != nullptr ? line : "";
            answered = true;
        });

        while (! answered)
        {
            if (hostWithEditor != nullptr)
                pumpMessages (*hostWithEditor, 10, true);
            else
                Sleep (10);
        }

        reader.join();
        // The reply is cut at the first CR or LF, so "hanging\r\n" becomes "hanging".
        return answer.substr (0, answer.find_first_of ("\r\n"));
    }

    // True while the module is still mapped in this process; GetModuleHandleA does not add a
    // reference to it.
    bool isLoaded (const std::string& pluginPath) { return GetModuleHandleA (pluginPath.c_str()) != nullptr; }

    /** Opens the editor, so that its update check starts; once the driver's proxy
        holds the request, closes the window, the effect and the library as a host
        does, each within a host's patience. False when no request came. */
    bool closeWhileUpdateHangs (const std::string& pluginPath)
    {
        // Each of the three closing steps must return within this bound while the request hangs.
        constexpr double hostCallBoundMs = 250.0;

        // Held through unique_ptr so that destroying the host, the FreeLibrary step, happens at a
        // chosen moment and can be timed.
        auto host = std::make_unique<VstHost> (pluginPath);
        host->open();
        auto* parent = CreateWindowExA (0, registerParentWindowClass(), "Sarnith", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                        CW_USEDEFAULT, CW_USEDEFAULT, editorWidth + 40, editorHeight + 60, nullptr,
                                        nullptr, GetModuleHandleA (nullptr), nullptr);
        CHECK (host->dispatch (effEditOpen, 0, 0, parent) != 0);

        // Any reply other than "hanging" means no request reached the proxy; the function then
        // skips the timed steps and returns false.
        if (askDriver ("editor open", host.get()) != "hanging")
        {
            std::printf ("no request reached the proxy\n");
            return false;
        }

        // Runs one step, prints its duration and fails the check if it took 250 ms or more. The
        // steps run in order: editor close, effect close, then library release.
        const auto timed = [&] (const char* name, const std::function<void()>& step) {
            const auto start = std::chrono::steady_clock::now();
            step();
            const auto ms = millisecondsSince (start);
            std::printf ("%s %.1f ms\n", name, ms);
            report (ms < hostCallBoundMs, std::string (name) + " returns while the request hangs", __FILE__, __LINE__);
        };

        timed ("effEditClose", [&] { host->dispatch (effEditClose); });
        timed ("effClose", [&] { host->close(); });
        timed ("FreeLibrary", [&] { host.reset(); });
        DestroyWindow (parent);
        return true;
    }

    /** Twice a request that hangs: the first ends after the host has let the
        library go, whose code must stay until the worker is done with it; the
        second is still out when the process exits, which the driver times. */
    void checkHangingUpdate (const std::string& pluginPath)
    {
        // If no request reached the proxy, the rest is skipped.
        if (! closeWhileUpdateHangs (pluginPath))
            return;

        // Even after the host has released the library, it must still be loaded, held by the
        // update worker.
        report (isLoaded (pluginPath), "the update check's worker holds the library while its request hangs", __FILE__,
                __LINE__);

        // The driver ends the request and answers "request ended"; any other answer stops the
        // check here.
        if (askDriver ("library let go", nullptr) != "request ended")
            return;

        // The worker gives its hold back as it ends; the library then unloads.
        const auto ended = std::chrono::steady_clock::now();

        // Polls every 10 ms, for at most 10 s, until the module is gone.
        while (isLoaded (pluginPath) && millisecondsSince (ended) < 10000.0)
            Sleep (10);

        std::printf ("library unloaded %.1f ms after the request ended\n", millisecondsSince (ended));
        report (! isLoaded (pluginPath), "the library unloads once the request has ended", __FILE__, __LINE__);

        // This second round returns with its request still out; only the checks inside it apply,
        // and the exit itself is timed by the driver.
        closeWhileUpdateHangs (pluginPath);
    }
#endif

    int usage()
    {
        std::fprintf (stderr, "usage: sarnith_host_check <plugin> <output directory>\n"
                              "       sarnith_host_check --editor <plugin> <cycles>   (Windows)\n"
                              "       sarnith_host_check --boundary <plugin>\n"
                              "       sarnith_host_check --hanging-update <plugin>   (Windows)\n");
        // Exit code 2 for bad usage, apart from 1 for failed checks.
        return 2;
    }

    int run (const std::vector<std::string>& args)
    {
        // --boundary and --hanging-update also take two arguments, so they must be tested before
        // the plain two-argument form.
        if (args.size() == 3 && args[0] == "--editor")
        {
#if defined(_WIN32)
            // std::stoi throws on a cycle count that is not a number; main catches it and exits
            // with 1.
            checkEditor (args[1], std::stoi (args[2]));
#else
            std::fprintf (stderr, "the editor check runs on Windows only\n");
            return 2;
#endif
        }
        else if (args.size() == 2 && args[0] == "--hanging-update")
        {
#if defined(_WIN32)
            checkHangingUpdate (args[1]);
#else
            std::fprintf (stderr, "the hanging update check runs on Windows only\n");
            return 2;
#endif
        }
        else if (args.size() == 2 && args[0] == "--boundary")
        {
            checkNullPointers (args[1]);
            checkHeldChunks (args[1]);
            checkTwoDispatcherThreads (args[1]);
        }
        else if (args.size() == 2)
        {
            // The output directory is created first. All four checks then run in one process, with
            // their failures adding up.
            std::filesystem::create_directories (args[1]);
            checkIdentity (args[0]);
            processTestSignal (args[0], args[1]);
            checkState (args[0], args[1]);
            checkHostMistakes (args[0]);
        }
        else
        {
            return usage();
        }

        // Each failure was already printed to stderr; this summary goes to stdout.
        std::printf ("%s\n", failures == 0 ? "all checks passed" : "some checks FAILED");
        std::fflush (stdout);
        return failures == 0 ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    try
    {
        // The arguments exclude the program name. Any std::exception escaping the checks ends the
        // run with exit code 1.
        return run ({ argv + 1, argv + argc });
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "error: %s\n", e.what());
        return 1;
    }
}
