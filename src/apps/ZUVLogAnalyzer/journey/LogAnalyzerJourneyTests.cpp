// The log analyzer's journey: a demo channel of Dravik and Cendro plays two
// clips on loopback while the programs log into a temporary user root; the
// analyzer's window then opens without logs, as the program opens it, and is
// worked by clicks only: "Local Logs" reads the logs, the row of the late
// frames is switched on to draw them. The summary shows the engine's starts,
// the clips it started and its late frames, each total as many as the log
// has lines of that event: one start a log file, and the lines whose level
// and message are the engine's for the event, read apart from the profile.
#include "apps/ZUVLogAnalyzer/profiletests/LogLineCounts.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "apps/ZUVLogAnalyzer/ZUVDocument.h"
#include "apps/ZUVLogAnalyzer/ZUVDocumentController.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestPaths.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

using namespace zuv::demo;
using namespace zuv::demo::test;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("log analyzer journey"));

class LogAnalyzerJourney : public ChannelRoadTest {};

// The summary rows the window shows: title -> the text of its Total column.
std::map<std::string, std::string> shownTotals(const ZUVDocument &document) {
    std::map<std::string, std::string> shown;
    const zuv::gui::TableDataSourceModel *model = document.totalsTableModel();
    const ZUVLogProfile *lane = document.activeProfile();
    if (!model || !lane) return shown;
    for (int row = 0; row < model->rowCount(); ++row)
        if (const std::optional<std::string> title = lane->titleForSummary(size_t(row)))
            shown[*title] = model->index(row, 2).data(Qt::DisplayRole).toString().toStdString();
    return shown;
}

} // namespace

TEST_F(LogAnalyzerJourney, TheLocalLogsOfADemoRunShowItsStartsClipsAndLateFramesAsTheLogHasThem) {
    const std::vector<std::string> clips = {makeClip("first", kClipFrames), makeClip("second", kClipFrames)};
    const ZUVProjectContainer::Ptr playlist = airAndInsert(clips);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[1]); }, kPlaySeconds));
    client.reset();
    dravik.end();
    engines[0].end();

    // The window without logs, as the program opens it; then only clicks.
    zuv::guitest::ScreenshotsOnFailure screenshots;
    ZUVDocumentController controller;
    ZUVDocument document(&controller, loganalyzertest::analyzerResources(ZUV_LOG_ANALYZER_PATH), {},
                         {"ZUVLogAnalyzer"});
    document.show();
    ASSERT_TRUE(zuv::guitest::activate(&document));
    EXPECT_FALSE(shownTotals(document).count("Starts")) << "nothing read yet";
    std::string why;
    ASSERT_TRUE(zuv::guitest::clickButton("Local Logs", &document, &why)) << why;
    std::map<std::string, std::string> shown;
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [&] { return !document.isLoading() && (shown = shownTotals(document)).count("Starts"); }, 60))
        << "the summary shows no starts";
    EXPECT_EQ(document.activeProfile()->name(), "cendro 2.0.0 standard");

    // What the engine logged, by its own texts: "Starting <clip> at <timecode>
    // on track <track>" and "Skipping frame due to lateness", both at Info.
    const std::vector<std::string> logs = loganalyzertest::logFiles("cendro");
    const std::vector<loganalyzertest::LogLine> lines = loganalyzertest::logLines(logs);
    const auto info = [&](const std::regex &message) {
        return loganalyzertest::countLines(lines, [&](const loganalyzertest::LogLine &line) {
            return line.level == "Info" && std::regex_match(line.message, message);
        });
    };
    const std::map<std::string, size_t> expected = {
        {"Starts", logs.size()},
        {"Clips started", info(std::regex("Starting .+ at [0-9]{2}:[0-9]{2}:[0-9]{2}[:;][0-9]{2} on track \\S+"))},
        {"Frames skipped (late)", info(std::regex("Skipping frame due to lateness"))},
    };
    for (const auto &[title, count] : expected) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(shown.count(title)) << "no summary row";
        EXPECT_EQ(shown.at(title), std::to_string(count));
    }
    EXPECT_GE(expected.at("Clips started"), ids.size()) << "both clips of the playlist started";

    // The late frames' row switched on by a click on its check box: the graph draws them.
    ZUVLogProfile &lane = *document.activeProfile();
    size_t lateRow = 0;
    while (lateRow < lane.availableSummaries() && lane.titleForSummary(lateRow) != "Frames skipped (late)") ++lateRow;
    ASSERT_LT(lateRow, lane.availableSummaries());
    EXPECT_FALSE(lane.summaryIsSelected(lateRow)) << "off as the profile ships it";
    auto *table = qobject_cast<QAbstractItemView *>(zuv::guitest::findWidget("logTotalsTable", &document));
    ASSERT_NE(table, nullptr);
    const QRect cell = table->visualRect(table->model()->index(int(lateRow), 0));
    ASSERT_FALSE(cell.isEmpty());
    // The check box stands at the cell's left.
    zuv::guitest::click(table->viewport(), QPoint(cell.left() + 10, cell.center().y()));
    EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return lane.summaryIsSelected(lateRow); }, 5));
}
