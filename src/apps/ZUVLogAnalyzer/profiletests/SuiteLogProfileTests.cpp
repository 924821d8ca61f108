// The shipped profiles read the logs the suite's own programs write.
#include "loganalyzer/ZUVLogProfile.h"

#include "apps/ZUVLogAnalyzer/profiletests/LogLineCounts.h"
#include "engine/tests/StreamingSinkStreams.h"
#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

namespace {

std::vector<zuv::Value> shippedProfiles() {
    auto list = zuv::readPropertyListFile(ZUV_LOG_ANALYZER_RESOURCES "/ZUVLogProfiles.plist");
    EXPECT_TRUE(list);
    const zuv::Value *profiles = list ? list->find("profiles") : nullptr;
    return profiles && profiles->isArray() ? *profiles->array() : std::vector<zuv::Value>{};
}

// The process logs as the engine does: as the host "cendro", into its dated
// log file under a temporary user root.
class EngineLogFile {
  public:
    EngineLogFile() {
        EXPECT_EQ(zuvCS_initHost("cendro", "", kZUVLogDebug, kZUVLogEmergency,
                                 kZUVHostFlagLogToFile | kZUVHostFlagLogSystemInfo),
                  ZUVPLUGIN_NOERR);
    }
    ~EngineLogFile() { end(); }
    EngineLogFile(const EngineLogFile &) = delete;
    EngineLogFile &operator=(const EngineLogFile &) = delete;

    // Ends the host: the log file it wrote ("" when there is none).
    std::string close() {
        end();
        std::string path;
        std::error_code error;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(roots_.userRoot(), error)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.starts_with("cendro - ") && !name.ends_with("latest.log"))
                path = entry.path().string();
        }
        return path;
    }

  private:
    void end() {
        if (std::exchange(open_, false)) ZUVPlugInEngine_free(&g_plugin_engine);
    }
    zuv::test::TempRoots roots_;
    bool open_ = true;
};

zuv::Value shippedCendroProfile() {
    return loganalyzertest::shippedProfile(ZUV_LOG_ANALYZER_RESOURCES, "cendro 2.0.0 standard");
}

std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(SuiteLogProfile, ShippedPaletteAndOneProfilePerProgram) {
    const std::string palette = readBytes(ZUV_LOG_ANALYZER_RESOURCES "/Palette.act");
    EXPECT_EQ(ZUVLogColorPalette(palette, 16).colors().size(), 16u);
    std::vector<std::string> names;
    for (const auto &p : shippedProfiles()) names.push_back(p.find("name")->toString());
    for (const char *program : {"cendro", "dravik", "astrel", "borvel", "ivrent"})
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(program) + " 2.0.0 standard"), names.end())
            << program;
}

TEST(SuiteLogProfile, CendroProfileReadsTheEnginesOwnLogFile) {
    EngineLogFile log;
    struct Written {
        const char *text;
        int level;
        double time;
    } lines[] = {
        {"Started decoding task for /media/a.mov with pid 12", kZUVLogInfo, 0},
        {"an ordinary line", kZUVLogInfo, 0},
        {"Skipping frame due to resync", kZUVLogInfo, 0},
        {"Duplicating frame due to resync", kZUVLogInfo, 0},
        {"output card lost", kZUVLogError, 0},
        {"reference drifts", kZUVLogWarning, 0},
        {"Finished decoding task for /media/a.mov with pid 12", kZUVLogInfo, 0},
    };
    for (auto &line : lines) {
        line.time = ZUVAbsoluteTimeGetCurrent();
        ZUVCSLogLevel(line.level, "%s", line.text);
    }
    const std::string logPath = log.close();
    ASSERT_FALSE(logPath.empty());
    const std::string bytes = readBytes(logPath);
    const std::string name = std::filesystem::path(logPath).filename().string();

    ZUVLogProfile profile(shippedCendroProfile(), std::make_shared<ZUVLogColorPalette>(std::string(48, '\x40'), 16));
    std::optional<std::string> fileString;
    std::optional<double> date;
    ASSERT_TRUE(profile.fileRelevant(name, &fileString, &date));
    ASSERT_TRUE(date);
    EXPECT_NEAR(*date, lines[0].time, 2.0);
    profile.addStartForPath(logPath, nullptr, date);
    ZUVLogForEachRecord(profile, bytes, [&](ZUVLogRange r) {
        profile.parseLog(fileString, logPath, nullptr, r, bytes.data());
    });
    profile.finishedFile();
    profile.finishedLoading();

    std::vector<ZUVLogEntry *> events;
    for (ZUVLogEntry *e = profile.logs(); e; e = e->nextInProfile) events.push_back(e);
    // the start, then every line but the ordinary one
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0]->search, profile.searchStarts());
    EXPECT_EQ(events[0]->time, *date);
    size_t next = 1;
    for (const auto &line : lines) {
        if (std::string(line.text) == "an ordinary line") continue;
        ASSERT_LT(next, events.size());
        const ZUVLogEntry *event = events[next++];
        EXPECT_NE(event->log->find(line.text), std::string::npos) << *event->log;
        // The stamp is cut to whole seconds from the system's coarse clock,
        // which may lag the precise one by a tick.
        EXPECT_LE(std::abs(event->time - line.time), 1.05) << line.text;
        const std::string &title = (*event->search->titles)[0];
        const char *expected = line.level == kZUVLogError     ? "Errors"
                               : line.level == kZUVLogWarning ? "Warnings"
                                                              : nullptr;
        if (expected) {
            EXPECT_EQ(title, expected);
        }
    }
}

namespace {

// Every line of the streaming sink is an Info line of the engine that begins
// "Streaming: ". A failure is a message of the streaming library at error
// severity ("Streaming: 2: ..."), a call of the sink that failed ("returned
// error", "failed with error code") or a URL the sink could not form.
bool isStreamingFailure(const loganalyzertest::LogLine &line) {
    static const std::regex failure("Streaming: (2: .*|\\S+ returned error [0-9a-f]{8}|"
                                    "\\S+ failed with error code -?[0-9]+|not able to form URL with user/password.*)");
    return line.level == "Info" && std::regex_match(line.message, failure);
}

size_t linesStarting(const std::vector<loganalyzertest::LogLine> &lines, const std::string &start) {
    return loganalyzertest::countLines(
        lines, [&](const loganalyzertest::LogLine &line) { return line.message.starts_with(start); });
}

} // namespace

TEST(SuiteLogProfile, AHealthyStreamOfTheEngineHasNoStreamingErrors) {
    EngineLogFile log;
    zuv::test::TempFolder folder;
    {
        ZUVFrameCompressorBeam sink(enginetest::smallSetup(), *enginetest::streamingConfig("0", folder.file("out.ts")));
        ASSERT_TRUE(sink.hasStream());
        // Sound in parts the stream takes.
        enginetest::streamFrames(sink, 40, 960);
        EXPECT_TRUE(sink.streaming());
    }
    const std::string path = log.close();
    ASSERT_FALSE(path.empty());
    const std::vector<loganalyzertest::LogLine> lines = loganalyzertest::logLines({path});
    ASSERT_GT(linesStarting(lines, "Streaming: 0: "), 0u) << "the streaming library's messages";
    ASSERT_EQ(loganalyzertest::countLines(lines, isStreamingFailure), 0u) << readBytes(path);

    const std::map<std::string, size_t> events = loganalyzertest::eventsPerTitle(shippedCendroProfile(), {path});
    EXPECT_EQ(events.at("Streaming errors"), 0u);
    EXPECT_EQ(events.at("Streaming messages"), linesStarting(lines, "Streaming: 0: "));
}

TEST(SuiteLogProfile, TheStreamingErrorsOfTheEngineAreTheFailureLinesOfItsStreamingSink) {
    EngineLogFile log;
    zuv::test::TempFolder folder;
    // One sink at a time, as the engine has one.
    {
        // Nobody listens at the port: the stream cannot be made, and the library says why.
        ZUVFrameCompressorBeam refused(enginetest::smallSetup(),
                                       *enginetest::streamingConfig("1", "rtmp://127.0.0.1:9/live/show"));
        EXPECT_FALSE(refused.hasStream());
    }
    {
        // A user for a destination without a scheme; the stream goes to the file as it is.
        ZUVFrameCompressorBeam noScheme(enginetest::smallSetup(),
                                        *enginetest::streamingConfig("0", folder.file("plain.ts"), "anchor", "pw"));
        EXPECT_TRUE(noScheme.hasStream());
    }
    {
        // Every datagram refused: the frames fail, and the sink says so once a second.
        ZUVFrameCompressorBeam udp(enginetest::smallSetup(),
                                   *enginetest::streamingConfig("0", "udp://127.0.0.1:" +
                                                                         std::to_string(enginetest::closedUDPPort()) +
                                                                         "?connect=1"));
        ASSERT_TRUE(udp.hasStream());
        enginetest::streamFrames(udp, 100, 960);
    }
    const std::string path = log.close();
    ASSERT_FALSE(path.empty());
    const std::vector<loganalyzertest::LogLine> lines = loganalyzertest::logLines({path});
    for (const char *failure : {"Streaming: 2: ", "Streaming: QJOutputStreamCreate failed with error code ",
                                "Streaming: not able to form URL with user/password because",
                                "Streaming: QJOutputStreamPutVideo returned error "})
        EXPECT_GT(linesStarting(lines, failure), 0u) << failure << "\n" << readBytes(path);
    EXPECT_GT(linesStarting(lines, "Streaming: 0: "), 0u) << "the streams' healthy messages among them";

    const std::map<std::string, size_t> events = loganalyzertest::eventsPerTitle(shippedCendroProfile(), {path});
    EXPECT_EQ(events.at("Streaming errors"), loganalyzertest::countLines(lines, isStreamingFailure));
}
