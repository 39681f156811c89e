/*
    A host that tears an effect down on a worker thread while its GUI thread
    waits for that worker, running no GUI loop meanwhile.
*/

#pragma once

#include "VstHost.h"

#include <chrono>

/** effClose on a worker thread while the calling thread, the host's GUI thread,
    waits for that worker without idling anything. False when the close had not
    returned within the limit: the worker is left where it is stuck, and neither
    the effect nor the library may be touched again. */
bool closeOnWorkerWhileGuiThreadWaits (VstHost& host, std::chrono::milliseconds limit);
