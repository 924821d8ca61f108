// RouterFourPlugIn and GpioNetPlugIn loaded by the plug-in engine, each
// connected to a fake device on 127.0.0.1 that the test plays: what the
// plug-ins send is checked on the device's side, and the device's answers
// and reports reach the plug-ins' receive threads.
#include "core/testsupport/FakeTcpPeer.h"
#include "core/plugin/interfaces/GpioNetPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/plugin/interfaces/RouterFourPlugIn.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace zuv::test;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// Log lines and callbacks arrive on the receive threads.
struct Recorded {
    std::mutex lock;
    std::vector<std::pair<int32_t, std::string>> logs;
    std::vector<std::pair<ZUVPlugInEntry *, uint32_t>> changes;
};
Recorded &recorded() {
    static Recorded r;
    return r;
}

ZUVErr recordLog(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) {
    if (selector != kZUVHostLogMessage) return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
    ZUVHostLogParams p;
    std::memcpy(&p, block, sizeof p);
    std::lock_guard lock(recorded().lock);
    const int32_t level = p.m_level;
    const std::string text = p.m_text;
    recorded().logs.emplace_back(level, text);
    return ZUVPLUGIN_NOERR;
}

void recordChange(GpioNetCallbackRecord *record) {
    GpioNetCallbackRecord r;
    std::memcpy(&r, record, sizeof r);
    std::lock_guard lock(recorded().lock);
    recorded().changes.emplace_back(r.m_instance, r.m_bitmap);
}

size_t logCount() {
    std::lock_guard lock(recorded().lock);
    return recorded().logs.size();
}
std::vector<std::pair<ZUVPlugInEntry *, uint32_t>> changes() {
    std::lock_guard lock(recorded().lock);
    return recorded().changes;
}

Bytes report(uint32_t bitmap) {
    return {0xFF, 0x00, 0x02, 0x04, uint8_t(bitmap), uint8_t(bitmap >> 8), uint8_t(bitmap >> 16)};
}

class NetDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            std::lock_guard lock(recorded().lock);
            recorded().logs.clear();
            recorded().changes.clear();
        }
        ASSERT_GT(peer.port(), 0);
        ASSERT_EQ(engine.loadBuilt({"RouterFourPlugIn", "GpioNetPlugIn"}), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        for (ZUVPlugInEntry *instance : instances)
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
    }
    ZUVPlugInEntry *make(const char *name) {
        ZUVPlugInEntry *instance = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, name, &instance),
                  ZUVPLUGIN_NOERR);
        if (instance) {
            ZUVPlugInEngine_setPlugInHostCallback(instance, recordLog);
            instances.push_back(instance);
        }
        return instance;
    }
    template <typename P> ZUVErr call(ZUVPlugInEntry *instance, uint32_t selector, P p) {
        SelectorBlock<P> b;
        b.p = p;
        return callSelector(&engine.engine, instance, selector, b);
    }
    ZUVErr close(ZUVPlugInEntry *instance) { return call(instance, kRouterFourCloseDevice, int32_t(0)); }
    ZUVErr openRouter(ZUVPlugInEntry *router, int port = 0) {
        const ZUVErr err =
            call(router, kRouterFourOpenDevice, RouterFourOpenParams{"127.0.0.1", port ? port : peer.port()});
        if (err == ZUVPLUGIN_NOERR) {
            EXPECT_TRUE(peer.accept());
        }
        return err;
    }
    ZUVErr openBox(ZUVPlugInEntry *box, FakeTcpPeer &on) {
        const ZUVErr err =
            call(box, kGpioNetOpenDevice, GpioNetOpenParams{"127.0.0.1", on.port(), recordChange});
        if (err == ZUVPLUGIN_NOERR) {
            EXPECT_TRUE(on.accept());
        }
        return err;
    }
    std::pair<ZUVErr, uint32_t> inputs(ZUVPlugInEntry *box) {
        SelectorBlock<GpioNetBitmapParams> b;
        const ZUVErr err = callSelector(&engine.engine, box, kGpioNetGetInputs, b);
        return {err, copyOf(b.p.m_bitmap)};
    }

    FakeTcpPeer peer;
    EngineFixture engine;
    std::vector<ZUVPlugInEntry *> instances;
};

} // namespace

TEST_F(NetDevice, DescribeThemselves) {
    make("RouterFourPlugIn"); // the first instance initialises the bundle, which fills in its UUID
    ZUVPlugInEntry *router = nullptr, *box = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "RouterFourPlugIn", &router), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "GpioNetPlugIn", &box), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, router,
                   {"RouterFourPlugIn", "RouterFourPlugIn via ethernet", ZUV_FOURCC('D', 'E', 'V', 'I'),
                    ZUV_FOURCC('E', 'V', 'E', 'R'), 4, 32, "F59A4246-58DF-4B3F-9C62-764923D4970F"},
                   {{kRouterFourOpenDevice, 12}, {kRouterFourCloseDevice, 4}, {kRouterFourSetCrosspoint, 8}});
    expectIdentity(&engine.engine, box,
                   {"GpioNetPlugIn", nullptr, ZUV_FOURCC('D', 'E', 'V', '_'), ZUV_FOURCC('J', 'L', 'E', 'B'),
                    128, 56, "ABF91E4A-2AA4-11DF-B0EA-0016CB955F1B"},
                   {{kGpioNetOpenDevice, 20},
                    {kGpioNetCloseDevice, 4},
                    {kGpioNetSetOutputs, 4},
                    {kGpioNetGetInputs, 4}});
}

TEST_F(NetDevice, ClosedInstancesRefuseAndCloseQuietly) {
    for (const char *name : {"RouterFourPlugIn", "GpioNetPlugIn"}) {
        SCOPED_TRACE(name);
        ZUVPlugInEntry *instance = make(name);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(close(instance), ZUVPLUGIN_NOERR);
        EXPECT_EQ(call(instance, kRouterFourOpenDevice, GpioNetOpenParams{nullptr, peer.port(), nullptr}),
                  ZUVPLUGIN_PARAM_ERR);
        // nobody listens on this port once the peer's listener is gone: a refused connection
        int port = 0;
        {
            FakeTcpPeer gone;
            port = gone.port();
        }
        const ZUVErr refused =
            call(instance, kRouterFourOpenDevice, GpioNetOpenParams{"127.0.0.1", port, nullptr});
        EXPECT_TRUE(ZUV_FAILED(refused)) << std::hex << refused;
    }
    EXPECT_EQ(call(instances[0], kRouterFourSetCrosspoint, RouterFourCrosspointParams{1, 1}),
              ZUVPLUGIN_NOT_CONNETED_ERR);
    ZUVPlugInEntry *box = instances[1];
    EXPECT_EQ(call(box, kGpioNetSetOutputs, GpioNetBitmapParams{1}), ZUVPLUGIN_NOT_CONNETED_ERR);
    EXPECT_EQ(inputs(box).first, ZUVPLUGIN_NOT_CONNETED_ERR);
    // the box's serial port is answered and not served
    for (uint32_t selector :
         {ZUV_FOURCC('r', 'e', 'a', 'd'), ZUV_FOURCC('w', 'r', 'i', 't'), ZUV_FOURCC('f', 'l', 'u', 's')})
        EXPECT_EQ(call(box, selector, int32_t(0)), ZUVPLUGIN_NOERR);
}

TEST_F(NetDevice, CommandsReachTheDeviceAsItsMessagesSpell) {
    struct Case {
        const char *name;
        const char *bundle;
        uint32_t selector;
        int32_t a, b;
        Bytes expected;
        ZUVErr result;
    };
    const Case cases[] = {
        {"Evertz crosspoint",
         "RouterFourPlugIn",
         kRouterFourSetCrosspoint,
         3,
         7,
         {'.', 'S', 'V', '3', ',', '7', '\r'},
         0},
        {"Evertz number above 9",
         "RouterFourPlugIn",
         kRouterFourSetCrosspoint,
         10,
         1,
         {'.', 'S', 'V', ':', ',', '1', '\r'},
         0},
        {"Evertz highest number",
         "RouterFourPlugIn",
         kRouterFourSetCrosspoint,
         207,
         1,
         {'.', 'S', 'V', 0xFF, ',', '1', '\r'},
         0},
        {"Evertz number past one character",
         "RouterFourPlugIn",
         kRouterFourSetCrosspoint,
         208,
         1,
         {},
         ZUVPLUGIN_PARAM_ERR},
        {"Evertz destination 0", "RouterFourPlugIn", kRouterFourSetCrosspoint, 0, 1, {}, ZUVPLUGIN_PARAM_ERR},
        {"Evertz negative source",
         "RouterFourPlugIn",
         kRouterFourSetCrosspoint,
         1,
         -1,
         {},
         ZUVPLUGIN_PARAM_ERR},
        {"eBox outputs",
         "GpioNetPlugIn",
         kGpioNetSetOutputs,
         0x123456,
         0,
         {0xFF, 0x00, 0x00, 0x04, 0x56, 0x34, 0x12},
         0},
        {"eBox outputs above 24 bits",
         "GpioNetPlugIn",
         kGpioNetSetOutputs,
         int32_t(0xAB000001),
         0,
         {0xFF, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZUVPlugInEntry *instance = make(c.bundle);
        ASSERT_EQ(std::string(c.bundle) == "GpioNetPlugIn" ? openBox(instance, peer) : openRouter(instance),
                  ZUVPLUGIN_NOERR);
        const ZUVErr err = c.selector == kGpioNetSetOutputs
                               ? call(instance, c.selector, c.a)
                               : call(instance, c.selector, RouterFourCrosspointParams{c.a, c.b});
        EXPECT_EQ(err, c.result);
        EXPECT_EQ(peer.receive(7, c.expected.empty() ? 200ms : 3000ms), c.expected);
        EXPECT_EQ(close(instance), ZUVPLUGIN_NOERR);
        EXPECT_TRUE(peer.currentClosed());
    }
}

TEST_F(NetDevice, EvertzAnswersOtherThanGoodAreLoggedOncePerChunk) {
    ZUVPlugInEntry *router = make("RouterFourPlugIn");
    ASSERT_EQ(openRouter(router), ZUVPLUGIN_NOERR);
    const std::pair<std::string, const char *> answers[] = {
        {"*E", "Device responded: Error!"},
        {"*U", nullptr},
        {"*E", "Device responded: Error!"},
        {"*?", "Device not responding!"},
    };
    size_t expected = 0;
    for (const auto &[answer, line] : answers) {
        ASSERT_TRUE(peer.send(answer));
        if (line) ++expected;
        // each chunk is looked at before the next one is sent
        if (line) {
            ASSERT_TRUE(waitUntil([&] { return logCount() == expected; }, 3s)) << answer;
        } else {
            std::this_thread::sleep_for(100ms);
        }
    }
    std::lock_guard lock(recorded().lock);
    ASSERT_EQ(recorded().logs.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(recorded().logs[i].first, 3);
    EXPECT_EQ(recorded().logs[0].second, "Device responded: Error!");
    EXPECT_EQ(recorded().logs[1].second, "Device responded: Error!");
    EXPECT_EQ(recorded().logs[2].second, "Device not responding!");
}

TEST_F(NetDevice, BoxReportsSetTheStartingStateThenCallBackOnChanges) {
    ZUVPlugInEntry *box = make("GpioNetPlugIn");
    ASSERT_EQ(openBox(box, peer), ZUVPLUGIN_NOERR);
    // before the box reported, the request goes out and nothing is known
    EXPECT_EQ(inputs(box).first, ZUVPLUGIN_RECEIVE_ERR);
    EXPECT_EQ(peer.receive(3), (Bytes{0xFF, 0x00, 0x01}));

    ASSERT_TRUE(peer.send(report(0x000001)));
    ASSERT_TRUE(waitUntil([&] { return inputs(box).first == ZUVPLUGIN_NOERR; }, 3s));
    EXPECT_EQ(inputs(box).second, 0x000001u);
    EXPECT_TRUE(changes().empty()) << "the first report only sets the starting state";

    ASSERT_TRUE(peer.send(report(0x800001)));
    ASSERT_TRUE(waitUntil([&] { return changes().size() == 1; }, 3s));
    ASSERT_TRUE(peer.send(report(0x800001))); // the same again: no call
    // a report in two pieces counts as one
    const Bytes split = report(0x00F00F);
    ASSERT_TRUE(peer.send(Bytes(split.begin(), split.begin() + 3)));
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(peer.send(Bytes(split.begin() + 3, split.end())));
    ASSERT_TRUE(waitUntil([&] { return changes().size() == 2; }, 3s));
    std::this_thread::sleep_for(100ms);
    const auto got = changes();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(box, 0x800001u));
    EXPECT_EQ(got[1], std::make_pair(box, 0x00F00Fu));
    EXPECT_EQ(inputs(box).second, 0x00F00Fu);
}

TEST_F(NetDevice, OpeningAnOpenBoxClosesTheEarlierConnectionFirst) {
    ZUVPlugInEntry *box = make("GpioNetPlugIn");
    ASSERT_EQ(openBox(box, peer), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(peer.send(report(0x11)));
    ASSERT_TRUE(waitUntil([&] { return inputs(box).first == ZUVPLUGIN_NOERR; }, 3s));

    FakeTcpPeer second;
    ASSERT_EQ(openBox(box, second), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(peer.currentClosed()) << "the first box's connection is closed";
    // the new connection starts from nothing again
    EXPECT_EQ(inputs(box).first, ZUVPLUGIN_RECEIVE_ERR);
    ASSERT_TRUE(second.send(report(0x22)));
    ASSERT_TRUE(waitUntil([&] { return inputs(box).first == ZUVPLUGIN_NOERR; }, 3s));
    EXPECT_EQ(inputs(box).second, 0x22u);
    EXPECT_TRUE(changes().empty());
}

TEST_F(NetDevice, ABoxThatHangsUpEndsTheThreadAndCloseStillSucceeds) {
    ZUVPlugInEntry *box = make("GpioNetPlugIn");
    ASSERT_EQ(openBox(box, peer), ZUVPLUGIN_NOERR);
    peer.closeConnection();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(close(box), ZUVPLUGIN_NOERR);
    EXPECT_EQ(inputs(box).first, ZUVPLUGIN_NOT_CONNETED_ERR);
}

// Opened, fed and closed many times over: the receive thread never outlives its socket.
TEST_F(NetDevice, OpenReportCloseManyTimes) {
    ZUVPlugInEntry *box = make("GpioNetPlugIn");
    ZUVPlugInEntry *router = make("RouterFourPlugIn");
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(openBox(box, peer), ZUVPLUGIN_NOERR);
        peer.send(report(uint32_t(i)));
        peer.send(report(uint32_t(i + 1)));
        if (i % 2) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(close(box), ZUVPLUGIN_NOERR);
        ASSERT_EQ(openRouter(router), ZUVPLUGIN_NOERR);
        peer.send(std::string("*E"));
        ASSERT_EQ(close(router), ZUVPLUGIN_NOERR);
    }
}
