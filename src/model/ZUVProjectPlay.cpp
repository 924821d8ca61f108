#include "ZUVProjectPlay.h"

#include "ZUVStringValues.h"

ZUVProjectPlay::Ptr ZUVProjectPlay::create() {
    auto play = std::make_shared<ZUVProjectPlay>();
    play->setStandardAttributesWithStart(nullptr, nullptr);
    return play;
}

void ZUVProjectPlay::copyFieldsTo(ZUVProjectNode &copy) const {
    auto &play = static_cast<ZUVProjectPlay &>(copy);
    play.resourceType_ = resourceType_;
    play.resourceFile_ = resourceFile_;
}

void ZUVProjectPlay::encodeXMLChildren(zuv::XMLNode &element, uint32_t) const {
    if (!resourceFile_) return;
    auto resource = zuv::XMLNode::element("resource", *resourceFile_);
    resource->setAttribute("type", std::to_string(resourceType_));
    element.addChild(resource);
}

void ZUVProjectPlay::readXML(const zuv::XMLNode &element) {
    const zuv::XMLNodePtr resource = element.firstElementForName("resource");
    if (!resource) return;
    resourceFile_ = resource->stringValue();
    const std::string *type = resource->attribute("type");
    resourceType_ = type ? zuv::intValue(*type) : 0;
}
