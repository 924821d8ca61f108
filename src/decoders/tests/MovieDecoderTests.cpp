// ZUVMovieDecoder as its parents run it (a real child, its pipes, the
// parent's record reader) and its video media in this process, on movies
// made here: a long-GOP H.264 movie with B-frames, a timecode track, sound
// and a caption track; the same with an edit list that skips its middle; a
// movie with sound only; ProRes 4444.
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "decoders/ZUVQuicktimeMedia.h"
#include "decoders/tests/DecoderTestAudio.h"
#include "decoders/ZUVRemoteDecoderChild.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using zuv::media::test::MovieSpec;
using Bytes = std::vector<uint8_t>;

// Runs the decoder program on one clip. The audio description may be null, as in the tests that
// look at pictures or captions only.
class Child : public ZUVRemoteDecoderChild {
  public:
    // At 25 frames per second; the child is given 0 read-buffer seconds.
    Child(const std::string &clip, const ZUVAudioStreamDescription *audio)
        : ZUVRemoteDecoderChild(ZUV_MOVIE_DECODER_PATH, clip, audio, 2) {}
};

// The output stream is a temporary that closes with the statement, so the copy is complete when
// the function returns. Callers rewrite the copy's edit list right afterwards.
void copyFile(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

// Reads back the frame number that the movie maker drew into the picture, or gives -1 for a record
// without one. The header decides how the bytes are read: anything but 2vuy is taken as ARGB, so a
// wrong pixel format shows up as wrong numbers.
int indexOf(const ZUVRemoteDecoderRecordReader::Frame &frame, const RemoteDecoderMediaHeader &header) {
    if (!frame.hasPicture) return -1;
    if (header.pixelFormat == ZUVPixelFormat_2vuy)
        return zuv::media::test::frameIndexOf2vuy(frame.picture.data(), size_t(header.bytesPerRow),
                                                  header.frameWidth, header.frameHeight);
    return zuv::media::test::frameIndexOfARGB(frame.picture.data(), size_t(header.bytesPerRow), header.frameWidth,
                                              header.frameHeight);
}

// The movies are made once and shared by the tests of the suite. A test that needs another edit
// list or side-car works on a copy, a link or a movie of its own, because a change to a shared
// movie would reach the tests after it.
class MovieDecoderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new zuv::test::TempFolder;
        std::string error;
        MovieSpec longGop; // 50 frames, a sync sample every 5, two B-frames
        longGop.gopSize = 5;
        longGop.timecode = "10:00:00:00";
        longGop.audioChannels = 2;
        longGop.captions = true;
        ASSERT_TRUE(zuv::media::test::makeMovie(longGopPath(), longGop, &error)) << error;

        // Frames 0-9, then 20-49: the middle is skipped.
        copyFile(longGopPath(), editedPath());
        // The timing is read from the source movie, which serves as well because the edited one is
        // still an exact copy of it here.
        auto movie = zuv::media::Movie::open(longGopPath(), &error);
        ASSERT_TRUE(movie) << error;
        const auto *video = movie->trackOfType(zuv::media::kMovieMediaVideo);
        // Edits start at positions in the track's media time. They are counted from the first
        // displayed frame, since the reordering of B-frames can put that later than zero.
        const int64_t start = video->displayStart();
        const int64_t frame = video->sample(1)->duration;
        // An edit's length is given in the movie's time scale and its start in the track's, hence
        // two frame durations. With a movie scale of 600, for example, one frame would be 24
        // units.
        const int64_t movieFrame = movie->timeScale() / 25;
        // The first edit shows 10 frames from the start, the second 30 frames from media frame 20.
        // The clip is thus 40 frames long, and clip frame n from 10 onwards shows media frame n +
        // 10.
        ASSERT_TRUE(zuv::media::test::setEditList(editedPath(), zuv::media::kMovieMediaVideo,
                                                  {{10 * movieFrame, start}, {30 * movieFrame, start + 20 * frame}},
                                                  &error))
            << error;

        MovieSpec sound = longGop;
        // An empty codec name leaves out the video track; the two sound channels come along from
        // the copied specification.
        sound.videoCodec.clear();
        sound.captions = false;
        sound.timecode.clear();
        ASSERT_TRUE(zuv::media::test::makeMovie(soundPath(), sound, &error)) << error;

        MovieSpec prores;
        prores.frames = 6;
        prores.videoCodec = "prores_ks";
        // The pixel format has an alpha plane, which goes with the 4444 profile and lets the test
        // expect ARGB pictures. B-frames are off because ProRes codes each frame by itself.
        prores.pixelFormat = "yuva444p10le";
        prores.profile = 4;
        prores.bFrames = 0;
        prores.codecTag = "ap4h";
        ASSERT_TRUE(zuv::media::test::makeMovie(proresPath(), prores, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string longGopPath() { return folder_->file("long-gop.mov"); }
    static std::string editedPath() { return folder_->file("edited.mov"); }
    static std::string soundPath() { return folder_->file("sound.mov"); }
    static std::string proresPath() { return folder_->file("prores.mov"); }
    static zuv::test::TempFolder *folder_;

    // The indices of count frames after preparing at first; statuses too.
    static std::vector<int> play(Child &child, uint32_t first, int count, std::vector<int> *statuses = nullptr) {
        std::vector<int> indices;
        uint8_t status = 9;
        // A failed prepare gives one negative number that no frame index can equal: status 1
        // becomes -101. If status is left at its initial 9, the result is -109.
        if (!child.prepare(first, status) || status != 0) return {-100 - status};
        ZUVRemoteDecoderRecordReader::Frame frame;
        for (int i = 0; i < count; ++i) {
            // A child that stops answering ends the loop early. The list is then too short and the
            // caller's comparison fails, so no separate error is needed.
            if (!child.next(frame)) break;
            indices.push_back(indexOf(frame, child.reader().header()));
            if (statuses) statuses->push_back(frame.status);
        }
        return indices;
    }
};
zuv::test::TempFolder *MovieDecoderTest::folder_ = nullptr;

// The end is excluded: range(7, 11) holds 7, 8, 9 and 10.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

// Joins two lists so that an expectation can name its stretches, as in range(0, 10) + range(20,
// 50). The first operand is taken by value and extended, which leaves the caller's list alone.
std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Plays the movie from start to end through the pipes. B-frames are stored out of display order,
// so the indices come out as 0 to 49 only if the decoder puts them back in order.
TEST_F(MovieDecoderTest, ALongGopMovieIsDeliveredInDisplayOrderWithItsSound) {
    const ZUVAudioStreamDescription audio = engineAudio();
    Child child(longGopPath(), &audio);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    EXPECT_EQ(status, 0);
    std::vector<int> indices, statuses;
    ZUVRemoteDecoderRecordReader::Frame frame;
    float peak = 0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        indices.push_back(indexOf(frame, child.reader().header()));
        statuses.push_back(frame.status);
        ASSERT_EQ(frame.audio.size(), 2u) << i;
        // One frame slot at 25 frames per second holds 48000 / 25 = 1920 samples of 4 bytes for
        // each channel.
        EXPECT_EQ(frame.audioBytesPerChannel, 1920u * 4);
        for (size_t s = 0; s + 4 <= frame.audio[0].size(); s += 4) {
            float sample;
            // The samples arrive as plain bytes, so they are copied into a float instead of being
            // read through a cast pointer.
            std::memcpy(&sample, frame.audio[0].data() + s, 4);
            peak = std::max(peak, std::fabs(sample));
        }
    }
    EXPECT_EQ(indices, range(0, 50)) << child.log();
    EXPECT_EQ(statuses, std::vector<int>(49, 0) + std::vector<int>{2}) << "the last frame says so";
    EXPECT_GT(peak, 0.1f) << "the tone arrives";
    const RemoteDecoderMediaHeader &header = child.reader().header();
    EXPECT_EQ(header.frameWidth, 64);
    EXPECT_EQ(header.frameHeight, 48);
    EXPECT_EQ(header.pixelFormat, ZUVPixelFormat_2vuy);
    EXPECT_EQ(header.codec, 0x61766331u); // 'avc1'
    EXPECT_EQ(header.audioChannels, 2);
    EXPECT_EQ(header.hasClosedCaptions, 1) << "the movie has a caption track";

    // After the last frame: no frame, with the slot's samples.
    for (int i = 0; i < 2; ++i) {
        // Running past the end is no error: the child stays alive and keeps answering, and each
        // answer still accounts for 1920 samples so that the sound's timeline goes on.
        ASSERT_TRUE(child.next(frame)) << child.log();
        EXPECT_EQ(frame.status, kRemoteDecoderNoFrame);
        EXPECT_EQ(frame.silenceSamples, 1920u);
    }
    EXPECT_NE(child.log().find("not found in decode buffer, dropping frame"), std::string::npos);
    // The child must end by itself with exit code 0 when told to quit. The log has been read
    // before that.
    ASSERT_TRUE(child.send({kRemoteDecoderQuit}));
    EXPECT_EQ(child.waitForEnd(), 0);
}

// Sync samples lie at 0, 5, 10 and so on. To deliver frame 7, decoding has to begin at 5, and
// frames 5 and 6 must be dropped without being sent. The one child is prepared three times, so
// each prepare must also discard what the one before had left decoded.
TEST_F(MovieDecoderTest, PreparingBetweenSyncSamplesDeliversExactlyTheWantedFrameFirst) {
    Child child(longGopPath(), nullptr);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(play(child, 7, 4), range(7, 11)) << child.log();
    // Preparing again, backwards, and to a sync sample itself.
    EXPECT_EQ(play(child, 3, 2), range(3, 5)) << child.log();
    EXPECT_EQ(play(child, 45, 5), range(45, 50)) << child.log();
}

// The clip's 40 frames are media frames 0 to 9 and 20 to 49. The skipped ones must appear neither
// as pictures nor as empty records, and the end status belongs to the last frame of the second
// edit.
TEST_F(MovieDecoderTest, AnEditListThatSkipsTheMiddleDeliversBothEditsWithoutAGap) {
    Child child(editedPath(), nullptr);
    ASSERT_TRUE(child.started());
    std::vector<int> statuses;
    EXPECT_EQ(play(child, 0, 40, &statuses), range(0, 10) + range(20, 50)) << child.log();
    ASSERT_EQ(statuses.size(), 40u);
    EXPECT_EQ(statuses.back(), kRemoteDecoderLastFrameFollows);
    // Frame 12 of the clip lies in the second edit.
    EXPECT_EQ(play(child, 12, 3), range(22, 25)) << child.log();
}

TEST_F(MovieDecoderTest, TimecodesAndTheRelativeSampleContinueAcrossEdits) {
    // The project's rate is set before any timecode is made, since the frame counts below are
    // taken at 25 per second.
    ZUVProjectTimecode::fps25();
    auto movie = ZUVQuicktimeMovieInstance::initWithFile(editedPath());
    CommonDecoderParams params{};
    auto video = movie->createVideoMedia(&params);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->startTimecode().hours(), 10u);
    video->prepareToPlayAtTimecode(ZUVProjectTimecode::withFrames(0), nullptr, &params);
    EXPECT_EQ(video->slotCount(), 25u) << "no read-buffer time: one second of slots";
    for (uint32_t i = 0; i < 40; ++i) {
        ZUVVideoDecodedFrame *frame = video->nextFrame();
        ASSERT_TRUE(frame) << i;
        // Timecodes follow the clip and not the media. Frame 10 shows media frame 20 but still
        // carries 10:00:00:10, that is 900000 + 10 frames since midnight.
        EXPECT_EQ(frame->timecode.framesSinceMidnight(), 10u * 3600 * 25 + i) << i;
        if (i == 25) {
            EXPECT_EQ(frame->timecode.seconds(), 1u);
        }
        // The relative sample already points behind the frame just handed out: 1 after frame 0,
        // and 40 after the last.
        EXPECT_EQ(video->relativeSample(), i + 1);
        EXPECT_EQ(frame->endOfMedia, i == 39 ? 1 : 0);
        // 40 frames pass through 25 slots, so each frame has to be given back before the slots run
        // out.
        video->releaseFrame(frame);
    }
    EXPECT_FALSE(video->nextFrame());
}

// The child must reply to a next-frame command even when it has no position yet; a parent waiting
// on the pipe would otherwise hang. The early command must not spoil the prepare that follows.
TEST_F(MovieDecoderTest, ANextFrameBeforeAnyPrepareAnswersAtOnceWithoutAFrame) {
    Child child(longGopPath(), nullptr);
    ASSERT_TRUE(child.started());
    ZUVRemoteDecoderRecordReader::Frame frame;
    ASSERT_TRUE(child.next(frame)) << child.log();
    EXPECT_EQ(frame.status, kRemoteDecoderNoFrame);
    EXPECT_EQ(play(child, 0, 2), range(0, 2)) << "a prepare then positions it";
}

// Sound alone is not played: prepare answers status 1, and each frame command brings an empty
// record with one slot of silence, 1920 samples.
TEST_F(MovieDecoderTest, AMovieWithoutVideoAnswersOneToEveryCommand) {
    const ZUVAudioStreamDescription audio = engineAudio();
    Child child(soundPath(), &audio);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status));
    EXPECT_EQ(status, 1);
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << i;
        EXPECT_EQ(frame.status, kRemoteDecoderNoFrame);
        EXPECT_EQ(frame.silenceSamples, 1920u);
    }
    EXPECT_NE(child.log().find("No video media for file "), std::string::npos);
    // With a count of 0, play only prepares, and -101 is its form of status 1.
    EXPECT_EQ(play(child, 0, 0), std::vector<int>{-101}) << "prepare answers 1 again";
}

// The child starts although the file cannot be opened as a movie, and reports the failure through
// its answers and its log. Both messages must carry the path, so that a log reader can tell which
// clip failed.
TEST_F(MovieDecoderTest, AFileThatIsNoMovieIsStillServed) {
    const std::string path = folder_->file("text.mov");
    std::ofstream(path) << "no movie here";
    Child child(path, nullptr);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status));
    EXPECT_EQ(status, 1);
    ZUVRemoteDecoderRecordReader::Frame frame;
    ASSERT_TRUE(child.next(frame));
    EXPECT_EQ(frame.status, kRemoteDecoderNoFrame);
    const std::string log = child.log();
    EXPECT_NE(log.find("NewMovieFromProperties() failed with error -2048 for file " + path), std::string::npos)
        << log;
    EXPECT_NE(log.find("No movie instance for file " + path), std::string::npos) << log;
}

// Side-cars are found by the movie's own name, so two hard links to one movie can have different
// side-cars. That movie also has a caption track, which must give way to either of them.
TEST_F(MovieDecoderTest, CaptionsComeFromTheMccSideCarBeforeTheSccOne) {
    const std::string both = folder_->file("both.mov"), scc = folder_->file("scc-only.mov");
    ASSERT_EQ(link(longGopPath().c_str(), both.c_str()), 0);
    ASSERT_EQ(link(longGopPath().c_str(), scc.c_str()), 0);
    // The clip starts at 10:00:00:00; the side-cars caption its first frame.
    std::ofstream(folder_->file("both.mcc"))
        << "File Format=MacCaption_MCC V1.0\n\nUUID=1\nTime Code Rate=25\n\n10:00:00:00\t"
           "6101529669524F67123472F4FC942CFD8080FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA0000"
           "FA0000FA0000FA0000FA0000FA0000FA0000FA0000FA00007391E1000000C13FFF74123462B4\n";
    std::ofstream(folder_->file("both.scc")) << "Scenarist_SCC V1.0\n\n10:00:00:00\t9420\n";
    std::ofstream(folder_->file("scc-only.scc")) << "Scenarist_SCC V1.0\n\n10:00:00:00\t9420\n\n10:00:00:02\t942c\n";

    ZUVRemoteDecoderRecordReader::Frame frame;
    uint8_t status = 9;
    {
        // The block ends this child before the next one is started.
        Child child(both, nullptr);
        ASSERT_TRUE(child.prepare(0, status));
        ASSERT_TRUE(child.next(frame)) << child.log();
        ASSERT_TRUE(frame.hasCaptions);
        // The SCC side-car beside it would give a 608 record, so the type alone tells which file
        // was read.
        EXPECT_EQ(frame.captions.type, kCCParamsType708) << "the MCC side-car";
        // The caption line begins 61 01 52 96: the third byte is the length 0x52, or 82, and the
        // record's data starts right after it with 0x96.
        EXPECT_EQ(frame.captions.dataSize, 0x52);
        EXPECT_EQ(frame.captions.data[0], 0x96);
    }
    Child child(scc, nullptr);
    ASSERT_TRUE(child.prepare(0, status));
    std::vector<Bytes> captions;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << child.log();
        ASSERT_TRUE(frame.hasCaptions);
        EXPECT_EQ(frame.captions.type, kCCParamsType608);
        captions.emplace_back(frame.captions.data, frame.captions.data + frame.captions.dataSize);
    }
    // The side-car has captions for the first and third frames only. The second gets the default
    // packet, not the pair that the movie's caption track holds for it.
    EXPECT_EQ(captions, (std::vector<Bytes>{{0x94, 0x20}, {0x80, 0x80, 0x80, 0x80}, {0x94, 0x2c}}));
}

// The caption track must follow the prepared position like the pictures do: starting at frame 3,
// the first pair has to be that of frame 3. The movie maker puts the frame's number into both
// bytes.
TEST_F(MovieDecoderTest, ACaptionTrackGivesEachFrameItsPair) {
    Child child(longGopPath(), nullptr);
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(3, status));
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (uint8_t i = 3; i < 6; ++i) {
        ASSERT_TRUE(child.next(frame)) << child.log();
        ASSERT_TRUE(frame.hasCaptions);
        EXPECT_EQ(frame.captions.type, kCCParamsType608);
        ASSERT_GE(frame.captions.dataSize, 2);
        EXPECT_EQ(frame.captions.data[0], oddParityByte(uint8_t(0x80 | i))) << int(i);
        EXPECT_EQ(frame.captions.data[1], oddParityByte(uint8_t(0x80 | i))) << int(i);
    }
}

// Two caption samples of four pairs cover the 8 frames. Frame 5, for instance, takes the second
// pair of the second sample, so the reader must step within a sample and not repeat its first
// pair.
TEST_F(MovieDecoderTest, ACaptionSampleSpanningFourFramesGivesThemItsPairsInOrder) {
    MovieSpec spec;
    spec.frames = 8;
    spec.gopSize = 4;
    spec.captions = true;
    spec.framesPerCaption = 4;
    const std::string path = folder_->file("four-frame-captions.mov");
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
    Child child(path, nullptr);
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status));
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (uint8_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(child.next(frame)) << child.log();
        ASSERT_TRUE(frame.hasCaptions);
        ASSERT_GE(frame.captions.dataSize, 2) << int(i);
        EXPECT_EQ(frame.captions.data[0], oddParityByte(uint8_t(0x80 | i))) << int(i);
    }
}

// A start of -1 marks an empty edit, which delays the track by 5 frames. Prepared at 3, frames 3
// and 4 fall into the gap and get the default packet, while frames 5 and 6 get the track's first
// and second pairs.
TEST_F(MovieDecoderTest, ACaptionTrackThatStartsLateGivesTheDefaultPacketBeforeItsStart) {
    const std::string late = folder_->file("late-captions.mov");
    copyFile(longGopPath(), late);
    std::string error;
    auto movie = zuv::media::Movie::open(late, &error);
    ASSERT_TRUE(movie) << error;
    const int64_t movieFrame = movie->timeScale() / 25;
    // Five frames of nothing, then the captions from their start.
    ASSERT_TRUE(zuv::media::test::setEditList(late, zuv::media::kMovieMediaClosedCaption,
                                              {{5 * movieFrame, -1}, {45 * movieFrame, 0}}, &error))
        << error;
    Child child(late, nullptr);
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(3, status));
    ZUVRemoteDecoderRecordReader::Frame frame;
    std::vector<Bytes> captions;
    for (int i = 3; i < 7; ++i) {
        ASSERT_TRUE(child.next(frame)) << child.log();
        ASSERT_TRUE(frame.hasCaptions);
        captions.emplace_back(frame.captions.data, frame.captions.data + frame.captions.dataSize);
    }
    const uint8_t first = oddParityByte(0x80), second = oddParityByte(0x81);
    EXPECT_EQ(captions, (std::vector<Bytes>{{0x80, 0x80, 0x80, 0x80},
                                            {0x80, 0x80, 0x80, 0x80},
                                            {first, first},
                                            {second, second}}));
}

// The frame indices are read through the ARGB branch of indexOf, so they also check the layout of
// the pixels and not just the format named in the header.
TEST_F(MovieDecoderTest, ProRes4444IsDeliveredAs32BitARGB) {
    Child child(proresPath(), nullptr);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(play(child, 0, 6), range(0, 6)) << child.log();
    const RemoteDecoderMediaHeader &header = child.reader().header();
    EXPECT_EQ(header.pixelFormat, uint32_t(ZUVPixelFormat_32ARGB));
    EXPECT_EQ(header.codec, 0x61703468u); // 'ap4h'
    EXPECT_EQ(header.hasClosedCaptions, 0);
}

} // namespace
