/*
 * Reads a script, either a single event script file or a graphic package folder with a composition
 * and an optional configuration, and fills play nodes from it. The constructor does all the file
 * reading and keeps the script text and the parsed configuration; the other methods work from
 * these. Without a script no node is filled, while a graphic without a configuration still gets
 * its name, resource and a default duration.
 */
#include "model/ZUVJavaScriptReader.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectColourHelper.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTrigger.h"
#include "platform/base/ZUVStringValues.h"

#include <filesystem>

namespace {

using A = ZUVProjectAttribute;
using TC = ZUVProjectTimecode;
using zuv::XMLNode;
using zuv::XMLNodePtr;

// Script packages and their configuration are small; larger files are refused.
constexpr size_t kMaxScriptBytes = 16u << 20;

std::optional<std::string> readSmallFile(const std::string &path, std::string *error) {
    std::error_code code;
    // The overload with an error code does not throw for a missing file, so the failure can be
    // returned as text.
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        *error = path + ": " + code.message();
        return std::nullopt;
    }
    // Checked before reading, so an oversized file is not loaded; exactly 16 MiB (16,777,216
    // bytes) still passes.
    if (size > kMaxScriptBytes) {
        *error = path + ": file too large";
        return std::nullopt;
    }
    auto bytes = zuv::readFileBytes(path);
    if (!bytes) *error = path + ": cannot be read";
    return bytes;
}

// Keeps an absent attribute (no value) apart from one that is present but empty.
std::optional<std::string> attributeText(const XMLNode &element, std::string_view name) {
    const std::string *value = element.attribute(name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

bool attributeIsYes(const XMLNode &element, std::string_view name) {
    const std::string *value = element.attribute(name);
    return value && zuv::boolValue(*value);
}

// The attribute an input of the configuration makes, or none for a type outside the table.
A::Ptr attributeForInput(const XMLNode &input, const std::string &type, const std::string &text, uint32_t flags) {
    if (type == "int") {
        // An int with a "max" becomes an index without names: text 3 with max 10 gives value 3 and
        // maximum 10. Without "max" it is a plain integer.
        if (const auto max = attributeText(input, "max"))
            return A::indexAttribute(uint32_t(zuv::intValue(text)), uint32_t(zuv::intValue(*max)), std::nullopt, flags);
        return A::integerAttribute(zuv::intValue(text), flags);
    }
    if (type == "index") {
        const auto selected = input.textFromSingleChildElementWithName("selected");
        std::vector<std::string> names;
        for (const XMLNodePtr &name : input.nodesForXPath("names/name")) names.push_back(name->stringValue());
        // Counted before the call, since names is moved in the same argument list and arguments
        // have no fixed order of evaluation. Three names give a maximum of 3.
        const uint32_t maximum = uint32_t(names.size());
        return A::indexAttribute(selected ? uint32_t(zuv::intValue(*selected)) : 0, maximum, std::move(names), flags);
    }
    if (type == "string") return A::stringAttribute(text, flags);
    if (type == "bool") return A::boolAttribute(zuv::boolValue(text), flags);
    if (type == "double") {
        const auto min = attributeText(input, "min"), max = attributeText(input, "max");
        return A::doubleAttribute(zuv::doubleValue(text), min ? zuv::doubleValue(*min) : A::kDoubleMinimum,
                                  max ? zuv::doubleValue(*max) : A::kDoubleMaximum, flags);
    }
    if (type == "color") return A::colorAttribute(ZUVProjectColourHelper::projectColourWithHexRepresentation(text), flags);
    if (type == "button") return A::buttonAttributeWithFlags(flags);
    if (type == "touchpad") {
        const auto x = attributeText(input, "x"), y = attributeText(input, "y");
        return A::touchpadAttributeWithWithX(x ? zuv::doubleValue(*x) : 0.0, y ? zuv::doubleValue(*y) : 0.0, flags);
    }
    // The caller takes null as a sign to skip the input.
    return nullptr;
}

// Elements of the configuration under its root "config" element.
std::vector<XMLNodePtr> configElements(const XMLNodePtr &config, std::string_view path) {
    // A null configuration or another root element gives an empty list, so callers can loop over
    // the result without a check.
    if (!config || config->name() != "config") return {};
    return config->nodesForXPath(path);
}

} // namespace

std::unique_ptr<ZUVJavaScriptReader> ZUVJavaScriptReader::readerWithFile(const std::string &path, bool isGraphic) {
    return std::make_unique<ZUVJavaScriptReader>(path, isGraphic);
}

ZUVJavaScriptReader::ZUVJavaScriptReader(std::string path, bool isGraphic) : file_(std::move(path)), isGraphic_(isGraphic) {
    const std::filesystem::path package(file_);
    std::string error;
    // A graphic's path is a folder holding composition.js; an event script's path is the script
    // file itself. The path is taken from file_, as the parameter has been moved from.
    script_ = readSmallFile(isGraphic_ ? (package / "composition.js").string() : file_, &error);
    if (!script_) {
        ZUVCSLog("Error loading script: %s", error.c_str());
        return;
    }
    const std::string configPath = (package / "config.xml").string();
    std::error_code code;
    // The configuration is optional: a graphic without config.xml is accepted without a message.
    if (!isGraphic_ || !std::filesystem::exists(configPath, code)) return;
    const auto bytes = readSmallFile(configPath, &error);
    // If reading fails, config_ stays null and error still holds the reason, so the one message
    // below covers both reading and parsing. The script remains usable.
    if (bytes) config_ = zuv::parseXML(*bytes, &error);
    if (!config_) ZUVCSLog("Error parsing config XML: %s", error.c_str());
}

ZUVProjectTimecode::Ptr ZUVJavaScriptReader::duration() const {
    if (config_) {
        if (const auto text = config_->textFromSingleChildElementWithName("defaultDuration"))
            return TC::timecodeWithString(*text);
    }
    // Fallback when the configuration names no duration: 30 seconds for a graphic, a single frame
    // for an event script.
    return isGraphic_ ? TC::timecodeWithSeconds(30.0) : TC::timecodeWithFrames(1);
}

std::optional<std::map<std::string, ZUVProjectAttribute::Ptr>> ZUVJavaScriptReader::inputPortAttributes() const {
    // No value means there is no configuration to read inputs from; a configuration without usable
    // inputs gives an empty map instead.
    if (!script_ || !config_ || !isGraphic_) return std::nullopt;
    std::map<std::string, ZUVProjectAttribute::Ptr> inputs;
    uint32_t order = 0;
    for (const XMLNodePtr &input : configElements(config_, "inputs/input")) {
        const auto type = attributeText(*input, "type"), name = attributeText(*input, "name"), key = attributeText(*input, "key");
        if (!type || !name || !key) {
            ZUVCSLog("Invalid input %s", input->XMLString().c_str());
            continue;
        }
        // The input's position sits in the bits from 0x1000 up, clear of the flag values below.
        // For the third input accepted, order is 0x2000, so a key beginning with "CI" starts from
        // 0x2053 and another key from 0x2042.
        uint32_t flags = order | (key->compare(0, 2, "CI") == 0 ? 0x53u : 0x42u);
        if (attributeIsYes(*input, "hidden")) flags |= ZUVProjectAttributeFlagHidden;
        if (attributeIsYes(*input, "readonly")) flags |= ZUVProjectAttributeFlagReadOnly;
        A::Ptr attribute = attributeForInput(*input, *type, input->stringValue(), flags);
        // An input of unknown type is dropped before order advances, so it does not use up a
        // position.
        if (!attribute) continue;
        attribute->setName(*name);
        attribute->setCategory(attributeText(*input, "category"));
        // With a repeated key the later input replaces the earlier one.
        inputs.insert_or_assign(*key, attribute);
        order += 0x1000;
    }
    return inputs;
}

// Records each stop frame twice: as a trigger child of the node and as seconds in a read-only
// list, which keeps the order of the configuration.
void ZUVJavaScriptReader::setStopframes(const std::vector<XMLNodePtr> &stopframes, ZUVProjectNode &node) {
    ZUVProjectArray list;
    for (const XMLNodePtr &stopframe : stopframes) {
        const auto time = stopframe->textFromSingleChildElementWithName("time");
        // The text is a frame count; an element without "time" counts as frame 0.
        const TC::Ptr at = TC::timecodeWithFrames(uint32_t(zuv::intValue(time.value_or("0"))));
        node.insertChildNode(ZUVProjectTrigger::triggerAtTimecode(*at), nullptr, false);
        list.emplace_back(at->secondsSinceMidnight());
    }
    node.setAttribute(A::arrayAttribute(std::move(list), ZUVProjectAttributeFlagReadOnly), zuvNodeStopFramesKey);
}

bool ZUVJavaScriptReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &) {
    // Without a script the node is left untouched.
    if (!script_) return false;
    node.setAttribute(A::stringAttribute(ZUVProjectFileDisplayName(file_), 0), zuvNodeNameKey);
    node.setResource(file_, isGraphic_ ? ZUVProjectResourceScriptGraphic : ZUVProjectResourceEventScript);
    // Only a graphic's duration may be edited; an event script's is read-only.
    node.setAttribute(A::timecodeAttribute(duration(), isGraphic_ ? 0u : uint32_t(ZUVProjectAttributeFlagReadOnly)),
                      zuvNodeDurationKey);
    if (!isGraphic_) {
        // An event script's source text travels in the node itself, in addition to the file
        // resource.
        node.setAttribute(A::stringAttribute(*script_, 0), zuvNodeEventScriptKey);
        return true;
    }
    if (!config_) return true;
    if (const auto inputs = inputPortAttributes())
        for (const auto &[key, attribute] : *inputs) node.setAttribute(attribute, key);
    const std::vector<XMLNodePtr> stopframes = configElements(config_, "stopframes/stopframe");
    // The natural duration and the stop frame list are set only when there is at least one stop
    // frame.
    if (!stopframes.empty()) {
        ZUVReaderSetNaturalDuration(node);
        setStopframes(stopframes, node);
    }
    // Set to false as well as true, but only for graphics with a configuration; the others
    // returned earlier.
    node.setAttribute(A::boolAttribute(ZUVProjectResource::customInterfaceForFile(file_).has_value(),
                                       ZUVProjectAttributeFlagReadOnly | ZUVProjectAttributeFlagHidden),
                      zuvNodeHasCustomInterfaceKey);
    return true;
}
