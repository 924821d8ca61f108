// The designer's import of layered Photoshop documents, on documents made by
// the tests' own writer.
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/PSDLayerImporter.h"
#include "platform/media/testsupport/ZUVPSDWriter.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>

using zuv::Value;
using zuv::test::PSDTestDocument;
using zuv::test::PSDTestLayer;
using zuv::test::solidLayer;
using zuv::test::solidRGBA;
using zuv::test::writePSD;

namespace {

using Colour = std::array<uint8_t, 4>; // red, green, blue, alpha

// The importer takes bytes, so the written string is copied byte for byte.
Value::Data bytesOf(const PSDTestDocument &doc) {
    const std::string bytes = writePSD(doc);
    return Value::Data(bytes.begin(), bytes.end());
}

// The pixel at (x, y) from the top-left corner as red, green, blue, alpha.
Colour pixel(const zuv::Image &image, int x, int y) {
    // Pixels lie row by row from the top, four bytes each in the order blue, green, red, alpha,
    // without padding between rows. In an image 10 wide, (5, 5) starts at byte (5 * 10 + 5) * 4 =
    // 220. The coordinates are not checked and must lie inside the image.
    const uint8_t *p = &image.bgra[size_t((y * image.width + x) * 4)];
    return {p[2], p[1], p[0], p[3]};
}

// Compares channel by channel, so a failure names the one that is off. Tolerance 0 asks for
// equality; 1 or 2 leaves room for rounding in the blend or the alpha conversion.
void expectNear(const Colour &actual, const Colour &expected, int tolerance, const std::string &where) {
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << where << ", channel " << c;
}

// Keeps the new value of each change in order, so a test can check both how often it was called
// and with what.
struct Listener : zuv::KeyValueObject {
    std::vector<Value> heard;
    void observeValueForKeyPath(const std::string &, KeyValueObject &, const zuv::KeyValueChange &change,
                                void *) override {
        heard.push_back(change.newValue);
    }
};

// With no layer section, only the merged picture remains, and it becomes a single opaque, visible
// layer. It fills the canvas, so its origin is (0, 0) whichever edge is counted from: 6 - 0 - 6 =
// 0 from the bottom.
TEST(PSDLayerImporter, ADocumentWithoutLayerRecordsIsOneLayerOfTheWholeImage) {
    PSDTestDocument doc(8, 6);
    doc.writeLayerSection = false;
    doc.mergedRGBA = solidRGBA(8, 6, 10, 20, 30, 255);
    for (bool flipped : {false, true}) {
        auto importer = PSDLayerImporter::layerImporterWithData(bytesOf(doc), flipped);
        ASSERT_TRUE(importer);
        EXPECT_EQ(importer->PSDImageSize(), (PSDLayerImporter::Size{8, 6}));
        ASSERT_EQ(importer->layerCount(), 1u);
        const PSDLayer &layer = *importer->layers()[0];
        EXPECT_EQ(layer.name(), "Layer");
        EXPECT_EQ(layer.origin(), (PSDLayer::Point{0, 0}));
        EXPECT_EQ(layer.opacity(), 1.0f);
        EXPECT_TRUE(layer.visible());
        ASSERT_EQ(layer.image().width, 8);
        ASSERT_EQ(layer.image().height, 6);
        // The last pixel, at the right end of the bottom row, shows that the picture was filled to
        // its end.
        EXPECT_EQ(pixel(layer.image(), 7, 5), (Colour{10, 20, 30, 255}));
    }
}

TEST(PSDLayerImporter, LayersComeTopFirstWithTheirNamesAndTheVisibilityOfTheirFlags) {
    // Neither 2 nor 8 alone hides a layer. The hidden cases have 8 together with 2 (10 = 8 + 2, 42
    // = 32 + 8 + 2) or with 16 (24 = 16 + 8), while 40 = 32 + 8 stays visible. A test of one bit
    // alone would fail some of these.
    const std::vector<std::pair<uint8_t, bool>> cases{{0, true},   {2, true},   {8, true},  {40, true},
                                                      {10, false}, {24, false}, {42, false}};
    PSDTestDocument doc(4, 4);
    for (const auto &[flags, visible] : cases)
        doc.layers.push_back(
            solidLayer("Ebene " + std::to_string(flags) + " – Über", 0, 0, 2, 2, {0, 255, 0, 255}, flags));
    // One layer is packed with PackBits, so its pixels and those of the other layers must come out
    // the same from one document.
    doc.layers.front().packBits = true;
    auto importer = PSDLayerImporter::layerImporterWithData(bytesOf(doc), false);
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->layerCount(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // The document lists its layers from the bottom up and the importer from the top down, so
        // the index is mirrored: layer 0 is the last case, flags 42.
        const auto &[flags, visible] = cases[cases.size() - 1 - i];
        const PSDLayer &layer = *importer->layers()[i];
        EXPECT_EQ(layer.name(), "Ebene " + std::to_string(flags) + " – Über");
        EXPECT_EQ(layer.visible(), visible) << "flags " << int(flags);
        EXPECT_EQ(pixel(layer.image(), 1, 1), (Colour{0, 255, 0, 255}));
    }
    EXPECT_FALSE(importer->allLayersVisible());
    for (const PSDLayer::Ptr &layer : importer->layers())
        layer->setVisible(true);
    EXPECT_TRUE(importer->allLayersVisible());
}

// The layer "Half" starts 50 rows below the top and is 100 high on a canvas of 600. Counted from
// the bottom, its origin is 600 - 50 - 100 = 450; flipped, it is the 50 from the top. "Full", one
// row high at the top, gives 600 - 0 - 1 = 599 or 0.
TEST(PSDLayerImporter, OriginsCountFromEitherEdgeAndOpacityIsTheByteOver255) {
    PSDTestDocument doc(20, 600);
    doc.layers.push_back(solidLayer("Half", 7, 50, 3, 100, {255, 0, 0, 255}, 0, 128));
    doc.layers.push_back(solidLayer("Full", 2, 0, 1, 1, {255, 0, 0, 255}, 0, 255));
    for (const auto &[flipped, y] : {std::pair{false, 450.0f}, std::pair{true, 50.0f}}) {
        auto importer = PSDLayerImporter::layerImporterWithData(bytesOf(doc), flipped);
        ASSERT_TRUE(importer);
        EXPECT_EQ(importer->flippedCoordinates(), flipped);
        ASSERT_EQ(importer->layerCount(), 2u);
        // "Half" was added first, so it is the lower layer and comes second here.
        EXPECT_EQ(importer->layers()[1]->origin(), (PSDLayer::Point{7, y}));
        // 128 / 255 is about 0.50196, which the tolerance tells apart from an exact half.
        EXPECT_NEAR(importer->layers()[1]->opacity(), 0.502f, 0.0005f);
        EXPECT_EQ(importer->layers()[0]->opacity(), 1.0f);
        EXPECT_EQ(importer->layers()[0]->origin(), (PSDLayer::Point{2, flipped ? 0.0f : 599.0f}));
    }
}

// The colour must come back undimmed by the alpha: 200, 100, 40 at alpha 128. Premultiplied, the
// same pixel would be about 100, 50, 20, far outside the tolerance of 2.
TEST(PSDLayerImporter, LayerPicturesHaveStraightAlpha) {
    PSDTestDocument doc(4, 4);
    doc.layers.push_back(solidLayer("Glass", 0, 0, 3, 2, {200, 100, 40, 128}));
    doc.layers.back().packBits = true;
    auto importer = PSDLayerImporter::layerImporterWithData(bytesOf(doc), false);
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->layerCount(), 1u);
    expectNear(pixel(importer->layers()[0]->image(), 2, 1), {200, 100, 40, 128}, 2, "glass");
}

// Red covers columns and rows 0 to 5 and blue 4 to 9, so they overlap only at 4 and 5. The sampled
// points take red alone, the overlap, blue alone and the two bare corners.
TEST(PSDLayerImporter, TheCombinedImageDrawsTheVisibleLayersAtTheirPlacesFirstOnTop) {
    PSDTestDocument doc(10, 10);
    doc.layers.push_back(solidLayer("Red", 0, 0, 6, 6, {255, 0, 0, 255}));
    // Flags 10 hide this layer. It covers the whole canvas, so if it were drawn, green would show
    // in the corners that must stay empty.
    doc.layers.push_back(solidLayer("Hidden green", 0, 0, 10, 10, {0, 255, 0, 255}, 10));
    doc.layers.push_back(solidLayer("Blue", 4, 4, 6, 6, {0, 0, 255, 255}, 0, 128));
    // The combined image is the document as it looks, whichever way the importer counts origins.
    for (bool flipped : {false, true}) {
        auto importer = PSDLayerImporter::layerImporterWithData(bytesOf(doc), flipped);
        ASSERT_TRUE(importer);
        const zuv::Image combined = importer->combinedImageOfVisibleLayers();
        ASSERT_EQ(combined.width, 10);
        ASSERT_EQ(combined.height, 10);
        const std::string how = flipped ? "flipped" : "not flipped";
        // Also catches a picture drawn upside down: red would then fill rows 4 to 9, leaving (1,
        // 1) empty and colouring (1, 8).
        expectNear(pixel(combined, 1, 1), {255, 0, 0, 255}, 0, how + ": red alone");
        // Blue at 128 of 255 lets 127 of the red through, and the opaque red below keeps the alpha
        // at 255.
        expectNear(pixel(combined, 5, 5), {127, 0, 128, 255}, 1, how + ": blue at half over red");
        // Over nothing, the colour stays full blue and only the alpha drops to 128, since the
        // combined image has straight alpha too.
        expectNear(pixel(combined, 8, 8), {0, 0, 255, 128}, 1, how + ": blue at half alone");
        expectNear(pixel(combined, 8, 1), {0, 0, 0, 0}, 0, how + ": nothing");
        expectNear(pixel(combined, 1, 8), {0, 0, 0, 0}, 0, how + ": nothing");

        // With every layer hidden the result is still a 10 by 10 image, fully transparent, not an
        // empty one.
        for (const PSDLayer::Ptr &layer : importer->layers())
            layer->setVisible(false);
        const zuv::Image none = importer->combinedImageOfVisibleLayers();
        ASSERT_EQ(none.width, 10);
        ASSERT_EQ(none.height, 10);
        EXPECT_TRUE(std::all_of(none.bgra.begin(), none.bgra.end(), [](uint8_t b) { return b == 0; })) << how;
    }
}

TEST(PSDLayerImporter, ReadsFilesButNotFoldersMissingFilesOrEmptyBytes) {
    zuv::test::TempFolder temp;
    PSDTestDocument doc(6, 4);
    doc.layers.push_back(solidLayer("Title", 1, 1, 2, 2, {255, 255, 255, 255}));
    doc.layers.push_back(solidLayer("Logo", 3, 1, 2, 2, {255, 255, 255, 255}));
    ASSERT_TRUE(zuv::test::writeFile(temp.file("Title Card.psd"), writePSD(doc)));

    // A folder, a missing file and empty bytes give no importer at all, so callers must check the
    // pointer before using it.
    EXPECT_FALSE(PSDLayerImporter::layerImporterWithPath(temp.path(), false));
    EXPECT_FALSE(PSDLayerImporter::layerImporterWithPath(temp.file("missing.psd"), false));
    EXPECT_FALSE(PSDLayerImporter::layerImporterWithData({}, false));

    auto importer = PSDLayerImporter::layerImporterWithPath(temp.file("Title Card.psd"), true);
    ASSERT_TRUE(importer);
    EXPECT_EQ(importer->path(), temp.file("Title Card.psd"));
    // The name drops both the folder and the extension.
    EXPECT_EQ(importer->filename(), "Title Card");
    EXPECT_TRUE(importer->flippedCoordinates());
    EXPECT_EQ(importer->layerCount(), 2u);

    // Bytes that are no document this reader reads give an importer without layers or size.
    PSDTestDocument deep(6, 4);
    deep.depth = 16;
    // Here the pointer is set although nothing was read, so a caller learns of the failure only
    // from the layer count or the size.
    for (const Value::Data &bytes : {Value::Data{'n', 'o', 'n', 'e'}, bytesOf(deep)}) {
        auto empty = PSDLayerImporter::layerImporterWithData(bytes, false);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->layerCount(), 0u);
        EXPECT_EQ(empty->PSDImageSize(), (PSDLayerImporter::Size{0, 0}));
        // True because there is no layer that could be hidden.
        EXPECT_TRUE(empty->allLayersVisible());
        EXPECT_TRUE(empty->combinedImageOfVisibleLayers().empty());
        EXPECT_EQ(empty->filename(), "");
    }
}

TEST(PSDLayerImporter, VisibilityIsObservableAndBothDescribeThemselves) {
    PSDTestDocument doc(20, 600);
    doc.layers.push_back(solidLayer("Top", 7, 50, 3, 100, {255, 0, 0, 255}, 0, 128));
    auto importer = PSDLayerImporter::layerImporterWithData(bytesOf(doc), false);
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->layerCount(), 1u);
    PSDLayer &layer = *importer->layers()[0];

    Listener listener;
    NotificationHelper::addObserver(listener, "visible", zuv::KeyValueObservingOptionNew, nullptr, layer);
    layer.setVisible(false);
    // Removed before the second change, so only the first one, to false, may be heard.
    NotificationHelper::removeObserver(listener, "visible", layer);
    layer.setVisible(true);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0], Value(false));

    // Hidden again, because the text expected below ends in "No".
    layer.setVisible(false);
    const std::string layerText = layer.description();
    EXPECT_TRUE(std::regex_match(
        layerText,
        std::regex(R"(<PSDLayer: 0x[0-9a-f]+> name: Top, origin: \{7, 450\}, opacity: 0.50 is visible: No)")))
        << layerText;
    const std::string importerText = importer->description();
    // The layer's own text is placed inside this pattern, so its braces, brackets and dots are
    // first escaped: {7, 450} becomes \{7, 450\}. Unescaped, they would be read as pattern syntax.
    // The path is (null) because the importer was made from bytes.
    EXPECT_TRUE(std::regex_match(
        importerText,
        std::regex(R"(<PSDLayerImporter: 0x[0-9a-f]+> path: \(null\), layer count: 1, layers:\n)"
                   R"(\(\n    )" +
                   std::regex_replace(layerText, std::regex(R"([{}().])"), R"(\$&)") + R"(\n\))")))
        << importerText;
}

} // namespace
