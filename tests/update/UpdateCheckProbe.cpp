/*
    A host process for the teardown tests: it opens the plug-in's editor, waits
    until the update check hangs (at a proxy that accepts and never answers, or
    at a name server that never answers), then closes the window, the effect and
    perhaps the library, and exits, printing how long each step took.

    sarnith_update_probe <plug-in> proxy|resolver unload|stay
    Exit status 0 after the steps, 77 when the resolver case cannot be set up
    (it needs root for a network and mount namespace of its own), 3 when the
    update check never reached the proxy or name server.
*/

#include "HostWindow.h"
#include "VstHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    constexpr int notSetUp = 77;
    constexpr int noRequestSeen = 3;
    constexpr int patienceMs = 10000;

    long long nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    int loopbackSocket (int type, int port)
    {
        const int fd = socket (AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons (static_cast<uint16_t> (port));
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            return -1;

        return fd;
    }

    int portOf (int fd)
    {
        sockaddr_in address {};
        socklen_t length = sizeof (address);
        getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
        return ntohs (address.sin_port);
    }

    bool becomesReadable (int fd)
    {
        pollfd waiting { fd, POLLIN, 0 };
        return poll (&waiting, 1, patienceMs) == 1;
    }

    // A network of its own with only a loopback interface, and a resolver file
    // naming a server on it: name lookups then wait for an answer that never comes.
    bool isolateNameLookups()
    {
        if (geteuid() != 0 || unshare (CLONE_NEWNET | CLONE_NEWNS) != 0
            || mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;

        char resolverFile[] = "/tmp/sarnith-resolv-XXXXXX";
        const int file = mkstemp (resolverFile);
        const std::string text = "nameserver 127.0.0.1\n";
        const bool written = file >= 0 && write (file, text.data(), text.size()) == static_cast<ssize_t> (text.size());

        if (file >= 0)
            close (file);

        const bool mounted = written && mount (resolverFile, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
        unlink (resolverFile);

        const int control = socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback {};
        std::strcpy (loopback.ifr_name, "lo");
        const bool up = control >= 0 && ioctl (control, SIOCGIFFLAGS, &loopback) == 0
                        && (loopback.ifr_flags |= IFF_UP, ioctl (control, SIOCSIFFLAGS, &loopback) == 0);

        if (control >= 0)
            close (control);

        return mounted && up;
    }

    double msSince (long long startNs) { return static_cast<double> (nowNs() - startNs) / 1.0e6; }
}

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    const std::string pluginPath = argv[1];
    const bool atResolver = std::strcmp (argv[2], "resolver") == 0;
    const bool unload = std::strcmp (argv[3], "unload") == 0;

    for (const auto* name : { "http_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
        unsetenv (name);

    // Whatever waits for the update check: a name server, or a proxy whose
    // connections the system accepts and nobody answers.
    int hang = -1;

    if (atResolver)
    {
        if (! isolateNameLookups() || (hang = loopbackSocket (SOCK_DGRAM, 53)) < 0)
        {
            std::printf ("cannot isolate name lookups (needs root)\n");
            return notSetUp;
        }
    }
    else
    {
        hang = loopbackSocket (SOCK_STREAM, 0);

        if (hang < 0 || listen (hang, 16) != 0)
            return notSetUp;

        setenv ("https_proxy", ("http://127.0.0.1:" + std::to_string (portOf (hang))).c_str(), 1);
    }

    HostWindow window (360, 580);
    auto host = std::make_unique<VstHost> (pluginPath);
    host->open();

    if (host->dispatch (effEditOpen, 0, 0, window.handle()) == 0)
        return noRequestSeen;

    host->dispatch (effEditIdle);

    // The request is on its way and will not be answered.
    if (! becomesReadable (hang))
        return noRequestSeen;

    if (! atResolver)
    {
        const int connection = accept4 (hang, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0 || ! becomesReadable (connection))
            return noRequestSeen;
    }

    auto start = nowNs();
    host->dispatch (effEditClose);
    std::printf ("editClose %.3f\n", msSince (start));

    start = nowNs();
    host->close();
    std::printf ("effClose %.3f\n", msSince (start));

    if (unload)
    {
        start = nowNs();
        host.reset();
        std::printf ("unload %.3f\n", msSince (start));
    }

    // As a host ends: whatever is still loaded is torn down by exit.
    std::printf ("exiting %lld\n", nowNs());
    std::fflush (stdout);
    std::exit (0);
}
