// Sockets on loopback: TCP clients and servers, datagrams, multicast inside a
// private network namespace, options, closing from another thread.
#include "core/cs/ZUVCSSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test can't distort the measured
// wait.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A listening server on an ephemeral port with one connected client and the
// accepted end of that connection.
struct Connection {
    ZUVCSSocket *server = nullptr;
    ZUVCSSocket *client = nullptr;
    ZUVCSSocket *accepted = nullptr;

    // The server binds at once because the client needs its real port; without BIND_NOW the bind
    // would wait for the first accept. One thread is enough: the system completes the connection
    // for a listening socket before accept is called. A constructor can't use ASSERT, so failures
    // are only recorded here and tests have to check ok() before they use the sockets.
    explicit Connection(uint32_t clientOptions = 0) {
        EXPECT_EQ(zuvCSSocket_createServer(&server, 0, 4, ZUVCS_SOCKET_OPT_REUSE_ADDRESS | ZUVCS_SOCKET_OPT_BIND_NOW),
                  ZUVPLUGIN_NOERR);
        if (!server) return;
        EXPECT_NE(server->m_port, 0);
        EXPECT_EQ(zuvCSSocket_createClient(&client, "127.0.0.1", server->m_port, clientOptions), ZUVPLUGIN_NOERR);
        EXPECT_EQ(zuvCSSocket_accept(server, 2000, &accepted), ZUVPLUGIN_NOERR);
    }
    // Frees whatever is still set. A test that frees one of the sockets itself must set its
    // pointer to null, or it would be freed twice here. A socket that was only closed still has
    // its record and is freed here as usual.
    ~Connection() {
        if (accepted) zuvCSSocket_free(accepted);
        if (client) zuvCSSocket_free(client);
        if (server) zuvCSSocket_free(server);
    }
    bool ok() const { return server && client && accepted; }
};

// Takes the port in host order and stores port and address in network order, as the system calls
// expect. Port 0 lets the system choose a free one.
ZUVCSSockAddr loopbackAddress(uint16_t port) {
    ZUVCSSockAddr a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

TEST(ZUVCSSocket, AddressTextNeedsSixteenBytes) {
    ZUVCSSockAddr *address = nullptr;
    ASSERT_EQ(zuvCS_createSockAddr(&address, "127.0.0.1", 5509), ZUVPLUGIN_NOERR);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->sin_family, AF_INET);
    EXPECT_EQ(ntohs(address->sin_port), 5509);
    char text[16];
    EXPECT_EQ(zuvCS_sockAddrToString(address, text, 15), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(zuvCS_sockAddrToString(address, text, 16), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(text, "127.0.0.1");
    // All bits set reads the same in either byte order, so no conversion is needed.
    address->sin_addr = 0xFFFFFFFFu;
    EXPECT_EQ(zuvCS_sockAddrToString(address, text, 16), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(text, "255.255.255.255");
    EXPECT_EQ(zuvCS_freeSockAddr(address), ZUVPLUGIN_NOERR);

    // address still points at the freed record at this point; a failed create must overwrite it
    // with null.
    EXPECT_EQ(zuvCS_createSockAddr(&address, nullptr, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(address, nullptr);
}

TEST(ZUVCSSocket, MulticastGroupOutsideClassDIsRefused) {
    for (const char *group : {"127.0.0.1", "223.255.255.255", "240.0.0.1", "0.0.0.0"}) {
        ZUVCSSockAddr address = loopbackAddress(6000);
        // Replaces the loopback address; inet_pton writes network order, which is how sin_addr is
        // kept.
        ASSERT_EQ(inet_pton(AF_INET, group, &address.sin_addr), 1);
        ZUVCSSocket *s = reinterpret_cast<ZUVCSSocket *>(&address); // must be reset to null
        EXPECT_EQ(zuvCSSocket_createMulticastDatagramReceiver(&s, 0, &address), ZUVPLUGIN_INVALID_MULTICAST_ADDR_ERR)
            << group;
        EXPECT_EQ(s, nullptr);
    }
}

TEST(ZUVCSSocket, AcceptTimesOutAfterItsTimeout) {
    ZUVCSSocket *server = nullptr;
    ASSERT_EQ(zuvCSSocket_createServer(&server, 0, 4, ZUVCS_SOCKET_OPT_REUSE_ADDRESS), ZUVPLUGIN_NOERR);
    EXPECT_EQ(server->m_bound, 0); // bound by the first accept
    ZUVCSSocket *client = nullptr;
    const auto start = Clock::now();
    // 1500 ms is one whole second plus a fraction, so a conversion that lost either part would end
    // before the 1.4 seconds demanded below. The upper limit is loose to allow for a busy machine.
    EXPECT_EQ(zuvCSSocket_accept(server, 1500, &client), ZUVPLUGIN_TIMEOUT_ERR);
    const double waited = secondsSince(start);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(server->m_bound, 1);
    EXPECT_GE(waited, 1.4);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ(zuvCSSocket_free(server), ZUVPLUGIN_NOERR);
}

// An accepted socket describes the other end of the connection, and so does a client: its host and
// port are those it connected to.
TEST(ZUVCSSocket, AcceptedClientCarriesThePeerAddress) {
    Connection c;
    ASSERT_TRUE(c.ok());
    EXPECT_STREQ(c.accepted->m_host, "127.0.0.1");
    EXPECT_EQ(c.accepted->m_kind, ZUVCS_SOCKET_STREAM);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The system picked the client's local port during connect, so it has to be asked for; the
    // accepted end must report this same number as its peer's port.
    ASSERT_EQ(getsockname(c.client->m_descriptor, reinterpret_cast<sockaddr *>(&local), &length), 0);
    EXPECT_EQ(c.accepted->m_port, ntohs(local.sin_port));
    EXPECT_STREQ(c.client->m_host, "127.0.0.1");
    EXPECT_EQ(c.client->m_port, c.server->m_port);
}

TEST(ZUVCSSocket, ConnectToAClosedPortFails) {
    ZUVCSSocket *server = nullptr;
    // Binding and freeing a server yields a port number that was free a moment ago and has no
    // listener now, so the connect is refused.
    ASSERT_EQ(zuvCSSocket_createServer(&server, 0, 1, ZUVCS_SOCKET_OPT_BIND_NOW), ZUVPLUGIN_NOERR);
    // Copied first, because the record is gone after the free.
    const int32_t port = server->m_port;
    zuvCSSocket_free(server);
    ZUVCSSocket *client = nullptr;
    EXPECT_EQ(zuvCSSocket_createClient(&client, "127.0.0.1", port, 0), ZUVPLUGIN_CONNECT_ERR);
    EXPECT_EQ(client, nullptr);
}

TEST(ZUVCSSocket, ClientTimeOutsBoundTheConnectAndEveryReceive) {
    ZUVCSSocket *server = nullptr;
    ASSERT_EQ(zuvCSSocket_createServer(&server, 0, 4, ZUVCS_SOCKET_OPT_BIND_NOW), ZUVPLUGIN_NOERR);
    ZUVCSSocket *client = nullptr;
    // The last two arguments are milliseconds: 2000 for the connect and 300 for each receive. The
    // connect succeeds although accept is never called, since the listening socket completes it.
    ASSERT_EQ(zuvCSSocket_createClientWithTimeouts(&client, "127.0.0.1", server->m_port, 0, 2000, 300),
              ZUVPLUGIN_NOERR);
    // the server never answers: a receive gives up after its time-out
    char byte = 0;
    int32_t count = -5;
    const auto start = Clock::now();
    EXPECT_EQ(zuvCSSocket_receive(client, &byte, 1, 0, &count), ZUVPLUGIN_TIMEOUT_ERR);
    const double waited = secondsSince(start);
    // Slightly less than the 300 ms asked for, to tolerate timer rounding.
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ(zuvCSSocket_free(client), ZUVPLUGIN_NOERR);
    // a refused connect is a connect error even within a time-out, and leaves no socket
    const int32_t port = server->m_port;
    EXPECT_EQ(zuvCSSocket_free(server), ZUVPLUGIN_NOERR);
    client = nullptr;
    // The result must be the connect error and not the time-out error, so that a caller can tell a
    // refusal from a host that stays silent.
    EXPECT_EQ(zuvCSSocket_createClientWithTimeouts(&client, "127.0.0.1", port, 0, 2000, 0), ZUVPLUGIN_CONNECT_ERR);
    EXPECT_EQ(client, nullptr);
    // A receive time-out of 0 is accepted above; a negative one is an argument error, reported in
    // place of the connect error this port would give.
    EXPECT_EQ(zuvCSSocket_createClientWithTimeouts(&client, "127.0.0.1", port, 0, 2000, -1), ZUVPLUGIN_PARAM_ERR);
}

TEST(ZUVCSSocket, SendReceiveAndTheEndOfTheConnection) {
    Connection c;
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(zuvCSSocket_testRead(c.accepted), ZUVPLUGIN_NO_DATA);
    EXPECT_EQ(zuvCSSocket_testWrite(c.client), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_testAlive(c.accepted), ZUVPLUGIN_NOERR);

    int32_t count = -5;
    ASSERT_EQ(zuvCSSocket_send(c.client, "cue 12", 6, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 6);
    char buffer[32];
    // Filled with x so that a terminator after the text can only come from the receive call's own
    // clearing.
    std::memset(buffer, 'x', sizeof buffer);
    // Wait for the bytes to arrive before testing readiness without waiting.
    ASSERT_EQ(zuvCSSocket_setRecvTimeout(c.accepted, 2, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSSocket_setMinRecvByteCount(c.accepted, 1), ZUVPLUGIN_NOERR);
    // The fourth argument asks for the buffer to be cleared first. Six bytes are sent without a
    // terminator, so the string comparison below depends on it.
    ASSERT_EQ(zuvCSSocket_receive(c.accepted, buffer, sizeof buffer, 1, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(buffer, "cue 12"); // cleared first, so terminated

    // A blocking receive whose time-out expires.
    ASSERT_EQ(zuvCSSocket_setRecvTimeout(c.accepted, 0, 200000), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_receive(c.accepted, buffer, sizeof buffer, 0, &count), ZUVPLUGIN_TIMEOUT_ERR);
    EXPECT_EQ(count, 0);

    // A non-blocking receive without data answers 0 with count 0.
    ASSERT_EQ(zuvCSSocket_setBlocking(c.accepted, 0), ZUVPLUGIN_NOERR);
    int32_t blocking = -1;
    EXPECT_EQ(zuvCSSocket_getBlocking(c.accepted, &blocking), ZUVPLUGIN_NOERR);
    EXPECT_EQ(blocking, 0);
    // A value no receive would report, which proves that the 0 is really written.
    count = -5;
    EXPECT_EQ(zuvCSSocket_receive(c.accepted, buffer, sizeof buffer, 0, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 0);
    // Blocking again, so that the receive after the close waits for the end of the connection.
    // Without blocking it could run too early and answer success with count 0, as just seen.
    ASSERT_EQ(zuvCSSocket_setBlocking(c.accepted, 1), ZUVPLUGIN_NOERR);

    // The peer closes: the end of the connection, count 0.
    EXPECT_EQ(zuvCSSocket_close(c.client), ZUVPLUGIN_NOERR);
    // Count 0 alone doesn't tell how a receive ended: it also comes with a time-out and with a
    // non-blocking receive that finds nothing. Only the result code separates the three.
    EXPECT_EQ(zuvCSSocket_receive(c.accepted, buffer, sizeof buffer, 0, &count),
              ZUVPLUGIN_CONNECTION_TERMINATED_ERR);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(zuvCSSocket_testAlive(c.accepted), ZUVPLUGIN_SOCKET_CLOSED_ERR);
}

TEST(ZUVCSSocket, EndOfTransmissionByteEndsTheConnection) {
    Connection c;
    ASSERT_TRUE(c.ok());
    // Set on the record after the connection was made: the option is looked at while receiving,
    // not only at creation.
    c.accepted->m_options |= ZUVCS_SOCKET_OPT_EOT_ENDS;
    // The 0x04 comes first and another byte follows, so the connection counts as ended even when
    // the byte is not alone.
    const char eot[] = {0x04, 'x'};
    ASSERT_EQ(zuvCSSocket_send(c.client, eot, sizeof eot, nullptr), ZUVPLUGIN_NOERR);
    char buffer[8];
    int32_t count = 0;
    EXPECT_EQ(zuvCSSocket_receive(c.accepted, buffer, sizeof buffer, 0, &count), ZUVPLUGIN_CONNECTION_TERMINATED_ERR);
    // The received bytes are still counted although the call reports the end of the connection.
    EXPECT_EQ(count, 2);
}

TEST(ZUVCSSocket, ArgumentAndTypeErrors) {
    ZUVCSSocket *sender = nullptr;
    ASSERT_EQ(zuvCSSocket_createDatagramSender(&sender, 0), ZUVPLUGIN_NOERR);
    // Microseconds must stay below one full second: 999999 is the largest value accepted, and
    // 1000000 has to be given as another second.
    EXPECT_EQ(zuvCSSocket_setRecvTimeout(sender, 1, 1000000), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSocket_setRecvTimeout(sender, 1, 999999), ZUVPLUGIN_NOERR);
    char buffer[4];
    EXPECT_EQ(zuvCSSocket_receive(sender, buffer, 0, 0, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSocket_receive(nullptr, buffer, 4, 0, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSocket_send(nullptr, buffer, 4, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSSocket_free(sender), ZUVPLUGIN_NOERR);

    ZUVCSSocket *server = nullptr;
    ASSERT_EQ(zuvCSSocket_createServer(&server, 0, 1, 0), ZUVPLUGIN_NOERR);
    const ZUVCSSockAddr address = loopbackAddress(0);
    // Binding to an address is refused for a stream socket. The server is still unbound here, so
    // the error can only be about its type.
    EXPECT_EQ(zuvCSSocket_bindToAddress(server, &address), ZUVPLUGIN_INVALID_SOCKET_TYPE_ERR);
    EXPECT_EQ(zuvCSSocket_bind(server), ZUVPLUGIN_NOERR);
    // A socket is bound once; a second bind is an error and not a silent success.
    EXPECT_EQ(zuvCSSocket_bind(server), ZUVPLUGIN_BIND_ERR);
    EXPECT_EQ(zuvCSSocket_free(server), ZUVPLUGIN_NOERR);
}

TEST(ZUVCSSocket, OptionsReadBackWhatWasSet) {
    Connection c;
    ASSERT_TRUE(c.ok());
    ZUVCSSocket *s = c.client;
    // Starts at 7, neither on nor off, so a getter that wrote nothing would be noticed.
    uint8_t flag = 7;
    EXPECT_EQ(zuvCSSocket_setTCPNodelay(s, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_getTCPNodelay(s, &flag), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(zuvCSSocket_setReuseAddress(s, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_getReuseAddress(s, &flag), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(zuvCSSocket_setNoSigpipe(s, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_getNoSigpipe(s, &flag), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flag, 1);

    int32_t seconds = -1, micro = -1, on = -1;
    // Both parts are non-zero, 3.5 seconds in all, so losing or swapping one of them shows up.
    EXPECT_EQ(zuvCSSocket_setSendTimeout(s, 3, 500000), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_getSendTimeout(s, &seconds, &micro), ZUVPLUGIN_NOERR);
    EXPECT_EQ(seconds, 3);
    EXPECT_EQ(micro, 500000);
    EXPECT_EQ(zuvCSSocket_setLinger(s, 1, 2), ZUVPLUGIN_NOERR);
    // seconds still holds 3 from the send time-out, so reading 2 shows that the linger time was
    // written.
    EXPECT_EQ(zuvCSSocket_getLinger(s, &on, &seconds), ZUVPLUGIN_NOERR);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(seconds, 2);

    int32_t size = 0;
    EXPECT_EQ(zuvCSSocket_setRecvBufSize(s, 65536), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_getRecvBufSize(s, &size), ZUVPLUGIN_NOERR);
    EXPECT_GE(size, 65536); // the system may round it up

    ZUVCSSocket *multicast = nullptr;
    ASSERT_EQ(zuvCSSocket_createMulticastDatagramSender(&multicast, 3, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(multicast->m_kind, ZUVCS_SOCKET_MULTICAST);
    uint8_t ttl = 0;
    EXPECT_EQ(zuvCSSocket_getMulticastTTL(multicast, &ttl), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ttl, 3);
    zuvCSSocket_free(multicast);
}

// Closing is the way to stop a thread that waits in receive. The record has to stay allocated
// while that thread may still use it, so the socket is closed first and freed only after the
// reader has ended.
TEST(ZUVCSSocket, ClosingFromAnotherThreadReleasesABlockedReceive) {
    Connection c;
    ASSERT_TRUE(c.ok());
    // The lambda uses c by reference. reader is declared after c and so is destroyed first, and
    // the destructor of such a future waits for its thread; the connection therefore outlives the
    // reader.
    auto reader = std::async(std::launch::async, [&] {
        char buffer[64];
        int32_t count = 0;
        ZUVErr err;
        // The loop of a device-control plug-in: receive until receive fails.
        while ((err = zuvCSSocket_receive(c.client, buffer, sizeof buffer, 0, &count)) == ZUVPLUGIN_NOERR) {
        }
        return err;
    });
    // Gives the reader time to enter receive; closing earlier would only test a receive on a
    // socket that is already closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A wait of zero seconds just asks whether the thread has ended. It must not have, or the
    // release below would prove nothing.
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "receive did not block";
    EXPECT_EQ(zuvCSSocket_close(c.client), ZUVPLUGIN_NOERR);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "receive was not released";
    EXPECT_TRUE(ZUV_FAILED(reader.get()));
    // A descriptor of 0 marks a closed record; the calls below answer from that state.
    EXPECT_EQ(c.client->m_descriptor, 0);
    // Later calls on the closed record find no socket; close may be called again.
    char byte = 0;
    EXPECT_EQ(zuvCSSocket_receive(c.client, &byte, 1, 0, nullptr), ZUVPLUGIN_SOCKET_CLOSED_ERR);
    EXPECT_EQ(zuvCSSocket_send(c.client, &byte, 1, nullptr), ZUVPLUGIN_SOCKET_CLOSED_ERR);
    EXPECT_EQ(zuvCSSocket_close(c.client), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSSocket_free(c.client), ZUVPLUGIN_NOERR);
    // Keeps the destructor of Connection from freeing the record a second time.
    c.client = nullptr;
}

// By default a write to a broken connection raises SIGPIPE, which would end the whole test
// program. Getting an error code back shows that the signal is suppressed for created and accepted
// sockets alike.
TEST(ZUVCSSocket, WritingToAPeerThatHasGoneFailsWithoutSignal) {
    // Both directions: a created client writing to a closed accepted end, and
    // an accepted end writing to a closed client.
    for (bool fromAccepted : {false, true}) {
        Connection c;
        ASSERT_TRUE(c.ok());
        ZUVCSSocket *writer = fromAccepted ? c.accepted : c.client;
        // A reference to the pointer inside c, so that setting it to null below also stops the
        // destructor from freeing that socket again.
        ZUVCSSocket *&gone = fromAccepted ? c.client : c.accepted;
        zuvCSSocket_free(gone);
        gone = nullptr;
        ZUVErr err = ZUVPLUGIN_NOERR;
        int32_t count = 0;
        // The first writes may still be accepted by the system; the reset follows.
        for (int i = 0; i < 50 && !ZUV_FAILED(err); ++i) {
            err = zuvCSSocket_send(writer, "heartbeat", 9, &count);
            if (!ZUV_FAILED(err)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Two codes are accepted because the system may report the broken connection in different
        // ways, depending on when the write meets the reset.
        EXPECT_TRUE(err == ZUVPLUGIN_SOCKET_CLOSED_ERR || err == ZUVPLUGIN_SOCKET_ERR) << std::hex << err;
        // A failed send reports -1, which sets it apart from a send of zero bytes.
        EXPECT_EQ(count, -1);
        EXPECT_NE(writer->m_lastError, 0);
    }
}

TEST(ZUVCSSocket, DrainingCloseEndsWithinTheLingerTime) {
    // The peer stays connected and never reads: the drain must stop by itself.
    Connection c(ZUVCS_SOCKET_OPT_DRAIN_ON_CLOSE);
    ASSERT_TRUE(c.ok());
    // Switches lingering on with a limit of one second. The drain is bounded by this time, and the
    // 6 seconds allowed below leave room for a slow machine.
    ASSERT_EQ(zuvCSSocket_setLinger(c.client, 1, 1), ZUVPLUGIN_NOERR);
    const auto start = Clock::now();
    zuvCSSocket_close(c.client);
    EXPECT_LT(secondsSince(start), 6.0);
    EXPECT_EQ(c.client->m_descriptor, 0);
}

// A draining close ends the sending direction first and then reads until the peer closes too.
// Linux resets a TCP connection that is closed with unread bytes, and the peer would then see an
// error where this test expects an orderly end.
TEST(ZUVCSSocket, DrainingCloseReadsWhatThePeerStillSends) {
    Connection c(ZUVCS_SOCKET_OPT_DRAIN_ON_CLOSE);
    ASSERT_TRUE(c.ok());
    // These bytes are deliberately left unread. The loop below waits until they have reached the
    // client, so the close starts with data pending.
    ASSERT_EQ(zuvCSSocket_send(c.accepted, "bye", 3, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSSocket_setRecvTimeout(c.client, 2, 0), ZUVPLUGIN_NOERR);
    while (zuvCSSocket_testRead(c.client) == ZUVPLUGIN_NO_DATA) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The peer needs a thread of its own: close waits for the peer's end of the connection, and
    // nobody could provide it if both ran in turn on one thread.
    auto peer = std::async(std::launch::async, [&] {
        // The peer sees the half close, answers its last bytes and closes.
        char buffer[8];
        int32_t count = 0;
        ZUVErr err = zuvCSSocket_receive(c.accepted, buffer, sizeof buffer, 0, &count);
        // Sent after the half close has been seen, so the client gets new data while it is already
        // draining.
        zuvCSSocket_send(c.accepted, "end", 3, nullptr);
        // This close is what lets the client's drain finish before its time limit.
        zuvCSSocket_close(c.accepted);
        return err;
    });
    const auto start = Clock::now();
    EXPECT_EQ(zuvCSSocket_close(c.client), ZUVPLUGIN_NOERR);
    EXPECT_LT(secondsSince(start), 5.0);
    // The half close must look like a normal end of the connection to the peer. get() also waits
    // for the thread before c is destroyed.
    EXPECT_EQ(peer.get(), ZUVPLUGIN_CONNECTION_TERMINATED_ERR);
}

TEST(ZUVCSSocket, DatagramsCarryTheirSender) {
    const ZUVCSSockAddr local = loopbackAddress(0);
    ZUVCSSocket *receiver = nullptr, *sender = nullptr;
    ASSERT_EQ(zuvCSSocket_createDatagramReceiver(&receiver, ZUVCS_SOCKET_OPT_REUSE_ADDRESS, &local), ZUVPLUGIN_NOERR);
    ASSERT_NE(receiver->m_port, 0);
    // local has port 0, which would always find a free port, so the failure comes from the socket
    // being bound already.
    EXPECT_EQ(zuvCSSocket_bindToAddress(receiver, &local), ZUVPLUGIN_BIND_ERR); // already bound
    ASSERT_EQ(zuvCSSocket_createDatagramSender(&sender, 0), ZUVPLUGIN_NOERR);

    ASSERT_EQ(zuvCSSocket_setBlocking(receiver, 0), ZUVPLUGIN_NOERR);
    char buffer[16];
    int32_t count = 0;
    // Differs from receive on a stream: with nothing waiting, receiveFrom answers NO_DATA and
    // count -1, where receive answers success and 0. Loops that poll have to treat the two
    // differently.
    EXPECT_EQ(zuvCSSocket_receiveFrom(receiver, buffer, sizeof buffer, 0, &count, nullptr, nullptr), ZUVPLUGIN_NO_DATA);
    EXPECT_EQ(count, -1);
    ASSERT_EQ(zuvCSSocket_setBlocking(receiver, 1), ZUVPLUGIN_NOERR);

    // m_port is in host order, and loopbackAddress converts it.
    const ZUVCSSockAddr destination = loopbackAddress(uint16_t(receiver->m_port));
    ASSERT_EQ(zuvCSSocket_sendTo(sender, &destination, "GPI 3", 5, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 5);
    ZUVCSSockAddr from{};
    uint32_t fromLength = 0;
    // Bounds the wait, so a lost datagram fails the test instead of hanging it.
    ASSERT_EQ(zuvCSSocket_setRecvTimeout(receiver, 2, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSSocket_receiveFrom(receiver, buffer, sizeof buffer, 1, &count, &from, &fromLength),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(buffer, "GPI 3");
    // The size of an IPv4 socket address structure.
    EXPECT_EQ(fromLength, 16u);
    char text[16];
    zuvCS_sockAddrToString(&from, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");
    zuvCSSocket_free(sender);
    zuvCSSocket_free(receiver);
}

namespace {

// Runs a body on a thread of its own inside a new network namespace whose only
// interface is its own loopback, with multicast routed there: multicast
// membership reports never reach a real network. False when the namespace
// cannot be made (not root).
bool runInPrivateNetwork(const std::function<void()> &body) {
    bool made = false;
    std::thread([&] {
        if (unshare(CLONE_NEWNET) != 0) return;
        // This socket only carries the interface and route requests below; no data goes through
        // it.
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // The current flags are read first so that the next request adds to them and doesn't
        // overwrite the others. The loopback of a new namespace starts switched off.
        bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags |= IFF_UP | IFF_MULTICAST;
        up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        rtentry route{};
        auto *dst = reinterpret_cast<sockaddr_in *>(&route.rt_dst);
        auto *mask = reinterpret_cast<sockaddr_in *>(&route.rt_genmask);
        dst->sin_family = mask->sin_family = AF_INET;
        dst->sin_addr.s_addr = htonl(0xE0000000u);
        mask->sin_addr.s_addr = htonl(0xF0000000u);
        route.rt_flags = RTF_UP;
        // A writable array, because rt_dev is a plain char pointer and can't take a string
        // literal.
        char device[] = "lo";
        route.rt_dev = device;
        up = up && ioctl(fd, SIOCADDRT, &route) == 0;
        if (fd >= 0) close(fd);
        if (!up) return;
        // Set before the body runs: it says that the network was made, not that the body passed.
        made = true;
        body();
    }).join();
    // Read only after the join, so the thread's write to made is complete.
    return made;
}

} // namespace

TEST(ZUVCSSocket, MulticastReceiverJoinsItsGroup) {
    const bool ran = runInPrivateNetwork([] {
        ZUVCSSockAddr group = loopbackAddress(0);
        inet_pton(AF_INET, "239.255.70.1", &group.sin_addr);
        ZUVCSSocket *receiver = nullptr, *sender = nullptr;
        ASSERT_EQ(zuvCSSocket_createMulticastDatagramReceiver(&receiver, ZUVCS_SOCKET_OPT_REUSE_ADDRESS, &group),
                  ZUVPLUGIN_NOERR);
        EXPECT_EQ(receiver->m_kind, ZUVCS_SOCKET_MULTICAST);
        // Both values are in network order and can be compared without conversion.
        EXPECT_EQ(receiver->m_multicastGroup, group.sin_addr);
        ASSERT_NE(receiver->m_port, 0);
        ASSERT_EQ(zuvCSSocket_createMulticastDatagramSender(&sender, 1, 0), ZUVPLUGIN_NOERR);
        // The group was joined with port 0, so the port the system chose has to be filled in
        // before sending.
        group.sin_port = htons(uint16_t(receiver->m_port));
        ASSERT_EQ(zuvCSSocket_sendTo(sender, &group, "tally", 5, nullptr), ZUVPLUGIN_NOERR);
        char buffer[8];
        int32_t count = 0;
        ASSERT_EQ(zuvCSSocket_setRecvTimeout(receiver, 2, 0), ZUVPLUGIN_NOERR);
        EXPECT_EQ(zuvCSSocket_receiveFrom(receiver, buffer, sizeof buffer, 1, &count, nullptr, nullptr),
                  ZUVPLUGIN_NOERR);
        EXPECT_STREQ(buffer, "tally");
        EXPECT_EQ(zuvCSSocket_free(receiver), ZUVPLUGIN_NOERR);
        EXPECT_EQ(zuvCSSocket_free(sender), ZUVPLUGIN_NOERR);
    });
    if (!ran) GTEST_SKIP() << "no private network namespace (needs root)";
}

TEST(ZUVCSSocket, IPv6SocketsReachIPv4PeersThroughMappedAddresses) {
    ZUVCSSocket *server = nullptr;
    const ZUVErr made = zuvCSSocket_createServer(&server, 0, 2, ZUVCS_SOCKET_OPT_IPV6 | ZUVCS_SOCKET_OPT_BIND_NOW);
    // Only a failure to make the socket counts as missing IPv6; other errors fail the test below.
    if (made == ZUVPLUGIN_SOCKET_ERR) GTEST_SKIP() << "no IPv6 on this machine";
    ASSERT_EQ(made, ZUVPLUGIN_NOERR);
    ASSERT_NE(server->m_port, 0);
    // The first round connects with a plain IPv4 client, the second with an IPv6 client that is
    // given an IPv4 address. The same server accepts both.
    for (uint32_t clientOptions : {0u, uint32_t(ZUVCS_SOCKET_OPT_IPV6)}) {
        ZUVCSSocket *client = nullptr, *accepted = nullptr;
        ASSERT_EQ(zuvCSSocket_createClient(&client, "127.0.0.1", server->m_port, clientOptions), ZUVPLUGIN_NOERR);
        ASSERT_EQ(zuvCSSocket_accept(server, 2000, &accepted), ZUVPLUGIN_NOERR);
        // On an IPv6 socket the peer arrives as ::ffff:127.0.0.1. The record must show the plain
        // IPv4 form, in the host text as well as in m_address, so callers needn't know which kind
        // of socket accepted the connection.
        EXPECT_STREQ(accepted->m_host, "127.0.0.1");
        char text[16];
        zuvCS_sockAddrToString(&accepted->m_address, text, sizeof text);
        EXPECT_STREQ(text, "127.0.0.1");
        EXPECT_EQ(zuvCSSocket_send(client, "x", 1, nullptr), ZUVPLUGIN_NOERR);
        char byte = 0;
        EXPECT_EQ(zuvCSSocket_receive(accepted, &byte, 1, 0, nullptr), ZUVPLUGIN_NOERR);
        EXPECT_EQ(byte, 'x');
        zuvCSSocket_free(accepted);
        zuvCSSocket_free(client);
    }
    zuvCSSocket_free(server);
}
