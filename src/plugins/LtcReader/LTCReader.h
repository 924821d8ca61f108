// The LTC decoder: a bi-phase mark decoder fed sample by sample from one
// channel of an audio input, which assembles SMPTE times, locks onto a
// continuous timecode and measures the frame rate.
#pragma once

#include "plugins/LtcReader/LTCSMPTETime.h"
#include "platform/media/ZUVAudioInput.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace zuv {
class RunLoopTimer;
}
class LTCReader;
class LTCAudioHardwareDevicePriv;

// The sample-rate-dependent thresholds of one decoder.
struct LTCReaderTimeConstants {
    uint64_t ticksPerSample = 0;
    uint32_t longThreshold = 0;
    uint32_t shortThreshold = 0;
    double watchdogInterval = 0; // seconds
    double sampleRate = 44100.0;
    double hostClockFrequency = 0;
    int32_t frameRate = 25;

    // False (the values unchanged) for a sample rate or frame rate out of range:
    // not positive, or a rate so low that the short threshold would fall below zero.
    bool calculateTimes();
    static bool supportsSampleRate(double sampleRate);
};

typedef void (*LTCTimecodeCallback)(const LTCSMPTETime *time, void *user, LTCReader *reader);
typedef void (*LTCValueCallback)(uint32_t value, void *user, LTCReader *reader);

class LTCReaderPriv {
  public:
    explicit LTCReaderPriv(LTCReader *front);
    ~LTCReaderPriv();
    LTCReaderPriv(const LTCReaderPriv &) = delete;
    LTCReaderPriv &operator=(const LTCReaderPriv &) = delete;

    // Called by the device: a null device only clears the reader's. False when
    // the device's sample rate cannot be decoded.
    bool setAudioHardwareDevice(LTCAudioHardwareDevicePriv *device);
    // Decodes one buffer of the device (audio thread).
    void inputProc(const zuv::AudioTimeStamp &stamp, const float *const *channels, uint32_t channelCount,
                   uint32_t frames);
    void setInputChannel(uint32_t channel);

    struct Callback {
        LTCValueCallback function = nullptr;
        void *user = nullptr;
    };
    LTCTimecodeCallback timecodeCallback = nullptr;
    void *timecodeUser = nullptr;
    Callback framerateCallback, validAddressCallback, audioDeviceCallback, inputChannelCallback;

    // For tests and the host: a copy of the decoder's state under its lock.
    struct State {
        LTCReaderTimeConstants constants;
        int16_t nominalFrameRate;
        bool validAddress;
        uint32_t inputChannel;
        uint32_t currentType;
    };
    State state();

  private:
    void pushBit(uint32_t bit, uint64_t hostTime);
    void frameComplete(uint64_t hostTime);
    void measureRate(uint64_t hostTime);
    void setValidAddress(bool valid);
    void setNominalFrameRate(int rate);
    void armWatchdog();
    void watchdogFired();
    void call(const Callback &callback, uint32_t value);

    LTCReader *front_;
    std::mutex mutex_; // guards everything below
    LTCAudioHardwareDevicePriv *device_ = nullptr;
    LTCSMPTETime current_, previous_;
    LTCReaderTimeConstants constants_;
    uint32_t inputChannel_ = 0;
    int16_t nominalFrameRate_ = 25;
    uint8_t lastSign_ = 0;
    uint64_t lastEdge_ = 0;
    uint8_t halfCellPending_ = 0;
    uint8_t collecting_ = 0;
    uint8_t validAddress_ = 0;
    uint32_t bitIndex_ = 0;
    uint16_t shiftRegister_ = 0;
    uint64_t lastSyncHostTime_ = 0;
    double measuredRate_ = 0;
    // One-shot in effect: re-armed for every valid frame, fires once per arming.
    std::shared_ptr<zuv::RunLoopTimer> watchdog_;
    uint64_t watchdogDeadline_ = 0; // host time; 0 while not armed
    bool watchdogScheduled_ = false;
};

// The front of one decoder.
class LTCReader {
  public:
    LTCReader();
    ~LTCReader();
    LTCReader(const LTCReader &) = delete;
    LTCReader &operator=(const LTCReader &) = delete;

    void SetTimecodeCallback(LTCTimecodeCallback callback, void *user);
    void SetFramerateCallback(LTCValueCallback callback, void *user);
    void SetValidAddressCallback(LTCValueCallback callback, void *user);
    void SetChangeAudioDeviceIDCallback(LTCValueCallback callback, void *user);
    void SetChangeAudioChannelCallback(LTCValueCallback callback, void *user);
    void SetInputChannel(uint32_t channel);

    LTCReaderPriv *priv() { return priv_.get(); }

  private:
    std::unique_ptr<LTCReaderPriv> priv_;
};
