// The kit's table cells: the label plate, the icon's place and the text's
// frame, the cell size, the two-line cell's heading and info line, and the
// outline text cells' shared text height.
#include "guikit/ZUVTableCells.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage cellPicture(const std::function<void(QPainter &)> &draw, QSize size = {220, 60}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// Pixels with any ink in the rect.
int inked(const QImage &image, const QRect &rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

TEST(ImageAndTextCellTest, LabelPlate) {
    const QRectF frame(0, 0, 200, 20);
    const QString text = "Ab";
    struct Case {
        QColor color;
        bool highlighted, ignoreHighlight;
        bool plateAtFarEnd;
    };
    for (const Case &c : std::vector<Case>{{Qt::red, false, false, true},
                                           {Qt::red, true, false, false},
                                           {Qt::red, true, true, true},
                                           {Qt::transparent, false, false, false}}) {
        ZUVImageAndTextCell cell;
        cell.labelColor = c.color;
        cell.labelTransparency = 0.13f;
        cell.ignoreHighlight = c.ignoreHighlight;
        const QImage picture =
            cellPicture([&](QPainter &painter) { cell.drawWithFrame(painter, frame, text, c.highlighted); });
        EXPECT_EQ(qAlpha(picture.pixel(150, 10)) > 0, c.plateAtFarEnd) << c.highlighted << c.ignoreHighlight;
        EXPECT_EQ(qAlpha(picture.pixel(195, 10)) > 0, c.plateAtFarEnd);
        if (c.color.alpha() == 0) continue;
        // The plate's start: the label colour at the transparency.
        const QColor start = picture.pixelColor(1, 10);
        EXPECT_NEAR(start.alphaF(), 0.13, 0.02);
        const auto plate = cell.layout(text, c.highlighted, QImage()).plateRect(frame);
        ASSERT_TRUE(plate);
        const double hugging = QFontMetricsF(cell.font).horizontalAdvance(text) + 10;
        EXPECT_DOUBLE_EQ(plate->width(), c.plateAtFarEnd ? 200 : hugging);
    }
}

TEST(ImageAndTextCellTest, IconAndTextPlaces) {
    ZUVImageAndTextCell cell;
    cell.setHorizontalOffset(2);
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::blue);
    cell.image = icon;
    const QRectF frame(10, 30, 200, 20);
    const QImage picture = cellPicture([&](QPainter &painter) { cell.drawWithFrame(painter, frame, "", false); });
    EXPECT_EQ(picture.pixelColor(15, 32), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(30, 47), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(picture.pixel(14, 32)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(15, 31)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(31, 40)), 0);
    EXPECT_EQ(cell.textFrame(frame, icon).left(), frame.left() + 19);
    // The icon answers the content area; the text does not.
    EXPECT_TRUE(cell.hitsContent({15, 35}, frame, icon));
    EXPECT_FALSE(cell.hitsContent({40, 35}, frame, icon));
}

TEST(ImageAndTextCellTest, CellSizeAddsTheImageColumn) {
    ZUVImageAndTextCell cell;
    EXPECT_DOUBLE_EQ(cell.cellSize("Channel").width(), cell.textFieldCellSize("Channel").width() + 3);
    cell.image = QImage(16, 16, QImage::Format_ARGB32);
    EXPECT_DOUBLE_EQ(cell.cellSize("Channel").width(), cell.textFieldCellSize("Channel").width() + 19);
}

TEST(ExtendedInfoCellTest, HeadingAloneWithoutInfo) {
    ZUVExtendedInfoCell cell;
    cell.heading = "Heading";
    const QRectF frame(0, 0, 220, ZUVExtendedInfoCell::cellHeight());
    const QImage picture = cellPicture([&](QPainter &painter) { cell.drawWithFrame(painter, frame, false); });
    EXPECT_GT(inked(picture, cell.headingRect(frame).toRect()), 0);
    EXPECT_EQ(inked(picture, cell.infoRect(frame).toRect()), 0);
    // Without icons the text spans the whole width.
    EXPECT_EQ(cell.headingRect(frame), QRectF(0, 5, 220, 15));
    cell.info1 = "Info";
    const QImage both = cellPicture([&](QPainter &painter) { cell.drawWithFrame(painter, frame, false); });
    EXPECT_GT(inked(both, cell.infoRect(frame).toRect()), 0);
}

TEST(ExtendedInfoCellTest, HeadingColourHoldsWhenHighlighted) {
    ZUVExtendedInfoCell cell;
    cell.heading = "HHHH";
    cell.headingColor = QColor(0, 200, 0);
    const QRectF frame(0, 0, 220, 40);
    const QImage picture = cellPicture([&](QPainter &painter) { cell.drawWithFrame(painter, frame, true); });
    const QRect heading = cell.headingRect(frame).toRect();
    int green = 0, other = 0;
    for (int y = heading.top(); y <= heading.bottom(); ++y)
        for (int x = heading.left(); x <= heading.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.alpha() == 0) continue;
            (c.green() > c.red() && c.green() > c.blue() ? green : other)++;
        }
    EXPECT_GT(green, 0);
    EXPECT_EQ(other, 0);
}

TEST(OutlineTextFieldCellTest, OneTextHeightForAllCells) {
    ZUVOutlineTextFieldCell first, second;
    QFont font;
    font.setPixelSize(14);
    first.setFont(font);
    const QFontMetricsF metrics(font);
    const double height = std::round(metrics.ascent() + metrics.descent());
    EXPECT_EQ(ZUVOutlineTextFieldCell::fontSize(), height);
    const QRectF frame(0, 10, 100, 30);
    EXPECT_EQ(ZUVOutlineTextFieldCell::interiorFrame(frame).top(), 10 + (30 - height) / 2);
    EXPECT_EQ(ZUVOutlineTextFieldCell::interiorFrame(frame).bottom(), frame.bottom());
}
