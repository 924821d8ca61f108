// One audio input feeding any number of LTC decoders.
#pragma once

#include "platform/media/ZUVAudioInput.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class LTCReader;
class LTCReaderPriv;

// The code the fronts answer when no device was opened ('noti').
constexpr int32_t kLTCNotInitialized = 0x6E6F7469;

class LTCAudioHardwareDevicePriv {
  public:
    // Opens and configures the input of the device; null with the error code
    // (non-zero) when the device cannot be opened or its rate not decoded.
    static std::unique_ptr<LTCAudioHardwareDevicePriv> create(zuv::AudioDeviceID id, int32_t *error);
    ~LTCAudioHardwareDevicePriv();
    LTCAudioHardwareDevicePriv(const LTCAudioHardwareDevicePriv &) = delete;
    LTCAudioHardwareDevicePriv &operator=(const LTCAudioHardwareDevicePriv &) = delete;

    int32_t start();
    int32_t stop();
    // Announces the device to the reader, then feeds it. False when the reader cannot decode at the device's rate.
    bool addReader(LTCReaderPriv *reader);
    void removeReader(LTCReaderPriv *reader);

    zuv::AudioDeviceID deviceID() const { return deviceID_; }
    double nominalSampleRate() const { return clientFormat_.sampleRate; }
    uint32_t inputChannels() const { return clientFormat_.channelsPerFrame; }

  private:
    explicit LTCAudioHardwareDevicePriv(zuv::AudioDeviceID id) : deviceID_(id) {}
    int32_t configure();
    void registerListeners();
    void removeListeners();
    void restart(zuv::AudioDeviceID id);
    void inputCallback(const zuv::AudioTimeStamp &stamp, const float *const *channels, uint32_t count, uint32_t frames);
    int32_t startUnit();
    int32_t stopUnit();

    zuv::AudioDeviceID deviceID_;
    std::unique_ptr<zuv::AudioInputUnit> unit_;
    ZUVAudioStreamDescription deviceFormat_{};
    ZUVAudioStreamDescription clientFormat_{};
    uint32_t bufferFrames_ = 0;
    bool running_ = false;
    uint64_t listener_ = 0;
    std::mutex stateMutex_;   // the unit, formats and running flag: start, stop and restart
    std::mutex readersMutex_; // the readers; taken after stateMutex_
    std::vector<LTCReaderPriv *> readers_;
};

class LTCAudioHardwareDevice {
  public:
    LTCAudioHardwareDevice() = default;
    ~LTCAudioHardwareDevice();
    LTCAudioHardwareDevice(const LTCAudioHardwareDevice &) = delete;
    LTCAudioHardwareDevice &operator=(const LTCAudioHardwareDevice &) = delete;

    int32_t Initialize(zuv::AudioDeviceID id);
    int32_t Start();
    int32_t Stop();
    int32_t addTCReader(LTCReader *reader);
    int32_t removeTCReader(LTCReader *reader);
    bool isOpen() const { return priv_ != nullptr; }

  private:
    std::unique_ptr<LTCAudioHardwareDevicePriv> priv_;
};
