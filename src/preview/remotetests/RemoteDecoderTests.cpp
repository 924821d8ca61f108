// The child side of the decoder pipes in process: the weave, caption samples,
// frame bodies read back by the parent's record reader, the pipe folder and
// the child's refusal of pipes it must not use.
#include "preview/ZUVRemoteDecoder.h"
#include "preview/ZUVRemoteDecoderPipes.h"
#include "preview/ZUVRemoteDecoderRecordReader.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the table in two passes. The first call runs without a table and gives back the entry
// count, the vector is sized from that count, and the second call fills it. Both calls must return
// 1.
std::vector<uint32_t> weave(double sampleRate, int32_t frameRateIndex) {
    AudioHelper helper{};
    const double rate = timescaleForFramerate(frameRateIndex);
    EXPECT_EQ(audioPacketWeaveForVideoFrames(&helper, sampleRate, rate), 1);
    std::vector<uint32_t> table(size_t(helper.audioWeaveCount));
    helper.audioWeave = table.data();
    EXPECT_EQ(audioPacketWeaveForVideoFrames(&helper, sampleRate, rate), 1);
    return table;
}

TEST(RemoteDecoderWeave, GivesWholeSamplesPerCycleAtEveryRate) {
    const std::vector<std::vector<uint32_t>> expected = {
        {2002}, {2000}, {1920}, {1602, 1602, 1602, 1601, 1601}, {1600}, {960}, {801, 801, 801, 801, 800}, {800}};
    for (int32_t index = 0; index < 8; ++index)
        EXPECT_EQ(weave(48000, index), expected[size_t(index)]) << index;
}

TEST(RemoteDecoderWeave, StepsCyclicallyAndRefusesAShortTableOrNoRate) {
    AudioHelper helper{};
    uint32_t table[5] = {};
    helper.audioWeave = table;
    // The cycle at index 3 has five entries. A stated capacity of four is refused with 0, and the
    // same table with its real capacity is accepted.
    helper.audioWeaveCount = 4;
    EXPECT_EQ(audioPacketWeaveForVideoFrames(&helper, 48000, timescaleForFramerate(3)), 0);
    helper.audioWeaveCount = 5;
    ASSERT_EQ(audioPacketWeaveForVideoFrames(&helper, 48000, timescaleForFramerate(3)), 1);
    EXPECT_EQ(helper.audioWeaveMaximumSize, 1602);
    std::vector<uint32_t> steps;
    // Seven steps over five entries show the wrap: the sixth and seventh results are the first two
    // entries again.
    for (int i = 0; i < 7; ++i)
        steps.push_back(audioFramesForNextVideoFrame(&helper));
    EXPECT_EQ(steps, (std::vector<uint32_t>{1602, 1602, 1602, 1601, 1601, 1602, 1602}));
    // Rate indices run from 0 to 7, so 8 is the first one without a rate.
    EXPECT_EQ(audioPacketWeaveForVideoFrames(&helper, 48000, timescaleForFramerate(8)), 0);
}

// Frames a body as an atom: a big-endian 32-bit size that counts its own 8 header bytes, four type
// characters, then the body. A body of 2 bytes gives 0, 0, 0, 10. The type must have at least four
// characters, because exactly four are copied.
std::vector<uint8_t> atom(const char *type, std::vector<uint8_t> body) {
    const uint32_t size = uint32_t(body.size() + 8);
    std::vector<uint8_t> bytes = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> atoms) {
    std::vector<uint8_t> all;
    for (const auto &one : atoms)
        all.insert(all.end(), one.begin(), one.end());
    return all;
}

// Caption pairs come out with odd parity in the top bit. 0x14 has two bits set and becomes 0x94,
// while 0x2c has three and stays as it is. 0x41 and 0x42 become 0xc1 and 0xc2 for the same reason.
// Packets are passed through unchanged.
TEST(RemoteDecoderCaptions, ExtractsPairsWithParityAndPacketsFromCaptionSamples) {
    std::vector<uint8_t> cdp(20, 0x11);
    cdp[0] = 0x96;
    cdp[1] = 0x69;
    // The third byte of a packet is its own length, here 20. The row with twelve zero bytes
    // therefore claims length 0 and leaves the record untouched.
    cdp[2] = uint8_t(cdp.size());
    struct Case {
        const char *name;
        std::vector<uint8_t> sample;
        uint32_t type;
        std::vector<uint8_t> bytes; // empty: the record stays untouched
    } cases[] = {
        {"both fields", join({atom("cdt2", {0x14, 0x2c}), atom("cdat", {0x14, 0x2c})}), kCCParamsType608,
         {0x94, 0x2c, 0x94, 0x2c}},
        {"field 1 only", atom("cdat", {0x41, 0x42}), kCCParamsType608, {0xc1, 0xc2}},
        {"packet", atom("ccdp", cdp), kCCParamsType708, cdp},
        {"packet after field 1", join({atom("cdat", {0x14, 0x2c}), atom("ccdp", cdp)}), kCCParamsType608,
         {0x94, 0x2c}},
        {"packet of length 0", atom("ccdp", std::vector<uint8_t>(12, 0)), 0, {}},
        {"atom longer than the sample", {0, 0, 1, 0, 'c', 'd', 'a', 't', 0x14}, 0, {}},
        {"too short", {0, 0, 0, 8, 'c', 'd', 'a', 't'}, 0, {}},
    };
    // Two refused rows turn on the size field: one atom claims 0x100 = 256 bytes in a sample of 9,
    // the other is a bare 8-byte header with no caption byte after it.
    for (const Case &c : cases) {
        CCParams record{};
        outputCCpacket(c.sample.data(), uint32_t(c.sample.size()), &record, 0);
        // For a refused sample the type in the table is a mere filler, so the loop goes on before
        // comparing it.
        if (c.bytes.empty()) {
            EXPECT_FALSE(record.bUseCC) << c.name;
            continue;
        }
        EXPECT_TRUE(record.bUseCC) << c.name;
        EXPECT_EQ(record.type, c.type) << c.name;
        // This has to stop the test on a mismatch, because the next line uses dataSize as the
        // length of a copy out of the record.
        ASSERT_EQ(record.dataSize, int32_t(c.bytes.size())) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + record.dataSize), c.bytes) << c.name;
    }
}

// Owns both ends of a pipe and closes them on destruction. The tests write everything before they
// read, on one thread, so the data must fit in the kernel's pipe buffer or the write would block
// for good.
struct Pipe {
    // An ASSERT cannot be used in a constructor, since it returns a value-less return from the
    // function; EXPECT is the form that compiles here.
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2];
};

// Settings of a child that writes to fd. A weave maximum of 4 samples with the 2 bytes per sample
// used by the tests gives 8 audio bytes per channel.
CommonDecoderParams writerParams(int fd, bool audio) {
    CommonDecoderParams params{};
    params.output = fd;
    params.wantsVideo = 1;
    params.audioEnabled = audio;
    params.audioHelper.audioWeaveMaximumSize = 4;
    params.mediaHeader.audioChannels = 2;
    params.mediaHeader.hasClosedCaptions = 1;
    params.mediaHeader.codec = 0x6d703276;
    return params;
}

TEST(RemoteDecoderFrames, TheParentReadsWhatTheChildWrote) {
    Pipe pipe;
    CommonDecoderParams params = writerParams(pipe.fds[1], true);
    ZUVAudioStreamDescription description{};
    description.bytesPerFrame = 2;
    description.channelsPerFrame = 2;
    // Creating the list also sets maximumAudioBytesPerChannel in the helper: 4 samples × 2 bytes =
    // 8. The list has one buffer per channel, and the different fill bytes would show swapped
    // channels.
    ZUVAudioBufferList *list = createAudioBufferList(&params.audioHelper, &description);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(params.audioHelper.maximumAudioBytesPerChannel, 8);
    std::memset(list->buffers[0].data, 0x11, 8);
    std::memset(list->buffers[1].data, 0x22, 8);
    ZUVPixelBufferRef picture = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(4, 2, ZUVPixelFormat_2vuy, &picture), 0);
    ZUVPixelBufferLockBaseAddress(picture, 0);
    std::memset(ZUVPixelBufferGetBaseAddress(picture), 0x5a, ZUVPixelBufferGetDataSize(picture));
    ZUVPixelBufferUnlockBaseAddress(picture, 0);
    CCParams captions{};
    ZUVClosedCaptionMedia::default608Packet(&captions);

    // Two records in a row show that the reader consumes exactly one record at a time. One byte
    // too many or too few would shift the second round.
    for (int frame = 0; frame < 2; ++frame) {
        const uint8_t status = 0;
        // The status byte goes out separately, ahead of sendFrame, which writes the rest of the
        // record: header, picture, captions and audio.
        ASSERT_EQ(blockWrite(pipe.fds[1], &status, 1), 1);
        EXPECT_EQ(sendFrame(&params, picture, &list, 1, &captions), 1);
    }
    // Status 1 announces a record without a picture: just the number of silent samples follows.
    // The one-entry weave table makes that number 4.
    const uint8_t empty = 1;
    ASSERT_EQ(blockWrite(pipe.fds[1], &empty, 1), 1);
    params.audioHelper.audioWeave = reinterpret_cast<uint32_t *>(zalloc(sizeof(uint32_t)));
    params.audioHelper.audioWeave[0] = 4;
    params.audioHelper.audioWeaveCount = 1;
    EXPECT_EQ(sendEmptyFrameAudio(&params), 4u);
    safefree(params.audioHelper.audioWeave);

    int fd = pipe.fds[0];
    ZUVRemoteDecoderRecordReader reader(ZUVRemoteDecoderRecordReader::readFromDescriptor, &fd);
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(reader.readFrame(frame, true)) << round;
        EXPECT_EQ(frame.status, 0);
        EXPECT_EQ(reader.header().frameWidth, 4);
        EXPECT_EQ(reader.header().frameHeight, 2);
        EXPECT_EQ(reader.header().pixelFormat, ZUVPixelFormat_2vuy);
        EXPECT_EQ(reader.header().codec, 0x6d703276u);
        EXPECT_EQ(reader.header().maximumAudioBytesPerChannel, 8);
        ASSERT_TRUE(frame.hasPicture);
        EXPECT_EQ(frame.picture, std::vector<uint8_t>(frame.picture.size(), 0x5a));
        ASSERT_TRUE(frame.hasCaptions);
        EXPECT_EQ(frame.captions.type, kCCParamsType608);
        EXPECT_EQ(frame.audioBytesPerChannel, 8u);
        ASSERT_EQ(frame.audio.size(), 2u);
        EXPECT_EQ(frame.audio[1], std::vector<uint8_t>(8, 0x22));
    }
    ASSERT_TRUE(reader.readFrame(frame, true));
    EXPECT_EQ(frame.status, 1);
    EXPECT_EQ(frame.silenceSamples, 4u);
    ZUVPixelBufferRelease(picture);
    freeAudioBufferList(list);
}

// The buffer list is real and is handed to sendFrame, so the zero count comes from audioEnabled
// being off and not from missing samples.
TEST(RemoteDecoderFrames, AudioOffSendsAZeroCountAndNoSamples) {
    Pipe pipe;
    CommonDecoderParams params = writerParams(pipe.fds[1], false);
    params.wantsVideo = 0;
    AudioHelper helper{};
    helper.audioWeaveMaximumSize = 4;
    ZUVAudioStreamDescription description{};
    description.bytesPerFrame = 2;
    description.channelsPerFrame = 2;
    ZUVAudioBufferList *list = createAudioBufferList(&helper, &description);
    const uint8_t status = 0;
    blockWrite(pipe.fds[1], &status, 1);
    sendFrame(&params, nullptr, &list, 1, nullptr);
    // Closing the write end lets the oversized read below meet the end of the data instead of
    // waiting. The descriptor is then replaced by /dev/null, so that the destructor of Pipe again
    // has an open one to close.
    close(pipe.fds[1]);
    pipe.fds[1] = open("/dev/null", O_WRONLY);
    // One status byte, 32 header bytes and a 4-byte count make 37. Asking for 38 must fail, which
    // proves that nothing follows the count.
    std::vector<uint8_t> all(1 + 32 + 4 + 1);
    size_t length = all.size();
    EXPECT_EQ(tryRead(pipe.fds[0], all.data(), &length, 1), 0) << "nothing beyond status, header and count";
    // The count starts at offset 33, after the status and the header. The 99 would remain visible
    // if nothing had been copied.
    uint32_t count = 99;
    std::memcpy(&count, all.data() + 33, 4);
    EXPECT_EQ(count, 0u);
    freeAudioBufferList(list);
}

using Bytes = std::vector<uint8_t>;
// A record held in memory, with the position of the next byte to read. The position never passes
// the end, so the subtraction in readFeed cannot wrap.
struct Feed {
    Bytes bytes;
    size_t at = 0;
};
// Delivers the full length or nothing. A short feed returns false and leaves the position where it
// was, which the reader sees as a failed read.
bool readFeed(void *context, void *buffer, size_t length) {
    auto *feed = static_cast<Feed *>(context);
    if (feed->bytes.size() - feed->at < length) return false;
    std::memcpy(buffer, feed->bytes.data() + feed->at, length);
    feed->at += length;
    return true;
}

Bytes headerBytes(RemoteDecoderMediaHeader header) {
    Bytes bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

TEST(RemoteDecoderRecordReader, RefusesLengthsBeyondTheHeaderAndTheCaps) {
    RemoteDecoderMediaHeader sound{4, 2, 2, ZUVPixelFormat_2vuy, 0, 1, 8, 1};
    // Changes one field in a copy of the accepted header, so a refused row differs from the
    // accepted one in a single point.
    auto with = [&](auto change) {
        RemoteDecoderMediaHeader header = sound;
        change(header);
        return header;
    };
    Bytes goodCaption(sizeof(CCParams), 0);
    Bytes badCaption = goodCaption;
    badCaption[8] = 0x01; // dataSize 257
    badCaption[9] = 0x01;
    auto count = [](uint32_t value) {
        Bytes bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    };
    // Puts a record together in reading order: status 0, header, 8 picture bytes, caption, audio
    // count, 8 audio bytes. The braces in the first line make one byte of value 0; parentheses
    // would make an empty vector.
    auto record = [&](RemoteDecoderMediaHeader header, Bytes caption, Bytes audioCount) {
        Bytes bytes{0};
        for (const Bytes &part : {headerBytes(header), Bytes(8, 0), caption, audioCount, Bytes(8, 0)})
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    struct Case {
        const char *name;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"sound", record(sound, goodCaption, count(8)), true},
        {"negative height", record(with([](auto &h) { h.frameHeight = -2; }), goodCaption, count(8)), false},
        {"picture over the cap", record(with([](auto &h) { h.bytesPerRow = 1 << 30; }), goodCaption, count(8)),
         false},
        {"too many channels", record(with([](auto &h) { h.audioChannels = 65; }), goodCaption, count(8)), false},
        {"caption length", record(sound, badCaption, count(8)), false},
        {"audio beyond the header", record(sound, goodCaption, count(9)), false},
        {"short audio", [&] {
             Bytes bytes = record(sound, goodCaption, count(8));
             bytes.pop_back();
             return bytes;
         }(),
         false},
        {"silence over the cap", [&] {
             Bytes bytes{1};
             // Status 1 followed by a count one above the cap, the smallest value that has to be
             // refused.
             Bytes tail = count(ZUVRemoteDecoderRecordReader::kMaximumSilenceSamples + 1);
             bytes.insert(bytes.end(), tail.begin(), tail.end());
             return bytes;
         }(),
         false},
    };
    for (const Case &c : cases) {
        Feed feed{c.bytes};
        ZUVRemoteDecoderRecordReader reader(readFeed, &feed);
        ZUVRemoteDecoderRecordReader::Frame frame;
        EXPECT_EQ(reader.readFrame(frame, true), c.accepted) << c.name;
    }
}

TEST(RemoteDecoderPipes, LiveInAPrivateFolderAndAreGoneAfterwards) {
    zuv::test::TempFolder folder;
    setenv("TMPDIR", folder.path().c_str(), 1);
    std::string made;
    {
        ZUVRemoteDecoderPipes pipes;
        ASSERT_TRUE(pipes.create(123456789));
        // The path is copied because the pipes object is gone by the time the test looks for what
        // it left behind.
        made = pipes.commandPath();
        const std::string suffix = "_" + std::to_string(getpid()) + "_123456789";
        EXPECT_NE(pipes.commandPath().find("/zuvi" + suffix), std::string::npos);
        EXPECT_NE(pipes.dataPath().find("/zuvo" + suffix), std::string::npos);
        EXPECT_NE(pipes.logPath().find("/zuve" + suffix), std::string::npos);
        struct stat info;
        ASSERT_EQ(stat(pipes.commandPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        // Both checks compare the permission bits alone: read and write for the owner on the pipe,
        // and owner-only access on its folder.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const std::string dir = pipes.commandPath().substr(0, pipes.commandPath().rfind('/'));
        ASSERT_EQ(stat(dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // The list leaves out the program name, so entry 8, the command pipe, arrives in the child
        // as argv[9]. That is the place where the death test below puts its path.
        const auto arguments = pipes.arguments(2, "/clip.ts", nullptr, 0, 0, true, false);
        ASSERT_EQ(arguments.size(), 15u);
        EXPECT_EQ(arguments[8], pipes.commandPath());
        EXPECT_EQ(arguments[11], "0.000000");
        EXPECT_EQ(arguments[13], "1");
    }
    EXPECT_NE(access(made.c_str(), F_OK), 0);
    unsetenv("TMPDIR");
}

TEST(RemoteDecoderSetup, FewerThanFifteenArgumentsOpenNothing) {
    // The count of 15 includes the program name, which leaves 14 arguments, one too few. The call
    // returns 0 and inputPipe keeps its initial 0.
    CommonDecoderParams params{};
    const char *argv[15] = {"decoder"};
    EXPECT_EQ(setupCommonParams(15, argv, &params), 0);
    EXPECT_EQ(params.inputPipe, 0);
}

// Three command paths are refused: a plain file, a symbolic link even though it leads to a FIFO of
// the same user, and a path with nothing behind it.
TEST(RemoteDecoderSetupDeathTest, APipeThatIsNoOwnFifoEndsTheChildWithStatus0) {
    zuv::test::TempFolder folder;
    const std::string plain = folder.file("plain"), link = folder.file("link");
    close(open(plain.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(folder.file("fifo").c_str(), link.c_str()), 0);
    for (const std::string &command : {plain, link, folder.file("missing")}) {
        std::vector<std::string> arguments = {"decoder", "2", "/clip.ts", "0", "0", "0", "0", "0", "0",
                                              command,   "d", "e",        "0", "0", "1", "0"};
        // The pointers refer to the strings in arguments, so that vector must stay alive and
        // unchanged until the child has run.
        std::vector<const char *> argv;
        for (const auto &argument : arguments)
            argv.push_back(argument.c_str());
        // The block runs in a child process. If setup returned, the child would exit with 7 and
        // the expectation of 0 would fail; the text is matched against what the child wrote to
        // standard error.
        EXPECT_EXIT(
            {
                CommonDecoderParams params{};
                setupCommonParams(16, argv.data(), &params);
                _exit(7);
            },
            ::testing::ExitedWithCode(0), "commonParams->inputPipe > 0")
            << command;
    }
}

} // namespace
