/*
    Editors of the built binary share the update check that is still waiting
    for its answer: one opened meanwhile shows the notice when that request is
    answered 202, and one opened after the answer asks anew.
*/

#include "EditorIdling.h"
#include "HostWindow.h"
#include "LoopbackHttpServer.h"
#include "UpdateCheckRedirect.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
    using namespace std::chrono_literals;

    const std::string checkTarget = "/Sarnith_update.php?v=1.0.0";

    // A point inside the red notice disc, away from its white mark.
    constexpr int noticeX = 336;
    constexpr int noticeY = 18;
    constexpr long noticeRed = 0xff0000;

    struct SharedUpdateCheck : ::testing::Test
    {
        HostWindow window { 480, 640 };
        VstHost host { SARNITH_PLUGIN_PATH };
        LoopbackHttpServer updateServer;

        void SetUp() override
        {
            redirectUpdateChecksTo (updateServer.baseAddress());
            host.open();
        }

        void TearDown() override
        {
            updateServer.releaseHeldReplies();
            redirectUpdateChecksTo ({});
        }

        void openEditor()
        {
            ASSERT_NE (host.dispatch (effEditOpen, 0, 0, window.handle()), 0);
            ASSERT_TRUE (idleUntil (host, [this] { const auto c = window.children(); return c.size() == 1 && c[0].viewable; }));
        }

        bool noticeShows()
        {
            const auto children = window.children();
            return children.size() == 1 && window.pixel (children[0].id, noticeX, noticeY) == noticeRed;
        }
    };
}

TEST_F (SharedUpdateCheck, AnEditorOpenedDuringTheRequestShowsItsAnswerAndALaterOneAsksAgain)
{
    LoopbackHttpServer::Reply held;
    held.status = 202;
    held.heldUntilReleased = true;
    updateServer.setReply (checkTarget, held);

    openEditor();
    ASSERT_TRUE (updateServer.waitForRequests (1, 10s));
    host.dispatch (effEditClose);

    // Opened while the first window's request still waits: no second request.
    openEditor();
    EXPECT_FALSE (idleUntil (
        host, [this] { return updateServer.requests().size() > 1; }, 300ms));
    EXPECT_FALSE (noticeShows());

    updateServer.releaseHeldReplies();
    EXPECT_TRUE (idleUntil (host, [this] { return noticeShows(); })) << "the shared answer never showed";
    host.dispatch (effEditClose);

    // After the answer, a new window asks anew and shows only its own answer.
    LoopbackHttpServer::Reply noNewerVersion;
    noNewerVersion.status = 200;
    updateServer.setReply (checkTarget, noNewerVersion);

    openEditor();
    EXPECT_TRUE (updateServer.waitForRequests (2, 10s));
    EXPECT_TRUE (updateServer.waitForFinishedConnections (2, 10s));
    EXPECT_FALSE (idleUntil (
        host, [this] { return noticeShows(); }, 300ms));
    host.dispatch (effEditClose);
    EXPECT_EQ (updateServer.requests().size(), 2u);
}
