/*
    A small VST 2.4 host for tests: loads a built plug-in binary, calls its
    exported VSTPluginMain and drives the effect the way hosts do, recording
    everything the plug-in asks of the host.
*/

#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class VstHost
{
public:
    /** One call the plug-in made into the host callback. */
    struct HostCall
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };

    /** Loads the binary and creates one effect; throws std::runtime_error on failure. */
    explicit VstHost (const std::string& pluginPath);

    /** Closes the effect (if still open) and unloads the binary. */
    ~VstHost();

    VstHost (const VstHost&) = delete;
    VstHost& operator= (const VstHost&) = delete;

    AEffect& effect() const { return *aeffect; }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    // The usual host sequence.
    void open();
    void close();
    void setSampleRate (float sampleRate);
    void setBlockSize (int blockSize);
    void resume();
    void suspend();
    bool setDoublePrecision (bool useDouble);
    void setBypass (bool bypassed);

    // Audio, non-interleaved, one vector per channel; processed in place.
    void process (std::vector<std::vector<float>>& channels);
    void process (std::vector<std::vector<double>>& channels);

    // Parameters
    int numParameters() const { return aeffect->numParams; }
    float getParameter (int index) const;
    void setParameter (int index, float value);
    std::string parameterName (int index);
    std::string parameterDisplay (int index);
    std::string parameterLabel (int index);

    // State
    std::vector<char> getChunk (bool programOnly);
    VstIntPtr setChunk (const std::vector<char>& data, bool programOnly);

    // Strings and queries
    std::string effectName();
    std::string vendorString();
    std::string productString();
    VstIntPtr canDo (const std::string& what);
    VstIntPtr setSpeakerArrangement (int inputType, int inputChannels, int outputType, int outputChannels);

    /** Calls the plug-in made into the host since the last clear, oldest first. */
    std::vector<HostCall> hostCalls() const;
    std::vector<HostCall> hostCalls (VstInt32 opcode) const;
    void clearHostCalls();

    /** Recording allocates; a host that counts the plug-in's allocations turns it off. */
    void setRecordingHostCalls (bool shouldRecord) { recordingHostCalls = shouldRecord; }

    /** Called for every call the plug-in makes into the host, on the thread that
        makes it and before the answer: a host that calls the effect back from
        its callback. Set it while the effect makes no calls. */
    void setCallbackReaction (std::function<void (VstInt32 opcode)> reaction) { callbackReaction = std::move (reaction); }

    /** What the host answers to audioMasterGetCurrentProcessLevel. */
    std::atomic<VstInt32> processLevel { kVstProcessLevelUser };

private:
    static VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr answer (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    std::string dispatchString (VstInt32 opcode, VstInt32 index = 0);

    void* library = nullptr;
    AEffect* aeffect = nullptr;
    bool isOpen = false;
    float sampleRate = 44100.0f;
    int blockSize = 1024;

    mutable std::mutex callsLock;
    std::vector<HostCall> calls;
    std::atomic<bool> recordingHostCalls { true };
    std::function<void (VstInt32)> callbackReaction;
};
