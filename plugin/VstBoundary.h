/*
    Our side of the VST 2.4 boundary: the host talks to this object's AEffect,
    which passes each call on to the effect of JUCE's wrapper after absorbing
    what hosts get wrong (calls out of order, values out of range, null
    pointers, calls from several threads at once).
*/

#pragma once

#include "AudioGate.h"
#include "ChunkCopies.h"
#include "DistinctChannels.h"
#include "HostOpcode.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <optional>

class VstBoundary
{
public:
    using EntryPoint = AEffect* (*) (audioMasterCallback);

    /** Creates JUCE's effect through its entry point and answers the effect the
        host is to use, or nullptr. The object lives until the host's effClose. */
    static AEffect* create (audioMasterCallback host, EntryPoint createJuceEffect);

    VstBoundary (const VstBoundary&) = delete;
    VstBoundary& operator= (const VstBoundary&) = delete;

private:
    explicit VstBoundary (audioMasterCallback host);

    static VstBoundary& of (AEffect* effect) { return *static_cast<VstBoundary*> (effect->object); }

    // The host's calls.
    static VstIntPtr VSTCALLBACK dispatchFromHost (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    static void VSTCALLBACK processFromHost (AEffect*, float** inputs, float** outputs, VstInt32 sampleFrames);
    static void VSTCALLBACK processDoubleFromHost (AEffect*, double** inputs, double** outputs, VstInt32 sampleFrames);
    static void VSTCALLBACK setParameterFromHost (AEffect*, VstInt32 index, float value);
    static float VSTCALLBACK getParameterFromHost (AEffect*, VstInt32 index);

    // JUCE's calls to the host.
    static VstIntPtr VSTCALLBACK callHost (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    VstIntPtr dispatchSerialised (const HostOpcode& call, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr dispatchEditorCall (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    bool editorCallWaitsForMessageThread (VstInt32 opcode) const;
    bool editorCallTakesMessageThreadOver (VstInt32 opcode) const;
    bool editorCallReachesJuce (VstInt32 opcode) const;
    VstIntPtr editorCall (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr answerEditorRect (void* destination);
    VstIntPtr setContentScale (VstInt32 index, VstIntPtr value, float scale);
    void followGuiThread (VstInt32 opcode);
    void closeEditorIfOpen();
    void closeEditorFromAnotherThread();
    void closeJuceEffect();
    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr forward (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    VstIntPtr forwardTextToParameter (VstInt32 index, void* text);
    VstIntPtr forwardChunk (VstInt32 index, void* destination);
    void readChannelLayout();
    bool mayWaitForOtherCalls() const;
    VstIntPtr close();

    template <typename Sample>
    void process (Sample** inputs, Sample** outputs, VstInt32 sampleFrames,
                  void (VSTCALLBACK* juceProcess) (AEffect*, Sample**, Sample**, VstInt32));

    template <typename Sample>
    void passThrough (Sample** inputs, Sample** outputs, VstInt32 sampleFrames, int ins, int outs) const;

    void adoptJuceEffect (AEffect& juceEffect);
    void copyDescriptionFromJuce();

    audioMasterCallback hostCallback;
    AEffect* juceEffect = nullptr;
    AEffect hostEffect {};

    // Open from creation, as JUCE's wrapper prepares itself for a first process
    // call that comes before any resume; closed from suspend to resume and
    // while a dispatcher call changes what a process call relies on.
    AudioGate audioGate;

    // What effGetChunk handed to each thread.
    ChunkCopies chunkCopies;

    // The channels JUCE reads and writes in a process call: its processor's
    // layout, which a speaker arrangement may narrow below numInputs/numOutputs.
    std::atomic<int> activeInputs { 0 }, activeOutputs { 0 };

    // Made with JUCE's effect, once its channel counts are known.
    std::optional<DistinctChannels> distinctChannels;

    // From an effEditOpen that JUCE accepted to effEditClose or effClose.
    std::atomic<bool> editorOpen { false };

    // What effEditGetRect hands the host while no editor is open.
    ERect editorRect {};

    // The host's content scale, limited; handed to JUCE while an editor is open
    // and before the next one opens.
    float contentScale = 1.0f;
    bool hostSetContentScale = false;
};
