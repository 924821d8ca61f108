// The channel's workflow port: the request server that workflows query and
// drive the channel through. Requests are served on the channel thread; the
// server listens on the address of the setting "workflowBindAddress"
// (loopback unless set), since the port has no login.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/workflow/ZUVNKServer.h"

void ZUVAutomatorChannel::setVerboseWorkflowLogging(bool flag) {
    // Without a running channel thread nothing reads the flag meanwhile.
    if (!performOnScheduleThread(WorkItem::ScheduleWorkflowRequest, [this, flag] { verboseWorkflowLogging_ = flag; }, true))
        verboseWorkflowLogging_ = flag;
}

void ZUVAutomatorChannel::setWorkflowPort(int32_t port) {
    if (port == workflowPort_)
        return;
    if (workflowServer_) {
        workflowServer_->disconnect();
        workflowServer_.reset();
    }
    workflowPort_ = port;
    if (port == 0)
        return;
    ZUVAutomatorChannelWorkflows::useWorkflowBindAddress();
    ZUVNKContext &context = ZUVNKContext::sharedContext();
    workflowServer_ = ZUVNKServer::initWithContext(context);
    workflowServer_->setMessageBody(0);
    std::string error;
    bool bound = workflowServer_->bindToPort(
        port,
        [this](ZUVNKRequestMessage &message) {
            zuv::Value response = zuv::Value::Dictionary{{"error", "unknown request"}};
            performOnScheduleThread(
                WorkItem::ScheduleWorkflowRequest,
                [this, &message, &response] { response = scheduleWorkflowRequest(message.request()); }, true);
            message.setResponse(std::move(response));
        },
        &error);
    if (!bound)
        ZUVCSLogLevel(kZUVLogError, "Channel %s: the workflow port is not served: %s", name().c_str(), error.c_str());
    if (automator_)
        automator_->channelWorkflowCommunicationChanged(shared_from_this());
}
