#include "ZUVProjectTrack.h"

namespace {
template <typename Track> std::shared_ptr<Track> makeTrack(std::string identifier) {
    auto track = std::make_shared<Track>();
    track->setStandardAttributesWithStart(nullptr, nullptr);
    track->setIdentifier(std::move(identifier));
    return track;
}
} // namespace

ZUVProjectVideoTrack::Ptr ZUVProjectVideoTrack::create(std::string identifier) {
    return makeTrack<ZUVProjectVideoTrack>(std::move(identifier));
}

ZUVProjectGraphicTrack::Ptr ZUVProjectGraphicTrack::create(std::string identifier) {
    return makeTrack<ZUVProjectGraphicTrack>(std::move(identifier));
}

void ZUVProjectTrack::copyFieldsTo(ZUVProjectNode &copy) const {
    static_cast<ZUVProjectTrack &>(copy).identifier_ = identifier_;
}

void ZUVProjectTrack::encodeXMLAttributes(zuv::XMLNode &element) const { element.setAttribute("trackId", identifier_); }

void ZUVProjectTrack::readXML(const zuv::XMLNode &element) {
    const std::string *identifier = element.attribute("trackId");
    identifier_ = identifier ? *identifier : std::string();
}
