// Captured live input: the buffer on a capture device of the input kit (a
// device of the tests, registered in place of the simulated one), its
// pre-roll, the mapping of engine frames to captured frames and its restarts;
// the controller's picture, audio and captions; the AJA card's live input.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestSetUp.h"
#include "inputkit/VRQDeviceDiscovery.h"
#include "engine/ZUVAJALiveInput.h"
#include "preview/ZUVAudioEvent.h"
#include "preview/ZUVFrame.h"
#include "engine/ZUVLiveInputBuffer.h"
#include "engine/ZUVLiveInputController.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVantor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

using namespace enginetest;

namespace {

// More channels than the two of the output, so the tests can tell picking channels out of
// interleaved samples from copying the samples straight through.
constexpr uint32_t kDeviceAudioChannels = 4;
constexpr uint32_t kSamplesPerFrame = 1920; // 48 kHz at 25 frames a second

// A capture device of the tests: one channel, two modes, frames delivered by the test.
class TestCaptureDevice : public VRQDevice {
  public:
    // The type has to be the family this device is registered under in SetUp().
    int32_t type() const override { return VRQDeviceTypeVirtual; }
    std::vector<VRQChannel::Ptr> channels() override {
        return {VRQChannel::create("Test Input", std::string("T0001"), 0, VRQDeviceTypeVirtual)};
    }
    bool setChannel(const VRQChannel::Ptr &) override { return true; }
    // Both modes are interlaced, so an output set to a progressive mode asks for something this
    // device refuses.
    std::vector<std::string> supportedVideoModes() override { return {"625i25 8 Bit", "1080i25 8 Bit"}; }
    bool setVideoModeWithName(const std::string &name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The name is noted before it is looked up, so modesAsked() also shows refused names. A
        // refused name leaves mode_ as it was.
        asked_.push_back(name);
        const auto supported = supportedVideoModes();
        if (std::find(supported.begin(), supported.end(), name) == supported.end()) return false;
        mode_ = *VRQVideoMode::modeWithName(name);
        return true;
    }
    VRQVideoMode videoMode() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return mode_;
    }
    std::vector<uint64_t> availableAudioBitrates() const override { return {16, 24}; }
    void setAudioBitrate(uint64_t bitrate) override { bitrate_ = bitrate; }
    ZUVAudioProperties::Ptr audioProperties() const override {
        return ZUVAudioProperties::propertiesForDevice(VRQDeviceTypeVirtual, bitrate_, kDeviceAudioChannels);
    }
    // The count is raised before the comparison, so the call reports success and the tests can
    // read how often it was made.
    bool startStreaming() override { return ++starts > 0; }
    bool stopStreaming() override { return ++stops > 0; }
    uint64_t numberOfCurrentlyAllocatedFrames() const override { return 0; }

    // The tests call this on their own thread and look at the buffer straight after it. A null
    // frame stands for a capture without signal.
    void deliver(const VRQFrame::Ptr &frame) { sendFrameToDelegate(frame); }
    std::vector<std::string> modesAsked() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

    std::atomic<int> starts{0}, stops{0};
    std::atomic<uint64_t> bitrate_{0};

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> asked_;
    VRQVideoMode mode_;
};

// A captured PAL frame whose picture bytes and audio samples carry its number.
VRQFrame::Ptr capturedFrame(uint8_t number, uint32_t flags = 0, std::vector<uint8_t> captions = {}) {
    VRQFrame::Ptr frame = VRQFrame::create();
    frame->setWidth(720);
    frame->setHeight(576);
    frame->setBytesPerRow(1440);
    frame->setPixelFormat(kVRQPixelFormat2vuy);
    // The picture is 1440 bytes a row, two for a pixel, and is filled with the number throughout,
    // so reading one byte, as numberOf() does, is enough to identify the frame.
    frame->setVideoData(VRQFrame::makeData(std::vector<uint8_t>(1440 * 576, number)));
    std::vector<uint8_t> audio(kSamplesPerFrame * kDeviceAudioChannels * 2);
    for (uint32_t k = 0; k < kSamplesPerFrame; ++k)
        for (uint32_t c = 0; c < kDeviceAudioChannels; ++c) {
            // Frame, channel and position can be read from the sample: frame 20, channel 1, sample
            // 1919 gives 2000 + 10 + 9 = 2019. The highest number used, 27, stays far within 16
            // bits.
            const auto sample = int16_t(number * 100 + c * 10 + int(k % 10));
            // Samples are interleaved, so sample k of channel c lies at (k * 4 + c) * 2 bytes;
            // memcpy avoids writing an int16_t through a byte pointer.
            std::memcpy(&audio[(k * kDeviceAudioChannels + c) * 2], &sample, 2);
        }
    frame->setAudioData(VRQFrame::makeData(std::move(audio)));
    frame->setFlags(flags);
    if (!captions.empty()) frame->setClosedCaptionData(VRQFrame::makeData(std::move(captions)));
    return frame;
}

// The time is copied into the frame's own timecode. That time is what the buffer uses to find the
// captured frame, so two engine frames with equal times ask for the same one.
ZUVFrame::Ptr engineFrameAt(const ZUVProjectTimecode &time, uint32_t flags = 0) {
    auto frame = ZUVFrame::create(8, 4, zuv::Value(), nullptr);
    frame->timecode()->takeValues(time);
    frame->setFlags(flags);
    return frame;
}

ZUVProjectTimecode plus(const ZUVProjectTimecode &time, uint32_t frames) {
    // addFrames() changes the object it is called on, so it works on a copy and the caller's start
    // time stays fixed.
    ZUVProjectTimecode later = time;
    later.addFrames(frames);
    return later;
}

// The number a captured frame's picture carries.
int numberOf(const VRQFrame::Ptr &frame) { return frame ? int(frame->videoData()->at(0)) : -1; }

// Puts a factory for TestCaptureDevice in place of the virtual device family for the length of a
// test. Creating a ZUVLiveInputBuffer makes the factory run and fills device_, through which the
// test then plays the capture card; before that device_ is null.
class LiveInput : public CardsTest {
  protected:
    void SetUp() override {
        CardsTest::SetUp();
        setUpEngineAt25fps();
        zuv::UserDefaults::standard().set("VRQVirtualDevicesActive", true);
        // Registering returns the family that was there before. It is kept to be put back in
        // TearDown(), and the last test uses it to get the simulated device.
        previous_ = VRQDeviceDiscovery::registerFamily(
            VRQDeviceTypeVirtual, {[this](uint64_t numberOfChannels) -> VRQDevice::Ptr {
                                       auto device = std::make_shared<TestCaptureDevice>();
                                       // Devices made with another channel count are not kept, so
                                       // device_ stays the one whose frames reach the buffer. A
                                       // further buffer in the same test replaces device_ with its
                                       // own device.
                                       if (numberOfChannels == 0) device_ = device; // the device of a channel
                                       return device;
                                   },
                                   nullptr});
    }
    void TearDown() override {
        // The factory captures this. Left registered, it would be called on a fixture that no
        // longer exists.
        VRQDeviceDiscovery::registerFamily(VRQDeviceTypeVirtual, previous_);
        zuv::UserDefaults::standard().remove("VRQVirtualDevicesActive");
        CardsTest::TearDown();
    }
    // A pipeline of 6 frames and 3 extra frames at 25 fps, interlaced PAL, stereo output.
    static ZUVLiveInputBuffer::Configuration configuration() {
        ZUVLiveInputBuffer::Configuration c;
        // These two numbers set the limits the tests count on: 6 + 3 = 9 frames of pre-roll, and a
        // high water mark of 27, three times as many.
        c.pipelineFrames = 6;
        c.extraFrames = 3;
        c.frameHeight = 576;
        c.interlaceMode = 0;
        c.frameRateIndex = 2;
        c.audioFormat = ZUVAudioFormat::initWithChannels(2);
        c.audioChannels = 2;
        return c;
    }
    // A started buffer that has pre-rolled at the output frame `at` with the captured frames 0 to 8.
    std::shared_ptr<ZUVLiveInputBuffer> preRolledBuffer(const ZUVProjectTimecode &at) {
        // Creating the buffer comes first because it is what sets device_. Nine deliveries reach
        // the pre-roll count, but the flush is what ends the pre-roll and ties captured frame 0 to
        // the output time at + 3.
        auto buffer = ZUVLiveInputBuffer::initWithConfiguration(configuration(), 0);
        if (!buffer || !device_) return nullptr;
        buffer->start();
        for (uint8_t n = 0; n < 9; ++n) device_->deliver(capturedFrame(n));
        buffer->flushFrame(engineFrameAt(at).get());
        return buffer;
    }

    std::shared_ptr<TestCaptureDevice> device_;
    VRQDeviceDiscovery::Family previous_;
};

} // namespace

TEST_F(LiveInput, PreRollEndsAtTheFirstFlushWithNineFramesAndATwentyEighthFrameRestarts) {
    LogCapture log;
    auto buffer = ZUVLiveInputBuffer::initWithConfiguration(configuration(), 0);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(device_);
    EXPECT_TRUE(buffer->configured());
    // 576 lines, interlaced, at rate index 2 come out as the 625-line mode at 25 frames, and the
    // device is asked once, without trying other modes.
    EXPECT_EQ(device_->modesAsked(), std::vector<std::string>{"625i25 8 Bit"});
    // The device offers 16 and 24 and the buffer is expected to take 16, the sample size the audio
    // helpers of these tests write.
    EXPECT_EQ(device_->bitrate_, 16u);
    EXPECT_EQ(device_->delegate(), buffer.get());
    EXPECT_EQ(buffer->preRollFrames(), 9u);
    EXPECT_EQ(buffer->highWaterMark(), 27u);

    buffer->start();
    EXPECT_EQ(device_->starts, 1);
    EXPECT_TRUE(log.contains("Pre-rolling live input: initial startup")) << log.text();
    const ZUVProjectTimecode start = ZUVProjectTimecode::withHours(10);
    // A flush during pre-roll takes no frame: after eight deliveries and eight flushes the buffer
    // is one short, and a single further frame is enough to finish.
    for (uint8_t n = 0; n < 8; ++n) {
        device_->deliver(capturedFrame(n));
        buffer->flushFrame(engineFrameAt(plus(start, n)).get());
        EXPECT_TRUE(buffer->preRoll()) << int(n) + 1 << " frames";
    }
    EXPECT_EQ(buffer->nextFrameForFrame(engineFrameAt(plus(start, 10)).get(), nullptr), nullptr); // nothing while pre-rolling
    device_->deliver(capturedFrame(8));
    // The ninth frame alone changes nothing until an output frame is flushed, since the mapping
    // needs an output time to start from.
    buffer->flushFrame(engineFrameAt(plus(start, 8)).get());
    EXPECT_FALSE(buffer->preRoll());
    // Flushed at start + 8 with three extra frames, the first captured frame belongs to start +
    // 11.
    EXPECT_EQ(buffer->outputFrame(), plus(start, 8 + 3));
    EXPECT_TRUE(log.contains("Pre-rolled live input at 10:00:00:08")) << log.text();
    EXPECT_EQ(buffer->mediaInfo().frameWidth, 720);
    EXPECT_EQ(buffer->mediaInfo().frameHeight, 576);
    EXPECT_EQ(buffer->audioChannels(), kDeviceAudioChannels);

    // Up to 27 buffered frames are kept; the 28th restarts the buffer.
    for (uint8_t n = 9; n < 27; ++n) device_->deliver(capturedFrame(n));
    // Nine pre-roll frames and the 18 numbered 9 to 26 make 27, so the flush that ended the
    // pre-roll did not take a frame out either.
    EXPECT_EQ(buffer->bufferedFrames(), 27u);
    EXPECT_TRUE(log.contains("Live input buffered frames 27"));
    EXPECT_FALSE(log.contains("high water mark reached"));
    device_->deliver(capturedFrame(27));
    // The restart throws away the whole buffer, including the frame that went over the mark, and
    // pre-roll starts again from zero.
    EXPECT_EQ(buffer->bufferedFrames(), 0u);
    EXPECT_TRUE(buffer->preRoll());
    EXPECT_TRUE(log.contains("Pre-rolling live input: high water mark reached"));

    // Stopping has to reach the device and also clear its delegate, which is a raw pointer to the
    // buffer and must not outlive it.
    buffer->stop();
    EXPECT_EQ(device_->stops, 1);
    EXPECT_EQ(device_->delegate(), nullptr);
}

TEST_F(LiveInput, EngineFramesMapToCapturedFramesByTimecodeAndEveryLossOfSyncPreRollsAgain) {
    LogCapture log;
    const ZUVProjectTimecode start = ZUVProjectTimecode::withHours(10);
    auto buffer = preRolledBuffer(start);
    ASSERT_TRUE(buffer);
    ASSERT_FALSE(buffer->preRoll());
    // Captures buffer by reference, so after the reassignments below it asks the new buffer. The
    // result is the number of the captured frame, or -1 for none.
    const auto at = [&](uint32_t frames) {
        // Starts as true so that the check shows the call really wrote false.
        bool repeated = true;
        const VRQFrame::Ptr found = buffer->nextFrameForFrame(engineFrameAt(plus(start, frames)).get(), &repeated);
        if (found) EXPECT_FALSE(repeated);
        return numberOf(found);
    };
    // Index 0 belongs to the output frame plus the extra frames.
    EXPECT_EQ(at(3), 0);
    // The index is the asked time less outputFrame(), here start + 3: 5 gives index 2 and 11 gives
    // index 8, the last of the nine. Asking takes nothing out of the buffer.
    EXPECT_EQ(at(5), 2);
    EXPECT_EQ(at(11), 8);
    // One frame before the first captured one: 2 - 3 = -1. This counts as a miss but does not
    // restart the buffer by itself.
    EXPECT_EQ(at(2), -1);
    EXPECT_TRUE(log.contains("Missed live input frame at 10:00:00:02 (index -1, have 9 frames)")) << log.text();
    EXPECT_EQ(buffer->missedFrames(), 1u);

    // An output frame takes the oldest captured frame with it ...
    buffer->flushFrame(engineFrameAt(plus(start, 1)).get());
    // Frame 0 is gone and outputFrame() has moved to start + 4, so the frames left keep their
    // engine times: start + 4 still finds captured frame 1.
    EXPECT_EQ(buffer->bufferedFrames(), 8u);
    EXPECT_EQ(at(4), 1);
    // ... unless it is marked to be skipped: the buffer stays, the mapping advances.
    buffer->flushFrame(engineFrameAt(plus(start, 2), 0x8).get());
    EXPECT_EQ(buffer->bufferedFrames(), 8u);
    // The mapping moved on by one while frame 1 stayed at the front, so frame 1 now belongs to
    // start + 5 instead of start + 4. From here on the captured input is shown one frame later.
    EXPECT_EQ(buffer->outputFrame(), plus(start, 5));
    EXPECT_EQ(at(5), 1);

    // A capture without signal restarts.
    device_->deliver(nullptr);
    EXPECT_TRUE(buffer->preRoll());
    EXPECT_TRUE(log.contains("Pre-rolling live input: no live input frame"));

    // As many misses as pre-roll frames restart.
    buffer = preRolledBuffer(start);
    ASSERT_TRUE(buffer);
    // Index 97 is far beyond the nine frames held. Eight misses are one fewer than the nine
    // pre-roll frames, so the buffer has to carry on.
    for (int miss = 0; miss < 8; ++miss) EXPECT_EQ(at(100), -1);
    EXPECT_FALSE(buffer->preRoll());
    // The ninth miss still returns no frame but restarts the buffer, which also sets the miss
    // count back to 0. The logged time is start plus 100 frames, four seconds at 25 frames a
    // second.
    EXPECT_EQ(at(100), -1);
    EXPECT_TRUE(buffer->preRoll());
    EXPECT_EQ(buffer->missedFrames(), 0u);
    EXPECT_TRUE(log.contains("Pre-rolling live input: missed too many frames at 10:00:04:00"));

    // An output that runs the buffer empty restarts.
    buffer = preRolledBuffer(start);
    ASSERT_TRUE(buffer);
    // Nothing is delivered meanwhile, so eight flushes leave one of the nine frames. The ninth
    // flush takes the last one, and that is when the buffer restarts.
    for (uint32_t n = 1; n <= 8; ++n) buffer->flushFrame(engineFrameAt(plus(start, n)).get());
    EXPECT_FALSE(buffer->preRoll());
    buffer->flushFrame(engineFrameAt(plus(start, 9)).get());
    EXPECT_TRUE(buffer->preRoll());
    EXPECT_TRUE(log.contains("Pre-rolling live input: buffer empty at 10:00:00:09"));
}

TEST_F(LiveInput, TheDeviceModeFollowsTheOutputAndAMissingInputOrRefusedModeIsLogged) {
    struct Case {
        int32_t height, interlace;
        uint32_t rate;
        const char *name;
    };
    // The names use total line counts for standard definition, 576 becoming 625 and 486 becoming
    // 525, while 720 and 1080 stay. Interlace values 0 and 1 both give "i", 2 gives "p", and the
    // last number is an index into frame rates, not a rate.
    for (const Case &c : {Case{576, 0, 2, "625i25 8 Bit"}, Case{486, 1, 3, "525i29.97 8 Bit"},
                          Case{1080, 2, 5, "1080p50 8 Bit"}, Case{720, 2, 6, "720p59.94 8 Bit"},
                          Case{1080, 1, 0, "1080i23.98 8 Bit"}})
        EXPECT_EQ(ZUVLiveInputBuffer::videoModeName(c.height, c.interlace, c.rate), c.name);

    LogCapture log;
    // Inputs count from 0, so with one channel input 1 does not exist and no buffer is made at
    // all.
    EXPECT_FALSE(ZUVLiveInputBuffer::initWithConfiguration(configuration(), 1));
    EXPECT_TRUE(log.contains("Unable to initialise live input because input 1 was not available (only 1 inputs)"))
        << log.text();

    ZUVLiveInputBuffer::Configuration progressive = configuration();
    progressive.frameHeight = 720;
    progressive.interlaceMode = 2;
    progressive.frameRateIndex = 5;
    auto buffer = ZUVLiveInputBuffer::initWithConfiguration(progressive, 0);
    // A refused mode differs from a missing input: the buffer exists but is not configured and has
    // not made itself the device's delegate. Callers have to check configured() as well as the
    // pointer.
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(buffer->configured());
    EXPECT_EQ(device_->delegate(), nullptr);
    EXPECT_TRUE(log.contains("Unable to configure live input channel Test Input with mode 720p50 8 Bit"));
}

TEST_F(LiveInput, TheControllerShowsTheCapturedPictureWithItsAudioOnceAndItsCaptions) {
    LogCapture log;
    const ZUVProjectTimecode start = ZUVProjectTimecode::withHours(10);
    auto buffer = ZUVLiveInputBuffer::initWithConfiguration(configuration(), 0);
    ASSERT_TRUE(buffer);
    buffer->start();
    // An eight-byte header, a length of 28 high byte first and the letters ccdp, followed by 20
    // bytes counting up from 0x40 to 0x53. The length includes the header.
    std::vector<uint8_t> packet = {0, 0, 0, 28, 'c', 'c', 'd', 'p'};
    for (uint8_t b = 0; b < 20; ++b) packet.push_back(uint8_t(0x40 + b));
    // The first frame is number 20 and the others are 1 to 8, which makes its picture bytes and
    // its samples from 2000 upwards unlike those of any other frame here.
    device_->deliver(capturedFrame(20, kVRQFrameFlagCEA708, packet));
    for (uint8_t n = 1; n < 9; ++n) device_->deliver(capturedFrame(n));
    buffer->flushFrame(engineFrameAt(start).get());

    auto controller = std::dynamic_pointer_cast<ZUVLiveInputController>(buffer->createController());
    ASSERT_TRUE(controller);
    ZUVAudioBuffer *ring = controller->audioBuffer();
    ASSERT_TRUE(ring);
    // The ring has the channels of the output, two, and not the four of the device.
    EXPECT_EQ(ring->channels(), 2u);

    // The engine frame of the first captured frame (number 20): its picture unchanged, its audio, its captions.
    ZUVFrame::Ptr first = engineFrameAt(plus(start, 3));
    // One call does all the work for an engine frame: it takes a slot for the controller, puts in
    // picture and captions, and writes the audio to the ring.
    controller->taskVideoMediaForFrame(first.get(), nullptr, nullptr);
    VideoFrameSlot *slot = first->videoFrameForController(controller.get());
    ASSERT_TRUE(slot);
    ASSERT_TRUE(slot->pixelBufferIn);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(slot->pixelBufferIn), uint32_t(ZUVPixelFormat_2vuy));
    EXPECT_EQ(ZUVPixelBufferGetWidth(slot->pixelBufferIn), 720);
    EXPECT_EQ(ZUVPixelBufferGetBytesPerRow(slot->pixelBufferIn), 1440u);
    const VRQFrame::Ptr captured = buffer->nextFrameForFrame(first.get(), nullptr);
    // The slot's buffer points straight at the captured bytes. It therefore has to keep the
    // captured frame alive itself, which the end of this test checks.
    EXPECT_EQ(ZUVPixelBufferGetBaseAddress(slot->pixelBufferIn), captured->videoData()->data()); // not copied
    EXPECT_TRUE(slot->ccParams.bUseCC);
    EXPECT_EQ(slot->ccParams.type, kCCParamsType708);
    // The eight header bytes are dropped: 28 - 8 = 20, and the first byte of the record is the
    // packet's 0x40.
    ASSERT_EQ(slot->ccParams.dataSize, 20);
    EXPECT_EQ(slot->ccParams.data[0], 0x40);
    EXPECT_EQ(slot->ccParams.data[19], 0x53);
    EXPECT_TRUE(controller->hasClosedCaptions());
    // Counted for one channel: 1920 samples of two bytes are 3840, although the ring holds two
    // channels.
    EXPECT_EQ(ring->availableBytes(), kSamplesPerFrame * 2);

    // Channel c of the output takes channel c of the device's interleaved samples.
    auto out = zuv::media::makeAudioBufferList(2, kSamplesPerFrame * 2);
    // Reading takes the audio out of the ring, so the counts further down start again from 0.
    ring->fillBuffers(out.get(), nullptr);
    for (uint32_t c = 0; c < 2; ++c) {
        const auto *samples = static_cast<const int16_t *>(out->buffers[c].data);
        // Frame 20 gives 2000 for channel 0 and 2010 for channel 1, ending in 2009 and 2019.
        // Interleaved samples copied without splitting would already differ at the last one.
        EXPECT_EQ(samples[0], int16_t(2000 + c * 10));
        EXPECT_EQ(samples[kSamplesPerFrame - 1], int16_t(2000 + c * 10 + 9));
    }

    // Asked again for the same frame: nothing more. The same time in another
    // frame (a repeated output frame): the same picture and no second audio.
    controller->taskVideoMediaForFrame(first.get(), nullptr, nullptr);
    // The controller finds its slot already in this frame and adds no second one.
    EXPECT_EQ(first->activeVideoFrames(), 1u);
    ZUVFrame::Ptr repeated = engineFrameAt(plus(start, 3));
    controller->taskVideoMediaForFrame(repeated.get(), nullptr, nullptr);
    VideoFrameSlot *again = repeated->videoFrameForController(controller.get());
    ASSERT_TRUE(again && again->pixelBufferIn);
    EXPECT_EQ(ZUVPixelBufferGetBaseAddress(again->pixelBufferIn), captured->videoData()->data());
    // Sending the audio again for a repeated output frame would put the sound one frame behind the
    // picture, so the ring has to stay empty.
    EXPECT_EQ(ring->availableBytes(), 0u);

    // The next frame's audio, and a frame the buffer has not: a slot without picture and a frame of silence.
    ZUVFrame::Ptr second = engineFrameAt(plus(start, 4));
    controller->taskVideoMediaForFrame(second.get(), nullptr, nullptr);
    EXPECT_EQ(ring->availableBytes(), kSamplesPerFrame * 2);
    // Frame 1 has no captions, but the input is known to carry them: the empty packet.
    const CCParams &none = second->videoFrameForController(controller.get())->ccParams;
    EXPECT_TRUE(none.bUseCC && none.type == kCCParamsType608 && none.dataSize == 4 && none.data[0] == 0x80);
    ZUVFrame::Ptr missing = engineFrameAt(plus(start, 50));
    controller->taskVideoMediaForFrame(missing.get(), nullptr, nullptr);
    EXPECT_TRUE(log.contains("No live input frame available"));
    ASSERT_TRUE(missing->videoFrameForController(controller.get()));
    EXPECT_FALSE(missing->videoFrameForController(controller.get())->pixelBufferIn);
    // The second frame's 3840 bytes have not been read yet, and the silence adds as many. Without
    // the silence the later audio would move up by one frame against the picture.
    EXPECT_EQ(ring->availableBytes(), 2 * kSamplesPerFrame * 2);

    // A picture keeps its captured frame after the buffer has let it go.
    buffer->stop();
    EXPECT_EQ(buffer->bufferedFrames(), 0u);
    const auto *bytes = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(again->pixelBufferIn));
    ASSERT_TRUE(bytes);
    // The last byte of the last row is read, so the whole picture must still be there after the
    // buffer was emptied.
    EXPECT_EQ(bytes[1440 * 576 - 1], 20) << "the picture of the first captured frame";
    // The frames' slots hold the controller until they are output.
    for (ZUVFrame::Ptr *frame : {&first, &repeated, &second, &missing}) frame->reset();
    controller.reset();
    EXPECT_TRUE(log.contains("Released live input controller"));
}

TEST(LiveInputCaptions, CapturedCaptionBytesFillTheRecordWithinItsCapacity) {
    struct Case {
        uint32_t flags;
        size_t length;
        bool known;
        bool used;
        uint32_t type;
        int32_t size;
    };
    // Eight leading bytes are cut off: 28 leaves 20, 12 leaves 4 and 8 leaves 0. 400 would leave
    // 392 and is held to the record's 256. Without usable bytes, an input known to carry captions
    // gets the four-byte empty packet and another input gets an unused record.
    for (const Case &c : {Case{kVRQFrameFlagCEA708, 28, false, true, kCCParamsType708, 20},
                          Case{kVRQFrameFlagCEA608, 12, false, true, kCCParamsType608, 4},
                          Case{kVRQFrameFlagCEA608, 8, false, true, kCCParamsType608, 0},
                          Case{kVRQFrameFlagCEA608, 2, true, true, kCCParamsType608, 4}, // too short: the empty packet
                          Case{kVRQFrameFlagCEA708, 400, false, true, kCCParamsType708, 256}, // the capacity
                          Case{0, 0, true, true, kCCParamsType608, 4},            // the empty CEA-608 packet
                          Case{0, 0, false, false, 0, 0}}) {
        std::vector<uint8_t> bytes(c.length);
        // A byte's value is its position, so a first record byte of 8 shows that the header was
        // skipped.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
        CCParams record{};
        // For the cases of length 0 the vector's data pointer may be null, and the function has to
        // manage with that.
        ZUVLiveInputController::captionRecordForFrame(c.flags, bytes.data(), bytes.size(), c.known, &record);
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.length << " bytes");
        EXPECT_EQ(record.bUseCC, c.used);
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.dataSize, c.size);
        if (c.length > 8) EXPECT_EQ(record.data[0], 8);
        // Covers the bytes too few for a header, where the record must start with the empty
        // packet's 0x80. At length 8 the record is used but has no bytes, so neither check
        // applies.
        if (c.length < 8 && c.used) EXPECT_EQ(record.data[0], 0x80);
    }
}

TEST(AJALiveInput, ItsSlotMakesTheFrameTransparentAndItsStartGivesTheLiveInputFullVolume) {
    auto controller = ZUVAJALiveInput::create();
    auto frame = ZUVFrame::create(8, 4, zuv::Value(), nullptr);
    // The alpha is set to opaque first, so the 0 found later has to come from the controller.
    frame->setFrameAlpha(1.0f);
    controller->taskVideoMediaForFrame(frame.get(), nullptr, nullptr);
    VideoFrameSlot *slot = frame->videoFrameForController(controller.get());
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->pixelBufferIn);
    EXPECT_FLOAT_EQ(frame->frameAlpha(), 1.0f - slot->clipOpacity);
    EXPECT_FLOAT_EQ(frame->frameAlpha(), 0.0f); // full opacity: the card's input shows through
    // A second call for the same frame must neither add a slot nor change the frame's state again.
    controller->taskVideoMediaForFrame(frame.get(), nullptr, nullptr);
    EXPECT_EQ(frame->activeVideoFrames(), 1u);
    // The slot has no picture, so there is nothing to prepare and the renderer is told so by
    // false.
    EXPECT_FALSE(controller->prepareVideoFrameForRendering(slot, 0));

    const auto start = ZUVAudioEvent::audioEventWithType(ZUVAudioEvent::kClipStart, controller,
                                                         ZUVProjectTimecode::create(), nullptr);
    controller->executeAudioEvent(*start, 0);
    // The clip's own audio is muted while the live volume goes to full, and the fade of 0 means
    // that it does so at once.
    EXPECT_FLOAT_EQ(controller->clipVolume(), 0.0f);
    EXPECT_FLOAT_EQ(controller->liveVolume(), 1.0f);
    EXPECT_EQ(controller->liveFade(), 0);
    EXPECT_EQ(controller->startAudio(), 16u);
    // Starts at 0 so that the 1 below shows that the call wrote the live volume through the
    // pointer.
    float live = 0;
    EXPECT_TRUE(controller->taskAudioOutput(frame.get(), &live));
    EXPECT_FLOAT_EQ(live, 1.0f);
}

namespace {

// Swallows the engine's request to terminate, so a test process carries on. The engine is given a
// raw pointer to it, so it has to be declared before the engine.
struct QuietDelegate : ZUVVantorDelegate {
    void requestTerminateWithRestart(bool) override {}
};

// SD PAL interlaced on the screen output with ten frames in the pipeline, in the live input mode.
std::vector<std::string> engineConfiguration(const char *liveInput) {
    // The arguments go by position, and those not named here stay "0". Position 10 chooses the
    // live input: the test below uses "3" for captured input and "1" for the AJA card's own.
    std::vector<std::string> list(27, "0");
    list[0] = "SD PAL";
    list[1] = "2";
    list[10] = liveInput;
    list[20] = "0.4";
    list[21] = "2";
    return list;
}

// The controller a live node on "v0" of the engine gets.
std::shared_ptr<ZUVVideoController> liveNodeController(ZUVVantor &engine) {
    for (const char *command : {"channel C", "tracks v0T"})
        engine.networkServiceNetworkStreamReceivedString(*engine.netService(), nullptr, command);
    // The channel and track commands have to come first, because the track picked out of
    // engine.tracks() further down must exist by then.
    engine.pipeline()->preRollWithFrames(0);
    ZUVFramePipeline *pipeline = engine.pipeline();
    // Runs one frame through stage 0 as the engine's decoder would: begin, decode, end. Without
    // endFrame() the pipeline would keep the frame in that stage.
    const auto decode = [&] {
        ZUVFrame *frame = engine.decodeFrame(pipeline->beginFrameForStage(0, 0));
        pipeline->endFrame(frame, 0);
        return frame;
    };
    // The first decoded frame tells where the engine's time stands. The node starts two frames
    // later, so its start still lies ahead when the track gets it.
    ZUVProjectTimecode start = *decode()->timecode();
    start.addFrames(2);
    const ZUVVantorTrack::Ptr track = engine.tracks()[0];
    track->setTrack(zuv::parseXML("<track id=\"v0\"><node id=\"L\"><resource type=\"2\">Live</resource>"
                                  "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() +
                                  "</attribute><attribute key=\"zuvDuration\" type=\"7\">5</attribute></node></track>"),
                    ZUVVantorTrack::kUpdateReplace, false);
    // Decoding is what moves the track on to the node. The limit of four frames ends the loop if
    // the node never becomes current; the caller then fails on the controller's type.
    for (int i = 0; i < 4 && track->currentNodeUID() != "L"; ++i) decode();
    return track->videoController();
}

} // namespace

TEST_F(LiveInput, TheEngineOpensItsLiveInputForCapturedInputAndGivesLiveNodesTheirControllers) {
    QuietDelegate delegate;
    {
        ZUVVantor engine(&delegate);
        // A true result means failure here, hence ASSERT_FALSE.
        ASSERT_FALSE(engine.configureWithArguments(engineConfiguration("3")));
        // This copy keeps the buffer alive beyond cleanUp(). The missing delegate checked at the
        // end therefore shows that cleanUp() stopped the buffer, not that its destructor ran.
        const std::shared_ptr<ZUVLiveInputBuffer> buffer = engine.liveInputBuffer();
        ASSERT_TRUE(buffer);
        ASSERT_TRUE(device_);
        EXPECT_EQ(device_->modesAsked(), std::vector<std::string>{"625i25 8 Bit"}); // 576 lines, interlaced, 25 fps
        EXPECT_EQ(buffer->preRollFrames(), engine.pipelineFrames() + 3);
        const auto controller = std::dynamic_pointer_cast<ZUVLiveInputController>(liveNodeController(engine));
        ASSERT_TRUE(controller);
        // The node's controller must read from the engine's one buffer; a buffer of its own would
        // compete for the capture channel.
        EXPECT_EQ(controller->inputBuffer(), buffer);
        engine.cleanUp();
        EXPECT_FALSE(engine.liveInputBuffer());
        EXPECT_EQ(device_->delegate(), nullptr);
    }
    {
        ZUVVantor engine(&delegate);
        ASSERT_FALSE(engine.configureWithArguments(engineConfiguration("1")));
        // With the card's own live input nothing is captured, so no buffer is opened, yet the live
        // node still gets a controller.
        EXPECT_FALSE(engine.liveInputBuffer());
        EXPECT_TRUE(std::dynamic_pointer_cast<ZUVAJALiveInput>(liveNodeController(engine)));
        engine.cleanUp();
    }
}

TEST_F(LiveInput, TheSimulatedCaptureDeviceFillsTheBufferOnItsThreadUntilTheBufferStops) {
    VRQDeviceDiscovery::registerFamily(VRQDeviceTypeVirtual, previous_); // the input kit's own simulated device
    zuv::test::TempFolder movies;
    zuv::media::test::MovieSpec spec;
    spec.width = 720;
    spec.height = 576;
    spec.frames = 10;
    spec.videoCodec = "mpeg2video";
    spec.gopSize = 5;
    spec.bFrames = 0;
    spec.audioChannels = 2;
    std::string error;
    // The movie must exist and its folder be set as the default before a buffer is created, since
    // the simulated device takes its pictures from there.
    ASSERT_TRUE(zuv::media::test::makeMovie(movies.file("camera.mov"), spec, &error)) << error;
    zuv::UserDefaults::standard().set("VRQVirtualDeviceMovieDirectory", movies.path());
    LogCapture log;
    // Started, pre-rolled while the output flushes, stopped: again and again.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto buffer = ZUVLiveInputBuffer::initWithConfiguration(configuration(), 0);
        ASSERT_TRUE(buffer && buffer->configured());
        buffer->start();
        ZUVProjectTimecode output = ZUVProjectTimecode::withHours(10);
        // A steady clock is used so that a change of the system time cannot cut the wait short or
        // stretch it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (buffer->preRoll() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The flushes come far faster than 25 frames a second, which does no harm during
            // pre-roll because they take no frames. The first flush after the ninth capture ends
            // it.
            buffer->flushFrame(engineFrameAt(output).get());
            output.addFrames(1);
        }
        ASSERT_FALSE(buffer->preRoll()) << log.text();
        // outputFrame() is the time that belongs to index 0, so this asks for the oldest frame in
        // the buffer.
        const VRQFrame::Ptr first = buffer->nextFrameForFrame(engineFrameAt(buffer->outputFrame()).get(), nullptr);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->width(), 720u);
        EXPECT_EQ(buffer->audioChannels(), 16u);
        buffer->stop();
        // The count is taken after stop() and compared 100 ms later. At 25 frames a second that is
        // more than two frame times, so a capture thread still running would show.
        const size_t left = buffer->bufferedFrames();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(buffer->bufferedFrames(), left) << "no capture after the stop";
    }
    zuv::UserDefaults::standard().remove("VRQVirtualDeviceMovieDirectory");
    EXPECT_TRUE(log.contains("Configured live input channel Virtual Device with mode 625i25 8 Bit"));
}
