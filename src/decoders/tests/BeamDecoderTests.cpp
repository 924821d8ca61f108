// ZUVBeamDecoder as its parents run it: a real child started through the
// task server, three pipes in a private folder, commands written and replies
// read back with the parent's record reader, on clips made here.
#include "decoders/tests/AncillaryClip.h"
#include "beam/testsupport/ClipMaker.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSClosedCaptionsStream.h"
#include "core/cs/ZUVCSFileStream.h"
#include "decoders/tests/DecoderTestAudio.h"
#include "decoders/ZUVRemoteDecoderChild.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A child of the streaming decoder at 25 frames per second.
class Child : public ZUVRemoteDecoderChild {
  public:
    // The trailing 2 is the frame-rate index; a test that needs another one builds
    // ZUVRemoteDecoderChild directly.
    Child(const std::string &clip, const ZUVAudioStreamDescription *audio)
        : ZUVRemoteDecoderChild(ZUV_BEAM_DECODER_PATH, clip, audio, 2) {}
};

// Makes the two source clips once for the whole suite. Tests that need a side-car or ancillary
// data work on a clip under a name of their own in the same folder, so they leave the shared clips
// as they are and don't see each other's side-cars.
class BeamDecoderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Comes first because tsPath() and mxfPath() go through folder_.
        folder_ = new zuv::test::TempFolder;
        zuv::beam::test::ClipSpec ts; // MPEG-TS with two audio streams, 2 s
        ts.width = 160;
        ts.height = 120;
        ts.videoCodec = "mpeg2video";
        ts.audioCodec = "mp2";
        ts.audioStreams = 2;
        std::string error;
        ASSERT_TRUE(zuv::beam::test::makeClip(tsPath(), ts, &error)) << error;
        // Starts from the transport stream's settings, so both clips share picture size and video
        // codec.
        zuv::beam::test::ClipSpec mxf = ts; // MXF without ancillary data
        mxf.audioStreams = 0;
        mxf.gopSize = 1;
        ASSERT_TRUE(zuv::beam::test::makeClip(mxfPath(), mxf, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string tsPath() { return folder_->file("two-audio.ts"); }
    static std::string mxfPath() { return folder_->file("clip.mxf"); }
    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *BeamDecoderTest::folder_ = nullptr;

// Reads the bytes as 32-bit floats and returns the largest magnitude: -0.5 and 0.25 give 0.5. Up
// to three bytes left over at the end are ignored, and no samples give 0, which the callers take
// as silence.
float peakOf(const std::vector<uint8_t> &bytes) {
    float peak = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float sample;
        // Copied rather than cast, since a byte buffer may not be read through a float pointer.
        std::memcpy(&sample, bytes.data() + i, 4);
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

TEST_F(BeamDecoderTest, ServesFramesWithTheHeaderOnceAndTheAudioOfBothStreams) {
    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    Child child(tsPath(), &audio);
    ASSERT_TRUE(child.started());
    // Preset to a value the test doesn't expect, so a status that was never filled in can't pass
    // for 0.
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    EXPECT_EQ(status, 0);
    std::vector<std::vector<uint8_t>> pictures;
    ZUVRemoteDecoderRecordReader::Frame frame;
    // The reader serves the sound decoded by the time a picture is asked for: on a busy
    // machine the first frames may come before it, silent. Both streams must be heard.
    float firstStreamPeak = 0, secondStreamPeak = 0;
    // The channels lie stream after stream, two each, so entries 0 and 2 are the first channels of
    // the two streams. The peaks only grow, which lets the checks at the end cover all frames
    // heard so far.
    auto listen = [&] {
        if (frame.audio.size() != 4) return;
        firstStreamPeak = std::max(firstStreamPeak, peakOf(frame.audio[0]));
        secondStreamPeak = std::max(secondStreamPeak, peakOf(frame.audio[2]));
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        EXPECT_EQ(frame.status, 0);
        ASSERT_TRUE(frame.hasPicture);
        EXPECT_FALSE(frame.hasCaptions) << "a transport stream has no captions";
        // 1920 samples of four bytes: at 25 frames per second that is 48000 samples a second.
        EXPECT_EQ(frame.audioBytesPerChannel, 1920u * 4);
        ASSERT_EQ(frame.audio.size(), 4u) << "two streams of two channels";
        listen();
        pictures.push_back(frame.picture);
    }
    // Read only after frames have arrived, since the header comes through the same record reader
    // as they do.
    const RemoteDecoderMediaHeader &header = child.reader().header();
    EXPECT_EQ(header.frameWidth, 160);
    EXPECT_EQ(header.frameHeight, 120);
    EXPECT_EQ(header.pixelFormat, ZUVPixelFormat_2vuy);
    EXPECT_EQ(header.audioChannels, 4);
    EXPECT_EQ(header.maximumAudioBytesPerChannel, 1920 * 4);
    EXPECT_EQ(header.hasClosedCaptions, 0);
    // Also gives the rewind check below its meaning: if the pictures were all alike, comparing two
    // of them would show nothing.
    EXPECT_NE(pictures[0], pictures[1]) << "the pictures move";

    // Rewind takes its operand and answers nothing; a byte above 3 is skipped.
    ASSERT_TRUE(child.send({kRemoteDecoderRewind, 5, 0, 0, 0, 7}));
    // An answer to the rewind would sit in the data pipe, and the next read would take it for the
    // start of a frame record.
    EXPECT_FALSE(child.dataPending(200));
    ASSERT_TRUE(child.next(frame));
    // Kept as a copy because frame is filled again by the next read. Frames 0 to 2 were read
    // above, so this is frame 3.
    const std::vector<uint8_t> fourth = frame.picture;
    // Preparing at frame 3 seeks there: the same picture, so the rewind moved nothing.
    ASSERT_TRUE(child.prepare(3, status));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(child.next(frame)) << child.log();
    EXPECT_EQ(frame.picture, fourth);
    listen();
    // Stops as soon as both streams have been heard. At most it reads frames 4 to 43, which stays
    // inside the 50 frames of the two-second clip.
    for (int i = 0; i < 40 && (firstStreamPeak == 0 || secondStreamPeak == 0); ++i) {
        ASSERT_TRUE(child.next(frame)) << child.log();
        listen();
    }
    EXPECT_GT(firstStreamPeak, 0.0f) << "the first stream's sound";
    EXPECT_GT(secondStreamPeak, 0.0f) << "the second stream's sound";

    ASSERT_TRUE(child.send({kRemoteDecoderQuit}));
    EXPECT_EQ(child.waitForEnd(), 0);
}

// A null audio description turns the sound off although the clip has two audio streams, so the
// header must report 0 channels too.
TEST_F(BeamDecoderTest, WithAudioOffEveryRecordCarriesACountOf0) {
    Child child(tsPath(), nullptr);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    EXPECT_EQ(status, 0);
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << i;
        EXPECT_EQ(frame.audioBytesPerChannel, 0u);
        EXPECT_TRUE(frame.audio.empty());
    }
    EXPECT_EQ(child.reader().header().audioChannels, 0);
    child.closeCommands();
    EXPECT_EQ(child.waitForEnd(), 0) << "a closed command pipe ends the child with status 0";
}

// Covers a clip that can't be opened and a good clip with a frame-rate index out of range. No
// command is sent, so the child has to end by itself.
TEST_F(BeamDecoderTest, ASetUpFailureEndsTheChildWithStatus0BeforeAnyCommand) {
    const struct {
        const char *name;
        std::string clip;
        int32_t frameRateIndex;
    } cases[] = {{"missing file", folder_->file("missing.ts"), 2}, {"frame-rate index above 7", tsPath(), 9}};
    for (const auto &c : cases) {
        ZUVRemoteDecoderChild child(ZUV_BEAM_DECODER_PATH, c.clip, nullptr, c.frameRateIndex);
        // This is the raw wait status, so 0 means a normal exit with code 0; a child killed by a
        // signal would give another value.
        EXPECT_EQ(child.waitForEnd(), 0) << c.name;
        // With status 0 the exit doesn't tell a failure from a normal end, so the log line has to
        // show it.
        EXPECT_NE(child.log().find("ZUVBeam decoder failed for " + c.clip), std::string::npos) << c.name;
    }
}

TEST_F(BeamDecoderTest, AWriteToAClosedDataPipeDoesNotKillTheChild) {
    Child child(tsPath(), nullptr);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    // From here on the pipe has no reader, so a write by the child raises SIGPIPE, which by
    // default ends a process.
    child.closeData();
    // Sent before the command pipe closes, so the child finds both requests ahead of the end of
    // its commands.
    ASSERT_TRUE(child.send({kRemoteDecoderNextFrame, kRemoteDecoderNextFrame}));
    child.closeCommands();
    EXPECT_EQ(child.waitForEnd(), 0) << "ended by its next command read, not by SIGPIPE";
}

TEST_F(BeamDecoderTest, TheEndOfTheClipGivesStatus1AndTheWeaveStep) {
    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    Child child(tsPath(), &audio);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    // Two seconds at 25 frames per second are frames 0 to 49, so the first read gets the last
    // frame and the second one runs past the end.
    ASSERT_TRUE(child.prepare(49, status)) << child.log();
    EXPECT_EQ(status, 0);
    ZUVRemoteDecoderRecordReader::Frame frame;
    ASSERT_TRUE(child.next(frame));
    EXPECT_EQ(frame.status, 0);
    ASSERT_TRUE(child.next(frame));
    EXPECT_EQ(frame.status, 1);
    // One frame's worth of silence, the same 1920 samples that a frame with sound carries.
    EXPECT_EQ(frame.silenceSamples, 1920u);
    EXPECT_NE(child.log().find("QJInputStreamCopyNextVideoBuffer() returned 10"), std::string::npos);
}

// The temporary stream closes at the end of the statement, so the text is in the file before a
// child is started. A failed write isn't reported here.
void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

TEST_F(BeamDecoderTest, ATransportStreamGetsNoCaptionsEvenWithASideCar) {
    const std::string clip = folder_->file("side.ts");
    // A hard link gives the clip a second name without copying it; the side-car shares that name
    // up to the extension.
    ASSERT_EQ(link(tsPath().c_str(), clip.c_str()), 0);
    writeText(folder_->file("side.scc"), "Scenarist_SCC V1.0\n\n00:00:00:00\t9420 9420\n");
    Child child(clip, nullptr);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    ZUVRemoteDecoderRecordReader::Frame frame;
    ASSERT_TRUE(child.next(frame));
    EXPECT_EQ(child.reader().header().hasClosedCaptions, 0);
    EXPECT_FALSE(frame.hasCaptions);
}

// Prepares at frame 1 rather than 0, so that the three reads give frames 1, 2 and 3: a pair, no
// caption, a pair. Captions handed out in file order instead of by timecode would put the second
// pair on frame 2.
TEST_F(BeamDecoderTest, AnMXFClipTakesCaptionsFromItsSccSideCarByTimecode) {
    const std::string clip = folder_->file("scc.mxf");
    ASSERT_EQ(link(mxfPath().c_str(), clip.c_str()), 0);
    // The clip starts at 00:00:00:00; frames 1 and 3 carry pairs.
    writeText(folder_->file("scc.scc"), "Scenarist_SCC V1.0\n\n00:00:00:01\t9420\n\n00:00:00:03\t94ae\n");
    Child child(clip, nullptr);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(1, status)) << child.log();
    EXPECT_EQ(status, 0) << child.log();
    ZUVRemoteDecoderRecordReader::Frame frame;
    std::vector<std::vector<uint8_t>> captions;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(child.next(frame)) << i << child.log();
        ASSERT_TRUE(frame.hasCaptions) << i;
        EXPECT_TRUE(frame.captions.bUseCC);
        EXPECT_EQ(frame.captions.type, kCCParamsType608);
        // Copied at once, as the next read fills the same frame again.
        captions.emplace_back(frame.captions.data, frame.captions.data + frame.captions.dataSize);
    }
    EXPECT_EQ(child.reader().header().hasClosedCaptions, 1);
    EXPECT_EQ(captions[0], (std::vector<uint8_t>{0x94, 0x20}));
    EXPECT_EQ(captions[1], (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80})) << "no caption: the default packet";
    EXPECT_EQ(captions[2], (std::vector<uint8_t>{0x94, 0xae}));
}

// Declared ahead because the test below uses it before its definition.
std::vector<uint8_t> packed608(uint8_t first, uint8_t second, uint16_t sequence);

// Writes five elements, the third without a packet, and expects each frame to give back exactly
// its own. The packets differ in their pairs and sequence numbers, so one delivered a frame early
// or late doesn't match.
TEST_F(BeamDecoderTest, AnMXFClipDeliversThePacketsOfItsAncillaryData) {
    const std::vector<uint8_t> packets[] = {packed608(0x94, 0x20, 1), packed608(0x94, 0x2c, 2), {},
                                            packed608(0x94, 0xae, 4), packed608(0x94, 0x2f, 5)};
    std::vector<std::vector<uint8_t>> elements;
    for (const auto &packet : packets)
        elements.push_back(zuv::decoders::test::ancillaryElement(packet));
    const std::string clip = folder_->file("ancillary.mxf");
    std::string error;
    ASSERT_TRUE(zuv::decoders::test::addAncillaryData(mxfPath(), clip, elements, &error)) << error;

    Child child(clip, nullptr);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    EXPECT_EQ(status, 0);
    ZUVRemoteDecoderRecordReader::Frame frame;
    // Uses EXPECT because a lambda that returns a value can't hold ASSERT, which returns without
    // one. The bytes are copied out, so the result outlives the next read.
    auto nextCaption = [&] {
        EXPECT_TRUE(child.next(frame)) << child.log();
        EXPECT_TRUE(frame.hasCaptions);
        return std::make_pair(frame.captions.type,
                              std::vector<uint8_t>(frame.captions.data, frame.captions.data + frame.captions.dataSize));
    };
    for (int i = 0; i < 5; ++i) {
        const auto [type, bytes] = nextCaption();
        if (packets[i].empty()) {
            EXPECT_EQ(type, kCCParamsType608) << i << ": no packet, the default one";
            EXPECT_EQ(bytes, (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80})) << i;
        } else {
            EXPECT_EQ(type, kCCParamsType708) << i;
            EXPECT_EQ(bytes, packets[i]) << i;
        }
    }
    EXPECT_EQ(child.reader().header().hasClosedCaptions, 1);
    // A prepare positions the ancillary data with the pictures.
    ASSERT_TRUE(child.prepare(1, status));
    // Five frames were read, so this goes back from frame 4 to frame 1. The read after it gets
    // frame 2, the one without a packet, and so the default type.
    EXPECT_EQ(nextCaption().second, packets[1]);
    EXPECT_EQ(nextCaption().first, kCCParamsType608);
    ASSERT_TRUE(child.send({kRemoteDecoderQuit}));
    EXPECT_EQ(child.waitForEnd(), 0) << child.log();
}

// Wraps one pair in a CDP by way of the core packer. EXPECT is used since the function returns a
// value.
std::vector<uint8_t> packed608(uint8_t first, uint8_t second, uint16_t sequence) {
    std::vector<uint8_t> out(100);
    // Goes in as the room in the buffer and comes back as the packet's length, to which the buffer
    // is then cut.
    uint32_t size = uint32_t(out.size());
    const uint8_t pairs[2] = {first, second};
    EXPECT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(pairs, 2, out.data(), &size, sequence), 0);
    out.resize(size);
    return out;
}

// Writes the side-car with the core library's own MCC writer, with a single packet at frame 0, and
// expects the child to deliver the same bytes.
TEST_F(BeamDecoderTest, AnMXFClipTakesPacketsFromItsMccSideCar) {
    const std::string clip = folder_->file("mcc.mxf");
    ASSERT_EQ(link(mxfPath().c_str(), clip.c_str()), 0);
    const std::vector<uint8_t> packet = packed608(0x94, 0x2c, 7);
    {
        // Set before a timecode is made from a frame number, which needs a frame rate. It applies
        // to this process; the child gets its rate through its own frame-rate index.
        ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), 0);
        ZUVCSFileStream file;
        ASSERT_EQ(zuvCSFileStream_init(&file, folder_->file("mcc.mcc").c_str(), "w"), 0);
        ZUVCSClosedCaptionsStream captions;
        // The caption stream writes through the file's generic stream, so file has to outlive it.
        ASSERT_EQ(zuvCSClosedCaptionsMCCStream_init(&captions, &file.m_genericStream, 0, 1), 0);
        ASSERT_EQ(zuvCSClosedCaptionsMCCStream_writeHeader(&captions, 1, nullptr, "tests", nullptr, nullptr), 0);
        ZUVCSClosedCaptionsCaption caption;
        ZUVCSTimecodeValue timecode = 0;
        zuvCSTimecode_initWithFrames(&timecode, 0);
        ASSERT_EQ(zuvCSClosedCaptionsMCCStream_initCaptionWithSMPTE334CDP708Packet(
                      &captions, &caption, &timecode, packet.data(), uint32_t(packet.size())),
                  0);
        ASSERT_EQ(zuvCSClosedCaptionsMCCStream_writeCaption(&captions, &caption), 0);
        // The caption is released through its stream, so it goes before the stream does.
        zuvCSClosedCaptionsMCCStream_freeCaption(&captions, &caption);
        zuvCSClosedCaptionsMCCStream_free(&captions);
    }
    Child child(clip, nullptr);
    ASSERT_TRUE(child.started());
    uint8_t status = 9;
    ASSERT_TRUE(child.prepare(0, status)) << child.log();
    ZUVRemoteDecoderRecordReader::Frame frame;
    ASSERT_TRUE(child.next(frame)) << child.log();
    ASSERT_TRUE(frame.hasCaptions);
    EXPECT_EQ(frame.captions.type, kCCParamsType708);
    // Comparing the whole packet also covers its sequence number, 7, which has to survive the way
    // through the file.
    EXPECT_EQ(std::vector<uint8_t>(frame.captions.data, frame.captions.data + frame.captions.dataSize), packet);
    ASSERT_TRUE(child.next(frame));
    EXPECT_EQ(frame.captions.type, kCCParamsType608) << "frame 1 has no packet: the default one";
}

} // namespace
