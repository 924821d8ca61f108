#include "beam/tests/BeamTestSupport.h"
#include "beam/Logging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace zuv::beam;

namespace {

std::vector<std::pair<int, void *>> g_calls;

void recordingListener(int32_t, const char *, int32_t, const struct tm *, const char *, const char *,
                       uint32_t, void *userData) {
    g_calls.emplace_back(0, userData);
}

TEST(LogCore, ListenersWithOneCallbackAreCalledInUserDataOrder) {
    g_calls.clear();
    char data[2];
    void *low = &data[0], *high = &data[1];
    auto &core = logging::Core::get();
    core.add_client(recordingListener, high);
    core.add_client(recordingListener, low);
    EXPECT_THROW(core.add_client(recordingListener, low), std::invalid_argument);
    ZUVBEAM_LOG(logging::kInfo) << "one";
    ZUVBEAM_LOG(logging::kError) << "two";
    core.remove_client(recordingListener, low);
    core.remove_client(recordingListener, high);
    try {
        core.remove_client(recordingListener, high);
        ADD_FAILURE() << "removing an absent listener must fail";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "Can't find entry for log listener, could not remove it.");
    }
    ZUVBEAM_LOG(logging::kInfo) << "after removal";
    std::vector<std::pair<int, void *>> expected = {{0, low}, {0, high}, {0, low}, {0, high}};
    EXPECT_EQ(g_calls, expected);
}

TEST(LogCore, RecordCarriesBaseNameLineThreadAndLength) {
    test::LogCapture capture;
    int line = __LINE__ + 1;
    ZUVBEAM_LOG(logging::kWarning) << "value " << 42;
    { logging::detail::Pump("nodirectory.cpp", 7, logging::kInfo).stream() << "bare"; }
    { logging::detail::Pump("/src/dir/", 8, 9).stream() << "odd"; }
    auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].file, "LoggingTests.cpp");
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].severity, logging::kWarning);
    EXPECT_EQ(records[0].message, "value 42");
    EXPECT_EQ(records[0].length, 8u);
    EXPECT_EQ(records[0].thread.rfind("0x", 0), 0u);
    EXPECT_EQ(records[1].file, "");
    EXPECT_EQ(records[2].file, "");
    EXPECT_GE(records[2].severity, 0);
    EXPECT_LE(records[2].severity, 2);
}

TEST(LogCore, VerbosityIsStoredAndSwitchesTracing) {
    auto &core = logging::Core::get();
    core.set_verbosity_level(3);
    EXPECT_TRUE(logging::tracing());
    core.set_verbosity_level(0);
    EXPECT_FALSE(logging::tracing());
    EXPECT_EQ(core.verbosity_level(), 0);
}

} // namespace
