/*
    The update-check worker's whole work: one GET to the update server, whose
    status says whether a newer version of the plug-in exists.
*/

#pragma once

#include "UpdateCheckState.h"
#include "UpdateRequest.h"

#include <memory>
#include <optional>
#include <string>

/** What the worker is handed. It holds no editor and no processor, so the worker
    can outlive the window that started it and reaches nothing but this state;
    the request is its own, shared only so that the process's exit can stop it. */
struct UpdateCheckTask
{
    std::shared_ptr<UpdateCheckState> state;
    std::shared_ptr<UpdateRequest> request = std::make_shared<UpdateRequest> (updateCheckAddress());

    /** The check's address: the update server's, or the one set for testing. */
    static std::string updateCheckAddress();
};

/** Sends the request and blocks until its reply, a failure, a time-out or a stop:
    whether a newer version exists (the reply's status is 202), or nothing when no
    reply came. The reply's body is never read. */
std::optional<bool> askUpdateServer (UpdateRequest& request);

/** Asks the update server once: a reply sets state->updateAvailable to its answer;
    no reply leaves the flag as it was. Releases the task on return. */
void checkForUpdate (UpdateCheckTask task);

/** Creates, once, what the networking keeps for the whole process (the HTTP
    client's and its TLS library's global state) without any network traffic.
    Called before the first worker starts, so that the workers are not the first
    to create it (see startUnloadSafeThread). */
void prepareForUpdateChecks();

/** For tests in this process only: later checks ask this base address (scheme, host
    and port, such as "http://127.0.0.1:8080") instead of the update server. An empty
    text restores the update server. Nothing outside the process can reach this, so
    the plug-in asks nobody but the update server. */
void setUpdateCheckBaseAddressForTesting (const std::string& baseAddress);
