/*
    Drives a plug-in's process calls the way an audio thread does and keeps
    score: heap calls made inside them (the first call after a start is
    forgiven: plug-ins may size things lazily there), defective output samples,
    and how many calls ran. One probe belongs to one audio thread.
*/

#pragma once

#include "AudioBlock.h"

#include <string>

class Check;

class ProcessingProbe
{
public:
    explicit ProcessingProbe (AEffect& effect);

    /** The next call is the first after the plug-in was (re)started. */
    void restart() { nextCallIsFirst = true; }

    template <typename Sample>
    void process (AudioBlock<Sample>& block, Placement placement = Placement::separate, int channel = 0);

    int calls() const { return callCount; }
    long allocations() const { return allocationCount; }
    long frees() const { return freeCount; }
    long forgivenAllocations() const { return forgivenCount; }
    int defectiveBlocks() const { return defectiveCount; }
    const std::string& firstDefect() const { return firstDefectText; }

    /** Fails the check for defective output and for heap calls; `what` says which run it was. */
    void reportTo (Check& check, const std::string& what) const;

private:
    AEffect& effect;
    bool nextCallIsFirst = true;
    int callCount = 0;
    long allocationCount = 0;
    long freeCount = 0;
    long forgivenCount = 0;
    int defectiveCount = 0;
    std::string firstDefectText;
};
