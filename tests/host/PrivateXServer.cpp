/*
 * Runs a private Xvfb server as a child process and points $DISPLAY at it. The constructor forks;
 * the child starts Xvfb with "-displayfd" set to a pipe's write end, and the parent reads the
 * display number from the read end. An empty number (fork or exec failed, or Xvfb stayed silent)
 * makes it stop the child and throw. stop() terminates and reaps the child once and then sets
 * server to -1, so later calls return at once.
 */
#include "PrivateXServer.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Xvfb writes its display number to this descriptor once it accepts clients.
    std::string readDisplayNumber (int fd)
    {
        std::string number;
        pollfd ready { fd, POLLIN, 0 };

        // Each character may take up to 20 s to arrive; a newline, end of file or timeout ends the
        // number.
        while (poll (&ready, 1, 20000) > 0)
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
    int pipeEnds[2];

    if (pipe (pipeEnds) != 0)
        throw std::runtime_error ("no pipe for Xvfb");

    server = fork();

    if (server == 0)
    {
        // The server goes with the test, even when an X error ends the test.
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        const auto quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
        close (pipeEnds[0]);
        const auto fd = std::to_string (pipeEnds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                static_cast<char*> (nullptr));
        // Reached only when execlp fails; exiting closes the write end, so the parent reads end of
        // file and gets an empty number.
        _exit (127);
    }

    // Without closing the parent's copy, a child that exits unheard would leave the read waiting
    // for the timeout rather than seeing end of file.
    close (pipeEnds[1]);
    // A failed fork leaves server at -1, giving an empty number with no read.
    const auto number = server > 0 ? readDisplayNumber (pipeEnds[0]) : std::string();
    close (pipeEnds[0]);

    if (number.empty())
    {
        stop();
        throw std::runtime_error ("Xvfb did not start");
    }

    name = ":" + number;
    setenv ("DISPLAY", name.c_str(), 1);
}

PrivateXServer::~PrivateXServer() { stop(); }

void PrivateXServer::stop()
{
    if (server <= 0)
        return;

    kill (server, SIGTERM);
    waitpid (server, nullptr, 0);
    server = -1;
}
