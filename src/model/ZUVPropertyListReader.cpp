/*
 * Turns one property list into the attributes of a play. The file is read once, at construction,
 * and the later calls answer from the stored dictionary. Its "type" text decides both the track
 * prefix and which resource and attributes the play receives. Without a dictionary the type is
 * empty, the duration is zero and the play is left untouched.
 */
#include "model/ZUVPropertyListReader.h"

#include "platform/base/ZUVColor.h"
#include "model/ZUVProjectPlay.h"
#include "platform/base/ZUVPropertyList.h"

namespace {
using A = ZUVProjectAttribute;
using TC = ZUVProjectTimecode;
} // namespace

std::unique_ptr<ZUVPropertyListReader> ZUVPropertyListReader::readerWithFile(const std::string &path) {
    return std::make_unique<ZUVPropertyListReader>(path);
}

ZUVPropertyListReader::ZUVPropertyListReader(std::string path) : file_(std::move(path)) {
    std::optional<zuv::Value> content = zuv::readPropertyListFile(file_);
    // Other content is dropped here, so the methods below need to test just whether dictionary_ is
    // set before they look up a key.
    if (content && content->isDictionary()) dictionary_ = std::move(content);
}

std::string ZUVPropertyListReader::type() const {
    const zuv::Value *type = dictionary_ ? dictionary_->find("type") : nullptr;
    return type ? type->toString() : std::string();
}

ZUVProjectTimecode::Ptr ZUVPropertyListReader::duration() const {
    const zuv::Value *seconds = dictionary_ ? dictionary_->find("duration") : nullptr;
    return TC::timecodeWithSeconds(seconds ? seconds->toReal() : 0.0);
}

std::vector<std::string> ZUVPropertyListReader::trackPrefixes() const {
    const std::string kind = type();
    return {kind == "LiveInput" || kind == "Placeholder" || kind == "Gap" ? "v" : "e"};
}

bool ZUVPropertyListReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &) {
    // Refuses before the first change, so a false result means the node is as it was.
    if (!dictionary_) return false;
    const zuv::Value *name = dictionary_->find("name");
    node.setAttribute(A::stringAttribute(name ? name->toString() : std::string(), 0), zuvNodeNameKey);
    if (const zuv::Value *chained = dictionary_->find("chained"); chained && chained->toBool()) {
        // The new flag is added to those the node already has. The start attribute is then changed
        // in place, which keeps its value; a node without one gets just the node flag.
        node.setFlags(node.flags() | ZUVProjectNodeFlagChained);
        if (const auto start = node.attributeForKey(zuvNodeStartKey))
            start->setFlags(start->flags() | ZUVProjectAttributeFlagReadOnly);
    }
    // A type outside the four below gets no resource or duration here, but its name, chaining and
    // text colour still apply.
    const std::string kind = type();
    auto setDuration = [&] { node.setAttribute(A::timecodeAttribute(duration(), 0), zuvNodeDurationKey); };
    if (kind == "LiveInput") {
        node.setResource(file_, ZUVProjectResourceLiveInput);
        node.setAttribute(A::doubleAttribute(0.0, A::kDoubleMinimum, A::kDoubleMaximum, 0), zuvNodeFadeInKey);
        node.setAttribute(A::doubleAttribute(0.0, A::kDoubleMinimum, A::kDoubleMaximum, 0), zuvNodeFadeOutKey);
        node.setAttribute(A::boolAttribute(false, 0), zuvNodeAudioFadeKey);
        node.setAttribute(A::boolAttribute(false, 0), zuvNodeInfiniteLengthKey);
        setDuration();
    } else if (kind == "Placeholder") {
        node.setResource(file_, ZUVProjectResourcePlaceholder);
        setDuration();
    } else if (kind == "Gap") {
        node.setResource(file_, ZUVProjectResourceGap);
        setDuration();
    } else if (kind == "EventJS") {
        node.setResource(file_, ZUVProjectResourceEventScript);
        const zuv::Value *script = dictionary_->find("script");
        node.setAttribute(A::stringAttribute(script ? script->toString() : std::string(), 0), zuvNodeEventScriptKey);
        // An event script ignores the "duration" entry: its length is fixed at one frame and is
        // read-only.
        node.setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(1), ZUVProjectAttributeFlagReadOnly), zuvNodeDurationKey);
    }
    if (const zuv::Value *text = dictionary_->find("textColor")) {
        // A text that names no colour leaves the play without a text colour.
        if (const auto colour = zuv::colorWithString(text->toString()))
            node.setAttribute(A::colorAttribute(colour, ZUVProjectAttributeFlagReadOnly), zuvNodeTextColorKey);
    }
    return true;
}
