#include "beam/BeamRuntimeError.h"
#include "beam/tests/OutputStreamTestSupport.h"
#include "beam/QJOutputStream.h"
#include "beam/zuv_beam_priv_aac_encoder.h"
#include "beam/zuv_beam_priv_h264_encoder.h"
#include "beam/zuv_beam_priv_lav_muxer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace zuv::beam;
using namespace zuv::beam::test;
using zuv::Value;
using zuv::beam::lav::AACExperimentalEncoder;
using zuv::beam::lav::Muxer;

namespace {

const Time kFrame(1, 25);

struct Pipeline {
    Pipeline()
        : description(pcm_description(2, 32, true, false)),
          video(std::make_shared<AppleH264Encoder>(320, 180, kFrame, 32, &properties)),
          audio(std::make_shared<AACExperimentalEncoder>(&description, 48000, 2, 128000, 64, 2048, video->delay())) {
        ZUVFormatDescriptionRef created = nullptr;
        ZUVAudioFormatDescriptionCreate(&description, 0, nullptr, nullptr, &created);
        audio_format = zuv::cpp_utils::make_cfshared_and_release(created);
        picture_format = video_format(ZUVPixelFormat_420v, 320, 180);
    }
    void frames(int64_t from, int64_t to) {
        pictures(from, to);
        sound(from, to);
    }
    // The pictures of the frames, compressed before it returns.
    void pictures(int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i)
            video->encode(video_sample(picture_format.get(), kFrame * int32_t(i), kFrame).get());
        video->flush();
    }
    void sound(int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i)
            audio->encode(audio_sample(audio_format.get(), Time(i * 1920, 48000), 1920).get());
    }
    bool tick(Muxer &muxer) {
        const uint64_t before = muxer.num_ticks_done();
        time += kFrame;
        clock.set(time);
        return zuv::test::waitUntil([&] { return muxer.num_ticks_done() > before; });
    }

    Value properties = Value(Value::Dictionary{{kZUVCompressionPropertyKey_MaxKeyFrameInterval, Value(25)}});
    ZUVAudioStreamDescription description;
    std::shared_ptr<AppleH264Encoder> video;
    std::shared_ptr<AACExperimentalEncoder> audio;
    FormatHolder audio_format, picture_format;
    ManualClock clock;
    Time time = Time::kZero();
};

TEST(Muxer, StartsAtTheWatermarkAndWritesAReadableFile) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("out.ts");
    LogCapture capture;
    Pipeline p;
    std::atomic<int> failures{0};
    {
        Muxer muxer("mpegts", path.c_str(), kFrame, p.clock.clock, p.audio, p.video, 12,
                    [&](int) { failures.fetch_add(1); });
        p.frames(0, 11);
        ASSERT_TRUE(p.tick(muxer));
        EXPECT_FALSE(muxer.is_muxing());
        EXPECT_EQ(muxer.num_written_video_packets() + muxer.num_missed_video_packets(), 0u);
        p.frames(11, 20);
        ASSERT_TRUE(p.tick(muxer));
        EXPECT_TRUE(muxer.is_muxing());
        EXPECT_TRUE(capture.contains("Video packets reached watermark (12 video packets), starting real-time muxing.",
                                     logging::kInfo));
        EXPECT_TRUE(capture.contains("Did write LAV headers.", logging::kInfo));
        EXPECT_EQ(muxer.num_written_video_packets(), 1u);
        for (int i = 0; i < 19; ++i)
            ASSERT_TRUE(p.tick(muxer));
        muxer.stop(true, false);
        EXPECT_EQ(muxer.num_written_video_packets(), 20u);
        EXPECT_EQ(muxer.num_missed_video_packets(), 0u);
        EXPECT_GT(muxer.num_written_audio_packets(), 15u);
    }
    EXPECT_EQ(failures.load(), 0);

    const ReadBack written = read_back(path);
    ASSERT_TRUE(written.opened);
    EXPECT_EQ(written.codecs, (std::vector<AVCodecID>{AV_CODEC_ID_H264, AV_CODEC_ID_AAC}));
    EXPECT_EQ(written.video_packets, 20);
    EXPECT_TRUE(written.increasing_dts);
}

TEST(Muxer, ElevenOfTwelvePacketsWriteAndCountNothing) {
    zuv::test::TempFolder folder;
    LogCapture capture;
    Pipeline p;
    Muxer muxer("mpegts", folder.file("out.ts").c_str(), kFrame, p.clock.clock, p.audio, p.video, 12, nullptr);
    p.frames(0, 11);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(p.tick(muxer));
        EXPECT_FALSE(muxer.is_muxing());
        EXPECT_EQ(muxer.num_written_video_packets() + muxer.num_missed_video_packets() +
                      muxer.num_written_audio_packets() + muxer.num_missed_audio_packets(),
                  0u);
    }
    EXPECT_FALSE(capture.contains("Did write LAV headers.", logging::kInfo));
    p.frames(11, 12);
    ASSERT_TRUE(p.tick(muxer));
    EXPECT_TRUE(muxer.is_muxing());
    EXPECT_TRUE(capture.contains("Did write LAV headers.", logging::kInfo));
    EXPECT_EQ(muxer.num_written_video_packets(), 1u);
    EXPECT_EQ(muxer.num_missed_video_packets(), 0u);
    muxer.stop(true, false);
}

TEST(Muxer, AConnectionResetWhileWritingReportsSeven) {
    int port = 0;
    const int listener = loopback_listener(&port);
    ASSERT_GE(listener, 0);
    std::atomic<bool> reset{false};
    // Takes the header, then resets the connection.
    std::thread receiver([&] {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) return;
        char buffer[4096];
        (void)read(connection, buffer, sizeof buffer);
        const linger abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(connection);
        reset = true;
    });
    Pipeline p;
    std::atomic<int> code{0};
    {
        const std::string url = "tcp://127.0.0.1:" + std::to_string(port);
        Muxer muxer("flv", url.c_str(), kFrame, p.clock.clock, p.audio, p.video, 1, [&](int status) { code = status; });
        for (int64_t i = 0; i < 500 && code.load() == 0; ++i) {
            p.frames(i, i + 1);
            ASSERT_TRUE(p.tick(muxer));
        }
        muxer.stop(false, false);
    }
    receiver.join();
    close(listener);
    EXPECT_TRUE(reset.load());
    EXPECT_EQ(code.load(), 7);
}

TEST(Muxer, AVideoPacketTwoFramesAheadIsHeld) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("out.ts");
    Pipeline p;
    Muxer muxer("mpegts", path.c_str(), kFrame, p.clock.clock, p.audio, p.video, 1, nullptr);
    p.frames(0, 1);
    ASSERT_TRUE(p.tick(muxer)); // writes frame 0
    ASSERT_EQ(muxer.num_written_video_packets(), 1u);
    // Frames 1 and 2 never come; frame 3 is two frames ahead of the expected slot.
    p.video->encode(video_sample(p.picture_format.get(), kFrame * 3, kFrame).get());
    p.video->flush();
    ASSERT_TRUE(p.tick(muxer));
    EXPECT_EQ(muxer.num_missed_video_packets(), 1u);
    ASSERT_TRUE(p.tick(muxer));
    EXPECT_EQ(muxer.num_missed_video_packets(), 2u);
    EXPECT_EQ(muxer.num_written_video_packets(), 1u);
    ASSERT_TRUE(p.tick(muxer));
    EXPECT_EQ(muxer.num_written_video_packets(), 2u);
    muxer.stop(true, false);
}

// A UDP socket on a free loopback port with room for a few seconds of stream; -1 when none could be made.
int udp_receiver(int *port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int room = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// What arrived of a transport stream: its packets and the PCRs (27 MHz) they carry.
struct TransportSeen {
    int64_t packets = 0;
    std::vector<int64_t> pcrs;
};

// Takes every datagram that has arrived and reads its 188-byte packets.
void take_arrived(int fd, TransportSeen &seen) {
    uint8_t datagram[65536];
    for (ssize_t got; (got = recv(fd, datagram, sizeof datagram, 0)) > 0;)
        for (ssize_t at = 0; at + 188 <= got; at += 188) {
            const uint8_t *packet = datagram + at;
            if (packet[0] != 0x47) continue;
            ++seen.packets;
            const bool adaptation = (packet[3] >> 4) & 2;
            if (!adaptation || packet[4] == 0 || !(packet[5] & 0x10)) continue;
            const int64_t base = int64_t(packet[6]) << 25 | int64_t(packet[7]) << 17 | int64_t(packet[8]) << 9 |
                                 int64_t(packet[9]) << 1 | packet[10] >> 7;
            seen.pcrs.push_back(base * 300 + ((packet[10] & 1) << 8 | packet[11]));
        }
}

// A video encoder that stalls for a second: its pictures stop while the sound
// goes on. The transport stream goes on with it tick by tick, an empty access
// unit in each picture's slot carrying the PCR at its interval (the muxer's:
// the largest number of frames below 100 ms, two at 25 frames a second); when
// the pictures come again the stream goes on from them, having missed the
// stalled frames alone. (Without the empty access units the PCR, which rides
// on the video, stops, and the interleaving holds the sound.)
TEST(Muxer, AStalledVideoEncoderLeavesThePCRFlowing) {
    constexpr int64_t kPCRInterval = 27000000 * 2 / 25;
    constexpr int64_t kStalledFrames = 25;
    // The sound comes this many frames ahead of its slot, as the input pacing hands it over.
    constexpr int64_t kSoundAhead = 12;
    int port = 0;
    const int receiver = udp_receiver(&port);
    ASSERT_GE(receiver, 0);
    Pipeline p;
    const std::string url = "udp://127.0.0.1:" + std::to_string(port) + "?pkt_size=1316";
    Muxer muxer("mpegts", url.c_str(), kFrame, p.clock.clock, p.audio, p.video, 12, nullptr);
    p.frames(0, 12);
    p.sound(12, 12 + kSoundAhead);
    TransportSeen seen;
    for (int64_t i = 0; i < 12; ++i)
        ASSERT_TRUE(p.tick(muxer));
    ASSERT_EQ(muxer.num_written_video_packets(), 12u);
    take_arrived(receiver, seen);
    ASSERT_FALSE(seen.pcrs.empty());

    const uint64_t audioBefore = muxer.num_written_audio_packets();
    TransportSeen stalled;
    for (int64_t i = 12; i < 12 + kStalledFrames; ++i) {
        p.sound(i + kSoundAhead, i + kSoundAhead + 1);
        const int64_t packets = stalled.packets;
        ASSERT_TRUE(p.tick(muxer));
        take_arrived(receiver, stalled);
        EXPECT_GT(stalled.packets, packets) << "frame " << i;
    }
    EXPECT_EQ(muxer.num_missed_video_packets(), uint64_t(kStalledFrames));
    EXPECT_EQ(muxer.num_written_video_packets(), 12u);
    EXPECT_GE(muxer.num_written_audio_packets() - audioBefore, uint64_t(kStalledFrames));
    EXPECT_GE(stalled.pcrs.size(), size_t(kStalledFrames / 2));
    int64_t last = seen.pcrs.back();
    for (const int64_t pcr : stalled.pcrs) {
        EXPECT_GT(pcr, last);
        EXPECT_LE(pcr - last, kPCRInterval);
        last = pcr;
    }

    p.pictures(12 + kStalledFrames, 24 + kStalledFrames);
    p.sound(12 + kStalledFrames + kSoundAhead, 24 + kStalledFrames + kSoundAhead);
    for (int64_t i = 0; i < 12; ++i)
        ASSERT_TRUE(p.tick(muxer));
    EXPECT_EQ(muxer.num_written_video_packets(), 24u);
    EXPECT_EQ(muxer.num_missed_video_packets(), uint64_t(kStalledFrames));
    muxer.stop(true, false);
    close(receiver);
}

TEST(Muxer, ConstructionChecks) {
    zuv::test::TempFolder folder;
    Pipeline p;
    LogCapture capture;
    EXPECT_EQ(failure_of<std::invalid_argument>([&] {
                  Muxer("no-such-format", folder.file("x").c_str(), kFrame, p.clock.clock, p.audio, p.video, 1, nullptr);
              }),
              "Invalid format short name.");
    EXPECT_EQ(failure_of<std::invalid_argument>([&] {
                  Muxer("mpegts", folder.file("x").c_str(), kFrame, p.clock.clock, p.audio, p.video, 33, nullptr);
              }),
              "Invalid startup watermark.");
    try {
        Muxer muxer("mpegts", "/nonexistent-folder/secret/out.ts", kFrame, p.clock.clock, p.audio, p.video, 1, nullptr);
        ADD_FAILURE() << "opened an output in a missing folder";
    } catch (const utils::BeamRuntimeError &error) {
        EXPECT_EQ(error.code(), 7);
    }
    EXPECT_TRUE(capture.contains("Could not open libAV I/O context with '/nonexistent-folder/secret/out.ts'.",
                                 logging::kError));
}

} // namespace

namespace {

TEST(Muxer, APasswordInTheURLIsNeverLogged) {
    Pipeline p;
    LogCapture capture;
    logging::Core::get().set_verbosity_level(3);
    try {
        Muxer muxer("flv", "tcp://user:secret@127.0.0.1:1/live", kFrame, p.clock.clock, p.audio, p.video, 1, nullptr);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const utils::BeamRuntimeError &error) {
        EXPECT_EQ(error.code(), 7);
    }
    logging::Core::get().set_verbosity_level(0);
    EXPECT_TRUE(capture.contains("Could not open libAV I/O context with 'tcp://user:****@127.0.0.1:1/live'.",
                                 logging::kError));
    for (auto &record : capture.records())
        EXPECT_EQ(record.message.find("secret"), std::string::npos) << record.message;
}

} // namespace
