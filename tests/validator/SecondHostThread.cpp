/*
 * Runs a second host thread beside the session's thread, sending random dispatcher calls chosen by
 * HostileValues and checking the few replies it can judge on its own. The constructor starts the
 * thread at once, and run paces it by shared.sessionCalls so that it never makes more calls than
 * the session thread has. stop ends the thread and hands over the failures gathered so far. Calls
 * that could upset what the session thread checks go through the shared mutexes: mains switches
 * are skipped while unusableRate is held, and chunk and parameter-string writes hold state. Each
 * call is printed before it is made, and each failure names that call's number and description.
 */
#include "SecondHostThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
    // Every chunk from effGetChunk must begin with these bytes; getChunk compares only these four.
    constexpr unsigned char stateMagic[] { 0x56, 0x43, 0x32, 0x21 };
    // Reply buffers are filled with this beforehand, so a first byte still equal to it shows that
    // the effect wrote nothing there.
    constexpr char unwritten = 0x7f;

    // Rates a host plays at; the second thread sets no other (see SessionThreadsShared).
    constexpr float usableRates[] { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f };

    // %.9g prints enough significant digits to tell any two floats apart; for example, 22050
    // prints as "22050".
    std::string describe (float value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", static_cast<double> (value));
        return text;
    }

    // The same arrangement goes in as input and output; speakers are L, R and then C, filling at
    // most 8 entries whatever the channel count.
    VstIntPtr setArrangement (VstHost& host, VstInt32 type, int channels)
    {
        VstSpeakerArrangement input {}, output {};
        input.type = output.type = type;
        input.numChannels = output.numChannels = channels;

        for (int i = 0; i < std::min (channels, 8); ++i)
            input.speakers[i].type = output.speakers[i].type = i == 0 ? kSpeakerL : i == 1 ? kSpeakerR
                                                                                           : kSpeakerC;

        return host.dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output);
    }
}

SecondHostThread::SecondHostThread (VstHost& h, SessionThreadsShared& s, std::uint32_t seed)
    : host (h), shared (s), values (seed)
{
    // Started in the body, after host, shared and values are set, because run reads them at once.
    thread = std::thread ([this] { run(); });
}

SecondHostThread::~SecondHostThread() { stop(); }

// Joins first, then swaps the list out under the lock, so a second call, such as the destructor's,
// returns an empty list.
std::vector<std::string> SecondHostThread::stop()
{
    stopping = true;

    if (thread.joinable())
        thread.join();

    const std::lock_guard<std::mutex> lock (failuresLock);
    return std::exchange (failures, {});
}

void SecondHostThread::run()
{
    while (! stopping)
    {
        // At most one call for each of the session thread's, so that the two
        // go on side by side and the session's bounds bound this thread too.
        if (callNumber >= shared.sessionCalls.load())
        {
            // Waits until the session thread has made more calls than this one.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
            continue;
        }

        // Raised before make, so announce and fail report the call being made.
        ++callNumber;
        make();
    }
}

void SecondHostThread::announce (const std::string& description)
{
    currentCall = description;
    // Flushed at once, so the line for the call in flight is printed even if that call ends the
    // process.
    std::printf ("thread 2, call %d: %s\n", callNumber, description.c_str());
    std::fflush (stdout);
}

void SecondHostThread::fail (const std::string& failure)
{
    const auto text = "thread 2, call " + std::to_string (callNumber) + " (" + currentCall + "): " + failure;
    std::printf ("  FAILED: %s\n", text.c_str());
    // Only the list is locked: fail runs on this thread, while stop reads the list from another.
    const std::lock_guard<std::mutex> lock (failuresLock);
    failures.push_back (text);
}

void SecondHostThread::make()
{
    // Thirteen outcomes from 0 to 12: mains switches and chunk reads get two each, and the default
    // query is reached only by 12.
    switch (values.between (0, 12))
    {
        case 0:
        case 1:
            switchMains();
            break;
        case 2:
            setSampleRate();
            break;
        case 3:
        {
            const auto size = values.blockSize();
            announce ("block size " + std::to_string (size));
            host.setBlockSize (size);
            break;
        }
        case 4:
        {
            const auto useDouble = values.chance (0.5);
            announce (std::string ("precision ") + (useDouble ? "64" : "32"));
            host.setDoublePrecision (useDouble);
            break;
        }
        case 5:
            setSpeakers();
            break;
        case 6:
        case 7:
            getChunk();
            break;
        case 8:
            setChunk();
            break;
        case 9:
            parameterText();
            break;
        case 10:
            program();
            break;
        case 11:
        {
            const auto bypassed = values.chance (0.5);
            announce (std::string ("bypass ") + (bypassed ? "on" : "off"));
            host.setBypass (bypassed);
            break;
        }
        default:
            query();
            break;
    }
}

//==============================================================================
void SecondHostThread::switchMains()
{
    // Never a restart at a rate the session's thread set without checking the output.
    const std::unique_lock<std::mutex> usableRate (shared.unusableRate, std::try_to_lock);

    // try_to_lock instead of waiting: while the session thread holds unusableRate the switch is
    // skipped; otherwise the lock stays held until the switch ends.
    if (! usableRate.owns_lock())
    {
        announce ("effMainsChanged: skipped, the session's rate is one no host plays at");
        return;
    }

    // 70% of the time a suspend-resume pair; otherwise a lone resume or suspend at even odds, so
    // the same switch can arrive twice in a row.
    if (values.chance (0.7))
    {
        announce ("suspend, resume");
        host.suspend();
        host.resume();
    }
    else
    {
        const auto on = values.chance (0.5);
        announce (on ? "resume" : "suspend");
        on ? host.resume() : host.suspend();
    }
}

void SecondHostThread::setSampleRate()
{
    // between includes both ends, so 0..4 covers all five rates.
    const auto rate = usableRates[values.between (0, static_cast<int> (std::size (usableRates)) - 1)];
    announce ("sample rate " + describe (rate));
    host.setSampleRate (rate);
}

void SecondHostThread::setSpeakers()
{
    // Stereo, taken, or an arrangement that contradicts its own channel count,
    // refused: never narrower than the session's thread expects the outputs to be.
    if (values.chance (0.6))
    {
        announce ("speaker arrangement stereo");
        setArrangement (host, kSpeakerArrStereo, 2);
    }
    else
    {
        // Two channels under a 5.1 type; the return value is ignored, whether the effect accepts
        // the arrangement or refuses it.
        announce ("speaker arrangement 5.1 with 2 channels");
        setArrangement (host, kSpeakerArr51, 2);
    }
}

void SecondHostThread::getChunk()
{
    const auto programOnly = values.chance (0.5);
    // The bytes behind the pointer last handed out are compared with the copy taken then;
    // handedOut is null before the first good request and after a failed one, which skips that
    // comparison.
    announce (std::string ("get ") + (programOnly ? "program" : "bank") + " chunk");

    // What the effect handed this thread last is still there until it asks again.
    if (handedOut != nullptr && std::memcmp (handedOut, lastChunk.data(), lastChunk.size()) != 0)
        fail ("the chunk handed out at this thread's last request changed before it asked again");

    void* bytes = nullptr;
    const auto size = host.dispatch (effGetChunk, programOnly ? 1 : 0, 0, &bytes);

    // A chunk must hold at least the four magic bytes and begin with them; otherwise the pointer
    // is dropped, while lastChunk keeps the last good copy.
    if (bytes == nullptr || size < static_cast<VstIntPtr> (sizeof (stateMagic))
        || std::memcmp (bytes, stateMagic, sizeof (stateMagic)) != 0)
    {
        fail ("the chunk does not start with the state magic: " + std::to_string (size) + " bytes");
        handedOut = nullptr;
        return;
    }

    const auto* first = static_cast<const char*> (bytes);
    lastChunk.assign (first, first + size);
    handedOut = bytes;
}

void SecondHostThread::setChunk()
{
    const auto programOnly = values.chance (0.5);
    // Derived from the last good chunk, which stays empty until getChunk has succeeded once.
    auto blob = values.chunk (lastChunk);
    announce (std::string ("set ") + (programOnly ? "program" : "bank") + " chunk, " + std::to_string (blob.size())
              + " bytes");

    // Held for the whole call, as for effString2Parameter, so these writes never overlap anything
    // else holding shared.state.
    const std::lock_guard<std::mutex> state (shared.state);
    host.dispatch (effSetChunk, programOnly ? 1 : 0, static_cast<VstIntPtr> (blob.size()), blob.data());
}

void SecondHostThread::parameterText()
{
    static const char* const texts[] { "nan", "0.5", "2", "on", "off", "", "-5", "1e30" };
    // Runs from -1 to numParameters inclusive: one index below the valid range and one past it,
    // besides the valid ones.
    const auto index = values.between (-1, host.numParameters());

    if (values.chance (0.3))
    {
        std::string text = texts[values.between (0, 7)];
        announce ("effString2Parameter " + std::to_string (index) + ", \"" + text + "\"");
        const std::lock_guard<std::mutex> state (shared.state);
        host.dispatch (effString2Parameter, index, 0, text.data());
        return;
    }

    static const std::pair<VstInt32, const char*> opcodes[] {
        { effGetParamName, "effGetParamName" }, { effGetParamLabel, "effGetParamLabel" }, { effGetParamDisplay, "effGetParamDisplay" }
    };

    const auto& [opcode, name] = opcodes[values.between (0, 2)];
    // The buffer is 1024 bytes, but the terminating zero must fall within the first 256.
    std::vector<char> buffer (1024, unwritten);
    announce (std::string (name) + " " + std::to_string (index));
    host.dispatch (opcode, index, 0, buffer.data());

    // Checked only when the first byte changed, so an effect that writes nothing passes.
    if (buffer.front() != unwritten && std::find (buffer.begin(), buffer.begin() + 256, '\0') == buffer.begin() + 256)
        fail (std::string (name) + ": no terminating zero in the first 256 bytes");
}

void SecondHostThread::program()
{
    // Used by both name requests; the second reply overwrites the first, and neither is checked.
    std::vector<char> buffer (512, unwritten);

    if (values.chance (0.3))
    {
        auto name = values.text();
        announce ("effSetProgramName, " + std::to_string (name.size()) + " characters");
        host.dispatch (effSetProgramName, 0, 0, name.data());
        return;
    }

    announce ("effGetProgramName, effGetProgramNameIndexed 0");
    host.dispatch (effGetProgramName, 0, 0, buffer.data());
    host.dispatch (effGetProgramNameIndexed, 0, 0, buffer.data());
}

void SecondHostThread::query()
{
    switch (values.between (0, 3))
    {
        case 0:
        {
            VstSpeakerArrangement* input = nullptr;
            VstSpeakerArrangement* output = nullptr;
            announce ("effGetSpeakerArrangement");

            // A nonzero answer must come with both pointers filled in; a zero answer is not
            // checked further.
            if (host.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output) != 0
                && (input == nullptr || output == nullptr))
                fail ("answered 1 without an arrangement");
            break;
        }
        case 1:
        {
            VstPinProperties pin {};
            announce ("effGetOutputProperties 0");
            host.dispatch (effGetOutputProperties, 0, 0, &pin);
            break;
        }
        case 2:
        {
            auto text = values.text();
            announce ("can do, " + std::to_string (text.size()) + " characters");
            host.canDo (text);
            break;
        }
        default:
            announce ("effGetTailSize, effGetVstVersion");
            host.dispatch (effGetTailSize);
            host.dispatch (effGetVstVersion);
            break;
    }
}
