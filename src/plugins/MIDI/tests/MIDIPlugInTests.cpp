// The MIDI bundle loaded by the plug-in engine, over the MIDI layer's virtual
// back end (and its ALSA one where this machine has no sequencer).
#include "plugins/MIDI/MIDIPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/devices/ZUVMIDI.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>

using namespace zuv::test;
using namespace zuv::midi;

namespace {

// Runs each test on a fresh instance of the bundle over a virtual back end of its own. The helpers
// wrap one selector each, and open and send return the error instead of checking it, so that tests
// can expect failures. The back end records what was sent, which packetsSentTo reads back.
class MIDIPlugIn : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        // Comes before the instance is loaded, so that the plug-in finds the virtual devices from
        // its first call on.
        MIDISetBackend(backend);
        ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR);
        loadInstance({"MIDI"}, "MIDI");
    }
    void TearDown() override {
        // The base class finishes while the virtual back end is still installed, so what it
        // releases goes to the back end that the instance used.
        BuiltPlugInTest::TearDown();
        MIDISetBackend(nullptr);
        // The frame rate is shared by the whole process, and a test may leave it at 60.
        zuvCSTimecode_setFrameRate(ZUVCSFrameRate25);
    }
    uint32_t deviceCount() {
        SelectorBlock<MIDIDeviceParams> b;
        EXPECT_EQ(call(kMIDIGetDeviceCount, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_value);
    }
    // The name 'gdvn' answers for the index; "<none>" when it answers none.
    std::string deviceName(uint32_t index, ZUVErr expected = ZUVPLUGIN_NOERR) {
        SelectorBlock<MIDIDeviceParams> b;
        b.p.m_value = index;
        EXPECT_EQ(call(kMIDIGetDeviceName, b), expected);
        // In the packed struct m_name lies at offset 4, unaligned for a pointer, so it is copied
        // out before use.
        char *name = copyOf(b.p.m_name);
        const std::string text = name ? name : "<none>";
        // The text has been copied by now, and free accepts the null of a failed call.
        std::free(name);
        return text;
    }
    ZUVErr open(const char *name) {
        SelectorBlock<MIDIOpenDeviceParams> b;
        b.p.m_name = name;
        return call(kMIDIOpenDevice, b);
    }
    ZUVErr send(ZUVCSTimecodeValue timecode) {
        SelectorBlock<MIDISendTimecodeParams> b;
        b.p.m_timecode = timecode;
        return call(kMIDISendTimecode, b);
    }
    // The packets of every list sent to the destination, in order.
    std::vector<std::vector<uint8_t>> packetsSentTo(uint64_t destination) {
        std::vector<std::vector<uint8_t>> packets;
        // Flattens the lists, so two lists of one packet look the same as one list of two; a test
        // that cares has to count the lists itself.
        for (const MIDIPacketList &list : backend->sent(destination))
            list.forEachPacket([&](const MIDIPacket &p) { packets.emplace_back(p.data, p.data + p.length); });
        return packets;
    }

    // Made with each fixture object, so no device or sent message carries over from another test.
    std::shared_ptr<MIDIVirtualBackend> backend = std::make_shared<MIDIVirtualBackend>();
};

// The engine's form of a frame's timecode: frames since midnight in a value that is otherwise zero.
ZUVCSTimecodeValue engineTimecode(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    ZUVCSTimecodeValue fields = 0, value = 0;
    EXPECT_EQ(zuvCSTimecode_initWithTimecodeFields(&fields, hours, minutes, seconds, frames), ZUVPLUGIN_NOERR);
    uint32_t sinceMidnight = 0;
    zuvCSTimecode_getFramesSinceMidnight(&fields, &sinceMidnight);
    zuvCSTimecode_setFramesSinceMidnight(&value, sinceMidnight);
    return value;
}

} // namespace

TEST_F(MIDIPlugIn, DescribesItself) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "MIDI", &plugIn), ZUVPLUGIN_NOERR);
    // The sizes beside the selectors are those of the packed parameter structs, 4 + 8 for the
    // first two and 8 for the others.
    expectIdentity(&engine.engine, plugIn,
                   {"MIDI", "MIDI timecode output", ZUV_FOURCC('D', 'E', 'V', '_'), ZUV_FOURCC('M', 'I', 'D', 'I'), 0,
                    12, "8C4E36F4-741B-4865-9EAC-7D6D4442B211"},
                   {{kMIDIGetDeviceCount, 12}, {kMIDIGetDeviceName, 12}, {kMIDIOpenDevice, 8}, {kMIDISendTimecode, 8}});
}

TEST_F(MIDIPlugIn, ListsTheDevicesThatCanBeSentTo) {
    EXPECT_EQ(deviceCount(), 0u);
    backend->addDevice("Keyboard", 1);        // a source only
    backend->addDevice("Timecode Out", 0, 1); // a destination
    backend->addDevice("Interface", 2, 2);
    // The keyboard is left out, and the interface counts once in spite of its two destinations.
    EXPECT_EQ(deviceCount(), 2u);
    EXPECT_EQ(deviceName(0), "Timecode Out");
    EXPECT_EQ(deviceName(1), "Interface");
    EXPECT_EQ(deviceName(2, ZUVPLUGIN_PARAM_ERR), "<none>");
}

TEST_F(MIDIPlugIn, OnOneVirtualDeviceSendsAFullFrameTimecodeAt10Hours) {
    const uint64_t destination = backend->addDevice("Timecode Out", 0, 1).at(0);
    ASSERT_EQ(deviceCount(), 1u);
    const std::string name = deviceName(0);
    ASSERT_EQ(name, "Timecode Out");
    ASSERT_EQ(open(name.c_str()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(send(engineTimecode(10, 0, 0, 0)), ZUVPLUGIN_NOERR);
    // One call to send makes one packet list, which the flattened packets below could not show.
    ASSERT_EQ(backend->sent(destination).size(), 1u);
    EXPECT_EQ(packetsSentTo(destination),
              (std::vector<std::vector<uint8_t>>{{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x2A, 0x00, 0x00, 0x00, 0xF7}}));
}

TEST_F(MIDIPlugIn, CodesTheFrameRateInTheHoursByte) {
    struct Case {
        ZUVCSFrameRateIndex rate;
        uint32_t frames;
        uint8_t hours, frame; // as sent
    };
    // Each case uses the last frame of a second, where halving shows best: 49 at 50 becomes 24 and
    // 59 at 60 becomes 29. The hours byte is the rate code over 11 hours, so drop-frame gives (2
    // << 5) | 11 = 0x4B.
    const Case cases[] = {
        {ZUVCSFrameRate24, 23, 0x0B, 23},            {ZUVCSFrameRate25, 24, 0x2B, 24},
        {ZUVCSFrameRate2997DropFrame, 29, 0x4B, 29}, {ZUVCSFrameRate30, 29, 0x6B, 29},
        {ZUVCSFrameRate50, 49, 0x2B, 24},            {ZUVCSFrameRate60, 59, 0x6B, 29},
    };
    const uint64_t destination = backend->addDevice("Timecode Out", 0, 1).at(0);
    ASSERT_EQ(open("Timecode Out"), ZUVPLUGIN_NOERR);
    std::vector<std::vector<uint8_t>> expected;
    for (const Case &c : cases) {
        // The rate changes while the device stays open, which shows that it is read at each send.
        // It has to precede engineTimecode, which counts frames at the current rate.
        ASSERT_EQ(zuvCSTimecode_setFrameRate(c.rate), ZUVPLUGIN_NOERR);
        ASSERT_EQ(send(engineTimecode(11, 22, 33, c.frames)), ZUVPLUGIN_NOERR) << c.rate;
        expected.push_back({0xF0, 0x7F, 0x7F, 0x01, 0x01, c.hours, 22, 33, c.frame, 0xF7});
    }
    // Comparing everything at the end also proves the order and that no extra message was sent.
    EXPECT_EQ(packetsSentTo(destination), expected);
}

TEST_F(MIDIPlugIn, OpensOnlyADeviceWithADestinationAndSendsNothingBefore) {
    const uint64_t source = backend->addDevice("Keyboard", 1).at(0);
    const uint64_t destination = backend->addDevice("Timecode Out", 0, 1).at(0);
    // Nothing has been opened yet, so the destination in the locals is still 0.
    EXPECT_EQ(send(engineTimecode(10, 0, 0, 0)), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(open("Keyboard"), ZUVPLUGIN_DEVICE_OPEN_ERR);
    EXPECT_EQ(open("Nothing"), ZUVPLUGIN_DEVICE_OPEN_ERR);
    // A missing name is a parameter error, unlike a name that matches no device.
    EXPECT_EQ(open(nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(send(engineTimecode(10, 0, 0, 0)), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    // a failed open closes the device opened before
    ASSERT_EQ(open("Timecode Out"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(open("Nothing"), ZUVPLUGIN_DEVICE_OPEN_ERR);
    EXPECT_EQ(send(engineTimecode(10, 0, 0, 0)), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    // Refused sends must leave no trace at either endpoint, not just return an error.
    EXPECT_TRUE(backend->sent(destination).empty());
    EXPECT_TRUE(backend->sent(source).empty());
}

TEST_F(MIDIPlugIn, ListsNoDeviceWithoutASequencer) {
    // Without the virtual back end the layer falls back on the machine's own, so the result
    // depends on whether a sequencer is there; the test is skipped if one is.
    MIDISetBackend(nullptr);
    std::string why;
    if (MIDIALSASequencerAvailable(&why)) GTEST_SKIP() << "this machine has an ALSA sequencer";
    EXPECT_EQ(deviceCount(), 0u);
    EXPECT_EQ(deviceName(0, ZUVPLUGIN_PARAM_ERR), "<none>");
    EXPECT_EQ(open("Timecode Out"), ZUVPLUGIN_DEVICE_OPEN_ERR);
}

TEST_F(MIDIPlugIn, SendsTheTimecodeToASequencerClient) {
    MIDISetBackend(nullptr);
    std::string why;
    if (!MIDIALSASequencerAvailable(&why)) GTEST_SKIP() << why;
    // A sequencer client of this test with one writable port stands for the timecode reader.
    snd_seq_t *reader = nullptr;
    ASSERT_GE(snd_seq_open(&reader, "default", SND_SEQ_OPEN_INPUT, 0), 0);
    snd_seq_set_client_name(reader, "QuorvaneTestTimecode");
    // The port is writable by others, which makes it a destination from the plug-in's side.
    ASSERT_GE(snd_seq_create_simple_port(reader, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION),
              0);
    std::vector<std::string> names;
    for (uint32_t i = 0, count = deviceCount(); i < count; ++i) names.push_back(deviceName(i));
    // Looked up by name, since the machine may list other devices in any order.
    EXPECT_NE(std::find(names.begin(), names.end(), "QuorvaneTestTimecode"), names.end());
    ASSERT_EQ(open("QuorvaneTestTimecode"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(send(engineTimecode(10, 0, 0, 0)), ZUVPLUGIN_NOERR);

    std::vector<pollfd> fds(size_t(snd_seq_poll_descriptors_count(reader, POLLIN)));
    snd_seq_poll_descriptors(reader, fds.data(), unsigned(fds.size()), POLLIN);
    // Delivery is asynchronous, and the reader was opened in blocking mode, so reading at once
    // could hang the test. Waiting at most 10 seconds turns a lost message into a failure.
    ASSERT_GT(poll(fds.data(), fds.size(), 10000), 0) << "nothing arrived";
    snd_seq_event_t *event = nullptr;
    ASSERT_GE(snd_seq_event_input(reader, &event), 0);
    // Has to hold before data.ext is read, as that member of the event's union is meant for
    // variable-length events such as this one.
    ASSERT_EQ(event->type, SND_SEQ_EVENT_SYSEX);
    const auto *bytes = static_cast<const uint8_t *>(event->data.ext.ptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + event->data.ext.len),
              (std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x2A, 0x00, 0x00, 0x00, 0xF7}));
    snd_seq_close(reader);
}
