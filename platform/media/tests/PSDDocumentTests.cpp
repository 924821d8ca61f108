// The Photoshop document reader, over documents written by the tests' own writer.
#include "platform/media/ZUVPSDDocument.h"
#include "platform/media/testsupport/ZUVPSDWriter.h"

#include <gtest/gtest.h>

using zuv::media::ZUVPSDDocument;
using zuv::test::PSDTestDocument;
using zuv::test::PSDTestLayer;
using zuv::test::solidRGBA;
using zuv::test::writePSD;

namespace {

// The error text and the limits are optional. The length goes along explicitly because the
// documents contain zero bytes.
std::optional<ZUVPSDDocument> readPSD(const std::string &bytes, std::string *error = nullptr,
                                      const ZUVPSDDocument::Limits &limits = {}) {
    return ZUVPSDDocument::read(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), limits, error);
}

// A layer with a pattern: pixel (x, y) is (x, y, x + y, alpha).
PSDTestLayer patterned(const std::string &name, int32_t left, int32_t top, int32_t width, int32_t height,
                       uint8_t alpha, bool packBits) {
    // solidLayer supplies the remaining fields; its pixels are cleared below because the loop
    // appends. The casts wrap: in a layer 300 wide, x = 299 is stored as 43.
    PSDTestLayer layer = zuv::test::solidLayer(name, left, top, width, height);
    layer.packBits = packBits;
    layer.rgba.clear();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            layer.rgba.insert(layer.rgba.end(), {uint8_t(x), uint8_t(y), uint8_t(x + y), alpha});
    return layer;
}

// Layers are listed bottom first, the reverse of the order in which the reader returns them.
// Between them they cover raw and PackBits channels, a layer that starts left of the canvas, and a
// name with a two-byte and a four-byte UTF-8 character, the latter needing a surrogate pair in
// UTF-16.
PSDTestDocument threeLayers() {
    PSDTestDocument doc{300, 200};
    PSDTestLayer bottom = patterned("Background", 0, 0, 300, 200, 255, false);
    PSDTestLayer middle = patterned("Mitte \xC3\xBC \xF0\x9F\x8E\xAC", -10, 50, 40, 100, 255, true);
    middle.opacity = 128;
    middle.flags = 2;
    // The false leaves out the Unicode name, so the reader has only the Pascal name to go by.
    // After the bounds come opacity 255 and flags 10.
    PSDTestLayer top{"Logo", false, 250, 150, 3, 2, 255, 10, true, solidRGBA(3, 2, 255, 0, 0, 255)};
    doc.layers = {bottom, middle, top};
    return doc;
}

} // namespace

TEST(PSDDocument, ReadsLayersTopFirstWithTheirOwnPixelsNamesAndPlaces) {
    std::string error;
    const auto doc = readPSD(writePSD(threeLayers()), &error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->width(), 300);
    EXPECT_EQ(doc->height(), 200);
    ASSERT_EQ(doc->layers().size(), 3u);
    const auto &top = doc->layers()[0], &middle = doc->layers()[1], &bottom = doc->layers()[2];
    EXPECT_EQ(top.name, "Logo"); // the Pascal name without a Unicode one
    EXPECT_EQ(middle.name, "Mitte \xC3\xBC \xF0\x9F\x8E\xAC");
    EXPECT_EQ(bottom.name, "Background");
    EXPECT_EQ(std::tuple(middle.left, middle.top, middle.width, middle.height), std::tuple(-10, 50, 40, 100));
    EXPECT_EQ(std::tuple(top.left, top.top, top.width, top.height), std::tuple(250, 150, 3, 2));
    EXPECT_EQ(std::tuple(middle.opacity, middle.flags, top.flags), std::tuple(128, 2, 10));
    EXPECT_EQ(middle.blendMode, "norm");
    // BGRA, top row first: raw and PackBits channels alike.
    ASSERT_EQ(bottom.bgra.size(), 300u * 200u * 4u);
    ASSERT_EQ(middle.bgra.size(), 40u * 100u * 4u);
    // The pattern gives red 39, green 99 and blue 39 + 99 = 138, which read back in BGRA order as
    // 138, 99, 39.
    const size_t at = (size_t(99) * 40 + 39) * 4; // x 39, y 99
    EXPECT_EQ(std::vector<uint8_t>(middle.bgra.begin() + long(at), middle.bgra.begin() + long(at) + 4),
              (std::vector<uint8_t>{138, 99, 39, 255}));
    // Here blue is 200 + 150 = 350, which wraps to 94, and the expected value is cast in the same
    // way.
    const size_t far = (size_t(150) * 300 + 200) * 4;
    EXPECT_EQ(std::vector<uint8_t>(bottom.bgra.begin() + long(far), bottom.bgra.begin() + long(far) + 4),
              (std::vector<uint8_t>{uint8_t(350), 150, 200, 255}));
    EXPECT_EQ(std::vector<uint8_t>(top.bgra.begin(), top.bgra.begin() + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST(PSDDocument, PixelsArePremultipliedAndGreyDocumentsAreRead) {
    PSDTestDocument doc{4, 4};
    // Colour is scaled by alpha / 255: at alpha 128, 200 becomes 100, 100 becomes 50 and 50
    // becomes 25. The second pixel has alpha 0, so its colour vanishes altogether.
    doc.layers = {PSDTestLayer{"half", true, 0, 0, 2, 1, 255, 0, false, {200, 100, 50, 128, 10, 20, 30, 0}}};
    auto read = readPSD(writePSD(doc));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layers()[0].bgra, (std::vector<uint8_t>{25, 50, 100, 128, 0, 0, 0, 0}));

    PSDTestDocument grey{2, 2};
    // Mode 1 is greyscale. Its single colour channel is repeated in blue, green and red, so 77
    // appears three times and the zeros given for green and blue do not come through.
    grey.mode = 1;
    grey.mergedChannels = 1;
    grey.layers = {PSDTestLayer{"g", true, 0, 0, 1, 1, 255, 0, true, {77, 0, 0, 255}}};
    read = readPSD(writePSD(grey));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layers()[0].bgra, (std::vector<uint8_t>{77, 77, 77, 255}));
}

TEST(PSDDocument, WithoutLayerRecordsTheMergedImageIsTheOneLayer) {
    // Runs all four combinations of raw or PackBits merged data, with the layer section present or
    // left out; the result must be the same.
    for (bool packed : {false, true})
        for (bool section : {false, true}) {
            PSDTestDocument doc{5, 3};
            doc.mergedPackBits = packed;
            doc.writeLayerSection = section;
            doc.mergedRGBA = solidRGBA(5, 3, 10, 20, 30, 255);
            // Pixel 14 is the last of 5 * 3 = 15, and + 3 selects its alpha byte.
            doc.mergedRGBA[4 * 14 + 3] = 0; // the last pixel transparent
            std::string error;
            const auto read = readPSD(writePSD(doc), &error);
            ASSERT_TRUE(read) << error;
            ASSERT_EQ(read->layers().size(), 1u);
            const auto &layer = read->layers()[0];
            // The merged image carries no layer name, so the reader provides this one.
            EXPECT_EQ(layer.name, "Layer");
            EXPECT_EQ(std::tuple(layer.left, layer.top, layer.width, layer.height), std::tuple(0, 0, 5, 3));
            EXPECT_EQ(std::vector<uint8_t>(layer.bgra.begin(), layer.bgra.begin() + 4),
                      (std::vector<uint8_t>{30, 20, 10, 255}));
            EXPECT_EQ(layer.bgra[14 * 4 + 3], 0);
        }
}

TEST(PSDDocument, RefusesWhatItDoesNotReadWithTheReason) {
    // The reason is a fragment to look for in the error text, so the full wording may change
    // around it.
    struct Case {
        const char *what;
        PSDTestDocument doc;
        const char *reason;
    };
    PSDTestDocument psb{2, 2}, deep{2, 2}, cmyk{2, 2};
    // Version 2 marks the large-document format, PSB. The other two documents keep the default
    // version and differ in channel depth and in colour mode, where 4 is CMYK.
    psb.version = 2;
    deep.depth = 16;
    cmyk.mode = 4;
    const Case cases[] = {
        {"PSB", psb, "PSB"}, {"16 bits", deep, "8 bits"}, {"CMYK", cmyk, "RGB and greyscale"}};
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(readPSD(writePSD(c.doc), &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    // The right signature with nothing after it is refused as well.
    EXPECT_FALSE(readPSD("8BPS", &error));
    EXPECT_FALSE(readPSD("GIF89a", &error));
    EXPECT_EQ(error, "not a Photoshop document");
    // Over the pixel limit: refused by the header alone.
    ZUVPSDDocument::Limits small;
    small.maximumPixels = 1000;
    // 40 * 30 = 1200 pixels, more than the 1000 allowed.
    EXPECT_FALSE(readPSD(writePSD(PSDTestDocument{40, 30}), &error, small));
    EXPECT_NE(error.find("larger than the limit"), std::string::npos);
}

TEST(PSDDocument, BrokenLayersAreLeftOutAndBrokenRecordsGiveNoLayers) {
    // Kept undamaged for the loop at the end, which cuts it every 97 bytes, starting with an empty
    // input.
    const std::string good = writePSD(threeLayers());
    PSDTestDocument doc = threeLayers();
    // Out-of-range bounds make one layer unreadable.
    doc.layers[1].left = -40000;
    auto read = readPSD(writePSD(doc));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->layers().size(), 2u);
    EXPECT_EQ(read->layers()[0].name, "Logo");
    EXPECT_EQ(read->layers()[1].name, "Background");
    // The count is of the records in the file, so it still includes the layer that was left out.
    EXPECT_EQ(read->layerRecordCount(), 3u);

    // Damaged channel data: the top layer's first row count made larger than its data.
    doc = threeLayers();
    std::string bytes = writePSD(doc);
    // Every PackBits row of the 3 x 2 logo packs into 2 bytes (a run of 3);
    // find its first channel's row counts (compression 1, then 0x0002 0x0002).
    const std::string counts("\x00\x01\x00\x02\x00\x02", 6);
    // Searching from the end reaches the logo, the last layer in the list, before the data of the
    // layers below it.
    const size_t at = bytes.rfind(counts);
    ASSERT_NE(at, std::string::npos);
    // The offset skips the two compression bytes and the high byte of the first row count, which
    // turns from 2 into 9. Only this layer is lost.
    bytes[at + 3] = 9;
    read = readPSD(bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->layers().size(), 2u);
    EXPECT_EQ(read->layers()[0].name, "Mitte \xC3\xBC \xF0\x9F\x8E\xAC");

    // A Unicode name longer than its block: no layers at all.
    doc = threeLayers();
    bytes = writePSD(doc);
    const size_t luni = bytes.find("luni");
    ASSERT_NE(luni, std::string::npos);
    // Four bytes of key and four of block length come before the count, so this is its highest
    // byte. The name now claims more than two billion units.
    bytes[luni + 8] = 0x7F; // the name's unit count
    read = readPSD(bytes);
    ASSERT_TRUE(read);
    // The document itself is still read, but with an empty list: the merged image stands in only
    // where there are no layer records, not where they are broken.
    EXPECT_TRUE(read->layers().empty());

    // Every truncation of a good document is read or refused, never past its end.
    for (size_t length = 0; length < good.size(); length += 97)
        readPSD(good.substr(0, length));
}
