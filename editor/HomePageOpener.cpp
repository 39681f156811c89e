#include "HomePageOpener.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
    /**
        JUCE's launcher forks a shell that nobody ever waits for, so each page
        opened leaves a zombie in the host for the host's lifetime. Here a shell
        starts the browsers JUCE tries, in JUCE's order, as a background job and
        exits at once: only that shell is ours to reap, which takes moments, and
        the job, orphaned, is reaped by the system. No SIGCHLD handler is
        installed; that belongs to the host.
    */
    void launchInDefaultBrowser (const juce::URL& page)
    {
        // The address reaches the browsers as an argument, never as shell text.
        static constexpr auto script =
            "( xdg-open \"$1\" || /etc/alternatives/x-www-browser \"$1\" || firefox \"$1\" || mozilla \"$1\""
            " || google-chrome \"$1\" || chromium-browser \"$1\" || opera \"$1\" || konqueror \"$1\" ) &";

        const auto address = page.toString (true).toStdString();
        char* const arguments[] = { const_cast<char*> ("/bin/sh"), const_cast<char*> ("-c"), const_cast<char*> (script),
                                    const_cast<char*> ("sh"), const_cast<char*> (address.c_str()), nullptr };

        // In its own session, as JUCE starts it, so that the browser does not
        // end with the host's terminal.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

        pid_t shell = 0;
        const auto started = posix_spawn (&shell, arguments[0], nullptr, &attributes, arguments, environ) == 0;
        posix_spawnattr_destroy (&attributes);

        if (! started)
            return;

        // A host that reaps every child itself may have taken it already (ECHILD).
        while (waitpid (shell, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
#else
    void launchInDefaultBrowser (const juce::URL& page)
    {
        page.launchInDefaultBrowser();
    }
#endif
}

HomePageOpener::HomePageOpener() : HomePageOpener (launchInDefaultBrowser)
{
}

HomePageOpener::HomePageOpener (Browser browserToUse) : browser (std::move (browserToUse))
{
    jassert (browser != nullptr);
}

juce::URL HomePageOpener::homePage()
{
    return juce::URL (juce::String ("https://") + SARNITH_HOMEPAGE_HOST + "/");
}

void HomePageOpener::open() const
{
    browser (homePage());
}
