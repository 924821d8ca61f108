/*
 * Turns a composition into typed play attributes and stop frame triggers. Construction scans the
 * raw property list for forbidden patches, and a hit makes setAttributesForNode refuse the file;
 * the renderer is loaded later, when a method first needs it. Filling a play walks the renderer's
 * input keys, then adds duration, stop frames and resource. The package reader runs the same fill
 * through virtual methods, answering duration, stop frames, path and labels from the package and
 * its information file.
 */
#include "model/ZUVQTZReader.h"

#include "platform/composition/ZUVQCComposition.h"
#include "platform/base/ZUVStringHelpers.h"

#include "model/ZUVProjectNodeReader.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTrigger.h"
#include "platform/base/ZUVPropertyList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

using A = ZUVProjectAttribute;
using TC = ZUVProjectTimecode;
using zuv::Value;

// Patches whose sub-patches are searched, and patches the output engine must not run.
bool isMacroPatchClass(const std::string &name) { return name == "QCPatch" || name == "QCIterator"; }
bool isIllegalPatchClass(const std::string &name) { return name == "QCJavaScript"; }

const Value *child(const Value *dictionary, std::string_view key) { return dictionary ? dictionary->find(key) : nullptr; }

// A stated maximum as an index limit: negative gives 0, beyond 32 bits (or not a number) no limit.
uint32_t indexLimit(double maximum) {
    if (maximum < 0) return 0;
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
    // instead of reaching the cast, where it would be undefined. A maximum of 12.7 passes on and
    // gives 12.
    if (!(maximum < 4294967295.0)) return 0xFFFFFFFFu;
    return uint32_t(maximum);
}

// Gives no colour for a value that is no dictionary. Missing components count as 0 and a missing
// alpha as 1, so a dictionary holding just "red" = 1 is opaque red.
std::optional<zuv::Color> colourOf(const Value &value) {
    if (!value.isDictionary()) return std::nullopt;
    auto component = [&](const char *key, double fallback) {
        const Value *v = value.find(key);
        return float(v ? v->toReal(fallback) : fallback);
    };
    return zuv::Color::rgb(component("red", 0), component("green", 0), component("blue", 0), component("alpha", 1));
}

} // namespace

// ---- making -----------------------------------------------------------------------------------------

std::unique_ptr<ZUVQTZReader> ZUVQTZReader::readerWithFile(const std::string &path,
                                                           ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes) {
    return std::make_unique<ZUVQTZReader>(path, extendedAttributes);
}

ZUVQTZReader::ZUVQTZReader(const std::string &path, ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes)
    : compositionPath_(path), extendedAttributes_(extendedAttributes) {
    // The scan reads the file itself and needs no renderer, which lets setAttributesForNode refuse
    // a composition before loading it. It relies on compositionPath_ being set by the initialiser
    // list.
    checkForIllegalPatches();
}

void ZUVQTZReader::ensureLoaded() {
    // A failed load leaves renderer_ empty, so the next call tries the file again.
    if (!renderer_) renderer_ = zuv::CompositionFile::compositionWithFile(compositionPath_);
}

// ---- illegal patches ----------------------------------------------------------------------------------

void ZUVQTZReader::checkForIllegalPatches() {
    // Cleared first, so that a repeated check does not keep the hits of an earlier one.
    illegalPatches_.reset();
    const std::optional<Value> file = zuv::readPropertyListFile(compositionPath_);
    if (!file || !file->isDictionary()) return;
    std::set<std::string> found;
    if (const Value *root = file->find("rootPatch")) findIllegalSubPatchesInMacroPatch(*root, found);
    if (!found.empty()) illegalPatches_ = std::vector<std::string>(found.begin(), found.end()); // sorted by the set
}

// Tests the nodes below the given patch, not the patch itself. One set is shared by all levels of
// the recursion, so three QCJavaScript nodes at different depths give one entry.
void ZUVQTZReader::findIllegalSubPatchesInMacroPatch(const Value &patch, std::set<std::string> &found) {
    // The property-list readers bound the nesting, and with it this recursion.
    const Value *nodes = child(child(&patch, "state"), "nodes");
    if (!nodes || !nodes->array()) return;
    for (const Value &node : *nodes->array()) {
        const Value *className = node.find("class");
        const std::string name = className ? className->toString() : std::string();
        if (isMacroPatchClass(name)) findIllegalSubPatchesInMacroPatch(node, found);
        else if (isIllegalPatchClass(name)) found.insert(name);
    }
}

std::optional<std::vector<std::string>> ZUVQTZReader::humanReadableIllegalPatches() const {
    if (!illegalPatches_) return std::nullopt;
    std::vector<std::string> names;
    // A class the registry does not know keeps its class name, so the result has one entry for
    // each forbidden class, in the order of the class names.
    for (const std::string &name : *illegalPatches_) names.push_back(humanReadableNameForPatchName(name).value_or(name));
    return names;
}

std::optional<std::string> ZUVQTZReader::humanReadableNameForPatchName(const std::string &className) {
    return zuv::QCPatchRegistry::shared().displayNameForClass(className);
}

// Builds an alert but blocks nothing; the refusal happens in setAttributesForNode. The names
// decide whether there is an alert and do not appear in its text.
std::optional<ZUVProjectReaderAlert> ZUVQTZReader::validateReaderWithAlert() {
    const auto names = humanReadableIllegalPatches();
    if (!names || names->empty()) return std::nullopt;
    ZUVProjectReaderAlert alert;
    alert.messageText = "Illegal Quartz Composer Patches";
    alert.informativeText = "A file was imported that contains illegal Quartz Composer Patches that might cause crashes. "
                            "Please contact Quorvane for more information.";
    alert.preferencesKey = "invalidQTZPatches";
    return alert;
}

// ---- inputs ---------------------------------------------------------------------------------------------

std::set<std::string> ZUVQTZReader::ignoredInputPorts() const {
    // Without a renderer these two names are the whole result. With one, input keys ending in
    // "_enable" join them, so "glow_enable" would get no attribute of its own.
    std::set<std::string> ignored{"clear_enable", "trigger"};
    if (renderer_) {
        for (const std::string &key : renderer_->inputKeys())
            if (key.ends_with("_enable")) ignored.insert(key);
    }
    return ignored;
}

// Follows a published input to its menu labels in the raw property list. The port entry with this
// key names an inner node, and that node must be a QCSplitter whose state holds "indexLabels". A
// port "mode" with node "Splitter_1", for example, leads to the node whose key is "Splitter_1". A
// break anywhere in this chain gives none.
std::optional<std::vector<std::string>> ZUVQTZReader::readMenuItemsFromFileForInputPortNamed(const std::string &key) const {
    // Owns the content when it is read from disk here. The pointers below lead into it or into the
    // renderer's dictionary, so it must outlive them.
    std::optional<Value> read;
    const Value *file = renderer_ ? &renderer_->dictionary() : nullptr;
    if (!file) {
        read = zuv::readPropertyListFile(compositionPath_);
        file = read ? &*read : nullptr;
    }
    const Value *state = child(child(file, "rootPatch"), "state");
    const Value *ports = child(state, "publishedInputPorts");
    const Value *nodes = child(state, "nodes");
    if (!ports || !ports->array() || !nodes || !nodes->array()) return std::nullopt;
    const Value *inner = nullptr;
    for (const Value &port : *ports->array()) {
        const Value *k = port.find("key");
        if (k && k->isString() && k->toString() == key) {
            inner = port.find("node");
            break;
        }
    }
    if (!inner || !inner->isString()) return std::nullopt;
    for (const Value &node : *nodes->array()) {
        const Value *k = node.find("key"), *className = node.find("class");
        if (!k || k->toString() != inner->toString() || !className || className->toString() != "QCSplitter") continue;
        const Value *labels = child(node.find("state"), "indexLabels");
        if (!labels || !labels->array()) return std::nullopt;
        std::vector<std::string> names;
        // Labels that are just "-" are left out: "Red", "-", "Blue" gives two names.
        for (const Value &label : *labels->array())
            if (label.toString() != "-") names.push_back(label.toString());
        return names;
    }
    return std::nullopt;
}

void ZUVQTZReader::setAttributeLabelCategoryAndOrder(ZUVProjectAttribute &attribute, const std::string &,
                                                     const std::string &suggestedLabel) const {
    // The key plays no part here; it is a parameter for overrides, such as the package reader's,
    // which also falls back to this version.
    attribute.setName(suggestedLabel);
}

// ---- filling a play ----------------------------------------------------------------------------------------

bool ZUVQTZReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &) {
    if (illegalPatches_ && !illegalPatches_->empty()) return false;
    ensureLoaded();
    if (!renderer_) return false;
    node.setAttribute(A::stringAttribute(ZUVProjectFileDisplayName(compositionPath_), 0), zuvNodeNameKey);

    const auto descriptions = renderer_->attributes();
    const std::set<std::string> ignored = ignoredInputPorts();
    // The position is kept in the bits from 0x1000 upwards, leaving the low twelve for flags. It
    // advances only after an attribute is stored, so skipped ports leave no gaps. The second
    // stored input has order 0x1000 and, if its key does not start with "CI", flags 0x1002.
    uint32_t order = 0;
    for (const std::string &key : renderer_->inputKeys()) {
        if (ignored.count(key)) continue;
        const auto found = descriptions.find(key);
        // An input the renderer lists but does not describe has no known type, so it is skipped.
        if (found == descriptions.end()) continue;
        const zuv::CompositionPortDescription &d = found->second;
        const Value value = renderer_->valueForInputKey(key);
        const uint32_t flags = order | (key.starts_with("CI") ? 0x13u : 0x02u);
        A::Ptr attribute;
        switch (d.type) {
        case zuv::CompositionPortType::Boolean: attribute = A::boolAttribute(value.toBool(), flags); break;
        case zuv::CompositionPortType::Index: {
            const uint32_t maximum = d.maximum ? indexLimit(*d.maximum) : 0xFFFFFFFFu;
            // Menu items from the port description come first; the property list is searched only
            // when there are none.
            auto names = d.menuItems ? d.menuItems : readMenuItemsFromFileForInputPortNamed(key);
            attribute = A::indexAttribute(uint32_t(value.toInteger()), maximum, std::move(names), flags);
            break;
        }
        case zuv::CompositionPortType::Number: {
            double minimum = d.minimum.value_or(A::kDoubleMinimum), maximum = d.maximum.value_or(A::kDoubleMaximum);
            const std::string lower = zuv::lowercased(d.name);
            // The port's name can override its stated limits. "Line Width" gets a minimum of 0 and
            // keeps its maximum, while "Rotation", in exactly this spelling, always runs from 0 to
            // 360.
            if (lower.ends_with("width") || lower.ends_with("height")) minimum = 0;
            if (d.name == "Rotation") {
                minimum = 0;
                maximum = 360.0;
            }
            attribute = A::doubleAttribute(value.toReal(), minimum, maximum, flags);
            break;
        }
        case zuv::CompositionPortType::String: attribute = A::stringAttribute(value.toString(), flags); break;
        case zuv::CompositionPortType::Color: attribute = A::colorAttribute(colourOf(value), flags); break;
        case zuv::CompositionPortType::Image:
        case zuv::CompositionPortType::Other: break;
        }
        // Image and other ports end here, as the switch made no attribute for them.
        if (!attribute) continue;
        setAttributeLabelCategoryAndOrder(*attribute, key, d.name);
        node.setAttribute(attribute, key);
        order += 0x1000;
    }

    // Both duration and stopframes are virtual, so for a package these values come from its
    // information file and not from the renderer.
    node.setAttribute(A::timecodeAttribute(duration()->copy(), 0), zuvNodeDurationKey);
    // An empty list still counts: no triggers are made, but the natural duration step runs and an
    // empty stop frame array is stored.
    if (const auto list = stopframes()) {
        ZUVReaderSetNaturalDuration(node);
        setStopframes(*list, node);
    }
    // The resource is what path() names, which is the folder for a package, whereas the custom
    // interface is looked up with the composition file itself.
    node.setResource(path(), ZUVProjectResourceComposition);
    node.setAttribute(A::boolAttribute(ZUVProjectResource::customInterfaceForFile(compositionPath_).has_value(),
                                       ZUVProjectAttributeFlagReadOnly | ZUVProjectAttributeFlagHidden),
                      zuvNodeHasCustomInterfaceKey);
    return true;
}

TC::Ptr ZUVQTZReader::duration() const {
    // The method is const but may be the first to need the renderer, hence the cast to load it on
    // demand.
    const_cast<ZUVQTZReader *>(this)->ensureLoaded();
    // Stays at 30 seconds when the composition cannot be loaded or its user info holds no number
    // for the duration.
    double seconds = 30.0;
    if (renderer_) {
        const Value::Dictionary info = renderer_->userInfo();
        const auto found = info.find(zuv::kCompositionUserInfoDurationKey);
        if (found != info.end() && found->second.isNumber()) seconds = found->second.toReal();
    }
    return TC::timecodeWithSeconds(seconds);
}

// ---- stop frames ---------------------------------------------------------------------------------------------

std::optional<Value::Array> ZUVQTZReader::stopframes() {
    ensureLoaded();
    if (!renderer_) return std::nullopt;
    const Value::Dictionary info = renderer_->userInfo();
    const auto found = info.find(zuv::kCompositionUserInfoStopframesKey);
    if (found == info.end() || !found->second.array()) return std::nullopt;
    // The array is returned by value because info is a local copy that ends with this call.
    return *found->second.array();
}

// Accepts a plain number or a dictionary with "time" or "timepoint". "time" wins if both are
// present, and an entry with neither gives 0.
double ZUVQTZReader::stopframeTime(const Value &entry) {
    if (entry.isNumber()) return entry.toReal();
    const Value *time = entry.find("time");
    if (!time) time = entry.find("timepoint");
    return time ? time->toReal() : 0.0;
}

void ZUVQTZReader::setStopframes(const Value::Array &entries, ZUVProjectNode &node) {
    std::vector<double> times;
    for (const Value &entry : entries) times.push_back(stopframeTime(entry));
    // Entries may come in any order, so they are sorted before use. Repeats are kept: 5, 2, 2
    // makes triggers at 2, 2 and 5 seconds, and the stored array lists the same times.
    std::sort(times.begin(), times.end());
    ZUVProjectArray list;
    for (const double seconds : times) {
        node.insertChildNode(ZUVProjectTrigger::triggerAtTimecode(ZUVProjectTimecode::withSeconds(seconds)), nullptr, false);
        list.emplace_back(seconds);
    }
    node.setAttribute(A::arrayAttribute(std::move(list), ZUVProjectAttributeFlagReadOnly), zuvNodeStopFramesKey);
}

// ---- packages ---------------------------------------------------------------------------------------------------

std::unique_ptr<ZUVCompositionReader> ZUVCompositionReader::readerWithFile(
    const std::string &packagePath, ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes) {
    return std::make_unique<ZUVCompositionReader>(packagePath, extendedAttributes);
}

// The base class is built first and scans the inner "Composition.qtz" for forbidden patches; the
// information file is read after that. If that file is missing or no dictionary, compositionInfo_
// stays none and the methods below use their fallbacks.
ZUVCompositionReader::ZUVCompositionReader(const std::string &packagePath,
                                           ZUVProjectAttributeReaderExtendedAttributes *extendedAttributes)
    : ZUVQTZReader((std::filesystem::path(packagePath) / "Composition.qtz").string(), extendedAttributes),
      compositionName_(ZUVProjectFileDisplayName(packagePath)) {
    std::optional<Value> info = zuv::readPropertyListFile((std::filesystem::path(packagePath) / "CompositionInfo.xml").string());
    if (info && info->isDictionary()) compositionInfo_ = std::move(info);
}

// Undoes the join made in the constructor: "Show/Composition.qtz" gives "Show".
std::string ZUVCompositionReader::path() const { return std::filesystem::path(compositionPath_).parent_path().string(); }

TC::Ptr ZUVCompositionReader::duration() const {
    const Value *seconds = compositionInfo_ ? compositionInfo_->find("duration") : nullptr;
    // A package that states no duration gets 0 seconds, not the 30 seconds of the base reader.
    return TC::timecodeWithSeconds(seconds ? seconds->toReal() : 0.0);
}

std::optional<Value::Array> ZUVCompositionReader::stopframes() {
    const Value *list = compositionInfo_ ? compositionInfo_->find("stopframes") : nullptr;
    if (!list || !list->array()) return std::nullopt;
    return *list->array();
}

bool ZUVCompositionReader::setAttributesForNode(ZUVProjectPlay &node, const std::string &trackPrefix) {
    // The base fill must run first, since it sets the name from the inner file, which the
    // package's own name then replaces. It also refuses forbidden patches, and in that case
    // nothing is changed here.
    if (!ZUVQTZReader::setAttributesForNode(node, trackPrefix)) return false;
    // Repeated here for packages without a stop frame list, for which the base fill skips this
    // step.
    ZUVReaderSetNaturalDuration(node);
    node.setAttribute(A::stringAttribute(compositionName_, 0), zuvNodeNameKey);
    return true;
}

// Splits the key into a component number, counted from 1, and an attribute key.
// "Component_2_title" leaves "2_title", so the entry with key "title" is looked up in the
// component at index 1.
void ZUVCompositionReader::setAttributeLabelCategoryAndOrder(ZUVProjectAttribute &attribute, const std::string &inputKey,
                                                             const std::string &suggestedLabel) const {
    static constexpr std::string_view prefix = "Component_";
    const Value *components = compositionInfo_ ? compositionInfo_->find("components") : nullptr;
    if (inputKey.starts_with(prefix) && components && components->array()) {
        const std::string rest = inputKey.substr(prefix.size());
        size_t digits = 0;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
        // At most nine digits are converted, which keeps std::stoul within range. No digits gives
        // 0, which the range test below turns away.
        const size_t number = digits ? size_t(std::stoul(rest.substr(0, std::min<size_t>(digits, 9)))) : 0;
        const size_t underscore = rest.find('_');
        if (number >= 1 && number <= components->array()->size() && underscore != std::string::npos) {
            // Cut at the first underscore, so an attribute key may hold more of them: "2_line_1"
            // gives "line_1".
            const std::string key = rest.substr(underscore + 1);
            const Value &component = (*components->array())[number - 1];
            const Value *attributes = component.find("attributes");
            // The conditional yields a temporary array that lives as long as the loop. Since k and
            // label point into it, they must not be used after the loop.
            for (const Value &entry : attributes && attributes->array() ? *attributes->array() : Value::Array{}) {
                const Value *k = entry.find("key");
                if (!k || k->toString() != key) continue;
                const Value *label = entry.find("label"), *title = component.find("title");
                // A matching entry settles the result even without a label; the name is then empty
                // and the suggested label is not used.
                attribute.setName(label ? label->toString() : std::string());
                attribute.setCategory(title ? std::optional<std::string>(title->toString()) : std::nullopt);
                return;
            }
        }
    }
    // Reached when the prefix, number or key finds no match; the category is then left as it was.
    ZUVQTZReader::setAttributeLabelCategoryAndOrder(attribute, inputKey, suggestedLabel);
}
