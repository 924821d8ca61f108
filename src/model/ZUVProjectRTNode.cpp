/*
 * Creates, copies and serialises queue entries that hold another node's uid and a track
 * identifier, not the node itself. The three fields travel together through the copy and XML
 * methods, so a new field has to be added to copyFieldsTo, encodeXMLAttributes and readXML alike.
 */
#include "model/ZUVProjectRTNode.h"

#include "platform/base/ZUVStringValues.h"

#include <algorithm>

// An empty identifier has no kind letter and gives plain "0"; "a7" gives "a0".
std::string ZUVProjectFirstTrackOfKind(std::string_view identifier) {
    return identifier.empty() ? std::string("0") : std::string(1, identifier[0]) + "0";
}

ZUVProjectRTNode::Ptr ZUVProjectRTNode::create() {
    auto node = std::make_shared<ZUVProjectRTNode>();
    node->setStandardAttributesWithStart(nullptr, nullptr);
    return node;
}

ZUVProjectRTNode::Ptr ZUVProjectRTNode::realTimeNodeReferencing(const ZUVProjectNode &item, std::string trackIdentifier) {
    auto node = create();
    node->referenceNode_ = item.uid();
    node->trackIdentifier_ = std::move(trackIdentifier);
    return node;
}

void ZUVProjectRTNode::removeTracks(const std::vector<std::string> &identifiers) {
    if (std::find(identifiers.begin(), identifiers.end(), trackIdentifier_) != identifiers.end())
        trackIdentifier_ = ZUVProjectFirstTrackOfKind(trackIdentifier_);
}

// The cast relies on the copy coming from makeEmptyCopy, which creates a ZUVProjectRTNode.
void ZUVProjectRTNode::copyFieldsTo(ZUVProjectNode &copy) const {
    auto &node = static_cast<ZUVProjectRTNode &>(copy);
    node.onStopframe_ = false;
    node.referenceNode_ = referenceNode_;
    node.trackIdentifier_ = trackIdentifier_;
}

void ZUVProjectRTNode::encodeXMLAttributes(zuv::XMLNode &element) const {
    element.setAttribute("reference", referenceNode_);
    element.setAttribute("trackID", trackIdentifier_);
    element.setAttribute("onStopFrame", onStopframe_ ? "T" : "F");
}

// An absent attribute resets its field to empty or false, so nothing from before the read
// survives.
void ZUVProjectRTNode::readXML(const zuv::XMLNode &element) {
    const std::string *reference = element.attribute("reference");
    const std::string *track = element.attribute("trackID");
    const std::string *onStopFrame = element.attribute("onStopFrame");
    referenceNode_ = reference ? *reference : std::string();
    trackIdentifier_ = track ? *track : std::string();
    onStopframe_ = onStopFrame && zuv::boolValue(*onStopFrame);
}
