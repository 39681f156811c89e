/*
    The built plug-in unloaded by a host while its update check still waits for
    the server. The binary is the shipped one: the check reaches the loopback
    server as a proxy (libcurl takes https_proxy from the environment, as for any
    program) and waits there in its CONNECT until the test lets it go.
*/

#include "HostWindow.h"
#include "LoopbackHttpServer.h"
#include "RunningThreads.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
    using namespace std::chrono_literals;

    // Only a guard against hanging.
    constexpr auto patience = 30s;

    const std::string pluginPath = SARNITH_PLUGIN_PATH;

    bool pluginIsMapped()
    {
        const auto canonical = std::filesystem::canonical (pluginPath).string();
        std::ifstream maps ("/proc/self/maps");
        std::string line;

        while (std::getline (maps, line))
            if (line.find (canonical) != std::string::npos)
                return true;

        return false;
    }

    void sendHttpsThrough (const LoopbackHttpServer& proxy)
    {
        for (const auto* name : { "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
            unsetenv (name);

        setenv ("https_proxy", proxy.baseAddress().c_str(), 1);
    }

    void loadRunAndUnload()
    {
        VstHost host (pluginPath);
        host.open();
        host.setSampleRate (48000.0f);
        host.setBlockSize (64);
        host.resume();
        std::vector<std::vector<float>> block (2, std::vector<float> (64, 0.25f));
        host.process (block);
        host.suspend();
    }
}

TEST (UpdateCheckUnload, AHostMayUnloadThePluginWhileACheckWaitsForTheServer)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    LoopbackHttpServer proxy;
    const std::string updateServer = std::string (SARNITH_UPDATE_HOST) + ":443";
    proxy.setReply (updateServer, { 502, {}, LoopbackHttpServer::Reply::Body::none, true });
    sendHttpsThrough (proxy);
    const auto threadsBefore = runningThreads();

    {
        HostWindow window (360, 580);
        VstHost host (pluginPath);
        host.open();
        ASSERT_NE (host.dispatch (effEditOpen, 0, 0, window.handle()), 0);

        ASSERT_TRUE (proxy.waitForRequests (1, patience)) << "the editor started no check";
        EXPECT_EQ (proxy.requests().front().method, "CONNECT");

        host.dispatch (effEditClose);
    }  // effClose and dlclose, the request still pending

    // dlclose did not wait for the server, and left the code in place for the worker.
    EXPECT_EQ (proxy.finishedConnections(), 0);
    EXPECT_TRUE (pluginIsMapped()) << "the plug-in was unloaded under a running check";

    proxy.releaseHeldReplies();
    ASSERT_TRUE (proxy.waitForFinishedConnections (1, patience));

    // The host goes on with the plug-in; once the worker has ended, an unload takes the module away.
    const auto deadline = std::chrono::steady_clock::now() + patience;

    do
    {
        loadRunAndUnload();

        if (! pluginIsMapped())
            break;

        std::this_thread::sleep_for (20ms);
    } while (std::chrono::steady_clock::now() < deadline);

    EXPECT_FALSE (pluginIsMapped()) << "the module stayed loaded after the check had ended";
    EXPECT_EQ (proxy.requests().size(), 1u);

    while (runningThreads() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (20ms);

    EXPECT_LE (runningThreads(), threadsBefore) << "threads of the plug-in outlived it";
}
