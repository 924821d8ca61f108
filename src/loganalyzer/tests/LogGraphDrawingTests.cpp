#include "loganalyzer/drawing/ZUVLogGraphDrawing.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using zuv::Value;

namespace {

// A profile with one value search whose events lie one second apart, read
// from one file; slices of one second.
std::unique_ptr<ZUVLogProfile> profileOf(const std::string &bytes, Value::Dictionary searchKeys, double sliceDuration) {
    Value search(std::move(searchKeys));
    search["search"] = "n=";
    search["type"] = 1;
    search["titles"] = Value(Value::Array{"n"});
    search["selected"] = true;
    Value p;
    p["filePrefixes"] = Value(Value::Array{"*"});
    p["logDateLocation"] = 0;
    p["logDateLength"] = 19;
    p["logDateFormatter"] = "yyyy-MM-dd HH:mm:ss";
    p["logFirstCharacterSet"] = "2";
    p["logs"] = Value(Value::Array{search});
    auto palette = std::make_shared<ZUVLogColorPalette>(std::string("\xff\x00\x00", 3), 1);
    auto profile = std::make_unique<ZUVLogProfile>(p, palette);
    profile->addStartForPath("a.log", nullptr, std::nullopt);
    ZUVLogForEachRecord(*profile, bytes, [&](ZUVLogRange r) {
        profile->parseLog(std::nullopt, "a.log", nullptr, r, bytes.data());
    });
    profile->finishedFile();
    profile->finishedLoading();
    profile->createSlicesWithDuration(sliceDuration, 0);
    return profile;
}

std::unique_ptr<ZUVLogProfile> valueProfile(const std::vector<int> &values, Value::Dictionary searchKeys) {
    std::string bytes;
    for (size_t i = 0; i < values.size(); ++i)
        bytes += "2014-03-01 12:00:0" + std::to_string(i) + " n=" + std::to_string(values[i]) + "\n";
    return profileOf(bytes, std::move(searchKeys), 1);
}

QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The graph's coordinates (y up) on an image of height h, each slice xScale pixels wide.
void flip(QPainter &painter, int h, double xScale) {
    painter.translate(0, h);
    painter.scale(xScale, -1);
}

zuv::gui::TextAttributes labelAttributes() {
    zuv::gui::TextAttributes attributes;
    attributes.font = QFont("DejaVu Sans", 9);
    attributes.color = Qt::black;
    return attributes;
}

} // namespace

TEST(LogGraphDrawing, SpreadOfThreeSlicesIsLabelledWithItsSmallestAndLargestValues) {
    auto profile = valueProfile({5, 9, 2}, {});
    ASSERT_EQ(profile->sliceCount(), 3u);
    ASSERT_EQ(profile->searches()->sliceMaximum, 9u);

    const int h = 120;
    QPen path(Qt::black, 1);
    path.setCosmetic(true);
    QImage drawn = blank(200, h);
    {
        QPainter painter(&drawn);
        flip(painter, h, 20);
        zuv::loggraph::drawRangesFromSlice(*profile, painter, 0, 2, path, 0, 10, 90, Qt::blue, labelAttributes());
    }

    // The same picture drawn by hand in device pixels: the smallest value 2
    // is at slice 2 (x 2.5, y floor(2/9 × 90) + 10.5 = 30.5), the largest 9
    // at slice 1 (x 1.5, y 100.5); the connector runs level by floor(1/2) = 0,
    // then up, then across.
    const QPointF smallest(2.5 * 20, h - 30.5), largest(1.5 * 20, h - 100.5);
    QImage expected = blank(200, h);
    {
        QPainter painter(&expected);
        QPen pen(Qt::blue, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        const QPointF connector[4] = {smallest, smallest, QPointF(smallest.x(), largest.y()), largest};
        painter.drawPolyline(connector, 4);
        const auto attributes = labelAttributes();
        const double descent = QFontMetricsF(attributes.font).descent();
        painter.setFont(attributes.font);
        painter.setPen(attributes.color);
        painter.drawText(QPointF(smallest.x(), smallest.y() - descent), "2");
        painter.drawText(QPointF(largest.x(), largest.y() - descent), "9 (+7)");
    }
    EXPECT_EQ(drawn, expected);
    // and the picture holds text and the connector's colour at all
    EXPECT_EQ(drawn.pixelColor(50, 60), QColor(Qt::blue));
    EXPECT_NE(drawn, blank(200, h));

    // a spread within one slice is not drawn
    QImage single = blank(200, h);
    {
        QPainter painter(&single);
        flip(painter, h, 20);
        zuv::loggraph::drawRangesFromSlice(*profile, painter, 1, 1, path, 0, 10, 90, Qt::blue, labelAttributes());
    }
    EXPECT_EQ(single, blank(200, h));
}

TEST(LogGraphDrawing, BarsFollowRowZero) {
    auto profile = valueProfile({3, 9, 6}, {});
    const int h = 100;
    QPen path(Qt::black, 1);
    path.setCosmetic(true);
    const auto draw = [&] {
        QImage image = blank(60, h);
        QPainter painter(&image);
        flip(painter, h, 10);
        zuv::loggraph::drawSlicesWithPath(*profile, painter, path, 0.5, 0, 90);
        painter.end();
        return image;
    };
    QImage bars = draw();
    // slice 1 (value 9 of 9) is a red bar 90 high at x 15; slice 0 (3) is 30 high at x 5
    const QColor red(255, 0, 0);
    EXPECT_EQ(bars.pixelColor(15, h - 85), red);
    EXPECT_EQ(bars.pixelColor(5, h - 25), red);
    EXPECT_EQ(bars.pixelColor(5, h - 40), QColor(Qt::white));
    profile->setSummary(0, false);
    profile->createSlicesWithDuration(1, 0);
    EXPECT_EQ(draw(), blank(60, h));
}

TEST(LogGraphDrawing, UnderlayFillsEverySecondDayButNeverTheLast) {
    // hour slices from noon of the 1st to noon of the 3rd: days of 12, 24 and 13 slices
    auto three = profileOf("2014-03-01 12:00:00 n=1\n2014-03-03 12:00:00 n=1\n", {}, 3600);
    ASSERT_EQ(three->sliceCount(), 49u);
    const auto draw = [](const ZUVLogProfile &profile) {
        QImage image = blank(int(profile.sliceCount()), 20);
        QPainter painter(&image);
        flip(painter, 20, 1);
        zuv::loggraph::drawWeekdaysUnderlayFrom(profile, painter, 0, 0, 20, Qt::gray);
        painter.end();
        return image;
    };
    QImage image = draw(*three);
    std::string row;
    for (int x = 0; x < image.width(); ++x) row += image.pixelColor(x, 10) == QColor(Qt::gray) ? '#' : '.';
    EXPECT_EQ(row, std::string(12, '.') + std::string(24, '#') + std::string(13, '.'));

    // four days: the fourth is the last, so again only the second is filled
    auto four = profileOf("2014-03-01 12:00:00 n=1\n2014-03-04 12:00:00 n=1\n", {}, 3600);
    image = draw(*four);
    row.clear();
    for (int x = 0; x < image.width(); ++x) row += image.pixelColor(x, 10) == QColor(Qt::gray) ? '#' : '.';
    EXPECT_EQ(row, std::string(12, '.') + std::string(24, '#') + std::string(24 + 13, '.'));
}

TEST(LogGraphDrawing, OverlayNamesEveryDayButTheLast) {
    auto profile = profileOf("2014-03-01 12:00:00 n=1\n2014-03-03 12:00:00 n=1\n", {}, 3600);
    const auto names = ZUVLogProfile::weekdaySymbols(0);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(ZUVLogProfile::weekdaySymbols(2).size(), 7u);
    EXPECT_EQ(profile->slices()[0].weekday, 7); // 1 March 2014 was a Saturday
    QImage image = blank(200, 40);
    {
        QPainter painter(&image);
        flip(painter, 40, 1);
        zuv::loggraph::drawWeekdaysOverlayFrom(*profile, painter, 0, 0, 40, Qt::yellow, labelAttributes(), 3);
    }
    EXPECT_EQ(image, blank(200, 40)); // mode 3 draws nothing
    {
        QPainter painter(&image);
        flip(painter, 40, 1);
        zuv::loggraph::drawWeekdaysOverlayFrom(*profile, painter, 0, 0, 40, Qt::yellow, labelAttributes(), 1);
    }
    // the strip runs 49 points along the bottom, 10 high
    EXPECT_EQ(image.pixelColor(48, 35), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(49, 35), QColor(Qt::white));
    bool textAboveStrip = false;
    for (int x = 0; x < 60; ++x)
        for (int y = 10; y < 29; ++y) textAboveStrip |= image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(textAboveStrip);
}
