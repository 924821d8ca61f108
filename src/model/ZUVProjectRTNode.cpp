#include "ZUVProjectRTNode.h"

#include "ZUVStringValues.h"

ZUVProjectRTNode::Ptr ZUVProjectRTNode::create() {
    auto node = std::make_shared<ZUVProjectRTNode>();
    node->setStandardAttributesWithStart(nullptr, nullptr);
    return node;
}

void ZUVProjectRTNode::copyFieldsTo(ZUVProjectNode &copy) const {
    auto &node = static_cast<ZUVProjectRTNode &>(copy);
    node.onStopframe_ = onStopframe_;
    node.referenceNode_ = referenceNode_;
    node.trackIdentifier_ = trackIdentifier_;
}

void ZUVProjectRTNode::encodeXMLAttributes(zuv::XMLNode &element) const {
    element.setAttribute("reference", referenceNode_);
    element.setAttribute("trackID", trackIdentifier_);
    element.setAttribute("onStopFrame", onStopframe_ ? "T" : "F");
}

void ZUVProjectRTNode::readXML(const zuv::XMLNode &element) {
    const std::string *reference = element.attribute("reference");
    const std::string *track = element.attribute("trackID");
    const std::string *onStopFrame = element.attribute("onStopFrame");
    referenceNode_ = reference ? *reference : std::string();
    trackIdentifier_ = track ? *track : std::string();
    onStopframe_ = onStopFrame && zuv::boolValue(*onStopFrame);
}
