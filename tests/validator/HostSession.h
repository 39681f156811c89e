/*
    One host session against a plug-in binary, in this process: a seeded,
    bounded stream of VST 2.4 calls in random order (the contract kept or not),
    each printed before it is made so that a crash leaves the call that caused
    it at the end of the output. After every call the session checks what a
    host relies on: parameters within 0..1, finite output for finite input at a
    usable rate, state chunks that are state, and saved values restored exactly.
    A second host thread (SecondHostThread) calls the same instance meanwhile.
*/

#pragma once

#include "AudioBlock.h"
#include "HostileValues.h"
#include "SecondHostThread.h"
#include "VstHost.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Check;
class EditorParentWindow;

struct HostSessionSettings
{
    std::string pluginPath;
    std::uint32_t seed = 1;
    int calls = 500;
    std::chrono::milliseconds timeLimit { 20000 };
};

class HostSession
{
public:
    explicit HostSession (const HostSessionSettings& settings);
    ~HostSession();

    HostSession (const HostSession&) = delete;
    HostSession& operator= (const HostSession&) = delete;

    /** Makes the calls until the count or the time limit is reached; what went wrong goes to the check. */
    void run (Check& check);

private:
    enum class Call
    {
        open,
        close,
        resume,
        suspend,
        startStopProcess,
        precision,
        processFloat,
        processDouble,
        sampleRate,
        blockSize,
        parameter,
        parameterText,
        bypass,
        saveChunk,
        restoreChunk,
        speakers,
        program,
        queries,
        canDo,
        editorOpen,
        editorClose,
        editorIdle
    };

    static const char* nameOf (Call call);
    Call nextCall();
    void make (Call call);
    void announce (const std::string& description);
    void fail (const std::string& failure);

    VstHost& instance();
    void close();
    void setSampleRate();
    void resume();
    void process (bool useDouble);
    template <typename Sample>
    void processBlock (AudioBlock<Sample>& block);
    void setParameter();
    void setParameterFromText();
    void saveChunk();
    void restoreChunk();
    void setSpeakers();
    void callProgram();
    void query();
    void openEditor();
    void closeEditor();
    void idleEditor();

    void checkParameters();
    void checkString (const std::vector<char>& buffer, const std::string& what);
    bool isRateUsable() const;

    HostSessionSettings settings;
    HostileValues values;
    Check* check = nullptr;
    int callNumber = 0;
    std::string currentCall;

    std::unique_ptr<VstHost> host;
    SessionThreadsShared shared;
    std::unique_lock<std::mutex> holdingUnusableRate { shared.unusableRate, std::defer_lock };
    int instancesMade = 0;
    std::unique_ptr<SecondHostThread> secondThread;  // made after the host, gone before it
    std::unique_ptr<EditorParentWindow> window;
    bool editorAvailable = false;
    bool switchedOn = false;
    float announcedRate = 44100.0f;  // what the wrapper starts with
    float preparedRate = 44100.0f;   // the rate of the last start, which the processing uses
    int outputsInUse = 0;            // as many as the last accepted speaker arrangement has

    std::vector<bool> parametersOutOfRange;
    std::vector<char> savedChunk;
    std::vector<float> savedValues;

    AudioBlock<float> floatBlock;
    AudioBlock<double> doubleBlock;
};
