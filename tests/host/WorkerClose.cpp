/*
    Closing an effect on a worker thread while the GUI thread waits (WorkerClose.h).
*/

#include "WorkerClose.h"

#include <future>
#include <thread>

bool closeOnWorkerWhileGuiThreadWaits (VstHost& host, const std::chrono::milliseconds limit)
{
    std::promise<void> returned;
    auto closed = returned.get_future();

    std::thread worker ([&host, returned = std::move (returned)]() mutable {
        host.close();
        returned.set_value();
    });

    if (closed.wait_for (limit) != std::future_status::ready)
    {
        worker.detach();
        return false;
    }

    worker.join();
    return true;
}
