/*
    Runs the tests of one process on a virtual X server of its own.
*/

#include "PrivateXServer.h"

#include <gtest/gtest.h>

#include <memory>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests, as the build does, needs no display.
    std::unique_ptr<PrivateXServer> server;

    if (! GTEST_FLAG_GET (list_tests))
        server = std::make_unique<PrivateXServer>();

    return RUN_ALL_TESTS();
}
