// The three decoder programs end when their parent lets go of the command
// pipe, whatever they are doing: here each is asked for frames ahead on a
// one-second SD clip (a picture fills most of the data pipe, so the second
// one already waits for a reader) and the parent closes its command pipe
// without reading a byte, as an engine that drops a decoder does; with the
// pictures in the pipe, and with them in a picture ring.
#include "beam/testsupport/ClipMaker.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "decoders/ZUVRemoteDecoderChild.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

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

// Closes the child's command pipe: it must end with status 0 within the time.
void expectEndOnClosedCommands(ZUVRemoteDecoderChild &child, std::chrono::milliseconds within) {
    const auto closed = std::chrono::steady_clock::now();
    child.closeCommands();
    const int ended = child.waitForEnd();
    if (ended == -1) {
        ADD_FAILURE() << "still running 20 s after its command pipe closed";
        return;
    }
    EXPECT_TRUE(WIFEXITED(ended)) << ended;
    EXPECT_EQ(WEXITSTATUS(ended), 0) << child.log();
    EXPECT_LT(std::chrono::steady_clock::now() - closed, within);
}

TEST_F(DecoderEndTest, AClosedCommandPipeEndsAChildWritingAheadWithStatus0) {
    const Program programs[] = {{ZUV_BEAM_DECODER_PATH, path("clip.ts")},
                                {ZUV_AVFOUNDATION_DECODER_PATH, path("clip.mp4")},
                                {ZUV_MOVIE_DECODER_PATH, path("clip.mov")}};
    const ZUVAudioStreamDescription audio = ZUVRemoteDecoderChild::floatEngineAudio();
    for (const auto &p : programs) {
        for (const bool ring : {false, true}) {
            SCOPED_TRACE(std::string(p.program) + (ring ? " with a picture ring" : " through the pipe"));
            // The patience bounds the test's waits; the child must end well within it.
            ZUVRemoteDecoderChild child(p.program, p.clip, &audio, 2, std::chrono::seconds(20));
            ASSERT_TRUE(child.started());
            uint8_t status = 9;
            ASSERT_TRUE(child.prepare(0, status)) << child.log();
            ASSERT_EQ(status, 0);
            ZUVRemoteDecoderRecordReader::Frame frame;
            ASSERT_TRUE(child.next(frame)) << child.log();
            ASSERT_TRUE(frame.hasPicture);
            if (ring) {
                ASSERT_TRUE(child.usePictureRing(4)) << child.log();
            }
            // More frames than the clip has, none of them read.
            ASSERT_TRUE(child.send(std::vector<uint8_t>(60, kRemoteDecoderNextFrame)));
            expectEndOnClosedCommands(child, std::chrono::seconds(3));
        }
    }
}

} // namespace
