#include "PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
        throw std::runtime_error ("pipe failed");

    fcntl (pipeEnds[0], F_SETFD, FD_CLOEXEC);
    const auto writeEnd = std::to_string (pipeEnds[1]);

    // -noreset: the atoms a desktop's window manager would have made stay when
    // the last client leaves; only the local socket, no TCP.
    const char* arguments[] = { "Xvfb", "-displayfd", writeEnd.c_str(), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp", "-noreset", nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto spawned = posix_spawnp (&server, arguments[0], &actions, nullptr, const_cast<char**> (arguments), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeEnds[1]);

    const auto number = spawned == 0 ? readDisplayNumber (pipeEnds[0]) : std::string();
    close (pipeEnds[0]);

    if (number.empty())
    {
        stop();
        throw std::runtime_error ("Xvfb did not start (is the xvfb package installed?)");
    }

    setenv ("DISPLAY", (":" + number).c_str(), 1);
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

    server = 0;
}
