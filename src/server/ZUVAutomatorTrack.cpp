/*
 * Holds a track's settings, reads them from XML and writes them back, leaving optional ones out of
 * the document while they are unset. The name, the infinite graphic, the colour and the two engine
 * uids are reached through getters and setters generated by a macro, which lock one mutex for one
 * field at a time. encodeToXML takes that mutex once for the whole element, so those fields are
 * saved as they stood at one moment.
 */
#include "server/ZUVAutomatorTrack.h"

#include "server/ZUVAutomatorValues.h"
#include "model/ZUVProjectColourHelper.h"

ZUVAutomatorTrack::Ptr ZUVAutomatorTrack::initWithIdentifier(const std::string &identifier, const std::string &name) {
    auto track = std::make_shared<ZUVAutomatorTrack>();
    track->identifier_ = identifier;
    track->name_ = name;
    return track;
}

ZUVAutomatorTrack::Ptr ZUVAutomatorTrack::initWithXML(const zuv::XMLNode &element) {
    // The identifier has no setter, so it is fixed from here on; a missing identifier or name
    // becomes an empty string.
    auto track = initWithIdentifier(element.textFromSingleChildElementWithName("identifier", ""),
                                    element.textFromSingleChildElementWithName("name", ""));
    // Read without a default, so a missing child leaves an empty optional, which encodeToXML then
    // skips.
    track->infiniteGraphic_ = element.textFromSingleChildElementWithName("infiniteGraphic");
    track->masterUID_ = element.textFromSingleChildElementWithName("master");
    track->slaveUID_ = element.textFromSingleChildElementWithName("slave");
    track->visible_ = zuvautomator::boolSetting(element, "visible", true);
    if (std::optional<std::string> colour = element.textFromSingleChildElementWithName("autoHideColour"))
        track->autoHideColour_ = ZUVProjectColourHelper::projectColourWithHexRepresentation(*colour);
    return track;
}

zuv::XMLNodePtr ZUVAutomatorTrack::encodeToXML() const {
    // Held until the return, so the fields are read directly: calling name() or another locked
    // getter here would lock the same std::mutex twice on one thread, which it does not allow.
    std::lock_guard lock(mutex_);
    zuv::XMLNodePtr element = zuv::XMLNode::element("track");
    element->addChild(zuv::XMLNode::element("identifier", identifier_));
    element->addChild(zuv::XMLNode::element("name", name_));
    element->addChild(zuv::XMLNode::element("visible", zuvautomator::textFromBool(visible_)));
    if (infiniteGraphic_) element->addChild(zuv::XMLNode::element("infiniteGraphic", *infiniteGraphic_));
    if (masterUID_) element->addChild(zuv::XMLNode::element("master", *masterUID_));
    if (slaveUID_) element->addChild(zuv::XMLNode::element("slave", *slaveUID_));
    if (autoHideColour_)
        element->addChild(zuv::XMLNode::element("autoHideColour", ZUVProjectColourHelper::hexRepresentation(*autoHideColour_)));
    return element;
}

// Defines the locked getter and setter of one field. The getter returns a copy, since a reference
// would be used after the lock is gone. Type has to match the header's declaration and may hold no
// comma outside parentheses, or the preprocessor would split it into two arguments.
#define ZUV_TRACK_ACCESSORS(Type, getter, setter, field)                                                               \
    Type ZUVAutomatorTrack::getter() const {                                                                           \
        std::lock_guard lock(mutex_);                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void ZUVAutomatorTrack::setter(const Type &value) {                                                                \
        std::lock_guard lock(mutex_);                                                                                  \
        field = value;                                                                                                 \
    }

ZUV_TRACK_ACCESSORS(std::string, name, setName, name_)
ZUV_TRACK_ACCESSORS(std::optional<std::string>, infiniteGraphic, setInfiniteGraphic, infiniteGraphic_)
ZUV_TRACK_ACCESSORS(std::optional<zuv::Color>, autoHideColour, setAutoHideColour, autoHideColour_)
ZUV_TRACK_ACCESSORS(std::optional<std::string>, masterUID, setMasterUID, masterUID_)
ZUV_TRACK_ACCESSORS(std::optional<std::string>, slaveUID, setSlaveUID, slaveUID_)
