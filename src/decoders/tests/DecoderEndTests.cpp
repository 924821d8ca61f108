// The three decoder programs end with status 0 within a second of their parent
// letting go of the command pipe, whatever they are doing: just started (the
// parent may let go before the child has opened its pipes), stuck opening a
// clip whose open never returns (a named pipe nobody writes stands for a
// stalled network mount), mid-clip, and asked for frames ahead on a one-second
// SD clip that nobody reads (a picture fills most of the data pipe, so the
// second one already waits for a reader), with the pictures in the pipe or in
// a picture ring: as an engine that drops a decoder does.
#include "beam/testsupport/ClipMaker.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "decoders/ZUVRemoteDecoderChild.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

class DecoderEndTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new zuv::test::TempFolder;
        std::string error;
        zuv::beam::test::ClipSpec clip; // one second of SD with sound
        clip.width = 720;
        clip.height = 576;
        clip.frames = 25;
        clip.videoCodec = "mpeg2video";
        clip.audioCodec = "mp2";
        ASSERT_TRUE(zuv::beam::test::makeClip(path("clip.ts"), clip, &error)) << error;
        clip.videoCodec = "mpeg4";
        clip.audioCodec = "aac";
        ASSERT_TRUE(zuv::beam::test::makeClip(path("clip.mp4"), clip, &error)) << error;
        zuv::media::test::MovieSpec movie;
        movie.width = 720;
        movie.height = 576;
        movie.frames = 25;
        movie.audioChannels = 2;
        ASSERT_TRUE(zuv::media::test::makeMovie(path("clip.mov"), movie, &error)) << error;
        ASSERT_EQ(mkfifo(path("stalled.mov").c_str(), 0600), 0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path(const std::string &name) { return folder_->file(name); }
    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *DecoderEndTest::folder_ = nullptr;

struct Program {
    const char *program;
    std::string clip;
};

// The end is due within a second of the close; a sanitized child on a busy
// machine may take longer to get there.
constexpr std::chrono::milliseconds kEndWithin = std::chrono::seconds(1) + zuv::test::kSanitizerMargin;
// Bounds the test's waits; the child must end well within it.
constexpr std::chrono::seconds kPatience{20};

// Closes the child's command pipe: it must end with status 0 within kEndWithin.
void expectEndOnClosedCommands(ZUVRemoteDecoderChild &child) {
    const auto closed = std::chrono::steady_clock::now();
    child.closeCommands();
    const int ended = child.waitForEnd();
    if (ended == -1) {
        ADD_FAILURE() << "still running " << kPatience.count() << " s after its command pipe closed";
        return;
    }
    EXPECT_TRUE(WIFEXITED(ended)) << ended;
    EXPECT_EQ(WEXITSTATUS(ended), 0) << child.log();
    EXPECT_LT(std::chrono::steady_clock::now() - closed, kEndWithin);
}

// What the child is doing when its command pipe closes.
enum class Moment {
    AtStart,        // just started: it may not have opened its pipes yet
    OpeningStalled, // just started on a clip whose open never returns
    MidClip,        // prepared, a few frames read, waiting for the next command
    DataPipeFull,   // asked for more frames than the clip has, none read
    RingAhead,      // the same with the pictures in a picture ring
};

TEST_F(DecoderEndTest, AClosedCommandPipeEndsAChildWithStatus0WhateverItIsDoing) {
    const Program programs[] = {{ZUV_BEAM_DECODER_PATH, path("clip.ts")},
                                {ZUV_AVFOUNDATION_DECODER_PATH, path("clip.mp4")},
                                {ZUV_MOVIE_DECODER_PATH, path("clip.mov")}};
    const struct {
        Moment moment;
        const char *name;
    } moments[] = {{Moment::AtStart, "right after its start"},
                   {Moment::OpeningStalled, "right after its start on a clip whose open never returns"},
                   {Moment::MidClip, "mid-clip"},
                   {Moment::DataPipeFull, "with its data pipe full"},
                   {Moment::RingAhead, "writing ahead into a picture ring"}};
    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    for (const auto &p : programs) {
        for (const auto &m : moments) {
            SCOPED_TRACE(std::string(p.program) + " " + m.name);
            const std::string clip = m.moment == Moment::OpeningStalled ? path("stalled.mov") : p.clip;
            ZUVRemoteDecoderChild child(p.program, clip, &audio, 2, kPatience);
            ASSERT_TRUE(child.started());
            if (m.moment != Moment::AtStart && m.moment != Moment::OpeningStalled) {
                uint8_t status = 9;
                ASSERT_TRUE(child.prepare(0, status)) << child.log();
                ASSERT_EQ(status, 0);
                ZUVRemoteDecoderRecordReader::Frame frame;
                for (int i = 0; i < 3; ++i) {
                    ASSERT_TRUE(child.next(frame)) << child.log();
                    ASSERT_TRUE(frame.hasPicture);
                }
                if (m.moment == Moment::RingAhead) {
                    ASSERT_TRUE(child.usePictureRing(4)) << child.log();
                }
                if (m.moment != Moment::MidClip) {
                    // More frames than the clip has, none of them read.
                    ASSERT_TRUE(child.send(std::vector<uint8_t>(60, kRemoteDecoderNextFrame)));
                }
            }
            expectEndOnClosedCommands(child);
        }
    }
}

} // namespace
