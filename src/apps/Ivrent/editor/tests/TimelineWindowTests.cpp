// The component timeline in a real window on a virtual display: an 8 s
// document with A (1 to 4 s, expanded, key frames at 1.5 and 3 s) over B
// (2 to 6 s) and the editor time at 5 s, by pixels.
#include "apps/Ivrent/editor/tests/IvrentEditorTestPaths.h"
#include "apps/Ivrent/editor/TimelineComponentsView.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// The x of the columns holding pixels of exactly the colour, with how many each holds.
std::map<int, int> columnsOf(const QImage &image, QColor colour, int top) {
    std::map<int, int> columns;
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF)) ++columns[x];
    return columns;
}

} // namespace

TEST(TimelineWindow, OnAVirtualDisplayTheTimelineShowsSpansKeyFramesAndTheEditorTime) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    zuv::test::TempFolder folder;
    const std::string shot = folder.file("timeline.png");
    ASSERT_EQ(zuv::guitest::runGalleryPage(IVRENT_CANVAS_GALLERY, "Timeline", shot, display), 0);
    const QImage picture = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    // Time t lies at x = 100 t + 10 of the components view, which starts right of the tree and its line.
    const int origin = int(ivrent::timeline::kTreeWidth) + 1 + 10;
    const int top = TimelineView::kTimeAxisHeight;

    // The yellow diamonds of A's key frames, centred on 1.5 s and 3 s (one on each).
    const std::map<int, int> yellow = columnsOf(picture, TimelineComponentsView::keyframeColor(), top);
    std::set<int> centres;
    for (const auto &[x, count] : yellow) centres.insert(x);
    ASSERT_FALSE(centres.empty());
    EXPECT_GE(*centres.begin(), origin + 150 - 4);
    EXPECT_LE(*centres.rbegin(), origin + 300 + 4);
    int near150 = 0, near300 = 0;
    for (int x : centres) {
        near150 += std::abs(x - (origin + 150)) <= 4;
        near300 += std::abs(x - (origin + 300)) <= 4;
    }
    EXPECT_GT(near150, 2);
    EXPECT_GT(near300, 2);
    EXPECT_EQ(near150 + near300, int(centres.size())) << "no yellow elsewhere";

    // The editor-time marker at 5 s: a dashed line down the components view.
    const std::map<int, int> marker = columnsOf(picture, ZUVGUIKit2::ctiLineColor(), top + 1);
    int markerColumn = -1, most = 0;
    for (const auto &[x, count] : marker)
        if (count > most) most = count, markerColumn = x;
    EXPECT_NEAR(markerColumn, origin + 500, 1);
    EXPECT_GT(most, (picture.height() - top) / 2);

    // The spans: A's row (the first) from 1 to 4 s, B's (the last of the rows) from 2 to 6 s.
    auto spanEdges = [&](int y) {
        const QRgb background = picture.pixel(origin + 50, y);
        int first = -1, last = -1;
        for (int x = origin + 2; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background && std::abs(x - (origin + 500)) > 1) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair(first, last);
    };
    const auto a = spanEdges(top + 8);
    EXPECT_NEAR(a.first, origin + 100, 1);
    EXPECT_NEAR(a.second, origin + 400 - 1, 1);
    int bRow = -1;
    for (int row = 1; top + 17 * row + 8 < picture.height(); ++row) {
        const auto edges = spanEdges(top + 17 * row + 8);
        if (std::abs(edges.first - (origin + 200)) <= 1) bRow = row;
    }
    EXPECT_GT(bRow, 1) << "B below A's attribute rows";
    EXPECT_NEAR(spanEdges(top + 17 * bRow + 8).second, origin + 600 - 1, 1);

    std::string message;
    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/tests/reference/Timeline.png";
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;
    if (std::getenv("ZUV_UPDATE_SCREENSHOTS")) return;
    long replaced = 0;
    const QImage changed = zuv::guitest::withColorReplaced(picture, TimelineComponentsView::keyframeColor().rgb(),
                                                           qRgb(255, 0, 255), &replaced);
    ASSERT_GT(replaced, 0);
    EXPECT_FALSE(zuv::guitest::comparePixels(changed, reference, &message));
}

TEST(InspectorWindow, OnAVirtualDisplayTheInspectorShowsTheSelectedComponentsGroups) {
    zuv::guitest::expectGalleryPageMatchesItsReference(IVRENT_CANVAS_GALLERY, std::string(ZUV_TEST_SOURCE_DIR) + "/tests/reference",
                                                       "Inspector");
}
