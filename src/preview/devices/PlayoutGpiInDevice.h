// The GPI-in devices: contact closures on a USB GPI box (PlayoutUsbGpioDevice,
// plug-in "UsbGpioPlugIn") or an Ethernet GPI box (PlayoutEBoxDevice, plug-in
// "GpioNetPlugIn") become manager keys. Codes are GPI input numbers 0 to 7.
//
// Loading the map opens the box. Its plug-in reports input changes on a
// thread of its own; the report reaches the device that is open for that
// kind of box at the time, through a process-wide slot that the device
// leaves before it is freed, so a late report finds no device and is dropped.
#pragma once

#include "preview/devices/PlayoutDevice.h"

#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>

struct ZUVPlugInEngine;
struct ZUVPlugInEntry;
struct UsbGpioPlugInCallbackRecord;
struct GpioNetCallbackRecord;

class ZUV_EXPORT PlayoutGpiInDevice : public PlayoutDevice {
  public:
    enum Kind { kUsbBox = 0, kEthernetBox = 1, kKindCount = 2 };
    // Hands a plug-in's report to the current device of the kind, if any,
    // under the slot's lock; without one the report is dropped.
    static void deliver(Kind kind, const std::function<void(PlayoutGpiInDevice &)> &report);

    // Leaves the process-wide slot, then frees the plug-in instance.
    ~PlayoutGpiInDevice() override;

    // The base's loading of the map, then the opening of the box.
    std::optional<zuv::Value> setMapping(const PlayoutKeyMap &table, const std::string &customKey,
                                         const zuv::UserDefaults &defaults) override;
    using PlayoutDevice::setMapping;

    uint32_t gpiGateMask() const { return gpiGateMask_; }
    ZUVPlugInEntry *plugin() const { return plugin_; }

    // Input 0 -> "Play Video 1" (live) or "unblock or reschedule" (play).
    static const PlayoutKeyMap &defaultLiveMapping();
    static const PlayoutKeyMap &defaultPlayMapping();

  protected:
    // Plug-ins are made through the engine (the host's when null).
    PlayoutGpiInDevice(Kind kind, ZUVPlugInEngine *engine);
    // Creates the plug-in instance and opens the box; true when the box is open.
    virtual bool openBox(const std::optional<zuv::Value> &settings) = 0;
    ZUVPlugInEngine *engine() const { return engine_; }
    // Input bits with the active inputs 1: reports the changed inputs 0 to 7
    // in ascending order. Always 0.
    int reportInputs(uint32_t activeBits);
    ZUVPlugInEntry *createPlugIn(const char *name);
    // Takes the slot of this kind: reports now reach this device.
    void becomeCurrent();
    // Gives the slot up; a report under way ends first. A box's device leaves
    // while it is still whole, since its reports are read by its own class.
    void leaveSlot();

  private:

    const Kind kind_;
    ZUVPlugInEngine *engine_;
    ZUVPlugInEntry *plugin_ = nullptr;
    std::atomic<uint32_t> gpiGateMask_{0}; // written on the plug-in's thread
};

class ZUV_EXPORT PlayoutUsbGpioDevice : public PlayoutGpiInDevice {
  public:
    explicit PlayoutUsbGpioDevice(ZUVPlugInEngine *engine = nullptr);
    ~PlayoutUsbGpioDevice() override { leaveSlot(); }
    // A report of the box: its 16-bit input bits, an active input 1. Always 0.
    int handleDataEvent(const UsbGpioPlugInCallbackRecord *record);

  protected:
    bool openBox(const std::optional<zuv::Value> &settings) override;
};

class ZUV_EXPORT PlayoutEBoxDevice : public PlayoutGpiInDevice {
  public:
    explicit PlayoutEBoxDevice(ZUVPlugInEngine *engine = nullptr);
    ~PlayoutEBoxDevice() override { leaveSlot(); }
    // A report of the box: its 32-bit input bits, active low (an input at rest reads 1). Always 0.
    int handleDataEvent(const GpioNetCallbackRecord *record);

  protected:
    bool openBox(const std::optional<zuv::Value> &settings) override;
};

// The plug-ins' callbacks, on their threads (declared here for the fuzz target).
ZUV_EXPORT void PlayoutUsbGpioCallback(const UsbGpioPlugInCallbackRecord *record);
ZUV_EXPORT void PlayoutEBoxCallback(GpioNetCallbackRecord *record);
