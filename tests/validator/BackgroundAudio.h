/*
    A host's audio thread for as long as the object lives: 32-sample blocks of
    noise at 48 kHz in single precision, each preceded by new random values for
    every parameter, as sample-accurate automation sends them.
*/

#pragma once

#include "ProcessingProbe.h"
#include "VstHost.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class Check;

class BackgroundAudio
{
public:
    /** Returns once the first block has been processed. The host must be switched on. */
    BackgroundAudio (VstHost& host, std::uint32_t seed);
    ~BackgroundAudio();

    BackgroundAudio (const BackgroundAudio&) = delete;
    BackgroundAudio& operator= (const BackgroundAudio&) = delete;

    void stopAndReport (Check& check, const std::string& what);

private:
    void stop();
    void run (std::uint32_t seed);

    VstHost& host;
    ProcessingProbe probe;
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};
