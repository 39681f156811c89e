/*
 * Builds the update-check address and asks the update server whether a newer version exists,
 * storing the answer in the shared state's flag. The address uses the build's host unless a test
 * has set another base, which a mutex guards because it may be set and read on different threads.
 * prepareForUpdateChecks must run before workers start.
 */
#include "UpdateCheckTask.h"

#include <juce_core/juce_core.h>

#include <mutex>

#ifndef SARNITH_UPDATE_HOST
#error "SARNITH_UPDATE_HOST (the update server's host name) comes from the build"
#endif

namespace
{
    // A reply with this status means a newer version exists; any other status means none.
    constexpr int newerVersionStatus = 202;

    struct BaseAddressForTesting
    {
        std::mutex lock;
        std::string address;
    };

    BaseAddressForTesting& baseAddressForTesting()
    {
        static BaseAddressForTesting instance;
        return instance;
    }

    std::string baseAddress()
    {
        auto& forTesting = baseAddressForTesting();
        const std::lock_guard<std::mutex> lock (forTesting.lock);

        // Empty means no test base is set, so the build's host is used.
        if (! forTesting.address.empty())
            return forTesting.address;

        return std::string ("https://") + SARNITH_UPDATE_HOST;
    }
}

std::string UpdateCheckTask::updateCheckAddress()
{
    return baseAddress() + "/Sarnith_update.php?v=" + JucePlugin_VersionString;
}

std::optional<bool> askUpdateServer (UpdateRequest& request)
{
    // No reply (no connection, a failed request, a time-out, too many redirects,
    // a stop) says nothing about a newer version.
    if (const auto status = request.send())
        return *status == newerVersionStatus;

    return {};
}

void checkForUpdate (UpdateCheckTask task)
{
    if (const auto newer = askUpdateServer (*task.request))
        task.state->updateAvailable = *newer;
}

void prepareForUpdateChecks()
{
    // A static initialised by a lambda runs it once, even when several threads call this at the
    // same time. Calling baseAddressForTesting here constructs its static before any worker does.
    static const bool prepared = [] {
        UpdateRequest::prepareForRequests();
        baseAddressForTesting();
        return true;
    }();

    static_cast<void> (prepared);
}

void setUpdateCheckBaseAddressForTesting (const std::string& baseAddress)
{
    auto& forTesting = baseAddressForTesting();
    const std::lock_guard<std::mutex> lock (forTesting.lock);
    forTesting.address = baseAddress;
}
