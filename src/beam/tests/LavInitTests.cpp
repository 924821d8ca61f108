#include "beam/tests/BeamTestSupport.h"
#include "beam/LavInit.h"
#include "beam/ZUVBeamVersion.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

using namespace zuv::beam;

namespace {

TEST(LavInit, InitializesOnceAndIgnoresSigpipe) {
    test::LogCapture capture;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { lav::Init::initialize(); });
    for (auto &thread : threads)
        thread.join();
    lav::Init::initialize();
    // Once per process: another test of this program may have run the set-up first.
    EXPECT_LE(capture.matching("ZUVBeam ver. '").size(), 1u);
    EXPECT_EQ(av_log_get_level(), 40);
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    EXPECT_EQ(kZUVBeamVersionMajor, 1);
    EXPECT_EQ(kZUVBeamVersionMinor, 1);
    EXPECT_NE(std::string(kZUVBeamGITFullTagName).find(kZUVBeamGITRevision), std::string::npos);
}

TEST(LavInit, LinesAreAssembledPerThreadAndTakeTheLaterSeverity) {
    lav::Init::initialize();
    test::LogCapture capture;
    av_log(nullptr, AV_LOG_WARNING, "abc");
    av_log(nullptr, AV_LOG_ERROR, "def\n");
    av_log(nullptr, AV_LOG_INFO, "one\ntwo\n");
    av_log(nullptr, AV_LOG_QUIET, "quiet line\n");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "LibAV: abcdef");
    EXPECT_EQ(records[0].severity, 2);
    EXPECT_EQ(records[1].message, "LibAV: one");
    EXPECT_EQ(records[2].message, "LibAV: two");
    EXPECT_EQ(records[2].severity, 0);
}

// At verbose, libav's debug and trace messages (a line per packet and frame) reach no log; they
// do once the level is raised.
TEST(LavInit, MessagesAboveLibavsLevelAreDropped) {
    lav::Init::initialize();
    test::LogCapture capture;
    ASSERT_EQ(av_log_get_level(), AV_LOG_VERBOSE);
    av_log(nullptr, AV_LOG_VERBOSE, "verbose line\n");
    av_log(nullptr, AV_LOG_DEBUG, "nal_unit_type: 1\n");
    av_log(nullptr, AV_LOG_TRACE, "stream 0, sample 3, dts 120\n");
    av_log_set_level(AV_LOG_DEBUG);
    av_log(nullptr, AV_LOG_DEBUG, "debug line\n");
    av_log(nullptr, AV_LOG_TRACE, "trace line\n");
    av_log_set_level(AV_LOG_VERBOSE);
    std::vector<std::string> messages;
    for (const auto &record : capture.records()) messages.push_back(record.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"LibAV: verbose line", "LibAV: debug line"}));
}

TEST(LavInit, TheLevelSettingNamesALevelOrFallsBackToVerbose) {
    const std::pair<const char *, int> table[] = {
        {"", AV_LOG_VERBOSE},     {"debug", AV_LOG_DEBUG},   {"trace", AV_LOG_TRACE}, {"quiet", AV_LOG_QUIET},
        {"warning", AV_LOG_WARNING}, {"32", AV_LOG_INFO},    {"-8", AV_LOG_QUIET},    {"57", AV_LOG_VERBOSE},
        {"-9", AV_LOG_VERBOSE},   {"48x", AV_LOG_VERBOSE},   {"Debug", AV_LOG_VERBOSE}};
    for (const auto &[setting, level] : table)
        EXPECT_EQ(lav::log_level_for_setting(setting), level) << setting;
}

TEST(LavInit, LevelsMapToSeverities) {
    test::LogCapture capture;
    const std::pair<int, int> table[] = {{AV_LOG_PANIC, 2},   {AV_LOG_FATAL, 2}, {AV_LOG_ERROR, 2},
                                         {AV_LOG_WARNING, 1}, {AV_LOG_INFO, 0},  {AV_LOG_VERBOSE, 0},
                                         {AV_LOG_DEBUG, 0},   {AV_LOG_TRACE, 0}, {13, 0}};
    auto call = [&](int level, const char *text, ...) {
        va_list arguments;
        va_start(arguments, text);
        lav::fwd_log(nullptr, level, text, arguments);
        va_end(arguments);
    };
    const int was = av_log_get_level();
    av_log_set_level(AV_LOG_TRACE);
    for (auto [level, severity] : table)
        call(level, "level %d\n", level);
    call(AV_LOG_QUIET, "dropped\n");
    av_log_set_level(was);
    auto records = capture.records();
    ASSERT_EQ(records.size(), std::size(table));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].severity, table[i].second) << records[i].message;
        EXPECT_EQ(records[i].message, "LibAV: level " + std::to_string(table[i].first));
    }
}

TEST(LavInit, LinesOfTwoThreadsNeverMix) {
    lav::Init::initialize();
    test::LogCapture capture;
    auto writer = [](const char *letter) {
        for (int i = 0; i < 200; ++i) {
            av_log(nullptr, AV_LOG_WARNING, "%s", letter);
            av_log(nullptr, AV_LOG_WARNING, "%s%s\n", letter, letter);
        }
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    auto records = capture.records();
    ASSERT_EQ(records.size(), 400u);
    for (auto &record : records)
        EXPECT_TRUE(record.message == "LibAV: aaa" || record.message == "LibAV: bbb");
}

TEST(LavInit, LogsLavErrorTexts) {
    test::LogCapture capture;
    utils::log_lav_error(AVERROR_EOF, 2);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "LAV-error: 'End of file'");
    EXPECT_EQ(records[0].severity, 2);
}

} // namespace
