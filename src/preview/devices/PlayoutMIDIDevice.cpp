/*
 * Connects to a MIDI device and turns its messages into manager keys and jog steps. Opening
 * creates a client and an input port and connects every source of the device to it; incoming
 * packets reach the static readProc(), which passes each to the virtual packetReceived(). The base
 * class ignores them, and the Mackie class decodes notes as keys and one controller as the jog
 * wheel.
 */
#include "preview/devices/PlayoutMIDIDevice.h"

using namespace zuv::midi;

PlayoutMIDIDevice::PlayoutMIDIDevice() = default;

PlayoutMIDIDevice::~PlayoutMIDIDevice() { dispose(); }

// The handles are zeroed, so a second call does nothing; reopening and the destructor both rely on
// that.
void PlayoutMIDIDevice::dispose() {
    if (client_) MIDIClientDispose(client_);
    client_ = 0;
    port_ = 0;
}

// Returns the first device whose name matches exactly, or 0. A device whose name cannot be read is
// passed over.
MIDIDeviceRef PlayoutMIDIDevice::findDeviceNamed(const std::string &name) {
    const size_t count = MIDIGetNumberOfDevices();
    for (size_t i = 0; i < count; ++i) {
        const MIDIDeviceRef device = MIDIGetDevice(i);
        std::string deviceName;
        if (MIDIObjectGetStringProperty(device, kMIDIPropertyName, &deviceName) == kMIDINoErr && deviceName == name)
            return device;
    }
    return 0;
}

void PlayoutMIDIDevice::createWithMIDIDeviceNamed(const std::string &name) {
    // With an unknown name nothing happens, and a connection already open stays as it is.
    if (MIDIDeviceRef device = findDeviceNamed(name)) createWithMIDIDevice(device, name);
}

void PlayoutMIDIDevice::createWithMIDIDevice(MIDIDeviceRef device, const std::string &name) {
    // Drops any earlier connection first, so one object has at most one client.
    dispose();
    if (MIDIClientCreate(name + "_client", nullptr, nullptr, &client_) != kMIDINoErr) {
        client_ = 0;
        return;
    }
    if (MIDIInputPortCreate(client_, name + "_port", &PlayoutMIDIDevice::readProc, nullptr, &port_) != kMIDINoErr) {
        // Releases the client that was already created, so a failed opening leaves both handles at
        // 0.
        dispose();
        return;
    }
    const size_t entities = MIDIDeviceGetNumberOfEntities(device);
    for (size_t e = 0; e < entities; ++e) {
        const MIDIEntityRef entity = MIDIDeviceGetEntity(device, e);
        const size_t sources = MIDIEntityGetNumberOfSources(entity);
        // this is passed along with each source, which is how the static readProc() finds its
        // object again.
        for (size_t s = 0; s < sources; ++s) MIDIPortConnectSource(port_, MIDIEntityGetSource(entity, s), this);
    }
}

void PlayoutMIDIDevice::packetReceived(const MIDIPacket &) {}

void PlayoutMIDIDevice::readProc(const MIDIPacketList &list, void *, void *srcConnRefCon) {
    auto *device = static_cast<PlayoutMIDIDevice *>(srcConnRefCon);
    if (!device) return;
    list.forEachPacket([device](const MIDIPacket &packet) { device->packetReceived(packet); });
}

// ---- the Mackie protocol ----------------------------------------------------------------------------------

namespace {
constexpr uint8_t kControlChange = 0xB0; // channel 1
constexpr uint8_t kNoteOn = 0x90;        // channel 1
constexpr uint8_t kJogWheel = 60;
} // namespace

// Each pair is a manager key and the note that triggers it: note 94 reports key 10.
const PlayoutKeyMap &PlayoutMIDIMackieDevice::defaultMackieMapping() {
    static const PlayoutKeyMap map = [] {
        PlayoutKeyMap m = unmappedTable();
        const std::pair<uint32_t, uint32_t> notes[] = {{0, 54}, {1, 55}, {2, 56},  {3, 58},  {4, 59},  {5, 60}, {6, 61},
                                                       {7, 70}, {8, 95}, {9, 91}, {10, 94}, {11, 93}, {12, 92}};
        for (auto [key, note] : notes) m[key] = note;
        return m;
    }();
    return map;
}

PlayoutMIDIMackieDevice::PlayoutMIDIMackieDevice() { setMapping(defaultMackieMapping()); }

void PlayoutMIDIMackieDevice::packetReceived(const MIDIPacket &packet) {
    if (packet.length < 3 || !packet.data) return;
    const uint8_t status = packet.data[0], data1 = packet.data[1], data2 = packet.data[2];
    if (status == kControlChange) {
        if (data1 != kJogWheel || !delegate()) return;
        // The low six bits are the number of steps and bit 0x40 the direction: 0x03 gives 3
        // frames, 0x43 gives -3.
        const int32_t steps = data2 & 0x3F;
        delegate()->jogFrames(this, (data2 & 0x40) ? -steps : steps);
    } else if (status == kNoteOn && packet.length == 3) {
        // Press and release both arrive as note-on, told apart by the velocity: 127 is down, 0 is
        // up, and values between are ignored.
        if (data2 == 127) reportKey(data1, true);
        else if (data2 == 0) reportKey(data1, false);
    }
}
