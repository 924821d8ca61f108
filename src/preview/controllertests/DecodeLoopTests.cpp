// The decode loop of the clip controllers on a scripted decoder: numbered
// pictures and the statuses it is told to answer, so that speeds, loops,
// fades and pauses can be watched frame by frame.
#include "preview/tests/TestTrackElement.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVPerformanceTimer.h"
#include "preview/ZUVPixelBufferVideoController.h"
#include "model/ZUVProjectNode.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using TestTrack = TestTrackElement;

// Pictures numbered from 1 in their first byte; statuses from the script, else 0.
class ScriptedController : public ZUVPixelBufferVideoController {
  public:
    // Marks the decoder as running and supplies its header by hand, so the loop has a decoder to
    // ask without one being started. The header allows 1920 samples of two bytes per channel,
    // which is exactly what readAudioData() reports for each frame.
    explicit ScriptedController(bool video = true)
        : ZUVPixelBufferVideoController("/clips/scripted.mov", nullptr, false, ZUVAudioFormat::initWithChannels(2),
                                        2, video) {
        setRunning(true);
        RemoteDecoderMediaHeader header{};
        header.audioChannels = 2;
        header.maximumAudioBytesPerChannel = 1920 * 2;
        setMediaInfo(header);
    }
    bool requestNextFrame(uint8_t *status, ZUVPixelBufferRef *pixelBuffer, CCParams *) override {
        ++requests;
        *status = 0;
        // One status is used up per request. A script shorter than the run is fine: once it is
        // empty, requests are answered with 0.
        if (!statuses.empty()) {
            *status = statuses.front();
            statuses.pop_front();
        }
        // Returns before the number advances and leaves the caller's buffer untouched, so an empty
        // answer skips no picture: the next real one carries the next number.
        if (*status == kRemoteDecoderNoFrame) return true;
        ++next;
        if (pixelBuffer) {
            // Two pixels by one row are four bytes of '2vuy', enough for the number in the first
            // byte.
            ZUVPixelBufferCreate(2, 1, ZUVPixelFormat_2vuy, pixelBuffer);
            zuv::media::PixelBufferLock lock(*pixelBuffer);
            lock.bytes()[0] = uint8_t(next);
        }
        return true;
    }
    // Sets only the byte counts, per channel, and leaves the samples as they are; the tests look
    // at how much audio is booked, not at its content.
    bool readAudioData() override {
        audioRead_ = 1920 * 2;
        for (uint32_t i = 0; i < audioList_->numberBuffers; ++i)
            audioList_->buffers[i].dataByteSize = audioRead_;
        return true;
    }
    // requestNextFrame() counts up before it writes, so a start at frame 0 shows 1 as its first
    // picture. Every call is recorded, which lets a test see a loop going back.
    void prepareToReadAtFrame(uint32_t frame) override {
        prepared.push_back(frame);
        next = int(frame);
    }

    std::deque<uint8_t> statuses;
    std::vector<uint32_t> prepared;
    int next = 0; // the number of the last picture handed out
    int requests = 0;
};

// The picture number each output frame shows (0: none), frame by frame.
std::vector<int> play(ZUVPixelBufferVideoController &controller, const ZUVTrackElementPtr &track, int frames,
                      std::vector<float> *opacities = nullptr) {
    // Runs the controller once per output frame, each with a new ZUVFrame. Position, pause and
    // fade live in the controller, so a second call goes on where the first one stopped.
    std::vector<int> shown;
    ZUVPerformanceTimer timer;
    for (int i = 0; i < frames; ++i) {
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        controller.taskVideoMediaForFrame(&frame, track, &timer);
        VideoFrameSlot *slot = frame.videoFrameForController(&controller);
        int number = 0;
        if (slot && slot->pixelBufferIn) {
            zuv::media::PixelBufferLock lock(slot->pixelBufferIn);
            number = lock.bytes()[0];
        }
        shown.push_back(number);
        // A frame without a slot gives -1, which no real opacity can be mistaken for.
        if (opacities) opacities->push_back(slot ? slot->clipOpacity : -1);
        // Comes last, since the number and the opacity are read through the frame's slot.
        frame.releaseVideoFrames();
    }
    return shown;
}

std::shared_ptr<TestTrack> trackWithSpeed(uint32_t index) {
    auto track = std::make_shared<TestTrack>();
    auto speed = ZUVProjectAttribute::indexAttribute(index, 5, std::nullopt, 0);
    track->attributes[zuvNodePlaybackSpeedKey] = speed;
    return track;
}

// Each case gets its own controller, so the numbers start at 1 again. At index 1 eight output
// frames use six pictures: 1 1 2 3, then 4 4 5 6, the first of every four being held once.
TEST(DecodeLoop, SpeedSequencesRepeatPictures) {
    struct Case {
        uint32_t index;
        std::vector<int> shown;
    };
    const Case cases[] = {{0, {1, 2, 3, 4, 5, 6, 7, 8}},
                          {1, {1, 1, 2, 3, 4, 4, 5, 6}}, // three in four
                          {3, {1, 1, 2, 2, 3, 3, 4, 4}}, // one every second frame
                          {5, {1, 1, 1, 1, 2, 2, 2, 2}},
                          {9, {1, 2, 3, 4, 5, 6, 7, 8}}}; // unknown: full speed
    for (const Case &c : cases) {
        auto controller = std::make_shared<ScriptedController>();
        auto track = trackWithSpeed(c.index);
        controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), track);
        EXPECT_EQ(play(*controller, track, 8), c.shown) << "speed index " << c.index;
    }
}

// The third answer announces the last picture. That picture is still shown, then the loop prepares
// frame 0 again, which sets the numbering back and gives 1 and 2. The first 0 in the prepared list
// comes from the test's own call, the second from the loop.
TEST(DecodeLoop, ALoopedClipShowsItsLastPictureAndStartsAgain) {
    auto controller = std::make_shared<ScriptedController>();
    controller->setLooped(true);
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    controller->statuses = {0, 0, kRemoteDecoderLastFrameFollows};
    EXPECT_EQ(play(*controller, nullptr, 5), (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(controller->prepared, (std::vector<uint32_t>{0, 0}));
}

TEST(DecodeLoop, EmptyFramesAndAGoneDecoderRepeatThePicture) {
    auto controller = std::make_shared<ScriptedController>();
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    // The empty answer falls on the second output frame, which repeats picture 1; the third shows
    // 2, not 3.
    controller->statuses = {0, kRemoteDecoderNoFrame, 0};
    EXPECT_EQ(play(*controller, nullptr, 3), (std::vector<int>{1, 1, 2}));
    controller->setRunning(false);
    // Taken after the decoder is marked as gone, so that any later request would show up as a
    // difference.
    const int requests = controller->requests;
    EXPECT_EQ(play(*controller, nullptr, 2), (std::vector<int>{2, 2}));
    EXPECT_EQ(controller->requests, requests) << "a decoder that is gone is not asked";
}

// One second at 25 frames per second is 25 steps, so the 25th output frame, index 24, is the first
// at full opacity. The 26th is played to see that it stays there.
TEST(DecodeLoop, AFadeInReachesFullOpacityAfterItsSeconds) {
    ZUVProjectTimecode::fps25();
    auto controller = std::make_shared<ScriptedController>();
    auto track = std::make_shared<TestTrack>();
    track->attributes[zuvNodeFadeInKey] = ZUVProjectAttribute::doubleAttribute(1.0, 0, 10, 0);
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), track);
    controller->startPlayingOnTrack(track);
    std::vector<float> opacities;
    play(*controller, track, 26, &opacities);
    // The first frame is already a little visible; this also rules out the -1 that play() gives
    // for a missing slot.
    EXPECT_GT(opacities[0], 0.0f);
    EXPECT_LT(opacities[23], 1.0f);
    EXPECT_FLOAT_EQ(opacities[24], 1.0f) << "after 25 frames";
    EXPECT_FLOAT_EQ(opacities[25], 1.0f);
    // Asks only that the opacity never falls, so the test does not tie the fade to a certain
    // curve.
    for (size_t i = 1; i < opacities.size(); ++i)
        EXPECT_GE(opacities[i], opacities[i - 1]);
}

// Only one frame carries the pause flag, and the frames play() builds afterwards have none. That
// both of them show 3 means the pause is kept in the controller and not read anew from each frame.
TEST(DecodeLoop, APausedFrameHoldsThePicture) {
    auto controller = std::make_shared<ScriptedController>();
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    EXPECT_EQ(play(*controller, nullptr, 2), (std::vector<int>{1, 2}));
    ZUVFrame paused(16, 16, zuv::Value(), nullptr);
    paused.setFlags(ZUVFrame::kFlagPause);
    controller->taskVideoMediaForFrame(&paused, nullptr, nullptr);
    paused.releaseVideoFrames();
    EXPECT_TRUE(controller->paused());
    EXPECT_EQ(play(*controller, nullptr, 2), (std::vector<int>{3, 3}));
}

// With video off the audio must still be read for every frame. The ring counts bytes of one
// channel: three frames of 1920 samples at two bytes are 11520, not twice that for the two
// channels.
TEST(DecodeLoop, AClipWithoutVideoTakesNoSlotAndFillsTheRing) {
    auto controller = std::make_shared<ScriptedController>(false);
    controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    for (int i = 0; i < 3; ++i) {
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        controller->taskVideoMediaForFrame(&frame, nullptr, nullptr);
        EXPECT_EQ(frame.activeVideoFrames(), 0u);
    }
    EXPECT_EQ(controller->audioBuffer()->availableBytes(), 3u * 1920 * 2);
    float volume = 0;
    EXPECT_TRUE(controller->getMasterVolume(&volume));
}

// Nothing drains the ring during the run, so it fills up. 125 frames of 3840 bytes make 480000,
// and the last frame finds no room.
TEST(DecodeLoop, AudioThatDoesNotFitIsBookedAsSilence) {
    auto controller = std::make_shared<ScriptedController>(false);
    auto mapping = ZUVAudioMapping::monoToStereoMapping();
    controller->setAudioMapping(mapping);
    // 5 s hold 125 frames of 1920 samples: the 126th does not fit.
    for (int i = 0; i < 126; ++i) {
        ZUVFrame frame(16, 16, zuv::Value(), nullptr);
        controller->taskVideoMediaForFrame(&frame, nullptr, nullptr);
    }
    EXPECT_EQ(controller->audioBuffer()->availableBytes(), 480000u);
    // The 126th frame is not lost from the count: its 3840 bytes stand as pending fill, so the
    // length of the audio still matches the number of frames played.
    EXPECT_EQ(controller->audioBuffer()->pendingFillBytes(), 1920u * 2);
}

} // namespace
