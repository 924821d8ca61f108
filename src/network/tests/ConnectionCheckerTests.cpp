// The reachability probe over loopback: a listener answers yes, a closed port
// no, a listener whose accept queue is full lets the time-out answer, and a
// stopped probe answers nothing.
#include "NetworkTestSupport.h"
#include "ZUVConnectionChecker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

enum class Answer { Yes, No, TimedOut };

struct Recorder : ZUVConnectionCheckerDelegate {
    std::vector<Answer> answers;
    // Freed from within its answer, as the panel does.
    std::unique_ptr<ZUVConnectionChecker> checker;
    void connectionCheckerCanConnect(ZUVConnectionChecker &, bool canConnect) override {
        answers.push_back(canConnect ? Answer::Yes : Answer::No);
        checker.reset();
    }
    void connectionCheckerTimedOut(ZUVConnectionChecker &) override {
        answers.push_back(Answer::TimedOut);
        checker.reset();
    }
    std::vector<Answer> probe(const std::string &host, uint16_t port, double timeout) {
        checker = std::make_unique<ZUVConnectionChecker>(host, port, this);
        checker->startCheckingWithTimeout(timeout);
        zuv::test::runMainUntil([&] { return !answers.empty(); });
        // Nothing more arrives.
        zuv::test::runMainFor(0.2);
        return answers;
    }
};

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listener on loopback with backlog 0 whose queue two connections never accepted fill.
struct FullListener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::vector<int> waiting;
    uint16_t port = 0;
    FullListener() {
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(fd, 0);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 2; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            const sockaddr_in to = loopback(port);
            ::connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            waiting.push_back(client);
        }
        zuv::test::runMainFor(0.1);
    }
    ~FullListener() {
        for (int client : waiting) ::close(client);
        ::close(fd);
    }
};

// A port nothing listens on: bound once, then given up.
uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

TEST(ConnectionCheckerTest, AnswersOnceByWhatTheHostDoes) {
    zuv::test::Listener listener;
    FullListener full;
    struct Case {
        const char *what;
        std::string host;
        uint16_t port;
        Answer answer;
    };
    for (const Case &c : std::vector<Case>{{"listening", "127.0.0.1", listener.port(), Answer::Yes},
                                           {"by name", "localhost", listener.port(), Answer::Yes},
                                           {"closed", "127.0.0.1", closedPort(), Answer::No},
                                           {"no host", "", listener.port(), Answer::No},
                                           {"queue full", "127.0.0.1", full.port, Answer::TimedOut}}) {
        Recorder recorder;
        EXPECT_EQ(recorder.probe(c.host, c.port, 0.5), std::vector<Answer>{c.answer}) << c.what;
    }
}

TEST(ConnectionCheckerTest, StoppedProbeAnswersNothing) {
    zuv::test::Listener listener;
    FullListener full;
    for (uint16_t port : {listener.port(), full.port}) {
        Recorder recorder;
        ZUVConnectionChecker checker("127.0.0.1", port, &recorder);
        checker.startCheckingWithTimeout(0.2);
        checker.stopChecking();
        zuv::test::runMainFor(0.5);
        EXPECT_TRUE(recorder.answers.empty());
        // Freed while its name is being resolved: the late answer reaches nobody.
        auto gone = std::make_unique<ZUVConnectionChecker>("localhost", port, &recorder);
        gone->startCheckingWithTimeout(0.2);
        gone.reset();
        zuv::test::runMainFor(0.5);
        EXPECT_TRUE(recorder.answers.empty());
    }
}
