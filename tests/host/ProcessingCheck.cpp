/*
    Whether the effect processes, seen from the host (ProcessingCheck.h).
*/

#include "ProcessingCheck.h"

#include <cmath>

bool processesBlock (VstHost& host, std::vector<std::vector<float>> block)
{
    const auto input = block;
    host.process (block);

    for (const auto& channel : block)
        for (const auto sample : channel)
            if (! std::isfinite (sample))
                return false;

    return block != input;
}
