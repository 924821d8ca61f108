// The "Serial Port" bundle and the three routers on a serial line, loaded by
// the plug-in engine. Each test line is a pseudo-terminal: the plug-ins open
// its terminal side by name, and the test plays the router on the other side.
// The same routers also run over a "TCPSocket" instance whose peer (the test,
// on loopback) plays a serial device server with the router behind it.
#include "core/plugin/interfaces/SerialPort.h"
#include "core/testsupport/FakeTcpPeer.h"
#include "core/plugin/interfaces/TCPSocketPlugIn.h"
#include "plugins/SerialPort/ZUVSerialRouter.h"
#include "platform/base/ZUVUserDefaults.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

using namespace zuv::test;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// A read ends with the port read under way when its deadline passes: one
// chunk of what the router says and the port's gap after it.
constexpr auto kReadSlack = 500ms;

// Takes the characters alone, with no terminating zero, so the size of the result can serve as the
// count for receive: "OK\r\n" gives 4 bytes.
Bytes bytesOf(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// The router's end of a line, whatever carries it.
class RouterEnd {
  public:
    virtual ~RouterEnd() = default;
    // Everything that arrives until count bytes came or the line stays quiet for quiet.
    virtual Bytes receive(size_t count, std::chrono::milliseconds quiet = 1500ms) = 0;
    // Returns nothing because both overrides use a fatal gtest assertion, which needs a void
    // function. A failure leaves send alone; the test that called it runs on and is marked failed.
    virtual void send(const Bytes &bytes) = 0;
};

// The router's end of a pseudo-terminal line.
class FakeLine final : public RouterEnd {
  public:
    // A failed openpty leaves path_ empty, which SerialLine::SetUp checks before it goes further.
    // The terminal side stays open here as well, so the line counts as held even before a plug-in
    // has opened it by name.
    FakeLine() {
        char name[256] = {};
        if (::openpty(&master_, &terminal_, name, nullptr, nullptr) == 0) path_ = name;
        // With a non-blocking master, a full line makes the write in send fail at once instead of
        // stalling the test, and read cannot hang after poll has returned.
        if (master_ >= 0) ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    // Closing the master hangs up the line for a plug-in that still has the terminal side open.
    // The tests of a lost line rely on this: they let a FakeLine go out of scope while the port is
    // open.
    ~FakeLine() {
        if (master_ >= 0) ::close(master_);
        if (terminal_ >= 0) ::close(terminal_);
    }
    const std::string &path() const { return path_; }
    // The quiet time starts anew with each poll, so it bounds the gap between pieces and not the
    // whole call. A timeout or a hang-up returns what has come so far. The result can be longer
    // than count, since one read takes up to 512 bytes: receive(1) with 9 bytes pending can return
    // all 9.
    Bytes receive(size_t count, std::chrono::milliseconds quiet = 1500ms) override {
        Bytes got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, int(quiet.count())) <= 0) break;
            uint8_t buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // Leaves the terminal side to the plug-in alone.
    void releaseTerminal() {
        ::close(terminal_);
        // Keeps the destructor from closing the same number again, which may belong to another
        // open file by then.
        terminal_ = -1;
    }
    // True once nobody holds the terminal side open any more.
    bool hungUp() {
        // poll reports POLLHUP without being asked for it, and the wait of 0 makes this a look at
        // the present state. While this object holds terminal_ itself the answer stays false, so
        // releaseTerminal has to come first.
        pollfd p{master_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
    }
    void send(const Bytes &bytes) override {
        // The bytes have to go out in one write; a short count is a failure, not something to
        // retry.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

  private:
    int master_ = -1;
    int terminal_ = -1;
    std::string path_;
};

// The router's end of a network line: a serial device server on loopback.
class FakeNetworkLine final : public RouterEnd {
  public:
    Bytes receive(size_t count, std::chrono::milliseconds quiet = 1500ms) override {
        return peer.receive(count, quiet);
    }
    void send(const Bytes &bytes) override { ASSERT_TRUE(peer.send(bytes)); }
    // Public because the tests need more than RouterEnd offers: the port to connect to, accept,
    // and closeConnection.
    FakeTcpPeer peer;
};

// An I/O instance of the plug-in the line needs, the routers handed it, and
// the test at the router's end.
class IOLine : public ::testing::Test {
  protected:
    // Creates the I/O instance but does not open it, so each test decides when the line comes up,
    // and some test the unopened state. If an assertion fails here, gtest skips the test body but
    // still runs TearDown, which is why that one checks both pointers for null.
    void SetUp() override {
        ASSERT_EQ(engine.loadBuilt({"SerialPort", "TCPSocket", "RouterOnePlugIn", "RouterTwoPlugIn",
                                    "RouterThreePlugIn"}),
                  ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, ioPlugIn(), &port), ZUVPLUGIN_NOERR);
    }
    // The router goes first because it keeps a pointer to the port that it does not own. A test
    // that frees its router itself sets the pointer to null, or it would be freed a second time
    // here.
    void TearDown() override {
        if (router) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, router), ZUVPLUGIN_NOERR);
        }
        if (port) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, port), ZUVPLUGIN_NOERR);
        }
    }
    // Called from SetUp and not from a constructor, so the override of the derived fixture is the
    // one reached.
    virtual const char *ioPlugIn() const = 0;
    // Opens the I/O instance on the line, ready for the router's end to talk.
    virtual ZUVErr openLine() = 0;
    virtual RouterEnd &end() = 0;

    // Works on a copy of the parameters, so whatever a selector writes back into them is lost.
    // Calls with an answer in the block, such as the read, build their own block.
    template <typename P> ZUVErr callIO(uint32_t selector, P p) {
        SelectorBlock<P> b;
        b.p = p;
        return callSelector(&engine.engine, port, selector, b);
    }
    // One read of at most 64 bytes. The count goes in as 0, and out is cut to the count found
    // after the call, so a call that fails without setting it leaves out empty. A waitMs of 0 asks
    // for the port's usual wait.
    ZUVErr readPort(Bytes &out, uint32_t waitMs = 0) {
        out.assign(64, 0);
        SelectorBlock<SerialReadParams> b;
        b.p = {out.data(), uint32_t(out.size()), 0, waitMs};
        const ZUVErr err = callSelector(&engine.engine, port, kSerialPortRead, b);
        out.resize(copyOf(b.p.m_count));
        return err;
    }
    // Overwrites router, so an earlier instance has to be freed before the next call; TearDown
    // knows only the last one. Without a port the router stays in the state it was created in, as
    // the tests of a router that is not ready need.
    void makeRouter(const char *name, bool withPort = true) {
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, name, &router), ZUVPLUGIN_NOERR);
        if (!withPort) return;
        SelectorBlock<RouterSetIOPlugInParams> b;
        b.p.m_io_plugin = port;
        ASSERT_EQ(callSelector(&engine.engine, router, kRouterSetIOPlugIn, b), ZUVPLUGIN_NOERR);
    }
    // Switches on a thread of its own while the test plays the router.
    std::future<ZUVErr> switchVideo(int32_t input, int32_t output) {
        // A switch may block until the router answers, and the answer comes from the test's own
        // thread, so the call needs a thread at once. A deferred call would start only at get(),
        // after the test had waited in vain for the command. The parameter block lives inside the
        // lambda and so lasts as long as the call.
        return std::async(std::launch::async, [this, input, output] {
            SelectorBlock<RouterSwitchVideoParams> b;
            b.p = {input, output};
            return callSelector(&engine.engine, router, kRouterSwitchVideo, b);
        });
    }

    EngineFixture engine;
    ZUVPlugInEntry *port = nullptr;
    ZUVPlugInEntry *router = nullptr;
};

class SerialLine : public IOLine {
  protected:
    void SetUp() override {
        // Checked before the base class sets anything up: without a pseudo-terminal the test ends
        // here, port is still null and TearDown has nothing to free.
        ASSERT_FALSE(line.path().empty());
        IOLine::SetUp();
    }
    const char *ioPlugIn() const override { return "Serial Port"; }
    ZUVErr openLine() override { return open(line.path().c_str()); }
    RouterEnd &end() override { return line; }
    // The arguments are ordered by how often a test changes them, while the block wants the access
    // before the baud rate. The last four values are the same for every open in these tests.
    ZUVErr open(const char *path, int32_t baud = 9600, int32_t access = kSerialAccessReadWrite) {
        SelectorBlock<SerialPortOpenParams> b;
        b.p = {path, access, baud, 8, 1, 0, 0};
        return callSelector(&engine.engine, port, kSerialPortOpen, b);
    }

    // Exists before SetUp, which needs its path, and outlives TearDown, so the port is freed while
    // its line is still up.
    FakeLine line;
};

class NetworkLine : public IOLine {
  protected:
    const char *ioPlugIn() const override { return "TCPSocket"; }
    // The connection is made first and accepted afterwards on the same thread, which works because
    // the system completes a TCP handshake for a listening socket before accept is called. Without
    // the accept the peer would have no connection to send or receive on.
    ZUVErr openLine() override {
        SelectorBlock<TCPSocketOpenParams> b;
        b.p = {"127.0.0.1", line.peer.port(), 3000, 0};
        const ZUVErr err = callSelector(&engine.engine, port, kTCPSocketOpen, b);
        if (err != ZUVPLUGIN_NOERR) return err;
        return line.peer.accept() ? ZUVPLUGIN_NOERR : ZUVPLUGIN_TIMEOUT_ERR;
    }
    RouterEnd &end() override { return line; }

    FakeNetworkLine line;
};

// The tests that hold for a router on either line.
template <typename Line> class EveryLine : public Line {};
struct LineName {
    // Supplies the type's part of the test names. Any type other than SerialLine is called
    // "Network", so a third kind of line would need a branch of its own.
    template <typename Line> static std::string GetName(int) {
        return std::is_same_v<Line, SerialLine> ? "Serial" : "Network";
    }
};
using Lines = ::testing::Types<SerialLine, NetworkLine>;
// Runs each TYPED_TEST below once per line type. The fixture is a dependent base class there,
// which is why those tests reach its members through this->.
TYPED_TEST_SUITE(EveryLine, Lines, LineName);

} // namespace

TEST_F(SerialLine, PortDescribesItself) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "Serial Port", &plugIn), ZUVPLUGIN_NOERR);
    // The sizes are those of packed blocks. A write is an 8-byte pointer and a 4-byte count, 12
    // bytes, where ordinary alignment would give 16; a read is a pointer and three 4-byte fields,
    // 20 bytes.
    expectIdentity(
        &engine.engine, plugIn,
        {"Serial Port", "serial port i/o through termios", ZUV_FOURCC('D', 'E', 'V', 'I'),
         ZUV_FOURCC('S', 'E', 'R', 'I'), 0, 8, "3C5E2B71-940D-4E6A-B127-58C30E9F41D2"},
        {{kSerialPortOpen, 32}, {kSerialPortWrite, 12}, {kSerialPortRead, 20}, {kSerialPortFlush, 4}});
}

TEST_F(SerialLine, PortRefusesWhatIsNoTerminalAndSettingsItCannotMake) {
    TempFolder folder;
    const std::string file = folder.path() + "/not-a-port";
    ASSERT_TRUE(zuv::test::writeFile(file, "x"));
    struct Case {
        const char *path;
        int32_t baud, access;
        ZUVErr expected;
    };
    // Two kinds of refusal: a path that cannot be opened as a terminal is a device error, while an
    // empty path, a baud rate of 1234 or an access of 7 is a parameter error, even on a line that
    // exists. None of the five leaves a device open, and the checks after the loop depend on that.
    for (const Case &c : {Case{file.c_str(), 9600, kSerialAccessReadWrite, ZUVPLUGIN_DEVICE_OPEN_ERR},
                          Case{"/nonexistent/tty", 9600, kSerialAccessReadWrite, ZUVPLUGIN_DEVICE_OPEN_ERR},
                          Case{"", 9600, kSerialAccessReadWrite, ZUVPLUGIN_PARAM_ERR},
                          Case{line.path().c_str(), 1234, kSerialAccessReadWrite, ZUVPLUGIN_PARAM_ERR},
                          Case{line.path().c_str(), 9600, 7, ZUVPLUGIN_PARAM_ERR}})
        EXPECT_EQ(open(c.path, c.baud, c.access), c.expected) << c.path << " " << c.baud;
    // nothing open: every transfer says so
    EXPECT_EQ(callIO(kSerialPortWrite, SerialWriteParams{"a", 1}), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    Bytes got;
    EXPECT_EQ(readPort(got), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(callIO(kSerialPortFlush, SerialFlushParams{kSerialFlushBoth}), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
}

TYPED_TEST(EveryLine, PortWritesReadsWholeRepliesAndAnswersNothingWithoutWaitingForEver) {
    ASSERT_EQ(this->openLine(), ZUVPLUGIN_NOERR);
    RouterEnd &line = this->end();
    const std::string text = "hello router\r\n";
    ASSERT_EQ(this->callIO(kSerialPortWrite, SerialWriteParams{text.data(), uint32_t(text.size())}),
              ZUVPLUGIN_NOERR);
    // The 14 bytes have to arrive exactly as written. A terminal with output processing on could
    // turn the line feed into a second "\r\n" and lengthen the text.
    EXPECT_EQ(line.receive(text.size()), bytesOf(text));

    // a reply that the line delivers in two pieces is read whole
    std::thread router([&] {
        line.send({0x41, 0x82});
        std::this_thread::sleep_for(10ms);
        line.send({0x85, 0x81});
    });
    Bytes got;
    // Not a fatal assertion, since returning before the join would destroy a running std::thread
    // and end the whole process.
    EXPECT_EQ(this->readPort(got), ZUVPLUGIN_NOERR);
    router.join();
    EXPECT_EQ(got, (Bytes{0x41, 0x82, 0x85, 0x81}));

    // a quiet line answers 0 bytes after the short wait
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(this->readPort(got), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(got.empty());
    // A wide upper bound: it catches a read that hangs and leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TYPED_TEST(EveryLine, ACallersWaitBoundsAQuietRead) {
    ASSERT_EQ(this->openLine(), ZUVPLUGIN_NOERR);
    Bytes got;
    // a short wait answers a quiet line sooner than the usual one
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(this->readPort(got, 20), ZUVPLUGIN_NOERR);
    const auto quiet = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(got.empty());
    // Ten times the 20 ms asked for, to allow for scheduling delays.
    EXPECT_LT(quiet, 200ms);
    this->end().send({0x02});
    EXPECT_EQ(this->readPort(got, 20), ZUVPLUGIN_NOERR);
    EXPECT_EQ(got, Bytes{0x02});
}

TEST_F(SerialLine, AReadOfALineThatHungUpFails) {
    {
        // The inner scope ends the line while the port still has it open. The read must then
        // report a failure, unlike a read of a quiet line, which succeeds with 0 bytes.
        FakeLine gone;
        ASSERT_EQ(open(gone.path().c_str()), ZUVPLUGIN_NOERR);
    }
    Bytes got;
    EXPECT_EQ(readPort(got, 50), ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_TRUE(got.empty());
}

TEST_F(SerialLine, OpeningAnOpenPortClosesTheEarlierDevice) {
    FakeLine second;
    ASSERT_EQ(open(line.path().c_str()), ZUVPLUGIN_NOERR);
    // Leaves the plug-in as the only holder of the terminal side. From here on hungUp tells
    // whether the plug-in has closed it: false now, true once the second open has replaced the
    // device.
    line.releaseTerminal();
    EXPECT_FALSE(line.hungUp());
    ASSERT_EQ(open(second.path().c_str()), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(line.hungUp()) << "the first device was closed";
    ASSERT_EQ(callIO(kSerialPortWrite, SerialWriteParams{"x", 1}), ZUVPLUGIN_NOERR);
    EXPECT_EQ(second.receive(1), bytesOf("x"));
}

TYPED_TEST(EveryLine, PortFlushDiscardsPendingInput) {
    ASSERT_EQ(this->openLine(), ZUVPLUGIN_NOERR);
    this->end().send(bytesOf("stale status text"));
    // A flush can discard only what has already arrived, so the text gets time to cross the line.
    // Without the pause it could come in after the flush and be read below.
    std::this_thread::sleep_for(50ms);
    // 9 is not a flush kind the port accepts. The valid flush follows on the same open line, so a
    // refused call must not spoil the port.
    EXPECT_EQ(this->callIO(kSerialPortFlush, SerialFlushParams{9}), ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(this->callIO(kSerialPortFlush, SerialFlushParams{kSerialFlushBoth}), ZUVPLUGIN_NOERR);
    Bytes got;
    EXPECT_EQ(this->readPort(got), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(got.empty()) << std::string(got.begin(), got.end());
}

TEST_F(SerialLine, RoutersDescribeThemselves) {
    struct Identity {
        ExpectedIdentity id;
        std::vector<uint32_t> rows;
    };
    // The rows are the selectors each bundle adds, in table order. Most are four-character codes,
    // but the last one of RouterTwoPlugIn is the plain number 5, which the output status test
    // calls.
    const Identity identities[] = {
        {{"RouterOnePlugIn", "RouterOnePlugIn Router plugin", ZUV_FOURCC('D', 'E', 'V', 'I'),
          ZUV_FOURCC('L', 'E', 'I', 'T'), 4, 24, "830E3960-8AF3-4381-8548-6A033AA6D780"},
         {ZUV_FOURCC('s', 'r', 'e', 'p'), kRouterSetIOPlugIn, kRouterSwitchVideo,
          ZUV_FOURCC('r', 'e', 'a', 'd'), ZUV_FOURCC('s', 'p', 't', 'p')}},
        {{"RouterTwoPlugIn", "RouterTwoPlugIn protocol implementation (serial port)",
          ZUV_FOURCC('D', 'E', 'V', 'I'), ZUV_FOURCC('K', 'R', '2', 'K'), 4, 24,
          "F5E427A3-D0EC-4763-B639-93C455261449"},
         {kRouterSetIOPlugIn, kRouterSwitchVideo, 5}},
        {{"RouterThreePlugIn", "RouterThreePlugIn router plugin", ZUV_FOURCC('P', 'L', 'U', 'G'),
          ZUV_FOURCC('T', 'E', 'S', 'T'), 4, 16, "22E37F47-4A8A-47E9-A116-4DC2B56786D7"},
         {kRouterSetIOPlugIn, kRouterSwitchVideo}},
    };
    for (const Identity &i : identities) {
        ZUVPlugInEntry *plugIn = nullptr;
        ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, i.id.name, &plugIn), ZUVPLUGIN_NOERR);
        expectIdentity(&engine.engine, plugIn, i.id, {{kRouterSetIOPlugIn, 8}, {kRouterSwitchVideo, 8}});
        // the bundle's own rows, in the order of its table, after the eight standard ones
        ASSERT_EQ(plugIn->m_selectorCount, 8 + i.rows.size()) << i.id.name;
        // Indexing is in bounds only because the count was asserted just before: RouterOnePlugIn,
        // for example, has 8 standard rows and 5 of its own, 13 in all.
        for (size_t r = 0; r < i.rows.size(); ++r)
            EXPECT_EQ(plugIn->m_selectorTable[8 + r].m_selector, i.rows[r]) << i.id.name << " row " << r;
    }
}

// One switch on the wire: what the router receives, what it answers, the result.
struct WireCase {
    const char *name;
    const char *bundle;
    // Sends the "sptp" selector with 1 before the switch, which changes the text that
    // RouterOnePlugIn writes.
    bool passThrough;
    int32_t input, output;
    Bytes expected;
    // When empty, the test sends nothing back. For RouterOnePlugIn and RouterThreePlugIn the
    // switch still succeeds; for RouterTwoPlugIn a missing reply is a failure.
    Bytes reply;
    ZUVErr result;
};

TYPED_TEST(EveryLine, SwitchesReachTheRouterAsItsProtocolSpells) {
    // The numbers differ within each case so that swapped input and output show up. Input 2 and
    // output 5 appear as 0x82 and 0x85 for RouterTwoPlugIn, input first, but as 0x05 and 0x02 for
    // RouterThreePlugIn, output first. The text of the pass-through form also puts output 12
    // before input 3.
    const WireCase cases[] = {
        {"Leitch terminal form",
         "RouterOnePlugIn",
         false,
         3,
         12,
         bytesOf("source 3\r\ndestination 12\r\n"),
         {},
         ZUVPLUGIN_NOERR},
        {"Leitch pass-through form", "RouterOnePlugIn", true, 3, 12, bytesOf("@ X:0/12,3\r\n"),
         bytesOf("OK\r\n"), ZUVPLUGIN_NOERR},
        {"Protocol 2000 switch",
         "RouterTwoPlugIn",
         false,
         2,
         5,
         {0x01, 0x82, 0x85, 0x81},
         {0x41, 0x82, 0x85, 0x81},
         ZUVPLUGIN_NOERR},
        {"Protocol 2000 reply for another machine",
         "RouterTwoPlugIn",
         false,
         2,
         5,
         {0x01, 0x82, 0x85, 0x81},
         {0x41, 0x82, 0x85, 0x80},
         ZUVPLUGIN_DEVICE_FAILED_ERR},
        {"Protocol 2000 short reply",
         "RouterTwoPlugIn",
         false,
         2,
         5,
         {0x01, 0x82, 0x85, 0x81},
         {0x41, 0x82},
         ZUVPLUGIN_DEVICE_FAILED_ERR},
        {"Protocol 2000 no reply",
         "RouterTwoPlugIn",
         false,
         2,
         5,
         {0x01, 0x82, 0x85, 0x81},
         {},
         ZUVPLUGIN_DEVICE_FAILED_ERR},
        {"Nevion switch", "RouterThreePlugIn", false, 2, 5, {0xA0, 0x05, 0x02}, {}, ZUVPLUGIN_NOERR},
    };
    ASSERT_EQ(this->openLine(), ZUVPLUGIN_NOERR);
    RouterEnd &line = this->end();
    for (const WireCase &c : cases) {
        SCOPED_TRACE(c.name);
        this->makeRouter(c.bundle);
        SelectorBlock<int32_t> pass;
        pass.p = c.passThrough;
        if (c.passThrough) {
            ASSERT_EQ(callSelector(&this->engine.engine, this->router, ZUV_FOURCC('s', 'p', 't', 'p'), pass), 0u);
        }
        auto result = this->switchVideo(c.input, c.output);
        // The reply may go out only after the command has arrived. RouterOnePlugIn reads away
        // pending input before it writes, so an early reply would be lost.
        EXPECT_EQ(line.receive(c.expected.size()), c.expected);
        if (!c.reply.empty()) line.send(c.reply);
        EXPECT_EQ(result.get(), c.result);
        // Looked at after the call has returned, so extra bytes from any step of the switch would
        // be caught, and none are left for the next case.
        EXPECT_TRUE(line.receive(1, 300ms).empty()) << "nothing more is sent";
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&this->engine.engine, this->router), ZUVPLUGIN_NOERR);
        // The port stays open for the next case; only the router is replaced. Null keeps TearDown
        // from freeing this one again.
        this->router = nullptr;
    }
}

TYPED_TEST(EveryLine, LeitchReadsAwayWhatTheRouterSaidBeforeTheCommand) {
    ASSERT_EQ(this->openLine(), ZUVPLUGIN_NOERR);
    RouterEnd &line = this->end();
    this->makeRouter("RouterOnePlugIn");
    // the router chatters in chunks for a while; the command comes only once it is quiet
    std::promise<std::chrono::steady_clock::time_point> lastChatter;
    std::thread chatter([&] {
        std::this_thread::sleep_for(20ms);
        // Four chunks, 80 ms apart, starting 20 ms in: the last goes out at about 260 ms, and the
        // time is noted at about 340 ms, after the final pause.
        for (int i = 0; i < 4; ++i) {
            line.send(bytesOf("status: output " + std::to_string(i) + "\r\n"));
            std::this_thread::sleep_for(80ms);
        }
        lastChatter.set_value(std::chrono::steady_clock::now());
    });
    auto result = this->switchVideo(1, 2);
    // The first byte comes only when the chatter is over and the router has found the line quiet,
    // so the wait for it must be longer than both together. The default of 1500 ms is raised to
    // 3000 ms for that. The command is 10 + 15 = 25 bytes.
    const Bytes got = line.receive(bytesOf("source 1\r\ndestination 2\r\n").size(), 3000ms);
    const auto arrived = std::chrono::steady_clock::now();
    chatter.join();
    EXPECT_EQ(result.get(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(got, bytesOf("source 1\r\ndestination 2\r\n"));
    // The noted time lies one pause after the last chunk, so a command sent within the 80 ms gap
    // between two chunks would fail here.
    EXPECT_GT(arrived, lastChatter.get_future().get());
}

TEST_F(SerialLine, LeitchStatusPrintsWhatTheRouterAnswers) {
    ASSERT_EQ(open(line.path().c_str()), ZUVPLUGIN_NOERR);
    makeRouter("RouterOnePlugIn", false);
    SelectorBlock<int32_t> pad;
    // Unlike a switch, a status read without a port is no error: it succeeds and sends nothing.
    EXPECT_EQ(callSelector(&engine.engine, router, ZUV_FOURCC('r', 'e', 'a', 'd'), pad), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(line.receive(1, 300ms).empty()) << "no port, nothing sent";
    SelectorBlock<RouterSetIOPlugInParams> io;
    io.p.m_io_plugin = port;
    ASSERT_EQ(callSelector(&engine.engine, router, kRouterSetIOPlugIn, io), ZUVPLUGIN_NOERR);
    // The plug-in prints the reply to standard output, so the capture has to begin before the call
    // and end only after result.get() has shown that the printing is done.
    testing::internal::CaptureStdout();
    auto result = std::async(std::launch::async, [&] {
        return callSelector(&engine.engine, router, ZUV_FOURCC('r', 'e', 'a', 'd'), pad);
    });
    EXPECT_EQ(line.receive(6), bytesOf("READ\r\n"));
    line.send(bytesOf("XPT 1 2\r\n"));
    EXPECT_EQ(result.get(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "XPT 1 2\r\n");
}

// A router that reports its status all the time never goes quiet: the Leitch
// status read ends at its deadline (a setting) with what the router said,
// and sooner at the router's prompt; a switch on such a line still goes out.
TEST_F(SerialLine, LeitchReadsOfALineThatNeverGoesQuietEndAtTheDeadlineOrThePrompt) {
    ASSERT_EQ(open(line.path().c_str()), ZUVPLUGIN_NOERR);
    makeRouter("RouterOnePlugIn");
    std::atomic<bool> talking{true};
    std::thread chatter([&] {
        // The cap matters when a read fails to stop at its deadline. Its future waits for the call
        // when it is destroyed, and that happens before the Quiet object ends this loop. After
        // 1200 rounds of 50 ms the line falls quiet by itself, so such a read can still finish.
        for (int i = 0; talking && i < 1200; ++i) { // a minute at most
            line.send(bytesOf("status: output " + std::to_string(i % 10) + "\r\n"));
            std::this_thread::sleep_for(50ms);
        }
    });
    // Stops the chatter on every way out, including a failed assertion. It is declared after the
    // thread and so destroyed before it, which gets the thread joined in time. It also removes the
    // deadline setting, which would otherwise carry over into later tests.
    struct Quiet {
        std::atomic<bool> &talking;
        std::thread &chatter;
        ~Quiet() {
            talking = false;
            chatter.join();
            zuv::UserDefaults::standard().remove("leitchReadDeadline");
        }
    } quiet{talking, chatter};
    const auto readStatus = [&] {
        return std::async(std::launch::async, [&] {
            SelectorBlock<int32_t> pad;
            return callSelector(&engine.engine, router, ZUV_FOURCC('r', 'e', 'a', 'd'), pad);
        });
    };
    // How long a call took, none while it is still reading past its deadline
    // and the slack. Checked once the output is no longer captured, so that a
    // failure shows.
    using Seconds = std::chrono::duration<double>;
    const Seconds mostPastDeadline = kReadSlack + zuv::test::kSanitizerMargin;
    // Waits with a limit instead of calling get(), so a call that does not end becomes a failure
    // and not a hang. With a deadline of 0.3 s the limit is 0.8 s plus the sanitizer margin after
    // started. The start is taken before the thread is launched, so the measured time is never
    // shorter than the call itself.
    const auto timeOf = [&](std::future<ZUVErr> &call, std::chrono::steady_clock::time_point started,
                            Seconds deadline) -> std::optional<Seconds> {
        const auto by = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline + mostPastDeadline);
        if (call.wait_until(by) != std::future_status::ready) return std::nullopt;
        return std::chrono::steady_clock::now() - started;
    };
    // The call ended by its deadline plus the slack; at its deadline, unless a prompt may end it sooner.
    const auto endedInTime = [&](const std::optional<Seconds> &took, Seconds deadline, bool mayEndSooner) {
        EXPECT_TRUE(took) << "still reading " << mostPastDeadline.count() << " s past a " << deadline.count()
                          << " s deadline";
        if (took && !mayEndSooner) {
            EXPECT_GE(*took, deadline) << "ended before its deadline on a talking line";
        }
        return took.has_value();
    };
    struct Case {
        const char *name;
        double deadlineSeconds; // 0: the default of a second
    } cases[] = {{"the default deadline", 0}, {"a deadline set shorter", 0.3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.deadlineSeconds > 0) zuv::UserDefaults::standard().set("leitchReadDeadline", zuv::Value(c.deadlineSeconds));
        const Seconds deadline(c.deadlineSeconds > 0 ? c.deadlineSeconds : 1.0);
        testing::internal::CaptureStdout();
        const auto started = std::chrono::steady_clock::now();
        auto result = readStatus();
        const std::optional<Seconds> took = timeOf(result, started, deadline);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(endedInTime(took, deadline, false));
        EXPECT_EQ(result.get(), ZUVPLUGIN_NOERR);
        EXPECT_TRUE(talking) << "the line was still talking when the read ended";
        EXPECT_NE(printed.find("status: output"), std::string::npos);
    }
    // the prompt ends the reply long before a far deadline
    zuv::UserDefaults::standard().set("leitchReadDeadline", zuv::Value(600.0));
    testing::internal::CaptureStdout();
    auto prompted = readStatus();
    // The count of 406 is far more than the router sends, so receive ends through 500 ms of quiet
    // and not through its count. That pause lets the status read get under way before the prompt
    // is sent.
    const bool asked = !line.receive(bytesOf("READ\r\n").size() + 400, 500ms).empty();
    // The prompt sits in the middle of the chunk with more status text behind it, so it has to be
    // found even when it is not the last byte.
    line.send(bytesOf("XPT 1 2\r\n>status: output 9\r\n"));
    // Timed from the prompt with a deadline of 0: the call has only the slack and the margin to
    // end, although the setting allows it 600 s.
    const std::optional<Seconds> tookToPrompt = timeOf(prompted, std::chrono::steady_clock::now(), Seconds(0));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(endedInTime(tookToPrompt, Seconds(0), true)) << "the prompt did not end the reply";
    EXPECT_EQ(prompted.get(), ZUVPLUGIN_NOERR);
    EXPECT_NE(printed.find("XPT 1 2\r\n>"), std::string::npos);
    // reading away what the router said before a switch ends at the deadline too
    zuv::UserDefaults::standard().set("leitchReadDeadline", zuv::Value(0.3));
    const auto started = std::chrono::steady_clock::now();
    auto switched = switchVideo(1, 2);
    // The chatter is still running, so a switch that insisted on a quiet line would overrun. It
    // has to read for the full 0.3 s and then send its command anyway.
    ASSERT_TRUE(endedInTime(timeOf(switched, started, Seconds(0.3)), Seconds(0.3), false))
        << "the switch waited for a quiet line";
    EXPECT_EQ(switched.get(), ZUVPLUGIN_NOERR);
}

TEST_F(SerialLine, RoutersWithoutAPortAreNotReady) {
    for (const char *bundle : {"RouterOnePlugIn", "RouterTwoPlugIn", "RouterThreePlugIn"}) {
        SCOPED_TRACE(bundle);
        makeRouter(bundle, false);
        // get() can follow directly, with nobody playing the router: answerSwitchVideo refuses the
        // call before any byte is written.
        EXPECT_EQ(switchVideo(1, 1).get(), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
        // a port handed over and taken back again
        SelectorBlock<RouterSetIOPlugInParams> io;
        io.p.m_io_plugin = port;
        ASSERT_EQ(callSelector(&engine.engine, router, kRouterSetIOPlugIn, io), ZUVPLUGIN_NOERR);
        // A null instance is accepted and sets m_ready back to 0, so the router is in the same
        // state as one that was never given a port.
        io.p.m_io_plugin = nullptr;
        ASSERT_EQ(callSelector(&engine.engine, router, kRouterSetIOPlugIn, io), ZUVPLUGIN_NOERR);
        EXPECT_EQ(switchVideo(1, 1).get(), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, router), ZUVPLUGIN_NOERR);
        router = nullptr;
    }
}

TEST_F(SerialLine, PortErrorsReachTheCallerUnchanged) {
    {
        FakeLine gone;
        ASSERT_EQ(open(gone.path().c_str()), ZUVPLUGIN_NOERR);
    } // the line hangs up: writes fail
    // the Leitch switch starts with a flush, the others with a write
    for (auto [bundle, expected] : {std::pair{"RouterOnePlugIn", ZUVPLUGIN_DEVICE_FAILED_ERR},
                                    std::pair{"RouterTwoPlugIn", ZUVPLUGIN_WRITE_ERR},
                                    std::pair{"RouterThreePlugIn", ZUVPLUGIN_WRITE_ERR}}) {
        SCOPED_TRACE(bundle);
        // Handing over the port succeeds although its line is gone, because m_ready says only that
        // an instance is set. The errors below therefore come from the first transfer that fails,
        // not from the router's own check.
        makeRouter(bundle);
        EXPECT_EQ(switchVideo(1, 1).get(), expected);
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, router), ZUVPLUGIN_NOERR);
        router = nullptr;
    }
}

TEST_F(SerialLine, Protocol2000OutputStatusAnswersTheInputOnThatOutput) {
    makeRouter("RouterTwoPlugIn", false);
    SelectorBlock<int32_t> status;
    // The field carries the question in and the answer out: the output number before the call, the
    // input on that output after it. The 5 passed as selector below is a separate number that
    // happens to be equal.
    status.p = 5;
    EXPECT_EQ(callSelector(&engine.engine, router, 5, status), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    ASSERT_EQ(open(line.path().c_str()), ZUVPLUGIN_NOERR);
    SelectorBlock<RouterSetIOPlugInParams> io;
    io.p.m_io_plugin = port;
    ASSERT_EQ(callSelector(&engine.engine, router, kRouterSetIOPlugIn, io), ZUVPLUGIN_NOERR);
    struct Case {
        Bytes reply;
        ZUVErr result;
        int32_t answered;
    };
    for (const Case &c : {Case{{0x45, 0x83, 0x85, 0x81}, ZUVPLUGIN_NOERR, 3},
                          Case{{0x41, 0x83, 0x85, 0x81}, ZUVPLUGIN_DEVICE_FAILED_ERR, 5}}) {
        // Set again for each case because the call before may have overwritten it; after the first
        // case it holds 3.
        status.p = 5;
        auto result =
            std::async(std::launch::async, [&] { return callSelector(&engine.engine, router, 5, status); });
        EXPECT_EQ(line.receive(4), (Bytes{0x05, 0x00, 0x85, 0x81}));
        line.send(c.reply);
        // The other thread writes into status, so it may be read only once get() has returned.
        EXPECT_EQ(result.get(), c.result);
        // The reply byte 0x83 is answered as 3. When the reply is refused, the field still holds
        // the 5 that was asked about.
        EXPECT_EQ(copyOf(status.p), c.answered);
    }
}

// ---- a router's line on the network: the "TCPSocket" plug-in as its I/O instance

TEST_F(NetworkLine, TheSocketListsTheSerialPortsSelectors) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "TCPSocket", &plugIn), ZUVPLUGIN_NOERR);
    struct Row {
        uint32_t selector, size;
    };
    // These are the same selectors and block sizes that the "Serial Port" test expects, which is
    // what lets a router use either instance without knowing which one it has.
    for (const Row row : {Row{kSerialPortWrite, 12}, Row{kSerialPortRead, 20}, Row{kSerialPortFlush, 4}}) {
        // Searched by selector and not by position, since the place of these rows in the socket's
        // table does not matter to a router.
        const ZUVPlugInSelector *found = nullptr;
        for (uint32_t i = 0; i < plugIn->m_selectorCount; ++i)
            if (copyOf(plugIn->m_selectorTable[i].m_selector) == row.selector) found = &plugIn->m_selectorTable[i];
        ASSERT_TRUE(found) << std::hex << row.selector;
        EXPECT_EQ(copyOf(found->m_params_size), row.size) << copyOf(found->m_name);
    }
}

TEST_F(NetworkLine, ASocketNeverOpenedIsNotReady) {
    EXPECT_EQ(callIO(kSerialPortWrite, SerialWriteParams{"a", 1}), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    Bytes got;
    EXPECT_EQ(readPort(got), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(callIO(kSerialPortFlush, SerialFlushParams{kSerialFlushBoth}), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    makeRouter("RouterTwoPlugIn");
    // The router does have an instance here, so its own check passes. The error is the one the
    // unopened socket gives to the router's first write, handed on unchanged.
    EXPECT_EQ(switchVideo(1, 1).get(), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
}

// A device server that closed the connection (restarted, or the router
// behind it was unplugged) is a read error, as a line that hung up; the next
// write or flush connects again, so the next switch reaches the router.
TEST_F(NetworkLine, AConnectionThePeerClosedIsAReadErrorAndTheNextSwitchConnectsAgain) {
    ASSERT_EQ(openLine(), ZUVPLUGIN_NOERR);
    line.peer.closeConnection();
    Bytes got;
    EXPECT_EQ(readPort(got, 1000), ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_TRUE(got.empty());
    // A second read must fail too: reading does not bring the connection back, only a write or a
    // flush does.
    EXPECT_EQ(readPort(got, 50), ZUVPLUGIN_DEVICE_FAILED_ERR) << "nothing comes on a closed connection";

    struct Case {
        const char *bundle;
        Bytes expected;
        Bytes reply;
    } cases[] = {{"RouterTwoPlugIn", {0x01, 0x82, 0x85, 0x81}, {0x41, 0x82, 0x85, 0x81}}, // writes first
                 {"RouterOnePlugIn", bytesOf("source 2\r\ndestination 5\r\n"), {}}};   // flushes first
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bundle);
        makeRouter(c.bundle);
        auto result = switchVideo(2, 5);
        // The new connection is opened from inside the running switch, so it has to be accepted
        // here before the command can be received.
        ASSERT_TRUE(line.peer.accept()) << "no new connection";
        EXPECT_EQ(line.receive(c.expected.size()), c.expected);
        if (!c.reply.empty()) line.send(c.reply);
        EXPECT_EQ(result.get(), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, router), ZUVPLUGIN_NOERR);
        router = nullptr;
        line.peer.closeConnection();
        // Reads until the socket has noticed the close, so that the next bundle starts from a
        // connection known to be gone. A TCP write just after the peer has closed can still
        // succeed, and that command would then be lost.
        EXPECT_EQ(readPort(got, 1000), ZUVPLUGIN_DEVICE_FAILED_ERR);
    }
}
