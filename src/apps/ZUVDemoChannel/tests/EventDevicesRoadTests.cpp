// The event scripts' devices on air: a real Dravik and Cendro, a channel
// whose events document names a router (a simulated Videohub, the router
// maker's simulated kit inside Cendro, which reports its routing in a status
// file; or a router of a serial protocol behind a serial device server, a TCP
// peer of the test) and a network GPI box (a TCP peer of the test), and a
// playlist whose second clip starts with a device-event preset: a router
// event and a GPI pulse. The route and the pulse must reach the devices as
// that clip's first frame goes to the simulated card; the card's own frame
// numbers measure how close.
#include "core/testsupport/FakeTcpPeer.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "preview/deviceevents/ZUVEventDevice.h"
#include "preview/deviceevents/ZUVEventDeviceContext.h"
#include "platform/devices/testsupport/ZUVSimulatedDeviceKits.h"

#include <atomic>
#include <thread>

using namespace zuv::demo;
using namespace zuv::demo::test;

namespace {

constexpr const char *kVideohubAddress = "127.0.0.1";

// The picture's frame index from its bars, -1 when unclear.
int pictureIndex(const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
    if (header.height <= 0) return -1;
    const size_t row = pixels.size() / size_t(header.height);
    return header.codec == 0x32767579
               ? zuv::media::test::frameIndexOf2vuy(pixels.data(), row, header.width, header.height)
               : zuv::media::test::frameIndexOfARGB(pixels.data(), row, header.width, header.height);
}

// Follows the card's frame numbers and finds the one at which the second of
// two clips (each showing its frame index) began: where the pictures' index
// falls back after the first clip's last frames. A first frame of the clip
// that the card did not show is counted back from the first one it showed.
class CardWatch {
  public:
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            const int picture = pictureIndex(header, pixels);
            if (picture >= kClipFrames - 10) nearEndOfFirst_ = true;
            if (nearEndOfFirst_ && secondClipStart_ < 0 && picture >= 0 && picture < kClipFrames / 2)
                secondClipStart_ = int64_t(header.index) - picture;
            latest_ = header.index;
        };
    }
    int64_t latestFrame() const { return latest_; }
    int64_t secondClipStart() const { return secondClipStart_; }

  private:
    bool nearEndOfFirst_ = false; // the reading thread's
    std::atomic<int64_t> latest_{-1};
    std::atomic<int64_t> secondClipStart_{-1};
};

using Bytes = zuv::test::FakeTcpPeer::Bytes;

// What a device took: the message, the card's frame at that moment, and what
// the Videohub's status said then.
struct DeviceMessage {
    Bytes bytes;
    int64_t cardFrame = -1;
    std::string routing;
};

// A device on loopback that takes one connection and reads messages of one
// size, answering each with the reply its protocol gives (none when empty).
class SimulatedTcpDevice {
  public:
    using Reply = std::function<Bytes(const Bytes &)>;
    SimulatedTcpDevice(size_t messageSize, std::function<DeviceMessage(Bytes)> onMessage, Reply reply = {})
        : messageSize_(messageSize), onMessage_(std::move(onMessage)), reply_(std::move(reply)) {
        thread_ = std::thread([this] { run(); });
    }
    ~SimulatedTcpDevice() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return peer_.port(); }
    std::vector<DeviceMessage> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

  private:
    void run() {
        while (!stop_ && !peer_.accept(std::chrono::milliseconds(200))) {
        }
        Bytes message;
        while (!stop_) {
            const Bytes got = peer_.receive(messageSize_ - message.size(), std::chrono::milliseconds(100));
            message.insert(message.end(), got.begin(), got.end());
            if (message.size() < messageSize_) continue;
            const Bytes answer = reply_ ? reply_(message) : Bytes{};
            DeviceMessage taken = onMessage_(std::move(message));
            message.clear();
            if (!answer.empty()) peer_.send(answer);
            std::lock_guard lock(mutex_);
            messages_.push_back(std::move(taken));
        }
    }

    zuv::test::FakeTcpPeer peer_;
    size_t messageSize_;
    std::function<DeviceMessage(Bytes)> onMessage_;
    Reply reply_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<DeviceMessage> messages_;
    std::thread thread_;
};

// The outputs of a network GPI box's 7-byte output message (0xFF 0x00 0x00
// 0x04 and the 24 outputs, low byte first), or -1 for another message.
int64_t outputsOf(const DeviceMessage &message) {
    const Bytes &b = message.bytes;
    if (b.size() != 7 || b[0] != 0xFF || b[3] != 0x04) return -1;
    return int64_t(b[4]) | int64_t(b[5]) << 8 | int64_t(b[6]) << 16;
}

size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class EventDevicesRoadTest : public ChannelRoadTest {
  protected:
    void SetUp() override {
        ChannelRoadTest::SetUp();
        zuv::devices::test::installVideohubAPI();
        routerStatus = folder.file("videohub-status");
        simulatedDevices["Videohubs"] = zuv::Value::Array{zuv::Value::Dictionary{
            {"Address", kVideohubAddress}, {"Inputs", 16}, {"Outputs", 16}, {"Status", routerStatus}}};
        box = std::make_unique<SimulatedTcpDevice>(7, taking());
    }
    void TearDown() override {
        ChannelRoadTest::TearDown();
        counters.clear();
        box.reset();
    }

    // What a simulated device records of each message it takes.
    std::function<DeviceMessage(Bytes)> taking() {
        return [this](Bytes bytes) {
            return DeviceMessage{std::move(bytes), card.latestFrame(), zuv::test::readFile(routerStatus)};
        };
    }

    // The box's pulse on output 2 (bit 1): low, high, low, nothing else
    // touched, each within two frames of the second clip's first frame on the
    // card, by the card's own frame numbers.
    void expectThePulseOnAir(const std::vector<DeviceMessage> &messages) {
        ASSERT_EQ(messages.size(), 3u) << engineLog();
        EXPECT_EQ(outputsOf(messages[0]), 0);
        EXPECT_EQ(outputsOf(messages[1]), 0x2);
        EXPECT_EQ(outputsOf(messages[2]), 0);
        for (const DeviceMessage &message : messages) expectOnAir(message, "box");
    }
    void expectOnAir(const DeviceMessage &message, const char *device) {
        if (!kCardShowsPicturesInRealTime) return;
        ASSERT_GE(card.secondClipStart(), 0) << "the card never showed the second clip";
        EXPECT_LE(std::abs(message.cardFrame - card.secondClipStart()), 2)
            << device << " at card frame " << message.cardFrame << ", clip at " << card.secondClipStart();
    }

    // The preset that the second clip starts with: input 3 to output 5 with a
    // cut, and a pulse (rising edge) on GPI output 2, as the device-events
    // window writes it.
    std::string writePreset(const ZUVEventDeviceSetting::Ptr &router, const ZUVEventDeviceSetting::Ptr &gpi) {
        ZUVEventDeviceJavaScriptContext context;
        context.addEvent(*ZUVVideoRouterEvent::videoRouterEventForSetting(router, 3, 5, false));
        context.addEvent(*ZUVGPIOutEvent::gpiOutEventForSetting(gpi, 2, 0));
        const std::string path = media + "/Route and pulse.js";
        zuv::test::writeFile(path, context.event().value_or(""));
        return path;
    }

    // Dravik and Cendro with the devices, and the two clips with the preset
    // on the second inserted: the ids of the clips.
    std::vector<std::string> playWithDevices(const ZUVEventDeviceSetting::Ptr &router, const ZUVEventDeviceSetting::Ptr &gpi) {
        const std::vector<std::string> clips = {makeClip("first", kClipFrames), makeClip("second", kClipFrames)};
        const std::string preset = writePreset(router, gpi);
        const uint16_t enginePort = freeLoopbackPort();
        startEngine(engines[0], enginePort, roots.userRoot(), card.inspector());
        if (HasFatalFailure()) return {};
        ChannelSetup channel = setup(enginePort);
        channel.eventTrack = true;
        channel.eventDevices = {router, gpi};
        startChannel(channel);
        if (HasFatalFailure()) return {};
        waitForAir();
        if (HasFatalFailure()) return {};
        ZUVProjectTimecode start = *ZUVProjectTimecode::now();
        start.addSeconds(4);
        std::string error;
        const ZUVProjectContainer::Ptr playlist = client->insertPlaylist(clips, start, &error, "v0", {{1, preset}});
        EXPECT_TRUE(playlist) << error;
        if (!playlist) return {};
        const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
        EXPECT_EQ(ids.size(), 2u);
        if (ids.size() == 2) {
            EXPECT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[1]); }, kPlaySeconds)) << engineLog();
        }
        return ids;
    }

    // The route the router's own status gives output (zero-based), or -1.
    static int routeOf(const std::string &status, int output) {
        const size_t block = status.find("VIDEO OUTPUT ROUTING:\n");
        if (block == std::string::npos) return -1;
        const std::string line = "\n" + std::to_string(output) + " ";
        const size_t at = status.find(line, block + 21);
        return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + line.size());
    }

    ZUVEventDeviceSetting::Ptr videohub() const {
        return ZUVEventDeviceSetting::blackmagicVideohubDeviceSettingWithIPAddress(kVideohubAddress, 9990);
    }

    std::string routerStatus;
    CardWatch card;
    std::unique_ptr<SimulatedTcpDevice> box;
};

} // namespace

TEST_F(EventDevicesRoadTest, TheSecondClipsFirstFrameSwitchesTheRouterAndPulsesTheBox) {
    const ZUVEventDeviceSetting::Ptr router = videohub();
    const ZUVEventDeviceSetting::Ptr gpi = ZUVEventDeviceSetting::jlCooperEBoxDeviceSettingWithIPAddress("127.0.0.1", uint32_t(box->port()));
    const std::vector<std::string> ids = playWithDevices(router, gpi);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return box->messages().size() >= 3; }, 30)) << engineLog();

    const std::vector<DeviceMessage> messages = box->messages();
    expectThePulseOnAir(messages);
    ASSERT_EQ(messages.size(), 3u);

    // When the box went high the router's own status already routed input 3
    // to output 5 (zero-based 2 to 4): the router event runs first.
    EXPECT_EQ(routeOf(messages[1].routing, 4), 2) << messages[1].routing;
    EXPECT_EQ(routeOf(zuv::test::readFile(routerStatus), 4), 2);
    RecordProperty("secondClipStart", std::to_string(card.secondClipStart()));
    RecordProperty("boxFrames", std::to_string(messages[0].cardFrame) + " " + std::to_string(messages[1].cardFrame) +
                                    " " + std::to_string(messages[2].cardFrame));
    const std::string log = engineLog();
    EXPECT_EQ(occurrences(log, "could not be opened"), 0u) << log;
    EXPECT_EQ(occurrences(log, "Event device " + router->uid() + ": switchVideo(2, 4, false)"), 1u) << log;
    EXPECT_EQ(occurrences(log, "failed:"), 0u) << log;
}

TEST_F(EventDevicesRoadTest, AMissingBoxIsLoggedOnceAndThePlaylistPlaysOn) {
    const ZUVEventDeviceSetting::Ptr router = videohub();
    const ZUVEventDeviceSetting::Ptr gpi = ZUVEventDeviceSetting::jlCooperEBoxDeviceSettingWithIPAddress("127.0.0.1", freeLoopbackPort());
    const std::vector<std::string> ids = playWithDevices(router, gpi);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(reportsOf(ids), (std::vector<std::string>{"playingNode " + ids[0], "finishedNode " + ids[0],
                                                       "playingNode " + ids[1], "finishedNode " + ids[1]}));
    const std::string log = engineLog();
    EXPECT_EQ(occurrences(log, "Event device " + gpi->uid() + " could not be opened: connecting to 127.0.0.1:"), 1u) << log;
    // Its calls are logged as they come; the router beside it is switched all the same.
    EXPECT_EQ(occurrences(log, "Event device " + gpi->uid() + ": setOutput(1)"), 1u) << log;
    EXPECT_EQ(occurrences(log, "Event device " + gpi->uid() + ": clearOutput(1)"), 2u) << log;
    EXPECT_EQ(routeOf(zuv::test::readFile(routerStatus), 4), 2);
    EXPECT_TRUE(box->messages().empty());
}

// A router that speaks Protocol 2000 on a serial line, reached through a
// serial device server on the network (the channel window's network
// transport for a serial protocol): the route goes out in the router's own
// four bytes as the second clip's first frame goes to the card, the router's
// answer is taken, and the pulse follows.
TEST_F(EventDevicesRoadTest, ASerialRouterOnTheNetworkSwitchesAsTheSecondClipsFirstFrameGoesOut) {
    SimulatedTcpDevice server(4, taking(), [](const Bytes &command) {
        return Bytes{0x41, command[1], command[2], 0x81}; // done, for machine 1
    });
    const ZUVEventDeviceSetting::Ptr router = ZUVEventDeviceSetting::ethernetDeviceSettingWithProtocol(
        ZUVEventDeviceSetting::kProtocolRouterTwo, "127.0.0.1", uint32_t(server.port()));
    const ZUVEventDeviceSetting::Ptr gpi = ZUVEventDeviceSetting::jlCooperEBoxDeviceSettingWithIPAddress("127.0.0.1", uint32_t(box->port()));
    const std::vector<std::string> ids = playWithDevices(router, gpi);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return box->messages().size() >= 3; }, 30)) << engineLog();

    // switch video, input 3 to output 5 (the router counts from 1) each with its top bit set, machine 1
    const std::vector<DeviceMessage> commands = server.messages();
    ASSERT_EQ(commands.size(), 1u) << engineLog();
    EXPECT_EQ(commands[0].bytes, (Bytes{0x01, 0x83, 0x85, 0x81}));
    expectOnAir(commands[0], "router");
    expectThePulseOnAir(box->messages());
    RecordProperty("secondClipStart", std::to_string(card.secondClipStart()));
    RecordProperty("routerFrame", std::to_string(commands[0].cardFrame));

    const std::string log = engineLog();
    EXPECT_EQ(occurrences(log, "could not be opened"), 0u) << log;
    EXPECT_EQ(occurrences(log, "Event device " + router->uid() + ": switchVideo(3, 5, false)"), 1u) << log;
    EXPECT_EQ(occurrences(log, "failed:"), 0u) << log;
}
