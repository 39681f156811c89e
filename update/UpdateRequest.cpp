#include "UpdateRequest.h"

#if defined(_WIN32)
#include <juce_core/juce_core.h>
#else
#include <curl/curl.h>
#include <dlfcn.h>
#endif

namespace
{
    constexpr int connectionTimeoutMs = 3000;
    constexpr long maximumRedirects = 5;
}

UpdateRequest::UpdateRequest (std::string addressToAsk)
    : address (std::move (addressToAsk))
{
}

#if defined(_WIN32)

// JUCE's URL goes through WinINet, whose calls block without a way in; the thread
// is detached and holds the module (UnloadSafeThread), and the process's exit
// ends it before any static object goes.
std::optional<int> UpdateRequest::send()
{
    int status = 0;
    const auto reply = juce::URL (juce::String (address))
                           .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                   .withConnectionTimeoutMs (connectionTimeoutMs)
                                                   .withStatusCode (&status)
                                                   .withNumRedirectsToFollow (static_cast<int> (maximumRedirects)));

    if (reply == nullptr)
        return {};

    return status;
}

void UpdateRequest::stop()
{
    const std::lock_guard<std::mutex> guard (lock);
    stopped = true;
}

void UpdateRequest::prepareForRequests()
{
    // Never connected: making it creates the HTTP client's global state.
    const juce::WebInputStream unconnected (juce::URL ("https://localhost"), false);
}

#else

namespace
{
    // The status line of the final reply is all the check needs: the first byte
    // of a body ends the transfer, however large or endless the body.
    struct Reply
    {
        bool bodyStarted = false;
    };

    size_t stopAtBody (char*, size_t, size_t, void* userData)
    {
        static_cast<Reply*> (userData)->bodyStarted = true;
        return 0;
    }

    struct EasyHandle
    {
        CURL* const handle = curl_easy_init();
        ~EasyHandle()
        {
            if (handle != nullptr)
                curl_easy_cleanup (handle);
        }
    };

    struct MultiHandle
    {
        CURLM* const handle = curl_multi_init();
        ~MultiHandle()
        {
            if (handle != nullptr)
                curl_multi_cleanup (handle);
        }
    };

    bool configure (CURL* easy, const std::string& address, Reply& reply)
    {
        // What JUCE's URL sets for a GET with these options, so that the server
        // sees the same request; and no signals, no waiting for a name lookup
        // when the request is torn down (its thread is left to end on its own).
        static const std::string userAgent = std::string ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
        constexpr long lowSpeedTimeSeconds = (connectionTimeoutMs + 999) / 1000;

        return curl_easy_setopt (easy, CURLOPT_URL, address.c_str()) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, maximumRedirects) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (connectionTimeoutMs)) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, lowSpeedTimeSeconds) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, stopAtBody) == CURLE_OK
               && curl_easy_setopt (easy, CURLOPT_WRITEDATA, &reply) == CURLE_OK;
    }

    CURLcode resultOf (CURLM* multi)
    {
        int left = 0;

        while (const auto* message = curl_multi_info_read (multi, &left))
            if (message->msg == CURLMSG_DONE)
                return message->data.result;

        return CURLE_ABORTED_BY_CALLBACK;
    }
}

std::optional<int> UpdateRequest::send()
{
    Reply reply;
    const EasyHandle easy;
    const MultiHandle multi;

    if (easy.handle == nullptr || multi.handle == nullptr || ! configure (easy.handle, address, reply))
        return {};

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (stopped)
            return {};

        pendingTransfers = multi.handle;
    }

    const auto result = transfer (multi.handle, easy.handle);

    {
        const std::lock_guard<std::mutex> guard (lock);
        pendingTransfers = nullptr;
    }

    long status = 0;
    curl_easy_getinfo (easy.handle, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle (multi.handle, easy.handle);

    const bool replied = result == CURLE_OK || (result == CURLE_WRITE_ERROR && reply.bodyStarted);

    if (! replied || status == 0)
        return {};

    return static_cast<int> (status);
}

int UpdateRequest::transfer (void* pending, void* request)
{
    auto* const multi = static_cast<CURLM*> (pending);

    if (curl_multi_add_handle (multi, static_cast<CURL*> (request)) != CURLM_OK)
        return CURLE_FAILED_INIT;

    // Everything that can wait (the name lookup runs on libcurl's own thread)
    // waits in curl_multi_poll, which stop() wakes; a wake-up that comes before
    // the poll makes it return at once.
    for (;;)
    {
        int running = 0;

        if (curl_multi_perform (multi, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;

        if (running == 0)
            return resultOf (multi);

        if (isStopped() || curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            return CURLE_ABORTED_BY_CALLBACK;
    }
}

bool UpdateRequest::isStopped()
{
    const std::lock_guard<std::mutex> guard (lock);
    return stopped;
}

void UpdateRequest::stop()
{
    const std::lock_guard<std::mutex> guard (lock);
    stopped = true;

    if (pendingTransfers != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (pendingTransfers));
}

void UpdateRequest::prepareForRequests()
{
    curl_global_init (CURL_GLOBAL_DEFAULT);

    // A name lookup that a request left behind still runs libcurl's code after the
    // request, the plug-in and perhaps the plug-in's last reference to libcurl are
    // gone: libcurl stays loaded for the rest of the process.
    Dl_info library {};

    if (dladdr (reinterpret_cast<void*> (&curl_multi_wakeup), &library) != 0 && library.dli_fname != nullptr)
        dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

#endif
