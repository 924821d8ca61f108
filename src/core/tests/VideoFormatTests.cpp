/*
 * Checks the video format table, frame-rate indexes, the timecode rate, audio sample counts per
 * video frame, and the reading of atom containers. A format name gives a code, which the property
 * getters, the description calls and the timecode setter take. The timecode rate belongs to no
 * object: the setter changes it for later readers, so the checks in that test depend on their
 * order. Many outputs are preset to marker values to show that failed calls leave them alone. Atom
 * references keep their container alive and have to be freed.
 */
#include "core/tests/CallerErrorExpectations.h"
#include "core/cs/ZUVCSAudioFormat.h"
#include "core/cs/ZUVCSQTAtom.h"
#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCSVideoFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The first character lands in the top byte, so "2vuy" becomes 0x32767579; a code of three letters
// needs a trailing space, as in "raw ".
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}
} // namespace

// Goes from name to code and back, reads the properties, then looks the format up by size, rate
// and pixel format. Interlacing and aspect ratios are not part of that search, so "SD NTSC
// Widescreen" comes back as "SD NTSC".
TEST(VideoFormat, NamesAndPropertiesAgree) {
    struct Case {
        const char *name;
        int32_t width, height, rate, interlace, frameAspect, pixelAspect, pixelFormat;
        const char *matched; // the first format in the table with the same six matched properties
    } cases[] = {
        {"SD PAL", 720, 576, 2, 0, 1, ZUVCSPixelAspect_PAL4x3, 0, "SD PAL"},
        {"SD NTSC Widescreen", 720, 486, 3, 1, 2, ZUVCSPixelAspect_NTSC16x9, 0, "SD NTSC"},
        {"HD 1080i29.97", 1920, 1080, 3, 0, 2, ZUVCSPixelAspect_Square, 0, "HD 1080i29.97"},
        {"HD 720p59.94 10-bit", 1280, 720, 6, 2, 2, ZUVCSPixelAspect_Square, 1, "HD 720p59.94 10-bit"},
        {"4K p59.94 RGB", 4096, 2160, 6, 2, 2, ZUVCSPixelAspect_Square, 2, "4K p59.94 RGB"},
    };
    for (const auto &c : cases) {
        ZUVCSVideoFormat format = 0;
        ASSERT_EQ(zuvCSVideoFormat_getFormatForName(c.name, &format), ZUVPLUGIN_NOERR) << c.name;
        const char *name = nullptr;
        ASSERT_EQ(zuvCSVideoFormat_getName(format, &name), ZUVPLUGIN_NOERR);
        EXPECT_STREQ(name, c.name);
        int32_t v = -1;
        // The comma operator runs the getter and then yields v, so one expression calls and
        // compares; the outer parentheses keep the macro from seeing an extra argument. v carries
        // over from getter to getter, and -1 is its value before the first.
        EXPECT_EQ((zuvCSVideoFormat_getNativeWidth(format, &v), v), c.width) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getNativeHeight(format, &v), v), c.height) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getDisplayWidth(format, &v), v), c.width) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getDisplayHeight(format, &v), v), c.height) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getFrameRate(format, &v), v), c.rate) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getInterlaceMode(format, &v), v), c.interlace) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getFrameAspectRatio(format, &v), v), c.frameAspect) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getPixelAspectRatio(format, &v), v), c.pixelAspect) << c.name;
        EXPECT_EQ((zuvCSVideoFormat_getPixelFormat(format, &v), v), c.pixelFormat) << c.name;

        ZUVCSVideoFormat matched = 0;
        ASSERT_EQ(zuvCSVideoFormat_matchFormat(c.width, c.height, c.width, c.height, c.rate, c.pixelFormat, &matched),
                  ZUVPLUGIN_NOERR);
        ASSERT_EQ(zuvCSVideoFormat_getName(matched, &name), ZUVPLUGIN_NOERR);
        EXPECT_STREQ(name, c.matched);
    }
}

TEST(VideoFormat, UnknownCodesNamesAndPropertiesFailAndLeaveOutputsAlone) {
    int32_t value = 77;
    const char *name = "untouched";
    ZUVCSVideoFormatDescription description;
    // The outputs are shared by the whole loop and checked once after it, so a write by one
    // failing code would show.
    for (ZUVCSVideoFormat code : {0u, 39u, 100u, 139u, 239u, 301u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(ZUV_FAILED(zuvCSVideoFormat_getNativeWidth(code, &value))) << code;
        EXPECT_TRUE(ZUV_FAILED(zuvCSVideoFormat_getName(code, &name))) << code;
        EXPECT_TRUE(ZUV_FAILED(zuvCSVideoFormat_getDescription(code, &description))) << code;
    }
    EXPECT_EQ(value, 77);
    EXPECT_STREQ(name, "untouched");
    ZUVCSVideoFormat format = 12345;
    EXPECT_TRUE(ZUV_FAILED(zuvCSVideoFormat_getFormatForName("hd 1080i25", &format))) << "names are case-sensitive";
    EXPECT_TRUE(ZUV_FAILED(zuvCSVideoFormat_matchFormat(1920, 1080, 1920, 1080, 2, 3, &format)));
    EXPECT_EQ(zuvCSVideoFormat_matchFormat(1920, 1080, 1920, 1080, 1, 0, &format), ZUVPLUGIN_NOERR);
    // The successful match has overwritten the marker, so it is set again before the next failure.
    // A native height of 1088 with a display height of 1080 must not match.
    format = 12345;
    EXPECT_TRUE(ZUV_FAILED(zuvCSVideoFormat_matchFormat(1920, 1088, 1920, 1080, 2, 0, &format)));
    EXPECT_EQ(format, 12345u);
    EXPECT_CALLER_ERROR(zuvCSVideoFormat_getNativeWidth(1, nullptr), "outValue");
}

TEST(VideoFormat, DescriptionSizesFramesAndImageDescriptionCarriesTheSize) {
    ZUVCSVideoFormat format = 0;
    ASSERT_EQ(zuvCSVideoFormat_getFormatForName("HD 1080i25 10-bit", &format), ZUVPLUGIN_NOERR);
    ZUVCSVideoFormatDescription d;
    ASSERT_EQ(zuvCSVideoFormat_getDescription(format, &d), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(d.name, "HD 1080i25 10-bit");
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    EXPECT_EQ(d.pixelFormat, ZUVCSVideoPixelFormat_v210);
    // v210 packs 6 pixels into 16 bytes, so a row of 1920 takes 1920 / 6 * 16 = 5120 bytes.
    EXPECT_EQ(d.frameBytes / d.rows, 5120);
    EXPECT_EQ(d.fourCC, fourCC("v210"));

    ASSERT_EQ(zuvCSVideoFormat_getFormatForName("SD NTSC RGB", &format), ZUVPLUGIN_NOERR);
    ZUVCSImageDescription image;
    ASSERT_EQ(zuvCSVideoFormat_getImageDescription(format, &image), ZUVPLUGIN_NOERR);
    // Reading the raw bytes pins down the layout as well as the values: width is a 16-bit number
    // at offset 32 and height one at offset 34.
    uint8_t bytes[86];
    std::memcpy(bytes, &image, sizeof bytes);
    int16_t width, height;
    std::memcpy(&width, bytes + 32, 2);
    std::memcpy(&height, bytes + 34, 2);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 486);
    EXPECT_EQ(image.idSize, 86);
    EXPECT_EQ(image.cType, fourCC("raw "));
    EXPECT_EQ(image.depth, 32);
    // The name is stored with its length in the first byte and the characters after it, here 11
    // and "SD NTSC RGB".
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(image.name + 1), image.name[0]), "SD NTSC RGB");
}

// Frame rates are known by an index from 0 to 7. The integer form is the whole part of the rate,
// so 29 means 29.97 and 30 means 30. The float lookup must accept both the rounded 23.98 and the
// exact 24000/1001, about 23.976, as index 0.
TEST(VideoFormat, FrameRateConversions) {
    struct Case {
        int32_t integer;
        float real;
        int32_t index;
        double exact;
    } cases[] = {{23, 23.98f, 0, 24000.0 / 1001}, {24, 24.0f, 1, 24}, {25, 25.0f, 2, 25},
                 {29, 29.97f, 3, 30000.0 / 1001}, {30, 30.0f, 4, 30}, {50, 50.0f, 5, 50},
                 {59, 59.94f, 6, 60000.0 / 1001}, {60, 60.0f, 7, 60}};
    for (const auto &c : cases) {
        int32_t index = -1;
        EXPECT_EQ(zuvCSVideoFormat_integerToFrameRate(c.integer, &index), ZUVPLUGIN_NOERR);
        EXPECT_EQ(index, c.index);
        index = -1;
        EXPECT_EQ(zuvCSVideoFormat_floatToFrameRate(c.real, &index), ZUVPLUGIN_NOERR);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(zuvCSVideoFormat_floatToFrameRate(float(c.exact), &index), ZUVPLUGIN_NOERR);
        EXPECT_EQ(index, c.index);
        double fps = 0;
        EXPECT_EQ(zuvCSVideoFormat_frameRateToDouble(c.index, &fps), ZUVPLUGIN_NOERR);
        EXPECT_DOUBLE_EQ(fps, c.exact);
        float fpsFloat = 0;
        EXPECT_EQ(zuvCSVideoFormat_frameRateToFloat(c.index, &fpsFloat), ZUVPLUGIN_NOERR);
        EXPECT_FLOAT_EQ(fpsFloat, float(c.exact));
    }
    int32_t index = 42;
    EXPECT_EQ(zuvCSVideoFormat_integerToFrameRate(48, &index), ZUVPLUGIN_INVALID_FRAME_RATE_ERR);
    EXPECT_EQ(zuvCSVideoFormat_floatToFrameRate(12.5f, &index), ZUVPLUGIN_INVALID_FRAME_RATE_ERR);
    double fps = 1;
    // 8 and -1 lie just outside the table on either side; the markers 42 and 1 must survive these
    // failures.
    EXPECT_EQ(zuvCSVideoFormat_frameRateToDouble(8, &fps), ZUVPLUGIN_INVALID_FRAME_RATE_ERR);
    EXPECT_EQ(zuvCSVideoFormat_frameRateToDouble(-1, &fps), ZUVPLUGIN_INVALID_FRAME_RATE_ERR);
    EXPECT_EQ(index, 42);
    EXPECT_EQ(fps, 1);
}

TEST(VideoFormat, SetsTheTimecodeRateFromAFormat) {
    ZUVCSVideoFormat format = 0;
    ASSERT_EQ(zuvCSVideoFormat_getFormatForName("HD 1080i29.97", &format), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTimecode_setFrameRateForVideoFormat(format), ZUVPLUGIN_NOERR);
    uint32_t fps = 0;
    double real = 0;
    zuvCSTimecode_getFramesPerSecond(&fps);
    zuvCSTimecode_getRealFramesPerSecond(&real);
    EXPECT_EQ(fps, 30u);
    // The timecode keeps the rounded 29.97, not the 30000/1001 that frameRateToDouble gives, and
    // its whole rate is 30.
    EXPECT_DOUBLE_EQ(real, 29.97);

    EXPECT_TRUE(ZUV_FAILED(zuvCSTimecode_setFrameRateForVideoFormat(999)));
    zuvCSTimecode_getFramesPerSecond(&fps);
    EXPECT_EQ(fps, 30u) << "an unknown format leaves the rate alone";
    ASSERT_EQ(zuvCSVideoFormat_getFormatForName("SD PAL RGB", &format), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTimecode_setFrameRateForVideoFormat(format), ZUVPLUGIN_NOERR);
    zuvCSTimecode_getFramesPerSecond(&fps);
    EXPECT_EQ(fps, 25u);
}

// When a frame does not hold a whole number of samples, the counts repeat in a cycle that adds up
// exactly. At 29.97 a frame needs 48000 * 1001 / 30000 = 1601.6 samples, so five frames carry 3 *
// 1602 + 2 * 1601 = 8008.
TEST(AudioWeave, CountsPerFrameAtEveryRate) {
    struct Case {
        int32_t index;
        std::vector<uint32_t> counts;
    } cases[] = {
        {0, {2002}}, {1, {2000}}, {2, {1920}}, {3, {1602, 1602, 1602, 1601, 1601}},
        {4, {1600}}, {5, {960}},  {6, {801, 801, 801, 801, 800}}, {7, {800}},
    };
    for (const auto &c : cases) {
        unsigned long length = 0, largest = 0;
        // A null counts pointer asks for the cycle length and the largest count; the second call
        // then passes that length in as the capacity.
        ASSERT_EQ(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(c.index, 48000, &length, nullptr, &largest),
                  ZUVPLUGIN_NOERR);
        ASSERT_EQ(length, c.counts.size()) << c.index;
        // One slot more than the capacity given, to catch a write past the end.
        std::vector<uint32_t> counts(length + 1, 0xDEADu);
        ASSERT_EQ(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(c.index, 48000, &length, counts.data(), &largest),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(std::vector<uint32_t>(counts.begin(), counts.begin() + long(length)), c.counts) << c.index;
        EXPECT_EQ(counts.back(), 0xDEADu) << "wrote past the cycle";
        EXPECT_EQ(largest, c.counts.front());
    }
}

// Rate index 3 needs five counts at 48 kHz, one more than the capacity. The failure does not
// report the needed length either: capacity stays 4.
TEST(AudioWeave, SmallCapacityAndUnknownRatesFailWithoutWriting) {
    unsigned long capacity = 4, largest = 99;
    uint32_t counts[4] = {7, 7, 7, 7};
    EXPECT_EQ(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(3, 48000, &capacity, counts, &largest),
              ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(capacity, 4u);
    EXPECT_EQ(largest, 99u);
    for (uint32_t c : counts) EXPECT_EQ(c, 7u);

    EXPECT_TRUE(ZUV_FAILED(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(8, 48000, &capacity, nullptr, &largest)));
    EXPECT_TRUE(ZUV_FAILED(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(-1, 48000, &capacity, nullptr, &largest)));
    EXPECT_TRUE(ZUV_FAILED(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(2, 0, &capacity, nullptr, &largest)));
    EXPECT_EQ(capacity, 4u);

    // 44.1 kHz at 29.97 needs a cycle of 100 frames carrying 147147 samples.
    unsigned long length = 0;
    ASSERT_EQ(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(3, 44100, &length, nullptr, &largest), ZUVPLUGIN_NOERR);
    EXPECT_EQ(length, 100u);
    std::vector<uint32_t> cycle(length);
    ASSERT_EQ(zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(3, 44100, &length, cycle.data(), &largest),
              ZUVPLUGIN_NOERR);
    unsigned long total = 0;
    for (uint32_t c : cycle) total += c;
    EXPECT_EQ(total, 147147u);
    // A frame averages 1471.47 samples, so the largest count is that rounded up.
    EXPECT_EQ(largest, 1472u);
}

namespace {
// A display-mode list as video outputs describe themselves.
std::vector<uint8_t> displayModes() {
    zuv::media::AtomContainerWriter writer;
    const struct {
        int32_t width, height, refresh;
        const char *name;
    } modes[] = {{1920, 1080, 25 << 16, "1080i50"}, {1280, 720, 50 << 16, "720p50"}};
    int32_t id = 1;
    for (const auto &m : modes) {
        // A mode is a 'qdmi' parent with leaves for size, refresh rate and name and a nested
        // 'deco' parent, so the two endAtom calls close 'deco' first and then the mode. Refresh is
        // 16.16 fixed point: 25 << 16 means 25.
        writer.beginAtom(fourCC("qdmi"), id++);
        writer.addInt32Leaf(fourCC("dimn"), 1, {m.width, m.height});
        writer.addInt32Leaf(fourCC("refr"), 1, {m.refresh});
        writer.addLeaf(fourCC("name"), 1, m.name);
        writer.beginAtom(fourCC("deco"), 1);
        writer.addLeaf(fourCC("dety"), 1, "2vuy");
        writer.endAtom();
        writer.endAtom();
    }
    return writer.bytes();
}
} // namespace

TEST(QTAtom, WalksADisplayModeList) {
    const auto bytes = displayModes();
    ZUVAtomContainerRef container = nullptr;
    ASSERT_EQ(ZUVAtomContainerCreateWithBytes(bytes.data(), bytes.size(), &container), ZUVAtomContainerSuccess);
    ZUVCSQTAtom root;
    ASSERT_EQ(zuvCSQTAtom_init(&root, 0, container), ZUVPLUGIN_NOERR);
    ZUVAtomContainerRelease(container); // the references keep it

    ZUVCSQTAtom *modes = nullptr;
    uint32_t count = 0;
    // Gives an allocated array of references in the order the modes were written. It goes back
    // through freeArray with this same count, so count must not change before then.
    ASSERT_EQ(zuvCSQTAtom_enumChildrenWithType(&root, fourCC("qdmi"), &modes, &count), ZUVPLUGIN_NOERR);
    ASSERT_EQ(count, 2u);
    int32_t id = 0;
    EXPECT_EQ(zuvCSQTAtom_getAtomID(&modes[1], &id), ZUVPLUGIN_NOERR);
    EXPECT_EQ(id, 2);

    ZUVCSQTAtom dimn, name, deco, dety;
    ASSERT_EQ(zuvCSQTAtom_findChild(&modes[1], fourCC("dimn"), 1, &dimn), ZUVPLUGIN_NOERR);
    int32_t size[2] = {};
    EXPECT_EQ(zuvCSQTAtom_getInt32ArrayData(&dimn, size, 2, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(size[0], 1280);
    EXPECT_EQ(size[1], 720);
    // Marked with 5s: asking for more numbers than the leaf holds must fail without a partial
    // copy.
    int32_t three[3] = {5, 5, 5};
    EXPECT_EQ(zuvCSQTAtom_getInt32ArrayData(&dimn, three, 3, 1), ZUVPLUGIN_NO_ATOM_ERR) << "only two numbers stored";
    EXPECT_EQ(three[0], 5);

    ASSERT_EQ(zuvCSQTAtom_findChild(&modes[1], fourCC("name"), 1, &name), ZUVPLUGIN_NOERR);
    char *text = nullptr;
    ASSERT_EQ(zuvCSQTAtom_getStringAllocateBuffer(&name, &text), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(text, "720p50");
    zuvCSQTAtom_freeStringBuffer(text);

    ASSERT_EQ(zuvCSQTAtom_findChild(&modes[0], fourCC("deco"), 1, &deco), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSQTAtom_findChild(&deco, fourCC("dety"), 1, &dety), ZUVPLUGIN_NOERR);
    uint32_t codec = 0;
    EXPECT_EQ(zuvCSQTAtom_getOSType(&dety, &codec), ZUVPLUGIN_NOERR);
    EXPECT_EQ(codec, fourCC("2vuy"));
    EXPECT_EQ(zuvCSQTAtom_getOSType(&deco, &codec), ZUVPLUGIN_NO_ATOM_ERR) << "a parent has no data";

    // Only one 'dimn' per mode: the second fails and leaves an empty reference to free.
    ZUVCSQTAtom second;
    // Filled with junk so that the free below meets a clean reference only if the failed findChild
    // has reset it.
    std::memset(&second, 0xA5, sizeof second);
    EXPECT_EQ(zuvCSQTAtom_findChild(&modes[0], fourCC("dimn"), 2, &second), ZUVPLUGIN_NO_ATOM_ERR);
    EXPECT_EQ(zuvCSQTAtom_free(&second), ZUVPLUGIN_NOERR);

    // Starts as a non-null pointer to show that finding no children, which counts as success, sets
    // it to null.
    ZUVCSQTAtom *none = reinterpret_cast<ZUVCSQTAtom *>(&count);
    uint32_t noneCount = 9;
    EXPECT_EQ(zuvCSQTAtom_enumChildrenWithType(&root, fourCC("zzzz"), &none, &noneCount), ZUVPLUGIN_NOERR);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(noneCount, 0u);

    // The root goes before the modes array, so the array's references must still be valid to free
    // after it.
    for (ZUVCSQTAtom *atom : {&dimn, &name, &deco, &dety, &root}) EXPECT_EQ(zuvCSQTAtom_free(atom), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSQTAtom_freeArray(modes, count), ZUVPLUGIN_NOERR);
}

TEST(QTAtom, RefusesAtomsThatAreNotInTheContainer) {
    const auto bytes = displayModes();
    ZUVAtomContainerRef container = nullptr;
    ASSERT_EQ(ZUVAtomContainerCreateWithBytes(bytes.data(), bytes.size(), &container), ZUVAtomContainerSuccess);
    ZUVCSQTAtom atom;
    // 0 stands for the root, as in the test above; no atom lies at 13, so init itself refuses it
    // instead of leaving the failure to a later read.
    EXPECT_EQ(zuvCSQTAtom_init(&atom, 13, container), ZUVPLUGIN_NO_ATOM_ERR);
    EXPECT_CALLER_ERROR(zuvCSQTAtom_init(&atom, 0, nullptr), "container");
    EXPECT_CALLER_ERROR(zuvCSQTAtom_findChild(nullptr, fourCC("qdmi"), 1, &atom), "parent");
    ZUVAtomContainerRelease(container);
}
