/*
 * Turns five-byte controller reports into delegate calls. scanForDevice opens the controller with
 * a callback that leads to reportReceivedWithSize, which compares each report with the state kept
 * from the last one and passes on only what changed: buttons first, then jog, then shuttle. That
 * state is guarded by reportMutex_.
 */
#include "preview/devices/PlayoutShuttlePro2Device.h"

#include "platform/devices/ZUVHIDDevice.h"

namespace {

constexpr uint32_t kButtonCount = 15;
constexpr uint32_t kButtonBits[kButtonCount] = {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000,
                                                0x1,   0x20,  0x40,  0x2,   0x8,    0x4,    0x10};

// The jog counter's step from old to new, across the wrap between 255 and 0.
int32_t jogStep(uint8_t oldCount, uint8_t newCount) {
    const int32_t o = oldCount, n = newCount;
    // Back from 3 to 250 gives 250 - 259 = -9, and on from 250 to 3 gives 259 - 250 = 9; the plain
    // difference would be 247 in the wrong direction.
    if (n > o && o < 10 && n > 245) return n - (o + 256);
    if (n < o && o > 245 && n < 10) return (n + 256) - o;
    return n - o;
}

} // namespace

const PlayoutKeyMap &PlayoutShuttlePro2Device::defaultMapping() {
    static const PlayoutKeyMap map = [] {
        PlayoutKeyMap m = unmappedTable();
        const std::pair<uint32_t, uint32_t> buttons[] = {{0, 9},  {1, 10}, {2, 4},  {3, 5},  {4, 6},
                                                         {5, 7},  {6, 8},  {7, 13}, {8, 14}, {9, 0},
                                                         {10, 3}, {11, 2}, {12, 1}, {13, 11}, {14, 12}};
        for (auto [key, button] : buttons) m[key] = button;
        return m;
    }();
    return map;
}

uint32_t PlayoutShuttlePro2Device::buttonBit(uint32_t index) { return index < kButtonCount ? kButtonBits[index] : 0; }

PlayoutShuttlePro2Device::PlayoutShuttlePro2Device() {
    setMapping(defaultMapping());
    scanForDevice();
}

// Reset by hand because reportMutex_ is declared after device_ and would otherwise be destroyed
// first, while the report thread could still lock it.
PlayoutShuttlePro2Device::~PlayoutShuttlePro2Device() { device_.reset(); }

bool PlayoutShuttlePro2Device::hasDevice() const { return device_ && device_->isOpen(); }

void PlayoutShuttlePro2Device::scanForDevice() {
    if (device_) return;
    std::unique_ptr<zuv::hid::ZUVHIDDevice> device = zuv::hid::ZUVHIDDevice::find(kVendorID, kProductID);
    if (!device) return;
    const bool opened =
        device->open([this](const uint8_t *report, size_t size) { reportReceivedWithSize(report, size); },
                     kReportBufferSize, "ShuttlePro2");
    // A controller that fails to open is dropped, so device_ stays empty and a later scan can try
    // again.
    if (opened) device_ = std::move(device);
}

void PlayoutShuttlePro2Device::reportReceivedWithSize(const uint8_t *report, size_t size) {
    if (!report || size != kReportSize) return;
    // Held through the delegate calls too, so a delegate must not feed in another report from
    // inside one.
    std::lock_guard lock(reportMutex_);
    const uint32_t buttons = uint32_t(report[2]) << 16 | uint32_t(report[3]) << 8 | uint32_t(report[4]);
    for (uint32_t index = 0; index < kButtonCount; ++index) {
        const uint32_t bit = kButtonBits[index];
        if ((buttons & bit) != (keyState_ & bit)) reportKey(index, (buttons & bit) != 0);
    }
    const int8_t shuttle = int8_t(report[0]);
    const uint8_t jog = report[1];
    // The jog byte is a running count, so the first report only sets the starting point; its
    // buttons are still compared with keyState_ and reported.
    if (firstReport_) {
        jogWheel_ = jog;
        jogShuttle_ = shuttle;
        firstReport_ = false;
    } else {
        if (jog != jogWheel_) {
            if (delegate()) delegate()->jogFrames(this, jogStep(jogWheel_, jog));
            jogWheel_ = jog;
        }
        if (shuttle != jogShuttle_) {
            if (delegate()) delegate()->shuttleSpeed(this, shuttle);
            jogShuttle_ = shuttle;
        }
    }
    keyState_ = buttons;
}
