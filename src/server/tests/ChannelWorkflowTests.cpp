// The channel's workflows with the real workflow daemon on loopback: loading
// and the reserved inputs, events and output ports, the standard "FailOver"
// and "REST" workflows, restoring and saving, removal, and what happens when
// a daemon cannot be spawned or reached.
#include "server/tests/support/ChannelPeers.h"
#include "server/tests/support/LoopbackSockets.h"
#include "server/tests/support/NullAutomatorDelegate.h"
#include "platform/base/RunLoop.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorWorkflow.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/workflow/ZUVNKServer.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Drives a channel's workflow list through a fixture that writes a project file and a channel
// bundle to a temporary folder. Loading from a file or a remote host is asynchronous: the workflow
// counts as pending as soon as it is added, and its load ends only while the main run loop turns,
// so the tests wait in runMainUntil before they look at results. Results are read from the
// recording delegate, from the call log of a fake client, or from the daemon itself by a separate
// describe request. TearDown cleans up the channels before it stops the daemons they talk to.
extern char **environ;

namespace {

using D = zuv::Value::Dictionary;
using PortPtr = ZUVNKDURNIXClient::PortPtr;
using servertest::freeLoopbackPort;
using servertest::httpGet;
using servertest::listensOnLoopbackOnly;
using servertest::RawClient;
using zuv::test::runMainUntil;

constexpr double kDaemonWait = 30.0; // a loaded machine under the sanitizers starts programs slowly

// Builds an input port without a value. The 0 in the middle marks an input; the output port in the
// event order test passes 1 there.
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
    // Not owned. Several clients may write to the same list, which is how a test sees the order of
    // calls across clients and not just within one.
    std::vector<std::string> *log;
    WorkflowPtr workflowWithIndex(int index) override {
        return index >= 0 && size_t(index) < project.size() ? project[size_t(index)] : nullptr;
    }
    // Nothing is sent and the port is left unchanged; the call just leaves a line such as "1 set
    // A.masterEngineStatus=4". A string is logged as it is, any other value as its integer.
    void setWorkflow(const WorkflowPtr &workflow, const PortPtr &port, const zuv::Value &value) override {
        log->push_back(tag + " set " + workflow->name() + "." + port->name() + "=" +
                       (value.isString() ? value.toString() : std::to_string(value.toInteger())));
    }
    void triggerWorkflow(const WorkflowPtr &workflow, const std::string &portName) override {
        log->push_back(tag + " fire " + workflow->name() + "." + portName);
    }
};

// A project of two workflows with inputs of every kind, an event that sets an output, and no "channelCommsPort".
constexpr const char *kTestProject = R"({"workflows": [
  {"name": "Main",
   "inputs": [{"name": "onGap", "valueType": 12}, {"name": "label", "valueType": 5, "value": ""},
              {"name": "enabled", "valueType": 0, "value": false}, {"name": "channelName", "valueType": 5, "value": ""},
              {"name": "timecode", "valueType": 5, "value": ""}, {"name": "count", "valueType": 2, "value": 0},
              {"name": "pulse", "valueType": 12}],
   "outputs": [{"name": "lastGap", "valueType": 5, "value": ""}],
   "on": {"onGap": [{"set": "lastGap", "text": "gap at {timecode} on {channelName}"}]}},
  {"name": "Second",
   "inputs": [{"name": "zeta", "valueType": 5, "value": "z"}, {"name": "alpha", "valueType": 2, "value": 3}],
   "outputs": []}]})";

// What the channel server hears of workflows.
class WorkflowDelegate : public servertest::NullAutomatorDelegate {
  public:
    // Filled in the order the calls arrive and not cleared between steps. Tests compare whole
    // lists or wait for a size, so an extra or repeated notification makes them fail too.
    std::vector<std::string> loaded, removed, runningChanges, portChanges;
    void automatorChannelWorkflowLoaded(ZUVAutomator &, const Channel &, const Workflow &workflow) override {
        loaded.push_back(workflow->name());
    }
    void automatorChannelWorkflowRemoved(ZUVAutomator &, const Channel &, const Workflow &workflow) override {
        removed.push_back(workflow->name());
    }
    void automatorChannelWorkflowDidChangeRunningState(ZUVAutomator &, const Channel &, const Workflow &workflow) override {
        runningChanges.push_back(workflow->name() + (workflow->isRunning() ? " running" : " stopped"));
    }
    void automatorChannelWorkflowOmWorkflowOmPortDidChange(ZUVAutomator &, const Channel &, const Workflow &,
                                                           const std::shared_ptr<ZUVNKWorkflow> &omWorkflow,
                                                           const std::shared_ptr<ZUVNKWorkflowPort> &port) override {
        portChanges.push_back(omWorkflow->name() + "." + port->name() + "=" + port->stringValue());
    }
};

// What the log writes while it lives.
class LogCapture {
  public:
    LogCapture() : fd_(::open(folder_.file("log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
        zuv::systemlog::addOutput(fd_, false);
    }
    // The log must let go of the descriptor before it is closed. Otherwise a later log line would
    // go to a closed descriptor, or to whatever file had been given the same number since.
    ~LogCapture() {
        zuv::systemlog::removeOutput(fd_);
        ::close(fd_);
    }
    std::string text() const { return zuv::test::readFile(folder_.file("log")); }

  private:
    // Declared before fd_ because members are initialised in declaration order and the file is
    // opened inside this folder. It is also destroyed last, after the destructor body has closed
    // the file.
    zuv::test::TempFolder folder_;
    int fd_;
};

// A daemon started by the test on its own, as a remote workflow finds one.
struct StandaloneDaemon {
    // Stays -1 when nothing was started. The destructor tests for a positive value first, since
    // kill with -1 would signal every process the user may signal.
    pid_t pid = -1;
    // Still 0 when the daemon could not be started or did not announce its port, so a test must
    // check it before use.
    int port = 0;
    explicit StandaloneDaemon(const std::string &project) {
        int fds[2];
        // Both ends close by themselves when the daemon's program starts. The copy that adddup2
        // puts on descriptor 1 does not inherit that flag, so the daemon keeps just its standard
        // output.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const std::string program = ZUVNKOmdalDaemonSpawner::sharedSpawner().daemonPath();
        // The strings must outlive the spawn call, and the vector must not grow after argv is
        // filled, because argv holds plain pointers into them.
        std::vector<std::string> arguments{program, "-project", project};
        std::vector<char *> argv;
        for (std::string &a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno. The pid is not to be
        // relied on after a failure, so it is put back to -1 for the destructor.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Once the parent's copy of the write end is gone, a daemon that exits early shows up as
        // end of file. With the copy still open, the loop below would sit out its whole timeout.
        close(fds[1]);
        std::string text;
        char buffer[64];
        pollfd pfd{fds[0], POLLIN, 0};
        // The line may arrive in pieces, so reading goes on until a newline is seen. The timeout
        // is 30.0 * 1000 = 30000 milliseconds for each wait, not for the loop as a whole.
        while (text.find('\n') == std::string::npos && poll(&pfd, 1, int(kDaemonWait * 1000)) > 0) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        close(fds[0]);
        // A first line "port 4711" gives 4711. If the text does not match, sscanf stores nothing
        // and port remains 0.
        std::sscanf(text.c_str(), "port %d", &port);
    }
    ~StandaloneDaemon() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Reaps the child, so that no zombie stays behind in the test process.
            waitpid(pid, nullptr, 0);
        }
    }
};

// Whether the process has ended (gone, or a zombie its parent has not reaped).
bool hasEnded(pid_t pid) {
    // Linux keeps one line per process here, with the state letter after the program name in
    // parentheses. No such file means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The program name may itself contain a closing parenthesis, so the last one in the line is
    // taken. In "4711 (a) b) Z 1" it is the one after b, and the letter two places on is Z.
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

class ChannelWorkflowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        projectFile = folder.file("Test.omp");
        ASSERT_TRUE(zuv::test::writeFile(projectFile, kTestProject));
        automator.setDelegate(&delegate);
    }
    void TearDown() override {
        // Runs after a failed assertion as well. Channels go first, while the daemons their
        // workflows are connected to still run.
        for (const ZUVAutomatorChannel::Ptr &channel : channels) channel->cleanUp();
        automator.omdalDaemons().stopAllDaemons();
        automator.omdalDaemons().setDaemonPath("");
    }
    // A channel "W" of the server, with the extra elements in its
    // configuration. It has a free workflow port of its own: one without
    // would get the server's next channel port, a fixed number that other
    // tests running beside this one may hold.
    ZUVAutomatorChannel::Ptr open(const std::string &settings = "", const std::string &name = "W",
                                  bool withWorkflowPort = true) {
        const std::string bundle = folder.file(name + ".zuvchannel");
        std::filesystem::create_directories(bundle + "/Schedule");
        // EXPECT and not ASSERT, here and below, because the ASSERT macros return without a value
        // and so cannot be used in a function that returns one. A failure is recorded and the
        // function carries on.
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml",
                                         "<channel><format>HD 1080i50</format><tcpport>0</tcpport><workflowPort>" +
                                             std::to_string(withWorkflowPort ? freeLoopbackPort() : 0) + "</workflowPort>"
                                         "<track><identifier>v0</identifier><name>V</name></track>"
                                         "<users><user><uid>U1</uid><name>anna</name><rights>1</rights></user></users>" +
                                             settings + "</channel>"));
        ZUVAutomatorChannel::Ptr channel = ZUVAutomatorChannel::initWithPath(bundle, &automator, nullptr, nullptr, nullptr);
        EXPECT_TRUE(channel);
        // Remembered so that TearDown cleans the channel up. This also holds a reference, which a
        // test has to drop if it wants the channel to go away early.
        channels.push_back(channel);
        return channel;
    }
    static bool loaded(const ZUVAutomatorWorkflow::Ptr &workflow) {
        // Waits for Loaded alone. A workflow that ends up Failed is not noticed early: the wait
        // runs its full 30 seconds and then gives false.
        return runMainUntil([&] { return workflow->state() == ZUVAutomatorWorkflow::State::Loaded; }, kDaemonWait);
    }
    // The daemon's own description of an input's value.
    static zuv::Value daemonValue(const ZUVAutomatorWorkflow::Ptr &workflow, const std::string &workflowName,
                                  const std::string &portName) {
        // Goes to the daemon's port over a request of its own, past the workflow's client, so it
        // shows what the daemon holds and not what the client believes it has set.
        std::optional<zuv::Value> description = zuv::nk::sendRequest("127.0.0.1", workflow->port(), D{{"op", "describe"}});
        // A failed request, or an answer without "workflows", loops over an empty list. As one
        // branch is a temporary, the whole expression yields a copy, and the loop keeps that copy
        // alive to its end; description itself lives outside the loop.
        for (const zuv::Value &entry : description && description->find("workflows") ? *description->find("workflows")->array()
                                                                                      : zuv::Value::Array{})
            if (entry.find("name")->toString() == workflowName)
                for (const zuv::Value &port : *entry.find("inputs")->array())
                    if (port.find("name")->toString() == portName) return *port.find("value");
        return zuv::Value("<missing>");
    }

    // Members are destroyed from the bottom up: the channels are released before the automator,
    // the automator before the delegate it calls, and the folders with the files go last.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string projectFile;
    WorkflowDelegate delegate;
    ZUVAutomator automator;
    std::vector<ZUVAutomatorChannel::Ptr> channels;
};

TEST_F(ChannelWorkflowTest, EventsReachEveryWorkflowInListOrderWithTheirArgumentsFirst) {
    // The channel is not started and no daemon is involved. The two recording clients stand for
    // loaded projects, so the expected lists hold exactly the calls the channel makes.
    auto channel = open();
    std::vector<std::string> log;
    auto first = std::make_shared<ZUVNKWorkflow>(
        "A",
        std::vector<PortPtr>{input("onMasterEngineChanged", 12), input("masterEngineStatus", 2), input("timecode", 5),
                             input("onGap", 0), input("onNotAnEvent", 12)},
        std::vector<PortPtr>{std::make_shared<ZUVNKWorkflowPort>("onMasterEngineChanged", 1, 12)});
    auto second = std::make_shared<ZUVNKWorkflow>("B", std::vector<PortPtr>{input("onMasterEngineChanged", 12)},
                                                  std::vector<PortPtr>{});
    auto noEvents = std::make_shared<ZUVNKWorkflow>("C", std::vector<PortPtr>{input("onGap", 5)}, std::vector<PortPtr>{});
    // There is no daemon to report a finished load, so the test calls didLoad itself. That step
    // fills the reserved inputs, which the log shows as extra set calls.
    channel->channelWorkflows()
        .addWorkflowWithClient(std::make_shared<RecordingClient>("1", std::vector{first, second}, &log), 0)
        ->didLoad();
    channel->channelWorkflows()
        .addWorkflowWithClient(std::make_shared<RecordingClient>("2", std::vector{noEvents}, &log), 0)
        ->didLoad();
    ASSERT_EQ(channel->channelWorkflows().workflows().size(), 2u);
    // onGap is among them with value type 0, while the other event inputs have type 12. Both types
    // can be fired.
    EXPECT_EQ(channel->channelWorkflows().workflows()[0]->events().size(), 3u);
    EXPECT_TRUE(
        channel->channelWorkflows().workflows()[1]->events().empty()); // a string port is no event port
    log.clear(); // the reserved inputs filled at load

    channel->channelWorkflows().sendWorkflowEventWithName("onMasterEngineChanged",
                                       D{{"masterEngineStatus", 4}, {"timecode", "10:00:00:00"}, {"unknown", 1}});
    // A has inputs for two of the three arguments, so it gets two sets and then the trigger.
    // "unknown" matches no input and is dropped. B has just the event port and is fired without
    // arguments; C has no such port and hears nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"1 set A.masterEngineStatus=4", "1 set A.timecode=10:00:00:00",
                                             "1 fire A.onMasterEngineChanged", "1 fire B.onMasterEngineChanged"}));
    log.clear();
    channel->channelWorkflows().sendWorkflowEventWithName("onGap", D{{"timecode", "10:00:01:00"}});
    // B has no onGap input, and C's onGap is a string, so A alone is called.
    EXPECT_EQ(log, (std::vector<std::string>{"1 set A.timecode=10:00:01:00", "1 fire A.onGap"}));
    log.clear();
    // No workflow here has an input of this name. The event is dropped as a whole, and its
    // argument sets nothing either.
    channel->channelWorkflows().sendWorkflowEventWithName("onNodeEvent", D{{"nodeEvent", "x"}});
    EXPECT_TRUE(log.empty());
}

TEST_F(ChannelWorkflowTest, ASpawnedWorkflowLoadsFillsTheReservedInputsAndReportsItsOutputs) {
    // The last argument writes workflow port 0 into the configuration, so that the checks at the
    // end of this part can tell whether loading the project gives the channel one.
    auto channel = open("", "W", false);
    ZUVAutomatorWorkflow::Ptr workflow =
        channel->channelWorkflows().addWorkflowWithFile(projectFile, std::nullopt, 0);
    // The run loop has not turned since the workflow was added, so it must still be pending,
    // although its daemon process already exists.
    EXPECT_EQ(channel->workflowPending(), 1);
    EXPECT_EQ(automator.omdalDaemons().daemonProcessIds().size(), 1u);
    ASSERT_TRUE(loaded(workflow));
    EXPECT_EQ(channel->workflowPending(), 0);
    EXPECT_EQ(delegate.loaded, std::vector<std::string>{"Test"});
    EXPECT_EQ(workflow->name(), "Test");
    EXPECT_EQ(workflow->file(), projectFile);
    EXPECT_EQ(workflow->host(), "127.0.0.1");
    // "pulse" has value type 12 like onGap but is not listed: the type alone does not make an
    // input an event.
    ASSERT_EQ(workflow->events().size(), 1u);
    EXPECT_EQ(workflow->events()[0].name, "onGap");
    // The project file gives this input an empty value, so "W" can only have come from the
    // channel, which fills in its own name at load.
    EXPECT_EQ(daemonValue(workflow, "Main", "channelName").toString(), "W");
    EXPECT_EQ(channel->workflowPort(), 0) << "a project without \"channelCommsPort\" gives the channel no workflow port";
    EXPECT_FALSE(channel->workflowServer());

    std::vector<std::string> names;
    for (const PortPtr &port : ZUVAutomatorWorkflow::filteredInputPortsForWorkflow(workflow->client()->workflowWithIndex(0)))
        names.push_back(port->name());
    // Of the seven inputs of Main, the event onGap, the reserved channelName and timecode, and the
    // pulse of type 12 are left out. The remaining three come back sorted by name, not in project
    // order, which is label, enabled, count.
    EXPECT_EQ(names, (std::vector<std::string>{"count", "enabled", "label"}));
    ASSERT_EQ(workflow->allOutputPorts().size(), 1u);

    channel->channelWorkflows().sendWorkflowEventWithName("onGap", D{{"timecode", "10:00:00:00"}});
    ASSERT_TRUE(runMainUntil([&] { return !delegate.portChanges.empty(); }, kDaemonWait));
    // The text in the project is "gap at {timecode} on {channelName}". The time is the event's
    // argument and W the reserved input, so this also shows that the argument reached the daemon
    // before the trigger did.
    EXPECT_EQ(delegate.portChanges, std::vector<std::string>{"Main.lastGap=gap at 10:00:00:00 on W"});
}

TEST_F(ChannelWorkflowTest, FailOverLearnsTheWorkflowPortAndItsStatusReachesEveryClient) {
    auto channel = open();
    // Read before the channel starts, to check below that loading the workflow leaves the port as
    // it was configured.
    const int workflowPort = channel->workflowPort();
    EXPECT_FALSE(channel->workflowServer());
    ASSERT_TRUE(channel->start());
    ASSERT_TRUE(channel->workflowServer()) << "a started channel serves the workflow port it was saved with";
    // The configuration asks for TCP port 0, so the real port is known only from the running
    // service.
    RawClient first(channel->netService()->port(), "borvel"), second(channel->netService()->port(), "borvel");
    ASSERT_EQ(first.ask("user anna"), "authorized");
    ASSERT_EQ(second.ask("user anna"), "authorized");
    // This message may arrive after the authorization. Waiting for it before the list is cleared
    // keeps it from breaking the silence checked next.
    ASSERT_TRUE(first.waitFor("channelConnected"));
    first.messages.clear();
    first.send("requestFailoverStatus");
    EXPECT_TRUE(first.quietAfter(0.3).empty()) << "no status is known yet";

    // 1 selects "FailOver" and 2 selects "REST". The flag and the list entry are there at once;
    // the load still has to be waited for.
    channel->channelWorkflows().enableStandardWorkflow(1, true);
    EXPECT_TRUE(channel->failoverEnabled());
    ASSERT_EQ(channel->channelWorkflows().workflows().size(), 1u);
    ZUVAutomatorWorkflow::Ptr workflow = channel->channelWorkflows().workflows()[0];
    EXPECT_EQ(workflow->flags(), ZUVAutomatorWorkflow::kStandardFlags);
    ASSERT_TRUE(loaded(workflow));
    EXPECT_EQ(channel->workflowPort(), workflowPort);
    // The port is handed to the workflow as a reserved input of the project, and the request that
    // follows shows that something answers on that port.
    EXPECT_EQ(daemonValue(workflow, "FailOver", "channelCommsPort").toInteger(), workflowPort);
    EXPECT_TRUE(zuv::nk::sendRequest("127.0.0.1", channel->workflowPort(), D{{"request", "channelStatus"}}));

    // Emptied so that the waits below can be satisfied only by messages that follow the event.
    first.messages.clear();
    second.messages.clear();
    channel->channelWorkflows().sendWorkflowEventWithName(
        "onMasterEngineChanged", D{{"masterEngineStatus", 4}, {"timecode", "10:00:00:00"}});
    // The slave part is 0 because no slave event has been sent yet. The second event then changes
    // only its own half: master stays 4 while slave becomes 2.
    ASSERT_TRUE(first.waitFor("retRequestFailoverStatus master 4 slave 0", kDaemonWait));
    ASSERT_TRUE(second.waitFor("retRequestFailoverStatus master 4 slave 0", kDaemonWait));
    channel->channelWorkflows().sendWorkflowEventWithName(
        "onSlaveEngineChanged", D{{"slaveEngineStatus", 2}, {"timecode", "10:00:00:00"}});
    ASSERT_TRUE(first.waitFor("retRequestFailoverStatus master 4 slave 2", kDaemonWait));
    ASSERT_TRUE(second.waitFor("retRequestFailoverStatus master 4 slave 2", kDaemonWait));
    EXPECT_EQ(channel->status().failoverStatus(), "master 4 slave 2");
    // The same request got no answer at the start of the test. Now that a status is known, it is
    // answered from what the channel has kept.
    EXPECT_EQ(first.ask("requestFailoverStatus"), "retRequestFailoverStatus master 4 slave 2");
}

TEST_F(ChannelWorkflowTest, TheEngineStatusesOfTheFirstMasterAndSlaveAreReservedInputs) {
    const std::string project = folder.file("Statuses.omp");
    // 99 and 98 are marker values: an input that still has its marker after loading was not filled
    // by the channel.
    ASSERT_TRUE(zuv::test::writeFile(project, R"({"workflows": [{"name": "S", "inputs": [
        {"name": "masterEngineStatus", "valueType": 2, "value": 99},
        {"name": "slaveEngineStatus", "valueType": 2, "value": 98}]}]})"));
    auto engine = [](const char *uid) {
        return std::string("<client><uid>") + uid + "</uid><name>" + uid +
               "</name><clientType>0</clientType><hostName>127.0.0.1</hostName><port>1</port></client>";
    };
    auto withEngines = open("<clients>" + engine("E1") + engine("E2") + "</clients>", "Engines");
    auto withoutSlave = open("<clients>" + engine("E3") + "</clients>", "Master");
    ASSERT_EQ(withEngines->engines().size(), 2u);
    // The roles must be assigned before the workflows are added, because the status inputs are
    // filled when a workflow loads.
    withEngines->tracks().at(0)->setMasterUID("E1");
    withEngines->tracks().at(0)->setSlaveUID("E2");
    withoutSlave->tracks().at(0)->setMasterUID("E3");
    ZUVAutomatorWorkflow::Ptr both =
        withEngines->channelWorkflows().addWorkflowWithFile(project, std::nullopt, 0);
    ZUVAutomatorWorkflow::Ptr masterOnly =
        withoutSlave->channelWorkflows().addWorkflowWithFile(project, std::nullopt, 0);
    ASSERT_TRUE(loaded(both) && loaded(masterOnly));
    // Compared with the engine's current status instead of a fixed number, so the test does not
    // depend on how an engine without a connection is rated.
    EXPECT_EQ(daemonValue(both, "S", "masterEngineStatus").toInteger(), withEngines->engines()[0]->status());
    EXPECT_EQ(daemonValue(both, "S", "slaveEngineStatus").toInteger(), withEngines->engines()[1]->status());
    EXPECT_EQ(daemonValue(masterOnly, "S", "masterEngineStatus").toInteger(),
              withoutSlave->engines()[0]->status());
    EXPECT_EQ(daemonValue(masterOnly, "S", "slaveEngineStatus").toInteger(), 98) << "no slave engine: left alone";
}

TEST_F(ChannelWorkflowTest, EnablingFailOverTwiceAddsTwoAndDisablingRemovesOnlyTheFirst) {
    auto channel = open();
    // Enabling does not look for an entry that is already there: two calls give two workflows,
    // each with a daemon of its own. The unknown type 3 adds nothing, so the list stays at two.
    channel->channelWorkflows().enableStandardWorkflow(1, true);
    channel->channelWorkflows().enableStandardWorkflow(1, true);
    channel->channelWorkflows().enableStandardWorkflow(3, true); // no such type
    // A copy of the list, which keeps the first workflow alive after its removal and lets the
    // survivor be compared by identity.
    const std::vector<ZUVAutomatorWorkflow::Ptr> both = channel->channelWorkflows().workflows();
    ASSERT_EQ(both.size(), 2u);
    ASSERT_TRUE(loaded(both[0]) && loaded(both[1]));
    EXPECT_EQ(both[0]->name(), "FailOver");
    const pid_t firstDaemon = automator.omdalDaemons().daemonProcessIds().at(0);

    channel->channelWorkflows().enableStandardWorkflow(1, false);
    // The setting turns false although a second FailOver workflow is still in the list: it follows
    // the last call, not the contents of the list.
    EXPECT_FALSE(channel->failoverEnabled());
    ASSERT_EQ(channel->channelWorkflows().workflows().size(), 1u);
    EXPECT_EQ(channel->channelWorkflows().workflows()[0], both[1]);
    EXPECT_EQ(delegate.removed, std::vector<std::string>{"FailOver"});
    EXPECT_TRUE(runMainUntil([&] { return hasEnded(firstDaemon); }, kDaemonWait)) << "quit on exit ends the daemon";
    // REST was not enabled here, so there is nothing to remove, and the call says so by returning
    // false.
    EXPECT_FALSE(channel->channelWorkflows().removeWorkflowWithName("REST"));
}

TEST_F(ChannelWorkflowTest, RESTAnswersChannelsOnLoopbackOnly) {
    auto channel = open();
    channel->channelWorkflows().enableStandardWorkflow(2, true);
    EXPECT_TRUE(channel->restEnabled());
    ASSERT_EQ(channel->channelWorkflows().workflows().size(), 1u);
    ZUVAutomatorWorkflow::Ptr workflow = channel->channelWorkflows().workflows()[0];
    ASSERT_TRUE(loaded(workflow));
    const int httpPort = freeLoopbackPort();
    auto rest = workflow->client()->workflowWithName("REST");
    ASSERT_TRUE(rest);
    // The HTTP port has to be set before start, as the workflow begins to serve it when it runs. A
    // free port picked at run time keeps parallel tests apart.
    workflow->client()->setWorkflow(rest, rest->portWithName("httpPort"), httpPort);
    workflow->start();
    // start returns before the workflow runs; the change is reported later through the delegate,
    // once the main run loop has turned.
    ASSERT_TRUE(runMainUntil([&] { return !delegate.runningChanges.empty(); }, kDaemonWait));
    EXPECT_EQ(delegate.runningChanges, std::vector<std::string>{"REST running"});
    EXPECT_TRUE(workflow->autoStart()) << "a persistent local workflow comes back running";

    EXPECT_EQ(httpGet(httpPort, "/channels"), (std::pair<std::string, std::string>{"HTTP/1.1 200 OK", "[\"W\"]"}));
    EXPECT_EQ(httpGet(httpPort, "/other").first, "HTTP/1.1 404 Not Found");
    // A trailing slash makes it a different path, which is not served.
    EXPECT_EQ(httpGet(httpPort, "/channels/").first, "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(listensOnLoopbackOnly(httpPort));
    EXPECT_TRUE(listensOnLoopbackOnly(workflow->port())) << "the daemon's own port too";

    workflow->stop();
    ASSERT_TRUE(runMainUntil([&] { return delegate.runningChanges.size() == 2; }, kDaemonWait));
    // Stopping takes back what starting had set, so the workflow would be saved as one that stays
    // stopped.
    EXPECT_FALSE(workflow->autoStart());
    EXPECT_EQ(httpGet(httpPort, "/channels").first, "no connection");
}

TEST_F(ChannelWorkflowTest, SavedWorkflowsComeBackWithTheirValues) {
    // Started by the test and not by the channel server, so it does not appear in the server's
    // list of daemons. It runs the same project as the spawned one.
    StandaloneDaemon remote(projectFile);
    ASSERT_GT(remote.port, 0);
    // Builds one saved project entry. Besides two real inputs it names an input "nothing" and a
    // workflow "Unknown" that the project does not have; restoring must pass over both and still
    // set the rest.
    auto saved = [&](uint32_t flags, const std::string &enabled, const std::string &where) {
        return "<project flags=\"" + std::to_string(flags) + "\" " + where + " webSocket=\"0\" maxHeapSize=\"0\" file=\"" +
               projectFile + "\"><workflow name=\"Main\"><inputPort name=\"enabled\">" + enabled +
               "</inputPort><inputPort name=\"label\">hello</inputPort><inputPort name=\"nothing\">x</inputPort>"
               "</workflow><workflow name=\"Unknown\"><inputPort name=\"label\">no</inputPort></workflow></project>";
    };
    // The flags decide how an entry comes back. With 0x204 the saved host and port are ignored and
    // a daemon is spawned; with 0x100 set as well, giving 0x304, the channel connects to the saved
    // address.
    auto channel = open("<workflows>" + saved(0x204, "T", "port=\"1\" host=\"192.0.2.1\"") +
                        saved(0x304, "yes", "port=\"" + std::to_string(remote.port) + "\" host=\"127.0.0.1\"") +
                        "</workflows>");
    const std::vector<ZUVAutomatorWorkflow::Ptr> restored = channel->channelWorkflows().workflows();
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(channel->workflowPending(), 2);
    ASSERT_TRUE(loaded(restored[0]) && loaded(restored[1]));
    EXPECT_EQ(automator.omdalDaemons().daemonProcessIds().size(), 1u) << "the remote one spawns nothing";
    EXPECT_EQ(restored[1]->port(), remote.port);

    EXPECT_EQ(daemonValue(restored[0], "Main", "enabled"), zuv::Value(true));
    EXPECT_EQ(daemonValue(restored[1], "Main", "enabled"), zuv::Value(false)) << "only \"T\" is true";
    EXPECT_EQ(daemonValue(restored[1], "Main", "label").toString(), "hello");

    const std::string spawnedPort = std::to_string(restored[0]->port());
    // 0x204 is 2 * 256 + 4 = 516. The port is the one the new daemon listens on, not the saved 1.
    // Inputs are written sorted by name, without events and reserved ones; count, alpha and zeta
    // were not in the saved entry and show the project's own values. "nothing" and "Unknown" are
    // gone.
    EXPECT_EQ(restored[0]->encodeToXML()->XMLString(),
              "<project flags=\"516\" port=\"" + spawnedPort +
                  "\" host=\"127.0.0.1\" webSocket=\"0\" maxHeapSize=\"0\" file=\"" + projectFile +
                  "\"><workflow name=\"Main\"><inputPort name=\"count\">0</inputPort>"
                  "<inputPort name=\"enabled\">T</inputPort><inputPort name=\"label\">hello</inputPort></workflow>"
                  "<workflow name=\"Second\"><inputPort name=\"alpha\">3</inputPort><inputPort name=\"zeta\">z</inputPort>"
                  "</workflow></project>");
    // Only persistent workflows are saved; the remote one keeps its address.
    channel->channelWorkflows().addWorkflowWithFile(projectFile, std::nullopt, 0);
    zuv::XMLNodePtr config = channel->updateConfig();
    ASSERT_TRUE(config);
    const std::vector<zuv::XMLNodePtr> projects = config->firstElementForName("workflows")->elementsForName("project");
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(*projects[1]->attribute("port"), std::to_string(remote.port));
    // 0x304 is 3 * 256 + 4 = 772, the same flags as were read in.
    EXPECT_EQ(*projects[1]->attribute("flags"), "772");

    // Starting a remote workflow leaves its flags alone.
    restored[1]->start();
    // Waits for both the workflow's own state and the notification, so the flags are looked at
    // after the start has been fully reported.
    ASSERT_TRUE(runMainUntil([&] { return restored[1]->isRunning() && !delegate.runningChanges.empty(); }, kDaemonWait));
    EXPECT_EQ(restored[1]->flags(), 0x304u);
}

TEST_F(ChannelWorkflowTest, ADaemonThatCannotBeSpawnedOrReachedIsLoggedAndNoLongerPending) {
    auto channel = open();
    // The automator must know the channel, as its answer to mayQuit below depends on what this
    // channel still has pending.
    automator.addChannel(channel);
    automator.omdalDaemons().setDaemonPath(folder.file("missing/ZUVOmdalDaemon"));
    bool deferredQuitWentOn = false;
    automator.setApplicationTerminateReply([&](bool reply) { deferredQuitWentOn = reply; });
    channel->channelWorkflows().enableStandardWorkflow(1, true);
    // The port was just found free, so nothing is expected to listen there and the connection
    // fails.
    channel->channelWorkflows().addWorkflowWithRemoteHost("127.0.0.1", freeLoopbackPort(), 0);
    // Even a failed spawn is not reported from within the call. Both failures surface later, when
    // the run loop turns.
    EXPECT_EQ(channel->workflowPending(), 2);
    automator.omdalDaemons().setDaemonPath("");
    // A workflow name that is a number makes the project unusable. Here the daemon program does
    // start, but it ends before it announces a port, which is the third way to fail.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Broken.omp"), "{\"workflows\": [{\"name\": 1}]}"));
    channel->channelWorkflows().addWorkflowWithFile(folder.file("Broken.omp"), std::nullopt, 0);
    EXPECT_EQ(channel->workflowPending(), 3);
    // Three loads are open, so the quit is put off. The reply handler set above is called when the
    // last of them is settled.
    EXPECT_EQ(automator.mayQuit(), ZUVAutomatorChannel::QuitLater);

    // Created before the run loop turns, so it is in place when the three failures are logged.
    LogCapture log;
    ASSERT_TRUE(runMainUntil([&] { return channel->workflowPending() == 0; }, kDaemonWait));
    EXPECT_EQ(automator.mayQuit(), ZUVAutomatorChannel::QuitNow);
    // Starts as false and becomes true only through a reply of true: the postponed quit is let
    // through, not cancelled.
    EXPECT_TRUE(deferredQuitWentOn);
    // Failed workflows stay in the list with their state; they are neither removed nor tried again
    // here.
    for (const ZUVAutomatorWorkflow::Ptr &workflow : channel->channelWorkflows().workflows())
        EXPECT_EQ(workflow->state(), ZUVAutomatorWorkflow::State::Failed);
    EXPECT_NE(log.text().find("Workflow FailOver could not be loaded: cannot start"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("could not be loaded: cannot connect to 127.0.0.1"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Workflow Broken could not be loaded: the daemon ended before it listened"), std::string::npos)
        << log.text();
}

TEST_F(ChannelWorkflowTest, StoppingAllDaemonsEndsEveryOneAndRemovingALoadingWorkflowFreesTheQuit) {
    auto channel = open();
    ZUVAutomatorWorkflow::Ptr first =
        channel->channelWorkflows().addWorkflowWithFile(projectFile, std::nullopt, 0);
    channel->channelWorkflows().addWorkflowWithFile(projectFile, std::nullopt, 0);
    // Index 1 is the second workflow, which is still loading. Index 7 is past the end and is
    // ignored.
    channel->channelWorkflows().removeWorkflowsAtIndexes({1, 7});
    EXPECT_EQ(channel->workflowPending(), 1) << "a removed workflow is not waited for";
    ASSERT_TRUE(loaded(first));
    EXPECT_EQ(channel->workflowPending(), 0);
    const std::vector<pid_t> daemons = automator.omdalDaemons().daemonProcessIds();
    // Two, although one workflow has been removed: its daemon is still listed. It was added with
    // flags 0, unlike the standard workflow whose removal ends its daemon.
    ASSERT_EQ(daemons.size(), 2u);
    automator.omdalDaemons().stopAllDaemons();
    // Checked without waiting, so stopAllDaemons must not return before the processes have ended.
    // The ids were copied first, because the list is empty afterwards.
    for (pid_t pid : daemons) EXPECT_TRUE(hasEnded(pid));
    EXPECT_TRUE(automator.omdalDaemons().daemonProcessIds().empty());
}

TEST_F(ChannelWorkflowTest, AWorkflowThatOutlivesItsChannelTellsItNothing) {
    ZUVAutomatorWorkflow::Ptr kept;
    {
        auto channel = open("", "Gone");
        kept = channel->channelWorkflows().addWorkflowWithFile(projectFile, std::nullopt, 0);
        // Drops the fixture's reference; the local one goes at the end of the block. After that
        // nothing in the test holds the channel, while kept still holds the workflow in the middle
        // of its load.
        channels.clear();
    }
    // The workflow must not keep its channel alive, and must give null instead of a dangling
    // pointer once the channel is gone.
    EXPECT_EQ(kept->channel(), nullptr);
    zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.2); // whatever the client had posted runs now
    EXPECT_NE(kept->state(), ZUVAutomatorWorkflow::State::Loaded);
}

} // namespace
