// ZUVVideoOutputComponent: one video output device of a card maker (the
// 'vout' devices of platform/devices): its name, the display modes it offers,
// the chosen display and interlace mode, and the open instance that takes
// frames and gives the output clock. ZUVVideoOutputComponentScreen is the
// on-screen output used in place of a card; it has no device and no instance.
#pragma once

#include "platform/devices/ZUVOutputDevice.h"
#include "engine/ZUVVideoOutputMode.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVVideoOutputComponent {
  public:
    using Ptr = std::shared_ptr<ZUVVideoOutputComponent>;
    using Device = std::shared_ptr<zuv::devices::OutputDevice>;

    // Devices of the makers 'BMAG' and 'AjaV'.
    static bool isValidComponent(const zuv::devices::OutputDevice &component);
    static bool isInterlacedMode(int32_t mode) { return mode < 2; }
    static bool isProgressiveMode(int32_t mode) { return mode >= 2; }

    // Reads description, name and the filtered display-mode list.
    static Ptr initWithComponent(Device component);
    virtual ~ZUVVideoOutputComponent(); // closes

    // Opens an instance of the description's type and subtype, names the
    // client "CompositionRenderer", sets the display mode and begins output;
    // true only when all three succeed.
    virtual bool open();
    // Ends output and closes the instance; true.
    virtual bool close();
    // A known maker's name ("AJA", "FireWire", "Blackmagic...", "Matrox...")
    // with at least one display mode.
    bool valid() const;
    // The selected codec of the display mode is 'raw '.
    bool isRGBADisplayMode() const;
    // The AJA card with a "DV" display mode.
    bool isPALDVDisplayMode() const;
    int32_t audioFrameDelay() const { return 0; }

    const std::string &name() const { return name_; }
    bool hasName() const { return hasName_; }
    const std::vector<ZUVVideoOutputMode::Ptr> &displayModes() const { return displayModes_; }
    ZUVVideoOutputMode::Ptr displayMode() const;
    void setDisplayMode(ZUVVideoOutputMode::Ptr mode);
    int32_t interlaceMode() const { return interlaceMode_; }
    void setInterlaceMode(int32_t mode) { interlaceMode_ = mode; }
    bool sendRGBA() const { return sendRGBA_; }
    void setSendRGBA(bool flag) { sendRGBA_ = flag; }
    zuv::devices::OutputDeviceInstance *instance() const { return instance_.get(); }
    const Device &component() const { return component_; }
    const zuv::devices::ComponentDescription &description() const { return description_; }

  protected:
    ZUVVideoOutputComponent() = default;
    std::string name_;
    bool hasName_ = false;
    std::vector<ZUVVideoOutputMode::Ptr> displayModes_;
    int32_t interlaceMode_ = 0;
    bool sendRGBA_ = false;

  private:
    void readDisplayModes();

    Device component_;
    zuv::devices::ComponentDescription description_;
    std::unique_ptr<zuv::devices::OutputDeviceInstance> instance_;
    mutable std::mutex displayModeMutex_;
    ZUVVideoOutputMode::Ptr displayMode_;
};

class ZUV_EXPORT ZUVVideoOutputComponentScreen : public ZUVVideoOutputComponent {
  public:
    // Named "Screen", progressive, sending RGBA, one screen mode per format
    // name of the schedule model (its position as mode id).
    static std::shared_ptr<ZUVVideoOutputComponentScreen> create();
    bool open() override { return false; }
    bool close() override { return true; }
    ZUVVideoOutputComponentScreen();
};
