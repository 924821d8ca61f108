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
        for (int64_t i = from; i < to; ++i) {
            video->encode(video_sample(picture_format.get(), kFrame * int32_t(i), kFrame).get());
            audio->encode(audio_sample(audio_format.get(), Time(i * 1920, 48000), 1920).get());
        }
        video->flush();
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
