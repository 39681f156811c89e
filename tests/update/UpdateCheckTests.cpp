/*
    The update check against a real HTTP server on the loopback interface, which
    takes the update server's place: what each reply does to the flag, the
    request that goes out, redirects, replies that never come, and the worker
    outliving the editor that started it.
*/

#include "LoopbackHttpServer.h"
#include "RunningThreads.h"
#include "UpdateCheck.h"
#include "UpdateCheckTask.h"
#include "UpdateRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace std::chrono_literals;
    using Reply = LoopbackHttpServer::Reply;
    using Body = Reply::Body;

    const std::string checkTarget = "/Sarnith_update.php?v=1.0.0";

    // Only a guard against hanging: every check here ends in a few seconds at most.
    constexpr auto patience = 30s;

    // A proxy from the environment would take the requests meant for the loopback
    // server. Set before main, while no other thread can read the environment.
    [[maybe_unused]] const bool loopbackBypassesProxies = setenv ("no_proxy", "127.0.0.1", 1) == 0;

    /** A loopback server standing in for the update server for as long as it lives. */
    struct StandInUpdateServer
    {
        StandInUpdateServer() { setUpdateCheckBaseAddressForTesting (http.baseAddress()); }
        ~StandInUpdateServer() { setUpdateCheckBaseAddressForTesting ({}); }

        LoopbackHttpServer http;
    };

    std::shared_ptr<UpdateCheckState> stateWithFlag (bool updateAvailable)
    {
        auto state = std::make_shared<UpdateCheckState>();
        state->updateAvailable = updateAvailable;
        return state;
    }

    /** Runs checkForUpdate to its end; false if it has not ended within the patience
        (a check that read an endless body would never end). */
    bool checkEnds (const std::shared_ptr<UpdateCheckState>& state)
    {
        auto ended = std::make_shared<std::promise<void>>();
        auto hasEnded = ended->get_future();

        std::thread worker ([state, ended] {
            checkForUpdate (UpdateCheckTask { state });
            ended->set_value();
        });

        if (hasEnded.wait_for (patience) == std::future_status::ready)
        {
            worker.join();
            return true;
        }

        // Left to finish on its own; it holds its own references.
        worker.detach();
        return false;
    }

    template <typename Condition>
    bool becomesTrue (Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (5ms);
        }

        return true;
    }
}

//==============================================================================
// "Written" cases start from the opposite flag, so that a reply that leaves the
// flag alone cannot pass for one that writes it.
TEST (UpdateCheck, TheReplyStatusAloneDecidesTheFlag)
{
    struct Case
    {
        const char* name;
        Reply reply;
        bool flagBefore, flagAfter;
    };

    const Case cases[] = {
        { "202", { 202 }, false, true },
        { "202, endless body", { 202, {}, Body::endless }, false, true },
        { "202, a terabyte of body", { 202, {}, Body::hugeDeclared }, false, true },
        { "200", { 200 }, true, false },
        { "200, endless body", { 200, {}, Body::endless }, true, false },
        { "201", { 201 }, true, false },
        { "204", { 204 }, true, false },
        { "404", { 404 }, true, false },
        { "500", { 500 }, true, false },
        { "no answer, connection closed", { 0, {}, Body::none, false, true }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StandInUpdateServer server;
        server.http.setReply (checkTarget, c.reply);
        const auto state = stateWithFlag (c.flagBefore);

        ASSERT_TRUE (checkEnds (state)) << "the check did not end";

        EXPECT_EQ (state->updateAvailable.load(), c.flagAfter);
        EXPECT_EQ (server.http.requests().size(), 1u) << "one check, one request, no retry";
    }
}

TEST (UpdateCheck, SendsOnePlainGetOfTheCheckAddress)
{
    StandInUpdateServer server;
    server.http.setReply (checkTarget, { 200 });

    ASSERT_TRUE (checkEnds (stateWithFlag (false)));

    const auto requests = server.http.requests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests.front();

    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.target, checkTarget);
    EXPECT_EQ (request.header ("Host"), "127.0.0.1:" + std::to_string (server.http.port()));

    // What the HTTP client itself sends, and nothing of ours: no body, no extra headers.
    auto names = request.headerNames();
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "accept", "host", "user-agent" }));
}

TEST (UpdateCheck, FollowsUpToFiveRedirectsToTheAnswer)
{
    const int redirectStatuses[] = { 301, 302, 303, 307, 308 };

    for (int redirects = 1; redirects <= 6; ++redirects)
    {
        SCOPED_TRACE (std::to_string (redirects) + " redirects");
        StandInUpdateServer server;
        const auto hop = [&] (int n) { return "/hop/" + std::to_string (n); };

        for (int n = 0; n < redirects; ++n)
            server.http.setReply (n == 0 ? checkTarget : hop (n),
                                  { redirectStatuses[n % 5], server.http.baseAddress() + hop (n + 1) });

        server.http.setReply (hop (redirects), { 202 });
        const auto state = stateWithFlag (false);

        ASSERT_TRUE (checkEnds (state));

        const bool followedToTheEnd = redirects <= 5;
        EXPECT_EQ (state->updateAvailable.load(), followedToTheEnd);
        EXPECT_EQ (server.http.requestsFor (checkTarget).size(), 1u);
        EXPECT_EQ (server.http.requestsFor (hop (redirects)).size(), followedToTheEnd ? 1u : 0u);
    }
}

TEST (UpdateCheck, ARefusedConnectionLeavesTheFlagAsItWas)
{
    setUpdateCheckBaseAddressForTesting ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::closedPort()));
    const auto refused = stateWithFlag (true);
    const auto ended = checkEnds (refused);
    setUpdateCheckBaseAddressForTesting ({});

    ASSERT_TRUE (ended);
    EXPECT_TRUE (refused->updateAvailable.load());
}

TEST (UpdateCheck, AServerThatNeverAnswersIsGivenUp)
{
    StandInUpdateServer server;
    server.http.setReply (checkTarget, { 202, {}, Body::none, true });
    const auto state = stateWithFlag (true);

    // The client's own time-outs end the check; the held reply is never sent.
    ASSERT_TRUE (checkEnds (state)) << "the check waited for the server without end";

    EXPECT_TRUE (state->updateAvailable.load());
    EXPECT_EQ (server.http.requests().size(), 1u);
}

//==============================================================================
TEST (UpdateCheck, StartingReturnsBeforeTheServerAnswers)
{
    StandInUpdateServer server;
    server.http.setReply (checkTarget, { 202, {}, Body::none, true });
    const auto threadsBefore = runningThreads();

    const auto state = joinUpdateCheck();

    ASSERT_TRUE (server.http.waitForRequests (1, patience));
    EXPECT_FALSE (state->updateAvailable.load());

    server.http.releaseHeldReplies();
    EXPECT_TRUE (becomesTrue ([&] { return state->updateAvailable.load(); }));
    EXPECT_TRUE (becomesTrue ([&] { return runningThreads() <= threadsBefore; })) << "the worker did not end";
    EXPECT_EQ (server.http.requests().size(), 1u);
}

TEST (UpdateCheck, TheStateOutlivesAnEditorThatLetsGoFirst)
{
    StandInUpdateServer server;
    server.http.setReply (checkTarget, { 202, {}, Body::none, true });
    const auto threadsBefore = runningThreads();
    auto state = joinUpdateCheck();
    const std::weak_ptr<UpdateCheckState> watched = state;

    ASSERT_TRUE (server.http.waitForRequests (1, patience));

    state.reset();
    EXPECT_FALSE (watched.expired()) << "the worker lost its state while waiting for the server";

    server.http.releaseHeldReplies();
    EXPECT_TRUE (becomesTrue ([&] { return watched.expired(); })) << "the state was not freed when the worker ended";
    EXPECT_TRUE (becomesTrue ([&] { return runningThreads() <= threadsBefore; })) << "the worker did not end";
}

//==============================================================================
TEST (UpdateCheck, EditorsOpenedWhileACheckWaitsShareItsAnswerAndLaterOnesAskAnew)
{
    StandInUpdateServer server;
    server.http.setReply (checkTarget, { 202, {}, Body::none, true });
    const auto threadsBefore = runningThreads();

    const auto first = joinUpdateCheck();
    ASSERT_TRUE (server.http.waitForRequests (1, patience));

    std::vector<std::shared_ptr<UpdateCheckState>> joiners;

    for (int i = 0; i < 50; ++i)
        joiners.push_back (joinUpdateCheck());

    for (const auto& joiner : joiners)
        EXPECT_EQ (joiner, first) << "an editor opened during the check started one of its own";

    server.http.releaseHeldReplies();
    ASSERT_TRUE (becomesTrue ([&] { return first->updateAvailable.load(); }));
    EXPECT_EQ (server.http.requests().size(), 1u);

    // The answer has come: the next editor asks again, and starts without it.
    server.http.setReply (checkTarget, { 200 });
    const auto later = joinUpdateCheck();
    EXPECT_NE (later, first);
    EXPECT_FALSE (later->updateAvailable.load());
    EXPECT_TRUE (server.http.waitForRequests (2, patience));
    EXPECT_TRUE (becomesTrue ([&] { return runningThreads() <= threadsBefore; })) << "the workers did not end";
}

TEST (UpdateCheck, AStoppedRequestGivesUpAtOnceInEveryPhase)
{
    StandInUpdateServer server;
    server.http.setReply (checkTarget, { 202, {}, Body::none, true });

    struct Case
    {
        const char* name;
        bool stopBeforeSending;
    };

    for (const auto& c : { Case { "waiting for the reply", false }, Case { "before sending", true } })
    {
        SCOPED_TRACE (c.name);
        UpdateRequest request (UpdateCheckTask::updateCheckAddress());
        const auto requestsBefore = server.http.requests().size();

        if (c.stopBeforeSending)
            request.stop();

        auto sent = std::async (std::launch::async, [&request] { return request.send(); });

        if (! c.stopBeforeSending)
        {
            ASSERT_TRUE (server.http.waitForRequests (requestsBefore + 1, patience));
            request.stop();
        }

        const auto stoppedAt = std::chrono::steady_clock::now();
        ASSERT_EQ (sent.wait_for (patience), std::future_status::ready);
        EXPECT_LT (std::chrono::steady_clock::now() - stoppedAt, 250ms);
        EXPECT_FALSE (sent.get().has_value());
        EXPECT_EQ (server.http.requests().size(), requestsBefore + (c.stopBeforeSending ? 0u : 1u));
    }

    server.http.releaseHeldReplies();
}
