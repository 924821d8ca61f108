// The channel's workflows: events reach every workflow's event ports with
// their arguments set first.
#include "ZUVAutomatorChannel.h"
#include "ZUVAutomatorWorkflow.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using D = zuv::Value::Dictionary;
using PortPtr = ZUVNKDURNIXClient::PortPtr;

PortPtr input(const std::string &name, int valueType) {
    return std::make_shared<ZUVNKWorkflowPort>(name, 0, valueType);
}

// A client of a project that is loaded already; records what it is asked, in order.
struct RecordingClient : ZUVNKDURNIXClient {
    explicit RecordingClient(std::string tag, std::vector<std::shared_ptr<ZUVNKWorkflow>> projectWorkflows,
                             std::vector<std::string> *log)
        : tag(std::move(tag)), project(std::move(projectWorkflows)), log(log) {}
    std::string tag;
    std::vector<std::shared_ptr<ZUVNKWorkflow>> project;
    std::vector<std::string> *log;
    void loadProject(const std::string &, std::function<void()>) override {}
    WorkflowPtr workflowWithIndex(int index) override {
        return index >= 0 && size_t(index) < project.size() ? project[size_t(index)] : nullptr;
    }
    void setWorkflow(const WorkflowPtr &workflow, const PortPtr &port, const zuv::Value &value) override {
        log->push_back(tag + " set " + workflow->name() + "." + port->name() + "=" +
                       (value.isString() ? value.toString() : std::to_string(value.toInteger())));
    }
    void triggerWorkflow(const WorkflowPtr &workflow, const std::string &portName) override {
        log->push_back(tag + " fire " + workflow->name() + "." + portName);
    }
    void quit() override {}
};

class ChannelWorkflowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.file("W.zuvchannel/Schedule"));
        ASSERT_TRUE(zuv::test::writeFile(folder.file("W.zuvchannel/config.xml"),
                                         "<channel><format>HD 1080i50</format></channel>"));
        channel = ZUVAutomatorChannel::initWithPath(folder.file("W.zuvchannel"), nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
    }
    zuv::test::TempFolder folder;
    ZUVAutomatorChannel::Ptr channel;
};

TEST_F(ChannelWorkflowTest, EventsReachEveryWorkflowInListOrderWithTheirArgumentsFirst) {
    std::vector<std::string> log;
    auto first = std::make_shared<ZUVNKWorkflow>(
        "A",
        std::vector<PortPtr>{input("onMasterEngineChanged", 12), input("masterEngineStatus", 2), input("timecode", 5),
                             input("onGap", 0), input("onNotAnEvent", 12)},
        std::vector<PortPtr>{std::make_shared<ZUVNKWorkflowPort>("onMasterEngineChanged", 1, 12)});
    auto second = std::make_shared<ZUVNKWorkflow>("B", std::vector<PortPtr>{input("onMasterEngineChanged", 12)},
                                                  std::vector<PortPtr>{});
    auto noEvents = std::make_shared<ZUVNKWorkflow>("C", std::vector<PortPtr>{input("onGap", 5)}, std::vector<PortPtr>{});
    channel->addWorkflowWithClient(std::make_shared<RecordingClient>("1", std::vector{first, second}, &log), 0)->didLoad();
    channel->addWorkflowWithClient(std::make_shared<RecordingClient>("2", std::vector{noEvents}, &log), 0)->didLoad();
    ASSERT_EQ(channel->workflows().size(), 2u);
    EXPECT_EQ(channel->workflows()[0]->events().size(), 3u);
    EXPECT_TRUE(channel->workflows()[1]->events().empty()); // a string port is no event port

    channel->sendWorkflowEventWithName("onMasterEngineChanged",
                                       D{{"masterEngineStatus", 4}, {"timecode", "10:00:00:00"}, {"unknown", 1}});
    EXPECT_EQ(log, (std::vector<std::string>{"1 set A.masterEngineStatus=4", "1 set A.timecode=10:00:00:00",
                                             "1 fire A.onMasterEngineChanged", "1 fire B.onMasterEngineChanged"}));
    log.clear();
    channel->sendWorkflowEventWithName("onGap", D{{"timecode", "10:00:01:00"}});
    EXPECT_EQ(log, (std::vector<std::string>{"1 set A.timecode=10:00:01:00", "1 fire A.onGap"}));
    log.clear();
    channel->sendWorkflowEventWithName("onNodeEvent", D{{"nodeEvent", "x"}});
    EXPECT_TRUE(log.empty());
}

} // namespace
