/*
 * Loads a plug-in binary through the platform's library loader, asks its VSTPluginMain for an
 * effect and then drives that effect through its dispatcher and the AEffect function pointers.
 * Every call the plug-in makes into the host lands in one static callback. That callback finds the
 * owning host through effect->user, or through a thread-local pointer while VSTPluginMain is still
 * running, and passes the call to answer. answer records the call under a mutex and replies from
 * the host's own sample rate, block size and process level. close clears the effect pointer after
 * effClose, so the destructor's own close then does nothing.
 */
#include "VstHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace
{
    using PluginMain = AEffect*(VSTCALLBACK*) (audioMasterCallback);

    // VSTPluginMain calls back before it has returned the effect; this is the
    // host that is loading at that moment.
    thread_local VstHost* hostBeingLoaded = nullptr;

    void* openLibrary (const std::string& path)
    {
#if defined(_WIN32)
        return reinterpret_cast<void*> (LoadLibraryA (path.c_str()));
#else
        return dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }

    void* findSymbol (void* library, const char* name)
    {
#if defined(_WIN32)
        return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
#else
        return dlsym (library, name);
#endif
    }

    void closeLibrary (void* library)
    {
#if defined(_WIN32)
        FreeLibrary (static_cast<HMODULE> (library));
#else
        dlclose (library);
#endif
    }

    // On POSIX, dlerror reports the most recent loader failure and may return null. The Windows
    // branch gives only the numeric error code.
    std::string lastLoadError()
    {
#if defined(_WIN32)
        return "error " + std::to_string (GetLastError());
#else
        const auto* error = dlerror();
        return error != nullptr ? error : "unknown error";
#endif
    }

    // Each pointer points into one channel vector's storage, so the pointers stay valid only while
    // no channel vector is resized.
    template <typename Sample>
    std::vector<Sample*> channelPointers (std::vector<std::vector<Sample>>& channels)
    {
        std::vector<Sample*> pointers;
        for (auto& channel : channels)
            pointers.push_back (channel.data());
        return pointers;
    }

    // The frame count comes from the first channel alone, so every other channel must be at least
    // that long. No channels at all gives zero frames.
    template <typename Sample>
    int frameCount (const std::vector<std::vector<Sample>>& channels)
    {
        return channels.empty() ? 0 : static_cast<int> (channels.front().size());
    }
}

VstHost::VstHost (const std::string& pluginPath)
{
    library = openLibrary (pluginPath);

    if (library == nullptr)
        throw std::runtime_error ("cannot load " + pluginPath + ": " + lastLoadError());

    auto main = reinterpret_cast<PluginMain> (findSymbol (library, "VSTPluginMain"));

    if (main == nullptr)
    {
        closeLibrary (library);
        throw std::runtime_error ("no VSTPluginMain in " + pluginPath);
    }

    // Set only around this call. While VSTPluginMain runs, effect->user does not yet point to this
    // host, so the callback falls back to this thread-local pointer.
    hostBeingLoaded = this;
    aeffect = main (&VstHost::hostCallback);
    hostBeingLoaded = nullptr;

    // A non-null result with the wrong magic is rejected as not being an effect. The library is
    // closed here because a constructor that throws runs no destructor.
    if (aeffect == nullptr || aeffect->magic != kEffectMagic)
    {
        closeLibrary (library);
        throw std::runtime_error ("VSTPluginMain gave no effect");
    }

    // From here on, the callback finds this host through the effect itself, on whatever thread the
    // plug-in calls from.
    aeffect->user = this;
}

VstHost::~VstHost()
{
    // The effect is closed before the library is unloaded, because effClose still runs code inside
    // the library.
    close();
    closeLibrary (library);
}

VstIntPtr VstHost::dispatch (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return aeffect->dispatcher (aeffect, opcode, index, value, ptr, opt);
}

//==============================================================================
void VstHost::open()
{
    dispatch (effOpen);
    isOpen = true;
}

void VstHost::close()
{
    // This check makes a second close a no-op, including the destructor's close after an explicit
    // one. effClose is sent whether or not open was ever called.
    if (aeffect == nullptr)
        return;

    // effClose deletes the effect, so it is the last call it may receive.
    dispatch (effClose);
    aeffect = nullptr;
    isOpen = false;
}

void VstHost::setSampleRate (float newSampleRate)
{
    // The rate is stored before dispatching, so a plug-in that asks audioMasterGetSampleRate while
    // handling the change already gets the new value. setBlockSize does the same for the block
    // size.
    sampleRate = newSampleRate;
    dispatch (effSetSampleRate, 0, 0, nullptr, newSampleRate);
}

void VstHost::setBlockSize (int newBlockSize)
{
    blockSize = newBlockSize;
    dispatch (effSetBlockSize, 0, newBlockSize);
}

void VstHost::resume() { dispatch (effMainsChanged, 0, 1); }
void VstHost::suspend() { dispatch (effMainsChanged, 0, 0); }

bool VstHost::setDoublePrecision (bool useDouble)
{
    // A nonzero return from the plug-in means it accepted the requested precision.
    return dispatch (effSetProcessPrecision, 0, useDouble ? kVstProcessPrecision64 : kVstProcessPrecision32) != 0;
}

void VstHost::setBypass (bool bypassed) { dispatch (effSetBypass, 0, bypassed ? 1 : 0); }

void VstHost::process (std::vector<std::vector<float>>& channels)
{
    auto pointers = channelPointers (channels);
    // Inputs and outputs are the same pointers, so the processed result replaces the input in each
    // channel.
    aeffect->processReplacing (aeffect, pointers.data(), pointers.data(), frameCount (channels));
}

void VstHost::process (std::vector<std::vector<double>>& channels)
{
    auto pointers = channelPointers (channels);
    aeffect->processDoubleReplacing (aeffect, pointers.data(), pointers.data(), frameCount (channels));
}

//==============================================================================
float VstHost::getParameter (int index) const { return aeffect->getParameter (aeffect, index); }
void VstHost::setParameter (int index, float value) { aeffect->setParameter (aeffect, index, value); }

std::string VstHost::dispatchString (VstInt32 opcode, VstInt32 index)
{
    // Generous: plug-ins often write past the nominal string lengths.
    char text[256] = {};
    // The buffer starts zeroed, so a plug-in that writes nothing gives an empty string. The result
    // is read up to the first zero byte.
    dispatch (opcode, index, 0, text);
    return text;
}

std::string VstHost::parameterName (int index) { return dispatchString (effGetParamName, index); }
std::string VstHost::parameterDisplay (int index) { return dispatchString (effGetParamDisplay, index); }
std::string VstHost::parameterLabel (int index) { return dispatchString (effGetParamLabel, index); }
std::string VstHost::effectName() { return dispatchString (effGetEffectName); }
std::string VstHost::vendorString() { return dispatchString (effGetVendorString); }
std::string VstHost::productString() { return dispatchString (effGetProductString); }

std::vector<char> VstHost::getChunk (bool programOnly)
{
    void* data = nullptr;
    // The plug-in writes the address of its own chunk memory into data and returns the size. The
    // bytes are copied at once because that memory stays the plug-in's.
    const auto size = dispatch (effGetChunk, programOnly ? 1 : 0, 0, &data);

    if (size <= 0 || data == nullptr)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    return { bytes, bytes + size };
}

VstIntPtr VstHost::setChunk (const std::vector<char>& data, bool programOnly)
{
    // dispatch takes a non-const pointer, so the plug-in is handed a copy and the caller's vector
    // is never touched. canDo copies its text for the same reason.
    auto copy = data;
    return dispatch (effSetChunk, programOnly ? 1 : 0, static_cast<VstIntPtr> (copy.size()), copy.data());
}

VstIntPtr VstHost::canDo (const std::string& what)
{
    auto text = what;
    return dispatch (effCanDo, 0, 0, text.data());
}

VstIntPtr VstHost::setSpeakerArrangement (int inputType, int inputChannels, int outputType, int outputChannels)
{
    VstSpeakerArrangement input {};
    VstSpeakerArrangement output {};
    input.type = inputType;
    input.numChannels = inputChannels;
    output.type = outputType;
    output.numChannels = outputChannels;

    // A mono arrangement labels every channel M. Any other arrangement labels channel 0 as L and
    // channel 1 as R, and channel n from 2 up as kSpeakerC + n - 2, so channel 3 becomes kSpeakerC
    // + 1.
    const auto speakerTypeOf = [] (int arrangement, int channel) {
        if (arrangement == kSpeakerArrMono)
            return static_cast<VstInt32> (kSpeakerM);
        return static_cast<VstInt32> (channel == 0 ? kSpeakerL : channel == 1 ? kSpeakerR
                                                                              : kSpeakerC + channel - 2);
    };

    // Only the first eight channels get a speaker type; any channels beyond that keep the zeroed
    // entries.
    for (int i = 0; i < std::min (8, inputChannels); ++i)
        input.speakers[i].type = speakerTypeOf (inputType, i);
    for (int i = 0; i < std::min (8, outputChannels); ++i)
        output.speakers[i].type = speakerTypeOf (outputType, i);

    // The input arrangement travels in value as an address, and the output arrangement in ptr.
    return dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&input), &output);
}

//==============================================================================
std::vector<VstHost::HostCall> VstHost::hostCalls() const
{
    std::lock_guard<std::mutex> lock (callsLock);
    return calls;
}

std::vector<VstHost::HostCall> VstHost::hostCalls (VstInt32 opcode) const
{
    // The calls are copied under the lock, then filtered without holding it.
    auto all = hostCalls();
    all.erase (std::remove_if (all.begin(), all.end(), [opcode] (const HostCall& c) { return c.opcode != opcode; }),
               all.end());
    return all;
}

void VstHost::clearHostCalls()
{
    std::lock_guard<std::mutex> lock (callsLock);
    calls.clear();
}

VstIntPtr VSTCALLBACK VstHost::hostCallback (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt)
{
    // For example, a call made during VSTPluginMain carries an effect whose user is still null, so
    // the thread-local host is used. A call with a null effect is handled the same way.
    auto* host = effect != nullptr && effect->user != nullptr ? static_cast<VstHost*> (effect->user) : hostBeingLoaded;

    // With no host known, the callback still answers the version query, which a plug-in may make
    // before any host is attached.
    if (host == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;

    return host->answer (opcode, index, value, ptr, opt);
}

VstIntPtr VstHost::answer (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The flag is checked before locking, so with recording off the callback neither locks nor
    // allocates.
    if (recordingHostCalls)
    {
        std::lock_guard<std::mutex> lock (callsLock);
        calls.push_back ({ opcode, index, value, opt });
    }

    // The reaction runs before the answer, on the plug-in's calling thread, and may call back into
    // the effect.
    if (callbackReaction)
        callbackReaction (opcode);

    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetSampleRate:
            // The rate is truncated to a whole number: 44100.0 gives 44100, and 22050.5 gives
            // 22050.
            return static_cast<VstIntPtr> (sampleRate);
        case audioMasterGetBlockSize:
            return blockSize;
        case audioMasterGetCurrentProcessLevel:
            // processLevel is atomic, so a test may change it on one thread while the plug-in
            // reads it on another.
            return processLevel.load();
        case audioMasterSizeWindow:
            // Window-size, IO and display changes are reported as accepted, and the host does
            // nothing else for them.
            return 1;
        case audioMasterIOChanged:
            return 1;
        case audioMasterUpdateDisplay:
            return 1;
        case audioMasterGetVendorString:
            std::strcpy (static_cast<char*> (ptr), "Sarnith tests");
            return 1;
        case audioMasterGetProductString:
            std::strcpy (static_cast<char*> (ptr), "VstHost");
            return 1;
        // Every other opcode is answered with 0.
        default:
            return 0;
    }
}
