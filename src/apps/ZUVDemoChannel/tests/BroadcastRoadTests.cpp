// A channel on the air, measured as a broadcaster measures one: every
// picture carries its clip and frame number as a bar code, the sync clips
// flash white with a 40 ms 1 kHz beep from the flash frame's first sample on,
// the tone clips hold 440 Hz at -20 dBFS. S1 T1 T2 S2 play back to back to
// the simulated card (its frames with the times they went on air, and the
// sound of its audio device, which asks for 256 frames at a time) and to the
// stream (MPEG-TS into a file, read back with FFmpeg's libraries). On both,
// every flash is heard with its picture, by one offset for every clip, and
// the tone runs on across the cut from T1 to T2 without a gap, a repeated or
// dropped sample or a step of its phase.
#include "apps/ZUVDemoChannel/BroadcastAir.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include "platform/devices/ZUVOutputDevice.h"
#include "platform/media/ZUVAudioOutputUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace zuv::demo;
using namespace zuv::demo::air;
using namespace zuv::demo::test;

namespace {

// The tone of T1 and T2 runs on across the cut without a gap or a step.
void expectUnbrokenTone(const Air &air, const Exactness &exactness, double *firstPhase) {
    const std::vector<ToneRun> runs = toneRuns(air, exactness);
    ASSERT_EQ(runs.size(), 1u) << "plays of the tone clips that aired";
    ASSERT_EQ(runs[0].error, "");
    *firstPhase = runs[0].firstPhase;
    for (size_t i = 0; i < std::min<size_t>(5, runs[0].breaks.size()); ++i) {
        const ToneBreak &gap = runs[0].breaks[i];
        ADD_FAILURE() << exactness.where << ": the tone breaks " << gap.msFromCut << " ms from the cut: level "
                      << gap.level << ", phase step " << gap.phaseStep << " rad, a sample " << gap.worstSample << " off";
    }
}

// Every flash heard with its picture within 2 ms, by one offset for every
// clip (within 1 ms); three of the four flashes at least aired (a busy
// machine may drop a late picture); the tone unbroken across the cut.
void expectInSync(const Air &air, const Exactness &exactness, std::vector<double> *delays,
                  double *tonePhase) {
    SCOPED_TRACE(exactness.where);
    *delays = beepDelays(air);
    EXPECT_GE(delays->size(), 3u) << "flashes that aired with their beep";
    for (double delay : *delays)
        EXPECT_NEAR(delay, 0.0, 2.0) << "ms from a flash to its beep";
    if (!delays->empty())
        EXPECT_LE(*std::max_element(delays->begin(), delays->end()) -
                      *std::min_element(delays->begin(), delays->end()),
                  1.0)
            << "the same offset for every clip";
    expectUnbrokenTone(air, exactness, tonePhase);
}

std::string listed(const std::vector<double> &values) {
    std::string text;
    for (double value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

class BroadcastRoadTest : public ChannelRoadTest {
  protected:
    void TearDown() override {
        ChannelRoadTest::TearDown();
        counters.clear(); // their reading threads fill the card's pictures
    }
    CardPictures card;
};

TEST_F(BroadcastRoadTest, SoundGoesOutWithItsPicturesOnTheCardAndTheStreamAndCutsSpliceItSampleForSample) {
    SKIP_REAL_TIME_STREAMING_UNDER_SANITIZERS();
    if (!kCardShowsPicturesInRealTime)
        GTEST_SKIP() << "the engine cannot show the card's pictures in real time here";
    std::vector<ClipRequest> requests;
    for (int clip = 0; clip < kClips; ++clip)
        requests.push_back(clipRequest(clip));
    std::string error;
    const std::optional<std::vector<std::string>> clips = makeClips(media, requests, kWidth, kHeight, &error);
    ASSERT_TRUE(clips) << error;
    cardRecording = {folder.file("card-times"), folder.file("card-sound"), 256};
    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot(), card.inspector());
    ChannelSetup made = setup(enginePort);
    const std::string stream = folder.file("air.ts");
    made.streaming = streamingTo(stream);
    startChannel(made);
    waitForAir();
    ASSERT_TRUE(runMainUntil([&] { return streamTimeZero(roots.userRoot()).has_value(); }, kStartupSeconds));
    const ZUVProjectContainer::Ptr playlist = insert(*clips, 4);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), clips->size());
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids.back()); }, kPlaySeconds));
    // The stream's pictures and sound pass the streaming library's queues
    // into the file: until it holds a picture after S2's last, and its sound.
    std::optional<Air> onStream;
    ASSERT_TRUE(runMainUntil(
        [&] {
            onStream = airOfStream(stream, &error);
            if (!onStream) return false;
            const auto last =
                std::find_if(onStream->pictures.begin(), onStream->pictures.end(),
                             [](const AiredPicture &p) { return p.code == codeOf(S2, air::kClipFrames - 1); });
            return last != onStream->pictures.end() && last + 1 != onStream->pictures.end() &&
                   onStream->sound.sampleAt(last[1].time) < double(onStream->sound.samples.size());
        },
        kPlaySeconds))
        << error;
    Air onCard;
    std::vector<zuv::devices::OutputFrameTime> times;
    ASSERT_TRUE(zuv::devices::readOutputFrameTimes(cardRecording.frameTimes, times));
    onCard.pictures = card.timed(times);
    zuv::AudioRecording recording;
    ASSERT_TRUE(zuv::readAudioRecording(cardRecording.sound, recording));
    EXPECT_EQ(recording.header.sampleRate, uint32_t(kSampleRate));
    onCard.sound = soundOfRecording(recording);

    EXPECT_EQ(onStream->sound.breaks, 0) << "the stream's sound runs without a break";

    std::vector<double> cardDelays, streamDelays;
    double cardPhase = 0, streamPhase = 0;
    expectInSync(onCard, {"the card", 2e-4, 0.006}, &cardDelays, &cardPhase);
    expectInSync(*onStream, {"the stream", 0.01, 0.03}, &streamDelays, &streamPhase);
    // On the card the tone begins with T1's first picture: at the sample its
    // time falls on, rounded to a whole sample (the engine reads the card's
    // clock and the monotonic clock a few microseconds apart).
    const double samplePhase = 2 * M_PI * kToneHz / kSampleRate;
    EXPECT_NEAR(cardPhase / samplePhase, 0.0, 1.0) << "samples from T1's first picture to its tone";
    RecordProperty("cardBeepDelaysMs", listed(cardDelays));
    RecordProperty("streamBeepDelaysMs", listed(streamDelays));
    RecordProperty("streamToneSamplesFromItsPicture", std::to_string(streamPhase / samplePhase));
}

} // namespace
