/*
    The saved state as a VST 2.4 host handles it: chunks from the built binary,
    restored into fresh instances, the automation the host is sent, and restores
    that arrive while the audio thread is processing.
*/

#include "VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>

namespace
{
    const std::string defaultBlobText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                        "<MYPLUGINSETTINGS dbEnable=\"1\" dbBeat=\"0\" dbMain=\"0.699999988079071\"/>";

    std::vector<char> defaultBlob()
    {
        const auto blob = std::string ("\x56\x43\x32\x21\x6d\x00\x00\x00", 8) + defaultBlobText + std::string (1, '\0');
        return { blob.begin(), blob.end() };
    }

    struct Automation
    {
        VstInt32 index;
        float value;

        bool operator== (const Automation& other) const { return index == other.index && value == other.value; }
    };

    std::ostream& operator<< (std::ostream& out, const Automation& a)
    {
        return out << "{" << a.index << ", " << a.value << "}";
    }

    std::vector<Automation> automationSent (const VstHost& host)
    {
        std::vector<Automation> result;
        for (const auto& call : host.hostCalls (audioMasterAutomate))
            result.push_back ({ call.index, call.opt });
        return result;
    }

    struct OpenPlugin
    {
        OpenPlugin() { host.open(); }
        VstHost host { SARNITH_PLUGIN_PATH };
    };

    std::vector<char> chunkWith (float enable, float beat, float amount, bool programOnly)
    {
        OpenPlugin source;
        source.host.setParameter (0, enable);
        source.host.setParameter (1, beat);
        source.host.setParameter (2, amount);
        return source.host.getChunk (programOnly);
    }

    class ChunkRestore : public ::testing::TestWithParam<bool>
    {
    protected:
        bool programOnly() const { return GetParam(); }
    };
}

TEST (ChunkState, BankAndProgramChunksAreTheSameBlob)
{
    OpenPlugin plugin;
    EXPECT_EQ (plugin.host.getChunk (false), defaultBlob());
    EXPECT_EQ (plugin.host.getChunk (true), defaultBlob());

    plugin.host.setParameter (1, 1.0f);
    plugin.host.setParameter (2, 0.5f);
    const auto bank = plugin.host.getChunk (false);
    EXPECT_NE (bank, defaultBlob());
    EXPECT_EQ (plugin.host.getChunk (true), bank);
}

TEST_P (ChunkRestore, ParametersComeBackInAFreshInstance)
{
    const auto chunk = chunkWith (0.0f, 1.0f, 0.25f, programOnly());

    OpenPlugin fresh;
    fresh.host.clearHostCalls();
    fresh.host.setChunk (chunk, programOnly());

    EXPECT_EQ (fresh.host.getParameter (0), 0.0f);
    EXPECT_EQ (fresh.host.getParameter (1), 1.0f);
    EXPECT_EQ (fresh.host.getParameter (2), 0.25f);
    EXPECT_EQ (automationSent (fresh.host), (std::vector<Automation> { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.25f } }));
    EXPECT_EQ (fresh.host.getChunk (programOnly()), chunk);
}

TEST_P (ChunkRestore, UnchangedSwitchesAreNotSentButAmountAlwaysIs)
{
    OpenPlugin fresh;
    fresh.host.clearHostCalls();
    fresh.host.setChunk (defaultBlob(), programOnly());

    EXPECT_EQ (automationSent (fresh.host), (std::vector<Automation> { { 2, 0.7f } }));
    EXPECT_EQ (fresh.host.getParameter (0), 1.0f);
    EXPECT_EQ (fresh.host.getParameter (1), 0.0f);
    EXPECT_FLOAT_EQ (fresh.host.getParameter (2), 0.7f);
}

TEST_P (ChunkRestore, ForeignChunksChangeNothing)
{
    OpenPlugin plugin;
    plugin.host.setParameter (0, 0.0f);
    plugin.host.setParameter (2, 0.25f);
    plugin.host.clearHostCalls();

    auto otherTag = defaultBlob();
    otherTag[48] = 'X';
    auto cutShort = defaultBlob();
    cutShort.resize (60);

    for (const auto& chunk : { std::vector<char> (8, 0), std::vector<char> (200, 'x'), otherTag, cutShort })
        plugin.host.setChunk (chunk, programOnly());

    EXPECT_TRUE (automationSent (plugin.host).empty());
    EXPECT_EQ (plugin.host.getParameter (0), 0.0f);
    EXPECT_EQ (plugin.host.getParameter (1), 0.0f);
    EXPECT_EQ (plugin.host.getParameter (2), 0.25f);
}

// A blob cut short: its length field promises more text than the host hands
// over. Every such prefix of a valid blob, down to nothing, changes no
// parameter and sends the host no automation; the parser must not apply the
// attributes it got before the text ran out. The one prefix that lacks only
// the final zero byte has all the text its length field promises: that one is
// the state.
TEST_P (ChunkRestore, NoPrefixOfAValidBlobChangesAnything)
{
    const auto blob = chunkWith (0.0f, 1.0f, 0.25f, programOnly());
    ASSERT_EQ (blob.back(), '\0');

    OpenPlugin plugin;
    plugin.host.setParameter (0, 1.0f);
    plugin.host.setParameter (1, 0.0f);
    plugin.host.setParameter (2, 0.9f);
    const float before[] { plugin.host.getParameter (0), plugin.host.getParameter (1), plugin.host.getParameter (2) };

    const auto chunkBefore = plugin.host.getChunk (programOnly());
    plugin.host.clearHostCalls();

    for (size_t length = 0; length < blob.size() - 1; ++length)
    {
        const std::vector<char> prefix (blob.begin(), blob.begin() + static_cast<std::ptrdiff_t> (length));
        plugin.host.setChunk (prefix, programOnly());

        ASSERT_TRUE (automationSent (plugin.host).empty()) << "the first " << length << " bytes";

        for (int i = 0; i < 3; ++i)
            ASSERT_EQ (plugin.host.getParameter (i), before[i]) << "the first " << length << " bytes, parameter " << i;
    }

    EXPECT_EQ (plugin.host.getChunk (programOnly()), chunkBefore);

    plugin.host.setChunk ({ blob.begin(), blob.end() - 1 }, programOnly());
    EXPECT_EQ (plugin.host.getChunk (programOnly()), blob);
}

// Hosts that store chunks in blocks of their own hand back padding after the
// text: still the same state.
TEST_P (ChunkRestore, PaddedBlobIsRead)
{
    const auto blob = chunkWith (0.0f, 1.0f, 0.25f, programOnly());

    for (const auto& padding : { std::vector<char> (1, '\0'), std::vector<char> (64, '\0'), std::vector<char> (7, 'x') })
    {
        OpenPlugin plugin;
        plugin.host.clearHostCalls();
        auto padded = blob;
        padded.insert (padded.end(), padding.begin(), padding.end());
        plugin.host.setChunk (padded, programOnly());

        EXPECT_EQ (plugin.host.getParameter (0), 0.0f) << padding.size();
        EXPECT_EQ (plugin.host.getParameter (1), 1.0f) << padding.size();
        EXPECT_EQ (plugin.host.getParameter (2), 0.25f) << padding.size();
        EXPECT_FALSE (automationSent (plugin.host).empty()) << padding.size();
        EXPECT_EQ (plugin.host.getChunk (programOnly()), blob) << padding.size();
    }
}

INSTANTIATE_TEST_SUITE_P (BankAndProgram, ChunkRestore, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Program" : "Bank"; });

// The host's audio thread keeps processing while its main thread loads and
// saves state; every block must come out finite and the last restore must hold.
TEST (ChunkState, RestoreWhileProcessing)
{
    const std::vector<char> chunks[] { chunkWith (0.0f, 1.0f, 0.1f, false), chunkWith (1.0f, 0.0f, 0.9f, false),
                                       chunkWith (1.0f, 1.0f, 0.5f, false) };

    OpenPlugin plugin;
    auto& host = plugin.host;
    host.setSampleRate (48000.0f);
    host.setBlockSize (256);
    host.resume();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&] {
        std::mt19937 random (3);
        std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
        std::vector<std::vector<float>> block (2, std::vector<float> (256));

        while (! stop)
        {
            for (auto& channel : block)
                for (auto& sample : channel)
                    sample = noise (random);

            host.process (block);

            for (const auto& channel : block)
                for (const auto sample : channel)
                    if (! std::isfinite (sample))
                        ++nonFinite;

            ++blocks;
        }
    });

    while (blocks == 0)
        std::this_thread::yield();

    const auto blocksBefore = blocks.load();

    // On a busy machine the audio thread may not run for a while: restores go on
    // until enough blocks have overlapped them, within a bound, and end on the
    // last chunk.
    constexpr int overlappingBlocks = 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    const auto overlapped = [&] { return blocks.load() - blocksBefore >= overlappingBlocks; };

    for (int i = 0; i < 600 || i % 3 != 0 || (! overlapped() && std::chrono::steady_clock::now() < deadline); ++i)
    {
        const auto& chunk = chunks[i % 3];
        host.setChunk (chunk, i % 2 == 0);
        EXPECT_EQ (host.getChunk (i % 2 != 0), chunk) << i;
    }

    const auto blocksDuringRestores = blocks.load() - blocksBefore;
    stop = true;
    audio.join();
    host.suspend();

    EXPECT_EQ (nonFinite, 0);
    EXPECT_GE (blocksDuringRestores, overlappingBlocks);
    EXPECT_EQ (host.getParameter (0), 1.0f);
    EXPECT_EQ (host.getParameter (1), 1.0f);
    EXPECT_EQ (host.getParameter (2), 0.5f);
}
