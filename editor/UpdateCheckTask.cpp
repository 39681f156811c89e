#include "UpdateCheckTask.h"

#include <juce_core/juce_core.h>

#include <mutex>

#ifndef SARNITH_UPDATE_HOST
 #error "SARNITH_UPDATE_HOST (the update server's host name) comes from the build"
#endif

namespace
{
    constexpr int connectionTimeoutMs = 3000;
    constexpr int maximumRedirects = 5;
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

    juce::String baseAddress()
    {
        auto& forTesting = baseAddressForTesting();
        const std::lock_guard<std::mutex> lock (forTesting.lock);

        if (! forTesting.address.empty())
            return juce::String (forTesting.address);

        return juce::String ("https://") + SARNITH_UPDATE_HOST;
    }
}

void checkForUpdate (UpdateCheckTask task)
{
    const juce::URL url (baseAddress() + "/Sarnith_update.php?v=" + JucePlugin_VersionString);
    int status = 0;

    const auto reply = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                  .withConnectionTimeoutMs (connectionTimeoutMs)
                                                  .withStatusCode (&status)
                                                  .withNumRedirectsToFollow (maximumRedirects));

    // No reply (no connection, a failed request, a time-out, too many redirects)
    // says nothing about a newer version. The status is the whole answer, so the
    // body is left unread, however large.
    if (reply != nullptr)
        task.state->updateAvailable = status == newerVersionStatus;
}

void prepareForUpdateChecks()
{
    static const bool prepared = []
    {
        // Never connected: making it creates the HTTP client's global state.
        const juce::WebInputStream unconnected (juce::URL (baseAddress()), false);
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
