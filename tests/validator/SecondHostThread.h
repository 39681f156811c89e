/*
    A host session's second dispatcher thread, as hosts have one for saving and
    for settings: setup, state and text calls to the session's instance from
    its own thread while the session's thread goes on, each printed before it
    is made. Its calls come from a seeded stream of their own; how they
    interleave with the session's is up to the machine.
*/

#pragma once

#include "HostileValues.h"
#include "VstHost.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** What the two threads of a session agree on, as a host's threads do. */
struct SessionThreadsShared
{
    // Calls the session's thread has started; the second thread makes at most as many.
    std::atomic<int> sessionCalls { 0 };

    // Held by the session's thread around a save (chunk and values) and a
    // restore with its check, and by the second thread around whatever changes
    // parameters: the session's check that a restore gives back what was saved
    // stays sound.
    std::mutex state;

    // Held by the session's thread while it has set a rate no host plays at:
    // the second thread restarts the effect only at rates the session checks
    // the output at.
    std::mutex unusableRate;
};

class SecondHostThread
{
public:
    /** Starts making calls to the host's effect at once. */
    SecondHostThread (VstHost& host, SessionThreadsShared& shared, std::uint32_t seed);

    /** Stops and joins the thread, if not done already. */
    ~SecondHostThread();

    SecondHostThread (const SecondHostThread&) = delete;
    SecondHostThread& operator= (const SecondHostThread&) = delete;

    /** Stops the thread and answers what went wrong on it. */
    std::vector<std::string> stop();

private:
    void run();
    void make();
    void announce (const std::string& description);
    void fail (const std::string& failure);

    void switchMains();
    void setSampleRate();
    void setSpeakers();
    void getChunk();
    void setChunk();
    void parameterText();
    void program();
    void query();

    VstHost& host;
    SessionThreadsShared& shared;
    HostileValues values;
    int callNumber = 0;
    std::string currentCall;

    std::vector<char> lastChunk;      // a copy of what the effect handed out last
    const void* handedOut = nullptr;  // where it handed it out: valid until this thread asks again

    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
