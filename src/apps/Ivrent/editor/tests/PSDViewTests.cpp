// The layered image's preview on Qt's offscreen platform, over documents of the tests' own writer.
#include "apps/Ivrent/editor/CanvasGeometry.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/editor/PSDView.h"
#include "platform/media/testsupport/ZUVPSDWriter.h"

#include <QImage>

#include <gtest/gtest.h>

using zuv::test::PSDTestDocument;
using zuv::test::solidLayer;

namespace {

PSDLayerImporter::Ptr importerOf(const PSDTestDocument &doc) {
    const std::string bytes = zuv::test::writePSD(doc);
    return PSDLayerImporter::layerImporterWithData(zuv::Value::Data(bytes.begin(), bytes.end()), false);
}

QImage picture(PSDView &view) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(PSDView, AWideImageIsScaledToFitAtTheBottomAndLayersBlendByTheirOpacity) {
    PSDTestDocument doc(1920, 1080);
    // The first layer is on top: red at half opacity over the left half, over a blue background layer.
    // (The file lists its layers bottom first.)
    doc.layers.push_back(solidLayer("Background", 0, 0, 1920, 1080, {0, 0, 255, 255}));
    doc.layers.push_back(solidLayer("Half", 0, 0, 960, 1080, {255, 0, 0, 255}, 0, 128));
    auto importer = importerOf(doc);
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->layerCount(), 2u);
    const auto placement = ivrent::canvas::layeredImagePlacement(*importer, {480, 480});
    EXPECT_FLOAT_EQ(placement.scale, 0.25f);
    ASSERT_EQ(placement.layers.size(), 2u);
    EXPECT_EQ(placement.layers[0].layer, 1u);
    EXPECT_EQ(placement.layers[0].rect, (ivrent::canvas::Rect{0, 0, 480, 270}));

    PSDView view;
    view.resize(480, 480);
    view.setImporter(importer);
    const QImage image = picture(view);
    // 480 x 270 at the bottom; nothing above.
    EXPECT_EQ(qAlpha(image.pixel(300, 100)), 0);
    EXPECT_EQ(qAlpha(image.pixel(300, 209)), 0);
    EXPECT_EQ(image.pixel(300, 211), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(479, 479), qRgb(0, 0, 255));
    // Half red over blue.
    const QRgb blended = image.pixel(100, 400);
    EXPECT_NEAR(qRed(blended), 128, 3);
    EXPECT_NEAR(qBlue(blended), 127, 3);
    EXPECT_EQ(qGreen(blended), 0);

    // Hiding a layer redraws without it; no importer, no picture.
    importer->layers()[0]->setVisible(false);
    EXPECT_EQ(picture(view).pixel(100, 400), qRgb(0, 0, 255));
    view.setImporter(nullptr);
    EXPECT_EQ(qAlpha(picture(view).pixel(100, 400)), 0);
    EXPECT_TRUE(NotificationHelper::keyValueRegistry().isDictionary());
}
