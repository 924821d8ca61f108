// The workflow daemon client against a daemon scripted by the test on
// loopback, and the spawner with programs that fail in each way.
#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"
#include "platform/base/ZUVNKJSON.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/workflow/ZUVNKServer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using zuv::Value;
using D = Value::Dictionary;
using ClientPtr = ZUVNKDURNIXDaemonClient::Ptr;

// Answers one connection line by line with the answer function (none: no
// answer); pushes extra lines when the function says so.
class ScriptedDaemon {
  public:
    using Answer = std::function<std::vector<Value>(const Value &request)>;
    explicit ScriptedDaemon(Answer answer) : answer_(std::move(answer)) {
        listener_ = zuv::nk::listenOn("127.0.0.1", 0);
        port_ = zuv::nk::boundPort(listener_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedDaemon() {
        shutdown(listener_, SHUT_RDWR);
        if (int fd = connection_.load(); fd >= 0) shutdown(fd, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::vector<Value> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    void serve() {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        connection_ = fd;
        std::string input;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            input.append(buffer, size_t(n));
            std::vector<std::string> lines;
            zuv::nk::takeLines(input, lines, 1 << 20);
            for (const std::string &line : lines) {
                const Value request = *zuv::json::parse(line);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request);
                }
                for (Value reply : answer_(request)) {
                    if (reply.isDictionary() && !reply.find("update")) reply["id"] = *request.find("id");
                    zuv::nk::sendAll(fd, zuv::json::write(reply) + "\n");
                }
            }
        }
        close(fd);
    }

    Answer answer_;
    int listener_ = -1, port_ = 0;
    std::atomic<int> connection_{-1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Value> requests_;
};

const Value kProject = D{{"project", "/p/Test.omp"},
                         {"running", false},
                         {"workflows", Value::Array{D{{"name", "W"},
                                                      {"inputs", Value::Array{D{{"name", "a"}, {"valueType", 0}, {"value", true}}}},
                                                      {"outputs", Value::Array{D{{"name", "out"}, {"valueType", 5}, {"value", "old"}}}}}}}};

// The client's report: connected, or failed with a reason.
struct Outcome {
    std::mutex mutex;
    std::optional<std::string> failure;
    bool connected = false;
    ZUVNKDURNIXDaemonClient::Connected onConnected() {
        return [this](const ClientPtr &) {
            std::lock_guard<std::mutex> lock(mutex);
            connected = true;
        };
    }
    ZUVNKDURNIXDaemonClient::Failed onFailed() {
        return [this](const std::string &reason) {
            std::lock_guard<std::mutex> lock(mutex);
            failure = reason;
        };
    }
    bool waitForAnything() {
        return zuv::test::waitUntil(
            [this] {
                std::lock_guard<std::mutex> lock(mutex);
                return connected || failure;
            },
            std::chrono::seconds(30));
    }
    std::string reason() {
        std::lock_guard<std::mutex> lock(mutex);
        return failure.value_or("<connected>");
    }
};

TEST(NKDaemonClient, ReadsTheProjectSetsFiresAndFollowsOutputs) {
    ScriptedDaemon daemon([](const Value &request) -> std::vector<Value> {
        const std::string op = request.find("op")->toString();
        if (op == "describe") return {kProject};
        if (op == "start") return {D{{"running", true}}};
        if (op == "watch") return {D{{"ok", true}}, D{{"update", D{{"workflow", "W"}, {"port", "out"}, {"value", "new"}}}}};
        return {D{{"ok", true}}};
    });
    ClientPtr client = ZUVNKDURNIXDaemonClient::initWithContext(ZUVNKContext::sharedContext());
    Outcome outcome;
    client->connectToHost("127.0.0.1", daemon.port(), outcome.onConnected(), outcome.onFailed());
    ASSERT_TRUE(outcome.waitForAnything());
    ASSERT_EQ(outcome.reason(), "<connected>");
    EXPECT_EQ(client->projectFile(), "/p/Test.omp");
    EXPECT_EQ(client->port(), daemon.port());
    auto workflow = client->workflowWithName("W");
    ASSERT_TRUE(workflow);
    EXPECT_FALSE(client->workflowWithIndex(1));
    ASSERT_TRUE(workflow->inputPortWithIndex(0));
    EXPECT_EQ(workflow->inputPortWithIndex(0)->currentValueAsString(), "T");
    EXPECT_EQ(workflow->outputPortWithIndex(0)->portType(), 1);
    EXPECT_EQ(workflow->portWithIndex(1), workflow->outputPortWithIndex(0));
    EXPECT_FALSE(workflow->portWithIndex(2));

    std::atomic<bool> started{false};
    client->startProject([&] { started = true; });
    std::mutex mutex;
    std::string updated;
    client->registerWorkflow(workflow, {"out"}, [&](const ZUVNKDURNIXDaemonClient::WorkflowPtr &w,
                                                    const ZUVNKDURNIXDaemonClient::PortPtr &port) {
        std::lock_guard<std::mutex> lock(mutex);
        updated = w->name() + "." + port->name() + "=" + port->stringValue();
    });
    client->setWorkflow(workflow, workflow->portWithName("a"), false);
    client->triggerWorkflow(workflow, "a");
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return started && !updated.empty() && daemon.requests().size() == 5;
    }));
    EXPECT_TRUE(client->running());
    EXPECT_EQ(updated, "W.out=new");
    EXPECT_EQ(workflow->portWithName("a")->currentValueAsString(), "F");
    const std::vector<Value> requests = daemon.requests();
    EXPECT_EQ(*requests[3].find("value"), Value(false));
    EXPECT_EQ(requests[4].find("op")->toString(), "trigger");
    EXPECT_EQ(requests[4].find("port")->toString(), "a");
}

TEST(NKDaemonClient, ADaemonThatCannotBeReachedOrAnswersNoProjectFails) {
    {
        ScriptedDaemon silent([](const Value &) { return std::vector<Value>{D{{"nothing", 1}}}; });
        ClientPtr client = ZUVNKDURNIXDaemonClient::initWithContext(ZUVNKContext::sharedContext());
        Outcome outcome;
        client->connectToHost("127.0.0.1", silent.port(), outcome.onConnected(), outcome.onFailed());
        ASSERT_TRUE(outcome.waitForAnything());
        EXPECT_NE(outcome.reason().find("answered no project"), std::string::npos) << outcome.reason();
    }
    const int fd = zuv::nk::listenOn("127.0.0.1", 0);
    const int unused = zuv::nk::boundPort(fd);
    close(fd);
    ClientPtr client = ZUVNKDURNIXDaemonClient::initWithContext(ZUVNKContext::sharedContext());
    Outcome outcome;
    client->connectToHost("127.0.0.1", unused, outcome.onConnected(), outcome.onFailed());
    ASSERT_TRUE(outcome.waitForAnything());
    EXPECT_NE(outcome.reason().find("cannot connect to 127.0.0.1"), std::string::npos) << outcome.reason();
    client->setWorkflow(nullptr, nullptr, 1); // nothing to send to: ignored
    client->startProject([] { ADD_FAILURE() << "never started"; });
}

TEST(NKDaemonClient, TheLastOwnerMayLetGoInsideTheClientsOwnBlock) {
    ScriptedDaemon daemon([](const Value &) { return std::vector<Value>{kProject}; });
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> done{false};
        auto holder = std::make_shared<ClientPtr>(ZUVNKDURNIXDaemonClient::initWithContext(ZUVNKContext::sharedContext()));
        ClientPtr &client = *holder;
        client->connectToHost(
            "127.0.0.1", round == 0 ? daemon.port() : 1, [holder, &done](const ClientPtr &) mutable {
                holder->reset();
                done = true;
            },
            [holder, &done](const std::string &) mutable {
                holder->reset();
                done = true;
            });
        ASSERT_TRUE(zuv::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    }
}

class NKSpawnerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        spawner.stopAllDaemons();
        spawner.setDaemonPath("");
    }
    std::string script(const std::string &name, const std::string &body) {
        const std::string path = folder.file(name);
        EXPECT_TRUE(zuv::test::writeFile(path, "#!/bin/sh\n" + body + "\n"));
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    std::string failureOf(const std::string &program) {
        spawner.setDaemonPath(program);
        Outcome outcome;
        ClientPtr client = spawner.spawnConnectedDaemonWithProject("/p/Test.omp", Value(D{{ZUVNKOmdalDaemonWebSocketPort, 8080}}),
                                                                   outcome.onConnected(), outcome.onFailed());
        EXPECT_TRUE(client);
        EXPECT_TRUE(outcome.waitForAnything());
        return outcome.reason();
    }
    zuv::test::TempFolder folder;
    ZUVNKOmdalDaemonSpawner spawner;
};

TEST_F(NKSpawnerTest, AProgramThatDoesNotServeFailsWithTheReason) {
    EXPECT_NE(failureOf(folder.file("missing")).find("cannot start"), std::string::npos);
    EXPECT_EQ(failureOf(script("quits", "exit 3")), "the daemon ended before it listened");
    EXPECT_EQ(failureOf(script("chatters", "echo hello; exec sleep 30")), "the daemon announced no port");
    // The arguments: the project, the bind address and the properties given.
    const std::string arguments = folder.file("arguments");
    EXPECT_EQ(failureOf(script("records", "echo \"$@\" > " + arguments)), "the daemon ended before it listened");
    EXPECT_EQ(zuv::test::readFile(arguments), "-project /p/Test.omp -bindAddress 127.0.0.1 -webSocketPort 8080\n");
}

TEST_F(NKSpawnerTest, DisconnectingGivesUpOnASilentDaemonAndStoppingEndsIt) {
    spawner.setDaemonPath(script("silent", "exec sleep 60"));
    Outcome outcome;
    ClientPtr client = spawner.spawnConnectedDaemonWithProject("/p/Test.omp", Value(), outcome.onConnected(),
                                                               outcome.onFailed());
    ASSERT_EQ(spawner.daemonProcessIds().size(), 1u);
    const pid_t pid = spawner.daemonProcessIds()[0];
    const auto before = std::chrono::steady_clock::now();
    client->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::duration<double>(ZUVNKOmdalDaemonSpawner::kStartTimeout / 2))
        << "disconnect does not wait for the daemon's announcement";
    EXPECT_EQ(outcome.reason(), "<connected>") << "a client given up reports nothing";
    EXPECT_FALSE(outcome.connected);
    spawner.stopAllDaemons();
    EXPECT_TRUE(spawner.daemonProcessIds().empty());
    EXPECT_NE(kill(pid, 0), 0) << "the daemon has ended and was reaped";
}

} // namespace
