#include "UpdateCheckRedirect.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <mutex>

#include <dlfcn.h>

#ifndef SARNITH_UPDATE_HOST
#error "SARNITH_UPDATE_HOST (the update server's host name) comes from the build"
#endif

namespace
{
    std::mutex redirectLock;
    std::string redirectBase;

    const std::string updateServer = std::string ("https://") + SARNITH_UPDATE_HOST + "/";

    using SetOption = CURLcode (*) (CURL*, CURLoption, ...);

    // Asked of libcurl itself: the name alone now finds the function below.
    SetOption libcurlsSetOption()
    {
        static const auto real = [] {
            auto* library = dlopen ("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
            return library != nullptr ? reinterpret_cast<SetOption> (dlsym (library, "curl_easy_setopt")) : nullptr;
        }();

        return real;
    }
}

void redirectUpdateChecksTo (const std::string& baseAddress)
{
    const std::lock_guard<std::mutex> lock (redirectLock);
    redirectBase = baseAddress;
}

extern "C" CURLcode curl_easy_setopt (CURL* handle, CURLoption option, ...)
{
    // Every option takes one argument, a long, a pointer or a curl_off_t, all
    // passed alike on this platform.
    va_list arguments;
    va_start (arguments, option);
    auto* const argument = va_arg (arguments, void*);
    va_end (arguments);

    if (option == CURLOPT_URL && argument != nullptr)
    {
        const std::string address (static_cast<const char*> (argument));
        const std::lock_guard<std::mutex> lock (redirectLock);

        // libcurl copies the text it is given.
        if (! redirectBase.empty() && address.rfind (updateServer, 0) == 0)
            return libcurlsSetOption() (handle, option, (redirectBase + "/" + address.substr (updateServer.size())).c_str());
    }

    return libcurlsSetOption() (handle, option, argument);
}
