// The graph: lane layout, labels, markers and clicks, drawn offscreen.
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestSupport.h"

#include "guikit2/ZUVGK2TableView.h"

#include <QImage>
#include <QPainter>

using namespace zuv::analyzertest;
using zuv::test::TempFolder;
using zuv::test::writeFile;

namespace {

QImage drawn(ZUVDocument &document, int w, int h) {
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::magenta);
    QPainter painter(&picture);
    ZUVLogGraph::flip(painter, h);
    document.drawGraph(painter, QSizeF(w, h));
    return picture;
}

// A document with one lane per file name of the "lanes" profile.
std::unique_ptr<ZUVDocument> laneDocument(const TestResources &resources, const TempFolder &logs, int lanes) {
    // The lane number stands directly before the date, as in "lane02014-03-01.log", so each file
    // name yields a lane of its own.
    for (int i = 0; i < lanes; ++i)
        EXPECT_TRUE(writeFile(logs.file("lane" + std::to_string(i) + "2014-03-01.log"),
                              "2014-03-01 10:00:00 ON a\n2014-03-01 12:00:00 OFF b\n"));
    auto document = loadedDocument(resources, {logs.path()}, nullptr, 1);
    EXPECT_EQ(document->activeProfiles().size(), size_t(lanes));
    // The same size as the pictures drawn from this document, so click coordinates and picture
    // columns agree: x 50.7 falls into slice 50.
    document->logGraph()->resize(200, 100);
    return document;
}

} // namespace

// Lane 0 starts at y 0, the bottom. One point stays free between neighbours, the rest is split
// into whole points and the remainder goes to lane 0: a height of 100 with three lanes leaves 98,
// which is 32 each and 2 over, so 34, 32 and 32.
TEST(DocumentGraph, LanesShareTheHeightWithOnePointSeparators) {
    const struct {
        double height;
        size_t count;
        std::vector<std::pair<double, double>> lanes;
    } cases[] = {
        {100, 1, {{0, 100}}},
        {100, 3, {{0, 34}, {35, 32}, {68, 32}}},
        {101, 2, {{0, 50}, {51, 50}}},
    };
    for (const auto &c : cases) {
        const auto lanes = ZUVDocument::laneLayout(c.height, c.count);
        ASSERT_EQ(lanes.size(), c.lanes.size());
        for (size_t i = 0; i < lanes.size(); ++i) {
            EXPECT_EQ(lanes[i].y, c.lanes[i].first) << c.count << " lanes, lane " << i;
            EXPECT_EQ(lanes[i].height, c.lanes[i].second) << c.count << " lanes, lane " << i;
        }
    }
}

TEST(DocumentGraph, OnlySeveralLanesCarryNameLabels) {
    TestResources resources;
    for (int lanes : {1, 2}) {
        TempFolder logs;
        auto document = laneDocument(resources, logs, lanes);
        ZUVLogProfile &lane = *document->activeProfiles()[0];
        const std::string name = lane.documentName();
        const QImage named = drawn(*document, 200, 100);
        // Blanking the name of lane 0 is the probe: if the picture stays the same, no label was
        // drawn. One lane must give equal pictures, two lanes different ones.
        lane.setDocumentName("");
        const QImage unnamed = drawn(*document, 200, 100);
        lane.setDocumentName(name);
        EXPECT_EQ(named == unnamed, lanes == 1) << lanes << " lanes";
    }
}

TEST(DocumentGraph, SeparatorsLieHalfAPointBelowEachNextLane) {
    TestResources resources;
    TempFolder logs;
    auto document = laneDocument(resources, logs, 3);
    const QImage picture = drawn(*document, 200, 100);
    const QRgb grid = document->logTable()->gridColor().isValid() ? document->logTable()->gridColor().rgb()
                                                                    : QColor(Qt::gray).rgb();
    // Graph y 34.5 and 67.5 are device rows 65 and 32 (y grows downwards there).
    for (int row : {65, 32}) EXPECT_EQ(picture.pixel(195, row), grid) << row;
    // The rows directly beside a separator must not have its colour, so the line is exactly one
    // pixel thick.
    for (int row : {64, 66, 31, 33}) EXPECT_NE(picture.pixel(195, row), grid) << row;
    // Between two lanes no lane is hit.
    EXPECT_EQ(document->logProfileAtPoint(QPointF(10, 34.5)), nullptr);
    // Lane 0 covers y 0 to 34 and lane 1 starts at 35, so 33.9 is still inside lane 0 and 35
    // already belongs to lane 1.
    EXPECT_EQ(document->logProfileAtPoint(QPointF(10, 33.9)), document->activeProfiles()[0].get());
    EXPECT_EQ(document->logProfileAtPoint(QPointF(10, 35)), document->activeProfiles()[1].get());
}

TEST(DocumentGraph, RangeModeShadesOnlyOnceBothEndsAreChosen) {
    TestResources resources;
    TempFolder logs;
    auto document = laneDocument(resources, logs, 1);
    document->selectLogMode(1);
    // Drawn after the switch of mode, so a later difference comes from the markers and not from
    // the mode itself.
    const QImage nothing = drawn(*document, 200, 100);
    document->graphViewMouseClickedAtPoint(*document->logGraph(), QPointF(50.7, 40), 0);
    ZUVLogProfile &lane = *document->activeProfile();
    EXPECT_EQ(lane.selectedSlice(), 50);
    // A plain click sets the start only; the end keeps the not-found value, and without an end
    // nothing is shaded.
    EXPECT_EQ(lane.selectedSliceTo(), kZUVLogNotFound);
    const QImage start = drawn(*document, 200, 100);
    // the start marker's line, and nothing shaded left or right of it
    EXPECT_NE(start.pixel(50, 50), nothing.pixel(50, 50));
    for (int x : {10, 150, 190}) EXPECT_EQ(start.pixel(x, 50), nothing.pixel(x, 50)) << x;

    // The Option key moves the end.
    document->graphViewMouseClickedAtPoint(*document->logGraph(), QPointF(120, 40), ZUVLogGraph::kAlternateKeyMask);
    EXPECT_EQ(lane.selectedSlice(), 50);
    EXPECT_EQ(lane.selectedSliceTo(), 120);
    const QImage range = drawn(*document, 200, 100);
    // The shading covers what lies outside slices 50 to 120: columns 10, 150 and 190 change, while
    // column 85 inside the range stays as it was.
    for (int x : {10, 150, 190}) EXPECT_NE(range.pixel(x, 50), nothing.pixel(x, 50)) << x;
    EXPECT_EQ(range.pixel(85, 50), nothing.pixel(85, 50));
}

TEST(DocumentGraph, CursorModeDrawsTheCursorAtTheClickedSlice) {
    TestResources resources;
    TempFolder logs;
    auto document = laneDocument(resources, logs, 2);
    const QImage before = drawn(*document, 200, 100);
    // A click into lane 1 makes it the current lane and moves every lane's slice.
    document->graphViewMouseClickedAtPoint(*document->logGraph(), QPointF(30.2, 70), 0);
    EXPECT_EQ(document->activeProfile(), document->activeProfiles()[1].get());
    for (const auto &lane : document->activeProfiles()) EXPECT_EQ(lane->selectedSlice(), 30);
    const QImage after = drawn(*document, 200, 100);
    // the dashed line over the whole height, nothing elsewhere
    int changed = 0;
    for (int row = 30; row < 100; ++row) {
        changed += after.pixel(30, row) != before.pixel(30, row);
        EXPECT_EQ(after.pixel(100, row), before.pixel(100, row));
    }
    // A dashed line leaves gaps, so not all of the 70 compared rows need to change; more than 40
    // must.
    EXPECT_GT(changed, 40);
}

TEST(DocumentGraph, ScriptProfileRootsStandInColumnsAndAClickSelectsOne) {
    TestResources resources;
    TempFolder logs;
    // Two roots, one level deep: columns of 1 + 6 points.
    ASSERT_TRUE(writeFile(logs.file("a.jsprofile"), scriptProfile({{0, "draw", 1000}, {0, "tick", 500}})));
    auto document = loadedDocument(resources, {logs.path()});
    // Two columns of 7 points fill the width of 14 exactly, so one graph point is one picture
    // column.
    document->logGraph()->resize(14, 100);
    const QImage picture = drawn(*document, 14, 100);
    const QRgb draw = document->profileSummary()[0]->drawing.color, tick = document->profileSummary()[1]->drawing.color;
    // Root 0 at x 0 over the whole height; root 1 at x 7 over half of it (from the bottom).
    EXPECT_EQ(picture.pixel(0, 1), draw);
    EXPECT_EQ(picture.pixel(0, 98), draw);
    EXPECT_EQ(picture.pixel(7, 98), tick);
    // 500 against 1000 gives root 1 half the height, 50 points from the bottom, which are device
    // rows 50 to 99: row 51 is inside and row 45 above it.
    EXPECT_EQ(picture.pixel(7, 51), tick);
    EXPECT_NE(picture.pixel(7, 45), tick);
    // x 8 lies in the second column, 7 to 13, so the click has to select outline row 1.
    document->graphViewMouseClickedAtPoint(*document->logGraph(), QPointF(8, 50), 0);
    const auto selected = document->profileOutline()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 1);
}
