/*
 * Keeps a running workflow in step with a play's attributes. An attribute is first stored as in a
 * play, then its key is matched against the input ports of the client's workflow 0 and its value
 * sent there; without a client it is just stored.
 */
#include "model/ZUVProjectWorkflow.h"

ZUVProjectWorkflow::Ptr ZUVProjectWorkflow::create() {
    auto workflow = std::make_shared<ZUVProjectWorkflow>();
    workflow->initialisePlay();
    return workflow;
}

ZUVProjectWorkflow::~ZUVProjectWorkflow() {
    if (client_) client_->quit();
}

void ZUVProjectWorkflow::setAttribute(ZUVProjectAttribute::Ptr attribute, std::string_view key) {
    if (!attribute) return;
    // Keeps the attribute reachable for the second call, since the parameter is moved from in the
    // first.
    const ZUVProjectAttribute::Ptr stored = attribute;
    ZUVProjectPlay::setAttribute(std::move(attribute), key);
    setAttributeOnWorkflow(*stored, key);
}

void ZUVProjectWorkflow::setAttributeOnWorkflow(const ZUVProjectAttribute &attribute, std::string_view key) {
    if (!client_) return;
    const auto workflow = client_->workflowWithIndex(0);
    if (!workflow) return;
    // The first missing index ends the search, so ports must be numbered without gaps; "wkp2"
    // reaches port 2 if that port's type is 0.
    for (int i = 0;; ++i) {
        const auto port = workflow->portWithIndex(i);
        if (!port) return;
        if (port->portType() != 0 || key != "wkp" + std::to_string(i)) continue;
        switch (port->valueType()) {
        case 0: client_->setWorkflow(workflow, port, zuv::Value(attribute.boolValue())); break;
        case 1:
        case 2: client_->setWorkflow(workflow, port, zuv::Value(attribute.integerValue())); break;
        case 4: client_->setWorkflow(workflow, port, zuv::Value(attribute.doubleValue())); break;
        case 5: client_->setWorkflow(workflow, port, zuv::Value(attribute.stringValue().value_or(""))); break;
        default: break;
        }
    }
}
