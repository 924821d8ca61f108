// The engine's audio output: volume arithmetic, the render callback's gaps,
// slices and mix, audio events at output frames, a tone on the null device,
// and the script audio converter.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestLog.h"
#include "engine/ZUVAudioConverter.h"
#include "platform/media/ZUVAudioDevices.h"
#include "engine/ZUVAudioOutput.h"
#include "preview/ZUVFrame.h"
#include "platform/base/ZUVXMLDocument.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

using namespace enginetest;

namespace {

// A source that plays a constant sample value or a tone and records what the output asks of it.
class TestSource : public ZUVAudioController {
  public:
    explicit TestSource(int16_t value = 1000, float volume = 1.0f) : value_(value), volume_(volume) {}
    bool tone = false;
    bool ramp = false; // sample n of its sound is value + n: a sample repeated or dropped shows
    std::optional<float> master;
    std::atomic<uint32_t> skippedSamples{0}, skippedFrames{0}, filledFrames{0};
    std::atomic<int> starts{0}, stops{0}, tasks{0};
    float liveVolumeToSet = -1;

    bool isAudioMediaActive() const override { return active_.load(); }
    uint32_t fillBuffersOutgoing(ZUVAudioBufferList *list) override {
        for (uint32_t c = 0; c < list->numberBuffers; ++c) {
            auto *samples = static_cast<int16_t *>(list->buffers[c].data);
            for (uint32_t i = 0; i < list->buffers[c].dataByteSize / 2; ++i)
                samples[i] =
                    tone   ? int16_t(8000 * std::sin(2 * M_PI * 1000 * (double(phase_ + i) + 0.5) / 48000))
                    : ramp ? int16_t(value_ + int(phase_ + i))
                           : value_;
        }
        if (list->numberBuffers) phase_ += list->buffers[0].dataByteSize / 2;
        return list->numberBuffers ? list->buffers[list->numberBuffers - 1].dataByteSize : 0;
    }
    uint32_t startAudio() override {
        active_ = true;
        ++starts;
        return 2;
    }
    void stopAudio() override {
        active_ = false;
        ++stops;
    }
    void skipAudioFrames(uint32_t frames) override { skippedFrames += frames; }
    void skipAudioSamples(uint32_t samples) override {
        skippedSamples += samples;
        phase_ += samples;
    }
    void fillAudioFrames(uint32_t frames) override { filledFrames += frames; }
    void fillAudioSamples(uint32_t) override {}
    float currentVolume() const override { return volume_; }
    bool getMasterVolume(float *volume) const override {
        if (master) *volume = *master;
        return master.has_value();
    }
    bool taskAudioOutput(ZUVFrame *, float *liveVolume) override {
        ++tasks;
        if (liveVolumeToSet < 0) return false;
        *liveVolume = liveVolumeToSet;
        return true;
    }
    void executeAudioEvent(const ZUVAudioEvent &, uint64_t) override { ++events; }
    std::atomic<int> events{0};

  private:
    int16_t value_;
    float volume_;
    std::atomic<bool> active_{false};
    uint64_t phase_ = 0;
};

// What the output hands on: the chunks of silence for gaps, and every buffer.
class RecordingDelegate : public ZUVAudioOutputDelegate {
  public:
    void skipFrames(uint32_t frames, const ZUVAudioBufferList *, int64_t sampleTime) override {
        std::lock_guard lock(mutex);
        follow(sampleTime);
        skips.push_back(frames);
        position += frames;
    }
    void outputFrames(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime) override {
        std::lock_guard lock(mutex);
        follow(sampleTime);
        const auto *samples = static_cast<const int16_t *>(data->buffers[0].data);
        heard.insert(heard.end(), samples, samples + frames);
        const auto *left = static_cast<const int16_t *>(data->buffers[0].data);
        for (uint32_t i = 0; i < frames && firstSound < 0; ++i)
            if (left[i] != 0) firstSound = int64_t(position + i);
        last.assign(left, left + frames);
        position += frames;
        ++buffers;
    }
    uint64_t framesHandedOn() {
        std::lock_guard lock(mutex);
        return position;
    }
    // The calls cover the output's time line without a break, from where it began.
    void follow(int64_t sampleTime) {
        if (!begun) position = uint64_t(sampleTime);
        begun = true;
        EXPECT_EQ(sampleTime, int64_t(position)) << "a break in the time line";
    }
    bool begun = false;
    std::mutex mutex;
    std::vector<uint32_t> skips;
    std::vector<int16_t> last;
    std::vector<int16_t> heard; // the first channel of every buffer, from where the time line began
    uint64_t position = 0;
    int64_t firstSound = -1;
    int buffers = 0;
};

// Two channels of 16-bit samples, as the device hands them to the callback.
struct DeviceBuffers {
    explicit DeviceBuffers(uint32_t frames) : list(zuv::media::makeAudioBufferList(2, frames * 2)) {}
    int16_t sample(uint32_t channel, uint32_t i) const { return static_cast<int16_t *>(list->buffers[channel].data)[i]; }
    zuv::media::AudioBufferListPtr list;
};

ZUVFrame::Ptr frameAt(uint32_t framesSinceMidnight, uint32_t flags = 0) {
    auto frame = ZUVFrame::create(8, 4, zuv::Value(), nullptr);
    frame->timecode()->takeValues(*ZUVProjectTimecode::timecodeWithFrames(framesSinceMidnight));
    frame->setFlags(flags);
    return frame;
}

// A frame to go on air at the sample time.
ZUVFrame::Ptr frameOnAirAt(uint32_t framesSinceMidnight, int64_t sampleTime) {
    auto frame = frameAt(framesSinceMidnight);
    frame->setOutputSampleTime(sampleTime);
    return frame;
}

ZUVAudioEvent::Ptr eventAt(int32_t type, std::shared_ptr<ZUVAudioController> source, uint32_t frames) {
    return ZUVAudioEvent::audioEventWithType(type, std::move(source), ZUVProjectTimecode::timecodeWithFrames(frames),
                                             nullptr);
}

class AudioOutput : public CardsTest {
  protected:
    std::unique_ptr<ZUVAudioOutput> makeOutput() {
        auto device = ZUVAudioDevice::initWithDeviceID(zuv::AudioDevices::nullDeviceID());
        EXPECT_TRUE(device);
        auto output = ZUVAudioOutput::initWithAudioDevice(device, ZUVAudioFormat::initWithChannels(2));
        EXPECT_EQ(output->setupError(), 0);
        // A new output's time line begins anew.
        delegate.begun = false;
        delegate.heard.clear();
        output->setDelegate(&delegate);
        return output;
    }
    // Starts a source at frame 100 through its event.
    std::shared_ptr<TestSource> startedSource(ZUVAudioOutput &output, int16_t value = 1000, float volume = 1.0f) {
        auto source = std::make_shared<TestSource>(value, volume);
        output.addAudioEvent(eventAt(ZUVAudioEvent::kClipStart, source, 100));
        output.outputFrame(frameAt(100).get(), 0);
        EXPECT_TRUE(source->isAudioMediaActive());
        return source;
    }
    RecordingDelegate delegate;
};

} // namespace

TEST(AudioOutputCommon, ClampsVolumeAndScalesIntegerAndFloatSamples) {
    ZUVAudioOutputCommon common;
    common.setVolume(1.5f);
    EXPECT_EQ(common.volume(), 1.0f);
    EXPECT_EQ(common.volumeMultiply(), 65536);
    common.setVolume(-1);
    EXPECT_EQ(common.volumeMultiply(), 0);

    auto list = zuv::media::makeAudioBufferList(1, 8);
    auto *samples = static_cast<int16_t *>(list->buffers[0].data);
    const int16_t input[4] = {1000, -1000, 32767, -32768};
    std::memcpy(samples, input, 8);
    common.adjustBuffers(list.get(), 0.5f); // no format yet: unchanged
    EXPECT_EQ(samples[0], 1000);

    ZUVAudioStreamDescription format = *ZUVAudioFormat::initWithChannels(1)->streamDescriptionRef();
    common.setOutgoingFormat(format);
    EXPECT_EQ(common.volumeFormat(), ZUVAudioOutputCommon::kVolumeFormatInt16);
    common.adjustBuffers(list.get(), 0.5f);
    EXPECT_EQ(samples[0], 500);
    EXPECT_EQ(samples[1], -500); // arithmetic shift
    EXPECT_EQ(samples[2], 16383);
    EXPECT_EQ(samples[3], -16384);
    common.adjustBuffers(list.get(), 1.0f);
    EXPECT_EQ(samples[0], 500);
    common.adjustBuffers(list.get(), 0.00001f); // m = 0 silences
    EXPECT_EQ(samples[2], 0);

    format.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsNonInterleaved;
    format.bitsPerChannel = 32;
    common.setOutgoingFormat(format);
    EXPECT_EQ(common.volumeFormat(), ZUVAudioOutputCommon::kVolumeFormatFloat32);
    auto floats = zuv::media::makeAudioBufferList(1, 8);
    auto *f = static_cast<float *>(floats->buffers[0].data);
    f[0] = 0.5f, f[1] = -1.0f;
    common.setVolume(0.25f);
    common.adjustOutgoingBuffers(floats.get());
    EXPECT_FLOAT_EQ(f[0], 0.125f);
    EXPECT_FLOAT_EQ(f[1], -0.25f);
}

TEST_F(AudioOutput, ACallback3000FramesLateHandsOnSilenceInChunksAndEverySourceSkips) {
    LogCapture log;
    auto output = makeOutput();
    auto first = startedSource(*output);
    auto second = startedSource(*output);
    DeviceBuffers buffers(512);
    output->render({0, 0}, 512, buffers.list.get());
    EXPECT_TRUE(delegate.skips.empty());
    output->render({512 + 3000, 0}, 512, buffers.list.get());
    EXPECT_EQ(delegate.skips, (std::vector<uint32_t>{512, 512, 512, 512, 952}));
    EXPECT_EQ(first->skippedSamples.load(), 3000u);
    EXPECT_EQ(second->skippedSamples.load(), 3000u);
    EXPECT_TRUE(log.contains("Unexpected Core Audio timestamp 3512.000000 [expected 512.000000, difference = 3000.000000]"));

    // A gap of at most the silent buffer goes on whole.
    output->render({4024 + 1024, 0}, 512, buffers.list.get());
    EXPECT_EQ(delegate.skips.back(), 1024u);
}

TEST_F(AudioOutput, ATimeLineThatGoesBackIsANewStartWithoutSkips) {
    LogCapture log;
    auto output = makeOutput();
    auto source = startedSource(*output);
    DeviceBuffers buffers(512);
    output->render({10000, 0}, 512, buffers.list.get());
    output->render({100, 0}, 512, buffers.list.get());
    EXPECT_TRUE(delegate.skips.empty());
    EXPECT_EQ(source->skippedSamples.load(), 0u);
    EXPECT_TRUE(log.contains("taken as a new start"));
    // the next callback is expected after the new start
    output->render({612, 0}, 512, buffers.list.get());
    EXPECT_TRUE(delegate.skips.empty());
    EXPECT_EQ(delegate.buffers, 3);
}

TEST_F(AudioOutput, SlicesAreScaledByVolumeAndMasterVolumeAndMixedWithClamping) {
    struct Case {
        const char *name;
        int16_t a, b;
        float volumeA, volumeB;
        std::optional<float> masterOfA;
        int16_t expected;
    };
    const Case cases[] = {
        {"two sources at half volume", 10000, 30000, 0.5f, 0.5f, std::nullopt, 20000},
        {"sum clamped high", 30000, 30000, 1, 1, std::nullopt, 32767},
        {"sum clamped low", -30000, -30000, 1, 1, std::nullopt, -32768},
        // A sets the master volume: B is scaled by it, A only by its own.
        {"master volume of the first source", 10000, 10000, 1, 1, 0.5f, 15000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto output = makeOutput();
        auto a = startedSource(*output, c.a, c.volumeA);
        a->master = c.masterOfA;
        startedSource(*output, c.b, c.volumeB);
        DeviceBuffers buffers(512);
        output->render({0, 0}, 512, buffers.list.get());
        EXPECT_EQ(buffers.sample(0, 0), c.expected);
        EXPECT_EQ(buffers.sample(1, 511), c.expected);
        float levels[16];
        output->getAudioLevels(levels, 16, true);
        EXPECT_NEAR(levels[0], std::pow(std::abs(c.expected) / 32767.0, 0.7), 1e-4);
        EXPECT_EQ(levels[2], 0.0f); // beyond the format's channels
        output->getAudioLevels(levels, 2, false);
        EXPECT_EQ(levels[0], 0.0f); // reset
    }
}

TEST_F(AudioOutput, ALongCallbackIsMixedInPiecesWithoutLosingSamples) {
    auto output = makeOutput();
    startedSource(*output, 1234);
    const uint32_t frames = ZUVAudioOutput::kSliceFrames * 2 + 100;
    DeviceBuffers buffers(frames);
    output->render({0, 0}, frames, buffers.list.get());
    for (uint32_t i : {0u, ZUVAudioOutput::kSliceFrames, frames - 1}) EXPECT_EQ(buffers.sample(1, i), 1234) << i;
}

TEST_F(AudioOutput, StartEventsFillForResyncSkipForLateStartsAndWaitForASentFrame) {
    LogCapture log;
    auto output = makeOutput();
    auto resync = std::make_shared<TestSource>();
    auto late = std::make_shared<TestSource>();
    auto waiting = std::make_shared<TestSource>();
    auto resyncEvent = eventAt(ZUVAudioEvent::kClipStart, resync, 200);
    resyncEvent->setResyncFrames(-3);
    auto element = zuv::XMLNode::element("event");
    resyncEvent->setEventXML(element);
    output->addAudioEvent(resyncEvent);
    output->addAudioEvent(eventAt(ZUVAudioEvent::kClipStart, late, 198));
    output->addAudioEvent(eventAt(ZUVAudioEvent::kClipStart, waiting, 201));
    EXPECT_EQ(output->controllers().size(), 3u); // starts join the sources at once

    output->outputFrame(frameAt(199).get(), 0); // only the late one is due
    EXPECT_EQ(late->skippedFrames.load(), 1u);
    EXPECT_EQ(resync->starts.load(), 0);
    output->outputFrame(frameAt(200).get(), 0);
    EXPECT_EQ(resync->filledFrames.load(), 3u);
    EXPECT_EQ(resync->starts.load(), 1);
    EXPECT_TRUE(log.contains("Filling 3 audio frames due to resync duplicate frames"));
    EXPECT_TRUE(log.contains("Skipping 1 audio frames due to late start"));
    EXPECT_EQ(element->textFromSingleChildElementWithName("audioTracks", ""), "2");

    // A frame that is not sent keeps a due start pending.
    output->outputFrame(frameAt(201, 2).get(), 0);
    EXPECT_EQ(waiting->starts.load(), 0);
    EXPECT_EQ(output->pendingAudioEvents(), 1u);
    output->outputFrame(frameAt(203).get(), 0);
    EXPECT_EQ(waiting->starts.load(), 1);
    EXPECT_EQ(waiting->skippedFrames.load(), 2u);
    EXPECT_EQ(output->pendingAudioEvents(), 0u);
}

TEST_F(AudioOutput, AStopEventRemovesItsSourceEvenOnAFrameThatIsNotSent) {
    auto output = makeOutput();
    auto source = startedSource(*output);
    output->addAudioEvent(eventAt(ZUVAudioEvent::kSilence, source, 150));
    output->outputFrame(frameAt(150, 2).get(), 0);
    EXPECT_EQ(source->stops.load(), 1);
    EXPECT_TRUE(output->controllers().empty());
}

TEST_F(AudioOutput, OnlySourcesUpToTheFirstThatSetsItChangeTheLiveVolume) {
    auto output = makeOutput();
    auto first = startedSource(*output);
    auto setter = startedSource(*output);
    auto later = startedSource(*output);
    setter->liveVolumeToSet = 0.25f;
    later->liveVolumeToSet = 0.75f;
    output->outputFrame(frameAt(101).get(), 1.0f);
    EXPECT_EQ(output->liveVolume(), 0.25f);
    EXPECT_EQ(first->tasks.load(), 4); // at the three start frames and now
    EXPECT_EQ(later->tasks.load(), 2);
}

// A clip's sound begins at the sample its first frame goes on air with and a
// cut splices two clips there, inside whatever buffer the device asks for:
// the first clip up to the sample before, the second from its first sample
// on, nothing of either repeated or dropped.
TEST_F(AudioOutput, StartsAndCutsTakeEffectAtTheFramesSampleWhateverTheBufferSize) {
    for (const uint32_t bufferFrames : {256u, 512u, 1000u, 4096u + 300u}) {
        SCOPED_TRACE(bufferFrames);
        auto output = makeOutput();
        auto first = std::make_shared<TestSource>(100), second = std::make_shared<TestSource>(10000);
        first->ramp = second->ramp = true;
        const int64_t start = 1921, cut = start + 1920 * 3;
        DeviceBuffers buffers(bufferFrames);
        output->addAudioEvent(eventAt(ZUVAudioEvent::kClipStart, first, 100));
        output->addAudioEvent(eventAt(ZUVAudioEvent::kSilence, first, 103));
        output->addAudioEvent(eventAt(ZUVAudioEvent::kClipStart, second, 103));
        output->scheduleFrame(frameOnAirAt(100, start).get());
        output->outputFrame(frameAt(100).get(), 0);
        output->scheduleFrame(frameOnAirAt(103, cut).get());
        for (int64_t t = 0; t < cut + 2000; t += bufferFrames)
            output->render({double(t), 0}, bufferFrames, buffers.list.get());
        const std::vector<int16_t> &heard = delegate.heard;
        ASSERT_GE(heard.size(), size_t(cut + 2000));
        for (int64_t i = 0; i < cut + 2000; ++i) {
            const int expected = i < start ? 0 : i < cut ? 100 + int(i - start) : 10000 + int(i - cut);
            ASSERT_EQ(heard[size_t(i)], expected) << "sample " << i;
        }
        EXPECT_EQ(first->skippedSamples.load(), 0u);
        EXPECT_EQ(second->skippedSamples.load(), 0u);
        // The first clip is let go once its sound has stopped.
        EXPECT_EQ(first->stops.load(), 0);
        output->outputFrame(frameAt(103).get(), 0);
        EXPECT_EQ(first->stops.load(), 1);
        EXPECT_EQ(output->controllers(), (std::vector<std::shared_ptr<ZUVAudioController>>{second}));
    }
}

// A start whose sample the device played before it was told keeps its sound
// with the picture: what belonged before is skipped, not played late.
TEST_F(AudioOutput, AStartTheDeviceHasPassedSkipsTheSamplesItMissed) {
    auto output = makeOutput();
    auto source = std::make_shared<TestSource>(100);
    source->ramp = true;
    DeviceBuffers buffers(512);
    output->render({0, 0}, 512, buffers.list.get());
    output->addAudioEvent(eventAt(ZUVAudioEvent::kClipStart, source, 100));
    output->scheduleFrame(frameOnAirAt(100, 300).get());
    output->render({512, 0}, 512, buffers.list.get());
    EXPECT_EQ(source->skippedSamples.load(), 212u);
    EXPECT_EQ(delegate.heard[512], 100 + 212);
}

// Slots a frame apart lie a frame's samples apart (1601 or 1602 at 29.97,
// 1920 at 25), counted from the first reading of the two clocks; a device
// whose time parts from the output clock is timed anew.
TEST_F(AudioOutput, SlotsOfTheOutputClockMapToSampleTimesAFrameApart) {
    LogCapture log;
    auto output = makeOutput();
    EXPECT_FALSE(output->sampleTimeOfSlot(0, 0, 27000000, 0)) << "none before the device's first callback";
    DeviceBuffers buffers(512);
    const uint64_t host = 5'000'000'000;                    // the callback's host time, in nanoseconds
    output->render({96000, host}, 512, buffers.list.get()); // sample 96000 plays then
    // The output clock (27 MHz) reads 27000000 at that host time: its slot
    // 27000000 + 1080000 comes 40 ms later, 1920 samples on.
    const auto at = [&](uint64_t slot) { return output->sampleTimeOfSlot(slot, 27000000, 27000000, host); };
    EXPECT_EQ(at(27000000 + 1080000), 96000 + 1920);
    for (int frame = 2; frame < 30; ++frame)
        EXPECT_EQ(at(27000000 + 1080000 * uint64_t(frame)), 96000 + 1920 * frame);
    // At 29.97 a frame is 900900 ticks and 1601.6 samples: 1601 or 1602, five frames exactly 8008.
    const int64_t first = *at(27000000);
    int64_t before = first;
    for (uint64_t frame = 1; frame <= 5; ++frame) {
        const int64_t now = *at(27000000 + 900900 * frame);
        EXPECT_TRUE(now - before == 1601 || now - before == 1602) << frame << ": " << now - before;
        before = now;
    }
    EXPECT_EQ(before - first, 8008);
    // The device's time jumps a second against the host clock.
    output->render({96512 + 48000, host + 10'666'666}, 512, buffers.list.get());
    EXPECT_EQ(*at(27000000 + 1080000), 96000 + 48000 + 1920);
    EXPECT_TRUE(log.contains("the sound is timed anew"));
}

// On the null device a tone source started with a frame reaches the delegate
// at the sample time of the frame's slot, not at the start of a buffer.
TEST_F(AudioOutput, AToneStartedOnV0ReachesTheDelegateAtItsFramesSlot) {
    auto output = makeOutput();
    auto tone = std::make_shared<TestSource>();
    tone->tone = true;
    output->addAudioEvent(eventAt(ZUVAudioEvent::kClipStart, tone, 500));
    output->startWithEngine(nullptr);
    ASSERT_TRUE(output->isRunning());
    ASSERT_TRUE(zuv::test::waitUntil([&] { return delegate.framesHandedOn() >= 2048; }));
    output->outputFrame(frameAt(499).get(), 0); // not yet due
    // The frame's slot on an output clock that is the host clock: 100 ms from now.
    const uint64_t now = zuv::audioHostTime();
    const std::optional<int64_t> sample =
        output->sampleTimeOfSlot(now + 100'000'000, int64_t(now), 1'000'000'000, now);
    ASSERT_TRUE(sample);
    EXPECT_GT(*sample, int64_t(delegate.framesHandedOn()));
    output->scheduleFrame(frameOnAirAt(500, *sample + 1).get());
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        std::lock_guard lock(delegate.mutex);
        return delegate.firstSound >= 0;
    }));
    output->stop();
    EXPECT_EQ(delegate.firstSound, *sample + 1);
}

TEST_F(AudioOutput, AScriptStreamIsConvertedIntoTheOutputsFormat) {
    auto output = makeOutput();
    ZUVAudioStreamDescription input{};
    input.sampleRate = 48000;
    input.formatID = ZUVAudioFormat_LinearPCM;
    input.formatFlags = ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked;
    input.channelsPerFrame = 2;
    input.bitsPerChannel = 16;
    input.bytesPerFrame = input.bytesPerPacket = 4;
    input.framesPerPacket = 1;
    auto converter = ZUVAudioConverter::initWithAudioOutput(*output, input);
    ASSERT_TRUE(converter);
    EXPECT_FALSE(converter->isAudioMediaActive());
    EXPECT_EQ(converter->startAudio(), 0u);
    EXPECT_TRUE(converter->isAudioMediaActive());
    std::vector<int16_t> interleaved;
    for (int i = 0; i < 600; ++i) interleaved.insert(interleaved.end(), {int16_t(i), int16_t(-i)});
    converter->fillBuffersIncoming(interleaved.data(), 600);
    DeviceBuffers out(512);
    converter->fillBuffersOutgoing(out.list.get());
    EXPECT_EQ(out.sample(0, 7), 7);
    EXPECT_EQ(out.sample(1, 7), -7);
    EXPECT_EQ(out.sample(0, 511), 511);

    ZUVAudioStreamDescription floats = input;
    floats.formatFlags = ZUVAudioFormatFlag_IsFloat;
    floats.bitsPerChannel = 32;
    floats.bytesPerFrame = floats.bytesPerPacket = 8;
    EXPECT_FALSE(ZUVAudioConverter::initWithAudioOutput(*output, floats));
}
