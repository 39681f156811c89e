#include "UpdateCheck.h"

#include "UnloadSafeThread.h"
#include "UpdateCheckTask.h"

#include <mutex>
#include <system_error>

namespace
{
    // The one check whose answer is still to come. Editors join it; its worker
    // lets go once the answer is written, so the next editor asks anew.
    struct CheckInFlight
    {
        std::mutex lock;
        std::shared_ptr<UpdateCheckState> state;
    };

    CheckInFlight& checkInFlight()
    {
        static CheckInFlight check;
        return check;
    }

    // The answer and the end of the flight are one step: an editor that opens
    // once the answer can show starts a check of its own.
    void answer (const std::shared_ptr<UpdateCheckState>& state, std::optional<bool> newerVersion)
    {
        auto& inFlight = checkInFlight();
        const std::lock_guard<std::mutex> guard (inFlight.lock);

        if (newerVersion.has_value())
            state->updateAvailable = *newerVersion;

        if (inFlight.state == state)
            inFlight.state.reset();
    }

    void start (UpdateCheckTask task)
    {
        auto request = task.request;

        startUnloadSafeThread ([task = std::move (task)] { answer (task.state, askUpdateServer (*task.request)); },
                               [request] { request->stop(); });
    }
}

std::shared_ptr<UpdateCheckState> joinUpdateCheck()
{
    prepareForUpdateChecks();

    // Made before the threads' machinery, whose teardown (in the reverse order)
    // stops the workers that may still touch it.
    auto& inFlight = checkInFlight();
    const std::lock_guard<std::mutex> guard (inFlight.lock);

    if (inFlight.state != nullptr)
        return inFlight.state;

    auto state = std::make_shared<UpdateCheckState>();

    try
    {
        start (UpdateCheckTask { state });
        inFlight.state = state;
    }
    catch (const std::system_error&)
    {
        // No thread, no check: the window goes on as when the server cannot be reached.
    }

    return state;
}
