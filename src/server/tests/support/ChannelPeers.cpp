/*
 * Plays both ends of the channel's connections for the tests: a raw client that speaks the line
 * protocol over a socket, and an engine that answers a channel, either inside the test or as a
 * child process. Messages on the socket end with a zero byte, while the child's pipes carry one
 * escaped message per line. The waiting calls serve the main run loop until a condition holds,
 * because the server and the in-process engine need that loop to make progress. What arrives is
 * kept in growing lists, so a wait also finds messages that came before it began.
 */
#include "server/tests/support/ChannelPeers.h"

#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVXMLDocument.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the spawn below hands it on so that the child gets
// the test's environment.
extern char **environ;

namespace servertest {

namespace {

// Takes the port in host byte order and converts it. Port 0 serves for a source address, where the
// system then picks a free port.
sockaddr_in loopbackAddress(const std::string &text, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text.c_str(), &address.sin_addr);
    return address;
}

// These lines belong to setting up and keeping the connection. The client leaves them out of its
// messages, so a test's counts and answers are not shifted by a heartbeat.
bool isTransportLine(const std::string &text) {
    return text == "handshake" || text.starts_with("host ") || text.starts_with("ipv4") ||
           text.starts_with("appID ") || text.starts_with("heartbeat ");
}

// The application's id closes the handshake, in the same order in which the client sends its own
// lines.
bool isLastHandshakeLine(const std::string &text) {
    return text.starts_with("appID ");
}

} // namespace

// A bare connection without a handshake. The caller owns the descriptor and closes it; -1 means
// that no connection came about, with nothing left open. Close-on-exec keeps it out of processes
// started meanwhile.
int connectToLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = loopbackAddress("127.0.0.1", port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Turns reports of the form "name id" into one document: "x 7" becomes an element x with the id 7
// on track v0. The name must be a valid element name.
std::string frameEvents(const std::vector<std::string> &reports) {
    zuv::XMLNodePtr root = zuv::XMLNode::element("frameEvents");
    for (const std::string &report : reports) {
        const size_t space = report.find(' ');
        zuv::XMLNodePtr element = zuv::XMLNode::element(report.substr(0, space));
        element->setAttribute("id", report.substr(space + 1));
        element->setAttribute("trackID", "v0");
        root->addChild(element);
    }
    return root->XMLString();
}

// The way back from frameEvents, over a list of mixed messages. Others, and those that do not
// parse, are passed over; an element without an id gives its name and a closing blank.
std::vector<std::string> reportsIn(const std::vector<std::string> &messages) {
    std::vector<std::string> reports;
    for (const std::string &message : messages) {
        const zuv::XMLNodePtr root = message.starts_with("<frameEvents") ? zuv::parseXML(message) : nullptr;
        if (!root) continue;
        for (const zuv::XMLNodePtr &child : root->children()) {
            const std::string *id = child->isElement() ? child->attribute("id") : nullptr;
            reports.push_back(child->name() + " " + (id ? *id : std::string()));
        }
    }
    return reports;
}

// The list and its one clip get the same start and duration, so the clip fills the list from end
// to end. The track must be added before it can be looked up for the insertion.
ZUVProjectContainer::Ptr playlistWithClip(const ZUVProjectTimecode &start, const ZUVProjectTimecode &duration) {
    auto list = ZUVProjectContainer::create();
    list->startTime()->takeValues(start);
    list->duration()->takeValues(duration);
    list->addTracksWithIdentifiers({"v0"});
    auto clip = ZUVProjectPlay::create();
    clip->startTime()->takeValues(start);
    clip->duration()->takeValues(duration);
    list->trackWithIdentifier("v0")->insertChildNode(clip, nullptr, false);
    return list;
}

std::string insertRequest(const ZUVProjectNode &node) {
    return "<requestInsert>" + node.encodeToXML()->XMLString() + "</requestInsert>";
}

RawClient::RawClient(uint16_t port, const Handshake &handshake) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source = loopbackAddress(handshake.source, 0);
    sockaddr_in target = loopbackAddress("127.0.0.1", port);
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        close();
        return;
    }
    // Made non-blocking after the connect, so the connection is complete by then and later reads
    // and writes return at once; a blocking call would keep the main loop from serving a server in
    // the same process.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    for (const std::string &line :
         {std::string("handshake"), "host " + handshake.host, "ipv4 " + handshake.ipv4, "appID " + handshake.appID})
        send(line);
    // The server's stream takes messages once its own handshake went out.
    zuv::test::runMainUntil([this] {
        poll();
        return handshakeDone_;
    });
}

RawClient::~RawClient() { close(); }

// The port stays in network byte order, as the system gives it, unlike the port passed to the
// constructor. Zero means closed or unknown.
uint16_t RawClient::localPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&local), &length) != 0) return 0;
    return local.sin_port;
}

// Finds the server's side of a client by the client's local port. Null stands both for no such
// stream and for one that is not ready yet, so callers can repeat the call until it gives one.
ZUVNetworkStream::Ptr streamOf(const ZUVNetworkServer &server, const RawClient &client) {
    const uint16_t port = client.localPort();
    for (const auto &stream : server.streams())
        if (port != 0 && stream->peerPort() == port) return stream->isReady() ? stream : nullptr;
    return nullptr;
}

void RawClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RawClient::send(const std::string &text) {
    if (fd_ < 0) return;
    // The zero byte marks the end of the message for the receiver, so the text itself must not
    // contain one.
    const std::string bytes = text + '\0';
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A connection closed by the peer then gives an error here instead of a SIGPIPE that would
        // end the test.
        const ssize_t written = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A write may take part of the bytes, so the rest is tried again. When the socket is full
        // the main loop runs for a moment, which lets the reader empty it; other errors give up
        // silently.
        if (written > 0)
            sent += size_t(written);
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            return;
        else
            zuv::test::runMainFor(0.01);
    }
}

void RawClient::poll() {
    if (fd_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        // Covers an empty socket, a closed connection and an error alike; what was read before is
        // still split into messages below.
        if (got <= 0) break;
        pending_.append(buffer, size_t(got));
    }
    // Takes out complete messages and leaves the unfinished rest for the next call: "ab", a zero
    // byte and "c" give "ab", and "c" waits for its end.
    for (size_t end; (end = pending_.find('\0')) != std::string::npos;) {
        std::string message = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (isLastHandshakeLine(message)) handshakeDone_ = true;
        if (!isTransportLine(message)) messages.push_back(std::move(message));
    }
}

// Counts all messages since the connection was made, so a caller waiting for new ones adds the
// present size, as ask does.
bool RawClient::waitForCount(size_t count, double seconds) {
    return zuv::test::runMainUntil(
        [&] {
            poll();
            return messages.size() >= count;
        },
        seconds);
}

bool RawClient::waitFor(const std::string &text, double seconds) {
    return zuv::test::runMainUntil(
        [&] {
            poll();
            return std::find(messages.begin(), messages.end(), text) != messages.end();
        },
        seconds);
}

// The answer is the next message to arrive, whatever it says, so messages still expected from
// earlier must be read before asking.
std::optional<std::string> RawClient::ask(const std::string &text, double seconds) {
    const size_t before = messages.size();
    send(text);
    if (!waitForCount(before + 1, seconds)) return std::nullopt;
    return messages[before];
}

// The condition never holds, so the full time passes; the result is what arrived within it, and
// empty when the server stayed quiet.
std::vector<std::string> RawClient::quietAfter(double seconds) {
    const size_t before = messages.size();
    zuv::test::runMainUntil(
        [&] {
            poll();
            return false;
        },
        seconds);
    return std::vector<std::string>(messages.begin() + std::ptrdiff_t(before), messages.end());
}

// ---- the test engine ------------------------------------------------------------------------------------

TestEngine::TestEngine() : LoopbackChannelServer("TestEngine") {
    // The mode is checked at each tick, twice a second, so a test may change it at any time
    // without touching the timer.
    heartbeats_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + 0.5, 0.5, [this](zuv::RunLoopTimer &) {
        if (heartbeats == Heartbeats::Always || (heartbeats == Heartbeats::OncePlaying && playing_))
            sendHeartbeat(*ZUVProjectTimecode::now());
    });
    zuv::RunLoop::main()->addTimer(heartbeats_, zuv::RunLoop::DefaultMode);
}

TestEngine::~TestEngine() {
    // The timers' functions use this object, so they must be stopped before it goes.
    heartbeats_->invalidate();
    for (const auto &answer : delayedAnswers_) answer->invalidate();
}

void TestEngine::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream,
                                                           const std::string &text) {
    // Recorded on arrival, even when the answer has to wait, so tests see the command before the
    // engine acts on it.
    received.push_back(text);
    if (onReceived) onReceived(text);
    // While it configures itself an engine takes up nothing else: the commands wait their turn.
    if (configuring_) held_.emplace_back(stream, text);
    else answer(stream, text);
}

// Answers depend on the state reached: tracks and play stay without an answer until the
// configuration was sent, and unknown texts are ignored. A document is kept and acknowledged in
// any state.
void TestEngine::answer(const ZUVNetworkStream::Ptr &stream, const std::string &text) {
    if (text.starts_with("channel ")) {
        stream->writeString("ackChannel");
    } else if (text.starts_with("retRequestFormat ")) {
        if (configurationDelay <= 0) return answerConfiguration(stream);
        configuring_ = true;
        auto timer = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + configurationDelay, 0, [this, stream](zuv::RunLoopTimer &) {
            // The state is cleared and the configuration answered first, so a held "play" finds
            // the engine configured. The held commands are moved to a list of their own and
            // answered in the order of their arrival.
            configuring_ = false;
            answerConfiguration(stream);
            std::vector<std::pair<ZUVNetworkStream::Ptr, std::string>> held;
            held.swap(held_);
            for (const auto &[from, command] : held) answer(from, command);
        });
        zuv::RunLoop::main()->addTimer(timer, zuv::RunLoop::DefaultMode);
        // Kept so that the destructor can stop a timer that has not fired yet.
        delayedAnswers_.push_back(timer);
    } else if (text.starts_with("tracks ")) {
        if (configured_) stream->writeString("ackTracks");
    } else if (text == "play") {
        if (!configured_) return;
        playing_ = true;
        stream->writeString("ackPlay");
    } else if (text.starts_with("<") || text.starts_with("<?xml")) {
        documents.push_back(text);
        stream->writeString("ackPlaylist");
    }
}

void TestEngine::answerConfiguration(const ZUVNetworkStream::Ptr &stream) {
    // A refusal is sent in place of the configuration and leaves the engine unconfigured, so later
    // tracks and play commands get no answer.
    if (configurationRefusal) {
        stream->writeString(*configurationRefusal);
        return;
    }
    configured_ = true;
    zuv::Value record{zuv::Value::Dictionary{}};
    record["videoOutput"] = zuv::Value("Test Output");
    record["videoMode"] = zuv::Value("1080i25");
    // 8 GiB, or 8589934592 bytes; widened before the shift, as the result does not fit into 32
    // bits.
    record["physicalMemory"] = zuv::Value(int64_t(8) << 30);
    record["processorCount"] = zuv::Value(int64_t(8));
    const std::optional<std::string> bytes = zuv::writeBinaryPropertyList(record);
    stream->writeBinaryData(std::vector<uint8_t>(bytes->begin(), bytes->end()), "configuration", false);
}

// Needs no poll of its own, since messages arrive through the server's callback while the main
// loop is served.
bool TestEngine::waitFor(const std::string &text, double seconds) const {
    return zuv::test::runMainUntil([&] { return count(text) > 0; }, seconds);
}

bool TestEngine::waitForPrefix(const std::string &prefix, double seconds) const {
    return zuv::test::runMainUntil(
        [&] {
            return std::any_of(received.begin(), received.end(),
                               [&](const std::string &text) { return text.starts_with(prefix); });
        },
        seconds);
}

size_t TestEngine::count(const std::string &text) const { return size_t(std::count(received.begin(), received.end(), text)); }

void TestEngine::sendHeartbeat(const ZUVProjectTimecode &timecode) { server->sendHeartbeatAtTimecode(timecode, std::nullopt); }

void TestEngine::sendString(const std::string &text) { server->writeString(text); }

} // namespace servertest

namespace servertest {

// ---- the test engine in a process of its own ------------------------------------------------------------

std::string escapeLine(const std::string &text) {
    // The backslash is escaped too, so that a real newline and a backslash followed by n stay
    // distinct: the first becomes \n and the second \\n.
    std::string line;
    for (char c : text) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

// Undoes escapeLine in one pass from the left, so \\n gives a backslash and an n and not a
// newline. A lone backslash at the end is kept as it is.
std::string unescapeLine(const std::string &line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            text += line[i + 1] == 'n' ? '\n' : line[i + 1];
            ++i;
        } else {
            text += line[i];
        }
    }
    return text;
}

TestEngineProcess::TestEngineProcess() {
    // A killed engine's input pipe fails the next write instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    const char *root = std::getenv("ZUV_TEST_BINARY_DIR");
    std::string program = std::string(root ? root : ".") + "/bin/ZUVServerTestEngine";
    int toChild[2], fromChild[2];
    // Both pipes close on exec, so the child keeps no stray ends; the copies made by dup2 as its
    // standard input and output stay open. This way closing the test's end reaches the engine as
    // the end of its input.
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    char *argv[] = {program.data(), nullptr};
    // On failure posix_spawn may leave the id undefined, so it is set to -1; the other methods
    // send signals to positive ids alone.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    // Reading must not block, as poll runs between turns of the main loop. The input pipe stays
    // blocking, so a write waits while it is full.
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
    if (pid_ < 0) return;
    // The engine reports its port once it listens; after 20 seconds without it the port remains 0.
    zuv::test::runMainUntil(
        [this] {
            poll();
            return port_ != 0;
        },
        20);
}

TestEngineProcess::~TestEngineProcess() {
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
        // SIGKILL also ends a process that a test has stopped by a signal, and the wait then
        // removes its zombie.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void TestEngineProcess::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

void TestEngineProcess::send(const std::string &text) {
    const std::string line = escapeLine(text) + "\n";
    // A failed or short write closes the pipe, and later texts are dropped without an error. A
    // line cut in half can thus never be followed by another.
    if (input_ >= 0 && ::write(input_, line.data(), line.size()) != ssize_t(line.size())) ::close(input_), input_ = -1;
}

void TestEngineProcess::poll() {
    char buffer[4096];
    // Reads until nothing is left or the pipe has ended; an incomplete last line stays pending
    // until the rest comes.
    for (ssize_t got; output_ >= 0 && (got = ::read(output_, buffer, sizeof buffer)) > 0;) pending_.append(buffer, size_t(got));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.starts_with("port "))
            port_ = uint16_t(std::stoi(line.substr(5)));
        else if (line.starts_with("received "))
            received.push_back(unescapeLine(line.substr(9)));
    }
}

bool TestEngineProcess::waitFor(const std::function<bool(const std::string &)> &test, double seconds) {
    return zuv::test::runMainUntil(
        [&] {
            poll();
            return std::any_of(received.begin(), received.end(), test);
        },
        seconds);
}

bool TestEngineProcess::waitForPrefix(const std::string &prefix, double seconds) {
    return waitFor([&prefix](const std::string &text) { return text.starts_with(prefix); }, seconds);
}

// Reads once and does not wait, so the number covers what has arrived up to this moment.
size_t TestEngineProcess::countOf(const std::function<bool(const std::string &)> &test) {
    poll();
    return size_t(std::count_if(received.begin(), received.end(), test));
}

} // namespace servertest
