// ZUVVantorEventDevices: the channel's outside devices (video routers, the
// production switcher, GPI boxes) as the event scripts reach them. Each device
// of the channel's events document is opened once on the device plug-in its
// protocol names, through the engine's plug-in engine; the event script's
// calls then run that plug-in's selectors on the event thread, at the frame
// the event fires.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ZUV_EXPORT ZUVVantorEventDevices {
  public:
    // The fields of one device setting that opening it needs.
    struct Setting {
        int32_t protocol = -1;
        int32_t communication = -1;
        std::string ipAddress;
        uint32_t ipPort = 0;
        std::string serialPortPath;
        uint32_t baudRate = 0, dataBits = 0, parity = 0, stopBits = 0;
    };

    // One opened device: the plug-in instances it holds are freed with it.
    class Device {
      public:
        virtual ~Device() = default;
        // 0, or the plug-in's error with *reason set.
        virtual ZUVErr switchVideo(int32_t input, int32_t output, bool transition, std::string *reason);
        // GPI output n (from 0) high or low.
        virtual ZUVErr setOutput(int32_t index, bool high, std::string *reason);
    };

    explicit ZUVVantorEventDevices(ZUVPlugInEngine *plugIns) : plugIns_(plugIns) {}
    ~ZUVVantorEventDevices() { closeAll(); }
    ZUVVantorEventDevices(const ZUVVantorEventDevices &) = delete;
    ZUVVantorEventDevices &operator=(const ZUVVantorEventDevices &) = delete;

    // Opens the device: its handle (from 1), or 0 with *reason set.
    int32_t open(const Setting &setting, std::string *reason);
    // The opened device of the handle, or null.
    Device *device(int32_t handle) const;
    // Closes every device (a new events document, tear-down).
    void closeAll() { devices_.clear(); }

  private:
    std::unique_ptr<Device> makeDevice(const Setting &setting, std::string *reason);

    ZUVPlugInEngine *plugIns_;
    std::map<int32_t, std::unique_ptr<Device>> devices_;
    int32_t lastHandle_ = 0;
};
