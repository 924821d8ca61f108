/*
 * Turns input changes on a USB or Ethernet GPI box into manager keys. Loading a custom-keyed map
 * creates the box's plug-in, takes the slot for its kind and opens the box. The plug-in's callback
 * then goes through deliver to the device's handleDataEvent and on to reportInputs, which compares
 * the bits with the last mask and reports the changed inputs by number. One mutex guards both
 * slots and is held for the whole of a report, so a device must take its slot before its box opens
 * and leave it before it is destroyed.
 */
#include "preview/devices/PlayoutGpiInDevice.h"

#include "core/plugin/interfaces/GpioNetPlugIn.h"
#include "core/plugin/interfaces/UsbGpioPlugIn.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVValue.h"

#include <cstring>

namespace {

constexpr uint32_t kInputCount = 8;
// Every input of the USB box reports its changes.
const char kNotifyAllInputs[] = "TTTTTTTT";

// The current device of each kind of box, for the plug-ins' callbacks.
std::mutex slotMutex;
// Indexed by Kind and guarded by slotMutex; the pointers own nothing.
PlayoutGpiInDevice *currentDevice[2] = {nullptr, nullptr};

// A selector's block: the 12-byte header, then the selector's own record.
#pragma pack(push, 1)
template <typename P> struct Block {
    // Packing puts the record at byte 12 with 8-byte pointers (4 + 8). Natural alignment would
    // move the pointer to byte 8 and the record to byte 16.
    uint32_t stamp = 0;
    void *caller = nullptr;
    P p{};
};
#pragma pack(pop)
static_assert(offsetof(Block<UsbGpioOpenDeviceParams>, p) == ZUVPLUGIN_PARAMS_HEADER_SIZE);

// The block is passed by address, so what a selector writes into its record, such as the next
// device ID, is read from the same block after the call.
template <typename P> ZUVErr callSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance, uint32_t selector,
                                          Block<P> &block) {
    return ZUVPlugInEngine_callPlugInSelector(engine, instance, selector, reinterpret_cast<ZUVPlugInParams *>(&block));
}

} // namespace

// ---- the shared part ----------------------------------------------------------------------------------------

namespace {

// A table in which input 0 is the one key.
PlayoutKeyMap inputZeroOn(uint32_t managerKey) {
    // The index is the manager key and the value is the input number, so the 0 stored below means
    // input 0, not an empty entry.
    PlayoutKeyMap map = PlayoutDevice::unmappedTable();
    map[managerKey] = 0;
    return map;
}

} // namespace

const PlayoutKeyMap &PlayoutGpiInDevice::defaultLiveMapping() {
    static const PlayoutKeyMap map = inputZeroOn(kManagerKeyPlayVideo1);
    return map;
}

const PlayoutKeyMap &PlayoutGpiInDevice::defaultPlayMapping() {
    static const PlayoutKeyMap map = inputZeroOn(kManagerKeyUnblockOrReschedule);
    return map;
}

PlayoutGpiInDevice::PlayoutGpiInDevice(Kind kind, ZUVPlugInEngine *engine)
    : kind_(kind), engine_(engine ? engine : &g_plugin_engine) {}

PlayoutGpiInDevice::~PlayoutGpiInDevice() {
    leaveSlot(); // a report on its way waits for this, and later ones find no device
    if (plugin_) ZUVPlugInEngine_freePlugInInstance(engine_, plugin_);
}

// The latest device of a kind wins: it replaces an earlier one, which then gets no more reports.
void PlayoutGpiInDevice::becomeCurrent() {
    std::lock_guard lock(slotMutex);
    currentDevice[kind_] = this;
}

// Clears the slot only while it still holds this device, so a device already replaced does not
// push out its successor. The base destructor's call after the derived one changes nothing for the
// same reason.
void PlayoutGpiInDevice::leaveSlot() {
    std::lock_guard lock(slotMutex);
    if (currentDevice[kind_] == this) currentDevice[kind_] = nullptr;
}

// The report runs with the lock held and the mutex is not recursive, so a report must not take or
// leave a slot, or destroy a GPI device, on the same thread: that would deadlock.
void PlayoutGpiInDevice::deliver(Kind kind, const std::function<void(PlayoutGpiInDevice &)> &report) {
    std::lock_guard lock(slotMutex);
    if (PlayoutGpiInDevice *device = currentDevice[kind]) report(*device);
}

// Keeps one instance per device, so loading a map again reuses it. After a failure plugin_ stays
// null and the next call tries again.
ZUVPlugInEntry *PlayoutGpiInDevice::createPlugIn(const char *name) {
    if (plugin_) return plugin_;
    ZUVPlugInEntry *instance = nullptr;
    if (ZUVPlugInEngine_createPlugInInstanceByName(engine_, name, &instance) != ZUVPLUGIN_NOERR) return nullptr;
    plugin_ = instance;
    return plugin_;
}

std::optional<zuv::Value> PlayoutGpiInDevice::setMapping(const PlayoutKeyMap &table, const std::string &customKey,
                                                         const zuv::UserDefaults &defaults) {
    // The map is loaded before the box opens, so the first report already finds it. The caller
    // gets the stored object whether or not the box opened.
    std::optional<zuv::Value> stored = PlayoutDevice::setMapping(table, customKey, defaults);
    openBox(stored);
    return stored;
}

// With a previous mask of 0b001 and new bits 0b110, input 0 goes up, then inputs 1 and 2 go down.
// The mask is replaced only after the reports, so a delegate that reads gpiGateMask during one
// still sees the old value. Bits above input 7 are stored but not reported.
int PlayoutGpiInDevice::reportInputs(uint32_t activeBits) {
    const uint32_t previous = gpiGateMask_;
    for (uint32_t input = 0; input < kInputCount; ++input) {
        const uint32_t bit = 1u << input;
        if ((activeBits & bit) != (previous & bit)) reportKey(input, (activeBits & bit) != 0);
    }
    gpiGateMask_ = activeBits;
    return 0;
}

// ---- the USB box --------------------------------------------------------------------------------------------

void PlayoutUsbGpioCallback(const UsbGpioPlugInCallbackRecord *record) {
    if (!record) return;
    // Only a USB device takes the USB box's slot.
    PlayoutGpiInDevice::deliver(PlayoutGpiInDevice::kUsbBox, [record](PlayoutGpiInDevice &device) {
        static_cast<PlayoutUsbGpioDevice &>(device).handleDataEvent(record);
    });
}

int PlayoutUsbGpioDevice::handleDataEvent(const UsbGpioPlugInCallbackRecord *record) {
    uint16_t inputs = 0;
    // A byte copy reads the field whatever its alignment in the record.
    std::memcpy(&inputs, reinterpret_cast<const uint8_t *>(record) + offsetof(UsbGpioPlugInCallbackRecord, m_input_value),
                sizeof inputs);
    return reportInputs(inputs);
}

PlayoutUsbGpioDevice::PlayoutUsbGpioDevice(ZUVPlugInEngine *engine) : PlayoutGpiInDevice(kUsbBox, engine) {}

bool PlayoutUsbGpioDevice::openBox(const std::optional<zuv::Value> &) {
    ZUVPlugInEntry *instance = createPlugIn("UsbGpioPlugIn");
    bool open = instance != nullptr;
    Block<UsbGpioNextDeviceIDParams> next;
    // Opening needs a device ID, which this selector supplies. If it fails, the slot is not taken
    // and no open is tried.
    if (open) open = callSelector(engine(), instance, kUsbGpioNextDeviceID, next) == ZUVPLUGIN_NOERR;
    if (open) {
        becomeCurrent(); // the box may report as soon as it is open
        Block<UsbGpioOpenDeviceParams> block;
        block.p.m_dev_id = next.p.m_dev_id;
        block.p.m_callback = PlayoutUsbGpioCallback;
        block.p.m_notify_mask = kNotifyAllInputs;
        open = callSelector(engine(), instance, kUsbGpioOpenDevice, block) == ZUVPLUGIN_NOERR;
    }
    ZUVCSLog(open ? "UsbGpio Up" : "UsbGpio Failed");
    return open;
}

// ---- the Ethernet box ---------------------------------------------------------------------------------------

void PlayoutEBoxCallback(GpioNetCallbackRecord *record) {
    if (!record) return;
    // Only an Ethernet device takes the Ethernet box's slot.
    PlayoutGpiInDevice::deliver(PlayoutGpiInDevice::kEthernetBox, [record](PlayoutGpiInDevice &device) {
        static_cast<PlayoutEBoxDevice &>(device).handleDataEvent(record);
    });
}

int PlayoutEBoxDevice::handleDataEvent(const GpioNetCallbackRecord *record) {
    uint32_t bits = 0;
    std::memcpy(&bits, reinterpret_cast<const uint8_t *>(record) + offsetof(GpioNetCallbackRecord, m_bitmap),
                sizeof bits);
    // 0xFFFFFFFE inverts to 1, so input 0 is active. All inputs at rest, 0xFFFFFFFF, give 0, which
    // equals the mask's starting value, so a first report of that kind sends no key.
    return reportInputs(~bits); // active low: an input at rest reads 1
}

PlayoutEBoxDevice::PlayoutEBoxDevice(ZUVPlugInEngine *engine) : PlayoutGpiInDevice(kEthernetBox, engine) {}

// The address and port come from the same stored object as the custom key map, beside its numbered
// entries. With no stored object, or no address string in it, the box is not opened, even though
// the plug-in instance is still created. A missing port is passed as 0.
bool PlayoutEBoxDevice::openBox(const std::optional<zuv::Value> &settings) {
    const zuv::Value *address = settings ? settings->find("deviceIP") : nullptr;
    const zuv::Value *port = settings ? settings->find("devicePort") : nullptr;
    const std::string host = address && address->string() ? *address->string() : std::string();
    ZUVPlugInEntry *instance = createPlugIn("GpioNetPlugIn");
    bool open = instance != nullptr && !host.empty();
    if (open) {
        // The lock is released again before the open call, so a report that arrives while the box
        // is opening can already be delivered.
        becomeCurrent();
        Block<GpioNetOpenParams> block;
        block.p.m_IPAddress = host.c_str();
        block.p.m_port = port ? int32_t(uint16_t(port->toInteger())) : 0;
        block.p.m_callback = PlayoutEBoxCallback;
        open = callSelector(engine(), instance, kGpioNetOpenDevice, block) == ZUVPLUGIN_NOERR;
    }
    ZUVCSLog(open ? "eBox Up" : "eBox Failed");
    return open;
}
