// The channel's side of its workflows: what the workflows tell the channel
// and the failover status that a workflow reports to the clients. Main
// thread.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorWorkflow.h"
#include "core/cs/ZUVCSLog.h"

#include <algorithm>

namespace {
constexpr const char *kFailoverStatusPort = "Failover Status";
} // namespace

void ZUVAutomatorChannel::serveSavedWorkflowPort() {
    if (workflowPort_ == 0 || workflowServer_) return;
    const int32_t saved = workflowPort_;
    workflowPort_ = 0;
    setWorkflowPort(saved);
}

// ---- what the workflows tell the channel ----

void ZUVAutomatorChannel::workflowWillLoad(const ZUVAutomatorWorkflow::Ptr & /*workflow*/) { ++workflowPending_; }

void ZUVAutomatorChannel::workflowDidLoad(const ZUVAutomatorWorkflow::Ptr &workflow) {
    if (workflowPending_ > 0) --workflowPending_;
    const std::shared_ptr<ZUVNKDURNIXClient> &client = workflow->client();
    ZUVAutomatorEngine::Ptr master, slave;
    for (const ZUVAutomatorEngine::Ptr &engine : engineList()) {
        if (!master && roles_.isMasterEngine(*engine)) master = engine;
        if (!slave && roles_.isSlaveEngine(*engine)) slave = engine;
    }
    for (int index = 0; client; ++index) {
        ZUVAutomatorWorkflow::WorkflowPtr project = client->workflowWithIndex(index);
        if (!project) break;
        auto setInput = [&](const char *portName, const zuv::Value &value) {
            if (ZUVAutomatorWorkflow::PortPtr port = project->portWithName(portName)) client->setWorkflow(project, port, value);
        };
        setInput("channelName", name());
        if (project->portWithName("channelCommsPort")) {
            if (workflowPort_ == 0 && automator_) setWorkflowPort(automator_->nextAvailableChannelPort());
            setInput("channelCommsPort", workflowPort_);
        }
        if (master) setInput("masterEngineStatus", master->status());
        if (slave) setInput("slaveEngineStatus", slave->status());
    }
    if (automator_) automator_->channelWorkflowLoaded(shared_from_this(), workflow);
}

void ZUVAutomatorChannel::workflowDidFailToLoad(const ZUVAutomatorWorkflow::Ptr &workflow) {
    if (workflowPending_ > 0) --workflowPending_;
    if (automator_) automator_->channelWorkflowFailedToLoad(shared_from_this(), workflow);
}

void ZUVAutomatorChannel::workflowDidChangeRunningState(const ZUVAutomatorWorkflow::Ptr &workflow) {
    if (automator_) automator_->channelWorkflowDidChangeRunningState(shared_from_this(), workflow);
}

void ZUVAutomatorChannel::workflowOmWorkflowOmPortDidChange(const ZUVAutomatorWorkflow::Ptr &workflow,
                                                          const ZUVAutomatorWorkflow::WorkflowPtr &omWorkflow,
                                                          const ZUVAutomatorWorkflow::PortPtr &omPort) {
    if (automator_) automator_->channelWorkflowOmWorkflowOmPortDidChange(shared_from_this(), workflow, omWorkflow, omPort);
    if (!omPort || omPort->name() != kFailoverStatusPort) return;
    const std::string status = omPort->stringValue();
    status_.setFailoverStatus(status);
    writeToClientStreams([](const ZUVAutomatorClient &) { return true; },
                         [&status](ZUVNetworkStream &stream) { stream.writeString("retRequestFailoverStatus " + status); });
}
