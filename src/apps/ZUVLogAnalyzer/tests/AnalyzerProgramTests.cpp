// The program on a virtual display, with the shipped profiles, over a folder
// of an engine's logs: its window compared by pixels with its reference.
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestSupport.h"

#include <QImage>

#include <cstdlib>

using zuv::test::TempFolder;
using zuv::test::writeFile;

namespace {

// An engine's log of two hours: starts, decoder tasks, resyncs and an error, as its system log writes them.
std::string engineLogLines() {
    std::string bytes;
    auto line = [&](int minute, const char *level, const std::string &text) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "Mar  1 %02d:%02d:00 host cendro[42] <%s>: ", 10 + minute / 60, minute % 60,
                      level);
        bytes += stamp + text + "\n";
    };
    for (int minute = 0; minute < 120; minute += 4) {
        line(minute, "Info", "Started decoding task for /media/clip" + std::to_string(minute) + ".mov with pid " +
                                 std::to_string(100 + minute));
        if (minute % 8 == 0) line(minute + 1, "Info", "Skipping frame due to resync");
        line(minute + 2, "Info", "Finished decoding task for /media/clip" + std::to_string(minute) +
                                     ".mov with pid " + std::to_string(100 + minute));
    }
    line(61, "Error", "output card lost");
    line(62, "Warning", "reference drifts");
    return bytes;
}

} // namespace

TEST(AnalyzerProgram, OnAVirtualDisplayItsWindowMatchesItsReference) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    TempFolder logs;
    ASSERT_TRUE(writeFile(logs.file("Quorvane/cendro/cendro - 2014-03-01-100000.log"), engineLogLines()));
    // Dates as the reference shows them.
    const char *oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "UTC", 1);
    const std::string shot = logs.file("analyzer.png");
    const int status =
        zuv::guitest::runProgramOnDisplay(ZUV_LOG_ANALYZER_PATH, {logs.path() + "/Quorvane", "-screenshot", shot}, display);
    if (oldZone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    ASSERT_EQ(status, 0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    std::string message;
    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/tests/reference/analyzer.png";
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;
    // A changed colour of the graph does not pass (not while the reference is being rewritten).
    if (std::getenv("ZUV_UPDATE_SCREENSHOTS")) return;
    long replaced = 0;
    const QImage changed = zuv::guitest::withColorReplaced(picture, picture.pixel(picture.width() / 2, 120),
                                                           qRgb(255, 0, 255), &replaced);
    ASSERT_GT(replaced, 0);
    EXPECT_FALSE(zuv::guitest::comparePixels(changed, reference, &message));
}
