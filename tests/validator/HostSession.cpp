/*
 * Runs one seeded host session against a plug-in instance. run draws weighted calls from nextCall
 * and hands each to make, which dispatches to a method per call; every call prints its description
 * through announce before it is made, and parameters are checked after each call while an instance
 * exists. instance() creates a VstHost and its SecondHostThread on demand, and close tears them
 * down thread first. The rate fields (announcedRate, preparedRate, switchedOn) decide whether
 * output is held to finiteness, and the mutexes in shared coordinate state and unusable rates with
 * the second thread. Failures go to the Check, prefixed with the call number and description.
 */
#include "HostSession.h"

#include "Check.h"
#include "EditorParentWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
    // Both audio blocks are sized once to these limits; 8192 is also the largest frame count
    // HostileValues::frameCount returns, and channel counts the effect reports are clamped to 8.
    constexpr int maxChannels = 8;
    constexpr int maxFrames = 8192;

    // The rates at which finite input must give finite output: every rate a
    // host offers in practice. Outside them (0, 1 Hz, negative, NaN) only
    // survival is asked for.
    constexpr float lowestUsableRate = 8000.0f;
    constexpr float highestUsableRate = 384000.0f;

    // The state blob's first four bytes, little-endian: "VC2!".
    constexpr unsigned char stateMagic[] { 0x56, 0x43, 0x32, 0x21 };

    // Fill byte for query buffers: checkString takes a first byte still holding it as a sign the
    // plug-in wrote nothing and skips the check.
    constexpr char unwritten = 0x7f;

    // Nine significant digits are enough to tell any two floats apart, so a value like 0.49999997
    // does not print the same as 0.5 in a restore report.
    std::string describe (float value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", static_cast<double> (value));
        return text;
    }

    // Scans every channel passed in, including the zero-filled ones past the effect's input count.
    template <typename Sample>
    bool inputIsFinite (const AudioBlock<Sample>& block, int channels)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block.numFrames(); ++i)
                if (! std::isfinite (block.input (c)[static_cast<size_t> (i)]))
                    return false;

        return true;
    }

    // The inner loop ends at once for a channel whose outputIsHeard is false, so such channels are
    // never read; an empty result means all read samples were finite.
    template <typename Sample>
    std::string firstNonFiniteOutput (const AudioBlock<Sample>& block, int channels)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block.numFrames() && block.outputIsHeard (c); ++i)
                if (const auto value = block.output (c)[static_cast<size_t> (i)]; ! std::isfinite (value))
                    return describe (static_cast<float> (value)) + " at channel " + std::to_string (c) + ", frame "
                           + std::to_string (i);

        return {};
    }
}

// Whether editors can be opened is decided once here, and both blocks are built at their largest
// size.
HostSession::HostSession (const HostSessionSettings& s)
    : settings (s),
      values (s.seed),
      editorAvailable (EditorParentWindow::unavailableReason().empty()),
      floatBlock (maxChannels, maxFrames),
      doubleBlock (maxChannels, maxFrames)
{
}

HostSession::~HostSession() = default;

//==============================================================================
const char* HostSession::nameOf (Call call)
{
    // These names are also what make announces for the calls it announces by name alone.
    switch (call)
    {
        case Call::open:
            return "open";
        case Call::close:
            return "close";
        case Call::resume:
            return "resume";
        case Call::suspend:
            return "suspend";
        case Call::startStopProcess:
            return "start/stop process";
        case Call::precision:
            return "precision";
        case Call::processFloat:
            return "process float";
        case Call::processDouble:
            return "process double";
        case Call::sampleRate:
            return "sample rate";
        case Call::blockSize:
            return "block size";
        case Call::parameter:
            return "set parameter";
        case Call::parameterText:
            return "parameter from text";
        case Call::bypass:
            return "bypass";
        case Call::saveChunk:
            return "save chunk";
        case Call::restoreChunk:
            return "restore chunk";
        case Call::speakers:
            return "speaker arrangement";
        case Call::program:
            return "program";
        case Call::queries:
            return "query";
        case Call::canDo:
            return "can do";
        case Call::editorOpen:
            return "editor open";
        case Call::editorClose:
            return "editor close";
        case Call::editorIdle:
            return "editor idle";
    }

    return "?";
}

// Weighted draw: the weights sum to 206, so processFloat comes up about 45 times in 206 and
// editorClose 2 times.
HostSession::Call HostSession::nextCall()
{
    // Mostly audio and automation, as in a host; the calls that end or
    // restart an instance rarely, so that sessions reach long runs.
    static const std::pair<Call, int> weights[] {
        { Call::open, 4 }, { Call::close, 3 }, { Call::resume, 12 }, { Call::suspend, 8 }, { Call::startStopProcess, 4 }, { Call::precision, 6 }, { Call::processFloat, 45 }, { Call::processDouble, 30 }, { Call::sampleRate, 8 }, { Call::blockSize, 8 }, { Call::parameter, 25 }, { Call::parameterText, 4 }, { Call::bypass, 6 }, { Call::saveChunk, 6 }, { Call::restoreChunk, 8 }, { Call::speakers, 4 }, { Call::program, 4 }, { Call::queries, 8 }, { Call::canDo, 4 }, { Call::editorOpen, 3 }, { Call::editorClose, 2 }, { Call::editorIdle, 4 }
    };

    int total = 0;

    for (const auto& entry : weights)
        total += entry.second;

    auto draw = values.between (0, total - 1);

    for (const auto& entry : weights)
    {
        // Walks the table subtracting weights: a draw of 10 passes open (10 ≥ 4, leaves 6), passes
        // close (6 ≥ 3, leaves 3) and lands on resume (3 < 12).
        if (draw < entry.second)
            return entry.first;

        draw -= entry.second;
    }

    return Call::queries;
}

void HostSession::run (Check& sessionCheck)
{
    // fail and close report through this pointer, so it must be set before any call is made.
    check = &sessionCheck;
    // The deadline is compared only between calls, so one call that hangs is not cut short by this
    // loop.
    const auto end = std::chrono::steady_clock::now() + settings.timeLimit;

    for (callNumber = 1; callNumber <= settings.calls; ++callNumber)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            check->note ("time limit reached after " + std::to_string (callNumber - 1) + " calls");
            break;
        }

        // Makes the current call number visible through the state shared with the second thread.
        shared.sessionCalls = callNumber;
        // make asks instance() first, so even a drawn close creates a fresh instance when none
        // exists before closing it.
        make (nextCall());

        // A close leaves host null, so the parameter check runs only while an instance exists.
        if (host != nullptr)
            checkParameters();
    }

    // The instance and second thread go before the window, so the editor's parent window outlives
    // the effect.
    announce ("end of session: close");
    close();
    window.reset();
}

// Flushing puts the line out before the call is made, so a crash inside the call still leaves it
// as the last line.
void HostSession::announce (const std::string& description)
{
    currentCall = description;
    std::printf ("call %d: %s\n", callNumber, description.c_str());
    std::fflush (stdout);
}

void HostSession::fail (const std::string& failure)
{
    const auto text = "call " + std::to_string (callNumber) + " (" + currentCall + "): " + failure;
    std::printf ("  FAILED: %s\n", text.c_str());
    check->fail (text);
}

//==============================================================================
VstHost& HostSession::instance()
{
    // A closed instance is followed by a new one, not yet opened: hosts do
    // call an effect between VSTPluginMain and effOpen.
    if (host == nullptr)
    {
        // Recording of host calls is turned off, and the tracked rates reset to 44100, the
        // wrapper's starting rate; outputsInUse is back at the maximum until a speaker arrangement
        // is accepted.
        host = std::make_unique<VstHost> (settings.pluginPath);
        host->setRecordingHostCalls (false);
        switchedOn = false;
        announcedRate = preparedRate = 44100.0f;
        outputsInUse = maxChannels;

        // Its own stream for each instance, fixed by the session's seed.
        const auto secondSeed = settings.seed * 2654435761u + static_cast<std::uint32_t> (++instancesMade);
        secondThread = std::make_unique<SecondHostThread> (*host, shared, secondSeed);
    }

    return *host;
}

// The second thread was built around *host, so it is stopped and destroyed before the host is.
void HostSession::close()
{
    // A host stops calling an effect from all its threads before it closes it.
    if (secondThread != nullptr)
        for (const auto& failure : secondThread->stop())
            check->fail (failure);

    secondThread.reset();
    host.reset();

    // A new instance starts at a rate hosts play at.
    if (holdingUnusableRate.owns_lock())
        holdingUnusableRate.unlock();
}

void HostSession::resume()
{
    instance().resume();
    switchedOn = true;
    // preparedRate records the rate processing was started at; it stays there until the next
    // resume, or a process call while switched off, even if the sample rate changes.
    preparedRate = announcedRate;
}

void HostSession::make (Call call)
{
    // Every branch works on an existing instance; for Call::close that means a freshly made,
    // unopened one if the last call closed the previous one.
    auto& effect = instance();
    const std::string name = nameOf (call);

    switch (call)
    {
        case Call::open:
            announce (name);
            effect.open();
            break;
        case Call::close:
            announce (name);
            close();
            break;
        case Call::resume:
            announce (name);
            resume();
            break;
        case Call::suspend:
            announce (name);
            effect.suspend();
            switchedOn = false;
            break;
        case Call::processFloat:
            process (false);
            break;
        case Call::processDouble:
            process (true);
            break;
        case Call::parameter:
            setParameter();
            break;
        case Call::parameterText:
            setParameterFromText();
            break;
        case Call::saveChunk:
            saveChunk();
            break;
        case Call::restoreChunk:
            restoreChunk();
            break;
        case Call::speakers:
            setSpeakers();
            break;
        case Call::program:
            callProgram();
            break;
        case Call::queries:
            query();
            break;
        case Call::editorOpen:
            openEditor();
            break;
        case Call::editorClose:
            closeEditor();
            break;
        case Call::editorIdle:
            idleEditor();
            break;

        case Call::startStopProcess:
        {
            const auto start = values.chance (0.5);
            announce (start ? "effStartProcess" : "effStopProcess");
            effect.dispatch (start ? effStartProcess : effStopProcess);
            break;
        }

        case Call::precision:
        {
            const auto useDouble = values.chance (0.5);
            announce (std::string ("precision ") + (useDouble ? "64" : "32"));
            effect.setDoublePrecision (useDouble);
            break;
        }

        case Call::sampleRate:
            setSampleRate();
            break;

        case Call::blockSize:
        {
            const auto size = values.blockSize();
            announce ("block size " + std::to_string (size));
            effect.setBlockSize (size);
            break;
        }

        case Call::bypass:
        {
            const auto bypassed = values.chance (0.5);
            announce (std::string ("bypass ") + (bypassed ? "on" : "off"));
            effect.setBypass (bypassed);
            break;
        }

        case Call::canDo:
        {
            const auto text = values.text();
            announce ("can do, " + std::to_string (text.size()) + " characters");
            effect.canDo (text);
            break;
        }
    }
}

//==============================================================================
namespace
{
    // Bounds are inclusive: 8000 and 384000 count, 7999 does not, and NaN fails both comparisons
    // so it is never usable.
    bool isUsable (float rate) { return rate >= lowestUsableRate && rate <= highestUsableRate; }
}

// Both must pass: with 48000 announced but processing started at 1 Hz, output is not held to
// finiteness.
bool HostSession::isRateUsable() const
{
    return isUsable (announcedRate) && isUsable (preparedRate);
}

void HostSession::setSampleRate()
{
    const auto rate = values.sampleRate();
    announce ("sample rate " + describe (rate));

    // Whatever the second thread restarts the effect at is a rate this thread checks the output at.
    if (! isUsable (rate) && ! holdingUnusableRate.owns_lock())
        holdingUnusableRate.lock();

    instance().setSampleRate (rate);
    announcedRate = rate;

    if (isUsable (rate) && holdingUnusableRate.owns_lock())
        holdingUnusableRate.unlock();
}

// Switched off, the first process call starts processing at the announced rate, so preparedRate
// follows it; switched on, preparedRate keeps the rate of the last resume.
void HostSession::process (bool useDouble)
{
    // A process call while switched off starts the processing at the rate
    // announced by then, wherever the plug-in (or its wrapper) does that.
    if (! switchedOn)
        preparedRate = announcedRate;

    if (useDouble)
        processBlock (doubleBlock);
    else
        processBlock (floatBlock);
}

template <typename Sample>
void HostSession::processBlock (AudioBlock<Sample>& block)
{
    // 1.0 appears twice, so full scale comes up 2 times in 6; 0.0 gives silent input.
    static const double levels[] { 1.0, 1.0, 0.5, 1.0e-3, 1.0e-9, 0.0 };

    const auto frames = values.frameCount();
    const auto withEdges = values.chance (0.3);
    const auto level = levels[values.between (0, 5)];
    static const std::pair<Placement, const char*> placements[] {
        { Placement::inPlace, "in place" }, { Placement::separate, "separate buffers" }, { Placement::outputLeftOut, "output left out" }, { Placement::outputShared, "output shared" }, { Placement::inputLeftOut, "input left out" }
    };

    // Ordinary buffers most of the time; a host's disabled channels now and then.
    const auto& [placement, placementName] = placements[values.chance (0.7) ? values.between (0, 1) : values.between (2, 4)];
    // Channel 0 or 1, the one the non-ordinary placements act on.
    const auto singled = values.between (0, 1);
    // A negative numInputs gives 0 and more than 8 gives 8; channels past the count are filled
    // with zeros.
    const auto inputs = std::clamp (host->effect().numInputs, 0, maxChannels);

    block.setNumFrames (frames);

    for (int c = 0; c < maxChannels; ++c)
        for (int i = 0; i < frames; ++i)
            block.setInput (c, i, static_cast<Sample> (c < inputs ? values.sample (level, withEdges) : 0.0));

    // Checked before processing, since processing in place overwrites the input.
    const auto finiteIn = inputIsFinite (block, maxChannels);
    const auto usableRate = isRateUsable();

    announce (std::string ("process ") + (sizeof (Sample) == 4 ? "float" : "double") + ", " + std::to_string (frames)
              + " frames, " + (withEdges ? "with NaN/inf/1e30/subnormal, " : "") + "level " + std::to_string (level)
              + ", " + placementName + (placement == Placement::inPlace || placement == Placement::separate ? std::string() : " at channel " + std::to_string (singled)));

    block.process (host->effect(), placement, singled);

    // The smaller of what the effect announces and what the host last accepted: an effect
    // announcing 6 outputs after an accepted arrangement of 1 has only channel 0 checked.
    const auto outputs = std::clamp (std::min (host->effect().numOutputs, outputsInUse), 0, maxChannels);

    // Non-finite output is a failure only for finite input at usable rates, reported at the rate
    // processing was started at.
    if (finiteIn && usableRate)
        if (const auto bad = firstNonFiniteOutput (block, outputs); ! bad.empty())
            fail ("finite input at " + describe (preparedRate) + " Hz gave " + bad);
}

void HostSession::setParameter()
{
    auto& effect = instance();
    // 95% of the time a valid index (0 when there are no parameters); otherwise -1 to count+1, so
    // with 4 parameters -1, 4 and 5 can come up.
    const auto index = values.chance (0.95) ? values.between (0, std::max (0, effect.numParameters() - 1))
                                            : values.between (-1, effect.numParameters() + 1);
    const auto value = values.parameterValue();
    announce ("set parameter " + std::to_string (index) + " to " + describe (value));
    effect.setParameter (index, value);
}

void HostSession::setParameterFromText()
{
    // Eleven entries, matching the 0..10 index drawn below.
    static const char* const texts[] { "nan", "inf", "-inf", "1e30", "-5", "0.5", "2", "on", "off", "", "0x7fffffff" };

    auto& effect = instance();
    // The range reaches one past the last parameter and -1.
    const auto index = values.between (-1, effect.numParameters());
    std::string text = values.chance (0.8) ? texts[values.between (0, 10)] : values.text();
    announce ("effString2Parameter " + std::to_string (index) + ", " + std::to_string (text.size()) + " characters");
    effect.dispatch (effString2Parameter, index, 0, text.data());
}

void HostSession::saveChunk()
{
    auto& effect = instance();
    const auto programOnly = values.chance (0.5);
    announce (std::string ("get ") + (programOnly ? "program" : "bank") + " chunk");

    // The chunk and the values read with it are one state.
    const std::lock_guard<std::mutex> state (shared.state);
    const auto chunk = effect.getChunk (programOnly);

    // A chunk shorter than four bytes or with another prefix fails and leaves the previous
    // savedChunk and savedValues as they were.
    if (chunk.size() < sizeof (stateMagic) || std::memcmp (chunk.data(), stateMagic, sizeof (stateMagic)) != 0)
    {
        fail ("the chunk does not start with the state magic: " + std::to_string (chunk.size()) + " bytes");
        return;
    }

    savedChunk = chunk;
    savedValues.clear();

    for (int i = 0; i < effect.numParameters(); ++i)
        savedValues.push_back (effect.getParameter (i));
}

void HostSession::restoreChunk()
{
    auto& effect = instance();
    const auto programOnly = values.chance (0.5);
    // isSaved compares contents, so a mutated blob that comes out byte-equal to the saved one is
    // held to an exact restore too; with nothing saved it never is.
    const auto blob = values.chunk (savedChunk);
    const auto isSaved = ! savedChunk.empty() && blob == savedChunk;

    announce (std::string ("set ") + (programOnly ? "program" : "bank") + " chunk, " + std::to_string (blob.size())
              + " bytes" + (isSaved ? ", as saved" : ""));
    // The lock stays held through the restore and the comparison below, so the values read are
    // those the chunk set.
    const std::lock_guard<std::mutex> state (shared.state);
    effect.setChunk (blob, programOnly);

    if (! isSaved)
        return;

    // What a host saved is what it gets back, to the bit: hosts compare.
    for (int i = 0; i < std::min (effect.numParameters(), static_cast<int> (savedValues.size())); ++i)
        if (const auto value = effect.getParameter (i); value != savedValues[static_cast<size_t> (i)])
            fail ("parameter " + std::to_string (i) + " was " + describe (savedValues[static_cast<size_t> (i)])
                  + " when saved, " + describe (value) + " after the restore");
}

void HostSession::setSpeakers()
{
    static const int arrangements[] { kSpeakerArrMono, kSpeakerArrStereo, kSpeakerArr51, kSpeakerArrEmpty,
                                      kSpeakerArrUserDefined, 99 };

    const auto inputType = arrangements[values.between (0, 5)];
    const auto outputType = arrangements[values.between (0, 5)];
    // Channel counts 0..8 are drawn apart from the arrangement types, so the two need not agree.
    const auto inputChannels = values.between (0, 8);
    const auto outputChannels = values.between (0, 8);

    announce ("speaker arrangement in " + std::to_string (inputType) + "/" + std::to_string (inputChannels) + ", out "
              + std::to_string (outputType) + "/" + std::to_string (outputChannels));

    // An accepted arrangement is the host's word for how many outputs it
    // reads; the effect may go on announcing more.
    if (instance().setSpeakerArrangement (inputType, inputChannels, outputType, outputChannels) != 0)
        outputsInUse = outputChannels;
}

void HostSession::callProgram()
{
    auto& effect = instance();
    // -2..3 gives negative indices to effSetProgram and effGetProgramNameIndexed as well as small
    // valid ones.
    const auto index = values.between (-2, 3);
    // 512 bytes, all set to the unwritten marker so checkString can tell whether the plug-in wrote
    // anything.
    std::vector<char> buffer (512, unwritten);

    // Five branches drawn evenly; case 4 falls to default.
    switch (values.between (0, 4))
    {
        case 0:
            announce ("effSetProgram " + std::to_string (index));
            effect.dispatch (effSetProgram, 0, index);
            break;
        case 1:
            announce ("effGetProgram");
            effect.dispatch (effGetProgram);
            break;
        case 2:
        {
            auto name = values.text();
            announce ("effSetProgramName, " + std::to_string (name.size()) + " characters");
            effect.dispatch (effSetProgramName, 0, 0, name.data());
            break;
        }
        case 3:
            announce ("effGetProgramName");
            effect.dispatch (effGetProgramName, 0, 0, buffer.data());
            checkString (buffer, "program name");
            break;
        default:
            announce ("effGetProgramNameIndexed " + std::to_string (index));
            effect.dispatch (effGetProgramNameIndexed, index, 0, buffer.data());
            checkString (buffer, "indexed program name");
            break;
    }
}

void HostSession::query()
{
    static const std::pair<VstInt32, const char*> stringQueries[] {
        { effGetParamName, "effGetParamName" }, { effGetParamLabel, "effGetParamLabel" }, { effGetParamDisplay, "effGetParamDisplay" }, { effGetEffectName, "effGetEffectName" }, { effGetVendorString, "effGetVendorString" }, { effGetProductString, "effGetProductString" }, { effGetInputProperties, "effGetInputProperties" }, { effGetOutputProperties, "effGetOutputProperties" }, { effGetParameterProperties, "effGetParameterProperties" }
    };

    static const std::pair<VstInt32, const char*> numberQueries[] {
        { effGetTailSize, "effGetTailSize" }, { effGetVstVersion, "effGetVstVersion" }, { effGetPlugCategory, "effGetPlugCategory" }, { effGetVendorVersion, "effGetVendorVersion" }, { effCanBeAutomated, "effCanBeAutomated" }, { effGetNumMidiInputChannels, "effGetNumMidiInputChannels" }
    };

    auto& effect = instance();
    // 90% of the time a valid parameter index, otherwise one just outside the range at either end.
    const auto index = values.chance (0.9) ? values.between (0, std::max (0, effect.numParameters() - 1))
                                           : values.between (-1, effect.numParameters() + 1);

    // Number queries come up 20% of the time, speaker arrangement 10% of the rest (8% overall),
    // string queries the remaining 72%.
    if (values.chance (0.2))
    {
        const auto& [opcode, name] = numberQueries[values.between (0, 5)];
        announce (std::string (name) + " " + std::to_string (index));
        effect.dispatch (opcode, index);
        return;
    }

    if (values.chance (0.1))
    {
        VstSpeakerArrangement* input = nullptr;
        VstSpeakerArrangement* output = nullptr;
        announce ("effGetSpeakerArrangement");
        // The input pointer's address goes through the value argument and the output's through
        // ptr; both start null.
        effect.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output);
        return;
    }

    const auto& [opcode, name] = stringQueries[values.between (0, 8)];
    // Far more room than any of these needs: only text left unterminated fails.
    std::vector<char> buffer (1024, unwritten);
    announce (std::string (name) + " " + std::to_string (index));
    effect.dispatch (opcode, index, 0, buffer.data());

    // The properties opcodes fill structs rather than text, so their buffers are not checked for a
    // terminator.
    if (opcode != effGetInputProperties && opcode != effGetOutputProperties && opcode != effGetParameterProperties)
        checkString (buffer, name);
}

//==============================================================================
void HostSession::openEditor()
{
    // Without a display no window is made and the effect is not asked to open an editor.
    if (! editorAvailable)
    {
        announce ("editor open: skipped, no display");
        return;
    }

    auto& effect = instance();
    ERect* rect = nullptr;
    announce ("effEditGetRect, effEditOpen");
    effect.dispatch (effEditGetRect, 0, 0, &rect);

    // The window is made once and kept across instances; it is destroyed only at the end of run.
    if (window == nullptr)
        window = std::make_unique<EditorParentWindow> (400, 600);

    effect.dispatch (effEditOpen, 0, 0, window->handle());
}

void HostSession::closeEditor()
{
    announce ("effEditClose");
    instance().dispatch (effEditClose);
}

void HostSession::idleEditor()
{
    announce ("host events, effEditIdle");

    // No window exists until an editor has been opened; host-side events are handled before the
    // effect gets effEditIdle.
    if (window != nullptr)
        window->dispatchEvents();

    instance().dispatch (effEditIdle);
}

//==============================================================================
void HostSession::checkParameters()
{
    const auto count = host->numParameters();
    // resize keeps the flags of parameters already seen and adds new ones as false; a negative
    // count gives an empty vector.
    parametersOutOfRange.resize (static_cast<size_t> (std::max (count, 0)), false);

    // Reported when a value leaves the range, not again on every later call.
    for (int i = 0; i < count; ++i)
    {
        const auto value = host->getParameter (i);
        // NaN fails both comparisons, so it counts as out of range.
        const auto inRange = value >= 0.0f && value <= 1.0f;

        // A failure is reported only on entering the out-of-range state: readings 1.5, 1.5, 0.5,
        // 2.0 fail at the first and the fourth.
        if (! inRange && ! parametersOutOfRange[static_cast<size_t> (i)])
            fail ("parameter " + std::to_string (i) + " reads " + describe (value));

        parametersOutOfRange[static_cast<size_t> (i)] = ! inRange;
    }
}

void HostSession::checkString (const std::vector<char>& buffer, const std::string& what)
{
    // A buffer whose first byte is still the marker is skipped; otherwise a zero must occur within
    // the first 256 bytes, which lie inside both the 512- and 1024-byte buffers.
    if (buffer.front() != unwritten && std::find (buffer.begin(), buffer.begin() + 256, '\0') == buffer.begin() + 256)
        fail (what + ": no terminating zero in the first 256 bytes");
}
