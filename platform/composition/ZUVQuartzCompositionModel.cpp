/*
 * Holds a composition's property list as an editable tree of patches and writes it back. Reading
 * takes the child patches out of a patch's state and makes them objects of their own; writing puts
 * them back in, so in between the tree is the one place where children live. The rest of a patch
 * stays in its dictionary, and the accessors read and change that directly. Links upward to the
 * parent and the composition serve to publish ports one level up and to look up input parameters.
 */
#include "platform/composition/ZUVQuartzCompositionModel.h"

#include "platform/composition/ZUVCompositionFile.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVSystemLog.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zuv {
namespace {

// Only the length of this prefix is used when connections are numbered; the names are not compared
// with it.
constexpr std::string_view kConnectionPrefix = "connection";

void logMessage(const std::string &text) { systemlog::log(3, "QuartzComposition", text); }

// The state entry as a dictionary, made (or replaced) when it is none.
Value &dictionaryEntry(Value &state, std::string_view key) {
    // A value of another type under the key is discarded. The reference points into the state, so
    // changes made through it need no storing back.
    Value &entry = state[key];
    if (!entry.isDictionary()) entry = Value(Value::Dictionary{});
    return entry;
}

Value &arrayEntry(Value &state, std::string_view key) {
    Value &entry = state[key];
    if (!entry.isArray()) entry = Value(Value::Array{});
    return entry;
}

// Names are stored as archived data, the form userInfo expects to decode, and not as a plain
// dictionary.
Value archivedName(const std::string &name) {
    return Value(archiveCompositionUserInfo(Value::Dictionary{{"name", Value(name)}}));
}

// Stops at the first word that does not start with a number, so "10 20 x 30" gives two numbers.
// Trailing letters are ignored: "12px" reads as 12.
std::vector<double> numbersOf(const std::string &text) {
    std::vector<double> numbers;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        char *end = nullptr;
        const double number = std::strtod(word.c_str(), &end);
        if (end == word.c_str()) break;
        numbers.push_back(number);
    }
    return numbers;
}

std::string formatF(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

} // namespace

// ---- QuartzPatch ----------------------------------------------------------------------------

QuartzPatch::QuartzPatch(const Value &dictionary) { read(dictionary); }

// Meant for the root: it holds the pointer to the composition, and patches below reach it through
// their parents.
QuartzPatch::QuartzPatch(QuartzComposition *composition, const Value &dictionary) : composition_(composition) {
    read(dictionary);
}

QuartzPatch::QuartzPatch(QuartzPatch *parent, const Value &dictionary) : parent_(parent) { read(dictionary); }

// Whatever is passed in, the result has a state with a connections dictionary and a
// published-inputs array. A value that is no dictionary becomes an empty QCPatch.
void QuartzPatch::read(const Value &dictionary) {
    if (!dictionary.isDictionary()) {
        data_ = Value(Value::Dictionary{{"class", Value("QCPatch")}, {"state", Value(Value::Dictionary{})}});
    } else {
        data_ = dictionary;
    }
    const Value *givenState = dictionary.find("state");
    Value state = givenState && givenState->isDictionary() ? *givenState : Value(Value::Dictionary{});
    // Children are kept as objects in nodes_; leaving them here as well would hold a second copy
    // that goes stale with the first edit.
    state.dictionary()->erase("nodes");
    dictionaryEntry(state, "connections");
    arrayEntry(state, "publishedInputPorts");
    data_["state"] = std::move(state);
    // The children are read from the caller's dictionary, since the copy of the state has just
    // lost them. Entries that are no dictionaries are dropped.
    const Value *nodes = givenState ? givenState->find("nodes") : nullptr;
    if (const Value::Array *children = nodes ? nodes->array() : nullptr) {
        for (const Value &child : *children)
            if (child.isDictionary()) addNode(std::make_unique<QuartzPatch>(this, child));
    }
}

// Goes through the file form, so the copy includes the whole subtree but has neither parent nor
// composition until it is added somewhere.
std::unique_ptr<QuartzPatch> QuartzPatch::copy() const { return std::make_unique<QuartzPatch>(patchDataForFileData()); }

const Value &QuartzPatch::state() const {
    // Static, so that the reference returned for a patch without a state stays valid.
    static const Value empty{Value::Dictionary{}};
    const Value *state = data_.find("state");
    return state ? *state : empty;
}

Value &QuartzPatch::mutableState() { return dictionaryEntry(data_, "state"); }

// Walks up to the nearest patch that knows its composition; a detached tree gives null.
QuartzComposition *QuartzPatch::composition() const {
    for (const QuartzPatch *patch = this; patch; patch = patch->parent_)
        if (patch->composition_) return patch->composition_;
    return nullptr;
}

std::string QuartzPatch::patchClass() const { return data_.find("class") ? data_.find("class")->toString() : ""; }

void QuartzPatch::setPatchClass(const std::string &className) {
    // A plug-in is stored under a shared class with its own name as the identifier. Setting
    // "ZUVExample" therefore makes patchClass return "QCPlugInPatch".
    if (className.starts_with("ZUV")) {
        data_["class"] = Value("QCPlugInPatch");
        setIdentifier(className);
    } else {
        data_["class"] = Value(className);
    }
}

void QuartzPatch::setIdentifier(const std::string &identifier) { data_["identifier"] = Value(identifier); }

std::string QuartzPatch::key() const { return data_.find("key") ? data_.find("key")->toString() : ""; }

void QuartzPatch::setKey(const std::string &key) { data_["key"] = Value(key); }

// Decodes the archive on each call and returns a copy, so changes must go back through
// setUserInfo. Missing or undecodable data gives an empty dictionary.
Value::Dictionary QuartzPatch::userInfo() const {
    const Value *archived = state().find("userInfo");
    if (!archived || !archived->data()) return {};
    return unarchiveCompositionUserInfo(*archived->data()).value_or(Value::Dictionary{});
}

void QuartzPatch::setUserInfo(const Value::Dictionary &userInfo) {
    mutableState()["userInfo"] = Value(archiveCompositionUserInfo(userInfo));
}

// A patch without a readable name goes by its key.
std::string QuartzPatch::name() const {
    const Value::Dictionary info = userInfo();
    const auto name = info.find("name");
    return name != info.end() && name->second.isString() ? name->second.toString() : key();
}

void QuartzPatch::setName(const std::string &name) {
    // The present information is read first and written back whole, so a stored position survives
    // a change of name.
    Value::Dictionary info = userInfo();
    info["name"] = Value(name);
    setUserInfo(info);
}

QuartzPoint QuartzPatch::position() const {
    const Value::Dictionary info = userInfo();
    const auto position = info.find("position");
    if (position == info.end()) return {};
    const Value *x = position->second.find("x");
    const Value *y = position->second.find("y");
    return {x ? x->toReal() : 0, y ? y->toReal() : 0};
}

void QuartzPatch::setPosition(QuartzPoint position) {
    Value::Dictionary info = userInfo();
    info["position"] = Value(Value::Dictionary{{"x", Value(position.x)}, {"y", Value(position.y)}});
    setUserInfo(info);
}

// The presence of the entry decides, even if its text is empty.
bool QuartzPatch::timebased() const { return state().find("timebase") != nullptr; }

std::string QuartzPatch::timebase() const {
    const Value *timebase = state().find("timebase");
    return timebase ? timebase->toString() : "";
}

void QuartzPatch::setTimebase(const std::string &timebase) { mutableState()["timebase"] = Value(timebase); }

// Takes ownership. The returned reference stays valid while further nodes are added, because the
// vector moves pointers and not the patches. The key is not checked against those of the siblings.
QuartzPatch &QuartzPatch::addNode(std::unique_ptr<QuartzPatch> patch) {
    patch->parent_ = this;
    nodes_.push_back(std::move(patch));
    return *nodes_.back();
}

// Merges the contents of another patch into this one: children, connections, published inputs and
// time base. The other patch loses its children but keeps its own dictionary. To have the inputs
// published further up, this patch needs its key and its parent beforehand.
void QuartzPatch::addNodesOfPatch(QuartzPatch &other) {
    for (std::unique_ptr<QuartzPatch> &child : other.nodes_) addNode(std::move(child));
    other.nodes_.clear();
    Value &connections = dictionaryEntry(mutableState(), "connections");
    if (const Value *theirs = other.state().find("connections"); theirs && theirs->dictionary()) {
        // An existing connection with the same name is replaced by the incoming one.
        for (const auto &[name, connection] : *theirs->dictionary()) connections[name] = connection;
    }
    const Value *published = other.state().find("publishedInputPorts");
    if (const Value::Array *entries = published ? published->array() : nullptr) {
        const QuartzComposition *theirComposition = other.composition();
        for (Value entry : *entries) {
            const std::string name = entry.find("key") ? entry.find("key")->toString() : "";
            const Value *entryState = entry.find("state");
            // A published input without a value of its own takes the one the other composition
            // keeps under its input parameters, which would not come along otherwise.
            if (!(entryState && entryState->find("value")) && theirComposition) {
                Value parameter = theirComposition->inputParameterForKey(name);
                if (!parameter.isNull()) dictionaryEntry(entry, "state")["value"] = std::move(parameter);
            }
            // The label shown for the port is the name in the entry's user information if that can
            // be decoded, and the port's key if not.
            std::string label = name;
            if (const Value *info = entry.find("state") ? entry.find("state")->find("userInfo") : nullptr;
                info && info->data()) {
                if (const auto unarchived = unarchiveCompositionUserInfo(*info->data())) {
                    const auto labelName = unarchived->find("name");
                    if (labelName != unarchived->end() && labelName->second.isString())
                        label = labelName->second.toString();
                }
            }
            // The entry still names the moved child, so it belongs in this patch; the next call
            // publishes the same name on the parent with this patch as the node. Name and label
            // were copied out before the entry is moved away.
            arrayEntry(mutableState(), "publishedInputPorts").append(std::move(entry));
            publishPort(name, name, label);
        }
    }
    // The time base is replaced either way: if the other patch has none, this one loses its own.
    if (other.timebased())
        setTimebase(other.timebase());
    else if (Value::Dictionary *state = mutableState().dictionary())
        state->erase("timebase");
}

QuartzPatch &QuartzPatch::addPatchWithClass(const std::string &className, const Value &state,
                                            const Value::Dictionary *inputPortState) {
    auto patch = std::make_unique<QuartzPatch>();
    patch->setPatchClass(className);
    Value newState = state.isDictionary() ? state : Value(Value::Dictionary{});
    dictionaryEntry(newState, "connections");
    arrayEntry(newState, "publishedInputPorts");
    Value::Dictionary portStates;
    if (inputPortState) {
        // Plain values are wrapped in the form setPortValue also writes, a dictionary with a
        // "value" entry.
        for (const auto &[port, value] : *inputPortState) portStates[port] = Value(Value::Dictionary{{"value", value}});
    }
    // This replaces port states given inside the state argument, even when no port values are
    // passed.
    newState["ivarInputPortStates"] = Value(std::move(portStates));
    patch->data_["state"] = std::move(newState);
    const std::string storedClass = patch->patchClass();
    // Takes the lowest free number among the direct children: with QCSprite_1 and QCSprite_3
    // present the new key is QCSprite_2. The stored class is used, so plug-ins are numbered
    // together. Keys are thus unique within one parent, not across the tree.
    for (size_t n = 1;; ++n) {
        const std::string key = storedClass + "_" + std::to_string(n);
        bool used = false;
        for (const auto &child : nodes_) used = used || child->key() == key;
        if (!used) {
            patch->setKey(key);
            break;
        }
    }
    return addNode(std::move(patch));
}

void QuartzPatch::addConnectionFromComponent(const std::string &fromNode, const std::string &fromPort,
                                             const std::string &toNode, const std::string &toPort) {
    Value &connections = dictionaryEntry(mutableState(), "connections");
    long long highest = 0;
    // Finds the highest number in use, so gaps are not refilled: with connection_2 and
    // connection_7 the new one is connection_8, and with none it is connection_1. Names shorter
    // than the prefix are skipped because substr would throw on them.
    for (const auto &entry : *connections.dictionary()) {
        const std::string &name = entry.first;
        if (name.size() < kConnectionPrefix.size()) continue;
        // The number after the prefix, read as C's atoi would (a leading "_" reads as 0).
        const std::string rest = name.substr(kConnectionPrefix.size());
        const char *digits = rest.c_str();
        // One underscore is stepped over before the digits are read, so "_7" gives 7; text without
        // digits gives 0.
        if (*digits == '_') ++digits;
        const long long number = std::strtoll(digits, nullptr, 10);
        if (number > highest) highest = number;
    }
    connections["connection_" + std::to_string(highest + 1)] = Value(Value::Dictionary{
        {"destinationNode", Value(toNode)},
        {"destinationPort", Value(toPort)},
        {"sourceNode", Value(fromNode)},
        {"sourcePort", Value(fromPort)},
    });
}

void QuartzPatch::publishPort(const std::string &portKey, const std::string &name,
                              const std::optional<std::string> &label) {
    // The entry is stored in the parent, so a root or detached patch does nothing here. It records
    // the key as it is now; changing the key later would leave the entry pointing to the old one.
    if (!parent_) return;
    Value entry(Value::Dictionary{{"key", Value(name)}, {"node", Value(key())}, {"port", Value(portKey)}});
    if (label) entry["state"] = Value(Value::Dictionary{{"userInfo", archivedName(*label)}});
    arrayEntry(parent_->mutableState(), "publishedInputPorts").append(std::move(entry));
}

void QuartzPatch::publishOutputPort(const std::string &portKey, const std::string &name) {
    if (!parent_) return;
    // Unlike an input, an output is labelled with its published name in every case.
    arrayEntry(parent_->mutableState(), "publishedOutputPorts")
        .append(Value(Value::Dictionary{{"key", Value(name)},
                                        {"node", Value(key())},
                                        {"port", Value(portKey)},
                                        {"state", Value(Value::Dictionary{{"userInfo", archivedName(name)}})}}));
}

// Returns the first match as a pointer into the state, which is valid only until the published
// inputs are next changed.
const Value *QuartzPatch::infoForPublishedInputPortWithName(std::string_view name) const {
    const Value *published = state().find("publishedInputPorts");
    if (const Value::Array *entries = published ? published->array() : nullptr) {
        for (const Value &entry : *entries)
            if (const Value *key = entry.find("key"); key && key->isString() && key->toString() == name) return &entry;
    }
    return nullptr;
}

bool QuartzPatch::setPortValue(const Value &value, const std::string &portKey, const std::string &stateKey) {
    Value &state = mutableState();
    // Tested with count first, because indexing would create the missing entry. A state without
    // this dictionary is left as it was and false tells the caller to try another.
    Value::Dictionary *ports = state.dictionary()->count(stateKey) ? state[stateKey].dictionary() : nullptr;
    if (!ports) return false;
    (*ports)[portKey] = Value(Value::Dictionary{{"value", value}});
    return true;
}

void QuartzPatch::setPortValue(const Value &value, const std::string &portKey) {
    Value::Array *entries = arrayEntry(mutableState(), "publishedInputPorts").array();
    for (auto entry = entries->begin(); entry != entries->end(); ++entry) {
        const Value *key = entry->find("key");
        if (!key || !key->isString() || key->toString() != portKey) continue;
        // The entry is taken out before erase invalidates the iterator, and returns at the end of
        // the list. Setting a value therefore changes the order of the published inputs.
        Value moved = std::move(*entry);
        entries->erase(entry);
        dictionaryEntry(moved, "state")["value"] = value;
        entries->push_back(std::move(moved));
        return;
    }
    // An unpublished port goes to the first of the two dictionaries that exists, whether or not it
    // already lists the port. If neither exists, the value is not stored.
    if (!setPortValue(value, portKey, "ivarInputPortStates")) setPortValue(value, portKey, "customInputPortStates");
}

// Looks at published inputs only, so a value stored in one of the port state dictionaries is not
// found here and gives a null value.
Value QuartzPatch::portValueForKey(std::string_view portKey) const {
    const Value *entry = infoForPublishedInputPortWithName(portKey);
    const Value *entryState = entry ? entry->find("state") : nullptr;
    const Value *value = entryState ? entryState->find("value") : nullptr;
    return value ? *value : Value();
}

// Rebuilds the file form recursively on a copy, leaving the patch unchanged. A patch without
// children is written with an empty node list.
Value QuartzPatch::patchDataForFileData() const {
    Value copy = data_;
    Value::Array children;
    children.reserve(nodes_.size());
    for (const auto &child : nodes_) children.push_back(child->patchDataForFileData());
    dictionaryEntry(copy, "state")["nodes"] = Value(std::move(children));
    return copy;
}

// Searches the direct children and returns the first match, which may match by key if the child
// has no name. The patch stays owned by this one.
QuartzPatch *QuartzPatch::patchWithName(std::string_view name) const {
    for (const auto &child : nodes_)
        if (child->name() == name) return child.get();
    return nullptr;
}

// ---- QuartzComposition ----------------------------------------------------------------------

QuartzComposition::QuartzComposition() : data_(Value::Dictionary{}), root_(std::make_unique<QuartzPatch>(this, Value())) {}

// Anything but a dictionary gives an empty composition. The root patch is removed from the stored
// data because root_ now holds it; fileDataByRemovingPixelFormatSetting puts it back.
QuartzComposition::QuartzComposition(const Value &dictionary) : data_(Value::Dictionary{}) {
    if (dictionary.isDictionary()) data_ = dictionary;
    const Value *root = dictionary.find("rootPatch");
    root_ = std::make_unique<QuartzPatch>(this, root ? *root : Value());
    data_.dictionary()->erase("rootPatch");
}

// Null means that the file could not be read or holds no dictionary. A list without a root patch
// is accepted and gets an empty one.
std::unique_ptr<QuartzComposition> QuartzComposition::compositionWithFile(const std::string &path) {
    std::optional<Value> value = readPropertyListFile(path);
    if (!value || !value->isDictionary()) return nullptr;
    return std::make_unique<QuartzComposition>(*value);
}

// Alpha is fixed at 1. The components pass through single precision, so 0.1 is stored as about
// 0.1000000015.
Value QuartzComposition::quartzValueForColor(const QuartzColor &color) {
    return Value(Value::Dictionary{{"alpha", Value(1.0)},
                                   {"blue", Value(double(float(color.blue)))},
                                   {"green", Value(double(float(color.green)))},
                                   {"red", Value(double(float(color.red)))}});
}

void QuartzComposition::removePixelFormatSettingFromCollection(Value &collection) {
    if (Value::Array *items = collection.array()) {
        for (Value &item : *items) removePixelFormatSettingFromCollection(item);
    } else if (Value::Dictionary *entries = collection.dictionary()) {
        // A dictionary that had the setting is not searched any deeper; others are followed into
        // their entries.
        if (entries->erase("pixelFormat")) return;
        for (auto &entry : *entries) removePixelFormatSettingFromCollection(entry.second);
    }
}

QuartzSize QuartzComposition::viewerSize() const {
    const Value *window = data_.find("editorViewerWindow");
    const std::vector<double> numbers = numbersOf(window ? window->toString() : "");
    if (numbers.size() < 4) return {};
    // The third and fourth numbers are the size, so "10 20 640 526" gives 640 by 526; with fewer
    // than four numbers the default size is returned.
    return {numbers[2], numbers[3]};
}

void QuartzComposition::setViewerSize(QuartzSize size) {
    const Value *window = data_.find("editorViewerWindow");
    if (!window || !window->isString()) return;
    std::istringstream in(window->toString());
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    // Each number comes from a word of its own, so four numbers guarantee that indexes 2 and 3
    // exist below. Text that fails this is left unchanged, as is a composition without the entry.
    if (numbersOf(window->toString()).size() < 4) return;
    words[2] = formatF(size.width);
    // A height of 480 is stored as "526.000000". The remaining words are put back as they were,
    // separated by single spaces.
    words[3] = formatF(size.height + 46);
    std::string text;
    for (const std::string &word : words) text += (text.empty() ? "" : " ") + word;
    data_["editorViewerWindow"] = Value(text);
}

void QuartzComposition::setAspectRatio(double ratio) { data_["aspectRatio"] = Value(ratio); }

void QuartzComposition::setInputParameter(const Value &value, const std::string &name) {
    dictionaryEntry(data_, "inputParameters")[name] = value;
}

Value QuartzComposition::inputParameterForKey(std::string_view name) const {
    const Value *parameters = data_.find("inputParameters");
    const Value *value = parameters ? parameters->find(name) : nullptr;
    return value ? *value : Value();
}

// Puts the tree and the remaining entries together as XML text, and gives nothing if a step fails,
// after logging the error.
std::optional<std::string> QuartzComposition::fileDataByRemovingPixelFormatSetting(bool remove) const {
    Value file = data_;
    file["rootPatch"] = root_->patchDataForFileData();
    std::string error;
    std::optional<std::string> text = writeXMLPropertyList(file, &error);
    if (!text) {
        logMessage("Error when serializing QTZ: " + error);
        return std::nullopt;
    }
    // The text is read back even when nothing is to be removed, so text that can't be parsed is
    // reported here and not handed out. The removal then works on this parsed copy, and the
    // composition keeps its settings.
    std::optional<Value> readBack = parseXMLPropertyList(*text, &error);
    if (!readBack) {
        logMessage("Error when deserializing QTZ: " + error);
        return std::nullopt;
    }
    if (!remove) return text;
    removePixelFormatSettingFromCollection(*readBack);
    text = writeXMLPropertyList(*readBack, &error);
    if (!text) logMessage("Error when serializing QTZ: " + error);
    return text;
}

bool QuartzComposition::writeToFile(const std::string &path, bool removePixelFormatSetting) const {
    const std::optional<std::string> text = fileDataByRemovingPixelFormatSetting(removePixelFormatSetting);
    if (!text) return false;
    // The file is written from the parsed value and not from the text, so its format is up to
    // writePropertyListFile. False covers a failure in any of the steps.
    std::optional<Value> value = parseXMLPropertyList(*text);
    return value && writePropertyListFile(path, *value);
}

} // namespace zuv
