/*
    The state blob: it must survive a save and restore unchanged, blobs that are
    not state must change nothing, and restores may arrive while audio runs.
*/

#include "AudioBlock.h"
#include "Check.h"
#include "ProcessingProbe.h"
#include "ValidatorReport.h"
#include "ValidatorSupport.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
    constexpr int roundTrips = 25;
    constexpr int blocksWhileRestoring = 2000;

    const char* nameOfChunk (bool programOnly) { return programOnly ? "program chunk" : "bank chunk"; }

    // Raw values may legitimately differ after a restore (a switch set to 0.3
    // comes back as 0), so compare what the host shows for them.
    std::vector<std::string> parameterDisplays (VstHost& host)
    {
        std::vector<std::string> texts;

        for (int i = 0; i < host.numParameters(); ++i)
            texts.push_back (host.parameterDisplay (i));

        return texts;
    }

    void roundTrip (Check& check, const ValidatorSettings& settings, bool programOnly)
    {
        // Each call opens a fresh instance and seeds its own generator, so the bank and program
        // round trips see the same sequence of random settings.
        auto host = openPlugin (settings);
        std::mt19937 random (settings.seed);

        for (int i = 0; i < roundTrips; ++i)
        {
            randomiseParameters (*host, random);
            const auto savedValues = parameterDisplays (*host);
            const auto saved = host->getChunk (programOnly);
            // Randomising again after saving gives the restore something to undo; without it a
            // plug-in that ignored setChunk would pass.
            randomiseParameters (*host, random);

            host->setChunk (saved, programOnly);
            // The blob read back must match the saved one byte for byte, not merely load the same
            // values.
            const auto restored = host->getChunk (programOnly);
            const auto restoredValues = parameterDisplays (*host);
            const auto where = std::string (nameOfChunk (programOnly)) + ", round trip " + std::to_string (i);

            check.expect (! saved.empty(), where + ": empty blob");
            check.expect (restored == saved, where + ": saved " + describeBlob (saved) + ", after restoring it "
                                                 + describeBlob (restored));

            for (size_t p = 0; p < savedValues.size(); ++p)
                check.expect (restoredValues[p] == savedValues[p],
                              where + ": parameter " + std::to_string (p) + " showed \"" + savedValues[p]
                                  + "\", after restoring \"" + restoredValues[p] + "\"");
        }
    }

    // Builds seven blobs: 256 random bytes, a single byte, the first half of the valid blob, its
    // first eight bytes at most, the valid blob with its first byte changed, one with bytes 4 to 7
    // overwritten, and a foreign XML state; valid must hold at least one byte.
    std::vector<std::vector<char>> notState (const std::vector<char>& valid, std::mt19937& random)
    {
        std::vector<std::vector<char>> blobs;
        std::uniform_int_distribution<int> byte (0, 255);

        std::vector<char> noise (256);
        for (auto& b : noise)
            b = static_cast<char> (byte (random));
        blobs.push_back (noise);

        blobs.push_back ({ 'x' });
        // A 100-byte state gives its first 50 bytes here and its first 8 on the next line; a state
        // shorter than 8 bytes is copied whole there.
        blobs.push_back ({ valid.begin(), valid.begin() + static_cast<long> (valid.size() / 2) });
        blobs.push_back ({ valid.begin(), valid.begin() + std::min<long> (8, static_cast<long> (valid.size())) });

        auto badMagic = valid;
        // XOR with 0x55 always changes the byte.
        badMagic[0] = static_cast<char> (badMagic[0] ^ 0x55);
        blobs.push_back (badMagic);

        // A length field that claims far more text than there is.
        auto overlong = valid;
        // Bytes 4 to 7 each become 0x7f; a state of 8 bytes or fewer goes in unchanged.
        if (overlong.size() > 8)
            std::memset (overlong.data() + 4, 0x7f, 4);
        blobs.push_back (overlong);

        // Well-formed, but somebody else's state.
        const std::string foreign = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OTHERSTATE dbEnable=\"0\" dbBeat=\"1\" dbMain=\"0.1\"/>";
        blobs.push_back ({ foreign.begin(), foreign.end() });

        return blobs;
    }

    void rejectNonState (Check& check, const ValidatorSettings& settings)
    {
        auto host = openPlugin (settings);
        std::mt19937 random (settings.seed);
        randomiseParameters (*host, random);

        // The reference is taken after randomising, so a blob that resets the plug-in to its
        // defaults shows up as a change.
        const auto before = host->getChunk (false);
        const auto valuesBefore = parameterValues (*host);
        int index = 0;

        for (const auto& blob : notState (before, random))
        {
            for (const auto programOnly : { false, true })
            {
                host->setChunk (blob, programOnly);
                const auto what = "blob " + std::to_string (index) + " (" + describeBlob (blob).substr (0, 60) + ") as "
                                  + nameOfChunk (programOnly);
                // Always compared against the bank chunk, whichever kind was offered, so a
                // program-chunk restore that alters anything is caught.
                check.expect (host->getChunk (false) == before, what + ": changed the state");
                check.expect (parameterValues (*host) == valuesBefore, what + ": changed a parameter");
            }

            ++index;
        }
    }

    template <typename Sample>
    void restoreWhileProcessing (Check& check, const ValidatorSettings& settings, Precision precision)
    {
        auto host = openPlugin (settings);
        std::mt19937 random (settings.seed);
        std::vector<std::vector<char>> blobs;

        // Eight saved states to cycle through, each from its own random settings.
        for (int i = 0; i < 8; ++i)
        {
            randomiseParameters (*host, random);
            blobs.push_back (host->getChunk (false));
        }

        startProcessing (*host, 48000.0, 128, precision);

        std::atomic<bool> audioRunning { true };
        std::atomic<int> restores { 0 };
        ProcessingProbe probe (host->effect());

        // A host loading presets and autosaving its project while playing.
        std::thread stateThread ([&] {
            // Runs until the audio thread has done its blocks; odd rounds restore as a program
            // chunk and even ones as a bank, and every eighth round also saves.
            for (int i = 0; audioRunning; ++i)
            {
                host->setChunk (blobs[static_cast<size_t> (i) % blobs.size()], i % 2 == 1);

                if (i % 8 == 0)
                    host->getChunk (false);

                ++restores;
            }
        });

        std::thread audio ([&] {
            SignalGenerator generator (TestSignal::noise, 48000.0, settings.seed);
            AudioBlock<Sample> block (2, 128);

            // Waiting for the first restore makes sure the audio blocks overlap the restores
            // instead of finishing before they begin.
            while (restores == 0)
                std::this_thread::yield();

            for (int i = 0; i < blocksWhileRestoring; ++i)
            {
                block.fill (generator);
                probe.process (block);
            }

            // Ending the audio loop is what stops the state thread.
            audioRunning = false;
        });

        audio.join();
        stateThread.join();

        // With both threads stopped, a plain restore of the first state must give it back exactly.
        host->setChunk (blobs.front(), false);
        check.expect (host->getChunk (false) == blobs.front(), nameOf (precision) + ": the last restore did not stick");
        probe.reportTo (check, nameOf (precision) + " audio during " + std::to_string (restores.load()) + " restores");
    }
}

void runStateChecks (ValidatorReport& report, const ValidatorSettings& settings)
{
    report.run ("state: save, randomise, restore gives back the same blob and values", [&] (Check& check) {
        roundTrip (check, settings, false);
        roundTrip (check, settings, true);
    });

    report.run ("state: blobs that are not this plug-in's state change nothing", [&] (Check& check) {
        rejectNonState (check, settings);
    });

    report.run ("state: restores on another thread while audio runs", [&] (Check& check) {
        for (const auto precision : { Precision::float32, Precision::float64 })
            withSampleType (precision, [&] (auto zero) { restoreWhileProcessing<decltype (zero)> (check, settings, precision); });
    });
}
