#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"

#include <cinttypes>
#include <cstdio>

std::string ZUVNKWorkflowPort::stringValue() const {
    const zuv::Value current = value();
    switch (current.type()) {
    case zuv::Value::Type::Bool:
        return current.toBool() ? "T" : "F";
    case zuv::Value::Type::Integer:
        return std::to_string(current.toInteger());
    case zuv::Value::Type::Real: {
        char text[64];
        std::snprintf(text, sizeof text, "%g", current.toReal());
        return text;
    }
    default:
        return current.toString();
    }
}

zuv::Value ZUVNKWorkflowPort::value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
}

void ZUVNKWorkflowPort::setValue(zuv::Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
}

namespace {
ZUVNKWorkflow::PortPtr at(const std::vector<ZUVNKWorkflow::PortPtr> &ports, int index) {
    return index >= 0 && size_t(index) < ports.size() ? ports[size_t(index)] : nullptr;
}
} // namespace

ZUVNKWorkflow::PortPtr ZUVNKWorkflow::portWithIndex(int index) {
    if (index >= 0 && size_t(index) >= inputs_.size())
        return at(outputs_, index - int(inputs_.size()));
    return at(inputs_, index);
}

ZUVNKWorkflow::PortPtr ZUVNKWorkflow::inputPortWithIndex(int index) const { return at(inputs_, index); }

ZUVNKWorkflow::PortPtr ZUVNKWorkflow::outputPortWithIndex(int index) const { return at(outputs_, index); }

ZUVNKWorkflow::PortPtr ZUVNKWorkflow::portWithName(const std::string &name) const {
    for (const auto *ports : {&inputs_, &outputs_})
        for (const PortPtr &port : *ports)
            if (port->name() == name)
                return port;
    return nullptr;
}

ZUVNKDURNIXDaemonClient::WorkflowPtr ZUVNKDURNIXDaemonClient::workflowWithName(const std::string &name) {
    for (int i = 0;; ++i) {
        WorkflowPtr workflow = workflowWithIndex(i);
        if (!workflow || workflow->name() == name)
            return workflow;
    }
}
