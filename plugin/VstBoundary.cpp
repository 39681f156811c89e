#include "VstBoundary.h"

#include "HostCallLock.h"
#include "JuceEditorBounds.h"
#include "JuceMessages.h"
#include "JuceText.h"
#include "MessageLock.h"
#include "OrphanedWindows.h"
#include "ParameterTable.h"
#include "ParentWindow.h"
#include "Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace
{
    // JUCE calls the host while its entry point runs, before the effect exists.
    // One creation at a time, and not thread_local: a host thread's TLS block
    // of a library the host has unloaded outlives it in some tools' bookkeeping
    // (LeakSanitizer's exit-time scan crashes on it).
    std::mutex creationMutex;
    std::atomic<audioMasterCallback> hostBeingServed { nullptr };

    // Of all instances in the process; the last effClose shuts JUCE down.
    std::atomic<int> liveEffects { 0 };

    // Editors open in the process. While there are none, the message thread
    // follows the thread that shows the next one.
    std::atomic<int> openEditors { 0 };

    // How long an editor call waits for a message thread that holds an open
    // editor, in case it stops running its loop: as long as Windows lets a
    // window go unanswered before it calls it hung.
    constexpr auto editorCallPatience = std::chrono::seconds (5);

    // How long a call that takes the message thread over waits for the
    // previous one to stand still while its queue is moved: long enough for a
    // thread that runs its loop, short for one that runs none.
    constexpr auto previousMessageThreadPatience = std::chrono::milliseconds (100);

    // The window is 360 x 580 at 1; four times that is as much as screens show.
    constexpr float largestContentScale = 4.0f;

    // NaN compares false both ways and comes out as 0.
    float withinZeroToOne (float value) { return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; }

    template <typename Sample>
    void copyOrClear (const Sample* input, Sample* output, VstInt32 sampleFrames)
    {
        const auto bytes = static_cast<std::size_t> (sampleFrames) * sizeof (Sample);

        if (input == nullptr)
            std::memset (output, 0, bytes);
        else if (input != output)
            std::memmove (output, input, bytes);
    }
}

VstBoundary::VstBoundary (audioMasterCallback host) : hostCallback (host) {}

AEffect* VstBoundary::create (audioMasterCallback host, EntryPoint createJuceEffect)
{
    if (host == nullptr)
        return nullptr;

    try
    {
        std::unique_ptr<VstBoundary> boundary (new VstBoundary (host));

        const std::lock_guard<std::mutex> creating (creationMutex);
        hostBeingServed = host;
        auto* juceEffect = createJuceEffect (&VstBoundary::callHost);
        hostBeingServed = nullptr;

        if (juceEffect == nullptr)
            return nullptr;

        boundary->adoptJuceEffect (*juceEffect);
        JuceMessages::rememberMessageWindow();
        ++liveEffects;
        return &boundary.release()->hostEffect;
    }
    catch (...)
    {
        hostBeingServed = nullptr;
        return nullptr;
    }
}

void VstBoundary::adoptJuceEffect (AEffect& effect)
{
    juceEffect = &effect;

    // JUCE leaves the host's field alone; its calls to the host find us there.
    juceEffect->user = this;

    hostEffect = effect;
    hostEffect.object = this;
    hostEffect.user = nullptr;
    hostEffect.dispatcher = &VstBoundary::dispatchFromHost;
    hostEffect.process = nullptr;
    hostEffect.setParameter = &VstBoundary::setParameterFromHost;
    hostEffect.getParameter = &VstBoundary::getParameterFromHost;
    hostEffect.processReplacing = &VstBoundary::processFromHost;
    hostEffect.processDoubleReplacing = &VstBoundary::processDoubleFromHost;

    activeInputs = effect.numInputs;
    activeOutputs = effect.numOutputs;
    distinctChannels.emplace (std::max (effect.numInputs, effect.numOutputs));
}

void VstBoundary::copyDescriptionFromJuce()
{
    // JUCE changes these after creation (the editor flag on open, the latency on
    // resume); the host reads them from its own copy.
    const auto update = [] (auto& field, const auto& value) {
        if (field != value)
            field = value;
    };

    update (hostEffect.flags, juceEffect->flags);
    update (hostEffect.initialDelay, juceEffect->initialDelay);
    update (hostEffect.numInputs, juceEffect->numInputs);
    update (hostEffect.numOutputs, juceEffect->numOutputs);
    update (hostEffect.numParams, juceEffect->numParams);
    update (hostEffect.numPrograms, juceEffect->numPrograms);
}

//==============================================================================
VstIntPtr VSTCALLBACK VstBoundary::callHost (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt)
{
    if (effect == nullptr || effect->user == nullptr)
    {
        const auto host = hostBeingServed.load();
        return host != nullptr ? host (nullptr, opcode, index, value, ptr, opt) : 0;
    }

    auto& boundary = *static_cast<VstBoundary*> (effect->user);

    if (opcode == audioMasterIOChanged)
        boundary.copyDescriptionFromJuce();

    return boundary.hostCallback (&boundary.hostEffect, opcode, index, value, ptr, opt);
}

//==============================================================================
VstIntPtr VSTCALLBACK VstBoundary::dispatchFromHost (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                     void* ptr, float opt)
{
    if (effect == nullptr || effect->object == nullptr)
        return 0;

    auto& boundary = of (effect);
    const auto call = HostOpcode::of (opcode);

    // JUCE writes through these pointers, or reads them, without a look.
    if (call.access == HostOpcode::Access::unknown || ! call.acceptsPointers (index, value, ptr))
        return 0;

    // Nothing JUCE or the processor throws may unwind into the host's C code.
    try
    {
        if (call.access == HostOpcode::Access::anyThread)
            return boundary.forward (opcode, index, value, ptr, opt);

        if (call.access == HostOpcode::Access::editor || HostOpcode::isContentScale (opcode, index, value))
            return boundary.dispatchEditorCall (opcode, index, value, ptr, opt);

        return boundary.dispatchSerialised (call, index, value, ptr, opt);
    }
    catch (...)
    {
        return 0;
    }
}

VstIntPtr VstBoundary::dispatchSerialised (const HostOpcode& call, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    const bool needsAudioHeld = call.access == HostOpcode::Access::withAudioHeld
                                || call.access == HostOpcode::Access::closing;

    // Refused, not deferred: on the thread inside a process call, a call that
    // must wait for processing to stop would wait for the call beneath it. A
    // host that closes or switches the effect from its audio callback can do
    // so once the process call has returned.
    if (needsAudioHeld && audioGate.isInsideOnThisThread())
        return 0;

    // The gate is held before the lock is taken, so that no thread holding
    // the lock ever waits for a process call.
    if (needsAudioHeld)
        audioGate.hold();

    if (call.access == HostOpcode::Access::closing)
        return close();  // the gate ends with this object

    const struct AudioHeld
    {
        AudioGate* gate;
        ~AudioHeld()
        {
            if (gate != nullptr)
                gate->release();
        }
    } held { needsAudioHeld ? &audioGate : nullptr };

    const auto lock = HostCallLock::acquire (mayWaitForOtherCalls());

    if (! lock.owns_lock())
        return 0;

    const auto result = dispatch (call.opcode, index, value, ptr, opt);
    copyDescriptionFromJuce();
    return result;
}

bool VstBoundary::mayWaitForOtherCalls() const
{
    // Refused rather than waited for: the thread inside a process call (the
    // call holding the lock may be editor work that takes a while, and audio
    // must not wait for it) and JUCE's own threads (the call holding the lock
    // may be waiting for JUCE's message thread).
    return ! audioGate.isInsideOnThisThread() && ! JuceMessages::isJuceThread();
}

VstIntPtr VstBoundary::dispatch (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
        case effMainsChanged:
        {
            // JUCE's suspend frees the channel table its process call writes
            // into, and its resume replaces it.
            const auto result = forward (effMainsChanged, 0, value != 0 ? 1 : 0);
            audioGate.switchOn (value != 0);
            return result;
        }

        case effSetSpeakerArrangement:
        {
            const auto result = forward (opcode, index, value, ptr, opt);
            readChannelLayout();
            return result;
        }

        case effString2Parameter:
            return forwardTextToParameter (index, ptr);

        case effGetChunk:
            return forwardChunk (index, ptr);

        default:
            return forward (opcode, index, value, ptr, opt);
    }
}

VstIntPtr VstBoundary::forward (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return juceEffect->dispatcher (juceEffect, opcode, index, value, ptr, opt);
}

void VstBoundary::readChannelLayout()
{
    VstSpeakerArrangement* input = nullptr;
    VstSpeakerArrangement* output = nullptr;

    if (forward (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output) == 0
        || input == nullptr || output == nullptr)
        return;

    activeInputs = std::clamp (input->numChannels, 0, static_cast<VstInt32> (hostEffect.numInputs));
    activeOutputs = std::clamp (output->numChannels, 0, static_cast<VstInt32> (hostEffect.numOutputs));
}

VstIntPtr VstBoundary::forwardTextToParameter (VstInt32 index, void* text)
{
    // JUCE 7.0.5's String::fromUTF8 writes past its buffer for some malformed
    // text; hosts send text in their own code page. Such text is no number.
    // JUCE stores text such as "nan" as it reads it, where a process call on
    // another thread would hear it before any repair; "inf" is no value either.
    if (! Utf8::isWellFormed (static_cast<const char*> (text))
        || JuceText::readsAsNoFiniteNumber (static_cast<const char*> (text)))
        return 0;

    // A finite number JUCE's parameters limit to their range themselves.
    return forward (effString2Parameter, index, 0, text);
}

VstIntPtr VstBoundary::forwardChunk (VstInt32 index, void* destination)
{
    // JUCE keeps one chunk per effect, which the next request (from any
    // thread), a restore or its timer two seconds later frees; the host gets
    // a copy that only its own next request replaces.
    void* juceBytes = nullptr;
    const auto size = forward (effGetChunk, index, 0, &juceBytes);

    if (size <= 0 || juceBytes == nullptr)
        return 0;

    *static_cast<const void**> (destination) = chunkCopies.keepFor (std::this_thread::get_id(), juceBytes,
                                                                    static_cast<std::size_t> (size));

    // JUCE's copy is let go here and now, under JUCE's own lock: a restore of
    // no bytes only frees it. Left to JUCE's timer, it would be freed on the
    // message thread with nothing to order that after the copy above.
    char noState = 0;
    forward (effSetChunk, index, 0, &noState);
    return size;
}

//==============================================================================
// The editor. On Windows JUCE's windows belong to the thread that made them,
// and JUCE waits for its message thread with no time limit. So an editor call
// runs on the message thread, which it becomes while no editor is open, or
// holding JUCE's message lock, taken before our own: no thread ever holds ours
// while it waits for the message thread. On Linux JUCE's wrapper holds an
// event loop of its own for the editor, run by the host's effEditIdle.

VstIntPtr VstBoundary::dispatchEditorCall (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
#if defined(_WIN32)
    // JUCE's wrapper does nothing with it on Windows.
    if (opcode == effEditIdle)
        return 0;
#endif

    if (opcode == effEditOpen && ! ParentWindow::isLive (ptr))
        return 0;

#if defined(_WIN32)
    // From inside a process call or on a thread of JUCE's, a call that JUCE
    // would answer only on its message thread cannot wait for that thread.
    if (! JuceMessages::isMessageThread() && ! mayWaitForOtherCalls() && editorCallReachesJuce (opcode))
        return 0;
#endif

    // The message thread may move, or an editor open, between taking its lock
    // and ours: the call then starts again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto moves = JuceMessages::messageThreadMoves();
        std::optional<MessageLock> messages;

        if (editorCallWaitsForMessageThread (opcode))
        {
            messages.emplace (editorCallPatience);

            if (messages->outcome() == MessageLock::Outcome::timedOut)
                return 0;

            if (! messages->isHeld())
                continue;  // its thread has ended (this one takes over) or moved
        }
        else if (editorCallTakesMessageThreadOver (opcode))
        {
            // Held still if it runs its loop, while its queue comes here.
            messages.emplace (previousMessageThreadPatience);
        }

        const auto lock = HostCallLock::acquire (mayWaitForOtherCalls());

        if (! lock.owns_lock())
            return 0;

        const bool holdsMessageThread = messages.has_value() && messages->isHeld()
                                        && JuceMessages::messageThreadMoves() == moves;

        if (editorCallWaitsForMessageThread (opcode) && ! holdsMessageThread)
            continue;

        const auto result = editorCall (opcode, index, value, ptr, opt);
        copyDescriptionFromJuce();
        return result;
    }

    return 0;
}

bool VstBoundary::editorCallReachesJuce (VstInt32 opcode) const
{
    // Without an editor, the size and the scale are answered here.
    return opcode == effEditOpen || editorOpen;
}

bool VstBoundary::editorCallTakesMessageThreadOver (VstInt32 opcode) const
{
#if defined(_WIN32)
    // Never the audio thread, nor one of JUCE's.
    if (JuceMessages::isMessageThread() || ! mayWaitForOtherCalls())
        return false;

    const bool showing = opcode == effEditOpen || opcode == effEditGetRect;
    return JuceMessages::messageThreadHasEnded() || (showing && openEditors == 0);
#else
    static_cast<void> (opcode);
    return false;
#endif
}

bool VstBoundary::editorCallWaitsForMessageThread (VstInt32 opcode) const
{
#if defined(_WIN32)
    if (JuceMessages::isMessageThread() || JuceMessages::messageThreadHasEnded())
        return false;

    // The first editor in the process brings the message thread to its own thread.
    if (opcode == effEditOpen)
        return openEditors > 0;

    return editorCallReachesJuce (opcode);
#else
    static_cast<void> (opcode);
    return false;
#endif
}

VstIntPtr VstBoundary::editorCall (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
        case effEditGetRect:
            followGuiThread (opcode);
            return editorOpen ? forward (opcode, index, value, ptr, opt) : answerEditorRect (ptr);

        case effEditOpen:
        {
            followGuiThread (opcode);

            if (hostSetContentScale)
                forward (effVendorSpecific, HostOpcode::contentScaleIndex, HostOpcode::contentScaleValue, nullptr,
                         contentScale);

            const auto result = forward (opcode, index, value, ptr, opt);

            if (result != 0 && ! editorOpen.exchange (true))
                ++openEditors;

            // An editor open before goes with this call, maybe from another thread.
            OrphanedWindows::collect (JuceMessages::messageWindow());
            return result;
        }

        case effEditClose:
            followGuiThread (opcode);
            closeEditorIfOpen();
            return 0;

        case effEditIdle:
            return forward (opcode, index, value, ptr, opt);

        default:
            return setContentScale (index, value, opt);
    }
}

void VstBoundary::followGuiThread (VstInt32 opcode)
{
    if (! editorCallTakesMessageThreadOver (opcode))
        return;

    JuceMessages::moveMessageThreadHere();
    OrphanedWindows::collect (JuceMessages::messageWindow());
}

VstIntPtr VstBoundary::answerEditorRect (void* destination)
{
    // JUCE's wrapper would create its editor to answer, leaving an object
    // behind that only the message thread may delete.
    const auto size = JuceEditorBounds::atScale (contentScale);
    editorRect = { 0, 0, static_cast<VstInt16> (size.second), static_cast<VstInt16> (size.first) };
    *static_cast<ERect**> (destination) = &editorRect;
    return reinterpret_cast<VstIntPtr> (&editorRect);
}

VstIntPtr VstBoundary::setContentScale (VstInt32 index, VstIntPtr value, float scale)
{
    // JUCE takes any factor: 0 makes X refuse the window, NaN never settles,
    // and a large one paints a window of tens of thousands of pixels.
    if (! std::isfinite (scale) || scale <= 0.0f)
        return 0;

    contentScale = std::min (scale, largestContentScale);
    hostSetContentScale = true;

    // Kept for the window's size until an editor opens.
    if (! editorOpen)
        return 1;

    return forward (effVendorSpecific, index, value, nullptr, contentScale);
}

void VstBoundary::closeEditorIfOpen()
{
    if (! editorOpen)
        return;

    forward (effEditClose);
    editorOpen = false;
    --openEditors;
    OrphanedWindows::collect (JuceMessages::messageWindow());
}

void VstBoundary::closeEditorFromAnotherThread()
{
    // The host left its editor open: its message thread is waited for as long
    // as it takes, unless it has ended.
    while (editorOpen)
    {
        const auto moves = JuceMessages::messageThreadMoves();
        const MessageLock messages (std::nullopt);
        const auto lock = HostCallLock::acquire (true);

        if (messages.outcome() == MessageLock::Outcome::messageThreadEnded)
            JuceMessages::moveMessageThreadHere();
        else if (! messages.isHeld() || JuceMessages::messageThreadMoves() != moves)
            continue;

        closeEditorIfOpen();
    }
}

void VstBoundary::closeJuceEffect()
{
#if defined(_WIN32)
    // JUCE counts its users in a plain number and shuts down in the last
    // close: creations and closes one at a time. Nothing here waits for the
    // message thread on Windows.
    const std::lock_guard<std::mutex> closing (creationMutex);
#endif

    if (--liveEffects == 0 && ! JuceMessages::isMessageThread())
        JuceMessages::lendOleInitialisationForShutdown();

    forward (effClose);
    OrphanedWindows::collect (JuceMessages::messageWindow());
}

VstIntPtr VstBoundary::close()
{
    // The host's effClose ends this object's life as well as JUCE's effect.
    // The caller holds the audio gate, closed for good.
    std::unique_ptr<VstBoundary> owned (this);

    // Closing from inside a callback JUCE made would delete the wrapper under
    // its own feet; the host can close once the callback has returned.
    if (JuceMessages::isJuceThread())
    {
        audioGate.release();
        owned.release();
        return 0;
    }

    // JUCE's effClose deletes an open editor on Linux without holding its
    // host-driven event loop: the loop ends half-way through, JUCE's own message
    // thread starts again and races the rest of the teardown. effEditClose
    // deletes it while the loop is held.
    if (JuceMessages::isMessageThread())
    {
        const auto lock = HostCallLock::acquire (true);
        closeEditorIfOpen();
        closeJuceEffect();
        return 1;
    }

#if defined(_WIN32)
    // Another thread (hosts that tear down on a worker): the editor goes on
    // its message thread's terms; the effect itself waits for no thread.
    closeEditorFromAnotherThread();
    const auto lock = HostCallLock::acquire (true);
    closeJuceEffect();
#else
    // Another thread (hosts that tear down on a worker): JUCE's message thread
    // may be the host's GUI thread, which waits for the lock in its next call
    // and so would never let JUCE's message lock go to a thread that held it.
    // The message lock alone keeps that thread still while the editor goes,
    // and JUCE's wrapper takes it again itself when it is deleted.
    if (editorOpen)
        JuceMessages::callWithMessagesLocked ([this] { closeEditorIfOpen(); });

    closeJuceEffect();
#endif
    return 1;
}

//==============================================================================
void VSTCALLBACK VstBoundary::processFromHost (AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    of (effect).process (inputs, outputs, sampleFrames, of (effect).juceEffect->processReplacing);
}

void VSTCALLBACK VstBoundary::processDoubleFromHost (AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames)
{
    of (effect).process (inputs, outputs, sampleFrames, of (effect).juceEffect->processDoubleReplacing);
}

template <typename Sample>
void VstBoundary::process (Sample** inputs, Sample** outputs, VstInt32 sampleFrames,
                           void (VSTCALLBACK* juceProcess) (AEffect*, Sample**, Sample**, VstInt32))
{
    const auto open = audioGate.enter();
    const auto ins = activeInputs.load (std::memory_order_relaxed);
    const auto outs = activeOutputs.load (std::memory_order_relaxed);

    // No exception may unwind into the host's audio callback; catching costs
    // nothing while none is thrown.
    try
    {
        if (! open || sampleFrames < 0 || outputs == nullptr)
            passThrough (inputs, outputs, sampleFrames, ins, outs);
        else if (inputs != nullptr && DistinctChannels::canPass (inputs, outputs, ins, outs))
            juceProcess (juceEffect, inputs, outputs, sampleFrames);
        else
        {
            // JUCE would copy from a null input, and answer a null or shared
            // output with a scratch channel allocated here and overrun by a
            // block longer than twice the announced size.
            distinctChannels->relay (inputs, outputs, sampleFrames, ins, outs,
                                     [this, juceProcess] (Sample** channels, VstInt32 length) {
                                         juceProcess (juceEffect, channels, channels, length);
                                     });
        }
    }
    catch (...)
    {
    }

    audioGate.leave();
}

template <typename Sample>
void VstBoundary::passThrough (Sample** inputs, Sample** outputs, VstInt32 sampleFrames, int ins, int outs) const
{
    // Switched off, the effect hears nothing and leaves the audio as it came,
    // like the host's bypass.
    if (outputs == nullptr || sampleFrames <= 0)
        return;

    for (int channel = 0; channel < outs; ++channel)
    {
        const auto* input = inputs != nullptr && channel < ins ? inputs[channel] : nullptr;

        if (auto* output = outputs[channel])
            copyOrClear<Sample> (input, output, sampleFrames);
    }
}

//==============================================================================
void VSTCALLBACK VstBoundary::setParameterFromHost (AEffect* effect, VstInt32 index, float value)
{
    if (std::isnan (value))
        return;

    auto& boundary = of (effect);
    auto limited = withinZeroToOne (value);

    // A switch holds its state itself, so what the host reads back, saves and
    // restores is that state.
    if (ParameterTable::isSwitch (index))
        limited = limited >= ParameterTable::switchOnFrom ? 1.0f : 0.0f;

    try
    {
        boundary.juceEffect->setParameter (boundary.juceEffect, index, limited);
    }
    catch (...)
    {
    }
}

float VSTCALLBACK VstBoundary::getParameterFromHost (AEffect* effect, VstInt32 index)
{
    auto& boundary = of (effect);
    return withinZeroToOne (boundary.juceEffect->getParameter (boundary.juceEffect, index));
}
