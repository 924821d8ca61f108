/*
 * Keeps a render line that hands out frame timecodes and an output line that counts device slots,
 * both in project timecodes. The first advanceFrame anchors the render line at the reference time
 * plus pre-roll, and later calls only count on from it. The first waitForOutputFrame anchors the
 * output line at its frame; from then on waits, late checks, skips and repeats move that line
 * through setOutputTime. Until then hasOutputTime_ is false, and the methods that adjust the
 * output line do nothing.
 */
#include "engine/ZUVMasterClock.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVVantorPreferences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kSetUpLTCAudio = ZUV_FOURCC('s', 'u', 'o', 'd');
constexpr uint32_t kSetUpLTCAJA = ZUV_FOURCC('t', 'e', 's', '1');
constexpr uint32_t kGetCurrentTimecode = ZUV_FOURCC('t', 'c', 'g', 'c');

// A zeroed selector block: the header, then the parameter bytes (the blocks of
// 32, 24 and 16 bytes of a 32-bit build, less its 8-byte header).
#pragma pack(push, 1)
template <size_t ParamBytes> struct SelectorBlock {
    // Packing matters here: with natural alignment a 64-bit build would put 4 padding bytes
    // between stamp and caller.
    uint32_t stamp = 0;
    void *caller = nullptr;
    uint8_t params[ParamBytes] = {};
    ZUVPlugInParams *raw() { return reinterpret_cast<ZUVPlugInParams *>(this); }
};
#pragma pack(pop)
static_assert(sizeof(SelectorBlock<8>) == ZUVPLUGIN_PARAMS_HEADER_SIZE + 8);

// The host callback handed to the LTC reader: it takes every event and answers 0.
int32_t ltcHostCallback(uint32_t, void *) { return 0; }

} // namespace

std::unique_ptr<ZUVMasterClock> ZUVMasterClock::initWithEngine(const ZUVVantorPreferences &settings,
                                                               int32_t preRollFrames, ZUVPlugInEngine *plugIns) {
    const auto &ltcDevice = settings.ltcAudioInputDevice();
    return std::make_unique<ZUVMasterClock>(
        ZUVVideoOutputClock::initWithEngine(settings.videoOutputComponent(), settings.audioDevice()), preRollFrames,
        settings.referenceTimecodeType(), ltcDevice ? ltcDevice->deviceID() : 0, plugIns,
        settings.wallClockStepAtOnceSeconds());
}

ZUVMasterClock::ZUVMasterClock(std::unique_ptr<ZUVVideoOutputClock> outputClock, int32_t preRollFrames,
                               int32_t referenceTimecodeType, zuv::AudioDeviceID ltcAudioInputDevice,
                               ZUVPlugInEngine *plugIns, double stepAtOnceSeconds,
                               ZUVScheduleClock::Clocks clocks)
    : outputClock_(std::move(outputClock)), scheduleClock_(std::move(clocks), stepAtOnceSeconds),
      preRollFrames_(preRollFrames), plugIns_(plugIns) {
    // Comes after the initialisers because opening a source uses plugIns_.
    openTimecodeSource(referenceTimecodeType, ltcAudioInputDevice);
}

ZUVPlugInEntry *ZUVMasterClock::openPlugIn(const char *name, uint32_t selector, void *block) {
    ZUVPlugInEntry *instance = nullptr;
    if (!plugIns_ || ZUV_FAILED(ZUVPlugInEngine_createPlugInInstanceByName(plugIns_, name, &instance)) || !instance)
        return nullptr;
    // A selector of 0 means the plug-in needs no set-up. If set-up fails the instance is freed,
    // and the null result lets openTimecodeSource try the next source.
    if (selector &&
        ZUV_FAILED(ZUVPlugInEngine_callPlugInSelector(plugIns_, instance, selector, static_cast<ZUVPlugInParams *>(block)))) {
        ZUVPlugInEngine_freePlugInInstance(plugIns_, instance);
        return nullptr;
    }
    return instance;
}

void ZUVMasterClock::openTimecodeSource(int32_t referenceTimecodeType, zuv::AudioDeviceID ltcAudioInputDevice) {
    if (referenceTimecodeType == kReferenceLTCAudio) {
        SelectorBlock<24> block;
        const uint32_t deviceID = ltcAudioInputDevice;
        int32_t (*callback)(uint32_t, void *) = ltcHostCallback;
        std::memcpy(block.params, &deviceID, sizeof deviceID);
        // The pointer goes to byte 4, right after the device ID; memcpy is used because that place
        // need not be aligned for a pointer.
        std::memcpy(block.params + 4, &callback, sizeof callback);
        if ((timecodePlugin_ = openPlugIn("LtcReader", kSetUpLTCAudio, block.raw()))) {
            ZUVCSLog("LTC Up");
            return;
        }
    } else if (referenceTimecodeType == kReferenceLTCAJA) {
        SelectorBlock<16> block;
        if ((timecodePlugin_ = openPlugIn("AJA Video Output", kSetUpLTCAJA, block.raw()))) {
            ZUVCSLog("LTC @ AJA Up");
            return;
        }
    }
    // Reached for any other reference type and also when the chosen LTC source did not open. If
    // this fails too, timecodePlugin_ stays null and currentTimecode uses the computer's clock
    // alone.
    if ((timecodePlugin_ = openPlugIn("ClockTimecodePlugIn", 0, nullptr))) ZUVCSLog("NTP Up");
}

bool ZUVMasterClock::queryTimecode(ZUVCSTimecodeValue *value) {
    SelectorBlock<8> block;
    // Needs a non-null timecodePlugin_; both callers test it first.
    if (ZUV_FAILED(ZUVPlugInEngine_callPlugInSelector(plugIns_, timecodePlugin_, kGetCurrentTimecode, block.raw())))
        return false;
    std::memcpy(value, block.params, sizeof *value);
    return true;
}

bool ZUVMasterClock::hasTimecode() {
    ZUVCSTimecodeValue value = 0;
    return !timecodePlugin_ || queryTimecode(&value);
}

ZUVProjectTimecode ZUVMasterClock::currentTimecode() {
    ZUVProjectTimecode now = ZUVProjectTimecode::withDate(ZUVAbsoluteTimeGetCurrent(), true);
    ZUVCSTimecodeValue reference = 0;
    uint32_t frames = 0;
    if (timecodePlugin_ && queryTimecode(&reference) &&
        zuvCSTimecode_getFramesSinceMidnight(&reference, &frames) == ZUVPLUGIN_NOERR)
        now.setFramesSinceMidnight(frames); // the date stays the computer's
    // Read once, so the sign test and the amount agree. For a negative offset the unsigned
    // subtraction gives the magnitude, -3 becoming 3, and does not overflow even for the lowest
    // int32_t.
    const int32_t offset = frameOffset_.load();
    if (offset > 0)
        now.addFrames(uint32_t(offset));
    else if (offset < 0)
        now.subtractFrames(0u - uint32_t(offset));
    return now;
}

ZUVProjectTimecode ZUVMasterClock::advanceFrame() {
    if (!renderTime_) {
        startFrameOffset_.store(frameOffset_.load());
        renderTime_ = std::make_shared<ZUVProjectTimecode>(currentTimecode());
        // With a reference at frame 1000 and 10 pre-roll frames the first call returns 1010 and
        // the second 1011.
        if (preRollFrames_ > 0) renderTime_->addFrames(uint32_t(preRollFrames_));
        secondsSinceReference_.store(renderTime_->toDate());
        const double fps = ZUVProjectTimecode::realFramesPerSecond();
        secondsPerFrame_ = fps > 0 ? 1.0 / fps : 0;
        // Taken after the pre-roll is added, so the first frame has render position 0.
        startTime_ = *renderTime_;
        scheduleClock_.start(fps);
    } else {
        renderTime_->addFrames(1);
        // The load and the store are separate steps, so only one thread may move the render line.
        secondsSinceReference_.store(secondsSinceReference_.load() + secondsPerFrame_);
    }
    // The caller gets a copy, because later calls change renderTime_ in place.
    const ZUVProjectTimecode frame = *renderTime_;
    currentTimeInScale_.fetch_add(int64_t(outputClock_->duration()));
    return frame;
}

void ZUVMasterClock::addSignedFrames(ZUVProjectTimecode &timecode, int64_t frames) {
    for (uint64_t left = uint64_t(std::llabs(frames)); left > 0;) {
        // addFrames and subtractFrames take 32-bit counts, so a large move is split: 3000000000
        // frames go as 2147483647 and then 852516353.
        const uint32_t chunk = uint32_t(std::min<uint64_t>(left, 0x7FFFFFFF));
        if (frames > 0) timecode.addFrames(chunk);
        else timecode.subtractFrames(chunk);
        left -= chunk;
    }
}

void ZUVMasterClock::moveRenderTime(int64_t frames) {
    if (!renderTime_ || frames == 0) return;
    addSignedFrames(*renderTime_, frames);
    secondsSinceReference_.store(secondsSinceReference_.load() + double(frames) * secondsPerFrame_);
    // Tells the schedule clock that the render line has followed by this many frames. startTime_
    // stays put, so render positions shift with the move.
    scheduleClock_.stepTaken(frames);
}

int64_t ZUVMasterClock::renderPosition(const ZUVProjectTimecode &timecode) const {
    if (timecode.isSameDay(startTime_)) return timecode.framesSinceTimecode(startTime_);
    // Across days the distance comes from seconds times the real frame rate: 2 seconds at 25
    // frames per second are 50. Rounding keeps a result such as 49.9999 from becoming 49.
    return int64_t(std::llround(timecode.differenceInSecondsTo(startTime_) * ZUVProjectTimecode::realFramesPerSecond()));
}

void ZUVMasterClock::alignOutputTime(const ZUVFrame &frame) {
    if (!hasOutputTime_.load()) return;
    ZUVProjectTimecode time(frame.timecode()->ticks());
    // The line stops one frame short because waitForOutputFrame advances it after its device tick:
    // for frame 500 it is set to 499, and one tick brings it to 500.
    time.subtractFrames(1);
    setOutputTime(time.ticks());
}

void ZUVMasterClock::setOutputTime(uint64_t ticks) {
    // The ticks are stored before the flag, so a thread that sees the flag set also finds valid
    // ticks.
    outputTicks_.store(ticks);
    hasOutputTime_.store(true);
}

ZUVProjectTimecode::Ptr ZUVMasterClock::outputTime() const {
    if (!hasOutputTime_.load()) return nullptr;
    return std::make_shared<ZUVProjectTimecode>(outputTicks_.load());
}

void ZUVMasterClock::waitForOutputFrame(const ZUVFrame &frame) {
    const uint64_t target = frame.timecode()->ticks();
    // Takes at least one device tick, even for the first frame. The loop ends only on equal ticks,
    // so an output line already started must stand before the frame's timecode: from 497 to 500
    // takes three ticks.
    do {
        outputClock_->waitForFrame();
        if (!hasOutputTime_.load())
            setOutputTime(target);
        else
            skipOutputFrame();
    } while (outputTicks_.load() != target);
}

uint64_t ZUVMasterClock::outputSlotOfFrame(const ZUVFrame &frame) const {
    int64_t slots = 1;
    if (hasOutputTime_.load())
        slots = std::max<int64_t>(
            1, frame.timecode()->framesSinceTimecode(ZUVProjectTimecode(outputTicks_.load())));
    // With the line at 500, frame 503 is three slots away; for a next slot of 90000 and a duration
    // of 1000 the result is 92000. A frame not ahead of the line gets the next slot.
    return outputClock_->nextSlot() + uint64_t(slots - 1) * uint64_t(uint32_t(outputClock_->duration()));
}

bool ZUVMasterClock::isOutputFrameLate(const ZUVFrame &frame) {
    if (!hasOutputTime_.load()) return currentTimecode().ticks() >= frame.timecode()->ticks();
    if (!outputClock_->isLate()) return false;
    // A true result after the first output has already moved the line by one frame. With the line
    // at 499 and frame 500 late, it now stands at 500, and frame 501 is one tick away.
    skipOutputFrame();
    return true;
}

void ZUVMasterClock::skipOutputFrame() {
    if (!hasOutputTime_.load()) return;
    ZUVProjectTimecode time(outputTicks_.load());
    time.addFrames(1);
    setOutputTime(time.ticks());
}

void ZUVMasterClock::repeatOutputFrame() {
    if (!hasOutputTime_.load()) return;
    ZUVProjectTimecode time(outputTicks_.load());
    // From 500 the line goes back to 499, so waiting for frame 500 again takes one tick, while
    // going straight to 501 takes two.
    time.subtractFrames(1);
    setOutputTime(time.ticks());
}
