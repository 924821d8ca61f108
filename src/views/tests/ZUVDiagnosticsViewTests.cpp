// The timing view: its text, its ring of 1024 samples and the bars it draws.
#include "views/ZUVDiagnosticsView.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The height of the bar drawn in column x (light grey pixels from the bottom up).
int barHeight(const QImage &image, int x) {
    int height = 0;
    // The test of y comes before pixel(), so a bar that fills its column ends the loop without
    // reading above the image.
    for (int y = image.height() - 1; y >= 0 && image.pixel(x, y) == qRgb(211, 211, 211); --y) ++height;
    return height;
}

QImage drawn(ZUVDiagnosticsView &view) {
    QImage image(view.size(), QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, and leftovers could count as bars.
    image.fill(Qt::black);
    view.render(&image);
    return image;
}

} // namespace

TEST(DiagnosticsView, WithoutSamplesItShowsZerosAndNoBars) {
    ZUVDiagnosticsView view;
    view.setTitle("Render");
    view.resize(100, 60);
    EXPECT_EQ(view.text(), "Render: Average 0, Maximum 0");
    const QImage image = drawn(view);
    for (int x = 0; x < 100; ++x) EXPECT_EQ(barHeight(image, x), 0) << x;
}

TEST(DiagnosticsView, WithMoreThan1024SamplesTheBarsShowTheLatestOldestOnTheLeft) {
    ZUVDiagnosticsView view;
    view.setTitle("Output Frame");
    view.resize(200, 60);
    for (int i = 0; i < 1024; ++i) view.addSample(100);
    for (int i = 0; i < 50; ++i) view.addSample(uint32_t(1 + i)); // rising, the last 50
    EXPECT_EQ(view.totalSamples(), 1074u);
    EXPECT_EQ(view.maximumTime(), 100u);
    // The expected average is taken over all 1074 samples: 1 to 50 add up to 1275, and 103675 /
    // 1074 in whole numbers is 96.
    EXPECT_EQ(view.text(), QString("Output Frame: Average %1, Maximum 100").arg((102400 + 1275) / 1074));
    const QImage image = drawn(view);
    const int full = barHeight(image, 0);
    EXPECT_GT(full, 20);
    // The 200 columns show the latest 200 samples: columns 0 to 149 hold 100s, columns 150 to 199
    // the values 1 to 50.
    EXPECT_EQ(barHeight(image, 149), full);
    EXPECT_LT(barHeight(image, 150), full / 10);
    EXPECT_LE(barHeight(image, 150), barHeight(image, 175));
    EXPECT_LE(barHeight(image, 175), barHeight(image, 199));
    // Bars scale with the maximum, so 50 against 100 gives half the height.
    EXPECT_EQ(barHeight(image, 199), full / 2);
    view.reset();
    EXPECT_EQ(view.text(), "Output Frame: Average 0, Maximum 0");
    EXPECT_EQ(barHeight(drawn(view), 0), 0);
}

TEST(DiagnosticsView, BeforeTheRingIsFullTheBarsStartAtTheFirstSample) {
    ZUVDiagnosticsView view;
    for (uint32_t i = 1; i <= 3; ++i) view.addSample(i);
    // Places beyond the three samples are filled with 0 at the end.
    EXPECT_EQ(view.shownSamples(5), (std::vector<uint32_t>{1, 2, 3, 0, 0}));
}
