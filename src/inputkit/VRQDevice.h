// The common interface of the capture devices. A host lists the channels
// (VRQDeviceDiscovery), makes the device of one, picks a mode by name and an
// audio depth, sets its delegate and starts streaming; from then on the
// device sends one frame per frame period to the delegate on its own capture
// thread (a null frame when there was no usable signal), until it is stopped.
// Several start/stop cycles are allowed on one device.
//
// The delegate is not owned: it must outlive the streaming. It may be set or
// changed from any thread while the device captures; the capture thread
// reads it atomically and calls whichever delegate it read.
#pragma once

#include "inputkit/VRQChannel.h"
#include "inputkit/VRQFrame.h"
#include "inputkit/VRQVideoMode.h"
#include "inputkit/ZUVAudioProperties.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The device type codes: the `type` of a channel and of a device.
enum VRQDeviceType : int32_t {
    VRQDeviceTypeAJA = 0,        // ZUVAJAVideoDevice
    VRQDeviceTypeBlackmagic = 1, // ZUVBlackmagicVideoDevice
    VRQDeviceTypeDeltacast = 2,  // ZUVDeltacastVideoDevice
    VRQDeviceTypeVirtual = 3,    // ZUVVirtualDevice, the simulated device
};

class VRQDevice;

class ZUV_EXPORT VRQDeviceDelegate {
  public:
    virtual ~VRQDeviceDelegate();
    // device:didInputFrame: a captured frame, or null for a frame period
    // without a usable signal. Called on the device's capture thread.
    virtual void device(VRQDevice &device, const VRQFrame::Ptr &didInputFrame) = 0;
};

class ZUV_EXPORT VRQDevice {
  public:
    using Ptr = std::shared_ptr<VRQDevice>;

    virtual ~VRQDevice();

    virtual int32_t type() const = 0;
    // The inputs this family offers on this machine.
    virtual std::vector<VRQChannel::Ptr> channels() = 0;
    // Binds the device to one channel.
    virtual bool setChannel(const VRQChannel::Ptr &channel) = 0;

    // Names of the modes the bound hardware can capture.
    virtual std::vector<std::string> supportedVideoModes() = 0;
    // Selects a mode by its exact name.
    virtual bool setVideoModeWithName(const std::string &name) = 0;
    // The selected mode (all zero before a selection).
    virtual VRQVideoMode videoMode() const = 0;
    uint64_t framerate() const { return videoMode().framerate; }
    int32_t scanMode() const { return videoMode().scanMode; }

    virtual std::vector<uint64_t> availableAudioBitrates() const = 0;
    // 16 or 24.
    virtual void setAudioBitrate(uint64_t bitrate) = 0;
    // The format of audioData at the current depth; null before a depth is set
    // (where the family has none by default) and for depths it does not offer.
    virtual ZUVAudioProperties::Ptr audioProperties() const = 0;

    virtual bool startStreaming() = 0;
    virtual bool stopStreaming() = 0;

    VRQDeviceDelegate *delegate() const { return delegate_.load(std::memory_order_acquire); }
    void setDelegate(VRQDeviceDelegate *delegate) { delegate_.store(delegate, std::memory_order_release); }

    // Input selectors ("SDI", "HDMI", "Analog"; audio also "AES"); only the AJA device acts on them.
    std::string videoInput() const;
    void setVideoInput(std::string input);
    std::string audioInput() const;
    void setAudioInput(std::string input);

    // The time-code source; only the AJA device acts on it.
    virtual void setRP188Source(int32_t source);
    // Free a buffer handed out earlier, on the families that hand buffers out.
    virtual void releaseVideoBuffer(void *buffer);
    virtual void releaseAudioBuffer(void *buffer);
    virtual uint64_t numberOfCurrentlyAllocatedFrames() const = 0;
    uint64_t vtrMode() const { return 0; }

  protected:
    VRQDevice() = default;
    // Sends a frame (or null) to the delegate set at this moment, if any.
    void sendFrameToDelegate(const VRQFrame::Ptr &frame);

  private:
    // An input selector read or written under its lock.
    std::string input(const std::string &field) const;
    void setInput(std::string &field, std::string input);

    std::atomic<VRQDeviceDelegate *> delegate_{nullptr};
    mutable std::mutex inputsMutex_;
    std::string videoInput_, audioInput_;
};
