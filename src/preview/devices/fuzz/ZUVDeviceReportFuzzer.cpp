// Feeds arbitrary bytes as device data: a run of jog/shuttle input reports of
// any size, or a run of the two GPI boxes' callback records. Every report the
// devices make must name a manager key, a jog step or a shuttle speed that
// the data can give.
#include "core/plugin/interfaces/GpioNetPlugIn.h"
#include "preview/devices/PlayoutGpiInDevice.h"
#include "preview/devices/PlayoutShuttlePro2Device.h"
#include "core/plugin/interfaces/UsbGpioPlugIn.h"
#include "platform/devices/ZUVHIDDevice.h"

#include <cstdlib>
#include <cstring>

namespace {

struct CheckingResponder : PlayoutKeyResponderProtocol {
    void keyDown(PlayoutKeySender *, uint32_t key) override { check(key < kManagerKeyCount); }
    void keyUp(PlayoutKeySender *, uint32_t key) override { check(key < kManagerKeyCount); }
    void jogFrames(PlayoutKeySender *, int32_t frames) override { check(frames != 0 && frames > -256 && frames < 256); }
    void shuttleSpeed(PlayoutKeySender *, int32_t speed) override { check(speed >= -128 && speed <= 127); }
    static void check(bool holds) {
        if (!holds) std::abort();
    }
};

// A box that is open for reports without a plug-in behind it.
template <typename Box> struct OpenBox : Box {
    OpenBox() { this->becomeCurrent(); }
    bool openBox(const std::optional<zuv::Value> &) override { return true; }
};

// Each report: a length byte (0 to 7), then that many bytes.
void feedShuttle(const uint8_t *data, size_t size, CheckingResponder &responder) {
    PlayoutShuttlePro2Device device;
    device.setDelegate(&responder);
    while (size > 0) {
        const size_t length = std::min<size_t>(data[0] % 8, size - 1);
        device.reportReceivedWithSize(data + 1, length);
        data += 1 + length;
        size -= 1 + length;
    }
}

template <typename Box, typename Record, typename Callback>
void feedRecords(const uint8_t *data, size_t size, CheckingResponder &responder, Callback callback) {
    OpenBox<Box> box;
    box.setDelegate(&responder);
    box.setMapping(PlayoutGpiInDevice::defaultLiveMapping());
    for (; size >= sizeof(Record); data += sizeof(Record), size -= sizeof(Record)) {
        Record record;
        std::memcpy(&record, data, sizeof record);
        callback(&record);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // No controller is looked for on this machine.
    static const bool simulated = [] {
        zuv::hid::HIDSetBackend(std::make_shared<zuv::hid::HIDSimulatedBackend>());
        return true;
    }();
    (void)simulated;
    if (size == 0) return 0;
    CheckingResponder responder;
    switch (data[0] % 3) {
    case 0:
        feedShuttle(data + 1, size - 1, responder);
        break;
    case 1:
        feedRecords<PlayoutUsbGpioDevice, UsbGpioPlugInCallbackRecord>(data + 1, size - 1, responder,
                                                                        PlayoutUsbGpioCallback);
        break;
    default:
        feedRecords<PlayoutEBoxDevice, GpioNetCallbackRecord>(data + 1, size - 1, responder, PlayoutEBoxCallback);
        break;
    }
    return 0;
}
