// The metadata client's tests run in a program of their own: its pipes and the
// task server must exist before any thread starts, so main makes them first.
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVMovieMetadataServer.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    zuvCS_initXPL();
    ZUVMovieMetadataServer::startTaskServer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
