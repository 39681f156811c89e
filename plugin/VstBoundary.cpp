#include "VstBoundary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace
{
    // The host's parameters 0 and 1, "Enable" and "Beat", are switches: on from 0.5.
    constexpr VstInt32 numSwitches = 2;

    // JUCE calls the host while its entry point runs, before the effect exists.
    // One creation at a time, and not thread_local: a host thread's TLS block
    // of a library the host has unloaded outlives it in some tools' bookkeeping
    // (LeakSanitizer's exit-time scan crashes on it).
    std::mutex creationMutex;
    std::atomic<audioMasterCallback> hostBeingServed { nullptr };

    bool isSwitch (VstInt32 index) { return index >= 0 && index < numSwitches; }

    // NaN compares false both ways and comes out as 0.
    float withinZeroToOne (float value) { return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; }

    // Well-formed UTF-8, without overlong forms or surrogates.
    bool isUtf8 (const unsigned char* text)
    {
        while (*text != 0)
        {
            const auto lead = *text++;
            const auto continuations = lead < 0x80 ? 0 : lead >= 0xc2 && lead < 0xe0 ? 1
                                     : lead >= 0xe0 && lead < 0xf0 ? 2 : lead >= 0xf0 && lead < 0xf5 ? 3 : -1;

            if (continuations < 0)
                return false;

            unsigned long codePoint = continuations == 0 ? lead : lead & (0x3fu >> continuations);

            for (int i = 0; i < continuations; ++i, ++text)
            {
                if ((*text & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (*text & 0x3fu);
            }

            const unsigned long smallest[] { 0, 0x80, 0x800, 0x10000 };

            if (codePoint < smallest[continuations] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint < 0xe000))
                return false;
        }

        return true;
    }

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
    const auto update = [] (auto& field, const auto& value)
    {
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
    auto& boundary = of (effect);

    // Nothing JUCE or the processor throws may unwind into the host's C code.
    try
    {
        if (opcode == effClose)
        {
            boundary.close();
            return 1;
        }

        const auto result = boundary.dispatch (opcode, index, value, ptr, opt);
        boundary.copyDescriptionFromJuce();
        return result;
    }
    catch (...)
    {
        return 0;
    }
}

VstIntPtr VstBoundary::dispatch (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
        case effMainsChanged:
            return switchMains (value != 0);

        case effSetSpeakerArrangement:
        case effSetProcessPrecision:
            return forwardWithAudioHeld (opcode, index, value, ptr, opt);

        case effString2Parameter:
            return forwardTextToParameter (index, ptr);

        case effEditGetRect:
        case effEditOpen:
            editorMayExist = true;
            return forward (opcode, index, value, ptr, opt);

        case effEditClose:
        {
            const auto result = forward (opcode, index, value, ptr, opt);
            editorMayExist = false;
            return result;
        }

        default:
            return forward (opcode, index, value, ptr, opt);
    }
}

VstIntPtr VstBoundary::forward (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return juceEffect->dispatcher (juceEffect, opcode, index, value, ptr, opt);
}

VstIntPtr VstBoundary::switchMains (bool on)
{
    // JUCE's suspend frees the channel table its process call writes into, and
    // its resume replaces it: neither may overlap a process call.
    audioGate.closeAndWait();
    const auto result = forward (effMainsChanged, 0, on ? 1 : 0);

    if (on)
        audioGate.open();

    return result;
}

VstIntPtr VstBoundary::forwardWithAudioHeld (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The channel layout and the precision are what a process call is built on.
    const auto wasOpen = audioGate.closeAndWait();
    const auto result = forward (opcode, index, value, ptr, opt);

    if (opcode == effSetSpeakerArrangement)
        readChannelLayout();

    if (wasOpen)
        audioGate.open();

    return result;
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
    if (text == nullptr || ! isUtf8 (static_cast<const unsigned char*> (text)))
        return 0;

    // JUCE converts text such as "nan" to a value without a check.
    const auto before = juceEffect->getParameter (juceEffect, index);
    const auto result = forward (effString2Parameter, index, 0, text);
    const auto after = juceEffect->getParameter (juceEffect, index);

    if (std::isnan (after) || after < 0.0f || after > 1.0f)
        juceEffect->setParameter (juceEffect, index, withinZeroToOne (before));

    return result;
}

void VstBoundary::close()
{
    // The host's effClose ends this object's life as well as JUCE's effect.
    const std::unique_ptr<VstBoundary> owned (this);
    audioGate.closeAndWait();

    // JUCE's effClose deletes an open editor on Linux without holding its
    // host-driven event loop: the loop ends half-way through, JUCE's own message
    // thread starts again and races the rest of the teardown. effEditClose
    // deletes it while the loop is held.
    if (editorMayExist)
        forward (effEditClose);

    forward (effClose);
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
                                     [this, juceProcess] (Sample** channels, VstInt32 length)
                                     {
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
    if (isSwitch (index))
        limited = limited >= 0.5f ? 1.0f : 0.0f;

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
