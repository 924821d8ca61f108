// ZUVAutomatorChannelWorkflows: the list of a channel's workflows.
#include "server/ZUVAutomatorChannelWorkflows.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/workflow/ZUVNKServer.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"

#include <algorithm>

namespace {
constexpr const char *kDefaultWorkflowBindAddress = "127.0.0.1";
} // namespace

void ZUVAutomatorChannelWorkflows::useWorkflowBindAddress() {
    ZUVNKContext::sharedContext().setBindAddress(
        zuv::UserDefaults::standard().string("workflowBindAddress", kDefaultWorkflowBindAddress));
}

// ---- the list ----

std::vector<ZUVAutomatorWorkflow::Ptr> ZUVAutomatorChannelWorkflows::workflows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannelWorkflows::appendWorkflow(ZUVAutomatorWorkflow::Ptr workflow) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(workflow);
    return workflow;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannelWorkflows::addWorkflowWithFile(
    const std::string &file, const std::optional<zuv::Value::Dictionary> &properties, uint32_t flags) {
    useWorkflowBindAddress();
    return appendWorkflow(ZUVAutomatorWorkflow::initWithFile(file, properties, &channel_, flags));
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannelWorkflows::addWorkflowWithRemoteHost(const std::string &host,
                                                                                  int32_t port,
                                                                                  uint32_t flags) {
    return appendWorkflow(ZUVAutomatorWorkflow::initWithRemoteHost(host, port, &channel_,
                                                                   flags | ZUVAutomatorWorkflow::Remote));
}

ZUVAutomatorWorkflow::Ptr
ZUVAutomatorChannelWorkflows::addWorkflowWithClient(std::shared_ptr<ZUVNKDURNIXClient> client,
                                                    uint32_t flags) {
    return appendWorkflow(ZUVAutomatorWorkflow::create(&channel_, std::move(client), flags));
}

void ZUVAutomatorChannelWorkflows::restoreWorkflows(const zuv::XMLNode &root) {
    useWorkflowBindAddress();
    for (const zuv::XMLNodePtr &workflows : root.elementsForName("workflows"))
        for (const zuv::XMLNodePtr &project : workflows->elementsForName("project"))
            appendWorkflow(ZUVAutomatorWorkflow::initWithXML(*project, &channel_));
}

zuv::XMLNodePtr ZUVAutomatorChannelWorkflows::encodeWorkflowsToXML() const {
    if (element_) return element_->copy();
    zuv::XMLNodePtr element = zuv::XMLNode::element("workflows");
    for (const ZUVAutomatorWorkflow::Ptr &workflow : workflows())
        if (workflow->persistent()) element->addChild(workflow->encodeToXML());
    return element;
}

void ZUVAutomatorChannelWorkflows::removeWorkflowsAtIndexes(std::vector<size_t> indexes) {
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::vector<ZUVAutomatorWorkflow::Ptr> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto index = indexes.rbegin(); index != indexes.rend(); ++index) {
            if (*index >= list_.size()) continue;
            removed.insert(removed.begin(), list_[*index]);
            list_.erase(list_.begin() + std::ptrdiff_t(*index));
        }
    }
    for (const ZUVAutomatorWorkflow::Ptr &workflow : removed) {
        // One still loading no longer holds up quitting.
        if (workflow->state() == ZUVAutomatorWorkflow::State::Loading && channel_.workflowPending_ > 0)
            --channel_.workflowPending_;
        workflow->detachFromChannel();
        workflow->quit();
    }
    if (ZUVAutomator *automator = channel_.automator())
        for (const ZUVAutomatorWorkflow::Ptr &workflow : removed)
            automator->channelWorkflowRemoved(channel_.shared_from_this(), workflow);
}

bool ZUVAutomatorChannelWorkflows::removeWorkflowWithName(const std::string &name) {
    const std::vector<ZUVAutomatorWorkflow::Ptr> list = workflows();
    for (size_t i = 0; i < list.size(); i++)
        if (list[i]->name() == name) {
            removeWorkflowsAtIndexes({i});
            return true;
        }
    return false;
}

void ZUVAutomatorChannelWorkflows::quitWorkflows() {
    for (const ZUVAutomatorWorkflow::Ptr &workflow : workflows()) {
        workflow->detachFromChannel();
        workflow->quit();
    }
}

void ZUVAutomatorChannelWorkflows::enableStandardWorkflow(int32_t type, bool enabled) {
    const char *name = type == 1 ? "FailOver" : type == 2 ? "REST" : nullptr;
    if (!name) return;
    (type == 1 ? channel_.failoverEnabled_ : channel_.restEnabled_) = enabled;
    if (!enabled) {
        removeWorkflowWithName(name);
        return;
    }
    const std::string file = zuv::Bundle::main()->pathForResource(name, "omp");
    if (file.empty()) {
        ZUVCSLogLevel(kZUVLogError, "Channel %s: the standard workflow %s.omp is missing from the resources",
                      channel_.name().c_str(), name);
        return;
    }
    addWorkflowWithFile(file, std::nullopt, ZUVAutomatorWorkflow::kStandardFlags);
}

// ---- events ----

void ZUVAutomatorChannelWorkflows::sendWorkflowEventWithName(const std::string &name,
                                                             const zuv::Value::Dictionary &arguments) {
    for (const ZUVAutomatorWorkflow::Ptr &workflow : workflows())
        workflow->sendEventWithName(name, arguments);
}
