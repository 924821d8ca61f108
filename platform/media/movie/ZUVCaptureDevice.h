// Video capture devices: the sources a live preview can show. Two kinds, one
// path: Video4Linux2 devices of this machine ("/dev/video*" nodes that
// capture), and simulated devices declared in the property-list file
//   "~/Library/Application Support/Quorvane/SimulatedCaptureDevices.plist",
//   else the same under "/Library" (beside "SimulatedCards.plist"),
// each playing a test pattern of FFmpeg's filters. Both are read through
// libavdevice ("video4linux2" and "lavfi"), decoded and handed on as 'BGRA'
// pixel buffers.
//
// The file is a dictionary whose "Devices" array holds one dictionary per device:
//   Name       the description shown to the operator (required)
//   UniqueID   default "simulated-<index>"
//   MediaType  "video" (default) or "muxed"
//   Pattern    "smptebars" (default), "smptehdbars", "testsrc", "testsrc2",
//              "rgbtestsrc", "yuvtestsrc" or "pal75bars"
//   Width, Height (default 320 x 180, at most 7680 x 4320), FrameRate
//   (default 25, 1 to 120)
// Entries with other values are skipped.
//
// A device is opened and run from one thread; its frames arrive on a thread
// of its own until stopRunning returns.
#pragma once

#include "platform/media/ZUVPixelBuffer.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZUV_EXPORT ZUVCaptureDevice {
  public:
    using Ptr = std::shared_ptr<ZUVCaptureDevice>;
    enum class MediaType { Video, Muxed };
    // Called on the device's thread with each picture; the handler retains it to keep it.
    using FrameHandler = std::function<void(ZUVPixelBufferRef picture)>;

    // The devices of media type video followed by those of media type muxed;
    // within each, the machine's devices in node order, then the simulated
    // ones in declaration order.
    static std::vector<Ptr> allVideoDevices();
    // The device with the unique id among allVideoDevices; null when none.
    static Ptr deviceWithUniqueID(const std::string &uniqueID);
    // The declaration file found, or "" when there is none.
    static std::string simulatedDevicesFile();

    ~ZUVCaptureDevice();
    ZUVCaptureDevice(const ZUVCaptureDevice &) = delete;
    ZUVCaptureDevice &operator=(const ZUVCaptureDevice &) = delete;

    const std::string &uniqueID() const { return uniqueID_; }
    const std::string &localizedDescription() const { return description_; }
    MediaType mediaType() const { return mediaType_; }

    // Opens the input and its decoder; false with the reason when it cannot.
    bool open(std::string *error = nullptr);
    bool isOpen() const;
    // Stops the frames and closes the input.
    void close();

    // Delivers the pictures, at the source's pace, until stopRunning; opens
    // the device first when needed.
    bool startRunning(FrameHandler handler, std::string *error = nullptr);
    // Returns once no handler call runs or follows.
    void stopRunning();
    bool isRunning() const { return running_; }

  private:
    struct Input;
    ZUVCaptureDevice(std::string uniqueID, std::string description, MediaType type, std::string format,
                     std::string url);
    void run(FrameHandler handler);

    const std::string uniqueID_, description_;
    const MediaType mediaType_;
    const std::string format_, url_; // libavdevice's input format and the URL it opens
    mutable std::mutex lock_;
    std::condition_variable wake_; // ends the wait for a frame's time when stopping
    std::unique_ptr<Input> input_;
    std::thread thread_;
    std::atomic<bool> running_{false}, stop_{false};
};
