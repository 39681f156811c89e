/*
    Dispatcher calls from several host threads at once, through the built
    binary, while the audio thread processes: switching on and off, speaker
    arrangements, rates and precisions, chunks and parameter texts. The state is
    fixed for the whole run, so every chunk and every text any thread reads must
    be what a host with one thread reads. Each run is bounded in calls and time
    and runs in a child process with a watchdog: a crash, heap corruption or a
    deadlock fails the case.
*/

#include "ChildCase.h"
#include "VstHost.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Enable, Beat, Amount: Amount exactly representable, so that its text reads back as the same value.
    constexpr float state[] { 1.0f, 1.0f, 0.25f };

    constexpr int callsPerThread = 2000;
    constexpr auto timePerRun = std::chrono::seconds (6);
    constexpr unsigned int watchdogSeconds = 120;
    constexpr int blockFrames = 256;

    enum class Role
    {
        mains,             // suspend, resume
        arrangement,       // stereo (taken), 5.1 with two channels (refused)
        rateAndPrecision,  // suspend, rate, block size, precision, resume
        chunkGetter,       // bank and program chunks, held until the next one
        chunkSetter,       // the state's own chunk back in
        parameterTexts,    // names, labels, displays, and the Amount's own text back in
        textsNoNumber      // "nan", "inf" for the Amount: refused, never heard
    };

    struct ThreadCase
    {
        const char* name;
        std::vector<Role> roles;
        bool withAudio = true;
    };

    void PrintTo (const ThreadCase& c, std::ostream* out) { *out << c.name; }

    VstIntPtr setArrangement (VstHost& host, VstInt32 type, int channels)
    {
        VstSpeakerArrangement input {}, output {};
        input.type = output.type = type;
        input.numChannels = output.numChannels = channels;

        for (int i = 0; i < channels; ++i)
            input.speakers[i].type = output.speakers[i].type = i == 0 ? kSpeakerL : kSpeakerR;

        return host.dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output);
    }

    std::string text (VstHost& host, VstInt32 opcode, VstInt32 index)
    {
        char buffer[256] = {};
        host.dispatch (opcode, index, 0, buffer);
        return buffer;
    }

    using Texts = std::vector<std::string>;

    Texts parameterTexts (VstHost& host)
    {
        Texts texts;

        for (int i = 0; i < 3; ++i)
            for (const auto opcode : { effGetParamName, effGetParamLabel, effGetParamDisplay })
                texts.push_back (text (host, opcode, i));

        return texts;
    }

    // What every thread compares with, taken before the threads start.
    struct Reference
    {
        std::vector<char> chunk;
        Texts texts;
        std::string amountText;
    };

    struct Tally
    {
        std::atomic<int> chunkMismatches { 0 };
        std::atomic<int> heldChunkChanges { 0 };
        std::atomic<int> textMismatches { 0 };
        std::atomic<long> blocks { 0 };
        std::atomic<int> nonFinite { 0 };
    };

    bool sameBytes (const void* bytes, VstIntPtr size, const std::vector<char>& expected)
    {
        return bytes != nullptr && size == static_cast<VstIntPtr> (expected.size())
               && std::memcmp (bytes, expected.data(), expected.size()) == 0;
    }

    class DispatcherThread
    {
    public:
        DispatcherThread (VstHost& h, Role r, const Reference& ref, Tally& t, int seed)
            : host (h), role (r), reference (ref), tally (t), random (static_cast<unsigned> (seed)) {}

        void run (std::chrono::steady_clock::time_point end)
        {
            for (int call = 0; call < callsPerThread && std::chrono::steady_clock::now() < end; ++call)
                make (call);

            // Still valid until this thread asks again: the last one too.
            if (held != nullptr && ! sameBytes (held, heldSize, reference.chunk))
                ++tally.heldChunkChanges;
        }

    private:
        void make (int call)
        {
            switch (role)
            {
                case Role::mains:
                    host.suspend();
                    host.resume();
                    break;

                case Role::arrangement:
                    setArrangement (host, call % 2 == 0 ? kSpeakerArrStereo : kSpeakerArr51, 2);
                    break;

                case Role::rateAndPrecision:
                {
                    static constexpr float rates[] { 44100.0f, 48000.0f, 96000.0f };
                    host.suspend();
                    host.setSampleRate (rates[call % 3]);
                    host.setBlockSize (blockFrames << (call % 3));
                    host.setDoublePrecision (call % 2 == 0);
                    host.resume();
                    break;
                }

                case Role::chunkGetter:
                    getChunk (call % 2 == 1);
                    break;

                case Role::chunkSetter:
                {
                    auto copy = reference.chunk;
                    host.dispatch (effSetChunk, call % 2, static_cast<VstIntPtr> (copy.size()), copy.data());
                    break;
                }

                case Role::textsNoNumber:
                {
                    static const char* const texts[] { "nan", "inf", "-inf", " NaN", "-nan" };
                    std::string text = texts[call % 5];
                    host.dispatch (effString2Parameter, 2, 0, text.data());
                    break;
                }

                case Role::parameterTexts:
                {
                    if (parameterTexts (host) != reference.texts)
                        ++tally.textMismatches;

                    auto amount = reference.amountText;
                    host.dispatch (effString2Parameter, 2, 0, amount.data());
                    break;
                }
            }
        }

        void getChunk (bool programOnly)
        {
            // What this thread was given last must still be there now, however
            // many chunks the other threads got or set meanwhile.
            if (held != nullptr && ! sameBytes (held, heldSize, reference.chunk))
                ++tally.heldChunkChanges;

            void* bytes = nullptr;
            const auto size = host.dispatch (effGetChunk, programOnly ? 1 : 0, 0, &bytes);

            if (! sameBytes (bytes, size, reference.chunk))
                ++tally.chunkMismatches;

            held = bytes;
            heldSize = size;

            // Give the other threads time to overwrite or free it, as a host's save does.
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 200));
        }

        VstHost& host;
        const Role role;
        const Reference& reference;
        Tally& tally;
        std::minstd_rand random;
        const void* held = nullptr;
        VstIntPtr heldSize = 0;
    };

    void processUntil (VstHost& host, Tally& tally, const std::atomic<bool>& stop)
    {
        std::mt19937 random (5);
        std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
        std::vector<std::vector<float>> floats (2, std::vector<float> (blockFrames));
        std::vector<std::vector<double>> doubles (2, std::vector<double> (blockFrames));

        const auto countNonFinite = [&tally] (const auto& block) {
            for (const auto& channel : block)
                for (const auto sample : channel)
                    if (! std::isfinite (sample))
                        ++tally.nonFinite;
        };

        for (long block = 0; ! stop; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockFrames; ++i)
                    floats[static_cast<size_t> (c)][static_cast<size_t> (i)] = noise (random);

            // The host's precision changes under it; it sends both, as hosts that get it wrong do.
            if (block % 2 == 0)
            {
                host.process (floats);
                countNonFinite (floats);
            }
            else
            {
                for (int c = 0; c < 2; ++c)
                    std::copy (floats[static_cast<size_t> (c)].begin(), floats[static_cast<size_t> (c)].end(),
                               doubles[static_cast<size_t> (c)].begin());

                host.process (doubles);
                countNonFinite (doubles);
            }

            ++tally.blocks;
        }
    }

    [[noreturn]] void runThreadCase (const ThreadCase& c)
    {
        ChildCase child (watchdogSeconds);

        {
            VstHost host (SARNITH_PLUGIN_PATH);
            host.setRecordingHostCalls (false);
            host.open();
            host.setSampleRate (48000.0f);
            host.setBlockSize (blockFrames);

            for (int i = 0; i < 3; ++i)
                host.setParameter (i, state[i]);

            Reference reference { host.getChunk (false), parameterTexts (host), "0.25" };

            // What the threads do to the state leaves it as it is, on one thread.
            auto chunk = reference.chunk;
            host.dispatch (effSetChunk, 0, static_cast<VstIntPtr> (chunk.size()), chunk.data());
            host.dispatch (effString2Parameter, 2, 0, reference.amountText.data());
            child.expect (host.getChunk (false) == reference.chunk && host.getChunk (true) == reference.chunk
                              && parameterTexts (host) == reference.texts,
                          "on one thread, restoring the state's own chunk and text changed it");

            host.resume();

            Tally tally;
            std::atomic<bool> stopAudio { false };
            std::thread audio;

            if (c.withAudio)
            {
                audio = std::thread ([&] { processUntil (host, tally, stopAudio); });

                while (tally.blocks == 0)
                    std::this_thread::yield();
            }

            {
                const auto end = std::chrono::steady_clock::now() + timePerRun;
                std::vector<DispatcherThread> workers;
                std::vector<std::thread> threads;

                for (size_t i = 0; i < c.roles.size(); ++i)
                    workers.emplace_back (host, c.roles[i], reference, tally, static_cast<int> (i) + 1);

                for (auto& worker : workers)
                    threads.emplace_back ([&worker, end] { worker.run (end); });

                for (auto& thread : threads)
                    thread.join();
            }

            stopAudio = true;

            if (audio.joinable())
                audio.join();

            child.expect (tally.chunkMismatches == 0, std::to_string (tally.chunkMismatches) + " chunks were not the state's");
            child.expect (tally.heldChunkChanges == 0,
                          std::to_string (tally.heldChunkChanges) + " chunks changed before their thread asked again");
            child.expect (tally.textMismatches == 0,
                          std::to_string (tally.textMismatches) + " reads of the parameter texts differed");
            child.expect (tally.nonFinite == 0, std::to_string (tally.nonFinite) + " output samples were not finite");
            child.expect (! c.withAudio || tally.blocks > 0, "no block was processed");

            for (int i = 0; i < 3; ++i)
                child.expect (host.getParameter (i) == state[i], "parameter " + std::to_string (i) + " changed");

            child.expect (host.getChunk (false) == reference.chunk, "the state changed");

            // Still a working effect: on, in single precision, stereo.
            host.suspend();
            host.setDoublePrecision (false);
            child.expect (setArrangement (host, kSpeakerArrStereo, 2) == 1, "stereo is refused afterwards");
            host.resume();
            std::vector<std::vector<float>> block (2, std::vector<float> (blockFrames, 0.0f));
            block[0][3] = block[1][3] = 0.9f;
            const auto input = block;
            host.process (block);
            child.expect (block != input, "the effect does not process afterwards");
            host.suspend();
            host.close();
        }

        child.finish();
    }

    class DispatcherThreads : public ::testing::TestWithParam<ThreadCase>
    {};
}

TEST_P (DispatcherThreads, NoCrashAndEveryReadIsTheState)
{
    EXPECT_CHILD_PASSES (runThreadCase (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (Bounded, DispatcherThreads, ::testing::Values (ThreadCase { "MainsFromTwoThreadsWithoutAudio", { Role::mains, Role::mains }, false }, ThreadCase { "MainsFromTwoThreads", { Role::mains, Role::mains } }, ThreadCase { "ArrangementsFromTwoThreads", { Role::arrangement, Role::arrangement } }, ThreadCase { "RatePrecisionMainsAndArrangement", { Role::rateAndPrecision, Role::mains, Role::arrangement } }, ThreadCase { "ChunksGotTwiceAtOnce", { Role::chunkGetter, Role::chunkGetter } }, ThreadCase { "ChunksGotWhileSet", { Role::chunkGetter, Role::chunkGetter, Role::chunkSetter } }, ThreadCase { "ChunksTextsAndSetup", { Role::chunkGetter, Role::parameterTexts, Role::rateAndPrecision } }, ThreadCase { "TextsThatAreNoNumberWhileProcessing", { Role::textsNoNumber, Role::parameterTexts } }),
                          [] (const auto& info) { return std::string (info.param.name); });
