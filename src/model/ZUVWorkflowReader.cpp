/*
 * Turns the input ports of a project's first workflow into attributes of a play. Both duration and
 * setAttributesForNode get the workflow through workflow(), which first makes sure there is a
 * client. Without a client or workflow the play still gets its resource, name and a read-only
 * duration of one frame.
 */
#include "model/ZUVWorkflowReader.h"

#include "model/ZUVProjectPlay.h"

namespace {
using A = ZUVProjectAttribute;
using TC = ZUVProjectTimecode;

// Both value types count as triggers; those not named eventStart or eventEnd become boolean
// attributes.
bool isTrigger(const ZUVNKWorkflowPort &port) { return port.valueType() == 0 || port.valueType() == 12; }
} // namespace

std::unique_ptr<ZUVWorkflowReader> ZUVWorkflowReader::readerWithFile(
    const std::string &path, ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes) {
    return std::make_unique<ZUVWorkflowReader>(path, extendedAttributes);
}

void ZUVWorkflowReader::ensureLoaded() {
    // A client given through setClient is kept and no load is requested. If the shared client was
    // null, the next call tries again.
    if (client_) return;
    client_ = ZUVNKOmdalDaemonSpawner::sharedClient();
    if (client_) client_->loadProject(file_, [] {});
}

std::shared_ptr<ZUVNKWorkflow> ZUVWorkflowReader::workflow() const {
    const_cast<ZUVWorkflowReader *>(this)->ensureLoaded();
    return client_ ? client_->workflowWithIndex(0) : nullptr;
}

ZUVProjectTimecode::Ptr ZUVWorkflowReader::duration() const {
    if (const auto flow = workflow()) {
        // There is no port count to ask for: the ports are read from 0 until one is null.
        for (int i = 0;; ++i) {
            const auto port = flow->portWithIndex(i);
            if (!port) break;
            if (port->portType() == 0 && isTrigger(*port) && port->name() == "eventEnd") return TC::timecodeWithSeconds(30.0);
        }
    }
    return TC::timecodeWithFrames(1);
}

bool ZUVWorkflowReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &) {
    ensureLoaded();
    // Starts out read-only and is attached after the loop, where an eventEnd port may clear that
    // flag.
    const A::Ptr length = A::timecodeAttribute(duration(), ZUVProjectAttributeFlagReadOnly);
    node.setResource(file_, ZUVProjectResourceWorkflow);
    node.setAttribute(A::stringAttribute(ZUVProjectFileDisplayName(file_), 0), zuvNodeNameKey);
    const uint32_t flags = ZUVProjectAttributeFlagWorkflowInput | ZUVProjectAttributeFlagInput;
    if (const auto flow = workflow()) {
        for (int i = 0;; ++i) {
            const auto port = flow->portWithIndex(i);
            if (!port) break;
            if (port->portType() != 0) continue;
            A::Ptr attribute;
            switch (port->valueType()) {
            case 0:
            case 12:
                if (port->name() == "eventStart") continue;
                if (port->name() == "eventEnd") {
                    length->setFlags(length->flags() & ~ZUVProjectAttributeFlagReadOnly); // the duration becomes editable
                    continue;
                }
                attribute = A::boolAttribute(port->boolValue(), flags);
                break;
            case 1:
            case 2: attribute = A::integerAttribute(port->intValue(), flags); break;
            case 4: attribute = A::doubleAttribute(port->doubleValue(), A::kDoubleMinimum, A::kDoubleMaximum, flags); break;
            case 5: attribute = A::stringAttribute(port->stringValue(), flags); break;
            default: continue;
            }
            // The key holds the port's own index, so skipped ports leave gaps: eventStart, a
            // string, eventEnd and an integer give wkp1 and wkp3.
            node.setAttribute(ZUVReaderAttributeNamed(attribute, port->name()), "wkp" + std::to_string(i));
        }
    }
    node.setAttribute(length, zuvNodeDurationKey);
    return true;
}
