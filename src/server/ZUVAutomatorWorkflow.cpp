#include "ZUVAutomatorWorkflow.h"

#include "ZUVAutomatorChannel.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<const char *, 4> kEventPortNames{"onMasterEngineChanged", "onSlaveEngineChanged", "onGap",
                                                       "onNodeEvent"};
constexpr std::array<const char *, 7> kReservedPortNames{"channelName",        "channelCommsPort", "timecode",
                                                          "masterEngineStatus", "slaveEngineStatus", "nodeEvent",
                                                          "nodeXML"};

template <size_t N> bool isOneOf(const std::string &name, const std::array<const char *, N> &names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
} // namespace

ZUVAutomatorWorkflow::Ptr ZUVAutomatorWorkflow::create(ZUVAutomatorChannel *channel,
                                                       std::shared_ptr<ZUVNKDURNIXClient> client, uint32_t flags) {
    Ptr workflow(new ZUVAutomatorWorkflow(channel, flags));
    workflow->client_ = std::move(client);
    return workflow;
}

bool ZUVAutomatorWorkflow::isPortEvent(const ZUVNKWorkflowPort &port) { return isOneOf(port.name(), kEventPortNames); }

bool ZUVAutomatorWorkflow::isPortReservedName(const ZUVNKWorkflowPort &port) {
    return isOneOf(port.name(), kReservedPortNames);
}

std::vector<ZUVAutomatorWorkflow::Event> ZUVAutomatorWorkflow::events() const {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    return events_;
}

void ZUVAutomatorWorkflow::buildEvents() {
    std::vector<Event> events;
    for (int w = 0; client_; ++w) {
        WorkflowPtr workflow = client_->workflowWithIndex(w);
        if (!workflow)
            break;
        for (int p = 0;; ++p) {
            PortPtr port = workflow->inputPortWithIndex(p);
            if (!port)
                break;
            if ((port->valueType() == 12 || port->valueType() == 0) && isPortEvent(*port))
                events.push_back({port->name(), workflow, port});
        }
    }
    std::lock_guard<std::mutex> lock(eventsMutex_);
    events_ = std::move(events);
}

void ZUVAutomatorWorkflow::didLoad() {
    buildEvents();
    if (channel_)
        channel_->workflowDidLoad(shared_from_this());
}

void ZUVAutomatorWorkflow::sendEventWithName(const std::string &name, const zuv::Value::Dictionary &arguments) {
    if (!client_)
        return;
    for (const Event &event : events()) {
        if (event.name != name)
            continue;
        for (const auto &[inputName, value] : arguments) {
            PortPtr input = event.workflow->portWithName(inputName);
            if (input && input->portType() == 0)
                client_->setWorkflow(event.workflow, input, value);
        }
        client_->triggerWorkflow(event.workflow, event.port->name());
    }
}
