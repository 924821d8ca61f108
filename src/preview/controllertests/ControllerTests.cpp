// The clip controllers on real clips: in process through the asset reader,
// and in the real decoder children started through the task server.
#include "beam/testsupport/ClipMaker.h"
#include "preview/ZUVAVFoundationVideoController.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVQuicktimeRemoteVideoController.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

using zuv::beam::test::ClipSpec;
using zuv::beam::test::makeClip;

constexpr uint32_t kAvc1 = 0x61766331u, kMp4v = 0x6D703476u;

// Makes the clips once for the whole suite and shares them, as encoding them for each test would
// be slow. The decode strategies and the frame rate are process-wide, so they are put back around
// each test and one test's choice does not reach the next.
class ControllerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Has to exist before the first path() call, which asks it for the file name.
        folder_ = new zuv::test::TempFolder;
        std::string error;
        ASSERT_TRUE(makeClip(path("h264.mov"), zuv::beam::test::h264MovieWithTwoTracks(10), &error)) << error;
        ClipSpec ts; // MPEG-TS, 25 fps, one stereo MP2 track
        ts.width = 64;
        ts.height = 48;
        ts.frames = 20;
        ts.videoCodec = "mpeg2video";
        ts.audioCodec = "mp2";
        // Each picture is a group of its own, so none depends on its neighbours to be decoded.
        ts.gopSize = 1;
        ASSERT_TRUE(makeClip(path("clip.ts"), ts, &error)) << error;
        ASSERT_TRUE(makeClip(path("sound.mov"), zuv::beam::test::soundMovie(50), &error)) << error;
        ASSERT_TRUE(makeClip(path("ntsc.mov"), zuv::beam::test::ntscMovie(5), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // The expected audio sizes below count on 25 frames a second; the one test that needs 29.97
    // switches after this.
    void SetUp() override { ZUVProjectTimecode::fps25(); }
    void TearDown() override {
        ZUVVideoController::setDecodeStrategies({});
        ZUVProjectTimecode::fps25();
    }
    static std::string path(const std::string &name) { return folder_->file(name); }
    // Builds a controller as controllerForPath would for a stereo clip, without track, preload or
    // render context. The file need not exist for the choice of class: that follows from the path,
    // the codec's strategy and the video flag.
    static std::shared_ptr<ZUVVideoController> controllerFor(const std::string &clip, std::optional<uint32_t> codec,
                                                            bool video) {
        return ZUVVideoController::controllerForPath(path(clip), codec, false, nullptr, false, nullptr,
                                                     ZUVAudioFormat::initWithChannels(2), 2, video);
    }
    static zuv::test::TempFolder *folder_;
};
zuv::test::TempFolder *ControllerTest::folder_ = nullptr;

// Replaces the whole list with one entry, so any codec set before falls back to 0. The lookup does
// not read the name, which is why one name does for every codec.
void setStrategy(uint32_t fourcc, int strategy) {
    zuv::Value::Dictionary entry;
    entry["fourcc"] = zuv::Value(int64_t(fourcc));
    entry["name"] = zuv::Value("H.264");
    entry["strategy"] = zuv::Value(int64_t(strategy));
    ZUVVideoController::setDecodeStrategies({zuv::Value(entry)});
}

// The state letter of a process ('T' when stopped), or 0 when it has gone.
char processState(int32_t pid) {
    const std::string stat = zuv::test::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain ") ", so the last one is
    // searched for: in "12 (a) b) T 1" that is the one before the T.
    const size_t name = stat.rfind(") ");
    return name == std::string::npos || name + 2 >= stat.size() ? 0 : stat[name + 2];
}

// Stops a process and waits until it is seen stopped. A stop that reaches a
// child still in the exec of its program may be lost, and the child would run
// on and answer; so the stop is sent again until it holds.
bool stopProcess(int32_t pid, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    do {
        // A failed kill means there is no process to stop, so sending the signal again would not
        // help.
        if (kill(pid, SIGSTOP) != 0) return false;
        // Each signal gets 100 ms to show in the process state before the next is sent. The loop
        // tests the deadline last, so at least one signal goes out even with no time allowed.
        if (zuv::test::waitUntil([pid] { return processState(pid) == 'T'; }, std::chrono::milliseconds(100)))
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// One output frame: the slot's picture bytes (empty without one).
std::vector<uint8_t> step(ZUVVideoController &controller) {
    ZUVFrame frame(16, 16, zuv::Value(), nullptr);
    controller.taskVideoMediaForFrame(&frame, nullptr, nullptr);
    std::vector<uint8_t> bytes;
    if (VideoFrameSlot *slot = frame.videoFrameForController(&controller); slot && slot->pixelBufferIn) {
        // The bytes are copied while the buffer is locked and before the frame gives its slots
        // back, so the result outlives both.
        zuv::media::PixelBufferLock lock(slot->pixelBufferIn);
        const size_t size = ZUVPixelBufferGetDataSize(slot->pixelBufferIn);
        bytes.assign(lock.bytes(), lock.bytes() + size);
    }
    frame.releaseVideoFrames();
    return bytes;
}

// Checks the choice of class for strategies 2 and 1, and that the choice also works when the clip
// is then really read.
TEST_F(ControllerTest, DecodeStrategiesChooseWhereAClipIsRead) {
    EXPECT_EQ(ZUVVideoController::decodeStrategyForCodec(std::nullopt), 0);
    setStrategy(kAvc1, 2);
    EXPECT_EQ(ZUVVideoController::decodeStrategyForCodec(kAvc1), 2);
    auto inProcess = controllerFor("h264.mov", kAvc1, true);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZUVAVFoundationVideoController>(inProcess));
    EXPECT_TRUE(inProcess->videoMediaAvailable());

    // Replaces the entry for the same codec, so the same file now goes to a child.
    setStrategy(kAvc1, 1);
    auto remote = std::dynamic_pointer_cast<ZUVQuicktimeRemoteVideoController>(controllerFor("h264.mov", kAvc1, true));
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->program(), "ZUVAVFoundationDecoder");
    ASSERT_TRUE(remote->running());
    remote->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    EXPECT_TRUE(remote->videoMediaAvailable());
    EXPECT_FALSE(step(*remote).empty());
    EXPECT_EQ(remote->mediaInfo().codec, kAvc1);

    // Whatever the strategy: the streaming library's files go to its decoder, clips without video stay in process.
    EXPECT_EQ(ZUVQuicktimeRemoteVideoController::decoderProgram("/a/b.MXF", kAvc1, true), "ZUVBeamDecoder");
    EXPECT_EQ(ZUVQuicktimeRemoteVideoController::decoderProgram("/a/b.mov", std::nullopt, true), "ZUVMovieDecoder");
    EXPECT_EQ(ZUVQuicktimeRemoteVideoController::decoderProgram("/a/b.mov", std::nullopt, false),
              "ZUVAVFoundationDecoder");
    // No codec means strategy 0, yet the clip stays in process because it has no video.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZUVAVFoundationVideoController>(controllerFor("sound.mov", std::nullopt, false)));
}

TEST_F(ControllerTest, AClipWithoutVideoDeliversAudioEveryFrameWithoutASlot) {
    auto controller = controllerFor("sound.mov", std::nullopt, false);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZUVAVFoundationVideoController>(controller));
    // The audio buffer and the media info are not part of the base class, so the controller is
    // looked at through the class that has them.
    auto *frames = dynamic_cast<ZUVFrameVideoController *>(controller.get());
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    for (uint32_t i = 1; i <= 4; ++i) {
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        controller->taskVideoMediaForFrame(&frame, nullptr, nullptr);
        EXPECT_EQ(frame.activeVideoFrames(), 0u);
        // Nothing takes audio out here, so the buffer grows by 1920 x 2 = 3840 bytes a frame and
        // holds 15360 after the fourth. A frame that delivered nothing or delivered twice would
        // show at once.
        EXPECT_EQ(frames->audioBuffer()->availableBytes(), i * 1920 * 2);
    }
    EXPECT_EQ(frames->mediaInfo().audioChannels, 2);
}

// The clip has five frames. The first five steps must each bring a picture and book no silence;
// the five after the end must keep the last picture and book silence for exactly the samples a
// frame takes.
TEST_F(ControllerTest, EmptyFramesAt2997BookTheWeaveAsSilence) {
    ZUVProjectTimecode::fps2997();
    setStrategy(kMp4v, 2);
    auto controller = controllerFor("ntsc.mov", kMp4v, true);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZUVAVFoundationVideoController>(controller));
    auto *frames = dynamic_cast<ZUVFrameVideoController *>(controller.get());
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    std::vector<uint8_t> last;
    for (int i = 0; i < 5; ++i) {
        last = step(*controller);
        ASSERT_FALSE(last.empty()) << i;
    }
    EXPECT_EQ(frames->audioBuffer()->pendingFillBytes(), 0u);
    uint32_t booked = 0;
    // At 29.97 a frame takes 1601.6 samples at 48 kHz, so whole counts have to alternate: three of
    // 1602 and two of 1601 make 8008, exactly five frames. The booked bytes run 3204, 6408, 9612,
    // 12814, 16016; a fixed count per frame would drift.
    for (uint32_t samples : {1602u, 1602u, 1602u, 1601u, 1601u}) {
        EXPECT_EQ(step(*controller), last) << "the last picture stays";
        booked += samples * 2;
        EXPECT_EQ(frames->audioBuffer()->pendingFillBytes(), booked);
    }
}

// The transport stream goes to the streaming decoder by its path; no strategy is set and no codec
// is given.
TEST_F(ControllerTest, ATransportStreamPlaysFrameForFrameThroughTheStreamingDecoder) {
    auto controller = std::dynamic_pointer_cast<ZUVQuicktimeRemoteVideoController>(controllerFor("clip.ts", std::nullopt, true));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->program(), "ZUVBeamDecoder");
    ASSERT_TRUE(controller->running());
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    for (int i = 0; i < 10; ++i) {
        const std::vector<uint8_t> picture = step(*controller);
        // In 2vuy a chroma byte comes first and luma second, so the first luma value is byte 1 and
        // two bytes are needed.
        ASSERT_GE(picture.size(), 2u) << i;
        // The clip's pictures carry their number in the first luma value (number x 4).
        EXPECT_NEAR(picture[1], i * 4, 3) << "frame " << i;
    }
    EXPECT_EQ(controller->mediaInfo().pixelFormat, ZUVPixelFormat_2vuy);
    // Ten frames of 3840 bytes make 38400. Together with no pending fill this shows that no step
    // had to make up for missing audio.
    EXPECT_EQ(controller->audioBuffer()->availableBytes(), 10u * 1920 * 2) << "ten weave steps of audio, whole";
    EXPECT_EQ(controller->audioBuffer()->pendingFillBytes(), 0u);
}

// Kills the decoder in the middle of playing. The controller must keep giving pictures of the same
// size, notice that the child has gone, and remove the pipes and their folder when it is released.
TEST_F(ControllerTest, AKilledChildLeavesThePictureAndReleaseLeavesNothing) {
    std::string folder;
    int32_t pid = 0;
    {
        auto controller = std::dynamic_pointer_cast<ZUVQuicktimeRemoteVideoController>(
            controllerFor("clip.ts", std::nullopt, true));
        ASSERT_TRUE(controller && controller->running());
        pid = controller->pid();
        // Noted while the controller lives, because the checks after the block need the path once
        // it is gone. It is the command pipe's path; the folder is cut from it below.
        folder = controller->pipes().commandPath();
        controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
        std::vector<uint8_t> shown;
        for (int i = 0; i < 3; ++i)
            shown = step(*controller);
        ASSERT_FALSE(shown.empty());
        // SIGKILL cannot be caught, so the child gets no chance to say goodbye or tidy up, and the
        // clean-up checked below is the controller's own.
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        // The frames the child had sent ahead still play (at most a ring's
        // slots of them); then the last of them stays (once the decoder is
        // gone it is deinterlaced: its first row is kept).
        const size_t row = size_t(controller->mediaInfo().bytesPerRow);
        const auto firstRow = [&](const std::vector<uint8_t> &picture) {
            return std::vector<uint8_t>(picture.begin(), picture.begin() + long(row));
        };
        constexpr int kAhead = int(ZUVQuicktimeRemoteVideoController::kPictureRingSlots);
        std::vector<std::vector<uint8_t>> rows;
        // Up to kAhead steps may still show new pictures, so the last of those is the reference
        // and the five steps after it must match its first row.
        for (int i = 0; i < kAhead + 5; ++i) {
            const std::vector<uint8_t> picture = step(*controller);
            ASSERT_EQ(picture.size(), shown.size()) << i;
            rows.push_back(firstRow(picture));
        }
        for (int i = kAhead; i < kAhead + 5; ++i)
            EXPECT_EQ(rows[size_t(i)], rows[size_t(kAhead - 1)]) << "step " << i << ": the picture stays";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The end of the child may be noticed some time after the kill, so this polls, with a
        // limit that keeps a failure from hanging the suite.
        while (controller->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(controller->running());
    }
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0) << "the pipes are gone";
    // Cuts the last path component off the command pipe's path, which leaves the folder that held
    // it.
    EXPECT_NE(stat(folder.substr(0, folder.rfind('/')).c_str(), &info), 0) << "their folder too";
}

// The counterpart of the killed child: here it is alive and in use when the controller goes, and
// the release itself has to end it.
TEST_F(ControllerTest, ReleaseEndsARunningChild) {
    int32_t pid = 0;
    std::string command;
    {
        auto controller = controllerFor("clip.ts", std::nullopt, true);
        auto remote = std::dynamic_pointer_cast<ZUVQuicktimeRemoteVideoController>(controller);
        ASSERT_TRUE(remote && remote->running());
        pid = remote->pid();
        command = remote->pipes().commandPath();
        remote->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
        // One step, so that the child is ended after it has really been at work and not merely
        // started.
        step(*remote);
    }
    // Cleared first, because kill sets errno only when it fails and an older value could otherwise
    // pass for the result.
    errno = 0;
    // Signal 0 sends nothing and only asks whether the process exists. A child that has ended but
    // was not waited for is still found, so ESRCH proves that it was reaped too.
    EXPECT_EQ(kill(pid, 0), -1) << "the child has ended and been reaped";
    EXPECT_EQ(errno, ESRCH);
    struct stat info;
    EXPECT_NE(stat(command.c_str(), &info), 0);
}

// What the scripted decoder (started as ZUVMovieDecoder) shows frame by frame:
// picture numbers (0: none) and the caption byte of each slot.
struct Played {
    std::vector<int> shown, captions;
};

// Plays the given number of output frames and notes one number and one caption byte for each. A
// frame without a picture counts as 0, so the lists always have one entry per frame and can be
// compared whole.
Played playScripted(ZUVVideoController &controller, int frames) {
    Played played;
    for (int i = 0; i < frames; ++i) {
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        controller.taskVideoMediaForFrame(&frame, nullptr, nullptr);
        const VideoFrameSlot *slot = frame.videoFrameForController(&controller);
        int number = 0;
        if (slot && slot->pixelBufferIn) {
            zuv::media::PixelBufferLock lock(slot->pixelBufferIn);
            // The scripted decoder's pictures carry their number in the first byte.
            number = lock.bytes()[0];
        }
        played.shown.push_back(number);
        // The caption data counts only when the slot says it is in use; otherwise 0 is noted, the
        // same as for no slot.
        played.captions.push_back(slot && slot->ccParams.bUseCC ? slot->ccParams.data[0] : 0);
        frame.releaseVideoFrames();
    }
    return played;
}

TEST_F(ControllerTest, ScriptedDecoderPicturesCaptionsAndTheLoop) {
    // The suite makes no clip of this name: the scripted decoder, which main links in as
    // ZUVMovieDecoder, supplies the pictures. The codec has no strategy, so the clip goes to a
    // child.
    auto controller = std::dynamic_pointer_cast<ZUVQuicktimeRemoteVideoController>(
        controllerFor("numbered.mov", 0x78787878u, true));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->program(), "ZUVMovieDecoder");
    ASSERT_TRUE(controller->running());
    controller->setLooped(true);
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    const Played played = playScripted(*controller, 7);
    EXPECT_EQ(played.shown, (std::vector<int>{1, 2, 3, 4, 5, 1, 2})) << "the last frame's status starts it again";
    // Each picture's caption byte equals its number, so a caption that came a frame early or late
    // would show here, also across the loop.
    EXPECT_EQ(played.captions, played.shown);
    EXPECT_TRUE(controller->hasClosedCaptions());
    // 7 x 3840 = 26880 bytes: starting again after the fifth picture neither drops nor repeats
    // audio.
    EXPECT_EQ(controller->audioBuffer()->availableBytes(), 7u * 1920 * 2);
}

// Replies outside the limits must end the child at once, whichever part of the reply is wrong. The
// scripted clip names select the fault.
TEST_F(ControllerTest, RepliesThatBreakTheLimitsFinishTheChild) {
    struct Case {
        const char *clip;
        std::vector<int> shown;
    };
    // With bad audio or bad silence the first picture has arrived and stays, so 1 is shown three
    // times. With a bad header no picture is ever taken, so the frames stay empty.
    for (const Case &c : {Case{"bad-audio.mov", {1, 1, 1}}, Case{"bad-silence.mov", {1, 1, 1}},
                          Case{"bad-header.mov", {0, 0, 0}}}) {
        int32_t pid = 0;
        {
            auto controller = std::dynamic_pointer_cast<ZUVQuicktimeRemoteVideoController>(
                controllerFor(c.clip, 0x78787878u, true));
            ASSERT_TRUE(controller && controller->running()) << c.clip;
            pid = controller->pid();
            controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
            EXPECT_EQ(playScripted(*controller, 3).shown, c.shown) << c.clip;
            // Asked without waiting: the controller must have given the child up within the three
            // steps.
            EXPECT_FALSE(controller->running()) << c.clip;
        }
        errno = 0;
        // The controller was released at the end of the block above, so the child must be gone and
        // reaped by now.
        EXPECT_EQ(kill(pid, 0), -1) << c.clip;
        EXPECT_EQ(errno, ESRCH) << c.clip;
    }
}

// A child that never answers (a clip on a stalled network share looks like
// that) holds its clip no longer than the controller's patience, whether it is
// silent from the start (the clip fails to load) or stalls after its first
// picture (while it is handed the picture ring): the child is ended and
// reaped, and the controller goes on without it. The stopped decoder cannot
// even notice its command pipe closing.
TEST_F(ControllerTest, AChildThatNeverAnswersHoldsItsClipNoLongerThanThePatience) {
    using std::chrono::steady_clock;
    const auto saved = ZUVQuicktimeRemoteVideoController::patience();
    // A shared_ptr runs its deleter even when it holds null, so the old patience comes back on
    // every way out, including a failed ASSERT. The patience is static and would otherwise stay
    // short for later tests.
    const std::shared_ptr<void> restore(nullptr,
                                        [saved](void *) { ZUVQuicktimeRemoteVideoController::setPatience(saved); });
    constexpr auto kPatience = std::chrono::seconds(1);
    ZUVQuicktimeRemoteVideoController::setPatience(kPatience);
    struct Case {
        const char *name;
        const char *clip;
        std::optional<uint32_t> codec;
        bool stop;
        int firstPicture; // the scripted picture shown before the stall; 0: none, the load fails
    };
    // The first two cases never answer and fail while loading; the third loads, shows picture 1
    // and stalls afterwards. The stopped decoder is a real one, so that case does not rest on the
    // script.
    for (const Case &c : {Case{"silent child", "silent.mov", 0x78787878u, false, 0},
                          Case{"stopped streaming decoder", "clip.ts", std::nullopt, true, 0},
                          Case{"child stalling at the picture ring", "stalls.mov", 0x78787878u, false, 1}}) {
        SCOPED_TRACE(c.name);
        int32_t pid = 0;
        // The time limits below count from here when the load is to fail, so they include the wait
        // during the load. When the load succeeds the count starts after it, as its time is not
        // under test.
        const auto began = steady_clock::now();
        auto loaded = began;
        {
            auto controller =
                std::dynamic_pointer_cast<ZUVQuicktimeRemoteVideoController>(controllerFor(c.clip, c.codec, true));
            ASSERT_TRUE(controller && controller->running());
            pid = controller->pid();
            // Stopped before it is asked anything, so it never answers.
            if (c.stop) {
                ASSERT_TRUE(stopProcess(pid, std::chrono::seconds(5)));
            }
            // A child that answers the load may take its time to start (under a sanitizer, say).
            if (c.firstPicture) ZUVQuicktimeRemoteVideoController::setPatience(saved);
            controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
            // Short again before playing, because the third case stalls in the steps below; with
            // the saved patience the limits would not hold.
            ZUVQuicktimeRemoteVideoController::setPatience(kPatience);
            EXPECT_EQ(controller->videoMediaAvailable(), c.firstPicture != 0);
            EXPECT_EQ(controller->running(), c.firstPicture != 0) << "the load failed, or not";
            if (c.firstPicture) loaded = steady_clock::now();
            const Played played = playScripted(*controller, 3);
            // One wait of 1 s plus 3 s of slack. Waiting out the patience anew on each of the
            // three frames and on the load would come to 4 s and fail.
            EXPECT_LT(steady_clock::now() - loaded, kPatience + std::chrono::seconds(3)) << "waited on the child";
            EXPECT_FALSE(controller->running());
            const int shown = c.firstPicture;
            // No picture at all when the load failed, otherwise the first picture on all three
            // frames although the child is gone.
            EXPECT_EQ(played.shown, (std::vector<int>{shown, shown, shown}));
        }
        // Measured after the block, so it also covers the controller's destructor, which must not
        // wait for a child that cannot answer.
        EXPECT_LT(steady_clock::now() - loaded, kPatience + std::chrono::seconds(6)) << "release waited on";
        errno = 0;
        EXPECT_EQ(kill(pid, 0), -1) << "the child is ended and reaped";
        EXPECT_EQ(errno, ESRCH);
    }
}

} // namespace
