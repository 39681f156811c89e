/*
    The test host answers the plug-in's update check itself. The shipped binary
    asks the update server over HTTPS; here the address it hands libcurl is
    rewritten to a server of the test's on the loopback interface, so that the
    binary's own request, the real HTTP client and the server's real status
    decide whether a newer version shows, with no network and no certificate.
    (The executable exports its own curl_easy_setopt, which the plug-in then
    calls in place of libcurl's; it forwards everything else unchanged.)
*/

#pragma once

#include <string>

/** Later update checks of the plug-in ask this base address ("http://127.0.0.1:port")
    instead of the update server; an empty text ends the redirection. */
void redirectUpdateChecksTo (const std::string& baseAddress);
