#include "platform/composition/ZUVCompositionFile.h"

#include "platform/base/ZUVPropertyList.h"

namespace zuv {
namespace {

const Value *stateOf(const Value &patch) {
    const Value *state = patch.find("state");
    return state && state->isDictionary() ? state : nullptr;
}

const Value::Array *arrayIn(const Value *dictionary, std::string_view key) {
    const Value *value = dictionary ? dictionary->find(key) : nullptr;
    return value ? value->array() : nullptr;
}

CompositionPortType typeOfPortClass(const std::string &portClass) {
    if (portClass == "QCBooleanPort") return CompositionPortType::Boolean;
    if (portClass == "QCIndexPort") return CompositionPortType::Index;
    if (portClass == "QCNumberPort") return CompositionPortType::Number;
    if (portClass == "QCStringPort") return CompositionPortType::String;
    if (portClass == "QCColorPort") return CompositionPortType::Color;
    if (portClass == "QCGLImagePort" || portClass == "QCImagePort") return CompositionPortType::Image;
    return CompositionPortType::Other;
}

bool isColourValue(const Value &value) {
    return value.isDictionary() && value.find("red") && value.find("green") && value.find("blue");
}

CompositionPortType typeOfValue(const Value &value) {
    switch (value.type()) {
    case Value::Type::Bool: return CompositionPortType::Boolean;
    case Value::Type::Integer: return CompositionPortType::Index;
    case Value::Type::Real: return CompositionPortType::Number;
    case Value::Type::String: return CompositionPortType::String;
    default: return isColourValue(value) ? CompositionPortType::Color : CompositionPortType::Other;
    }
}

std::optional<double> numberIn(const Value *dictionary, std::string_view key) {
    const Value *value = dictionary ? dictionary->find(key) : nullptr;
    return value && value->isNumber() ? std::optional<double>(value->toReal()) : std::nullopt;
}

// The first patch at or below this one whose plug-in class is the stop-frame patch.
const Value *findStopframesPatch(const Value &patch, int depth) {
    const Value *className = patch.find("class");
    const Value *identifier = patch.find("identifier");
    const std::string kind = className ? className->toString() : std::string();
    if ((kind == "QCPlugInPatch" && identifier && identifier->toString() == "ZUVStopframesPlugIn") ||
        kind == "ZUVStopframesPlugIn")
        return &patch;
    if (depth <= 0) return nullptr;
    if (const Value::Array *nodes = arrayIn(stateOf(patch), "nodes")) {
        for (const Value &node : *nodes)
            if (const Value *found = findStopframesPatch(node, depth - 1)) return found;
    }
    return nullptr;
}

} // namespace

CompositionFile::Ptr CompositionFile::compositionWithFile(const std::string &path, std::string *error) {
    std::optional<Value> value = readPropertyListFile(path, error);
    if (!value) return nullptr;
    if (!value->isDictionary()) {
        if (error) *error = path + ": the property list holds no dictionary";
        return nullptr;
    }
    return Ptr(new CompositionFile(std::move(*value)));
}

CompositionFile::Ptr CompositionFile::compositionWithDictionary(Value dictionary) {
    if (!dictionary.isDictionary()) return nullptr;
    return Ptr(new CompositionFile(std::move(dictionary)));
}

const Value *CompositionFile::rootPatch() const {
    const Value *root = dictionary_.find("rootPatch");
    return root && root->isDictionary() ? root : nullptr;
}

std::vector<std::string> CompositionFile::inputKeys() const {
    std::vector<std::string> keys;
    const Value *root = rootPatch();
    if (const Value::Array *ports = arrayIn(root ? stateOf(*root) : nullptr, "publishedInputPorts")) {
        for (const Value &entry : *ports)
            if (const Value *key = entry.find("key"); key && key->isString()) keys.push_back(key->toString());
    }
    return keys;
}

const Value *CompositionFile::publishedInput(std::string_view key) const {
    const Value *root = rootPatch();
    if (const Value::Array *ports = arrayIn(root ? stateOf(*root) : nullptr, "publishedInputPorts")) {
        for (const Value &entry : *ports)
            if (const Value *k = entry.find("key"); k && k->isString() && k->toString() == key) return &entry;
    }
    return nullptr;
}

const Value *CompositionFile::publishedNode(const Value &entry) const {
    const Value *node = entry.find("node");
    const Value *root = rootPatch();
    const Value::Array *nodes = arrayIn(root ? stateOf(*root) : nullptr, "nodes");
    if (!node || !node->isString() || !nodes) return nullptr;
    for (const Value &patch : *nodes)
        if (const Value *key = patch.find("key"); key && key->isString() && key->toString() == node->toString())
            return &patch;
    return nullptr;
}

Value CompositionFile::statedValue(const Value &entry) const {
    if (const Value *state = entry.find("state"); state && state->find("value")) return *state->find("value");
    const Value *node = publishedNode(entry);
    const Value *port = entry.find("port");
    if (!node || !port || !port->isString()) return {};
    for (const char *states : {"ivarInputPortStates", "customInputPortStates"}) {
        const Value *portStates = stateOf(*node) ? stateOf(*node)->find(states) : nullptr;
        const Value *portState = portStates ? portStates->find(port->toString()) : nullptr;
        if (const Value *value = portState ? portState->find("value") : nullptr) return *value;
    }
    return {};
}

std::optional<CompositionPortDescription> CompositionFile::attributesForInputKey(std::string_view key) const {
    const Value *entry = publishedInput(key);
    if (!entry) return std::nullopt;
    CompositionPortDescription description;
    const Value *node = publishedNode(*entry);
    const Value *nodeClass = node ? node->find("class") : nullptr;
    if (nodeClass && nodeClass->toString() == "QCSplitter") {
        const Value *portClass = stateOf(*node) ? stateOf(*node)->find("portClass") : nullptr;
        description.type = typeOfPortClass(portClass ? portClass->toString() : std::string());
    } else {
        description.type = typeOfValue(statedValue(*entry));
    }
    const Value *state = entry->find("state");
    description.name = std::string(key);
    if (const Value *archived = state ? state->find("userInfo") : nullptr; archived && archived->data()) {
        if (const auto info = unarchiveCompositionUserInfo(*archived->data())) {
            const auto name = info->find("name");
            if (name != info->end() && name->second.isString()) description.name = name->second.toString();
        }
    }
    description.minimum = numberIn(state, "minimumValue");
    description.maximum = numberIn(state, "maximumValue");
    if (const Value::Array *items = arrayIn(state, "menuItems")) {
        std::vector<std::string> names;
        for (const Value &item : *items) names.push_back(item.toString());
        description.menuItems = std::move(names);
    }
    return description;
}

std::map<std::string, CompositionPortDescription> CompositionFile::attributes() const {
    std::map<std::string, CompositionPortDescription> all;
    for (const std::string &key : inputKeys())
        if (auto description = attributesForInputKey(key)) all.emplace(key, std::move(*description));
    return all;
}

Value CompositionFile::valueForInputKey(std::string_view key) const {
    const Value *entry = publishedInput(key);
    if (!entry) return Value();
    // The value the file gives the input when it is loaded comes first.
    const Value *parameters = dictionary_.find("inputParameters");
    if (const Value *value = parameters ? parameters->find(key) : nullptr) return *value;
    return statedValue(*entry);
}

Value::Dictionary CompositionFile::userInfo() const {
    const Value *root = rootPatch();
    // Nesting of the file is bounded by the property-list readers; this bound only guards direct dictionaries.
    const Value *patch = root ? findStopframesPatch(*root, 512) : nullptr;
    const Value *settings = patch && stateOf(*patch) ? stateOf(*patch)->find("plugInState") : nullptr;
    if (!patch) return {};
    const Value *enabled = settings ? settings->find("enableStopframesInZUVApps") : nullptr;
    if (enabled && !enabled->toBool(true)) return {};
    const Value *duration = settings ? settings->find("compositionDuration") : nullptr;
    const Value *stopframes = settings ? settings->find("stopframes") : nullptr;
    Value::Dictionary info;
    info[kCompositionUserInfoDurationKey] = Value(duration && duration->isNumber() ? duration->toReal() : 30.0);
    info[kCompositionUserInfoStopframesKey] = stopframes && stopframes->isArray() ? *stopframes : Value(Value::Array{});
    return info;
}

Value::Data archiveCompositionUserInfo(const Value::Dictionary &userInfo) {
    const std::optional<std::string> text = writeXMLPropertyList(Value(userInfo));
    return text ? Value::Data(text->begin(), text->end()) : Value::Data{};
}

std::optional<Value::Dictionary> unarchiveCompositionUserInfo(const Value::Data &data) {
    std::optional<Value> value = parsePropertyList(std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
    if (!value || !value->dictionary()) return std::nullopt;
    return *value->dictionary();
}

} // namespace zuv
