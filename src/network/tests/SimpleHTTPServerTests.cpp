// The custom-panel HTTP server over loopback: header assembly across reads,
// one request at a time in arrival order over all connections, replies, the
// observable lists and connections that close or send what is not HTTP.
#include "network/HTTPRequestMessage.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "network/SimpleHTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zuv::test;

namespace {

// Never replies by itself, so a request stays the server's current one until the test calls a
// reply method. The tests use that to build up a queue. Each call appends to both vectors, so
// `urls[i]` and `connections[i]` belong to the same request.
struct RecordingHTTPDelegate : SimpleHTTPServerDelegate {
    std::vector<std::string> urls;
    std::vector<SimpleHTTPConnection::Ptr> connections;
    int stops = 0;
    void serverProcessURL(SimpleHTTPServer &, const std::string &url, const SimpleHTTPConnection::Ptr &c) override {
        urls.push_back(url);
        connections.push_back(c);
    }
    void stopProcessing(SimpleHTTPServer &) override { ++stops; }
};

struct RecordingObserver : SimpleHTTPServerObserver {
    std::vector<std::string> changes; // "+requests 0", "-connections 1"
    void serverListChanged(SimpleHTTPServer &, const std::string &key, Change change, size_t index) override {
        // Flattens a change into one string, so that a single vector comparison checks list,
        // direction, index and order together.
        changes.push_back((change == Change::Insertion ? "+" : "-") + key + " " + std::to_string(index));
    }
};

// A browser's end of one connection.
class PanelClient {
  public:
    explicit PanelClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The connect is made while the socket still blocks, so its result is final here;
        // non-blocking mode is set only afterwards, for the polling in `received()`. Success means
        // the kernel completed the handshake, not that the server has accepted, so tests also wait
        // with `connectionsBecome()`.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~PanelClient() { close(); }
    bool connected() const { return connected_; }
    // `MSG_NOSIGNAL` turns a write to a closed peer into a failed assertion instead of a SIGPIPE
    // that would end the test process. The fatal assertion returns from this helper only, and the
    // calling test goes on.
    void send(const std::string &bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Resetting the descriptor makes a second call harmless: the destructor closes again after
        // a test has closed explicitly.
        fd_ = -1;
    }
    // Everything received so far.
    const std::string &received() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) received_.append(buffer, size_t(n));
        // `recv` gives 0 only at the peer's orderly end of stream. With nothing waiting it gives
        // -1, which ends the loop without marking the peer as closed.
        if (n == 0) peerClosed_ = true;
        return received_;
    }
    bool peerClosed() {
        // The end of stream shows up only after all pending bytes are read, so drain first.
        received();
        return peerClosed_;
    }
    bool waitFor(const std::string &text) {
        // Searches everything received since the connection began, so text from an earlier reply
        // matches at once. Wait for something that is new in the reply expected.
        return runMainUntil([&] { return received().find(text) != std::string::npos; });
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool peerClosed_ = false;
    std::string received_;
};

class SimpleHTTPServerTest : public ::testing::Test {
  protected:
    // Port 0 lets the system choose a free port, which tests read back through `boundPort()`.
    SimpleHTTPServerTest() : server(0, delegate) { server.addObserver(&observer); }
    ~SimpleHTTPServerTest() override { server.removeObserver(&observer); }

    bool connectionsBecome(size_t count) {
        return runMainUntil([&] { return server.connections().size() == count; });
    }

    // Must stay declared before `server`: members are initialised in declaration order, and the
    // server's constructor is given this pointer.
    std::shared_ptr<RecordingHTTPDelegate> delegate = std::make_shared<RecordingHTTPDelegate>();
    RecordingObserver observer;
    SimpleHTTPServer server;
};

} // namespace

TEST(HTTPRequestMessage, HeadersAreAssembledAndWhatIsNotHTTPIsRefused) {
    HTTPRequestMessage message;
    // 13 is the length of "GET /panel/in", so the first read ends in the middle of the URL.
    ASSERT_TRUE(message.appendBytes("GET /panel/in", 13));
    EXPECT_FALSE(message.isHeaderComplete());
    // Blanks around a value are trimmed, a value is split from its name at the first colon only
    // ("a:b" survives), and bytes after the empty line do not become fields.
    const std::string rest = "dex.html HTTP/1.1\r\nHost:  127.0.0.1 \r\nX-Panel: a:b\r\n\r\nbody";
    ASSERT_TRUE(message.appendBytes(rest.data(), rest.size()));
    ASSERT_TRUE(message.isHeaderComplete());
    EXPECT_EQ(message.method(), "GET");
    EXPECT_EQ(message.url(), "/panel/index.html");
    EXPECT_EQ(message.version(), "HTTP/1.1");
    EXPECT_EQ(message.headerFields(),
              (std::vector<std::pair<std::string, std::string>>{{"Host", "127.0.0.1"}, {"X-Panel", "a:b"}}));

    // Refused as soon as the bytes cannot begin a request, or at the line's end.
    for (const char *bad : {"\x16\x03\x01", "GET /a b HTTP/1.1\r\n", "GET /a HTTP/2.x", "GET /a FTP/1.0",
                            "GET /a HTTP/1.1\r\nNo colon\r\n", "GET\t/a", "GET /a HTTP/1.1\r\nX: a\x01\r\n"}) {
        // Each sample needs a fresh message, or bytes of the previous one would count. The samples
        // with "HTTP/2.x" and "FTP/1.0" have no line end, so they must be refused while the line
        // is still incomplete.
        HTTPRequestMessage m;
        EXPECT_FALSE(m.appendBytes(bad, std::strlen(bad))) << bad;
    }
    // Line feeds alone end lines too, and empty lines before the request are passed over.
    HTTPRequestMessage lenient;
    // 22 bytes: 2 for the leading empty line, 18 for the request line and 2 for the bare line
    // feeds.
    ASSERT_TRUE(lenient.appendBytes("\r\nPOST /cmd HTTP/1.0\n\n", 22));
    EXPECT_TRUE(lenient.isHeaderComplete());
    EXPECT_EQ(lenient.url(), "/cmd");
}

TEST(HTTPRequestMessage, AHeaderThatNeverEndsIsRefusedAtTheCap) {
    HTTPRequestMessage message;
    std::string line = "GET / HTTP/1.1\r\n";
    ASSERT_TRUE(message.appendBytes(line.data(), line.size()));
    const std::string field = "X-Fill: " + std::string(1000, 'a') + "\r\n";
    size_t sent = line.size();
    bool ok = true;
    // Each field adds 1010 bytes (8 + 1000 + 2) to the 16 of the request line. The bound ends the
    // loop even if nothing is ever refused, in which case `ok` is still true and the test fails.
    while (ok && sent <= HTTPRequestMessage::kMaximumHeaderLength + field.size()) {
        ok = message.appendBytes(field.data(), field.size());
        sent += field.size();
    }
    EXPECT_FALSE(ok);
    // `sent` includes the refused field, so this shows that the refusal did not come before the
    // total had passed the cap.
    EXPECT_GT(sent, HTTPRequestMessage::kMaximumHeaderLength);
}

TEST_F(SimpleHTTPServerTest, AHeaderSplitOverTwoReadsIsHandedOverOnceAfterTheSecond) {
    ASSERT_NE(server.boundPort(), 0);
    PanelClient client(server.boundPort());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(connectionsBecome(1));
    client.send("GET /panel/index.html HT");
    // Gives the server time to read the first half by itself; sent back to back, both halves could
    // arrive in one read.
    runMainFor(0.2);
    EXPECT_TRUE(delegate->urls.empty());
    client.send("TP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return !delegate->urls.empty(); }));
    // Runs on a little longer so that a second delivery of the same request would show up.
    runMainFor(0.1);
    EXPECT_EQ(delegate->urls, std::vector<std::string>{"/panel/index.html"});
    EXPECT_EQ(delegate->connections[0]->address(), "127.0.0.1");
    ASSERT_TRUE(server.currentRequest());
    EXPECT_EQ(server.currentRequest()->url, "/panel/index.html");
    EXPECT_GT(server.currentRequest()->date, 0);

    server.replyWithData("<html/>", "text/html");
    ASSERT_TRUE(client.waitFor("<html/>"));
    EXPECT_EQ(client.received(), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 7\r\n\r\n<html/>");
    EXPECT_FALSE(server.currentRequest());
    EXPECT_TRUE(server.requests().empty());
    // There is no "-connections 0": replying removes the request but leaves the connection open.
    EXPECT_EQ(observer.changes, (std::vector<std::string>{"+connections 0", "+requests 0", "-requests 0"}));
}

TEST_F(SimpleHTTPServerTest, RequestsOfAllConnectionsAreAnsweredOneAtATimeInArrivalOrder) {
    PanelClient first(server.boundPort()), second(server.boundPort());
    ASSERT_TRUE(connectionsBecome(2));
    first.send("GET /one HTTP/1.1\r\n\r\n");
    // Waiting until the first request is listed fixes the arrival order, as two sockets could
    // otherwise be read in either order.
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 1; }));
    second.send("GET /two HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(delegate->urls, std::vector<std::string>{"/one"}); // the second waits for the first reply
    server.replyWithStatusCode(404, "Not Found!");
    ASSERT_TRUE(runMainUntil([&] { return delegate->urls.size() == 2; }));
    EXPECT_EQ(delegate->urls[1], "/two");
    EXPECT_EQ(delegate->connections[1], server.connections()[1]);
    ASSERT_TRUE(first.waitFor("Not Found!"));
    // The status line takes its phrase from the code, while the text passed in is only the body:
    // "Not Found!" is 10 bytes.
    EXPECT_EQ(first.received(), "HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\nNot Found!");
    // Each character outside ASCII becomes one "?", however many bytes it has: the 2 of "é" and
    // the 3 of "€" shrink to one each, so 9 bytes go in and the length sent is 6.
    server.replyWithStatusCode(500, "caf\xc3\xa9 \xe2\x82\xac");
    ASSERT_TRUE(second.waitFor("caf? ?"));
    EXPECT_EQ(second.received(), "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n\r\ncaf? ?");
    // The connection stays open for the next request.
    first.send("GET /again HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return delegate->urls.size() == 3; }));
    // The CR and the LF in the value each become a space, hence the two blanks expected below. The
    // value thus cannot start a header line of its own. A missing body is sent as length 0.
    server.replyWithStatusCode(204, {{"X-Injected", "a\r\nSet-Cookie: b"}}, std::nullopt);
    ASSERT_TRUE(first.waitFor("X-Injected"));
    EXPECT_NE(first.received().find("HTTP/1.1 204 No Content\r\nX-Injected: a  Set-Cookie: b\r\nContent-Length: 0\r\n\r\n"),
              std::string::npos);
}

TEST_F(SimpleHTTPServerTest, ABodySentWithARequestNeverReachesTheDelegate) {
    PanelClient client(server.boundPort());
    ASSERT_TRUE(connectionsBecome(1));
    // The body is exactly the 13 bytes "GET /x HTTP/1". Were it taken for the start of a header,
    // the next send would complete it and "/x" would reach the delegate.
    client.send("POST /cmd HTTP/1.1\r\nContent-Length: 13\r\n\r\nGET /x HTTP/1");
    ASSERT_TRUE(runMainUntil([&] { return !delegate->urls.empty(); }));
    client.send(".1\r\n\r\n"); // the body's end starts a new message that is not HTTP
    ASSERT_TRUE(connectionsBecome(0));
    EXPECT_EQ(delegate->urls, std::vector<std::string>{"/cmd"});
}

TEST_F(SimpleHTTPServerTest, ClosingAConnectionDropsItsRequestsAndKeepsTheOthersInOrder) {
    PanelClient a(server.boundPort()), b(server.boundPort());
    ASSERT_TRUE(connectionsBecome(2));
    a.send("GET /a1 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 1; }));
    b.send("GET /b1 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 2; }));
    a.send("GET /a2 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 3; }));
    b.send("GET /b2 HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 4; }));
    // The queue is now a1, b1, a2, b2 at indexes 0 to 3, with a1 current.
    observer.changes.clear();
    a.close(); // its request is the current one
    ASSERT_TRUE(connectionsBecome(1));
    EXPECT_EQ(delegate->stops, 1);
    // Requests go from the highest index down, so removing a2 at 2 leaves a1 at 0; the connection
    // itself goes last.
    EXPECT_EQ(observer.changes, (std::vector<std::string>{"-requests 2", "-requests 0", "-connections 0"}));
    ASSERT_EQ(delegate->urls, (std::vector<std::string>{"/a1", "/b1"}));
    server.replyWithStatusCode(200, "b1");
    // Checked without running the main loop: the next request is handed over before the reply call
    // returns.
    ASSERT_EQ(delegate->urls.back(), "/b2");
    server.replyWithStatusCode(200, "b2");
    ASSERT_TRUE(b.waitFor("b2"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SimpleHTTPServerTest, BytesThatAreNotHTTPCloseTheConnection) {
    LogCapture log;
    PanelClient client(server.boundPort());
    ASSERT_TRUE(connectionsBecome(1));
    client.send("\x16\x03\x01 hello");
    ASSERT_TRUE(connectionsBecome(0));
    EXPECT_TRUE(runMainUntil([&] { return client.peerClosed(); }));
    EXPECT_TRUE(log.contains("Incomming message not a HTTP header, ignored."));
    EXPECT_TRUE(delegate->urls.empty());
}

TEST_F(SimpleHTTPServerTest, APeerGoneWhileAnsweredIsLoggedAndTheNextRequestFollows) {
    LogCapture log;
    PanelClient a(server.boundPort()), b(server.boundPort());
    ASSERT_TRUE(connectionsBecome(2));
    a.send("GET /a HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 1; }));
    b.send("GET /b HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(runMainUntil([&] { return server.requests().size() == 2; }));
    // The connection is gone before the reply is written: the reply has nowhere to go.
    server.connections()[0]->close();
    server.replyWithStatusCode(200, "late");
    EXPECT_TRUE(log.contains("Error while sending response (/a)"));
    // "/b" is already delivered although the reply to "/a" failed and the main loop has not run
    // since, so a failed reply does not block the queue.
    EXPECT_EQ(delegate->urls, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(server.connections().size(), 1u);
    // Unlike a close by the client during processing, this path does not call `stopProcessing`.
    EXPECT_EQ(delegate->stops, 0);
}

TEST(SimpleHTTPServer, APortInUseIsLoggedAndAcceptsNothing) {
    auto delegate = std::make_shared<RecordingHTTPDelegate>();
    SimpleHTTPServer first(0, delegate);
    LogCapture log;
    SimpleHTTPServer second(first.boundPort(), delegate);
    EXPECT_TRUE(log.contains("Could not bind to address"));
    // A port of 0 is how a server that failed to bind can be recognised; the constructor itself
    // returns normally.
    EXPECT_EQ(second.boundPort(), 0);
    // A code without a phrase of its own gets one for its class, here 4xx.
    EXPECT_EQ(SimpleHTTPServer::reasonPhrase(418), "Client Error");
}
