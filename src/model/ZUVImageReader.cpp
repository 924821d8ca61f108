/*
 * Makes a play node from a still image, which has no length of its own, so the duration comes from
 * a user default.
 */
#include "model/ZUVImageReader.h"

#include "model/ZUVProjectPlay.h"
#include "platform/base/ZUVUserDefaults.h"

std::unique_ptr<ZUVImageReader> ZUVImageReader::readerWithFile(const std::string &path) {
    return std::make_unique<ZUVImageReader>(path);
}

ZUVProjectTimecode::Ptr ZUVImageReader::duration() const {
    // Read at each call, so a changed default applies to the next node without a new reader.
    return ZUVProjectTimecode::timecodeWithSeconds(zuv::UserDefaults::standard().real("defaultImageDuration", 30.0));
}

bool ZUVImageReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &) {
    using A = ZUVProjectAttribute;
    node.setAttribute(A::stringAttribute(ZUVProjectFileDisplayName(file_), 0), zuvNodeNameKey);
    node.setAttribute(A::timecodeAttribute(duration(), 0), zuvNodeDurationKey);
    // "Scale" is the key the attribute is stored under, "Scale To Fit" the name it carries.
    node.setAttribute(ZUVReaderAttributeNamed(A::boolAttribute(true, ZUVProjectAttributeFlagHidden | ZUVProjectAttributeFlagInput),
                                              "Scale To Fit"),
                      "Scale");
    node.setResource(file_, ZUVProjectResourceImage);
    return true;
}
