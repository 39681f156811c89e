/*
    The error filter on connections of the test's own, on a private X server: one
    connection's errors end there, every other connection's reach the process's
    handler, and nothing of the filter stays behind once it is removed or its
    connection closes.
*/

#include "ConnectionErrorFilter.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
    int errorsSeen = 0;
    int countError (Display*, XErrorEvent*)
    {
        ++errorsSeen;
        return 0;
    }

    // JUCE's MIT-SHM probe traps errors in the same way: its own handler, for a while.
    int errorsTrapped = 0;
    int trapError (Display*, XErrorEvent*)
    {
        ++errorsTrapped;
        return 0;
    }

    /** A failing request answered by a reply, and one failing request without. */
    void failTwice (Display* connection)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty (connection, 0x7fffffff, XA_WM_NAME, 0, 1, False, AnyPropertyType, &type, &format, &items,
                            &remaining, &data);

        if (data != nullptr)
            XFree (data);

        XMapWindow (connection, 0x7fffffff);
        XSync (connection, False);
    }

    struct FilteringOneConnection : ::testing::Test
    {
        Display* filtered = XOpenDisplay (nullptr);
        Display* other = XOpenDisplay (nullptr);
        XErrorHandler previousHandler = XSetErrorHandler (countError);

        void SetUp() override
        {
            ASSERT_NE (filtered, nullptr);
            ASSERT_NE (other, nullptr);
            errorsSeen = 0;
            errorsTrapped = 0;
            ConnectionErrorFilter::install (filtered);
        }

        void TearDown() override
        {
            ConnectionErrorFilter::remove();

            for (auto* connection : { filtered, other })
                if (connection != nullptr)
                    XCloseDisplay (connection);

            XSetErrorHandler (previousHandler);
        }
    };
}

TEST_F (FilteringOneConnection, EndsItsErrorsAndNoOtherConnections)
{
    failTwice (filtered);
    EXPECT_EQ (errorsSeen, 0);

    failTwice (other);
    EXPECT_EQ (errorsSeen, 2);
}

TEST_F (FilteringOneConnection, LeavesAnotherConnectionsTemporaryTrapWorking)
{
    const auto handler = XSetErrorHandler (trapError);
    failTwice (filtered);
    failTwice (other);
    XSetErrorHandler (handler);

    EXPECT_EQ (errorsTrapped, 2);
    EXPECT_EQ (errorsSeen, 0);
}

TEST_F (FilteringOneConnection, GivesTheConnectionItsErrorsBackWhenRemoved)
{
    ConnectionErrorFilter::remove();
    failTwice (filtered);
    EXPECT_EQ (errorsSeen, 2);

    // Removing twice changes nothing.
    ConnectionErrorFilter::remove();
    failTwice (filtered);
    EXPECT_EQ (errorsSeen, 4);
}

TEST_F (FilteringOneConnection, EndsTheErrorsItsCloseCollectsAndForgetsIt)
{
    // Not yet sent when the connection closes: the close flushes it and reads the error.
    XMapWindow (filtered, 0x7fffffff);
    XCloseDisplay (filtered);
    filtered = nullptr;
    EXPECT_EQ (errorsSeen, 0);

    // Nothing left to restore on the closed connection; the next one is filtered afresh.
    ConnectionErrorFilter::remove();
    ConnectionErrorFilter::install (other);
    failTwice (other);
    EXPECT_EQ (errorsSeen, 0);
}

TEST_F (FilteringOneConnection, MovesToANewConnection)
{
    ConnectionErrorFilter::install (other);

    failTwice (other);
    EXPECT_EQ (errorsSeen, 0);

    failTwice (filtered);
    EXPECT_EQ (errorsSeen, 2);
}
