// Dravik as a real process beside hostile peers on loopback: each peer of the
// table runs while a logged-in operator keeps asking, and the operator must
// keep logging in, getting its answers in time and its heartbeats in their
// period; after each peer goes, Dravik's memory is back where it started.
#include "apps/Cendro/tests/CendroProcess.h"
#include "network/ZUVStringDigest.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "server/tests/support/ChannelPeers.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <deque>
#include <thread>

using namespace cendrotest;

namespace {

// What the server may take past a bound (a sanitized build's slower server on a busy machine adds
// its margin).
constexpr double kSlack = 0.15 + zuv::test::kSanitizerMargin.count() / 1000.0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator keeps what was freed: the resident size says nothing then.
constexpr bool kResidentSizeFollowsFrees = false;
#else
constexpr bool kResidentSizeFollowsFrees = true;
#endif
// The operator's answers, and the heartbeats' period.
constexpr double kAnswerBound = 0.5;
constexpr double kHeartbeatPeriod = 1.0;
// How long a connection may stay without logging in (the server's setting in these tests).
constexpr double kPreLoginSeconds = 3;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A connection that speaks the channel transport by hand, from a loopback
// address (and a local port of its own when one is given).
class Peer {
  public:
    Peer(uint16_t port, const std::string &from = "127.0.0.1", bool handshake = true, uint16_t localPort = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(localPort);
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if (!handshake) return;
        for (const char *message : {"handshake", "host hostile", "ipv4", "appID borvel"}) send(message);
        // The server takes messages once its side is ready, as a client waits for it.
        for (const double until = seconds() + 10; !serverReady_ && seconds() < until && read(until - seconds());) {}
    }
    ~Peer() { close(); }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(const std::string &text) {
        const std::string bytes = text + '\0';
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    // The next message that holds the text, within the time; the transport's
    // messages are left out, heartbeats counted, others dropped.
    std::optional<std::string> next(const std::string &text, double within) {
        const double until = seconds() + within;
        for (;;) {
            while (!arrived_.empty()) {
                std::string message = std::move(arrived_.front());
                arrived_.pop_front();
                if (message.find(text) != std::string::npos) return message;
            }
            const double left = until - seconds();
            if (left <= 0 || !read(left)) return std::nullopt;
        }
    }
    std::optional<std::string> ask(const std::string &text, const std::string &answer, double within = 10) {
        if (!send(text)) return std::nullopt;
        return next(answer, within);
    }
    bool login(const std::string &user, const std::string &password = "") {
        const std::optional<std::string> first = ask("user " + user, "", 10);
        if (first == "passwordRequired") return ask("password " + sha1Digest(password), "", 10) == "authorized";
        return first == "authorized";
    }
    // Whether the server ended the connection within the time.
    bool endedWithin(double within) {
        const double until = seconds() + within;
        do read(std::max(0.001, until - seconds()));
        while (!ended_ && seconds() < until);
        return ended_;
    }
    // Reads what waits, for at most the time; false once nothing more comes.
    bool read(double within) {
        if (fd_ < 0 || ended_) return false;
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, int(within * 1000) + 1) <= 0) return true;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buffer, size_t(n));
        for (size_t end; (end = pending_.find('\0')) != std::string::npos;) {
            std::string message = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (message.starts_with("heartbeat ")) {
                const double now = seconds();
                if (lastHeartbeat_ > 0) worstHeartbeatGap = std::max(worstHeartbeatGap, now - lastHeartbeat_);
                lastHeartbeat_ = now;
            } else if (message.starts_with("appID ")) {
                serverReady_ = true;
            } else if (message != "handshake" && !message.starts_with("host ") && !message.starts_with("ipv4")) {
                arrived_.push_back(std::move(message));
            }
        }
        return true;
    }
    double worstHeartbeatGap = 0;

  private:
    int fd_ = -1;
    bool ended_ = false;
    bool serverReady_ = false;
    std::string pending_;
    std::deque<std::string> arrived_;
    double lastHeartbeat_ = 0;
};

// The logged-in operator: asks the channel thread and the main thread in
// turn, ten times a second, and keeps the worst answer time and heartbeat gap.
class Operator {
  public:
    explicit Operator(uint16_t port) : peer_(port) {
        loggedIn_ = peer_.login("op", "secret");
        if (loggedIn_) peer_.next("channelConnected", 10);
        thread_ = std::thread([this] { run(); });
    }
    ~Operator() { stop(); }
    bool loggedIn() const { return loggedIn_; }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    // Starts a new measurement.
    void reset() {
        worstAnswer_ = 0;
        unanswered_ = 0;
        worstHeartbeatGap_ = 0;
        resetGap_ = true;
    }
    double worstAnswer() const { return worstAnswer_; }
    int unanswered() const { return unanswered_; }
    double worstHeartbeatGap() const { return worstHeartbeatGap_; }

  private:
    static void raise(std::atomic<double> &worst, double value) {
        for (double seen = worst; value > seen && !worst.compare_exchange_weak(seen, value);) {}
    }
    void run() {
        // An answer later than the bounds still counts as answered (and as the worst).
        constexpr double kGiveUp = 60;
        bool channelThread = true;
        while (running_ && loggedIn_) {
            if (resetGap_.exchange(false)) peer_.worstHeartbeatGap = 0;
            const double start = seconds();
            const bool answered =
                channelThread ? peer_.ask("requestStatus v0", "retRequestStatus", kGiveUp).has_value()
                              : peer_.ask("requestFormat", "retRequestFormat", kGiveUp).has_value();
            raise(worstAnswer_, seconds() - start);
            if (!answered) ++unanswered_;
            peer_.read(0.1); // heartbeats meanwhile
            raise(worstHeartbeatGap_, peer_.worstHeartbeatGap);
            channelThread = !channelThread;
        }
    }
    Peer peer_;
    bool loggedIn_ = false;
    std::atomic<bool> running_{true}, resetGap_{false};
    std::atomic<double> worstAnswer_{0}, worstHeartbeatGap_{0};
    std::atomic<int> unanswered_{0};
    std::thread thread_;
};

struct HostileCase {
    const char *name;
    // Runs the peer against the port until it is done and checks what the
    // peer itself saw; sets how long one of its requests held the channel
    // thread where one takes long, which the operator may wait too.
    std::function<void(uint16_t port, double &held)> run;
    // What it sent stays (an edit of the schedule): the memory is not compared.
    bool keepsWhatItSent = false;
};
void PrintTo(const HostileCase &hostile, std::ostream *out) { *out << hostile.name; }

// Sends the message over and over for the time without reading; the bytes it got through.
size_t floodWithoutReading(Peer &peer, const std::string &message, double within) {
    fcntl(peer.fd(), F_SETFL, fcntl(peer.fd(), F_GETFL) | O_NONBLOCK);
    std::string burst;
    while (burst.size() < 64 * 1024) burst += message + '\0';
    size_t sent = 0;
    for (const double until = seconds() + within; seconds() < until;) {
        const ssize_t n = ::send(peer.fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
        if (n > 0) sent += size_t(n);
        else if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return sent;
}

const HostileCase kCases[] = {
    {"2,000 connections that never log in",
     [](uint16_t port, double &) {
         const double opened = seconds();
         std::vector<std::unique_ptr<Peer>> idle;
         // Local ports of their own, below the system's ephemeral range, so
         // that they take no port another test has just been given.
         for (uint16_t local = 20000; idle.size() < 2000 && local < 24000; ++local) {
             auto peer = std::make_unique<Peer>(port, "127.0.0.2", false, local);
             if (peer->connected()) idle.push_back(std::move(peer));
         }
         ASSERT_EQ(idle.size(), 2000u);
         const double start = seconds();
         // A new operator logs in beside them at once.
         Peer late(port);
         EXPECT_TRUE(late.login("op", "secret"));
         EXPECT_LE(seconds() - start, kAnswerBound + kSlack);
         // All but a few per address are closed as they come, those few once their time is up.
         size_t closedAtOnce = 0;
         for (auto &peer : idle) closedAtOnce += peer->endedWithin(0) ? 1 : 0;
         for (auto &peer : idle) EXPECT_TRUE(peer->endedWithin(start + kPreLoginSeconds + 1 + kSlack - seconds()));
         EXPECT_GE(closedAtOnce, 1900u);
         // The first ones were accepted after the loop began.
         EXPECT_GE(seconds() - opened, kPreLoginSeconds);
     }},
    {"a peer that never logs in and floods requests without reading",
     [](uint16_t port, double &) {
         Peer flood(port, "127.0.0.3");
         EXPECT_GT(floodWithoutReading(flood, "requestTracks", 3), 0u);
         fcntl(flood.fd(), F_SETFL, fcntl(flood.fd(), F_GETFL) & ~O_NONBLOCK);
         // Nothing is answered before a login; the connection goes when its time is up.
         EXPECT_FALSE(flood.next("retRequestTracks", 0.5));
         EXPECT_TRUE(flood.endedWithin(kPreLoginSeconds + 1 + kSlack));
     }},
    {"a logged-in viewer that floods requests without reading",
     [](uint16_t port, double &) {
         Peer flood(port, "127.0.0.3");
         ASSERT_TRUE(flood.login("viewer"));
         // Once its answers wait beyond a bound its requests are no longer read.
         const size_t sent = floodWithoutReading(flood, "requestTracks", 4);
         EXPECT_GT(sent, 0u);
         EXPECT_LT(sent, size_t(64) << 20);
     }},
    {"a logged-in viewer that floods requests and reads the answers",
     [](uint16_t port, double &) {
         Peer flood(port, "127.0.0.3");
         ASSERT_TRUE(flood.login("viewer"));
         std::atomic<bool> sending{true};
         std::thread reader([&] {
             while (sending) flood.read(0.1);
         });
         size_t asked = 0;
         for (const double until = seconds() + 4; seconds() < until && flood.send("requestStatus v0"); ++asked) {}
         sending = false;
         reader.join();
         EXPECT_GT(asked, 1000u);
     }},
    {"a request longer than the channel takes",
     [](uint16_t port, double &) {
         Peer large(port, "127.0.0.3");
         ASSERT_TRUE(large.login("op", "secret"));
         const std::string request = "<requestInsert><node>" + std::string(size_t(17) << 20, ' ') + "</node></requestInsert>";
         ASSERT_TRUE(large.send(request));
         const std::optional<std::string> answer = large.next("<retRequestWarnings>", 10 + kSlack * 10);
         ASSERT_TRUE(answer);
         EXPECT_NE(answer->find("Request not taken: it is longer than 16 MB"), std::string::npos) << *answer;
     }},
    {"a playlist of 50,000 clips",
     [](uint16_t port, double &held) {
         Peer editor(port, "127.0.0.3");
         ASSERT_TRUE(editor.login("op", "secret"));
         using TC = ZUVProjectTimecode;
         const TC start = TC::withString("2.1.2031 00:00:00:00");
         auto list = servertest::playlistWithClip(start, TC::withFrames(50000 * TC::framesPerSecond()));
         const auto track = list->trackWithIdentifier("v0");
         track->removeChild(track->firstChildNode());
         for (uint32_t i = 0; i < 50000; ++i) {
             auto clip = ZUVProjectPlay::create();
             TC at = start;
             at.addFrames(i * TC::framesPerSecond());
             clip->startTime()->takeValues(at);
             clip->duration()->takeValues(TC::withFrames(TC::framesPerSecond()));
             track->insertChildNode(clip, nullptr, false);
         }
         const std::string request = servertest::insertRequest(*list);
         const double sent = seconds();
         EXPECT_TRUE(editor.send(request));
         EXPECT_TRUE(editor.next("retRequestInsert", 60));
         // Parsed beside the channel thread, applied on it in one go: the
         // operator waits at most this one request's time.
         held = seconds() - sent;
     },
     true},
    {"a viewer that asks for 20,000 dates",
     [](uint16_t port, double &) {
         Peer dates(port, "127.0.0.3");
         ASSERT_TRUE(dates.login("viewer"));
         std::atomic<int> answers{0};
         std::thread reader([&] {
             for (const double until = seconds() + 60; seconds() < until && answers < 20000;)
                 if (dates.next("<retRequestNode", 1)) ++answers;
         });
         for (int i = 0; i < 20000; ++i) {
             // Days from 2030 on, one after the other (none of them exists).
             const int year = 2030 + i / 360, month = 1 + (i / 30) % 12, date = 1 + i % 28;
             if (!dates.send("<requestNode date=\"" + std::to_string(date) + "." + std::to_string(month) + "." +
                             std::to_string(year) + " 0\"/>"))
                 break;
         }
         reader.join();
         EXPECT_EQ(answers, 20000);
     }},
    {"wrong passwords from one address",
     [](uint16_t port, double &) {
         // Fresh connections, one after the other, for eight seconds: the
         // waits double from a second, so only four are answered.
         std::vector<double> answeredAt;
         const double start = seconds();
         for (int attempt = 0; attempt < 100 && seconds() - start < 8; ++attempt) {
             Peer guess(port, "127.0.0.4");
             if (guess.ask("user op", "", 5) != "passwordRequired") continue;
             if (guess.ask("password " + sha1Digest("guess " + std::to_string(attempt)), "", start + 8 - seconds()) ==
                 "notAuthorized")
                 answeredAt.push_back(seconds() - start);
         }
         ASSERT_GE(answeredAt.size(), 3u);
         EXPECT_LE(answeredAt.size(), 4u);
         double wait = 1;
         for (size_t i = 1; i < answeredAt.size(); ++i, wait *= 2)
             EXPECT_GE(answeredAt[i] - answeredAt[i - 1], wait * 0.95) << i;
     }},
    {"a peer that tries user names",
     [](uint16_t port, double &) {
         Peer names(port, "127.0.0.5");
         EXPECT_EQ(names.ask("user nobody", "", 5), "passwordRequired");
         EXPECT_EQ(names.ask("password " + sha1Digest("x"), "", 5), "notAuthorized");
         Peer other(port, "127.0.0.6");
         EXPECT_EQ(other.ask("user op", "", 5), "passwordRequired");
         EXPECT_EQ(other.ask("password " + sha1Digest("x"), "", 5), "notAuthorized");
     }},
};

class DravikHostilePeerTest : public ::testing::TestWithParam<HostileCase> {
  protected:
    static void SetUpTestSuite() {
        // The idle peers take two thousand descriptors.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::string settings() const { return roots.systemRoot() + "/Application Support/Quorvane/Dravik"; }
    zuv::test::TempRoots roots;
};

} // namespace

TEST_P(DravikHostilePeerTest, TheOperatorIsServedInTimeAndTheMemoryComesBack) {
    const uint16_t port = freePort();
    ASSERT_TRUE(zuv::test::writeFile(
        settings() + "/Air.zuvchannel/config.xml",
        "<?xml version=\"1.0\"?>\n<channel><tcpport>" + std::to_string(port) +
            "</tcpport><format>HD 1080i25</format><users>"
            "<user><name>op</name><rights>1</rights><password>" + sha1Digest("secret") + "</password></user>"
            "<user><name>viewer</name><rights>0</rights></user></users></channel>"));
    std::filesystem::create_directories(settings() + "/Air.zuvchannel/Schedule");
    Process dravik({"-tcpBindAddress", "127.0.0.1", "-preLoginSeconds", std::to_string(kPreLoginSeconds)}, "Dravik");
    ASSERT_TRUE(dravik.waitForLog("Channel Air started"));
    Operator op(port);
    ASSERT_TRUE(op.loggedIn()) << dravik.log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const size_t before = residentBytes(dravik.pid());
    ASSERT_GT(before, 0u);
    op.reset();

    double held = 0;
    GetParam().run(port, held);

    EXPECT_LE(op.worstAnswer(), std::max(kAnswerBound, held) + kSlack) << GetParam().name;
    EXPECT_EQ(op.unanswered(), 0) << GetParam().name;
    EXPECT_LE(op.worstHeartbeatGap(), kHeartbeatPeriod + kAnswerBound + kSlack) << GetParam().name;
    EXPECT_TRUE(dravik.running());
    if (kResidentSizeFollowsFrees && !GetParam().keepsWhatItSent) {
        size_t after = 0;
        zuv::test::waitUntil([&] { return (after = residentBytes(dravik.pid())) <= before + before / 10; },
                             std::chrono::seconds(10));
        EXPECT_LE(after, before + before / 10) << GetParam().name << ": " << before << " bytes before";
    }
    op.stop();
    dravik.terminate();
    EXPECT_EQ(dravik.waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Peers, DravikHostilePeerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                             return "Case" + std::to_string(info.index + 1);
                         });
