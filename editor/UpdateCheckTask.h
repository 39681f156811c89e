/*
    The update-check worker's whole work: one GET to the update server, whose
    status says whether a newer version of the plug-in exists.
*/

#pragma once

#include "UpdateCheckState.h"

#include <memory>
#include <string>

/** What the worker is handed. It holds no editor and no processor, so the worker
    can outlive the window that started it and reaches nothing but this state. */
struct UpdateCheckTask
{
    std::shared_ptr<UpdateCheckState> state;
};

/** Asks the update server once and blocks until its reply, a failure or a time-out.
    A reply sets state->updateAvailable to whether its status is 202; no reply leaves
    the flag as it was. The reply's body is never read. Releases the task on return. */
void checkForUpdate (UpdateCheckTask task);

/** Creates, once, what the networking keeps for the whole process (the HTTP
    client's and its TLS library's global state, JUCE's lock around it) without
    any network traffic. Called before the first worker starts, so that the
    workers are not the first to create it (see startUnloadSafeThread). */
void prepareForUpdateChecks();

/** For tests in this process only: later checks ask this base address (scheme, host
    and port, such as "http://127.0.0.1:8080") instead of the update server. An empty
    text restores the update server. Nothing outside the process can reach this, so
    the plug-in asks nobody but the update server. */
void setUpdateCheckBaseAddressForTesting (const std::string& baseAddress);
