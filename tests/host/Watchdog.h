/*
    Ends the test process when a case does not finish in time: a hang in the
    plug-in fails that case with a message instead of stalling the run.
*/

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Watchdog
{
public:
    /** From now on, the process exits with a message unless this object is
        destroyed within the time. */
    Watchdog (std::chrono::milliseconds limit, std::string what);
    ~Watchdog();

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};
