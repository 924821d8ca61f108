// Movies opened the operator programs' way: times between the movie and the
// project timecode, and the attributes record read from generated movies
// whose boxes are patched where the muxer writes nothing.
#include "shell/QTMovie_ZUVAdditions.h"

#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Box fields are big-endian, so the first byte takes the highest place: 00 00 01 02 reads as 258.
// The caller must keep at + 3 inside the bytes.
uint32_t readU32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void writeU32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// The parameter type takes just four letters and the closing zero. They are packed in the order
// readU32 uses, so a tag read from a file compares directly. The casts keep a byte above 0x7F from
// spreading its sign bit over the others.
constexpr uint32_t fourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

// A movie file's bytes with box lookup by path; the movie box follows the
// media data (as the muxer writes it), so it can grow.
struct MovieFile {
    std::string path;
    std::vector<uint8_t> bytes;

    explicit MovieFile(std::string p) : path(std::move(p)) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    void save() const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The header offset of the first child box of the type in [from, to); npos when none.
    size_t child(size_t from, size_t to, uint32_t type) const {
        // Steps from header to header: a box of size 24 at 100 puts the next header at 124. Sizes
        // under 8 are special in the format (0 runs to the end of the file, 1 announces a 64-bit
        // size); stopping there also keeps a size of 0 from looping forever.
        for (size_t at = from; at + 8 <= to;) {
            const uint32_t size = readU32(bytes, at);
            if (readU32(bytes, at + 4) == type) return at;
            if (size < 8) break;
            at += size;
        }
        return std::string::npos;
    }
    size_t end(size_t box) const { return box + readU32(bytes, box); }
    // The headers from 'moov' down to the box of the path, inside the video track for paths below 'trak'.
    std::vector<size_t> find(const std::vector<uint32_t> &types) const {
        // The headers on the way are kept, not just the last one, because a box that grows also
        // enlarges the boxes around it.
        std::vector<size_t> chain{child(0, bytes.size(), fourCC("moov"))};
        for (uint32_t type : types) {
            size_t box = std::string::npos;
            if (type == fourCC("trak")) {
                // the track whose handler is 'vide'
                for (size_t at = chain.back() + 8; at + 8 <= end(chain.back()); at = end(at)) {
                    at = child(at, end(chain.back()), type);
                    if (at == std::string::npos) break;
                    const size_t mdia = child(at + 8, end(at), fourCC("mdia"));
                    const size_t hdlr = child(mdia + 8, end(mdia), fourCC("hdlr"));
                    // The handler type lies 16 bytes into the box, after 8 bytes of header, 4 of
                    // version and flags and 4 of another field.
                    if (readU32(bytes, hdlr + 16) == fourCC("vide")) {
                        box = at;
                        break;
                    }
                }
            } else {
                box = child(chain.back() + 8 + (type == fourCC("avc1") ? 8 : 0), end(chain.back()), type);
            }
            EXPECT_NE(box, std::string::npos);
            chain.push_back(box);
        }
        return chain;
    }
    // Appends a box to the video track's first sample description.
    void appendToVideoDescription(uint32_t type, const std::vector<uint32_t> &words) {
        const auto chain = find({fourCC("trak"), fourCC("mdia"), fourCC("minf"), fourCC("stbl"), fourCC("stsd")});
        // The first entry follows 8 bytes of header, 4 of version and flags and 4 of entry count.
        const size_t entry = chain.back() + 16;
        std::vector<uint8_t> box(8 + 4 * words.size());
        writeU32(box, 0, uint32_t(box.size()));
        writeU32(box, 4, type);
        for (size_t i = 0; i < words.size(); ++i)
            writeU32(box, 8 + 4 * i, words[i]);
        // The new bytes go in behind the headers found above, so those offsets stay valid. The
        // place comes from the entry's old size, so this must run before the sizes are raised.
        bytes.insert(bytes.begin() + std::ptrdiff_t(end(entry)), box.begin(), box.end());
        // The chain runs from the movie box down to the description table; the entry is not in it
        // and is raised separately below. With one size left as it was, a reader would place the
        // new box outside that parent.
        for (size_t header : chain)
            writeU32(bytes, header, readU32(bytes, header) + uint32_t(box.size()));
        writeU32(bytes, entry, readU32(bytes, entry) + uint32_t(box.size()));
    }
    // The video track header's matrix (a, b, c, d in 16.16) and dimensions.
    void setTrackMatrix(int32_t a, int32_t b, int32_t c, int32_t d) {
        // In a version 0 track header 40 bytes come before the matrix. Its rows have three
        // numbers, so the word at + 8 belongs to the first row and is left alone, and c follows at
        // + 12.
        const size_t tkhd = find({fourCC("trak"), fourCC("tkhd")}).back() + 8 + 40;
        writeU32(bytes, tkhd, uint32_t(a));
        writeU32(bytes, tkhd + 4, uint32_t(b));
        writeU32(bytes, tkhd + 12, uint32_t(c));
        writeU32(bytes, tkhd + 16, uint32_t(d));
    }
    void setTrackDimensions(uint32_t width, uint32_t height) {
        const size_t tkhd = find({fourCC("trak"), fourCC("tkhd")}).back() + 8 + 76;
        // The dimensions come right after the nine matrix words (40 + 36 = 76) and are 16.16 fixed
        // point: 1920 is stored as 0x07800000.
        writeU32(bytes, tkhd, width << 16);
        writeU32(bytes, tkhd + 4, height << 16);
    }
    void setSelection(uint32_t start, uint32_t duration) {
        // In a version 0 QuickTime movie header the selection's start and duration lie 84 and 88
        // bytes after the box header. Both count in the movie's time scale, not in frames.
        const size_t mvhd = find({fourCC("mvhd")}).back() + 8 + 84;
        writeU32(bytes, mvhd, start);
        writeU32(bytes, mvhd + 4, duration);
    }
};

class MovieAdditionsTest : public ::testing::Test {
  protected:
    // The project rate is shared state outside the fixture, and some tests switch it to 29.97.
    // Setting 25 before and after keeps one test's rate out of the next.
    void SetUp() override { ZUVProjectTimecode::fps25(); }
    void TearDown() override { ZUVProjectTimecode::fps25(); }

    std::string make(const std::string &name, zuv::media::test::MovieSpec spec) {
        const std::string path = folder.file(name);
        std::string error;
        EXPECT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
        return path;
    }
    // A failed open marks the test as failed and gives a default record, so the caller's checks
    // can still run without a movie.
    static ZUVMovieAttributes attributesOf(const std::string &path) {
        std::string error;
        auto movie = QTMovie::moviePreferringQuickTime(path, false, &error);
        EXPECT_TRUE(movie) << error;
        return movie ? movie->zuvMovieAttributesStruct() : ZUVMovieAttributes{};
    }
    zuv::test::TempFolder folder;
};

TEST_F(MovieAdditionsTest, TimesConvertThroughWholeFramesOrThroughSeconds) {
    uint32_t ticks = 0;
    EXPECT_TRUE(QTMovie::getIntegerTicksPerFrame(&ticks, QTTime{0, 2500, 0}));
    // 2500 / 25 gives a whole 100 ticks a frame, so the 250000 ticks below are 2500 frames, or 100
    // seconds.
    EXPECT_EQ(ticks, 100u);
    EXPECT_EQ(QTMovie::timecodeFromQTTime(QTTime{250000, 2500, 0}).framesSinceMidnight(), 2500u);
    EXPECT_EQ(QTMovie::timecodeFromQTTime(QTTime{250000, 2500, 0}).description(), "00:01:40:00");

    ZUVProjectTimecode::fps2997();
    // Neither 600 / 29.97 (about 20.02) nor 2500 / 29.97 (about 83.4) is whole, so there is no
    // tick count to give and the conversion has to go through seconds.
    EXPECT_FALSE(QTMovie::getIntegerTicksPerFrame(&ticks, QTTime{0, 600, 0}));
    EXPECT_FALSE(QTMovie::getIntegerTicksPerFrame(&ticks, QTTime{0, 2500, 0}));
    // 100 seconds at 29.97 through seconds: 2997 frames
    EXPECT_EQ(QTMovie::timecodeFromQTTime(QTTime{250000, 2500, 0}).framesSinceMidnight(), 2997u);
}

TEST_F(MovieAdditionsTest, CurrentTimeFollowsTheProjectTimecode) {
    auto movie = QTMovie::moviePreferringQuickTime(make("clip.mov", {.frames = 10}), true);
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->playsAudio());
    movie->setCurrentTime(QTTime{3, 1, 7});
    movie->setCurrentTimeFromProjectTimecode(ZUVProjectTimecode::withHours(0, 0, 2, 5));
    // a scale of 1 becomes the project rate: 55 frames of one tick
    EXPECT_EQ(movie->currentTime().timeScale, 25);
    EXPECT_EQ(movie->currentTime().timeValue, 55);
    // The flags of the time set before are carried over, while its value and scale are replaced.
    EXPECT_EQ(movie->currentTime().flags, 7);
    movie->setCurrentTime(QTTime{0, 2500, 0});
    movie->setCurrentTimeFromProjectTimecode(ZUVProjectTimecode::withFrames(2500));
    EXPECT_EQ(movie->currentTime().timeValue, 250000);
    EXPECT_EQ(movie->currentTimeAsProjectTimecode().framesSinceMidnight(), 2500u);
    movie->setCurrentTime(QTTime{0, 600, 0});
    movie->setCurrentTimeFromProjectTimecode(ZUVProjectTimecode::withFrames(50)); // 600 / 25 = 24 ticks
    EXPECT_EQ(movie->currentTime().timeValue, 1200);
    ZUVProjectTimecode::fps2997();
    movie->setCurrentTimeFromProjectTimecode(ZUVProjectTimecode::withFrames(1)); // through seconds: 600 / 29.97
    EXPECT_EQ(movie->currentTime().timeValue, 20);
}

TEST_F(MovieAdditionsTest, MissingOrBrokenFilesDoNotOpen) {
    std::string error;
    EXPECT_FALSE(QTMovie::moviePreferringQuickTime("", false, &error));
    EXPECT_FALSE(error.empty());
    // Emptied so that the second check can't pass on the message of the first.
    error.clear();
    EXPECT_FALSE(QTMovie::moviePreferringQuickTime(folder.file("none.mov"), false, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(MovieAdditionsTest, WithoutSelectionTheOutPointIsTheLastFrame) {
    const ZUVMovieAttributes attributes = attributesOf(make("clip.mov", {.width = 1920, .height = 1080, .frames = 50}));
    EXPECT_EQ(attributes.durationFrames, 50u);
    EXPECT_EQ(attributes.inPointFrames, 0u);
    EXPECT_EQ(attributes.outPointFrames, 49u);
    EXPECT_EQ(attributes.flags, 0x17Fu); // picture facts, rate, duration and points, no audio
    EXPECT_EQ(attributes.codec, fourCC("avc1"));
    EXPECT_EQ(attributes.width, 1920u);
    EXPECT_EQ(attributes.height, 1080u);
    EXPECT_EQ(attributes.aspectRatio, 2u);
    EXPECT_DOUBLE_EQ(attributes.fps(), 25.0);
    EXPECT_EQ(attributes.sizeOfFile(), 0u);
}

TEST_F(MovieAdditionsTest, SelectionGivesTheInAndOutPoints) {
    const std::string path = make("clip.mov", {.frames = 50});
    MovieFile file(path);
    auto before = QTMovie::moviePreferringQuickTime(path, false);
    ASSERT_TRUE(before);
    const int32_t scale = before->movie().timeScale();
    file.setSelection(uint32_t(scale), uint32_t(scale)); // from 1 s for 1 s
    file.save();
    const ZUVMovieAttributes attributes = attributesOf(path);
    EXPECT_EQ(attributes.inPointFrames, 25u);
    // Start plus duration is 2 s, frame 50. The step back by one frame, which gives 49 for a movie
    // without a selection, does not apply here.
    EXPECT_EQ(attributes.outPointFrames, 50u);
}

TEST_F(MovieAdditionsTest, SizesAspectClassesAndRotation) {
    struct Case {
        int width, height;
        int32_t a, b, c, d; // matrix
        bool anamorphic;    // 'clap' of the full picture with a 4:3 'pasp'
        uint32_t shownWidth, shownHeight, aspect;
    };
    // Class 2 goes to 1920 x 1080, class 1 to the 4:3 sizes and 720 x 576, and 0 to shapes that
    // fit neither, such as 320 x 200. The anamorphic row is widened by its pixel shape, 1440 * 4 /
    // 3 = 1920, and classed by the result. The rotated row's matrix turns the width into the
    // height, so 1920 x 1080 is reported as 1080 x 1920.
    const Case cases[] = {
        {1920, 1080, 0x10000, 0, 0, 0x10000, false, 1920, 1080, 2},
        {720, 576, 0x10000, 0, 0, 0x10000, false, 720, 576, 1},
        {640, 480, 0x10000, 0, 0, 0x10000, false, 640, 480, 1},
        {320, 240, 0x10000, 0, 0, 0x10000, false, 320, 240, 1},
        {320, 200, 0x10000, 0, 0, 0x10000, false, 320, 200, 0},
        {1440, 1080, 0x10000, 0, 0, 0x10000, true, 1920, 1080, 2},
        {1920, 1080, 0, 0x10000, -0x10000, 0, false, 1080, 1920, 0}, // rotated by 90 degrees
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // a small picture; the track header carries the size the attributes read
        const std::string path = make(std::to_string(c.width) + "-" + std::to_string(c.b) + ".mov", {.frames = 2});
        MovieFile file(path);
        file.setTrackDimensions(uint32_t(c.width), uint32_t(c.height));
        file.setTrackMatrix(c.a, c.b, c.c, c.d);
        if (c.anamorphic) {
            // The words are fractions: full width over 1, full height over 1, and two offsets of 0
            // over 1. This box takes 8 + 4 * 8 = 40 bytes, and as the entry's size grows with it,
            // the next one lands behind it.
            file.appendToVideoDescription(fourCC("clap"), {uint32_t(c.width), 1, uint32_t(c.height), 1, 0, 1, 0, 1});
            file.appendToVideoDescription(fourCC("pasp"), {4, 3});
        }
        file.save();
        const ZUVMovieAttributes attributes = attributesOf(path);
        EXPECT_EQ(attributes.width, c.shownWidth);
        EXPECT_EQ(attributes.height, c.shownHeight);
        EXPECT_EQ(attributes.aspectRatio, c.aspect);
    }
}

TEST_F(MovieAdditionsTest, FrameRateFromEvenlySpacedSamples) {
    EXPECT_DOUBLE_EQ(attributesOf(make("25.mov", {.frames = 50, .videoCodec = "mpeg4"})).fps(), 25.0);
    const ZUVMovieAttributes ntsc =
        attributesOf(make("2997.mov", {.width = 32, .height = 32, .rateNumerator = 30000, .rateDenominator = 1001,
                                       .frames = 10000, .videoCodec = "mpeg4", .gopSize = 250, .bFrames = 0}));
    EXPECT_NEAR(ntsc.fps(), 29.97, 0.001);
    EXPECT_TRUE(ntsc.flags & ZUVMovieAttributesFPS);
}

TEST_F(MovieAdditionsTest, AudioChannelsAndMoviesWithoutVideo) {
    const ZUVMovieAttributes withSound = attributesOf(make("tone.mov", {.frames = 10, .audioChannels = 2}));
    EXPECT_EQ(withSound.audioTracks, 2u);
    // Two channels add 0x200 to the 0x17F of a movie without sound.
    EXPECT_EQ(withSound.flags, 0x37Fu);
    const ZUVMovieAttributes soundOnly = attributesOf(make("sound.mov", {.frames = 10, .videoCodec = "", .audioChannels = 2}));
    ZUVMovieAttributes zeros;
    std::memset(&zeros, 0, sizeof zeros);
    // Sound alone fills nothing in: even the audio count and the flags stay 0. A movie that failed
    // to open can't pass here unnoticed, as attributesOf already reports that.
    EXPECT_TRUE(soundOnly == zeros);
}

} // namespace
