#include "PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    constexpr int startPatienceMs = 20000;

    // Xvfb writes the display number it chose, then a line feed, once it listens.
    std::string readDisplayNumber (int fd)
    {
        std::string number;
        pollfd waitFor { fd, POLLIN, 0 };

        while (poll (&waitFor, 1, startPatienceMs) > 0)
        {
            char c = 0;

            if (read (fd, &c, 1) != 1 || c == '\n')
                break;

            number += c;
        }

        return number;
    }
}

PrivateXServer::PrivateXServer()
{
    int pipeEnds[2] = {};

    if (pipe (pipeEnds) != 0)
        throw std::runtime_error ("no pipe for Xvfb");

    server = fork();

    if (server == 0)
    {
        // The server goes with the test, even when an X error ends the test
        // through exit() and no destructor runs.
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        const auto quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
        close (pipeEnds[0]);
        const auto fd = std::to_string (pipeEnds[1]);

        // -noreset: what a client interned stays when the last client leaves, as
        // on a desktop; only the local socket, no TCP.
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*> (nullptr));
        _exit (127);
    }

    close (pipeEnds[1]);
    const auto number = server > 0 ? readDisplayNumber (pipeEnds[0]) : std::string();
    close (pipeEnds[0]);

    if (number.empty())
    {
        stop();
        throw std::runtime_error ("Xvfb did not start (is the xvfb package installed?)");
    }

    name = ":" + number;
    setenv ("DISPLAY", name.c_str(), 1);
}

PrivateXServer::~PrivateXServer()
{
    stop();
}

void PrivateXServer::stop()
{
    if (server <= 0)
        return;

    kill (server, SIGTERM);

    while (waitpid (server, nullptr, 0) < 0 && errno == EINTR)
    {
    }

    server = -1;
}
