// The workflow transport: the JSON reader and writer, and the request server
// on loopback.
#include "platform/base/ZUVNKJSON.h"
#include "platform/workflow/ZUVNKServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cmath>
#include <limits>

namespace {

using zuv::Value;
using D = Value::Dictionary;

TEST(NKJSON, ReadsEveryKindAndWritesItBack) {
    std::optional<Value> v = zuv::json::parse(
        " {\"a\": [1, -2, 2.5e1, true, false, null], \"s\": \"x\\\"\\n\\u00e9\\ud83d\\ude00/\", \"o\": {}} ");
    ASSERT_TRUE(v);
    const Value::Array &a = *v->find("a")->array();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_TRUE(a[0].isInteger());
    EXPECT_EQ(a[1].toInteger(), -2);
    EXPECT_TRUE(a[2].isReal());
    EXPECT_DOUBLE_EQ(a[2].toReal(), 25.0);
    EXPECT_TRUE(a[3].isBool() && a[3].toBool());
    EXPECT_TRUE(a[5].isNull());
    EXPECT_EQ(v->find("s")->toString(), "x\"\n\xC3\xA9\xF0\x9F\x98\x80/");
    EXPECT_EQ(zuv::json::write(*v),
              "{\"a\":[1,-2,25,true,false,null],\"o\":{},\"s\":\"x\\\"\\n\xC3\xA9\xF0\x9F\x98\x80/\"}");
    EXPECT_EQ(zuv::json::parse(zuv::json::write(*v))->find("s")->toString(), v->find("s")->toString());
}

// What is read writes back to a text that reads to the same value again.
TEST(NKJSON, NumbersWriteBackToTextThatReadsTheSame) {
    for (const char *text : {"-0", "-0e13", "-0.0", "0", "1e300", "-1", "2.5", "9223372036854775807"}) {
        SCOPED_TRACE(text);
        const std::optional<Value> value = zuv::json::parse(text);
        ASSERT_TRUE(value);
        const std::string written = zuv::json::write(*value);
        const std::optional<Value> again = zuv::json::parse(written);
        ASSERT_TRUE(again);
        EXPECT_EQ(zuv::json::write(*again), written);
        EXPECT_EQ(again->type(), value->type());
    }
    EXPECT_TRUE(std::signbit(zuv::json::parse("-0")->toReal()));
}

TEST(NKJSON, RefusesMalformedText) {
    const char *bad[] = {"", "{", "[1,]", "{\"a\" 1}", "{a:1}", "01", "1.", "-", "tru", "\"abc", "\"\\x\"",
                         "\"\\ud800\"", "\"\x01\"", "\"\xC3\"", "\"\xC0\x80\"", "1 2", "[1]x", "nul"};
    for (const char *text : bad) {
        std::string error;
        EXPECT_FALSE(zuv::json::parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(NKJSON, LimitsNesting) {
    std::string deep(zuv::json::kMaxDepth + 1, '[');
    deep += std::string(zuv::json::kMaxDepth + 1, ']');
    EXPECT_TRUE(zuv::json::parse(deep));
    EXPECT_FALSE(zuv::json::parse("[" + deep + "]"));
    EXPECT_FALSE(zuv::json::parse(std::string(100000, '[')));
}

TEST(NKJSON, WritesWhatJSONCannotHoldAsNull) {
    EXPECT_EQ(zuv::json::write(Value(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(zuv::json::write(Value(Value::Data{1, 2})), "null");
    EXPECT_EQ(zuv::json::write(Value(std::string("\x01"))), "\"\\u0001\"");
}

// Answers every request with its "request" value echoed and a count.
struct EchoServer {
    ZUVNKServer::Ptr server = ZUVNKServer::initWithContext(ZUVNKContext::sharedContext());
    std::atomic<int> served{0};
    bool bind(int port = 0) {
        return server->bindToPort(port, [this](ZUVNKRequestMessage &message) {
            served++;
            message.setResponse(D{{"echo", *message.request().find("request")}});
        });
    }
};

TEST(NKServer, AnswersEachRequestOnLoopback) {
    EchoServer echo;
    ASSERT_TRUE(echo.bind());
    ASSERT_NE(echo.server->port(), 0);
    for (int i = 0; i < 3; ++i) {
        std::optional<Value> response = zuv::nk::sendRequest("127.0.0.1", echo.server->port(), D{{"request", i}});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->find("echo")->toInteger(-1), i);
    }
    EXPECT_EQ(echo.served, 3);
}

TEST(NKServer, ClosesAConnectionThatSendsNoJSONObject) {
    EchoServer echo;
    ASSERT_TRUE(echo.bind());
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(echo.server->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(write(fd, "[1]\n", 4), 4);
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0); // closed without a reply
    close(fd);
    EXPECT_EQ(echo.served, 0);
    EXPECT_TRUE(zuv::nk::sendRequest("127.0.0.1", echo.server->port(), D{{"request", 1}}));
}

TEST(NKServer, DisconnectStopsListeningAndRebindingMoves) {
    EchoServer echo;
    ASSERT_TRUE(echo.bind());
    int first = echo.server->port();
    echo.server->disconnect();
    EXPECT_EQ(echo.server->port(), 0);
    EXPECT_FALSE(zuv::nk::sendRequest("127.0.0.1", first, D{{"request", 1}}));
    ASSERT_TRUE(echo.bind());
    EXPECT_TRUE(zuv::nk::sendRequest("127.0.0.1", echo.server->port(), D{{"request", 1}}));
}

TEST(NKServer, RefusesAnAddressItCannotBind) {
    ZUVNKContext context;
    context.setBindAddress("not an address");
    std::string error;
    EXPECT_FALSE(ZUVNKServer::initWithContext(context)->bindToPort(0, [](ZUVNKRequestMessage &) {}, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
