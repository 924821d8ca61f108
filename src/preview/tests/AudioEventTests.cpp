// Transitions, audio events built from a clip's element, and what a
// controller does with them frame by frame.
#include "preview/tests/TestTrackElement.h"
#include "preview/ZUVAudioEvent.h"
#include "model/ZUVProjectNode.h"
#include "preview/ZUVVideoController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using TestTrack = TestTrackElement;

// Adds nothing, so the tests see the behaviour of ZUVVideoController itself.
class Controller : public ZUVVideoController {};

// Half a cosine wave from 0 to 1, the curve expected of transitions that aren't linear. Position
// 12/25 gives about 0.469, a little under the 0.48 of a straight line.
float eased(double position) {
    return float((1 - std::cos(position * M_PI)) / 2);
}

// Steps the controller n frames; answers the live volume of the last.
float runFrames(ZUVVideoController &controller, int n) {
    // No real volume is negative, so an answer of -1 means that no frame wrote a live volume. A
    // value written by an earlier frame also stays if later ones write none.
    float live = -1;
    for (int i = 0; i < n; ++i)
        EXPECT_FALSE(controller.taskAudioOutput(nullptr, &live));
    return live;
}

} // namespace

// The call that arrives still answers true; false comes from the next one. The counts need the
// project to run at 25 frames per second, which this test doesn't set itself.
TEST(FloatTransition, AnEasedSecondAt25FramesArrivesOnTheTwentyFifthCall) {
    auto t = ZUVFloatTransition::initWithValue(0);
    t->setTarget(1, 1, 0, false);
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(t->task()) << i;
    EXPECT_NEAR(t->current(), eased(12.0 / 25), 1e-6);
    for (int i = 13; i <= 25; ++i)
        EXPECT_TRUE(t->task()) << i;
    EXPECT_EQ(t->current(), 1.0f);
    EXPECT_FALSE(t->task()) << "the 26th call";
}

// Summed single-precision steps would take one call more for these.
TEST(FloatTransition, ArrivesAfterSecondsTimesFramesPerSecondCalls) {
    // The expected calls are seconds times frame rate, rounded up: 0.1 s at 25 frames is 2.5, so 3
    // calls. Rate code 2 stands for 25 frames per second and code 5 for 50, which is why 1 s takes
    // 50 calls there.
    struct Case {
        uint32_t rateCode;
        float seconds;
        bool linear;
        int calls;
    } cases[] = {
        {2, 2, false, 50}, {2, 2, true, 50}, {5, 1, false, 50}, {2, 0.1f, true, 3}, {2, 10, true, 250}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rateCode << " " << c.seconds);
        ZUVProjectTimecode::setFrameRateCode(c.rateCode);
        ZUVFloatTransition t(2);
        t.setTarget(-2, c.seconds, 0, c.linear);
        int calls = 0;
        // Counts only the calls that answer true, the arriving one included; the false that ends
        // the loop is left out.
        while (t.task())
            ++calls;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(t.current(), -2.0f);
    }
    // The frame rate is shared by the whole process, and the other tests count on 25, so the last
    // case's 50 must not stay behind.
    ZUVProjectTimecode::fps25();
    ZUVFloatTransition linear(0);
    linear.setTarget(10, 1, 0, true);
    for (int i = 0; i < 5; ++i)
        linear.task();
    // Ten units over 25 calls are 0.4 a call, so five calls reach 2.0.
    EXPECT_NEAR(linear.current(), 2.0f, 1e-5);
}

TEST(FloatTransition, WaitsOutItsDelayAndEndsOnSetCurrent) {
    ZUVFloatTransition t(1);
    t.setTarget(0, 2, 1.5f, false);
    // A delay drops its fraction, unlike a length: 1.5 s at 25 frames is 37.5, kept as 37.
    EXPECT_EQ(t.delay(), 37u);
    // While it waits, task() answers false as it does after arriving, so false alone doesn't tell
    // that a transition is done. The 38th call is the first to move the value.
    for (int i = 0; i < 37; ++i) {
        EXPECT_FALSE(t.task());
        EXPECT_EQ(t.current(), 1.0f);
    }
    EXPECT_TRUE(t.task());
    EXPECT_LT(t.current(), 1.0f);
    // Setting the current value also moves the target there, which leaves nothing to run although
    // most of the 2 s remain.
    t.setCurrent(0.3f);
    EXPECT_EQ(t.target(), 0.3f);
    EXPECT_FALSE(t.task());
    EXPECT_EQ(t.current(), 0.3f);
}

// A length of nothing still takes one call that answers true, so a caller stepping the transition
// sees the jump to the target.
TEST(FloatTransition, ZeroAndNegativeSecondsArriveOnTheFirstCall) {
    for (float seconds : {0.f, -1.f, -0.001f}) {
        ZUVFloatTransition t(0);
        t.setTarget(0.5f, seconds, 0, false);
        EXPECT_TRUE(t.task());
        EXPECT_EQ(t.current(), 0.5f);
        EXPECT_FALSE(t.task());
    }
}

TEST(AudioEvent, AClipStartTakesVolumesAndFadesFromItsElement) {
    auto controller = std::make_shared<Controller>();
    auto timecode = ZUVProjectTimecode::timecodeWithFrames(250);
    TestTrack track;
    track.setBool(zuvNodeAudioFadeKey, true);
    track.setDouble(zuvNodeVolumeKey, 0.8);
    track.setDouble(zuvNodeFadeInKey, 1);
    track.setDouble(zuvNodeFadeOutKey, 2);
    track.setDuration(10);
    auto event = ZUVAudioEvent::audioEventWithType(ZUVAudioEvent::kClipStart, controller, timecode, &track);
    EXPECT_EQ(event->type(), 0);
    EXPECT_EQ(event->controller(), controller);
    EXPECT_EQ(event->timecode(), timecode);
    EXPECT_TRUE(event->clipFade());
    EXPECT_FLOAT_EQ(event->clipVolume(), 0.8f);
    EXPECT_FALSE(event->liveInput());
    EXPECT_EQ(event->liveVolume(), 0.0f) << "off the live track the live input is silent";
    EXPECT_EQ(event->liveFade(), 0);
    ASSERT_TRUE(event->fadeInTransition());
    EXPECT_EQ(event->fadeInTransition()->current(), 0.0f);
    // The fade-in rises to the clip's own volume, not to 1, and the fade-out below starts from
    // that same volume.
    EXPECT_FLOAT_EQ(event->fadeInTransition()->target(), 0.8f);
    ASSERT_TRUE(event->fadeOutTransition());
    EXPECT_EQ(event->fadeOutTransition()->delay(), 200u) << "a 10 s clip fades out after 8 s";
    EXPECT_FLOAT_EQ(event->fadeOutTransition()->current(), 0.8f);

    // On the "vl" track the element counts as live input, whose volume is 1 unless set. No fade-in
    // length is given here, hence no fade-in transition.
    TestTrack live("vl");
    live.setBool(zuvNodeAudioFadeKey, true);
    live.setBool(zuvNodeTransparentFadeKey, true);
    live.setDouble(zuvNodeFadeOutKey, 12); // longer than the clip: no delay
    live.setDuration(10);
    event = ZUVAudioEvent::audioEventWithType(ZUVAudioEvent::kClipStart, controller, timecode, &live);
    EXPECT_TRUE(event->liveInput());
    EXPECT_EQ(event->liveVolume(), 1.0f);
    EXPECT_EQ(event->clipVolume(), 1.0f) << "without a volume, full volume";
    EXPECT_EQ(event->liveFade(), 1);
    EXPECT_FALSE(event->fadeInTransition());
    ASSERT_TRUE(event->fadeOutTransition());
    EXPECT_EQ(event->fadeOutTransition()->delay(), 0u);

    // Has a fade-in length and the transparent flag but no audio fade flag, and that flag decides
    // whether either counts. A live volume set on the element replaces the silent default off the
    // live track.
    TestTrack plain;
    plain.setBool(zuvNodeTransparentFadeKey, true);
    plain.setDouble(zuvNodeFadeInKey, 1);
    plain.setDouble(zuvNodeLiveVolumeKey, 0.4);
    event = ZUVAudioEvent::audioEventWithType(ZUVAudioEvent::kClipStart, controller, timecode, &plain);
    EXPECT_FALSE(event->clipFade());
    EXPECT_FLOAT_EQ(event->liveVolume(), 0.4f);
    EXPECT_EQ(event->liveFade(), 0) << "without the clip's audio fade nothing fades";
    EXPECT_FALSE(event->fadeInTransition());

    // The first track again, with its volume of 0.8 and fade-in of 1 s, so the 0 and the missing
    // transition show that a silence event passes over them.
    event = ZUVAudioEvent::audioEventWithType(ZUVAudioEvent::kSilence, controller, timecode, &track);
    EXPECT_TRUE(event->clipFade());
    EXPECT_EQ(event->clipVolume(), 0.0f) << "other types read nothing else";
    EXPECT_FALSE(event->fadeInTransition());

    event = ZUVAudioEvent::audioFadeEventToVolume(0.5f, 1, controller);
    EXPECT_EQ(event->type(), 2);
    EXPECT_EQ(event->clipVolume(), 0.5f);
    EXPECT_EQ(event->duration(), 1.0f);
    EXPECT_EQ(event->eventXML(), nullptr);
    event->setResyncFrames(3);
    EXPECT_EQ(event->resyncFrames(), 3);
}

TEST(AudioController, SilenceThenAFadeToHalfVolumeStartsFromSilence) {
    auto controller = std::make_shared<Controller>();
    TestTrack track;
    track.setDouble(zuvNodeVolumeKey, 1);
    // The track sets no audio fade, so the clip's full volume applies at once, before any frame is
    // run.
    controller->executeAudioEvent(
        *ZUVAudioEvent::audioEventWithType(0, controller, ZUVProjectTimecode::create(), &track), 0);
    EXPECT_EQ(controller->currentVolume(), 1.0f);
    // Silence needs neither timecode nor element, and it takes effect on execution too.
    controller->executeAudioEvent(*ZUVAudioEvent::audioEventWithType(1, controller, nullptr, nullptr), 10);
    EXPECT_EQ(controller->currentVolume(), 0.0f);
    EXPECT_EQ(controller->clipVolume(), 0.0f);
    EXPECT_EQ(controller->liveVolume(), 0.0f);
    controller->executeAudioEvent(*ZUVAudioEvent::audioFadeEventToVolume(0.5f, 1, controller), 11);
    // The three runs make 1 + 11 + 13 = 25 frames, the whole second of the fade. After 12 of them
    // the volume is 0.5 × 0.469, about 0.234.
    runFrames(*controller, 1);
    EXPECT_NEAR(controller->currentVolume(), 0.5f * eased(1.0 / 25), 1e-6);
    runFrames(*controller, 11);
    EXPECT_NEAR(controller->currentVolume(), 0.5f * eased(12.0 / 25), 1e-6);
    runFrames(*controller, 13);
    EXPECT_EQ(controller->currentVolume(), 0.5f);
    EXPECT_EQ(controller->audioFadeTransition(), nullptr) << "dropped once arrived";
}

TEST(AudioController, FadesInAndOutOverTheClip) {
    auto controller = std::make_shared<Controller>();
    TestTrack track;
    track.setBool(zuvNodeAudioFadeKey, true);
    track.setDouble(zuvNodeFadeInKey, 1);
    track.setDouble(zuvNodeFadeOutKey, 1);
    track.setDuration(3);
    auto event = ZUVAudioEvent::audioEventWithType(0, controller, nullptr, &track);
    controller->executeAudioEvent(*event, 0);
    EXPECT_TRUE(controller->audioFade());
    // Because the transition is shared, running the controller also advances the one held by the
    // event.
    EXPECT_EQ(controller->audioFadeInTransition(), event->fadeInTransition()) << "the event's, shared";
    runFrames(*controller, 10);
    EXPECT_NEAR(controller->currentVolume(), eased(10.0 / 25), 1e-6);
    runFrames(*controller, 15);
    EXPECT_EQ(controller->currentVolume(), 1.0f);
    runFrames(*controller, 1);
    EXPECT_EQ(controller->audioFadeInTransition(), nullptr);
    // 10 + 15 + 1 + 24 makes 50 frames. The fade-out's delay is 3 s less 1 s, and it runs down
    // from the start of the clip, alongside the fade-in.
    runFrames(*controller, 24); // 50 frames: the fade-out starts after 2 s
    EXPECT_EQ(controller->currentVolume(), 1.0f);
    runFrames(*controller, 13);
    EXPECT_NEAR(controller->currentVolume(), 1 - eased(13.0 / 25), 1e-6);
    runFrames(*controller, 12);
    EXPECT_EQ(controller->currentVolume(), 0.0f);
}

TEST(AudioController, TheLiveInputFollowsTheClipByItsLiveFade) {
    // With the transparent flag the live input rises from 0.2 to 1 as the clip fades away; without
    // it, it stays at 0.2 throughout.
    struct Case {
        bool transparent;
        float full, silent; // live volume with the clip at full volume and at 0
    } cases[] = {{true, 0.2f, 1.0f}, {false, 0.2f, 0.2f}};
    for (const auto &c : cases) {
        auto controller = std::make_shared<Controller>();
        TestTrack track;
        track.setBool(zuvNodeAudioFadeKey, true);
        track.setBool(zuvNodeTransparentFadeKey, c.transparent);
        track.setDouble(zuvNodeLiveVolumeKey, 0.2);
        controller->executeAudioEvent(*ZUVAudioEvent::audioEventWithType(0, controller, nullptr, &track), 0);
        EXPECT_NEAR(runFrames(*controller, 1), c.full, 1e-6);
        controller->executeAudioEvent(*ZUVAudioEvent::audioFadeEventToVolume(0, 1, controller), 1);
        const float halfway = runFrames(*controller, 12);
        // Only the bounds are checked midway. Where full and silent are equal, the two checks
        // together demand exactly 0.2.
        EXPECT_GE(halfway, std::min(c.full, c.silent));
        EXPECT_LE(halfway, std::max(c.full, c.silent));
        EXPECT_NEAR(runFrames(*controller, 13), c.silent, 1e-6);
    }
    // Live fade 2 scales the live input by the clip's volume; other values leave it.
    class FollowingController : public ZUVVideoController {
      public:
        // Writes the controller's fields directly, since the element-built events in these tests
        // only give live fades 0 and 1.
        void setLiveFade(int32_t fade, float live, float current) {
            liveFade_ = fade;
            liveVolume_ = live;
            currentVolume_ = current;
        }
    } following;
    // Live volume 0.5 times clip volume 0.4 gives 0.2.
    following.setLiveFade(2, 0.5f, 0.4f);
    EXPECT_FLOAT_EQ(runFrames(following, 1), 0.2f);
    // Nothing is written for this value, so runFrames answers the -1 it started with.
    following.setLiveFade(7, 0.5f, 0.4f);
    EXPECT_EQ(runFrames(following, 1), -1.0f);
}

TEST(AudioController, TheBaseAnswersSilenceAndNoMasterVolume) {
    Controller controller;
    EXPECT_FALSE(controller.isAudioMediaActive());
    EXPECT_EQ(controller.startAudio(), 0u);
    EXPECT_TRUE(controller.isAudioMediaActive());
    controller.stopAudio();
    EXPECT_FALSE(controller.isAudioMediaActive());
    auto list = zuv::media::makeAudioBufferList(2, 64);
    // Filled with sevens so that the zeros found below can only come from the call.
    std::memset(list->buffers[0].data, 7, 64);
    std::memset(list->buffers[1].data, 7, 64);
    // Unequal sizes show that the answer is the second buffer's 32 bytes, while the first is still
    // silenced to its 64th byte.
    list->buffers[1].dataByteSize = 32;
    EXPECT_EQ(controller.fillBuffersOutgoing(list.get()), 32u);
    EXPECT_EQ(static_cast<uint8_t *>(list->buffers[0].data)[63], 0);
    EXPECT_EQ(static_cast<uint8_t *>(list->buffers[1].data)[31], 0);
    // A controller without a master volume answers false and must leave the caller's value alone.
    float volume = 0.7f;
    EXPECT_FALSE(controller.getMasterVolume(&volume));
    EXPECT_EQ(volume, 0.7f);
}
