// The reachability probe over loopback: a listener answers yes, a closed port
// no, a listener whose accept queue is full lets the time-out answer, and a
// stopped probe answers nothing.
#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVConnectionChecker.h"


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

} // namespace

TEST(ConnectionCheckerTest, AnswersOnceByWhatTheHostDoes) {
    zuv::test::Listener listener;
    zuv::test::FullListener full;
    struct Case {
        const char *what;
        std::string host;
        uint16_t port;
        Answer answer;
    };
    for (const Case &c : std::vector<Case>{{"listening", "127.0.0.1", listener.port(), Answer::Yes},
                                           {"by name", "localhost", listener.port(), Answer::Yes},
                                           {"closed", "127.0.0.1", zuv::test::closedLoopbackPort(), Answer::No},
                                           {"no host", "", listener.port(), Answer::No},
                                           {"queue full", "127.0.0.1", full.port(), Answer::TimedOut}}) {
        Recorder recorder;
        EXPECT_EQ(recorder.probe(c.host, c.port, 0.5), std::vector<Answer>{c.answer}) << c.what;
    }
}

TEST(ConnectionCheckerTest, StoppedProbeAnswersNothing) {
    zuv::test::Listener listener;
    zuv::test::FullListener full;
    for (uint16_t port : {listener.port(), full.port()}) {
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
