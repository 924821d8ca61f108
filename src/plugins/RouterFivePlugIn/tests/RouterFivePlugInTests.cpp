// The "AJA KUMO" bundle loaded by the plug-in engine against a fake KUMO
// router on 127.0.0.1: the requests are checked on the router's side, and
// the router's answers (good, closing, chunked, long and hostile) decide the
// succeeded flag and whether the connection is kept.
#include "core/testsupport/FakeTcpPeer.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/plugin/interfaces/RouterFivePlugIn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <regex>

using namespace zuv::test;
using namespace std::chrono_literals;

namespace {

// Spells out the expected request on its own instead of sharing code with SetParam, so a change in
// header order, letter case or length shows up as a mismatch.
std::string requestFor(const std::string &host, const std::string &body) {
    return "POST /options HTTP/1.1\r\nHost: " + host +
           "\r\nConnection: keep-alive\r\nContent-type: "
           "application/x-www-form-urlencoded\r\nContent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// extraHeaders goes in as it is, so each header in it must bring its own CR LF.
std::string okWithBody(const std::string &body, const std::string &extraHeaders = "") {
    return "HTTP/1.1 200 OK\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The plug-in call blocks until the router has answered, so crosspoints run on a second thread
// while the test thread plays the router.
class KUMO : public BuiltPlugInTest {
  protected:
    // Setting the address does not connect, so each test starts without a connection and its first
    // crosspoint or connect opens one.
    void SetUp() override {
        ASSERT_GT(router.port(), 0);
        loadInstance({"RouterFivePlugIn"}, "AJA KUMO");
        address = "127.0.0.1:" + std::to_string(router.port());
        ASSERT_EQ(setAddress(address.c_str()), ZUVPLUGIN_NOERR);
    }
    ZUVErr setAddress(const char *text) {
        SelectorBlock<KUMOAddressParams> b;
        b.p.m_ip_address = text;
        return call(kKUMOSetIPAddress, b);
    }
    int32_t connectOrDisconnect(uint32_t selector) {
        SelectorBlock<KUMOSuccessParams> b;
        // Starts at -1, so a handler that never writes the flag cannot pass for 1 or 0.
        b.p.m_success = -1;
        EXPECT_EQ(call(selector, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_success);
    }
    std::future<int32_t> crosspoint(int32_t destination, int32_t source) {
        // launch::async is needed: a deferred call would first run in get(), after the test had
        // already waited for a request nobody sent.
        return std::async(std::launch::async, [this, destination, source] {
            SelectorBlock<KUMOCrosspointParams> b;
            b.p = {destination, source, -1};
            EXPECT_EQ(call(kKUMOSetCrosspoint, b), ZUVPLUGIN_NOERR);
            return copyOf(b.p.m_success);
        });
    }
    // One crosspoint answered by the router with response; the succeeded flag.
    int32_t exchange(int32_t destination, int32_t source, const std::string &response, bool newConnection) {
        // The order matters: the call starts first, then the router accepts, reads the request and
        // answers, and only then is the result awaited. newConnection must be false on a kept
        // connection, where there is nothing to accept.
        auto result = crosspoint(destination, source);
        if (newConnection) {
            EXPECT_TRUE(router.accept());
        }
        lastRequest = router.receiveRequest();
        router.send(response);
        return result.get();
    }

    FakeTcpPeer router;
    std::string address;
    std::string lastRequest;
};

} // namespace

TEST_F(KUMO, DescribesItself) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "AJA KUMO", &plugIn), ZUVPLUGIN_NOERR);
    // The sizes beside the selectors follow from their parameter blocks: one pointer is 8 bytes,
    // one int32 flag is 4, and three int32 fields are 12.
    expectIdentity(
        &engine.engine, plugIn,
        {"AJA KUMO", "AJA KUMO Router Control PlugIn", ZUV_FOURCC('P', 'L', 'U', 'G'),
         ZUV_FOURCC('T', 'E', 'S', 'T'), 4, 8, "A59A4246-58DF-4B3F-9C62-764923D4970D"},
        {{kKUMOSetIPAddress, 8}, {kKUMOConnect, 4}, {kKUMODisconnect, 4}, {kKUMOSetCrosspoint, 12}});
}

TEST_F(KUMO, ACrosspointIsOneFormPostOnAKeptConnection) {
    EXPECT_EQ(exchange(1, 1, okWithBody("OK"), true), 1);
    const std::string body = "paramName=eParamID_XPT_Destination1_Status&newValue=1";
    // Fixes the expected Content-length by hand: 10 for "paramName=", 32 for the name, 10 for
    // "&newValue=" and 1 for the value make 53.
    ASSERT_EQ(body.size(), 53u);
    EXPECT_EQ(lastRequest, requestFor(address, body));
    // the same connection carries the next one
    EXPECT_EQ(exchange(3, 12, okWithBody("OK"), false), 1);
    EXPECT_EQ(lastRequest, requestFor(address, "paramName=eParamID_XPT_Destination3_Status&newValue=12"));
}

// The cases share one connection on purpose: bytes left over from one answer would be read as the
// start of the next, so a reading mistake may show only in the following case.
TEST_F(KUMO, ResponsesAreReadToTheirEndSoTheConnectionCanBeKept) {
    struct Case {
        const char *name;
        std::string response;
        int32_t success;
    };
    // Chunk sizes are hexadecimal, so 2710 is 10,000. Both 10,000-byte bodies exceed the 4095
    // bytes kept, so the rest must be read and dropped. An answer with neither length nor chunks
    // ends at its blank line. "X-Content-Length" must not be taken for a length, or 7 bytes of the
    // next answer would be swallowed. The bogus status fails the crosspoint but not the framing,
    // so the connection stays usable.
    const Case cases[] = {
        {"two-byte body", okWithBody("OK"), 1},
        {"chunks of 5 and 0", "HTTP/1.1 200 OK\r\nTransfer-encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         1},
        {"chunks with a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-A: 1\r\n\r\n", 1},
        {"10,000-byte body", okWithBody(std::string(10000, 'k')), 1},
        {"10,000 bytes in chunks",
         "HTTP/1.1 200 OK\r\nTransfer-encoding: chunked\r\n\r\n2710\r\n" + std::string(10000, 'c') +
             "\r\n0\r\n\r\n",
         1},
        {"no body", "HTTP/1.1 200 OK\r\n\r\n", 1},
        {"a line end left after a body", okWithBody("OK") + "\r\n", 1},
        {"refused parameter", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", 0},
        {"bogus status", "HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n", 0},
        {"bogus length", "HTTP/1.1 200 OK\r\nX-Content-Length: 7\r\n\r\n", 1},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first case accepts a connection.
        EXPECT_EQ(exchange(2, 4, c.response, first), c.success);
        first = false;
    }
    // every answer above was consumed whole: the kept connection still works
    EXPECT_EQ(exchange(2, 5, okWithBody("OK"), false), 1);
}

TEST_F(KUMO, ConnectionCloseIsHonouredAndTheNextCrosspointConnectsAgain) {
    EXPECT_EQ(exchange(1, 2, okWithBody("OK", "Connection: close\r\n"), true), 1);
    // Closing after "Connection: close" leaves the socket at -1, which makes the next SetParam
    // connect again; hence the accept in the next exchange.
    EXPECT_TRUE(router.currentClosed()) << "the plug-in closed its socket";
    EXPECT_EQ(exchange(1, 3, okWithBody("OK"), true), 1);
    // a router hanging up mid-body has still said 200; the next crosspoint reconnects
    auto result = crosspoint(1, 4);
    // No accept here, because the exchange before left its connection open.
    router.receiveRequest();
    // Promises 10 bytes and delivers 5. The status line has already arrived, so the result is 200
    // and the flag 1, but the socket is closed.
    router.send(std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"));
    router.closeConnection();
    EXPECT_EQ(result.get(), 1);
    // one hanging up before any answer fails it
    auto silent = crosspoint(1, 4);
    ASSERT_TRUE(router.accept());
    // Reading the request before hanging up makes the failure fall on the missing answer, not on
    // the sending.
    EXPECT_FALSE(router.receiveRequest().empty());
    router.closeConnection();
    EXPECT_EQ(silent.get(), 0);
    EXPECT_EQ(exchange(1, 5, okWithBody("OK"), true), 1);
}

TEST_F(KUMO, HostileAnswersFailAndCloseTheConnection) {
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    // 101 fillers and the status line make 102 lines, past the limit of 100.
    for (int i = 0; i < 101; ++i)
        manyHeaders += "X-Filler: " + std::to_string(i) + "\r\n";
    // 67108865 is 64 * 1024 * 1024 + 1, and the chunk size 4000001 is the same number in
    // hexadecimal. The 9000 zeros would parse as a valid size of 0, so that case can fail only on
    // its line length.
    const std::pair<const char *, std::string> cases[] = {
        {"header line over 8 KiB", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(9000, 'x') + "\r\n\r\n"},
        {"more than 100 header lines", manyHeaders + "\r\n"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"},
        {"length over 64 MiB", "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n"},
        {"length past any number", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"},
        {"chunk over 64 MiB", "HTTP/1.1 200 OK\r\nTransfer-encoding: chunked\r\n\r\n4000001\r\n"},
        {"chunk size line over 8 KiB",
         "HTTP/1.1 200 OK\r\nTransfer-encoding: chunked\r\n\r\n" + std::string(9000, '0') + "\r\n"},
        {"chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-encoding: chunked\r\n\r\nzz\r\n"},
    };
    for (const auto &[name, response] : cases) {
        SCOPED_TRACE(name);
        // Each case needs a new connection, because the failure before it closed the old one.
        EXPECT_EQ(exchange(7, 8, response, true), 0);
        EXPECT_TRUE(router.currentClosed());
    }
    // exactly 100 header lines (the status line among them) are still an answer
    std::string hundred = "HTTP/1.1 200 OK\r\n";
    // The status line, 98 fillers and Content-Length make exactly 100.
    for (int i = 0; i < 98; ++i)
        hundred += "X-Filler: " + std::to_string(i) + "\r\n";
    EXPECT_EQ(exchange(7, 8, hundred + "Content-Length: 0\r\n\r\n", true), 1);
}

TEST_F(KUMO, ConnectDisconnectAndAddresses) {
    EXPECT_EQ(connectOrDisconnect(kKUMOConnect), 1);
    ASSERT_TRUE(router.accept());
    // connecting again closes the first socket
    EXPECT_EQ(connectOrDisconnect(kKUMOConnect), 1);
    ASSERT_TRUE(router.accept());
    // Connect closes the old socket before it opens the new one.
    EXPECT_TRUE(router.previousClosed());
    EXPECT_EQ(connectOrDisconnect(kKUMODisconnect), 1);
    EXPECT_TRUE(router.currentClosed());

    EXPECT_EQ(setAddress(nullptr), ZUVPLUGIN_PARAM_ERR);
    // a name is taken, but connecting to it fails: only dotted IPv4 text is used
    EXPECT_EQ(setAddress("kumo.studio.example"), ZUVPLUGIN_NOERR);
    // The plug-in log is written to standard output, so capturing that is how the test sees the
    // message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(connectOrDisconnect(kKUMOConnect), 0);
    const std::string errors = testing::internal::GetCapturedStdout();
    EXPECT_NE(errors.find("KUMOControl::Connect - inet_pton"), std::string::npos) << errors;
    // SetParam tries to connect by itself and fails on the same address, so the flag is 0 without
    // a router taking part.
    EXPECT_EQ(crosspoint(1, 1).get(), 0);

    // nobody listening
    int port = 0;
    {
        // The peer takes a port and gives it up at the end of the block, which leaves a port
        // number with no listener.
        FakeTcpPeer gone;
        port = gone.port();
    }
    const std::string refused = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(setAddress(refused.c_str()), ZUVPLUGIN_NOERR);
    testing::internal::CaptureStdout();
    EXPECT_EQ(connectOrDisconnect(kKUMOConnect), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("KUMOControl::Connect - connect"),
              std::string::npos);
}

// What the control has to say goes to the plug-in log, one line each, and
// nothing straight to the terminal: an unreadable status line, a reset
// connection, an address it cannot use.
TEST_F(KUMO, ItsMessagesReachThePlugInLogOneLineEach) {
    // Both streams are captured before the first message: the log is expected on standard output,
    // while standard error is where Report writes when no sink is set.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(exchange(2, 4, "HTTP/1.1 abc\r\nContent-Length: 0\r\n\r\n", true), 0);
    // a router that resets the connection with the request unanswered
    auto reset = crosspoint(2, 5);
    // The request is read first, so the reset meets the control while it waits in recv and gives
    // "recv error", not a failed send. There is no accept: the bogus answer had a complete, empty
    // body and left the connection open.
    EXPECT_FALSE(router.receiveRequest().empty());
    router.resetConnection();
    EXPECT_EQ(reset.get(), 0);
    EXPECT_EQ(setAddress("kumo.studio.example"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(connectOrDisconnect(kKUMOConnect), 0);
    const std::string terminal = testing::internal::GetCapturedStderr();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(terminal, "");
    // One log line: a word, "plugin" with a hexadecimal number in parentheses, then the message,
    // which is captured and cannot contain a line end.
    const std::regex line(R"([A-Za-z<>]+: plugin \([0-9a-f]+\): ([^\n]*)\n)");
    std::vector<std::string> messages;
    size_t matched = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        messages.push_back((*it)[1]);
        matched += size_t((*it).length());
    }
    // The iterator skips text that does not match, so only equal lengths prove that nothing else
    // stands between the lines.
    EXPECT_EQ(matched, log.size()) << "every message is a whole line of the log: " << log;
    // The order is that of the steps above, and "Invalid argument" is the text for the EINVAL that
    // Connect sets itself.
    EXPECT_EQ(messages, (std::vector<std::string>{"bogus http status parse",
                                                  "recv error: " + std::to_string(ECONNRESET),
                                                  "KUMOControl::Connect - inet_pton: Invalid argument"}))
        << log;
}
