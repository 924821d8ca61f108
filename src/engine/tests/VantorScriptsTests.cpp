// Event scripts with the real script interpreter: the channel's "events"
// document loads the application's main script once, an event-script node's
// text runs in it once its frame has gone out, its device objects log what
// they are asked, and script errors are logged with their line and file.
#include "engine/tests/EngineTestCards.h"
#include "engine/tests/EngineTestSetUp.h"
#include "core/testsupport/FakeTcpPeer.h"
#include "core/testsupport/FakeVideohub.h"
#include "platform/devices/testsupport/ZUVFakeUSB.h"
#include "platform/devices/testsupport/ZUVSimulatedDeviceKits.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "engine/ZUVFrameSink.h"
#include "model/ZUVProjectTimecode.h"
#include "engine/ZUVVantor.h"
#include "engine/ZUVVantorScripts.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <chrono>
#include <future>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <mutex>
#include <thread>

using namespace enginetest;

namespace {

// The frame period of the engine's 25 frames per second: a plain build ends a call past its limit
// within it (a sanitized build on a busy machine may add its margin).
constexpr std::chrono::milliseconds kFramePeriod{40};

bool waitUntil(const std::function<bool()> &done, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

size_t occurrences(const std::string &text, const std::string &line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// The timecodes of the frames that went out.
class SentFrames : public ZUVFrameSink {
  public:
    void compressFrame(ZUVPixelBufferRef, int64_t, int64_t) override {}
    void sendFrame(ZUVFrame *frame) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(frame->timecode()->ticks());
    }
    uint32_t expectedFormat() const override { return 0; }
    // Late frames too: a loaded machine may skip the node's first frame.
    uint32_t sendFlags() const override { return kSendSkippedFrames | kSendRepeatedFrames; }
    bool wasSent(uint64_t ticks) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(sent_.begin(), sent_.end(), ticks) != sent_.end();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<uint64_t> sent_;
};

struct QuietDelegate : ZUVVantorDelegate {
    void requestTerminateWithRestart(bool) override {}
};

class VantorScripts : public CardsTest {
  protected:
    void SetUp() override {
        CardsTest::SetUp();
        setUpEngineAt25fps();
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn"}), ZUVPLUGIN_NOERR);
        engine = std::make_unique<ZUVVantor>(&delegate, &plugIns.engine);
        const auto failure = engine->configureWithArguments(enginetest::sdPalConfiguration());
        ASSERT_FALSE(failure) << *failure;
    }
    void TearDown() override {
        engine.reset();
        CardsTest::TearDown();
    }
    void command(const std::string &text) {
        engine->networkServiceNetworkStreamReceivedString(*engine->netService(), nullptr, text);
    }

    zuv::test::EngineFixture plugIns;
    QuietDelegate delegate;
    std::unique_ptr<ZUVVantor> engine;
};

constexpr const char *kEvents =
    "<events><deviceSetting protocol=\"1\" communication=\"1\" uid=\"R1\"><ipAddress>10.0.0.2</ipAddress>"
    "<ipPort>23</ipPort></deviceSetting><deviceSetting protocol=\"4\" communication=\"0\" uid=\"G&amp;2\">"
    "<portName>gpi</portName></deviceSetting><deviceSetting protocol=\"4\"/></events>";

} // namespace

TEST_F(VantorScripts, AnEventScriptNodeRunsInTheMainScriptOnceItsFrameIsOutAndItsDevicesLogTheirCalls) {
    LogCapture log;
    auto sink = std::make_shared<SentFrames>();
    engine->addFrameSink(sink);
    command("channel C");
    command("tracks e0T");
    command(std::string("events ") + kEvents);
    // A second document changes nothing: the script is neither loaded nor given it again.
    command("events <events><deviceSetting uid=\"R9\"/></events>");
    ASSERT_TRUE(waitUntil([&] { return log.contains("Event devices loaded: 2"); })) << log.text();

    ZUVProjectTimecode start = engine->masterClock()->currentTimecode();
    start.addFrames(50);
    const std::string script = "devices[\"R1\"].switchVideo(3, 1); devices[\"G&amp;2\"].setOutput(4); "
                               "devices[\"G&amp;2\"].clearOutput(\"4\"); "
                               "print(devices.R9 === undefined ? \"R9 unknown\" : \"R9 known\");";
    engine->scheduleUpdate(zuv::parseXML(
        "<playlist action=\"replace\"><track id=\"e0\"><node id=\"S1\"><attribute key=\"zuvStart\" type=\"7\">" +
        start.XMLRepresentation() + "</attribute><attribute key=\"zuvDuration\" type=\"7\">500</attribute>"
        "<attribute key=\"zuvEventScript\" type=\"0\">" + script + "</attribute>"
        "<resource type=\"6\">script</resource></node></track></playlist>"));
    command("play");
    ASSERT_TRUE(waitUntil([&] { return log.contains("R9 unknown"); })) << log.text();
    EXPECT_TRUE(sink->wasSent(start.ticks())) << "the script ran before its frame went out";
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "Event device R1: switchVideo(3, 1)"), 1u) << text;
    EXPECT_EQ(occurrences(text, "Event device G&2: setOutput(4)"), 1u);
    EXPECT_EQ(occurrences(text, "Event device G&2: clearOutput(4)"), 1u);
    EXPECT_EQ(occurrences(text, "Event devices loaded:"), 1u);
    engine->cleanUp();
}

// The script unit on its own, on this thread (the engine runs it on its event thread).
class VantorScriptUnit : public ::testing::Test {
  protected:
    void SetUp() override {
        setUpEngineAt25fps();
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn"}), ZUVPLUGIN_NOERR);
    }
    LogCapture log;
    zuv::test::EngineFixture plugIns;
    zuv::test::TempFolder folder;
};

TEST_F(VantorScriptUnit, MainScriptsTemporaryInstancesErrorsAndSleep) {
    {
        ZUVVantorScripts scripts(&plugIns.engine);
        // Without a main script each event script has an instance of its own.
        scripts.runScriptEvent("var kept = 1; print(\"first \" + typeof kept);");
        scripts.runScriptEvent("print(\"second \" + typeof kept); missing();");
        EXPECT_TRUE(log.contains("first number")) << log.text();
        EXPECT_TRUE(log.contains("second undefined"));
        EXPECT_TRUE(log.contains("JavaScript Error [line: 1, file: unknown]: ReferenceError: missing is not defined"))
            << log.text();
        EXPECT_FALSE(scripts.loadScript(folder.file("absent.js")));
        EXPECT_TRUE(log.contains("Could not load main JavaScript file " + folder.file("absent.js") +
                                 " (No such file or directory)"));
        EXPECT_FALSE(scripts.hasMainScript());
        ASSERT_TRUE(zuv::test::writeFile(folder.file("broken.js"), "var state = \"main\";\n\nnope();\n"));
        EXPECT_TRUE(scripts.loadScript(folder.file("broken.js")));
        EXPECT_TRUE(log.contains("JavaScript Error [line: 3, file: broken.js]: ReferenceError: nope is not defined"))
            << log.text();
        // The main script keeps what it defined for the event scripts; a second "events" leaves it alone.
        scripts.loadEvents("<events/>");
        scripts.runScriptEvent("print(\"state \" + state + \" \" + typeof loadEvents);");
        EXPECT_TRUE(log.contains("state main undefined")) << log.text();
        // Tear-down cuts a sleeping script short at once, and later sleeps do not wait.
        const auto before = std::chrono::steady_clock::now();
        std::thread tearDown([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            scripts.interrupt();
        });
        scripts.runScriptEvent("sleep(1800); print(\"woke\");");
        tearDown.join();
        EXPECT_LT(std::chrono::steady_clock::now() - before,
                  std::chrono::milliseconds(200) + kFramePeriod + zuv::test::kSanitizerMargin);
        EXPECT_TRUE(log.contains("woke"));
        const auto later = std::chrono::steady_clock::now();
        scripts.runScriptEvent("sleep(60000); print(\"woke again\");");
        EXPECT_LT(std::chrono::steady_clock::now() - later, kFramePeriod + zuv::test::kSanitizerMargin);
        EXPECT_TRUE(log.contains("woke again"));
    }
    EXPECT_EQ(ZUVVantorScripts::errorLine("boom", "/a/b/events.js", 2), "JavaScript Error [line: 3, file: events.js]: boom");
    EXPECT_EQ(ZUVVantorScripts::errorLine(nullptr, "", 0), "JavaScript Error [line: 1, file: unknown]: ");
}

// The event thread is never held by a script: one that runs away, also one that sleeps past the
// limit or sleeps in a loop, is ended at the event limit in real time, logged as a script error,
// and the next event script runs, with and without a main script.
TEST_F(VantorScriptUnit, AnEventScriptThatRunsAwayOrSleepsIsEndedAtTheEventLimitAndTheNextOneRuns) {
    ZUVVantorScripts scripts(&plugIns.engine);
    ASSERT_TRUE(zuv::test::writeFile(folder.file("main.js"), "var state = \"main\";\n"));
    const std::string runaway = "JavaScript Error [line: 1, file: unknown]: Script ran longer than 2000 ms";
    const auto limit = std::chrono::milliseconds(kZUVJavaScriptEventTimeLimit);
    size_t ended = 0;
    for (const bool withMain : {false, true}) {
        if (withMain) {
            ASSERT_TRUE(scripts.loadScript(folder.file("main.js")));
        }
        for (const char *script : {"for (;;) {}", "sleep(30000); print(\"slept\");", "for (;;) sleep(50);"}) {
            SCOPED_TRACE(std::string(script) + (withMain ? " in the main script" : " in an instance of its own"));
            const auto before = std::chrono::steady_clock::now();
            scripts.runScriptEvent(script);
            const auto took = std::chrono::steady_clock::now() - before;
            EXPECT_GE(took, limit);
            EXPECT_LE(took, limit + kFramePeriod + zuv::test::kSanitizerMargin);
            EXPECT_EQ(occurrences(log.text(), runaway), ++ended) << log.text();
            scripts.runScriptEvent(withMain ? "print(\"next \" + state);" : "print(\"next alone\");");
            EXPECT_EQ(occurrences(log.text(), withMain ? "next main" : "next alone"), ended - (withMain ? 3 : 0))
                << log.text();
        }
    }
    EXPECT_FALSE(log.contains("slept")) << log.text();
}

// The main script's device objects on the built device plug-ins: a router over
// TCP and a network GPI box, both played on loopback, take the event script's
// calls as their protocols spell them; a box nobody answers for, a protocol
// over a transport no plug-in serves and a plug-in that is not installed are
// each logged once with the reason, and their calls are logged as they come.
class VantorEventDevicesUnit : public ::testing::Test {
  protected:
    void SetUp() override {
        setUpEngineAt25fps();
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "RouterFourPlugIn", "GpioNetPlugIn", "SwitcherPlugIn",
                                     "RouterFivePlugIn", "SerialPort", "TCPSocket", "RouterOnePlugIn",
                                     "RouterThreePlugIn"}),
                  ZUVPLUGIN_NOERR);
    }
    static std::string ethernet(const char *uid, int protocol, int communication, int port) {
        return "<deviceSetting protocol=\"" + std::to_string(protocol) + "\" communication=\"" +
               std::to_string(communication) + "\" uid=\"" + uid + "\"><ipAddress>127.0.0.1</ipAddress><ipPort>" +
               std::to_string(port) + "</ipPort></deviceSetting>";
    }
    zuv::test::TempRoots roots;
    LogCapture log;
    zuv::test::EngineFixture plugIns;
};

// The production switcher (its maker's simulated kit): a cut puts the input on
// program; a transition puts it on preview and mixes.
TEST_F(VantorEventDevicesUnit, TheSwitcherCutsOrMixesToTheInput) {
    zuv::devices::test::installSwitcherKit();
    zuv::devices::test::declareSimulatedDevices(
        "<key>Switchers</key><array><dict><key>Address</key><string>127.0.0.5</string>"
        "<key>ProductName</key><string>Studio</string><key>Inputs</key><array>"
        "<dict><key>LongName</key><string>Camera 1</string><key>ID</key><integer>1</integer></dict>"
        "<dict><key>LongName</key><string>Camera 2</string><key>ID</key><integer>2</integer></dict>"
        "</array></dict></array>");
    ZUVVantorScripts scripts(&plugIns.engine);
    scripts.loadEvents("<events><deviceSetting protocol=\"7\" communication=\"5\" uid=\"SW\">"
                       "<ipAddress>127.0.0.5</ipAddress><ipPort>0</ipPort></deviceSetting></events>");
    const size_t before = zuv::devices::test::switcherJournal().size();
    scripts.runScriptEvent("devices[\"SW\"].switchVideo(2, 0, false); devices[\"SW\"].switchVideo(1, 0, true);");
    const std::string journal = zuv::devices::test::switcherJournal().substr(before);
    EXPECT_EQ(journal, "127.0.0.5 int pgip 2\n127.0.0.5 int pvip 1\n127.0.0.5 auto\n") << log.text();
    EXPECT_EQ(occurrences(log.text(), "could not be opened"), 0u) << log.text();
}

// A KUMO router over HTTP: the switch is one crosspoint request, and a router
// that refuses it makes the call's failure line.
TEST_F(VantorEventDevicesUnit, AKUMORouterTakesTheSwitchAsACrosspoint) {
    zuv::test::FakeTcpPeer router;
    ZUVVantorScripts scripts(&plugIns.engine);
    scripts.loadEvents("<events><deviceSetting protocol=\"6\" communication=\"4\" uid=\"KU\"><ipAddress>127.0.0.1:" +
                       std::to_string(router.port()) + "</ipAddress><ipPort>0</ipPort></deviceSetting></events>");
    ASSERT_TRUE(router.accept());
    std::string requests;
    std::thread answering([&] {
        for (const char *status : {"200 OK", "404 Not Found"}) {
            requests += router.receiveRequest();
            router.send(std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\n\r\n");
        }
    });
    scripts.runScriptEvent("devices[\"KU\"].switchVideo(3, 5, false); devices[\"KU\"].switchVideo(4, 6, false);");
    answering.join();
    EXPECT_NE(requests.find("paramName=eParamID_XPT_Destination5_Status&newValue=3"), std::string::npos) << requests;
    EXPECT_NE(requests.find("paramName=eParamID_XPT_Destination6_Status&newValue=4"), std::string::npos) << requests;
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "could not be opened"), 0u) << text;
    EXPECT_EQ(occurrences(text, "Event device KU: switchVideo failed: the router refused the crosspoint"), 1u) << text;
}

// A Videohub through its maker's (simulated) kit: the kit reaches the router
// at the setting's address and port, and the switch becomes its route.
TEST_F(VantorEventDevicesUnit, AVideohubIsReachedAtTheSettingsAddressAndPort) {
    zuv::devices::test::installVideohubAPI();
    zuv::devices::test::declareSimulatedDevices("<key>Videohubs</key><array></array>");
    zuv::test::EngineFixture videohubPlugIns;
    ASSERT_EQ(videohubPlugIns.loadBuilt({"JavaScriptPlugIn", "RouterSixPlugIn"}), ZUVPLUGIN_NOERR);
    zuv::test::FakeVideohub router;
    ZUVVantorScripts scripts(&videohubPlugIns.engine);
    scripts.loadEvents("<events>" + ethernet("VH", 5, 3, router.port()) + "</events>");
    EXPECT_TRUE(router.connected());
    scripts.runScriptEvent("devices[\"VH\"].switchVideo(3, 5, false);");
    EXPECT_EQ(router.blocks(), std::vector<std::string>{"VIDEO OUTPUT ROUTING:\n5 3\n\n"});
    EXPECT_EQ(occurrences(log.text(), "could not be opened"), 0u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "failed"), 0u) << log.text();
}

// A Leitch router on a serial line (a pseudo-terminal here) in the
// pass-through form: the port is opened with the setting's path and the
// switch goes out in the router's own words.
TEST_F(VantorEventDevicesUnit, ASerialRouterIsOpenedOnItsPortAndSwitchesInItsProtocol) {
    int master = -1, slave = -1;
    char path[128] = {};
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    ZUVVantorScripts scripts(&plugIns.engine);
    scripts.loadEvents(std::string("<events><deviceSetting protocol=\"2\" communication=\"0\" uid=\"LE\"><portName>A</portName>"
                                   "<portPath>") + path + "</portPath><baudRate>9600</baudRate><dataBits>8</dataBits>"
                                   "<parity>2</parity><stopBits>1</stopBits></deviceSetting></events>");
    scripts.runScriptEvent("devices[\"LE\"].switchVideo(2, 11, false);");
    std::string said;
    char bytes[64];
    for (pollfd ready{master, POLLIN, 0}; said.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) == 1;) {
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n <= 0) break;
        said.append(bytes, size_t(n));
    }
    EXPECT_EQ(said, "@ X:0/11,2\r\n");
    EXPECT_EQ(occurrences(log.text(), "could not be opened"), 0u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "failed"), 0u) << log.text();
    ::close(master);
    ::close(slave);
}

// A router of a serial protocol on the network (behind a serial device
// server): its bytes go to the setting's address and port.
TEST_F(VantorEventDevicesUnit, ASerialRouterOnTheNetworkIsReachedAtItsAddressAndPort) {
    zuv::test::FakeTcpPeer server;
    ZUVVantorScripts scripts(&plugIns.engine);
    scripts.loadEvents("<events>" + ethernet("NV", 0, 1, server.port()) + "</events>");
    ASSERT_TRUE(server.accept());
    scripts.runScriptEvent("devices[\"NV\"].switchVideo(2, 5, false);");
    EXPECT_EQ(server.receive(3), (zuv::test::FakeTcpPeer::Bytes{0xA0, 0x05, 0x02}));
    EXPECT_EQ(occurrences(log.text(), "could not be opened"), 0u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "failed"), 0u) << log.text();
}

TEST_F(VantorEventDevicesUnit, DevicesTakeTheirCallsThroughTheirPlugInsAndUnopenableOnesAreLoggedOnce) {
    zuv::test::FakeTcpPeer router, box;
    int nobody = 0;
    {
        zuv::test::FakeTcpPeer gone;
        nobody = gone.port();
    }
    ZUVVantorScripts scripts(&plugIns.engine);
    scripts.loadEvents("<events>" + ethernet("EV", 9, 7, router.port()) + ethernet("GB", 8, 6, box.port()) +
                       ethernet("GONE", 8, 6, nobody) + ethernet("LT", 1, 3, 23) +
                       "<deviceSetting protocol=\"4\" communication=\"2\" uid=\"USB\"/>" +
                       ethernet("WF", 10, 1, nobody) + "</events>");
    ASSERT_TRUE(router.accept());
    ASSERT_TRUE(box.accept());
    scripts.runScriptEvent("devices[\"EV\"].switchVideo(3, 12, false);"
                           "devices[\"GB\"].setOutput(1); devices[\"GB\"].setOutput(4); devices[\"GB\"].clearOutput(1);"
                           "devices[\"GB\"].setOutput(30);"
                           "devices[\"GONE\"].setOutput(0); devices[\"LT\"].switchVideo(1, 2, false);"
                           "devices[\"USB\"].setOutput(0); devices[\"USB\"].setOutput(1);");
    EXPECT_EQ(router.receive(7), (zuv::test::FakeTcpPeer::Bytes{'.', 'S', 'V', '0' + 12, ',', '0' + 3, '\r'}));
    EXPECT_EQ(box.receive(21), (zuv::test::FakeTcpPeer::Bytes{0xFF, 0, 0, 4, 0x02, 0, 0, 0xFF, 0, 0, 4, 0x12, 0, 0,
                                                               0xFF, 0, 0, 4, 0x10, 0, 0}));
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "Event devices loaded: 6"), 1u) << text;
    // the workflow-switched router is no script's device: it is not opened
    EXPECT_EQ(occurrences(text, "could not be opened"), 3u) << text;
    EXPECT_EQ(occurrences(text, "Event device GONE could not be opened: connecting to 127.0.0.1:" + std::to_string(nobody) +
                                    " failed"),
              1u)
        << text;
    EXPECT_EQ(occurrences(text, "Event device LT could not be opened: no device plug-in serves protocol 1 over transport 3"),
              1u);
    EXPECT_EQ(occurrences(text, "Event device USB could not be opened: no plug-in \"UsbGpioPlugIn\""), 1u);
    for (const char *call : {"EV: switchVideo(3, 12, false)", "GB: setOutput(4)", "GONE: setOutput(0)",
                             "LT: switchVideo(1, 2, false)", "USB: setOutput(1)"})
        EXPECT_EQ(occurrences(text, std::string("Event device ") + call), 1u) << call;
    // An output the box does not have fails as the call's own log line; the box keeps its outputs.
    EXPECT_EQ(occurrences(text, "Event device GB: setOutput failed: no GPI output 30"), 1u) << text;
    EXPECT_EQ(occurrences(text, "Output failed: ") + occurrences(text, "switchVideo failed: "), 1u) << text;
}

// The USB GPI box (a fake box on the USB seam): opened as the default box,
// its outputs follow the script's calls, one bit each. The fake host must be
// the first the process asks for: the suite runs in a process of its own.
class VantorUsbGPIBox : public ::testing::Test {
  protected:
    void SetUp() override {
        setUpEngineAt25fps();
        zuv::devices::setUSBHost(host);
        host->attach(box);
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn", "UsbGpioPlugIn"}), ZUVPLUGIN_NOERR);
    }
    void TearDown() override { zuv::devices::setUSBHost(nullptr); }

    std::shared_ptr<zuv::devices::test::FakeUSBHost> host = std::make_shared<zuv::devices::test::FakeUSBHost>();
    std::shared_ptr<zuv::devices::test::FakeUSBBox> box =
        zuv::devices::test::FakeUSBBox::create(zuv::devices::test::FakeBoxSetup::eightBit(u"GPIO0000A001"));
    LogCapture log;
    zuv::test::EngineFixture plugIns;
};

TEST_F(VantorUsbGPIBox, ItsOutputsFollowTheScriptsCalls) {
    // The scripts live on one thread (their interpreter's); this one plays the box.
    auto scripting = std::async(std::launch::async, [&] {
        ZUVVantorScripts scripts(&plugIns.engine);
        scripts.loadEvents("<events><deviceSetting protocol=\"4\" communication=\"2\" uid=\"USB\"/></events>");
        scripts.runScriptEvent("devices[\"USB\"].setOutput(0); devices[\"USB\"].setOutput(3); "
                               "devices[\"USB\"].clearOutput(0); devices[\"USB\"].setOutput(16);");
    });
    ASSERT_TRUE(box->waitForPendingReads(20));
    std::vector<uint8_t> packet;
    for (int i = 0; i < 8; ++i) packet.insert(packet.end(), {0x00, 0x40, 0x50});
    ASSERT_TRUE(box->sendInterruptPacket(packet)); // the box's first report opens it
    ASSERT_EQ(scripting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    scripting.get();
    std::vector<std::vector<uint8_t>> writes;
    for (const auto &write : box->writes()) writes.push_back(write.bytes);
    EXPECT_EQ(writes, (std::vector<std::vector<uint8_t>>{{0x01}, {0x09}, {0x08}})) << log.text();
    EXPECT_EQ(occurrences(log.text(), "could not be opened"), 0u) << log.text();
    EXPECT_EQ(occurrences(log.text(), "Event device USB: setOutput failed: no GPI output 16"), 1u) << log.text();
}
