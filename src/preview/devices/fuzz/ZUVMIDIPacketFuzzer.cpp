// Feeds arbitrary bytes as one MIDI packet list to the Mackie device: the
// walk over the packets must stay inside the bytes, and every report the
// decoder makes must name a manager key or a jog step it can hold.
#include "preview/devices/PlayoutMIDIDevice.h"

#include <cstdlib>

namespace {

struct CheckingResponder : PlayoutKeyResponderProtocol {
    void keyDown(PlayoutKeySender *, uint32_t key) override { check(key < kManagerKeyCount); }
    void keyUp(PlayoutKeySender *, uint32_t key) override { check(key < kManagerKeyCount); }
    void jogFrames(PlayoutKeySender *, int32_t frames) override { check(frames >= -0x3F && frames <= 0x3F); }
    void shuttleSpeed(PlayoutKeySender *, int32_t) override { check(false); }
    static void check(bool holds) {
        if (!holds) std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const zuv::midi::MIDIPacketList list(std::vector<uint8_t>(data, data + size));
    CheckingResponder responder;
    PlayoutMIDIMackieDevice device;
    device.setDelegate(&responder);
    const uint8_t *begin = list.bytes().data(), *end = begin + list.bytes().size();
    list.forEachPacket([&](const zuv::midi::MIDIPacket &packet) {
        CheckingResponder::check(packet.length == 0 || (packet.data >= begin && packet.data + packet.length <= end));
        device.packetReceived(packet);
    });
    return 0;
}
