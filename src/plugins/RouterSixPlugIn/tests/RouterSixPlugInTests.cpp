// The "Blackmagic Videohub" bundle loaded by the plug-in engine, over the
// simulated Videohub API installed under the test's system root.
#include "core/plugin/interfaces/RouterSixPlugIn.h"

#include "core/testsupport/FakeVideohub.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/devices/testsupport/ZUVSimulatedDeviceKits.h"

#include <gtest/gtest.h>

using namespace zuv::test;
using namespace zuv::devices::test;

namespace {

// Drives the bundle through the engine and checks both the returned codes and the simulated API's
// journal, a text log of what it was asked. The usual path is start, connect, route: start sets up
// the API and the routers and loads an instance, then the two helpers each fill a parameter block
// and send one selector. The journal may already hold text from earlier tests, so the fixture
// reads it from a noted offset. The test without the API has to run before the others install it.
const char kRouters[] = "<key>Videohubs</key><array>"
                        "<dict><key>Address</key><string>127.0.0.1</string>"
                        "<key>Inputs</key><integer>40</integer><key>Outputs</key><integer>40</integer>"
                        "<key>SerialPorts</key><integer>8</integer></dict>"
                        "<dict><key>Address</key><string>127.0.0.2</string></dict>"
                        "</array>";

class RouterSixPlugInTest : public BuiltPlugInTest {
  protected:
    // The journal's length is taken after the routers are declared and before the instance is
    // loaded. That way the "discovery" line, written while the instance is made, falls inside what
    // journal() returns.
    void start(bool withAPI, const std::string &routers = kRouters) {
        if (withAPI) installVideohubAPI();
        declareSimulatedDevices(routers);
        journalStart_ = videohubJournal().size();
        loadInstance({"RouterSixPlugIn"}, "Blackmagic Videohub");
    }
    ZUVErr connect(const char *address, int32_t timeout = 2000) {
        SelectorBlock<RouterSixConnectToParams> b;
        b.p.m_address = address;
        b.p.m_timeout = timeout;
        return call(kRouterSixConnectTo, b);
    }
    // The arguments run type, output, input, the same order as in the journal: route(1, 4, 7) is
    // logged as "voup 4 7".
    ZUVErr route(int32_t type, int32_t output, int32_t input) {
        SelectorBlock<RouterSixSetRouteParams> b;
        b.p.m_output_port_type = type;
        b.p.m_output_port_index = output;
        b.p.m_input_port_index = input;
        return call(kRouterSixSetRoute, b);
    }
    // What the API was asked since the instance was made.
    std::string journal() { return videohubJournal().substr(journalStart_); }

    TempRoots roots;
    // Stays 0 in a test that does not call start; journal() would then return the whole log.
    size_t journalStart_ = 0;
};

// First in the program: the API's module is loaded once per process.
TEST_F(RouterSixPlugInTest, WithoutTheAPINothingIsReady) {
    // The instance loads even so. Both calls then stop at the null discovery pointer, which
    // connectTo tests before it reads the address.
    start(false);
    EXPECT_EQ(connect("127.0.0.1"), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(route(1, 4, 7), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
}

TEST_F(RouterSixPlugInTest, Identity) {
    start(true);
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "Blackmagic Videohub", &plugIn), ZUVPLUGIN_NOERR);
    // 16 is the size of the two pointers in Locals. Each parameter block takes 12 bytes: an 8-byte
    // address pointer plus a 4-byte timeout with no padding behind it, or three 4-byte integers.
    expectIdentity(&engine.engine, plugIn,
                   {"Blackmagic Videohub", "Blackmagic Videohub PlugIn", ZUV_FOURCC('D', 'E', 'V', 'I'),
                    ZUV_FOURCC('B', 'M', 'V', 'H'), 4, 16, "64BEAA77-377A-4ABC-BD9E-C14AA1C89458"},
                   {{kRouterSixConnectTo, 12}, {kRouterSixSetRoute, 12}});
}

TEST_F(RouterSixPlugInTest, RoutesMapThePortType) {
    start(true);
    // An installed API is not enough: setRoute stops at the null device, so the journal below has
    // no line for this call.
    EXPECT_EQ(route(1, 4, 7), ZUVPLUGIN_DEVICE_NOT_READY_ERR) << "before a connection";
    ASSERT_EQ(connect("127.0.0.1", 1500), ZUVPLUGIN_NOERR);
    EXPECT_EQ(route(1, 4, 7), ZUVPLUGIN_NOERR);
    // 5 and -1 have no case in portTypeOf and reach the API as serial routes. Their ports lie
    // within the 8 serial ports that kRouters gives this router.
    EXPECT_EQ(route(5, 2, 3), ZUVPLUGIN_NOERR);
    EXPECT_EQ(route(-1, 1, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(route(2, 0, 1), ZUVPLUGIN_DEVICE_FAILED_ERR) << "the router has no monitoring outputs";
    EXPECT_EQ(route(0, 0, 1), ZUVPLUGIN_DEVICE_FAILED_ERR) << "an input is no destination";
    // The last two routes failed and are still listed, because the journal records what the device
    // was asked and not what it accepted.
    EXPECT_EQ(journal(), "discovery\n"
                         "connect 127.0.0.1 1500\n"
                         "route 127.0.0.1 voup 4 7\n"
                         "route 127.0.0.1 serp 2 3\n"
                         "route 127.0.0.1 serp 1 1\n"
                         "route 127.0.0.1 vmop 0 1\n"
                         "route 127.0.0.1 vinp 0 1\n");
}

TEST_F(RouterSixPlugInTest, ASecondConnectionDropsTheFirstDevice) {
    start(true);
    ASSERT_EQ(connect("127.0.0.1"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(connect("127.0.0.2", 300), ZUVPLUGIN_NOERR);
    // The second entry in kRouters gives no port counts, and the simulated router then has 16
    // outputs: 15 is the last valid index and 16 the first refused one.
    EXPECT_EQ(route(1, 15, 15), ZUVPLUGIN_NOERR);
    EXPECT_EQ(route(1, 16, 0), ZUVPLUGIN_DEVICE_FAILED_ERR) << "the second router has 16 outputs";
    // "close" stands before the second "connect" because connectTo lets the old device go before
    // it asks for a new one.
    EXPECT_EQ(journal(), "discovery\n"
                         "connect 127.0.0.1 2000\n"
                         "close 127.0.0.1\n"
                         "connect 127.0.0.2 300\n"
                         "route 127.0.0.2 voup 15 15\n"
                         "route 127.0.0.2 voup 16 0\n");
}

// The simulated router reports its video output routing as the router does:
// every output with the input it shows, zero-based, after each change; other
// port types and refused routes leave the report as it was.
TEST_F(RouterSixPlugInTest, TheRoutersStatusReportsItsVideoOutputRouting) {
    TempFolder folder;
    const std::string status = folder.file("status");
    installVideohubAPI();
    // Inputs and SerialPorts are left out of this entry: input 7 is still accepted below, while
    // the serial route is refused.
    declareSimulatedDevices("<key>Videohubs</key><array><dict><key>Address</key><string>127.0.0.3</string>"
                            "<key>Outputs</key><integer>3</integer><key>Status</key><string>" + status +
                            "</string></dict></array>");
    loadInstance({"RouterSixPlugIn"}, "Blackmagic Videohub");
    ASSERT_EQ(connect("127.0.0.3"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(route(1, 2, 7), ZUVPLUGIN_NOERR);
    // Each row is the output, then its input, so route(1, 2, 7) gives "2 7". Outputs without a
    // route so far show input 0.
    EXPECT_EQ(zuv::test::readFile(status), "VIDEO OUTPUT ROUTING:\n0 0\n1 0\n2 7\n\n");
    EXPECT_EQ(route(1, 0, 5), ZUVPLUGIN_NOERR);
    // With three outputs the last index is 2, so 3 is refused, and the final report differs from
    // the first only in the row for output 0.
    EXPECT_EQ(route(1, 3, 1), ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_EQ(route(-1, 1, 1), ZUVPLUGIN_DEVICE_FAILED_ERR) << "the router has no serial ports";
    EXPECT_EQ(zuv::test::readFile(status), "VIDEO OUTPUT ROUTING:\n0 5\n1 0\n2 7\n\n");
}

TEST_F(RouterSixPlugInTest, FailedConnectionsLeaveNoDevice) {
    start(true);
    ASSERT_EQ(connect("127.0.0.1"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(connect("127.0.0.9"), ZUVPLUGIN_DEVICE_FAILED_ERR) << "no router answers there";
    EXPECT_EQ(route(1, 0, 0), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    // A null address is turned down before the API is asked and has its own code, which tells it
    // apart from a router that does not answer.
    EXPECT_EQ(connect(nullptr), ZUVPLUGIN_MEMALLOC_ERR);
}

TEST_F(RouterSixPlugInTest, FreeingTheInstanceReleasesDeviceAndDiscovery) {
    start(true);
    ASSERT_EQ(connect("127.0.0.1"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
    // Cleared so that nothing in the fixture uses the freed instance again.
    instance = nullptr;
    EXPECT_EQ(journal(), "discovery\nconnect 127.0.0.1 2000\nclose 127.0.0.1\ndiscovery released\n");
}

// A router the simulated-cards file does not name is reached on the network,
// at the port the address gives: routes go to it as its blocks, and count
// once it acknowledges them.
TEST_F(RouterSixPlugInTest, ARouterOnTheNetworkIsReachedAtItsPortAndAcknowledgesItsRoutes) {
    start(true, "<key>Videohubs</key><array></array>");
    FakeVideohub router;
    const std::string address = "127.0.0.1:" + std::to_string(router.port());
    ASSERT_EQ(connect(address.c_str()), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(router.connected());
    EXPECT_EQ(route(1, 4, 7), ZUVPLUGIN_NOERR);
    EXPECT_EQ(route(1, 11, 0), ZUVPLUGIN_NOERR) << "past the router's report of the first change";
    EXPECT_EQ(route(2, 1, 3), ZUVPLUGIN_DEVICE_FAILED_ERR) << "the router refuses it";
    EXPECT_EQ(route(1, 12, 0), ZUVPLUGIN_DEVICE_FAILED_ERR) << "past the router's outputs: not sent";
    EXPECT_EQ(route(-1, 0, 0), ZUVPLUGIN_DEVICE_FAILED_ERR) << "the router has no serial ports: not sent";
    // Five routes give three blocks: the monitoring route was sent and refused by the router,
    // while the two with ports it does not have were stopped before sending. The journal below
    // lists all five.
    EXPECT_EQ(router.blocks(), (std::vector<std::string>{"VIDEO OUTPUT ROUTING:\n4 7\n\n",
                                                         "VIDEO OUTPUT ROUTING:\n11 0\n\n",
                                                         "VIDEO MONITORING OUTPUT ROUTING:\n1 3\n\n"}));
    EXPECT_EQ(journal(), "discovery\nconnect " + address + " 2000\nroute " + address + " voup 4 7\nroute " + address +
                             " voup 11 0\nroute " + address + " vmop 1 3\nroute " + address + " voup 12 0\nroute " +
                             address + " serp 0 0\n");
}

// Where nobody listens, or the address names no port, there is no router.
TEST_F(RouterSixPlugInTest, ARouterAddressWithoutAListenerOrWithABadPortConnectsToNothing) {
    start(true, "<key>Videohubs</key><array></array>");
    int unused = 0;
    {
        FakeVideohub gone; // its port, free again once it is gone
        unused = gone.port();
    }
    // In turn: a port nobody listens on, an empty port, a number above the 16-bit limit of 65535,
    // and a bracketed address followed by text that is not a colon and a port.
    for (const std::string &address : {"127.0.0.1:" + std::to_string(unused), std::string("127.0.0.1:"),
                                       std::string("127.0.0.1:70000"), std::string("[::1]x")}) {
        EXPECT_EQ(connect(address.c_str(), 1000), ZUVPLUGIN_DEVICE_FAILED_ERR) << address;
        EXPECT_EQ(route(1, 0, 0), ZUVPLUGIN_DEVICE_NOT_READY_ERR) << address;
    }
}

} // namespace
