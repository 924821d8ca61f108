/*
 * Decodes linear timecode from the sign changes of one audio channel. inputProc times the
 * intervals between sign changes and turns them into bits, pushBit adds the bits into a time, and
 * each sync word ends a frame in frameComplete. An address counts as valid once the frame number
 * has rolled over to 0, and stays so while every frame follows its predecessor and the watchdog is
 * re-armed in time. Audio input, the watchdog and the control calls share this state under mutex_,
 * and callbacks run with that lock held.
 */
#include "plugins/LtcReader/LTCReader.h"

#include "plugins/LtcReader/LTCAudioHardwareDevice.h"
#include "platform/base/RunLoop.h"

#include <cmath>
#include <limits>

namespace {
// The LTC sync word 0011 1111 1111 1101 in received order.
constexpr uint16_t kSyncWord = 0x3FFD;
// Bits past this index of a frame are not collected.
constexpr uint32_t kLastCollectedBit = 59;
// A watchdog that waits for its next arming.
constexpr double kUnarmed = 1.0e10;
} // namespace

// ---- thresholds -----------------------------------------------------------------------------------
namespace {
// The long threshold before saturation and range checks.
double rawLongThreshold(double sampleRate) {
    // The length of one bit in samples, 80 bits to a frame at 25 fps whatever the real frame rate.
    // At 48000 Hz that is 1920 / 80 = 24, and 24 - 7.6 truncates to a threshold of 16. At 44100 Hz
    // it is 22 - 7 = 15.
    const double bitLength = double(uint64_t(std::trunc(sampleRate / 25)) / 80);
    return std::trunc(bitLength - 7 * sampleRate / 44100);
}
} // namespace

bool LTCReaderTimeConstants::supportsSampleRate(double sampleRate) {
    // the short threshold is half the long one less 2: it needs a long threshold of 4 or more
    return sampleRate > 0 && rawLongThreshold(sampleRate) >= 4;
}

// Derives the timing values from sampleRate and frameRate. The checks come before the first write,
// so a refusal changes no field.
bool LTCReaderTimeConstants::calculateTimes() {
    if (!(sampleRate > 0) || !(frameRate > 0) || !supportsSampleRate(sampleRate)) return false;
    hostClockFrequency = zuv::audioHostClockFrequency();
    ticksPerSample = uint64_t(hostClockFrequency / sampleRate);
    // The cap keeps the conversion to 32 bits in range for extreme rates.
    const double longValue = std::min(rawLongThreshold(sampleRate), double(std::numeric_limits<uint32_t>::max()));
    longThreshold = uint32_t(longValue);
    // At 48000 Hz this gives 16 / 2 - 2 = 6. With a long threshold below 4 the unsigned result
    // would wrap to a huge number, which supportsSampleRate rules out.
    shortThreshold = longThreshold / 2 - 2;
    // 1.8 frame periods, 72 ms at 25 fps: a frame may come late, but a single missing one (80 ms
    // between sync words) lets the watchdog run out.
    watchdogInterval = 1.8 / frameRate;
    return true;
}

// ---- the decoder ----------------------------------------------------------------------------------
LTCReaderPriv::LTCReaderPriv(LTCReader *front) : front_(front) {
    constants_.calculateTimes();
    watchdog_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kUnarmed, kUnarmed,
                                          [this](zuv::RunLoopTimer &) { watchdogFired(); });
}

LTCReaderPriv::~LTCReaderPriv() {
    // Removal waits for an input callback in progress and then calls back into
    // setAudioHardwareDevice, which takes mutex_, so that lock must not be held here.
    if (device_) device_->removeReader(this);
    // waits for a watchdog call in progress; never under the decoder's lock
    watchdog_->invalidate();
}

LTCReaderPriv::State LTCReaderPriv::state() {
    std::lock_guard lock(mutex_);
    return {constants_, nominalFrameRate_, validAddress_ != 0, inputChannel_, current_.time.type};
}

// The callers hold mutex_. A callback that was not set is skipped.
void LTCReaderPriv::call(const Callback &callback, uint32_t value) {
    if (callback.function) callback.function(value, callback.user, front_);
}

bool LTCReaderPriv::setAudioHardwareDevice(LTCAudioHardwareDevicePriv *device) {
    std::lock_guard lock(mutex_);
    device_ = device;
    if (!device) return true;
    // Computed on a copy, so that a refused rate leaves the present thresholds as they were.
    LTCReaderTimeConstants constants = constants_;
    constants.sampleRate = device->nominalSampleRate();
    if (!constants.calculateTimes()) return false;
    constants_ = constants;
    const uint32_t channels = device->inputChannels();
    // A channel the new device lacks moves to its last one: channel 5 on a two-channel device
    // becomes 1. The callbacks below run even if the channel stayed the same.
    if (inputChannel_ + 1 > channels) inputChannel_ = channels > 0 ? channels - 1 : 0;
    call(inputChannelCallback, inputChannel_);
    call(audioDeviceCallback, device->deviceID());
    return true;
}

// Without a device the channel is taken as given and limited later, when a device is attached. The
// callback reports the channel really used, which may differ from the one asked for.
void LTCReaderPriv::setInputChannel(uint32_t channel) {
    std::lock_guard lock(mutex_);
    inputChannel_ = channel;
    if (device_ && device_->inputChannels() > 0 && channel >= device_->inputChannels())
        inputChannel_ = device_->inputChannels() - 1;
    call(inputChannelCallback, inputChannel_);
}

void LTCReaderPriv::inputProc(const zuv::AudioTimeStamp &stamp, const float *const *channels, uint32_t channelCount,
                              uint32_t frames) {
    std::lock_guard lock(mutex_);
    if (inputChannel_ >= channelCount) return;
    const float *samples = channels[inputChannel_];
    uint64_t sampleIndex = uint64_t(stamp.sampleTime);
    uint64_t hostTime = stamp.hostTime;
    bool pushed = false;
    for (uint32_t i = 0; i < frames; ++i) {
        // Only the sign counts, so the signal's level doesn't matter.
        const uint8_t level = std::signbit(samples[i]) ? 1 : 0;
        if (level != lastSign_) {
            const uint32_t interval = uint32_t(sampleIndex - lastEdge_);
            lastEdge_ = sampleIndex;
            // A long interval is a whole bit without a change in its middle, a 0. At 48000 Hz that
            // means more than 16 samples, where a 25 fps bit lasts 24 and its half 12. A pending
            // half is dropped, which brings the decoder back in step with the bit borders.
            if (interval > constants_.longThreshold) {
                pushBit(0, hostTime);
                halfCellPending_ = 0;
                pushed = true;
            } else if (interval > constants_.shortThreshold) {
                // A 1 has a change in its middle, so it takes two half-length intervals; the first
                // is only remembered. Intervals up to the short threshold give no bit, but still
                // move lastEdge_.
                if (halfCellPending_) {
                    halfCellPending_ = 0;
                    pushBit(1, hostTime);
                    pushed = true;
                } else {
                    halfCellPending_ = 1;
                }
            }
        }
        lastSign_ = level;
        ++sampleIndex;
        // Estimates the host time of each sample. The fraction lost in ticksPerSample does not
        // build up beyond one buffer, because each call starts from the stamp again.
        hostTime += constants_.ticksPerSample;
    }
    // A buffer without a single bit counts as a gap: the frame begun is given up, and collecting
    // resumes at the next sync word.
    if (!pushed) collecting_ = 0;
}

// The sync word is looked for at every bit, even while nothing is collected, which is how the
// decoder finds its place in a running signal.
void LTCReaderPriv::pushBit(uint32_t bit, uint64_t hostTime) {
    shiftRegister_ = uint16_t((shiftRegister_ << 1) | bit);
    if (shiftRegister_ == kSyncWord) {
        frameComplete(hostTime);
        return;
    }
    if (!collecting_) return;
    ZUVSMPTETime &t = current_.time;
    // Digits arrive lowest bit first, units and tens apart. Frame 27 has bits 0, 1, 2 and 9 set: 1
    // + 2 + 4 + 20. Only set bits add something, so the time must start from a cleared current_.
    if (bit) {
        switch (bitIndex_) {
        case 0: t.frames += 1; break;
        case 1: t.frames += 2; break;
        case 2: t.frames += 4; break;
        case 3: t.frames += 8; break;
        case 8: t.frames += 10; break;
        case 9: t.frames += 20; break;
        case 10: current_.setDropFrame(true); break;
        case 16: t.seconds += 1; break;
        case 17: t.seconds += 2; break;
        case 18: t.seconds += 4; break;
        case 19: t.seconds += 8; break;
        case 24: t.seconds += 10; break;
        case 25: t.seconds += 20; break;
        case 26: t.seconds += 40; break;
        case 32: t.minutes += 1; break;
        case 33: t.minutes += 2; break;
        case 34: t.minutes += 4; break;
        case 35: t.minutes += 8; break;
        case 40: t.minutes += 10; break;
        case 41: t.minutes += 20; break;
        case 42: t.minutes += 40; break;
        case 48: t.hours += 1; break;
        case 49: t.hours += 2; break;
        case 50: t.hours += 4; break;
        case 51: t.hours += 8; break;
        case 56: t.hours += 10; break;
        case 57: t.hours += 20; break;
        default: break; // user bits and flags
        }
    } else if (bitIndex_ == 10) {
        current_.setDropFrame(false);
    }
    if (++bitIndex_ == kLastCollectedBit) collecting_ = 0;
}

void LTCReaderPriv::measureRate(uint64_t hostTime) {
    // The first sync word after a start or a loss of lock has no predecessor to
    // measure from, and the first measurement none to average with: deciding on
    // them would turn every 30 fps signal into 29.97 and every 24 into 23.98.
    const bool hadSync = lastSyncHostTime_ != 0, hadRate = measuredRate_ > 0;
    const uint64_t elapsed = hostTime - lastSyncHostTime_;
    lastSyncHostTime_ = hostTime;
    if (!hadSync || elapsed == 0) return;
    // Frames per second from the distance of two sync words. With a clock of 1,000,000,000 ticks
    // per second, 33,366,667 ticks give 29.97. Averaging with the previous measurement dampens
    // jitter in a decision between rates only 0.1 percent apart.
    const double rate = constants_.hostClockFrequency / double(elapsed);
    const double average = (rate + measuredRate_) / 2;
    measuredRate_ = rate;
    if (!hadRate) return;
    if (nominalFrameRate_ == 30) {
        if (!current_.is2997Type() && average < double(29.98f)) {
            current_.time.type = current_.dropFrame ? kLTCTime2997Drop : kLTCTime2997;
            call(framerateCallback, current_.time.type);
        }
    } else {
        // Here the type can change in both directions, while the 30 fps branch only ever goes to
        // 29.97. The callback runs on a change only.
        const uint32_t wanted = average < double(23.985f) ? kLTCTime2398 : kLTCTime24;
        if (wanted != current_.time.type) {
            current_.time.type = wanted;
            call(framerateCallback, wanted);
        }
    }
}

void LTCReaderPriv::frameComplete(uint64_t hostTime) {
    collecting_ = 1;
    if (nominalFrameRate_ == 30 || nominalFrameRate_ == 24) measureRate(hostTime);
    if (validAddress_) {
        // With a valid address, each frame must be exactly one after the last. A jump drops the
        // validity and returns early, so the odd frame is not reported.
        LTCSMPTETime expected = previous_;
        expected.addFrames(1);
        if (!expected.sameTime(current_)) {
            setValidAddress(false);
            return;
        }
        armWatchdog();
        if (timecodeCallback) timecodeCallback(&current_, timecodeUser, front_);
    }
    // The rate shows when the frame number falls back to 0: after 23 it is 24, after 24 it is 25,
    // after 29 it is 30. Locking can therefore take a second of signal. The frame that locks is
    // not reported itself; reports start with the next one.
    if (!validAddress_ && current_.time.frames == 0 && previous_.time.frames > 22) {
        setNominalFrameRate(previous_.time.frames + 1);
        setValidAddress(true);
        armWatchdog();
    }
    bitIndex_ = 0;
    // Copied after setNominalFrameRate, so previous_ carries the type just chosen.
    previous_ = current_;
    current_.reset();
}

void LTCReaderPriv::setValidAddress(bool valid) {
    // Callbacks and clean-up happen only on a change, so repeated losses are reported once.
    if (validAddress_ == uint8_t(valid)) return;
    validAddress_ = valid;
    call(validAddressCallback, valid ? 1 : 0);
    if (!validAddress_) {
        previous_.reset();
        collecting_ = 0;
        // A deadline of 0 makes a watchdog call that is already due do nothing.
        watchdogDeadline_ = 0;
        // the rate is measured anew on the signal that comes back
        lastSyncHostTime_ = 0;
        measuredRate_ = 0;
    }
}

// Rates other than 24 and 30 get the 25 fps type. The frame rate affects only the watchdog
// interval, not the bit thresholds, and the old constants stay if the calculation fails.
void LTCReaderPriv::setNominalFrameRate(int rate) {
    nominalFrameRate_ = int16_t(rate);
    current_.time.type = rate == 24 ? kLTCTime24 : rate == 30 ? (current_.dropFrame ? kLTCTime30Drop : kLTCTime30)
                                                              : kLTCTime25;
    if (rate > 23 && rate <= 30 && rate != constants_.frameRate) {
        LTCReaderTimeConstants constants = constants_;
        constants.frameRate = rate;
        if (constants.calculateTimes()) constants_ = constants;
    }
    call(framerateCallback, current_.time.type);
}

void LTCReaderPriv::armWatchdog() {
    const uint64_t interval = uint64_t(constants_.watchdogInterval * 1.0e9);
    // The deadline is what watchdogFired checks; the timer only decides when it looks.
    watchdogDeadline_ = zuv::audioHostTime() + interval;
    if (!watchdogScheduled_) {
        // the first arming puts the timer on the main run loop; later ones move its fire time
        zuv::RunLoop::main()->addTimer(watchdog_, zuv::RunLoop::CommonModes);
        watchdogScheduled_ = true;
    }
    watchdog_->setNextFireTime(zuv::absoluteTimeNow() + constants_.watchdogInterval);
}

void LTCReaderPriv::watchdogFired() {
    std::lock_guard lock(mutex_);
    // a frame that re-armed the watchdog after it was due wins
    if (watchdogDeadline_ == 0 || zuv::audioHostTime() < watchdogDeadline_) return;
    watchdogDeadline_ = 0;
    setValidAddress(false);
}

// ---- the front -----------------------------------------------------------------------------------
LTCReader::LTCReader() : priv_(std::make_unique<LTCReaderPriv>(this)) {}
LTCReader::~LTCReader() = default;

// A null callback turns the reports off, while frames are still followed and checked.
void LTCReader::SetTimecodeCallback(LTCTimecodeCallback callback, void *user) {
    priv_->timecodeCallback = callback;
    priv_->timecodeUser = user;
}
void LTCReader::SetFramerateCallback(LTCValueCallback callback, void *user) {
    priv_->framerateCallback = {callback, user};
}
void LTCReader::SetValidAddressCallback(LTCValueCallback callback, void *user) {
    priv_->validAddressCallback = {callback, user};
}
void LTCReader::SetChangeAudioDeviceIDCallback(LTCValueCallback callback, void *user) {
    priv_->audioDeviceCallback = {callback, user};
}
void LTCReader::SetChangeAudioChannelCallback(LTCValueCallback callback, void *user) {
    priv_->inputChannelCallback = {callback, user};
}
void LTCReader::SetInputChannel(uint32_t channel) { priv_->setInputChannel(channel); }
