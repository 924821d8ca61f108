// The movie stand-in on movies made here with FFmpeg: tables as stored,
// edit lists, timecode tracks, checked box reading, display-order
// decompression and audio extraction.
#include "platform/media/movie/ZUVMovie.h"
#include "platform/media/movie/ZUVMovieCodecs.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace zuv::media;
using zuv::media::test::MovieSpec;

namespace {

// Gives an empty vector when the file cannot be opened.
std::vector<uint8_t> readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::string &path, const std::vector<uint8_t> &bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns and can be opened at once.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Offset of the first occurrence of a four-character box type, which lies 4 bytes into its box,
// after the size field. That leaves 0 free to mean not found.
size_t find(const std::vector<uint8_t> &bytes, const char *type) {
    const auto it = std::search(bytes.begin(), bytes.end(), type, type + 4);
    return it == bytes.end() ? 0 : size_t(it - bytes.begin());
}

// Stores big-endian, as movie boxes do: 0x01020304 becomes 01 02 03 04. The four bytes must
// already exist.
void put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Makes one movie for the whole suite, as encoding it for each test would be slow. Tests share the
// file, so one that needs a changed movie must write a copy under another name.
class MovieTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new zuv::test::TempFolder;
        MovieSpec spec;
        // At 25 frames a second this lasts 0.8 s, and a group size of 5 puts sync samples at 1, 6,
        // 11 and 16; the tests below count on these numbers.
        spec.frames = 20;
        spec.gopSize = 5;
        spec.timecode = "10:00:00:00";
        spec.audioChannels = 2;
        spec.captions = true;
        spec.title = "Morning News";
        std::string error;
        ASSERT_TRUE(zuv::media::test::makeMovie(path(), spec, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path() { return folder_->file("long-gop.mov"); }
    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *MovieTest::folder_ = nullptr;

TEST_F(MovieTest, TracksAndTablesAreReadAsStored) {
    std::string error;
    auto movie = Movie::open(path(), &error);
    ASSERT_TRUE(movie) << error;
    const MovieTrack *video = movie->trackOfType(kMovieMediaVideo);
    ASSERT_TRUE(video);
    EXPECT_TRUE(movie->trackOfType(kMovieMediaSound));
    EXPECT_TRUE(movie->trackOfType(kMovieMediaClosedCaption));
    ASSERT_TRUE(movie->trackOfType(kMovieMediaTimecode));
    ASSERT_EQ(video->sampleCount(), 20);
    ASSERT_EQ(video->descriptions().size(), 1u);
    EXPECT_EQ(video->descriptions()[0].format, 0x61766331u); // 'avc1'
    EXPECT_EQ(video->descriptions()[0].width, 64);
    EXPECT_EQ(video->descriptions()[0].height, 48);
    EXPECT_TRUE(video->codecParameters());

    // Sync samples every five frames; B-frames make display order differ from decode order.
    for (int64_t n = 1; n <= 20; ++n)
        EXPECT_EQ(video->sample(n)->sync, (n - 1) % 5 == 0) << n;
    bool reordered = false;
    for (int64_t n = 2; n <= 20; ++n)
        reordered |= video->sample(n)->displayTime < video->sample(n - 1)->displayTime;
    EXPECT_TRUE(reordered);
    const int64_t frame = video->sample(1)->duration;
    // Holds only when the pictures follow each other without gaps or overlaps in display order.
    EXPECT_EQ(video->displayEnd() - video->displayStart(), 20 * frame);
    // The sample shown third is found by any time inside its interval.
    const int64_t third = video->sampleAtDisplayTime(video->displayStart() + 2 * frame + frame / 2);
    EXPECT_EQ(video->sample(third)->displayTime, video->displayStart() + 2 * frame);
    // The third picture shown belongs to the first group, so decoding it has to start at sample 1.
    // Searching forward from sample 2 reaches the next group at 6.
    EXPECT_EQ(video->syncSampleAtOrBefore(third), 1);
    EXPECT_EQ(video->syncSampleAtOrAfter(2), 6);

    std::vector<uint8_t> data;
    ASSERT_TRUE(movie->readSample(*video, 1, data));
    EXPECT_EQ(data.size(), video->sample(1)->size);
    // Valid numbers run from 1 to sampleCount, so both 21 and 0 are refused.
    EXPECT_FALSE(movie->readSample(*video, 21, data));
    EXPECT_FALSE(movie->readSample(*video, 0, data));

    auto timecode = movie->startTimecode(*movie->trackOfType(kMovieMediaTimecode));
    ASSERT_TRUE(timecode);
    EXPECT_EQ(timecode->hours, 10u);
    EXPECT_EQ(timecode->minutes, 0u);
    EXPECT_EQ(timecode->frames, 0u);
    EXPECT_EQ(timecode->framesPerSecond, 25u);
}

TEST_F(MovieTest, UserDataIsReadByType) {
    auto movie = Movie::open(path());
    ASSERT_TRUE(movie);
    const uint32_t name = 0xA96E616Du; // '\xA9nam'
    EXPECT_EQ(movie->userDataText(name), std::optional<std::string>("Morning News"));
    ASSERT_TRUE(movie->userData(name));
    // userData gives the stored bytes with their header, 2 bytes of length and 2 of language
    // before the 12 characters, while userDataText gives the text alone.
    EXPECT_EQ(movie->userData(name)->size(), 4u + 12u) << "length, language, text";
    EXPECT_FALSE(movie->userData(0x41424344u));
    EXPECT_FALSE(movie->userDataText(0x41424344u));
}

TEST_F(MovieTest, APatchedEditListIsReadBack) {
    const std::string copy = folder_->file("edited.mov");
    // The edit list is patched in a copy, so the shared movie keeps its own.
    writeAll(copy, readAll(path()));
    std::string error;
    ASSERT_TRUE(zuv::media::test::setEditList(copy, kMovieMediaVideo, {{400, 0}, {200, 5120}}, &error))
        << error;
    auto movie = Movie::open(copy, &error);
    ASSERT_TRUE(movie) << error;
    const auto &edits = movie->trackOfType(kMovieMediaVideo)->edits();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].trackDuration, 400);
    EXPECT_EQ(edits[0].mediaTime, 0);
    EXPECT_EQ(edits[1].trackDuration, 200);
    EXPECT_EQ(edits[1].mediaTime, 5120);
}

TEST_F(MovieTest, BoxesThatDoNotHoldTogetherAreRefused) {
    const std::vector<uint8_t> good = readAll(path());
    struct Case {
        const char *name;
        const char *box;
        // Counted from the end of the type. In a sample size box, 8 skips version and flags (4)
        // and the common size (4) to reach the sample count. -8 goes back over the type and the
        // size, to where the box begins.
        int field; // bytes after the box type (negative: its size field)
        uint32_t value;
    };
    const Case cases[] = {
        {"a sample count beyond the size table", "stsz", 8, 0x00FFFFFF},
        {"a time-to-sample count beyond its box", "stts", 4, 0x10000000},
        {"a chunk count beyond its box", "stco", 4, 0x10000000},
        {"an edit count beyond its box", "elst", 4, 0x10000000},
        {"a track box larger than the movie box", "trak", -8, 0x7FFFFFFF},
        {"a sample-to-chunk run naming no description", "stsc", 16, 9},
    };
    for (const Case &c : cases) {
        // Each case starts again from the good bytes, so exactly one field is wrong at a time.
        std::vector<uint8_t> bad = good;
        const size_t at = find(bad, c.box);
        ASSERT_NE(at, 0u) << c.name;
        // For "trak" with field -8 this is at + 4 - 8 = at - 4, the size field. The sum is made in
        // signed arithmetic because the field may be negative.
        put32(bad, size_t(int64_t(at) + 4 + c.field), c.value);
        const std::string broken = folder_->file("broken.mov");
        writeAll(broken, bad);
        std::string error;
        EXPECT_FALSE(Movie::open(broken, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // A chunk offset beyond the file opens, but its samples do not read.
    std::vector<uint8_t> bad = good;
    const size_t stco = find(bad, "stco");
    // From the type, 4 bytes each of type, version and flags, and entry count lead to the first
    // chunk offset at 12.
    put32(bad, stco + 12, 0x7FFFFFF0);
    const std::string outside = folder_->file("outside.mov");
    writeAll(outside, bad);
    auto movie = Movie::open(outside);
    // Opening checks that the tables agree with their boxes and each other; where the samples lie
    // is checked when one is read.
    ASSERT_TRUE(movie);
    std::vector<uint8_t> data;
    std::string error;
    EXPECT_FALSE(movie->readSample(*movie->tracks().front(), 1, data, &error));
    EXPECT_EQ(error, "sample outside the file");
    EXPECT_FALSE(Movie::open(folder_->file("missing.mov")));
}

// Records what a session reports. The frame index is recovered from the picture's own pixels, so
// the order is checked independently of the times and references passed along.
class Collector : public MovieDecompressionClient {
  public:
    void releaseSourceData(void *) override { ++released; }
    void emittedFrame(void *frame, ZUVPixelBufferRef picture, int64_t time) override {
        // The pixel bytes are read while this lock is held, until the end of the method.
        PixelBufferLock lock(picture);
        indices.push_back(zuv::media::test::frameIndexOf2vuy(lock.bytes(), ZUVPixelBufferGetBytesPerRow(picture),
                                                             ZUVPixelBufferGetWidth(picture),
                                                             ZUVPixelBufferGetHeight(picture)));
        times.push_back(time);
        emitted.push_back(frame);
    }
    void lastCall(void *, int32_t) override { ++lastCalls; }
    int released = 0, lastCalls = 0;
    std::vector<int> indices;
    std::vector<int64_t> times;
    std::vector<void *> emitted;
};

TEST_F(MovieTest, TheDecompressionSessionEmitsInDisplayOrder) {
    auto movie = Movie::open(path());
    ASSERT_TRUE(movie);
    const MovieTrack &video = *movie->trackOfType(kMovieMediaVideo);
    Collector collector;
    // The session reports to the collector by reference; declared before it, the collector is
    // destroyed after it.
    auto session = MovieDecompressionSession::create(video, 64, 48, ZUVPixelFormat_2vuy, collector);
    ASSERT_TRUE(session);
    std::vector<uint8_t> data;
    for (int64_t n = 1; n <= video.sampleCount(); ++n) {
        ASSERT_TRUE(movie->readSample(video, n, data));
        // The first shown picture is decoded but not displayed.
        const bool hidden = video.sample(n)->displayTime == video.displayStart();
        EXPECT_EQ(session->decodeFrame(data.data(), uint32_t(data.size()), video.sample(n)->displayTime,
                                       reinterpret_cast<void *>(n), hidden),
                  0);
    }
    // Pictures still held back for reordering come out here; the counts below are complete only
    // after it.
    session->flush();
    EXPECT_EQ(collector.released, 20);
    // The hidden picture gets its last call too, so 20 last calls go with 19 emitted pictures.
    EXPECT_EQ(collector.lastCalls, 20);
    std::vector<int> expected;
    // Starts at 1 because picture 0 was decoded without being displayed.
    for (int i = 1; i < 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(collector.indices, expected);
    EXPECT_TRUE(std::is_sorted(collector.times.begin(), collector.times.end()));
}

TEST_F(MovieTest, AnUnknownCodecHasNoSession) {
    auto movie = Movie::open(path());
    ASSERT_TRUE(movie);
    Collector collector;
    int32_t status = 0;
    // The timecode track's samples are no pictures.
    EXPECT_FALSE(MovieDecompressionSession::create(*movie->trackOfType(kMovieMediaTimecode), 64, 48,
                                                   ZUVPixelFormat_2vuy, collector, &status));
    EXPECT_EQ(status, kDecompressionCodecNotFound);
}

TEST_F(MovieTest, AudioExtractionDeliversEveryChannelInTheWantedFormat) {
    auto extraction = MovieAudioExtraction::begin(path());
    ASSERT_TRUE(extraction);
    EXPECT_EQ(extraction->channels(), 2u);
    ZUVAudioStreamDescription out{};
    out.sampleRate = 48000;
    out.formatID = ZUVAudioFormat_LinearPCM;
    out.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsNonInterleaved;
    out.bitsPerChannel = 32;
    // The output is planar, so a frame is one 4-byte float in each channel's buffer.
    out.bytesPerFrame = 4;
    out.framesPerPacket = 1;
    out.channelsPerFrame = 2;
    ASSERT_TRUE(extraction->setOutputDescription(out));
    ASSERT_TRUE(extraction->setStartTime(0.2));
    // Room for 1920 floats per channel, which is 0.04 s at 48000 Hz.
    auto list = makeAudioBufferList(2, 1920 * 4);
    EXPECT_EQ(extraction->fill(list.get(), 1920), 1920u);
    for (uint32_t c = 0; c < 2; ++c) {
        const float *samples = static_cast<const float *>(list->buffers[c].data);
        float peak = 0;
        for (int i = 0; i < 1920; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        // Checked for each channel, so a channel left silent or unfilled fails by its number.
        EXPECT_GT(peak, 0.1f) << c;
    }
    // The movie lasts 0.8 s: past its end the buffers are silence and fewer frames come.
    ASSERT_TRUE(extraction->setStartTime(0.78));
    // From 0.78 s about 0.02 s remain, roughly 960 of the 1920 frames asked for.
    EXPECT_LT(extraction->fill(list.get(), 1920), 1920u);
    ZUVAudioStreamDescription wrong = out;
    // 24 bits contradict the float format in 4-byte frames, so the description is refused.
    wrong.bitsPerChannel = 24;
    EXPECT_FALSE(extraction->setOutputDescription(wrong));
}

} // namespace
