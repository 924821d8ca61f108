// The analyzer over the logs of a channel that played: Cendro and Dravik as
// child processes on loopback play two clips while the engine logs into a
// temporary user root; then the analyzer reads the local logs, in this
// process and as the program on a virtual display. Every search of the
// shipped Cendro and Dravik profiles finds as many events as the logs have
// lines for it, counted by the analyzer and, apart, line by line.
#include "apps/ZUVLogAnalyzer/profiletests/LogLineCounts.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "apps/ZUVLogAnalyzer/ZUVDocument.h"
#include "apps/ZUVLogAnalyzer/ZUVDocumentController.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>


#include <filesystem>
#include <set>

using namespace zuv::demo;
using namespace zuv::demo::test;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("log analyzer road test"));

using namespace loganalyzertest;

std::string analyzerResources() { return loganalyzertest::analyzerResources(ZUV_LOG_ANALYZER_PATH); }

const ZUVLogProfileSearch *searchTitled(const ZUVLogProfile &lane, const std::string &title) {
    for (const ZUVLogProfileSearch *s = lane.searches(); s; s = s->next)
        if (s->titles && !s->titles->empty() && (*s->titles)[0] == title) return s;
    return nullptr;
}

bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class LogAnalyzerRoadTest : public ChannelRoadTest {};


} // namespace

TEST_F(LogAnalyzerRoadTest, TheLocalLogsOfAPlayedChannelShowItsDecoderTasks) {
    // Motion JPEG, which the channel's decode table leaves to a decoder task of its own.
    const std::vector<std::string> clips = {makeClip("first", kClipFrames, "mjpeg", "yuvj420p"),
                                            makeClip("second", kClipFrames, "mjpeg", "yuvj420p")};
    const ZUVProjectContainer::Ptr playlist = airAndInsert(clips);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[1]); }, kPlaySeconds));
    // The engine ends its decoders and logs it when it ends.
    client.reset();
    dravik.end();
    engines[0].end();
    ASSERT_NE(engineLog().find("Started decoding task"), std::string::npos) << engineLog().substr(0, 6000);

    // In this process: the local logs in the lane "Local Logs", Cendro's log among them.
    ZUVDocumentController controller;
    ZUVDocument document(&controller, analyzerResources(), {}, {"ZUVLogAnalyzer", "-localLogs"});
    // Laid out as the program's window is, so that its graph stands where the program's does.
    document.show();
    document.waitUntilLoaded();
    QCoreApplication::processEvents();
    ZUVLogProfile &lane = *document.activeProfile();
    EXPECT_EQ(lane.name(), "cendro 2.0.0 standard");
    EXPECT_EQ(document.displayName(), "Local Logs");
    const ZUVLogProfileSearch *started = searchTitled(lane, "Decoding tasks started");
    ASSERT_TRUE(started);
    std::vector<double> starts;
    for (ZUVLogEntry *e = lane.logs(); e; e = e->nextInProfile)
        if (e->search == started) starts.push_back(e->time);
    EXPECT_GE(starts.size(), 2u);
    document.analyseDecoderProcesses();
    EXPECT_EQ(document.logTableModel()->rowCount(), 0);

    // The program on a virtual display, started as Cendro starts it (its settings
    // first: "-localLogs" takes no value): the search's colour at the slices of the decoder starts.
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("analyzer.png");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(ZUV_LOG_ANALYZER_PATH, {"-screenshot", shot, "-localLogs"}, display),
              0);
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    std::filesystem::copy_file(shot, std::string(std::getenv("ZUV_TEST_BINARY_DIR") ? std::getenv("ZUV_TEST_BINARY_DIR")
                                                                                    : ".") +
                                         "/LogAnalyzerRoad.png",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(started->colors && !started->colors->empty());
    const QRgb colour = zuv::gui::toQColor((*started->colors)[0]).rgb();
    // Where the graph stands in the window, and the slices holding a start.
    const QPoint origin = document.logGraph()->mapTo(&document, QPoint(0, 0));
    std::set<int> columns;
    for (uint64_t i = 0; i < lane.sliceCount(); ++i)
        for (ZUVLogEntry *e = lane.slices()[i].firstEntry; e; e = e->nextInSlice)
            if (e->search == started) columns.insert(origin.x() + int(i));
    ASSERT_FALSE(columns.empty());
    for (int x : columns) {
        bool found = false;
        for (int dx = -1; dx <= 1 && !found; ++dx)
            for (int y = origin.y(); y < origin.y() + document.logGraph()->height() && !found; ++y)
                found = x + dx >= 0 && x + dx < picture.width() && y < picture.height() &&
                        near(picture.pixel(x + dx, y), colour, 24);
        EXPECT_TRUE(found) << "no decoder start drawn at x " << x;
    }
}

TEST_F(LogAnalyzerRoadTest, EverySearchOfTheEngineAndChannelProfilesCountsTheLinesOfARealRun) {
    const std::vector<std::string> clips = {makeClip("first", kClipFrames), makeClip("second", kClipFrames)};
    const ZUVProjectContainer::Ptr playlist = airAndInsert(clips);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[1]); }, kPlaySeconds));
    // The engine goes first: the channel logs the lost connection.
    engines[0].end();
    const auto dravikLog = [] {
        std::string lines;
        for (const std::string &path : logFiles("dravik")) lines += zuv::readFileBytes(path).value_or("");
        return lines;
    };
    ASSERT_TRUE(runMainUntil([&] { return dravikLog().find(" status changed to 0\n") != std::string::npos; }, 60))
        << dravikLog().substr(0, 6000);
    client.reset();
    dravik.end();

    const struct {
        const char *program, *profile;
        std::vector<std::string> seen; // searches the run must have met
    } programs[] = {
        {"cendro", "cendro 2.0.0 standard", {"Starts", "Clips started", "Clips finished", "Audio events started"}},
        {"dravik", "dravik 2.0.0 standard",
         {"Starts", "Logins", "Engine connections regained", "Engine connections lost", "Saved days"}},
    };
    for (const auto &program : programs) {
        SCOPED_TRACE(program.program);
        const zuv::Value settings = shippedProfile(analyzerResources(), program.profile);
        const std::vector<std::string> paths = logFiles(program.program);
        ASSERT_FALSE(paths.empty());
        const std::map<std::string, size_t> events = eventsPerTitle(settings, paths), lines = linesPerTitle(settings, paths);
        EXPECT_EQ(events, lines);
        for (const std::string &title : program.seen) {
            ASSERT_TRUE(events.count(title)) << title;
            EXPECT_GT(events.at(title), 0u) << title;
        }
        // Clips: both of the playlist started, as the channel reported them.
        if (std::string(program.program) == "cendro") EXPECT_GE(events.at("Clips started"), 2u);
    }
}
