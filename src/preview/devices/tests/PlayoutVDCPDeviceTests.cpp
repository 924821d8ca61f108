// The VDCP device on a pseudo-terminal: the device opens the terminal side
// through the "Serial Port" plug-in and the test plays the automation
// controller on the other side. The show is a project client on the network
// tests' loopback channel, whose messages the tests read.
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "preview/devices/PlayoutVDCPDevice.h"
#include "core/tests/PlugInTestSupport.h"
#include "preview/devices/tests/VDCPTestSupport.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zuv::test;
using namespace modeltest;
using namespace vdcptest;
using namespace devicestest;

namespace {

// Plays the automation controller against a VDCP device and checks both its replies on the line
// and the messages it causes on the channel. A test puts items into the live folder, calls start()
// with the controller's path, and sends frames; ask() sends one and returns the reply. Keys the
// device raises go to the fixture's responder or to a watcher given to start(), and from there to
// the channel as track commands. Clips can only be found by name once they are in the live
// contents, so most tests build the items before they start the device.
class VDCPDeviceTest : public LiveShowTest {
  protected:
    VDCPDeviceTest() : LiveShowTest({"v0"}) {
        EXPECT_EQ(plugIns.loadBuilt({"SerialPort", "HostWatchPlugIn"}), ZUVPLUGIN_NOERR);
        receivedSinceLastCall(); // the client's log-in
    }
    // Ends the device before the line, the plug-ins and the responder it was given are destroyed.
    ~VDCPDeviceTest() override { device.reset(); }

    void start(const std::string &path, PlayoutKeyResponderProtocol *keys = nullptr) {
        // A device still held here would be destroyed only after the new one is built, so a test
        // that starts twice resets it in between.
        device = std::make_unique<PlayoutVDCPDevice>(path, 38400, 8, 1, true, true, keys ? keys : &responder, &show,
                                                     &plugIns.engine);
    }
    ZUVProjectPlay::Ptr item(const std::string &name, ZUVProjectResourceType type = ZUVProjectResourceMovie,
                             const ZUVProjectNode::Ptr &into = nullptr) {
        auto play = clip(name, 10, type);
        play->removeAttributeForKey(zuvNodeStartKey);
        // Movies go to v0 and other kinds to g0. Without a container given, the item lands in the
        // fixture's live folder.
        play->setAttribute(A::stringAttribute(type == ZUVProjectResourceMovie ? "v0" : "g0", 0), zuvNodeTrackKey);
        (into ? into : folder)->insertChildNode(play);
        return play;
    }
    void queue(const ZUVProjectNode::Ptr &play) {
        live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0"));
    }
    // The messages sent since the last call; inserts as "insert <name> ...".
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const std::string &message : receivedSinceLastCall()) {
            zuv::XMLNodePtr doc = zuv::parseXML(message);
            // Track commands do not parse as XML and are kept word for word, as is any document
            // that is not an insert.
            if (!doc || doc->name() != "requestInsert") {
                out.push_back(message);
                continue;
            }
            std::string text = "insert";
            for (const auto &entry : doc->children())
                if (entry->isElement())
                    if (const std::string *reference = entry->attribute("reference"))
                        if (auto node = live->contentsContainer()->findNodeWithId(*reference))
                            text += " " + node->name().value_or("?");
            // An entry whose item is not found in the live contents adds no name, so such an
            // insert reads just "insert".
            out.push_back(text);
        }
        return out;
    }

    PlayoutKeyResponder responder{&show, 0};
    EngineFixture plugIns;
    Controller controller{runMainUntil};
    // Declared last, so it is also the first member to be destroyed, ahead of those it uses.
    std::unique_ptr<PlayoutVDCPDevice> device;
};

} // namespace

TEST_F(VDCPDeviceTest, TheClipListIsWalkedFirstThenNextUntilItRunsOut) {
    item("alpha");
    item("logo", ZUVProjectResourceComposition); // not a movie: not listed
    item("beta");
    // A second folder, so the walk has to go on from one container to the next.
    auto second = ZUVProjectContainer::create();
    live->contentsContainer()->insertChildNode(second);
    item("a clip with a long name", ZUVProjectResourceMovie, second);
    start(controller.path());

    // The number in the reply is how many clips are still to come: three movies give 2, 1 and 0,
    // and the composition is not counted. A reply repeats the first command byte and sets the top
    // bit of the second, so 0x11 becomes 0x91.
    EXPECT_EQ(controller.ask(frame(0x30, 0x11)), idReply(0x30, 0x91, 2, shortID("alpha")));
    EXPECT_EQ(controller.ask(frame(0x30, 0x02)), idReply(0x30, 0x82, 1, shortID("beta")));
    // Short IDs hold eight characters, so the long name is cut to "a clip w".
    EXPECT_EQ(controller.ask(frame(0x30, 0x02)), idReply(0x30, 0x82, 0, shortID("a clip w")));
    const Bytes end = controller.ask(frame(0x30, 0x02));
    EXPECT_EQ(end, frame(0x30, 0x82, {0xFF, 0xFF}));
    // The second byte of a frame counts the two command bytes and the data: 2 + 2 = 4.
    EXPECT_EQ(end[1], 4);
    // with variable IDs the names go whole
    EXPECT_EQ(controller.ask(frame(0xB0, 0x11)), idReply(0xB0, 0x91, 2, varID("alpha")));
    EXPECT_EQ(controller.ask(frame(0xB0, 0x02)), idReply(0xB0, 0x82, 1, varID("beta")));
    EXPECT_EQ(controller.ask(frame(0xB0, 0x02)), idReply(0xB0, 0x82, 0, varID("a clip with a long name")));
}

TEST_F(VDCPDeviceTest, LongNamesInVariableIDRepliesStayInsideTheByteCountRange) {
    const std::string name(100, 'n');
    item(name);
    item("next");
    start(controller.path());
    const Bytes first = controller.ask(frame(0xB0, 0x11));
    // The byte count of 97 is made of 2 command bytes, 92 characters of the name and 3 bytes for
    // the remaining count and the name's length. The start byte, the count itself and the checksum
    // bring the frame to 100.
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first[1], 97);
    EXPECT_EQ(first, idReply(0xB0, 0x91, 1, varID(name.substr(0, 92))));
    EXPECT_EQ(vdcp_verifyChecksum(first.data()), 0);
}

TEST_F(VDCPDeviceTest, APlayCueLoadsAnUnscheduledClipAndOnlyAcknowledgesAScheduledOne) {
    item("alpha");
    auto beta = item("beta");
    // Only beta has a schedule entry, so its cue must be acknowledged without an insert, while
    // alpha's cue further down must send one.
    queue(beta);
    start(controller.path());
    EXPECT_EQ(controller.ask(frame(0x30, 0x05, {0x01})), frame(0x30, 0x85, {0x01, 0x01, 0x00}))
        << "right after start";
    // The same request gives another answer the second time: the start state 0x01, 0x00 is
    // reported once and then turns into 0x00, 0x01.
    EXPECT_EQ(controller.ask(frame(0x30, 0x05, {0x01})), frame(0x30, 0x85, {0x01, 0x00, 0x01}));

    EXPECT_EQ(controller.ask(frame(0x20, 0x24, shortID("beta"))), frame(0x20, kVDCPAck));
    EXPECT_EQ(controller.ask(frame(0x30, 0x05, {0x01})), frame(0x30, 0x85, {0x01, 0x00, 0x01}));
    EXPECT_EQ(sent(), std::vector<std::string>{}) << "nothing is inserted";

    EXPECT_EQ(controller.ask(frame(0xA0, 0x24, varID("alpha"))), frame(0xA0, kVDCPAck));
    // Loading the clip shows as 0x83 in status byte 1. By the status request after the preset it
    // is back to 0x00.
    EXPECT_EQ(controller.ask(frame(0x30, 0x05, {0x01})), frame(0x30, 0x85, {0x01, 0x83, 0x01}));
    EXPECT_EQ(sent(), std::vector<std::string>{"insert alpha"});

    // preset 0x22 sets status byte 2
    EXPECT_EQ(controller.ask(frame(0x20, 0x22, {0x07})), frame(0x20, kVDCPAck));
    EXPECT_EQ(controller.ask(frame(0x30, 0x05, {0x01})), frame(0x30, 0x85, {0x01, 0x00, 0x07}));
}

TEST_F(VDCPDeviceTest, ImmediatePlayIsAcknowledgedBeforeVideo1IsPlayed) {
    // A waiting entry on v0 and one behind it that went on air.
    auto next = item("beta");
    auto playing = item("alpha");
    queue(next);
    queue(playing);
    playing->setAttribute(A::timecodeAttribute(at("10:00:00:00"), 0), zuvNodeStartKey);
    // Looks at the line when the key comes: the acknowledgement must be there already.
    struct AckWatch : PlayoutKeyResponderProtocol {
        Controller *line;
        PlayoutKeyResponder *inner;
        // Atomic because the key arrives on another thread than the one that runs the test and
        // reads the counters.
        std::atomic<int> keysBeforeAck{0};
        std::atomic<int> keys{0};
        void keyDown(PlayoutKeySender *sender, uint32_t key) override {
            // Nothing to read on the controller's side means that the key overtook the
            // acknowledgement.
            if (!line->readable()) keysBeforeAck++;
            inner->keyDown(sender, key);
            // Counted after the inner call, so whoever waits for this number knows that the
            // responder already has the key.
            keys++;
        }
        void keyUp(PlayoutKeySender *sender, uint32_t key) override { inner->keyUp(sender, key); }
        void jogFrames(PlayoutKeySender *, int32_t) override {}
        void shuttleSpeed(PlayoutKeySender *, int32_t) override {}
    } watch;
    watch.line = &controller;
    watch.inner = &responder;
    start(controller.path(), &watch);

    auto messages = [&](size_t count) {
        // The responder sends from the main thread, so it has to run until the expected number of
        // messages has arrived; reading at once could come too early.
        EXPECT_TRUE(runMainUntil([&] { return channel.received.size() >= consumed + count; }));
        return sent();
    };
    // The line is left unread until the key came: the acknowledgement must wait on it then.
    auto keyAfter = [&](const Bytes &request, int keys) {
        controller.send(request);
        // Waits up to 1000 times 10 ms, about ten seconds, without reading the line, because
        // reading would take away the acknowledgement that the watcher looks for.
        for (int i = 0; i < 1000 && watch.keys.load() < keys; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(watch.keys.load(), keys);
        return controller.reply(false);
    };
    EXPECT_EQ(keyAfter(frame(0x10, 0x01), 1), frame(0x10, kVDCPAck));
    EXPECT_EQ(messages(2), (std::vector<std::string>{"playtrack v0", "skiptrack v0"}))
        << "Play Video 1 acts on every entry of v0";
    EXPECT_EQ(controller.ask(frame(0x10, 0x00)), frame(0x10, kVDCPAck));
    // The count of 2 also proves that the 0x00 before it raised no key: play was the first and
    // this skip the second.
    EXPECT_EQ(keyAfter(frame(0x10, 0x04), 2), frame(0x10, kVDCPAck));
    EXPECT_EQ(messages(1), std::vector<std::string>{"skiptrack v0"}) << "0x00 changes nothing; still skips video 1";
    EXPECT_EQ(watch.keysBeforeAck.load(), 0);
    // This is the first status request since the start, so the start value 0x01 is still there and
    // joins the 0x04 to make 0x05.
    EXPECT_EQ(controller.ask(frame(0x30, 0x05, {0x01})), frame(0x30, 0x85, {0x01, 0x05, 0x00}))
        << "the play added 0x04 to status byte 1";
}

TEST_F(VDCPDeviceTest, UnansweredFramesLeaveTheNextReplyToTheNextRequest) {
    HostLogCapture log;
    start(controller.path());
    Bytes bad = frame(0x30, 0x11);
    // Flips one bit of the last byte, the checksum, so the rest of the frame stays valid.
    bad.back() ^= 0x40;
    controller.send(frame(0x00, 0x0C));       // system command
    controller.send(bad);                     // bad checksum
    controller.send(frame(0x10, 0x07));       // an immediate command the device does not handle
    controller.send(frame(0x40, 0x01));       // a type the device does not handle
    // None of the four frames above may leave a reply on the line, or this request would read that
    // one instead of its own.
    EXPECT_EQ(controller.ask(frame(0x32, 0x01)), frame(0x32, 0x81)) << "the open-port reply comes first";
    // The log shows the high half of the first byte and then the command: 0x40, 0x01 reads "4 1".
    // It belongs to the last unanswered frame, so the lines of the earlier ones are looked up
    // after it.
    EXPECT_TRUE(runMainUntil([&] { return log.contains("VDCP CMD: 4 1"); }));
    for (const char *text : {"VDCP SYSTEM: 12", "CHKSUM ERR", "VDCP IMMEDIATE: 7", "Starting VDCP"})
        EXPECT_TRUE(log.contains(text)) << text;
}

TEST_F(VDCPDeviceTest, SizesPositionAndTheFixedSenseReply) {
    item("alpha"); // ten seconds
    start(controller.path());
    // Times go out as frames, seconds, minutes, hours, with decimal digits in each half byte: ten
    // seconds is 0x10 in the second place. An unknown name gives four zeros.
    EXPECT_EQ(controller.ask(frame(0x30, 0x14, shortID("alpha"))), frame(0x30, 0x94, {0x00, 0x10, 0x00, 0x00}));
    EXPECT_EQ(controller.ask(frame(0xB0, 0x14, varID("alpha"))), frame(0xB0, 0x94, {0x00, 0x10, 0x00, 0x00}));
    EXPECT_EQ(controller.ask(frame(0x30, 0x14, shortID("gamma"))), frame(0x30, 0x94, {0, 0, 0, 0}));
    EXPECT_EQ(controller.ask(frame(0x30, 0x16, shortID("any"))), frame(0x30, 0x96, {0x01, 0x00, 0x00}));
    EXPECT_EQ(controller.ask(frame(0x30, 0x06, {0x01})), frame(0x30, 0x86, {0x01, 0, 0, 0, 0}));
    // 1:02:03:24 must come back as 0x24, 0x03, 0x02, 0x01 after the echoed request byte 0x09.
    // Until a time is set, the position reads as zeros.
    device->setRemainingTime(*TC::timecodeWithHours(1, 2, 3, 24));
    EXPECT_EQ(controller.ask(frame(0x31, 0x06, {0x09})), frame(0x31, 0x86, {0x09, 0x24, 0x03, 0x02, 0x01}));
}

TEST_F(VDCPDeviceTest, APathThatIsNoSerialPortLeavesTheDeviceSilent) {
    HostLogCapture log;
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("plain"), "x"));
    start(folder.file("plain"));
    EXPECT_TRUE(log.contains("Failed to open serial port"));
    // The ready flag stays off when the port cannot be opened, although the device object exists
    // and can be released as usual.
    EXPECT_FALSE(g_vdcp_ready.load());
    EXPECT_TRUE(device->serialPluginInstance()) << "the plug-in exists, its port does not";
}

TEST_F(VDCPDeviceTest, ReleaseEndsTheThreadOnASilentOrVanishedLine) {
    HostLogCapture log;
    for (bool vanished : {false, true}) {
        SCOPED_TRACE(vanished ? "vanished" : "silent");
        // Each round gets its own line, because the hung-up one cannot serve again.
        Controller line(runMainUntil);
        start(line.path());
        ASSERT_TRUE(g_vdcp_ready.load());
        if (vanished) line.hangUp();
        // Gives the device's thread time to settle on the idle or closed line, so the release
        // meets it there and not during its start.
        runMainFor(0.3);
        const auto begin = std::chrono::steady_clock::now();
        device.reset();
        // The release waits for the thread, so this limit fails if the thread stays stuck on a
        // line that brings nothing.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
        EXPECT_FALSE(g_vdcp_ready.load());
    }
    EXPECT_TRUE(log.contains("Finishing VDCP"));
}
