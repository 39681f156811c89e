#include "UpdateCheck.h"

#include "UnloadSafeThread.h"
#include "UpdateCheckTask.h"

#include <system_error>

void startUpdateCheck (std::shared_ptr<UpdateCheckState> state)
{
    if (state == nullptr)
        return;

    prepareForUpdateChecks();

    try
    {
        startUnloadSafeThread ([task = UpdateCheckTask { std::move (state) }]() mutable
                               {
                                   checkForUpdate (std::move (task));
                               });
    }
    catch (const std::system_error&)
    {
        // No thread, no check: the window goes on as when the server cannot be reached.
    }
}
