// Key maps, the keyboard's modifier keys, and the MIDI devices through the
// virtual MIDI backend and, where this machine has one, the ALSA sequencer.
#include "preview/devices/tests/DevicesTestSupport.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "preview/devices/PlayoutKeyboardDevice.h"
#include "preview/devices/PlayoutMIDIDevice.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVValue.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <thread>

using namespace devicestest;
using namespace zuv::midi;

namespace {

// ---- key maps ----------------------------------------------------------------------------------------------

class KeyMaps : public ::testing::Test {
  protected:
    // Declared before the defaults because their file path comes from it; members are destroyed in
    // reverse, so the folder also outlives the defaults that use it.
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults{"devices", folder.file("devices.plist")};
    PlayoutKeyboardDevice device;
};

TEST_F(KeyMaps, ADefaultTableMapsItsCodesAndDropsTheRest) {
    // Nothing is stored under "keyboardMapping" in this fresh defaults file, so the table passed
    // in applies.
    device.setMapping(PlayoutKeyboardDevice::defaultLiveMapping(), "keyboardMapping", defaults);
    // Load is the Command code, the Ctrl key; the Control code (the Super key) is no key.
    EXPECT_EQ(device.mapKeyToManagerKey(kPlayoutKeyCodeCommand), uint32_t(kManagerKeyLoad));
    EXPECT_EQ(device.mapKeyToManagerKey(kPlayoutKeyCodeF3), 4u);
    EXPECT_EQ(device.mapKeyToManagerKey(kPlayoutKeyCodeControl), uint32_t(kManagerKeyNone));
    // Keys without a code hold this same value in the table, so a plain search would stop at the
    // first unmapped key; the lookup has to answer none instead.
    EXPECT_EQ(device.mapKeyToManagerKey(kPlayoutKeyUnmapped), uint32_t(kManagerKeyNone));
}

TEST_F(KeyMaps, AStoredMapReplacesTheTableEntirely) {
    // Numbers and numeric strings are codes; anything else leaves the key unmapped.
    defaults.set("keyboardMapping", zuv::Value(zuv::Value::Dictionary{
                                        {"2", zuv::Value(int64_t(7))}, {"3", zuv::Value("121")}, {"4", zuv::Value("F4")}}));
    // The live table is passed as the fallback on purpose: if stored entries were merged into it,
    // the loop below would find its codes at keys the dictionary leaves out.
    ASSERT_TRUE(device.setMapping(PlayoutKeyboardDevice::defaultLiveMapping(), "keyboardMapping", defaults));
    for (uint32_t key = 0; key < kManagerKeyCount; ++key) {
        // "2" holds the number 7 and "3" the string "121", read as 121. "4" holds "F4", which is
        // no number, so key 4 ends up unmapped just like the keys missing from the dictionary.
        const uint32_t expected = key == 2 ? 7u : key == 3 ? 121u : kPlayoutKeyUnmapped;
        EXPECT_EQ(device.keyMap()[key], expected) << key;
    }
    EXPECT_EQ(device.mapKeyToManagerKey(kPlayoutKeyCodeCommand), uint32_t(kManagerKeyNone)); // the default's Load
}

TEST_F(KeyMaps, TwoKeysOnOneCodeGiveTheLowerKey) {
    PlayoutKeyMap table = PlayoutDevice::unmappedTable();
    // The higher key is written first, so the 5 expected below shows that position in the table
    // decides, not the order of assignment.
    table[20] = 42;
    table[5] = 42;
    device.setMapping(table);
    EXPECT_EQ(device.mapKeyToManagerKey(42), 5u);
}

// ---- the keyboard ------------------------------------------------------------------------------------------

// A keyboard with the live table, reporting to its recorder.
struct LiveKeyboard {
    LiveKeyboard() {
        device.setMapping(PlayoutKeyboardDevice::defaultLiveMapping());
        device.setDelegate(&keys);
    }
    // The recorder is declared before the device, so it is destroyed after it and the device's
    // delegate pointer stays valid for the device's whole life.
    RecordingKeys keys;
    PlayoutKeyboardDevice device;
};

TEST(Keyboard, ModifierKeysAreTheLoadAndOnAirKeys) {
    struct Case {
        const char *name;
        std::vector<uint32_t> flagChanges;
        std::vector<std::string> reports;
    };
    const uint32_t control = kPlayoutModifierControl, option = kPlayoutModifierOption,
                   command = kPlayoutModifierCommand, shift = kPlayoutModifierShift;
    // Each flag value is the complete modifier state after a change, not a difference; the device
    // compares it with the state before. So {command | option, 0} is two presses followed by two
    // releases, both in key order. The last case ends with command still held, which is why it has
    // no "up 0".
    const Case cases[] = {
        {"command (Ctrl) pressed and released", {command, 0}, {"down 0", "up 0"}},
        {"control (Super) is unmapped", {control, 0}, {}},
        {"command and option in one change: command first", {command | option, 0}, {"down 0", "down 1", "up 0", "up 1"}},
        {"shift beside a held command changes nothing", {command, command | shift, command}, {"down 0"}},
    };
    for (const Case &c : cases) {
        // A new keyboard for each case, since a case may end with a modifier held and the next one
        // must start from no flags.
        LiveKeyboard keyboard;
        for (uint32_t flags : c.flagChanges) keyboard.device.flagsChanged(flags);
        EXPECT_EQ(keyboard.keys.taken(), c.reports) << c.name;
    }
}

TEST(Keyboard, KeysReportByTheirCodeAndRepeatsAreFurtherKeyDowns) {
    LiveKeyboard keyboard;
    RecordingKeys &keys = keyboard.keys;
    PlayoutKeyboardDevice &device = keyboard.device;
    device.keyDown(kPlayoutKeyCodeF1);
    // No key-up comes between the two presses, yet the second is reported as well: the device does
    // not filter repeats.
    device.keyDown(kPlayoutKeyCodeF1);
    device.keyUp(kPlayoutKeyCodeF1);
    device.keyDown(0); // "a": unmapped
    // The map is replaced between presses, and the same F1 code that gave key 2 now gives key 27,
    // so the code is looked up at the time of the press.
    device.setMapping(PlayoutKeyboardDevice::defaultLiveVideoOnlyMapping());
    device.keyDown(kPlayoutKeyCodeF1);
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 2", "down 2", "up 2", "down 27"}));
}

TEST(Keyboard, AnotherKeyWithAHeldLoadOrOnAirSpendsItAndATrackKeyDoesNot) {
    struct Case {
        const char *name;
        uint32_t held;
        uint32_t key;
        std::vector<std::string> reports;
    };
    // "used" comes between the held key's down and up, so whoever gets the reports knows before
    // the release that the key took part in a shortcut. F1 is mapped to key 2, so with Ctrl it
    // reports its own "down 2" and Load stays unspent; there is no "up 2" because the test sends
    // no key-up. Shift and Super stand for no manager key, so nothing is reported at all.
    const Case cases[] = {
        {"Ctrl+S, a shortcut", kPlayoutModifierCommand, 1, {"down 0", "used", "up 0"}},
        {"Alt+F, a menu's letter", kPlayoutModifierOption, 3, {"down 1", "used", "up 1"}},
        {"Ctrl+F1, Load with a track key", kPlayoutModifierCommand, kPlayoutKeyCodeF1, {"down 0", "down 2", "up 0"}},
        {"Shift+S, no held key", kPlayoutModifierShift, 1, {}},
        {"Super+S, Super is no key", kPlayoutModifierControl, 1, {}},
    };
    for (const Case &c : cases) {
        LiveKeyboard keyboard;
        keyboard.device.flagsChanged(c.held);
        keyboard.device.keyDown(c.key);
        keyboard.device.flagsChanged(0);
        EXPECT_EQ(keyboard.keys.taken(), c.reports) << c.name;
    }
}

TEST(Keyboard, HeldKeysReleasedForTheWindowAreLetGoAsUsed) {
    LiveKeyboard keyboard;
    RecordingKeys &keys = keyboard.keys;
    PlayoutKeyboardDevice &device = keyboard.device;
    device.flagsChanged(kPlayoutModifierCommand | kPlayoutModifierShift);
    // No flag change tells the device that the keys went up; it makes the release itself and puts
    // "used" before "up 0", as if another key had been pressed with Load.
    device.releaseHeldKeys();
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 0", "used", "up 0"}));
    // Shift is cleared too, although it has no manager key; a flag left behind would make the next
    // flag change be compared with a stale state.
    EXPECT_EQ(device.modifierFlags(), 0u);
    // Only Shift held: no manager key to spend.
    device.flagsChanged(kPlayoutModifierShift);
    device.releaseHeldKeys();
    EXPECT_EQ(keys.taken(), std::vector<std::string>{});
}

// ---- MIDI through the virtual backend ------------------------------------------------------------------------

class VirtualMIDI : public ::testing::Test {
  protected:
    // The backend is set for the whole process and must be in place before a test opens a device.
    // "FireOne" is added first and so is device 0; the address of its one source is kept for
    // pushing.
    VirtualMIDI() {
        MIDISetBackend(backend);
        source = backend->addDevice("FireOne", 1).front();
        backend->addDevice("Other", 2);
    }
    // Without this the next test in the process would still find this fixture's devices.
    ~VirtualMIDI() override { MIDISetBackend(nullptr); }

    // Pushes the list from a thread of its own, as a MIDI reading thread would.
    void pushFromThread(const MIDIPacketList &list) {
        // The join makes the push finish before the helper returns. The list can therefore be
        // captured by reference, and tests can read what a device recorded straight away, without
        // waiting or locking.
        std::thread([&] { backend->push(source, list); }).join();
    }
    static MIDIPacketList message(std::vector<uint8_t> bytes) { return MIDIPacketList::withPackets({bytes}); }

    std::shared_ptr<MIDIVirtualBackend> backend = std::make_shared<MIDIVirtualBackend>();
    uint64_t source = 0;
};

// Copies the bytes of each packet, as the packet itself holds only a pointer and a length. The
// vector has no lock: it is filled on the pushing thread and read after that thread has been
// joined.
struct RecordingMIDIDevice : PlayoutMIDIDevice {
    std::vector<std::vector<uint8_t>> packets;
    void packetReceived(const MIDIPacket &packet) override {
        packets.emplace_back(packet.data, packet.data + packet.length);
    }
};

TEST_F(VirtualMIDI, DevicesAreFoundByNameAndOpenedWithEverySource) {
    ASSERT_EQ(MIDIGetNumberOfDevices(), 2u);
    EXPECT_EQ(PlayoutMIDIDevice::findDeviceNamed("FireOne"), MIDIGetDevice(0));
    // Zero is the answer for no such device, and opening by a missing name likewise leaves the
    // client at zero, which is how callers tell that a device is not open.
    EXPECT_EQ(PlayoutMIDIDevice::findDeviceNamed("Missing"), 0u);

    RecordingMIDIDevice idle;
    idle.createWithMIDIDeviceNamed("Missing");
    EXPECT_EQ(idle.client(), 0u);

    RecordingMIDIDevice device;
    device.createWithMIDIDeviceNamed("FireOne");
    ASSERT_NE(device.client(), 0u);
    // Three packets of different lengths in one list all arrive, whole and in order.
    const std::vector<std::vector<uint8_t>> packets = {{0x90, 94, 127}, {0xF0, 0x00, 0x00, 0x66, 0x14, 0xF7}, {0xFE}};
    pushFromThread(MIDIPacketList::withPackets(packets));
    EXPECT_EQ(device.packets, packets);
}

TEST_F(VirtualMIDI, ADisposedDeviceHearsNothing) {
    auto device = std::make_unique<RecordingMIDIDevice>();
    device->createWithMIDIDeviceNamed("FireOne");
    // The push below goes to the source this device was listening to, so a connection that
    // outlived it would call into a destroyed object. The second device listens to "Other" and
    // must not get FireOne's packet either.
    device.reset();
    RecordingMIDIDevice later;
    later.createWithMIDIDeviceNamed("Other");
    pushFromThread(message({0x90, 94, 127}));
    EXPECT_TRUE(later.packets.empty());
}

TEST_F(VirtualMIDI, AnOutputPortSendsToDestinationsOnly) {
    const std::vector<uint64_t> addresses = backend->addDevice("Timecode Out", 1, 1); // its source, its destination
    ASSERT_EQ(MIDIGetNumberOfDevices(), 3u);
    const MIDIEntityRef entity = MIDIDeviceGetEntity(MIDIGetDevice(2), 0);
    ASSERT_EQ(MIDIEntityGetNumberOfDestinations(entity), 1u);
    const MIDIEndpointRef destination = MIDIEntityGetDestination(entity, 0), source = MIDIEntityGetSource(entity, 0);
    std::string name;
    ASSERT_EQ(MIDIObjectGetStringProperty(destination, kMIDIPropertyName, &name), kMIDINoErr);
    EXPECT_EQ(name, "Timecode Out destination 1");
    // The only destination has index 0; an index past the end gives 0 and not an error code.
    EXPECT_EQ(MIDIEntityGetDestination(entity, 1), 0u);

    MIDIClientRef client = 0;
    MIDIPortRef output = 0, input = 0;
    ASSERT_EQ(MIDIClientCreate("test", nullptr, nullptr, &client), kMIDINoErr);
    ASSERT_EQ(MIDIOutputPortCreate(client, "out", &output), kMIDINoErr);
    // The callback is empty because this port receives nothing here; it exists to be the wrong
    // kind of port for sending.
    ASSERT_EQ(MIDIInputPortCreate(client, "in", [](const MIDIPacketList &, void *, void *) {}, nullptr, &input),
              kMIDINoErr);
    // One valid pairing, then the ways to get it wrong. A port of the wrong direction gives
    // kMIDIInvalidPort, and an endpoint of the wrong direction gives kMIDIUnknownEndpoint, for
    // sending and connecting alike.
    EXPECT_EQ(MIDISend(output, destination, message({0xFA})), kMIDINoErr);
    EXPECT_EQ(MIDISend(output, source, message({0xFB})), kMIDIUnknownEndpoint);
    EXPECT_EQ(MIDISend(input, destination, message({0xFC})), kMIDIInvalidPort);
    EXPECT_EQ(MIDIPortConnectSource(input, destination, nullptr), kMIDIUnknownEndpoint);
    EXPECT_EQ(MIDIPortConnectSource(output, source, nullptr), kMIDIInvalidPort);
    // A size of one shows that the refused sends left no trace at the destination; the bytes then
    // show that it was the 0xFA message that got through.
    ASSERT_EQ(backend->sent(addresses[1]).size(), 1u);
    EXPECT_EQ(backend->sent(addresses[1])[0].bytes(), message({0xFA}).bytes());
    // Disposing the client takes its ports with it: the send that worked above now fails on the
    // port, and the destination's count stays at one.
    ASSERT_EQ(MIDIClientDispose(client), kMIDINoErr);
    EXPECT_EQ(MIDISend(output, destination, message({0xFA})), kMIDIInvalidPort);
    EXPECT_EQ(backend->sent(addresses[1]).size(), 1u);
}

TEST_F(VirtualMIDI, TheMackieDecoderReportsJogStepsAndButtons) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<std::string> reports;
    };
    // In the jog value 0x40 marks the backward direction and the low bits count the steps, so 0x41
    // is one step back and 0x05 five forward. For the play note 94, value 127 is a press and 0 a
    // release, while 64 gives no report.
    const Case cases[] = {
        {{0xB0, 60, 0x41}, {"jog -1"}},
        {{0xB0, 60, 0x05}, {"jog 5"}},
        {{0xB0, 61, 0x05}, {}},              // another control
        {{0xB1, 60, 0x05}, {}},              // another channel
        {{0x90, 94, 127}, {"down 10"}},      // play
        {{0x90, 94, 64}, {}},                // neither pressed nor released
        {{0x90, 94, 0}, {"up 10"}},
        {{0x90, 54, 127, 0x90}, {}},         // a note message is exactly three bytes
        {{0x90, 57, 127}, {}},               // an unmapped note
        {{0x90, 94}, {}},                    // too short
    };
    RecordingKeys keys;
    PlayoutMIDIMackieDevice device;
    device.setDelegate(&keys);
    device.createWithMIDIDeviceNamed("FireOne");
    ASSERT_NE(device.client(), 0u);
    // One device serves all the cases, and the recorder is emptied after each, so a report that
    // came from a message meant to be ignored shows up in that message's own case.
    for (const Case &c : cases) {
        pushFromThread(message(c.bytes));
        EXPECT_EQ(keys.taken(), c.reports) << testing::PrintToString(c.bytes);
    }
}

TEST_F(VirtualMIDI, AMackiePlayButtonStartsThePreviewThroughTheResponder) {
    // The order of these three matters: the device is destroyed first, then the responder it
    // reports to, then the preview the responder drives.
    RecordingPreview preview;
    PlayoutKeyResponder responder(nullptr, 0);
    responder.setPreview(&preview);
    PlayoutMIDIMackieDevice device;
    device.setDelegate(&responder);
    device.createWithMIDIDeviceNamed("FireOne");
    pushFromThread(message({0x90, 94, 127}));
    pushFromThread(message({0x90, 94, 64}));
    // The button arrives on the pushing thread, but the responder's call to the preview is only
    // seen once the main loop runs, so the loop has to be run here.
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return !preview.calls.empty(); }));
    // Keeps the main loop going a little longer, so that a second call, for instance from the 64
    // message, would be recorded before the comparison.
    zuv::test::runMainFor(0.02);
    EXPECT_EQ(preview.calls, (std::vector<std::string>{"speed 1"}));
}

// ---- packet lists ------------------------------------------------------------------------------------------

TEST(MIDIPacketLists, AListThatRunsPastItsEndIsCutAtTheLastWholePacket) {
    // The list starts with a four-byte packet count; a packet's length field lies eight bytes into
    // the packet. The damaged copies below are made by changing bytes at these offsets.
    const std::vector<uint8_t> whole = MIDIPacketList::withPackets({{1, 2, 3}, {4, 5}, {6}}).bytes();
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        size_t packets;
    };
    std::vector<uint8_t> shortLast(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> moreStated = whole;
    moreStated[0] = 9;
    std::vector<uint8_t> longLength = whole;
    longLength[4 + 8] = 200; // the first packet claims 200 bytes
    // The stated count is only an upper limit: with 9 stated and three held, three are visited.
    // The overlong length is in the first packet, and the next packet can't be found without it,
    // so nothing is visited. Two bytes are too few even for the count.
    const Case cases[] = {{"whole", whole, 3},
                          {"last packet short", shortLast, 2},
                          {"more packets stated than held", moreStated, 3},
                          {"a length past the end", longLength, 0},
                          {"no count", {1, 0}, 0},
                          {"empty", {}, 0}};
    for (const Case &c : cases) {
        std::vector<size_t> lengths;
        // The returned number and the calls to the visitor are checked separately, so a packet
        // that was counted but not handed over would fail.
        const size_t visited =
            MIDIPacketList(c.bytes).forEachPacket([&](const MIDIPacket &p) { lengths.push_back(p.length); });
        EXPECT_EQ(visited, c.packets) << c.name;
        EXPECT_EQ(lengths.size(), c.packets) << c.name;
    }
}

// ---- MIDI through the ALSA sequencer ----------------------------------------------------------------------------

TEST(ALSAMIDI, ANoteFromASequencerClientReachesTheMackieDevice) {
    std::string why;
    // A machine without a usable sequencer skips the test and reports the reason instead of
    // failing.
    if (!MIDIALSASequencerAvailable(&why)) GTEST_SKIP() << why;
    // With no backend set, the MIDI calls go to the ALSA sequencer; a virtual backend still in
    // place would hide the client made below.
    MIDISetBackend(nullptr);
    // A sequencer client of this test with one readable port stands for the controller.
    snd_seq_t *controller = nullptr;
    ASSERT_GE(snd_seq_open(&controller, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    snd_seq_set_client_name(controller, "QuorvaneTestController");
    // The two read capabilities let another client subscribe to this port; without them the device
    // could not connect to it as a source.
    const int port = snd_seq_create_simple_port(controller, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);
    {
        // The inner block destroys the device, and with it its connection, before the controller's
        // sequencer handle is closed.
        RecordingKeys keys;
        PlayoutMIDIMackieDevice device;
        device.setDelegate(&keys);
        device.createWithMIDIDeviceNamed("QuorvaneTestController");
        ASSERT_NE(device.client(), 0u);
        snd_seq_event_t event;
        // Clearing comes first because it zeroes the whole event. The note then goes to the port's
        // subscribers, directly and not through a queue, so the device must have connected before
        // it is sent.
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, port);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_noteon(&event, 0, 94, 127);
        // Direct output bypasses the client's output buffer, so no drain call is needed.
        ASSERT_GE(snd_seq_event_output_direct(controller, &event), 0);
        // The note comes in on another thread at an unknown time, so the test polls, and takes the
        // recorder's mutex to look at the list while that thread may be adding to it.
        EXPECT_TRUE(zuv::test::runMainUntil([&] {
            std::lock_guard lock(keys.mutex);
            return !keys.reports.empty();
        }));
        EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 10"}));
    }
    snd_seq_close(controller);
}

} // namespace
