// The channel's workflows: the list, their notifications, the events the
// channel sends them.
#include "ZUVAutomatorChannel.h"
#include "ZUVAutomatorWorkflow.h"

std::vector<ZUVAutomatorWorkflow::Ptr> ZUVAutomatorChannel::workflows() const {
    std::lock_guard<std::mutex> lock(workflowsMutex_);
    return workflowList_;
}

ZUVAutomatorWorkflow::Ptr ZUVAutomatorChannel::addWorkflowWithClient(std::shared_ptr<ZUVNKDURNIXClient> client,
                                                                     uint32_t flags) {
    ZUVAutomatorWorkflow::Ptr workflow = ZUVAutomatorWorkflow::create(this, std::move(client), flags);
    std::lock_guard<std::mutex> lock(workflowsMutex_);
    workflowList_.push_back(workflow);
    return workflow;
}

void ZUVAutomatorChannel::workflowDidLoad(const ZUVAutomatorWorkflow::Ptr & /*workflow*/) {
    if (workflowPending_ > 0)
        --workflowPending_;
}

void ZUVAutomatorChannel::sendWorkflowEventWithName(const std::string &name, const zuv::Value::Dictionary &arguments) {
    for (const ZUVAutomatorWorkflow::Ptr &workflow : workflows())
        workflow->sendEventWithName(name, arguments);
}
