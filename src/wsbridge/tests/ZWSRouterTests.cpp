/*
 * Runs a real router on a loopback port and talks to it from both sides: websocket clients on the
 * network, and the zwssock functions as its caller. The fixture owns a context, a router and the
 * port it was given, and its receive, send and echo helpers carry messages across. A message
 * reaches the caller as the client's identity followed by the frames, and a reply must start with
 * that same identity to find its way back. The last test makes its own routers, as it destroys
 * them under load.
 */
#include "wsbridge/zwssock.h"

#include "wsbridge/tests/ZWSTestClient.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Event = ZWSTestClient::Event;

// The frames of a message, which is destroyed.
std::vector<std::string> framesOf(zmsg_t *msg) {
    // The frames are copied by length, zero bytes included, before the message is freed. The
    // pointer comes in by value, so the caller's own variable still holds the old address and must
    // not be used again.
    std::vector<std::string> frames;
    for (zframe_t *frame = zmsg_first(msg); frame; frame = zmsg_next(msg))
        frames.emplace_back(reinterpret_cast<const char *>(zframe_data(frame)), zframe_size(frame));
    zmsg_destroy(&msg);
    return frames;
}

// Each test gets a fresh context and router. The port is picked by the system through "*", so
// tests do not compete for a fixed one.
class RouterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx_ = zctx_new();
        ASSERT_NE(ctx_, nullptr);
        router_ = zwssock_new_router(ctx_);
        ASSERT_NE(router_, nullptr);
        port_ = zwssock_bind(router_, "tcp://127.0.0.1:*");
        ASSERT_GT(port_, 0);
    }
    void TearDown() override {
        // The router goes before the context it was made from;
        // TheContextRecordMayGoFirstAndNullArgumentsFail covers the opposite order.
        zwssock_destroy(&router_);
        zctx_destroy(&ctx_);
    }

    // The next message from a client, waiting at most the limit; NULL when none came.
    zmsg_t *receive(int limitMs = 10000) {
        // Polling the handle first bounds the wait, so a lost message shows up as NULL and not as
        // a hanging test. The final nullptr ends the poller's list of readers.
        zpoller_t *poller = zpoller_new(zwssock_handle(router_), nullptr);
        zmsg_t *msg = zpoller_wait(poller, limitMs) ? zwssock_recv(router_) : nullptr;
        zpoller_destroy(&poller);
        return msg;
    }

    void send(const std::string &identity, const std::vector<std::string> &frames) {
        zmsg_t *msg = zmsg_new();
        // The identity is binary and may hold zero bytes, so it is added by length and not as a
        // string.
        zmsg_addmem(msg, identity.data(), identity.size());
        for (const std::string &frame : frames) zmsg_addmem(msg, frame.data(), frame.size());
        ASSERT_EQ(zwssock_send(router_, &msg), 0);
        // A send takes the message over and clears the caller's pointer, so nothing is left to
        // destroy here.
        EXPECT_EQ(msg, nullptr);
    }

    // Sends one frame from the client and answers it with "echo": the
    // client's identity, or "" when the round trip failed.
    std::string echo(ZWSTestClient &client, const std::string &text) {
        if (!client.sendZWS(0, text)) return "";
        zmsg_t *msg = receive();
        if (!msg) return "";
        const std::vector<std::string> frames = framesOf(msg);
        // Exactly the identity and the text are expected. A stray message from another client
        // would fail this check, which the tests on violating clients rely on.
        if (frames.size() != 2 || frames[1] != text) return "";
        send(frames[0], {"echo"});
        std::string reply;
        // The reply is five bytes on the wire: lead byte 0, then "echo". The length is given
        // because the literal starts with a zero byte.
        if (client.receive(reply) != Event::Message || reply != std::string("\0echo", 5)) return "";
        return frames[0];
    }

    zctx_t *ctx_ = nullptr;
    zwssock_t *router_ = nullptr;
    int port_ = 0;
};

TEST_F(RouterTest, FramesOfAClientArriveWithItsIdentityAndRepliesGoBackLedByTheMoreByte) {
    ZWSTestClient client;
    ASSERT_TRUE(client.connect(port_));
    EXPECT_EQ(client.protocol(), "ZWS1.0");
    // Two websocket messages make one ZeroMQ message: lead 1 holds "a" back until "b" arrives with
    // lead 0, and the caller then reads identity, "a", "b".
    ASSERT_TRUE(client.sendZWS(1, "a"));
    ASSERT_TRUE(client.sendZWS(0, "b"));
    zmsg_t *msg = receive();
    ASSERT_NE(msg, nullptr);
    const std::vector<std::string> frames = framesOf(msg);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 5u);
    EXPECT_EQ(frames[1], "a");
    EXPECT_EQ(frames[2], "b");

    send(frames[0], {"x", "", "z"});
    // Each reply frame travels as its own websocket message, led by 1 while others follow and by 0
    // on the last. An empty frame is still sent, as its lead byte alone.
    const std::string expected[] = {std::string("\1x", 2), std::string("\1", 1), std::string("\0z", 2)};
    for (const std::string &want : expected) {
        std::string got;
        ASSERT_EQ(client.receive(got), Event::Message);
        EXPECT_EQ(got, want);
    }
}

TEST_F(RouterTest, AFrameSentInFragmentsAndLargerThanAReadArrivesWhole) {
    ZWSTestClient client;
    ASSERT_TRUE(client.connect(port_));
    std::string body(200000, '\0');
    // Multiplying by 7 alone would repeat every 256 bytes; the i / 251 term shifts the pattern, so
    // a block that was lost or moved by a multiple of 256 can show up in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7 + i / 251);
    // Binary fragment, a ping between the fragments, continuation, last continuation.
    ASSERT_TRUE(client.sendFrame(2, false, std::string(1, '\0') + body.substr(0, 70000)));
    // A control frame may come between fragments and must not end up in the message. The body is
    // split into 70000, 100000 and 30000 bytes, with the lead byte in the first fragment only.
    ASSERT_TRUE(client.sendFrame(9, true, "ping"));
    ASSERT_TRUE(client.sendFrame(0, false, body.substr(70000, 100000)));
    ASSERT_TRUE(client.sendFrame(0, true, body.substr(170000)));
    zmsg_t *msg = receive();
    ASSERT_NE(msg, nullptr);
    const std::vector<std::string> frames = framesOf(msg);
    ASSERT_EQ(frames.size(), 2u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing 200000 bytes.
    EXPECT_TRUE(frames[1] == body) << "frame of " << frames[1].size() << " bytes";

    std::string reply;
    send(frames[0], {body});
    ASSERT_EQ(client.receive(reply), Event::Message);
    EXPECT_TRUE(reply == std::string(1, '\0') + body);
}

// A client that breaks the protocol is disconnected; what it sent never
// reaches the caller, and the router goes on with its other clients.
TEST_F(RouterTest, AViolatingClientIsClosedAndTheOthersGoOn) {
    struct Case {
        const char *name;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*misbehave)(ZWSTestClient &);
    };
    const Case cases[] = {
        {"lead byte 2", [](ZWSTestClient &c) { c.sendZWS(2, "x"); }},
        {"lead byte 0x30", [](ZWSTestClient &c) { c.sendFrame(1, true, "0text"); }},
        {"empty message", [](ZWSTestClient &c) { c.sendFrame(2, true, ""); }},
        {"bad lead after good frames",
         [](ZWSTestClient &c) {
             // "a" is valid but its message is still unfinished when the bad lead arrives, so it
             // must be dropped along with "b".
             c.sendZWS(1, "a");
             c.sendZWS(0xff, "b");
         }},
        {"1,001 frames",
         [](ZWSTestClient &c) {
             // Each frame promises another, so the message cannot complete and goes over the limit
             // of 1000. Send results are ignored because the router may close the connection
             // before the loop ends.
             for (int i = 0; i < 1001; ++i) c.sendZWS(1, "f");
         }},
    };
    ZWSTestClient good;
    ASSERT_TRUE(good.connect(port_));
    const std::string goodIdentity = echo(good, "first");
    ASSERT_FALSE(goodIdentity.empty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZWSTestClient bad;
        ASSERT_TRUE(bad.connect(port_));
        c.misbehave(bad);
        std::string message;
        EXPECT_EQ(bad.receive(message), Event::Closed);
        // 1008 is the websocket close code for a policy violation.
        EXPECT_EQ(bad.closeCode(), 1008);
        // The same identity shows that the good client kept its connection. The echo would also
        // fail if something from the bad client had been delivered first.
        EXPECT_EQ(echo(good, "still here"), goodIdentity);
    }
}

TEST_F(RouterTest, AThousandFramesPass) {
    ZWSTestClient client;
    ASSERT_TRUE(client.connect(port_));
    for (int i = 0; i < 999; ++i) ASSERT_TRUE(client.sendZWS(1, std::to_string(i)));
    ASSERT_TRUE(client.sendZWS(0, "last"));
    zmsg_t *msg = receive();
    ASSERT_NE(msg, nullptr);
    const std::vector<std::string> frames = framesOf(msg);
    // 1000 frames and the identity. The identity shifts the rest by one, so frames[999] holds
    // "998".
    ASSERT_EQ(frames.size(), 1001u);
    EXPECT_EQ(frames[1], "0");
    EXPECT_EQ(frames[999], "998");
    EXPECT_EQ(frames[1000], "last");
}

TEST_F(RouterTest, MessagesToAClientThatLeftAreDropped) {
    std::string goneIdentity;
    {
        // Leaving this scope destroys the client, which closes its socket.
        ZWSTestClient gone;
        ASSERT_TRUE(gone.connect(port_));
        goneIdentity = echo(gone, "hello");
        ASSERT_FALSE(goneIdentity.empty());
    }
    // The send helper still expects a result of 0: a message without a receiver is dropped and not
    // reported as an error.
    send(goneIdentity, {"nobody"});
    send(std::string("\0\0\0\0\0", 5), {"nobody either"});
    ZWSTestClient next;
    ASSERT_TRUE(next.connect(port_));
    const std::string nextIdentity = echo(next, "hello");
    EXPECT_FALSE(nextIdentity.empty());
    // A newcomer must not inherit the identity of a client that left, or it would get replies
    // meant for that client.
    EXPECT_NE(nextIdentity, goneIdentity);
}

TEST_F(RouterTest, BindingChecksItsEndpoint) {
    // The list covers a missing or malformed port, one out of range, trailing or leading
    // characters around the number, host names, another scheme and misplaced brackets.
    const char *refused[] = {
        "tcp://127.0.0.1:%",  "%",           "tcp://127.0.0.1",   "tcp://127.0.0.1:65536", "tcp://127.0.0.1:-1",
        "tcp://localhost:0",  "ipc://x:1",   "tcp://[127.0.0.1]:0", "tcp://::1:0",         "tcp://127.0.0.1:8x",
        "tcp://127.0.0.1: 80", "",
    };
    for (const char *endpoint : refused) EXPECT_EQ(zwssock_bind(router_, endpoint), -1) << endpoint;
    EXPECT_EQ(zwssock_bind(router_, nullptr), -1);
    // A port in use: by this router, or by another.
    const std::string taken = "tcp://127.0.0.1:" + std::to_string(port_);
    // The fixture's router holds this port from SetUp, and it still does after the refused calls
    // above.
    EXPECT_EQ(zwssock_bind(router_, taken.c_str()), -1);
    zwssock_t *other = zwssock_new_router(ctx_);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(zwssock_bind(other, taken.c_str()), -1);
    zwssock_destroy(&other);
    EXPECT_EQ(other, nullptr);
}

TEST_F(RouterTest, UnbindingClosesTheEndpointAndItsClients) {
    ZWSTestClient client;
    ASSERT_TRUE(client.connect(port_));
    ASSERT_FALSE(echo(client, "bound").empty());
    // A port taken with "*" is unbound by the endpoint it resolved to.
    const std::string resolved = "tcp://127.0.0.1:" + std::to_string(port_);
    // An endpoint that this router has not bound cannot be unbound, and the try leaves the real
    // binding in place.
    EXPECT_EQ(zwssock_unbind(router_, "tcp://127.0.0.1:1"), -1);
    EXPECT_EQ(zwssock_unbind(router_, resolved.c_str()), 0);
    std::string message;
    EXPECT_EQ(client.receive(message), Event::Closed);
    ZWSTestClient late;
    EXPECT_FALSE(late.connect(port_));
    // The first unbind removed the endpoint, so a second one finds nothing and fails.
    EXPECT_EQ(zwssock_unbind(router_, resolved.c_str()), -1);
    // The same endpoint binds again.
    EXPECT_EQ(zwssock_bind(router_, resolved.c_str()), port_);
    ASSERT_TRUE(late.connect(port_));
    EXPECT_FALSE(echo(late, "again").empty());
}

TEST_F(RouterTest, ASignalWakesTheReaderWithoutAMessage) {
    EXPECT_EQ(zwssock_signal(router_), 0);
    // The signal was sent before this poller existed; it stays pending on the handle until a
    // receive takes it.
    zpoller_t *poller = zpoller_new(zwssock_handle(router_), nullptr);
    EXPECT_EQ(zpoller_wait(poller, 10000), zwssock_handle(router_));
    // The receive uses up the signal and returns NULL for it, so a caller must expect NULL even
    // after its poller reported the handle. The second wait then finds nothing.
    EXPECT_EQ(zwssock_recv(router_), nullptr);
    EXPECT_EQ(zpoller_wait(poller, 50), nullptr);
    zpoller_destroy(&poller);
}

TEST_F(RouterTest, TheContextRecordMayGoFirstAndNullArgumentsFail) {
    zwssock_t *router = zwssock_new_router(ctx_);
    ASSERT_NE(router, nullptr);
    // The router made from the context must still bind and end properly afterwards. ctx_ is now
    // NULL, and that is what TearDown passes on.
    zctx_destroy(&ctx_);
    EXPECT_EQ(ctx_, nullptr);
    EXPECT_GT(zwssock_bind(router, "tcp://127.0.0.1:0"), 0);
    zwssock_destroy(&router);

    EXPECT_EQ(zwssock_new_router(nullptr), nullptr);
    EXPECT_EQ(zwssock_bind(nullptr, "tcp://127.0.0.1:*"), -1);
    EXPECT_EQ(zwssock_signal(nullptr), -1);
    EXPECT_EQ(zwssock_recv(nullptr), nullptr);
    EXPECT_EQ(zwssock_handle(nullptr), nullptr);
    zmsg_t *msg = zmsg_new();
    zmsg_addstr(msg, "x");
    EXPECT_EQ(zwssock_send(nullptr, &msg), -1);
    // Even a failed send takes the message, so a caller must neither retry with it nor destroy it.
    EXPECT_EQ(msg, nullptr);
    zwssock_destroy(nullptr);
}

// Routers end cleanly however their clients and callers stand: clients
// connected and sending, the caller not reading until its pipe is full.
TEST(RouterLifetime, RoutersEndWhileClientsSendAndTheCallerDoesNotRead) {
    zctx_t *ctx = zctx_new();
    ASSERT_NE(ctx, nullptr);
    for (int round = 0; round < 20; ++round) {
        zwssock_t *router = zwssock_new_router(ctx);
        ASSERT_NE(router, nullptr);
        const int port = zwssock_bind(router, "tcp://127.0.0.1:*");
        ASSERT_GT(port, 0);
        ZWSTestClient clients[3];
        for (ZWSTestClient &client : clients) ASSERT_TRUE(client.connect(port));
        // Far more messages than the pipe holds when round is odd.
        const int messages = round % 2 ? 3000 : round;
        for (int i = 0; i < messages; ++i)
            for (ZWSTestClient &client : clients) client.sendZWS(0, "m");
        // This picks rounds 2, 6, 10, 14 and 18, where each client has sent at least two messages,
        // so the receive without a poller has something to wait for.
        if (round % 4 == 2) {
            zmsg_t *msg = zwssock_recv(router);
            EXPECT_NE(msg, nullptr);
            zmsg_destroy(&msg);
        }
        // The router is destroyed with its clients still connected and messages possibly unread.
        // It has to return all the same, and each client must then see its connection closed.
        zwssock_destroy(&router);
        std::string message;
        for (ZWSTestClient &client : clients) EXPECT_EQ(client.receive(message), Event::Closed);
    }
    zctx_destroy(&ctx);
}

} // namespace
