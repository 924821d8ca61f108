// The channel's workflows: the list, what the workflows tell the channel, the
// events the channel sends them, the two standard workflows and the failover
// status that a workflow reports to the clients. Main thread, except where
// said.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorWorkflow.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/workflow/ZUVNKServer.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>

namespace {
constexpr const char *kFailoverStatusPort = "Failover Status";
constexpr const char *kDefaultWorkflowBindAddress = "127.0.0.1";
} // namespace

void ZUVAutomatorChannel::useWorkflowBindAddress() {
    ZUVNKContext::sharedContext().setBindAddress(
        zuv::UserDefaults::standard().string("workflowBindAddress", kDefaultWorkflowBindAddress));
}

// ---- the list ----

std::vector<ZUVAutomatorWorkflow::Ptr> ZUVAutomatorChannel::workflows() const {
    std::lock_guard<std::mutex> lock(workflowsMutex_);
    return workflowList_;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannel::appendWorkflow(ZUVAutomatorWorkflow::Ptr workflow) {
    std::lock_guard<std::mutex> lock(workflowsMutex_);
    workflowList_.push_back(workflow);
    return workflow;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannel::addWorkflowWithFile(const std::string &file,
                                                                   const std::optional<zuv::Value::Dictionary> &properties,
                                                                   uint32_t flags) {
    useWorkflowBindAddress();
    return appendWorkflow(ZUVAutomatorWorkflow::initWithFile(file, properties, this, flags));
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannel::addWorkflowWithRemoteHost(const std::string &host, int32_t port,
                                                                         uint32_t flags) {
    return appendWorkflow(ZUVAutomatorWorkflow::initWithRemoteHost(host, port, this, flags | ZUVAutomatorWorkflow::Remote));
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannel::addWorkflowWithClient(std::shared_ptr<ZUVNKDURNIXClient> client,
                                                                     uint32_t flags) {
    return appendWorkflow(ZUVAutomatorWorkflow::create(this, std::move(client), flags));
}

void ZUVAutomatorChannel::serveSavedWorkflowPort() {
    if (workflowPort_ == 0 || workflowServer_) return;
    const int32_t saved = workflowPort_;
    workflowPort_ = 0;
    setWorkflowPort(saved);
}

void ZUVAutomatorChannel::restoreWorkflows(const zuv::XMLNode &root) {
    useWorkflowBindAddress();
    for (const zuv::XMLNodePtr &workflows : root.elementsForName("workflows"))
        for (const zuv::XMLNodePtr &project : workflows->elementsForName("project"))
            appendWorkflow(ZUVAutomatorWorkflow::initWithXML(*project, this));
}

zuv::XMLNodePtr ZUVAutomatorChannel::encodeWorkflowsToXML() const {
    if (workflowsElement_)
        return workflowsElement_->copy();
    zuv::XMLNodePtr element = zuv::XMLNode::element("workflows");
    for (const ZUVAutomatorWorkflow::Ptr &workflow : workflows())
        if (workflow->persistent()) element->addChild(workflow->encodeToXML());
    return element;
}

void ZUVAutomatorChannel::removeWorkflowsAtIndexes(std::vector<size_t> indexes) {
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<ZUVAutomatorWorkflow::Ptr> removed;
    {
        std::lock_guard<std::mutex> lock(workflowsMutex_);
        for (auto index = indexes.rbegin(); index != indexes.rend(); ++index) {
            if (*index >= workflowList_.size()) continue;
            removed.insert(removed.begin(), workflowList_[*index]);
            workflowList_.erase(workflowList_.begin() + std::ptrdiff_t(*index));
        }
    }
    for (const ZUVAutomatorWorkflow::Ptr &workflow : removed) {
        // One still loading no longer holds up quitting.
        if (workflow->state() == ZUVAutomatorWorkflow::State::Loading && workflowPending_ > 0) --workflowPending_;
        workflow->detachFromChannel();
        workflow->quit();
    }
    if (automator_)
        for (const ZUVAutomatorWorkflow::Ptr &workflow : removed) automator_->channelWorkflowRemoved(shared_from_this(), workflow);
}

bool ZUVAutomatorChannel::removeWorkflowWithName(const std::string &name) {
    const std::vector<ZUVAutomatorWorkflow::Ptr> list = workflows();
    for (size_t i = 0; i < list.size(); i++)
        if (list[i]->name() == name) {
            removeWorkflowsAtIndexes({i});
            return true;
        }
    return false;
}

// The channel is going away: its workflows tell it nothing more, even those held elsewhere.
void ZUVAutomatorChannel::quitWorkflows() {
    for (const ZUVAutomatorWorkflow::Ptr &workflow : workflows()) {
        workflow->detachFromChannel();
        workflow->quit();
    }
}

void ZUVAutomatorChannel::enableStandardWorkflow(int32_t type, bool enabled) {
    const char *name = type == 1 ? "FailOver" : type == 2 ? "REST" : nullptr;
    if (!name) return;
    (type == 1 ? failoverEnabled_ : restEnabled_) = enabled;
    if (!enabled) {
        removeWorkflowWithName(name);
        return;
    }
    const std::string file = zuv::Bundle::main()->pathForResource(name, "omp");
    if (file.empty()) {
        ZUVCSLogLevel(kZUVLogError, "Channel %s: the standard workflow %s.omp is missing from the resources",
                      this->name().c_str(), name);
        return;
    }
    addWorkflowWithFile(file, std::nullopt, ZUVAutomatorWorkflow::kStandardFlags);
}

// ---- what the workflows tell the channel ----

void ZUVAutomatorChannel::workflowWillLoad(const ZUVAutomatorWorkflow::Ptr & /*workflow*/) { ++workflowPending_; }

void ZUVAutomatorChannel::workflowDidLoad(const ZUVAutomatorWorkflow::Ptr &workflow) {
    if (workflowPending_ > 0) --workflowPending_;
    const std::shared_ptr<ZUVNKDURNIXClient> &client = workflow->client();
    ZUVAutomatorEngine::Ptr master, slave;
    for (const ZUVAutomatorEngine::Ptr &engine : engineList()) {
        if (!master && isMasterEngine(*engine)) master = engine;
        if (!slave && isSlaveEngine(*engine)) slave = engine;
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
    setFailoverStatus(status);
    writeToClientStreams([](const ZUVAutomatorClient &) { return true; },
                         [&status](ZUVNetworkStream &stream) { stream.writeString("retRequestFailoverStatus " + status); });
}

// ---- events ----

void ZUVAutomatorChannel::sendWorkflowEventWithName(const std::string &name, const zuv::Value::Dictionary &arguments) {
    for (const ZUVAutomatorWorkflow::Ptr &workflow : workflows())
        workflow->sendEventWithName(name, arguments);
}
