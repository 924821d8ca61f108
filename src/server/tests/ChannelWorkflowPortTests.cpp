// The workflow port: requests over TCP served on the channel thread, binding
// and rebinding, and loopback-only listening by default.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/tests/support/LoopbackSockets.h"
#include "server/tests/support/NullAutomatorDelegate.h"
#include "platform/workflow/ZUVNKServer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using D = zuv::Value::Dictionary;
using servertest::freeLoopbackPort;

// Counts what the channel server is told about workflow communication.
class CountingDelegate : public servertest::NullAutomatorDelegate {
  public:
    std::atomic<int> communicationChanged{0};
    void automatorChannelWorkflowCommunicationChanged(ZUVAutomator &, const Channel &) override {
        communicationChanged++;
    }
};

class WorkflowPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.file("W.zuvchannel/Schedule"));
        ASSERT_TRUE(zuv::test::writeFile(folder.file("W.zuvchannel/config.xml"),
                                         "<channel><tcpport>" + std::to_string(freeLoopbackPort()) +
                                             "</tcpport><format>HD 1080i50</format>"
                                             "<track><identifier>v0</identifier><name>V</name></track></channel>"));
        automator.setDelegate(&delegate);
        channel = ZUVAutomatorChannel::initWithPath(folder.file("W.zuvchannel"), &automator, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
    }
    void TearDown() override {
        if (channel) channel->cleanUp();
    }
    std::optional<zuv::Value> ask(int port, const char *request) {
        return zuv::nk::sendRequest("127.0.0.1", port, D{{"request", request}});
    }
    static std::string text(const std::optional<zuv::Value> &answer, const char *key) {
        const zuv::Value *value = answer ? answer->find(key) : nullptr;
        return value && value->isString() ? value->toString() : "<none>";
    }

    zuv::test::TempFolder folder;
    CountingDelegate delegate;
    ZUVAutomator automator;
    ZUVAutomatorChannel::Ptr channel;
};

TEST_F(WorkflowPortTest, ServesRequestsOnTheChannelThread) {
    ASSERT_TRUE(channel->start());
    int port = freeLoopbackPort();
    channel->setWorkflowPort(port);
    ASSERT_TRUE(channel->workflowServer());
    EXPECT_EQ(channel->workflowServer()->port(), port);

    EXPECT_EQ(text(ask(port, "schedule"), "error"), "unknown request");
    EXPECT_EQ(text(ask(port, "nonsense"), "error"), "unknown request");
    std::optional<zuv::Value> status = ask(port, "channelStatus");
    EXPECT_EQ(text(status, "timecode"), "88:88:88:88");
    EXPECT_EQ(text(status, "currentClip"), "Gap");
    EXPECT_EQ(text(status, "nextClip"), "Gap");
}

TEST_F(WorkflowPortTest, AnswersUnknownRequestWithoutAChannelThread) {
    int port = freeLoopbackPort();
    channel->setWorkflowPort(port);
    EXPECT_EQ(text(ask(port, "channelStatus"), "error"), "unknown request");
}

TEST_F(WorkflowPortTest, RebindingMovesTheServerAndTellsTheChannelServer) {
    ASSERT_TRUE(channel->start());
    int first = freeLoopbackPort();
    channel->setWorkflowPort(first);
    EXPECT_EQ(delegate.communicationChanged, 1);
    ASSERT_TRUE(ask(first, "channelStatus"));

    channel->setWorkflowPort(first); // unchanged: nothing happens
    EXPECT_EQ(delegate.communicationChanged, 1);

    int second = freeLoopbackPort();
    channel->setWorkflowPort(second);
    EXPECT_EQ(channel->workflowPort(), second);
    EXPECT_EQ(delegate.communicationChanged, 2);
    EXPECT_FALSE(ask(first, "channelStatus"));
    EXPECT_EQ(text(ask(second, "channelStatus"), "timecode"), "88:88:88:88");

    channel->setWorkflowPort(0); // closes and tells nobody
    EXPECT_FALSE(channel->workflowServer());
    EXPECT_EQ(delegate.communicationChanged, 2);
    EXPECT_FALSE(ask(second, "channelStatus"));
}

// Found in the system's socket tables: no traffic goes to an address off loopback.
TEST_F(WorkflowPortTest, ListensOnLoopbackOnlyByDefault) {
    ASSERT_TRUE(channel->start());
    int port = freeLoopbackPort();
    channel->setWorkflowPort(port);
    EXPECT_TRUE(ask(port, "channelStatus"));
    EXPECT_TRUE(servertest::listensOnLoopbackOnly(port));
}

} // namespace
