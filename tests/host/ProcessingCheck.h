/*
    Whether the effect processes, seen from the host: a block goes through it
    and comes back finite and changed.
*/

#pragma once

#include "VstHost.h"

#include <vector>

/** Processes the block (one vector per channel); true if every sample that
    comes back is finite and the block is not what went in. */
bool processesBlock (VstHost& host, std::vector<std::vector<float>> block);
