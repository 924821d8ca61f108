// The peers of a channel in its tests and benchmarks, all on loopback: a client that speaks
// the transport by hand (so that it can name any application, claim any
// address and connect from any loopback address), and a test engine that
// answers as an output engine does.
#pragma once

#include "network/tests/support/NetworkTestSupport.h"
#include "model/ZUVProjectContainer.h"
#include "network/ZUVNetworkServer.h"

#include <functional>
#include <map>
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

namespace servertest {

// A plain blocking TCP socket connected to 127.0.0.1 at the port; -1 when
// nothing accepted the connection.
int connectToLoopback(uint16_t port);

// A playlist with a "v0" track holding one clip as long as the playlist.
ZUVProjectContainer::Ptr playlistWithClip(const ZUVProjectTimecode &start, const ZUVProjectTimecode &duration);
// The "requestInsert" of the node at its time.
std::string insertRequest(const ZUVProjectNode &node);

// An engine's "frameEvents" message on track "v0": each report is a node
// state and a node id ("playingNode A").
std::string frameEvents(const std::vector<std::string> &reports);
// The reports of the "frameEvents" messages among the messages, in order, in that form.
std::vector<std::string> reportsIn(const std::vector<std::string> &messages);

class RawClient {
  public:
    struct Handshake {
        std::string appID = "borvel";
        std::string host = "testhost";
        std::string ipv4 = "127.0.0.1";
        std::string source = "127.0.0.1"; // the address the socket connects from
    };
    RawClient(uint16_t port, const Handshake &handshake);
    RawClient(uint16_t port, const std::string &appID) : RawClient(port, Handshake{appID}) {}
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The port it connects from, in network byte order (0 when not connected).
    uint16_t localPort() const;
    void send(const std::string &text);
    // Reads what has arrived (transport lines and heartbeats left out).
    void poll();
    // Runs the main loop until count messages have arrived (true) or the limit passed.
    bool waitForCount(size_t count, double seconds = 10.0);
    // Runs the main loop until a message equals the text.
    bool waitFor(const std::string &text, double seconds = 10.0);
    // Sends, then waits for the answer's first message: none when nothing came.
    std::optional<std::string> ask(const std::string &text, double seconds = 10.0);
    // Messages that arrive within a short while after now (for "no answer" checks).
    std::vector<std::string> quietAfter(double seconds = 0.5);
    void close();

    std::vector<std::string> messages;

  private:
    int fd_ = -1;
    bool handshakeDone_ = false;
    std::string pending_;
};

// An output engine's control side: acknowledges the channel, takes the
// configuration list (answering the configuration record, or a refusal when
// one is set), acknowledges tracks, play and every XML message, and sends
// heartbeats on request.
// The server's stream of this client: a loaded machine can hand the server a
// connection from another test's peer too, so the first stream need not be it.
// Null until the stream has read the client's handshake: before that it takes
// no messages, and a broadcast would pass this client by.
ZUVNetworkStream::Ptr streamOf(const ZUVNetworkServer &server, const RawClient &client);

class TestEngine : public zuv::test::LoopbackChannelServer {
  public:
    // Heartbeats with the current time go out twice a second while it lives.
    TestEngine();
    ~TestEngine() override;
    uint16_t port() const { return server->port(); }
    // Sent instead of the configuration record when set (the whole line).
    std::optional<std::string> configurationRefusal;
    // How long it takes to answer the configuration list (an engine building its output).
    double configurationDelay = 0;
    // When its heartbeats go out: always, like an engine that was playing
    // before; only once it was told to play, like a fresh engine; or never (a
    // hung engine).
    enum class Heartbeats { Always, OncePlaying, Never };
    Heartbeats heartbeats = Heartbeats::Always;
    // Everything received, in order.
    std::vector<std::string> received;
    // The XML documents received.
    std::vector<std::string> documents;
    // Told of everything received, as it arrives.
    std::function<void(const std::string &)> onReceived;
    bool waitFor(const std::string &text, double seconds = 20.0) const;
    bool waitForPrefix(const std::string &prefix, double seconds = 20.0) const;
    size_t count(const std::string &text) const;
    void sendHeartbeat(const ZUVProjectTimecode &timecode);
    void sendString(const std::string &text);

    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream,
                                                   const std::string &text) override;

  private:
    std::shared_ptr<zuv::RunLoopTimer> heartbeats_;
    std::vector<std::shared_ptr<zuv::RunLoopTimer>> delayedAnswers_;
    void answer(const ZUVNetworkStream::Ptr &stream, const std::string &text);
    void answerConfiguration(const ZUVNetworkStream::Ptr &stream);
    bool configured_ = false; // tracks and play are taken only once configured
    bool playing_ = false;
    bool configuring_ = false; // a delayed configuration answer is due
    std::vector<std::pair<ZUVNetworkStream::Ptr, std::string>> held_; // what came meanwhile
};

// The test engine in a process of its own (the program ZUVServerTestEngine),
// for what only a process can show: being killed or stopped. It says where
// it listens and what it receives on its standard output and sends every
// line written to its standard input to the channel. Ended by its id.
class TestEngineProcess {
  public:
    // Starts the program and waits until it listens; pid() is -1 when it could not start.
    TestEngineProcess();
    ~TestEngineProcess();
    TestEngineProcess(const TestEngineProcess &) = delete;
    TestEngineProcess &operator=(const TestEngineProcess &) = delete;

    pid_t pid() const { return pid_; }
    uint16_t port() const { return port_; }
    void signal(int number) const;
    // One message to the channel.
    void send(const std::string &text);
    // Reads what the engine reported so far.
    void poll();
    // Runs the main loop until a received message passes the test.
    bool waitFor(const std::function<bool(const std::string &)> &test, double seconds = 20.0);
    bool waitForPrefix(const std::string &prefix, double seconds = 20.0);
    size_t countOf(const std::function<bool(const std::string &)> &test);

    // Everything the engine received, in order.
    std::vector<std::string> received;

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    int input_ = -1, output_ = -1;
    std::string pending_;
};

// One message on one line of the engine program's pipes, and back.
std::string escapeLine(const std::string &text);
std::string unescapeLine(const std::string &line);

} // namespace servertest
