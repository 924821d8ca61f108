/*
 * Builds a graph of patches from a composition's property list and evaluates it frame by frame.
 * Loading checks the size limits first, then makes each patch through the class registry, children
 * before their macro's connections and those before its published ports; a class the registry
 * cannot make becomes a placeholder that keeps its ports but never runs. At render time the
 * renderer hands over waiting inputs, counts up a frame number and pulls: consumer patches ask
 * their inputs, which run the patches they come from at most once a frame. Changed published
 * outputs are reported to observers last.
 */
#include "platform/composition/ZUVQCComposition.h"

#include "platform/composition/ZUVCompositionSpace.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCExpression.h"
#include "platform/composition/ZUVQCImageFilters.h"
#include "platform/composition/ZUVQCPlugIn.h"
#include "platform/composition/ZUVQCRenderingPatches.h"
#include "platform/composition/ZUVQCTextPatches.h"
#include "platform/base/ZUVSystemLog.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unordered_set>

namespace zuv {
namespace {

void logLine(const std::string &text) { systemlog::log(4, "QCComposition", text); }

// Callers use the result's dictionary without another check, so a "state" of any other kind has to
// come back as null here.
const Value *stateDictionary(const Value &patch) {
    const Value *state = patch.find("state");
    return state && state->isDictionary() ? state : nullptr;
}

std::string stringIn(const Value &dictionary, std::string_view key) {
    const Value *value = dictionary.find(key);
    return value ? value->toString() : std::string();
}

// A string counts as false here; convertPortValue deals with strings itself before it asks.
bool truth(const Value &value) {
    if (value.isBool()) return value.toBool();
    if (value.isNumber()) return value.toReal() != 0;
    return false;
}

// "Unknown patch class %s", once per class in the process.
void logUnknownClass(const std::string &name) {
    // Compositions may load on several threads, so the set of logged names has its own lock. A
    // name too long for the 512 byte buffer is cut in the log line, while the set keeps it whole.
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard<std::mutex> lock(mutex);
    if (logged.insert(name).second) {
        char text[512];
        std::snprintf(text, sizeof text, "Unknown patch class %s", name.c_str());
        logLine(text);
    }
}

} // namespace

// ---- ports --------------------------------------------------------------------------------

QCPortType portTypeForClassName(std::string_view portClass) {
    // A class name not listed here, the empty one included, gives Virtual. Such a port takes any
    // value unconverted and connects to every type, so an unlisted port class never makes a
    // connection fail.
    if (portClass == "QCBooleanPort") return QCPortType::Boolean;
    if (portClass == "QCIndexPort") return QCPortType::Index;
    if (portClass == "QCNumberPort") return QCPortType::Number;
    if (portClass == "QCStringPort") return QCPortType::String;
    if (portClass == "QCColorPort") return QCPortType::Color;
    if (portClass == "QCGLImagePort" || portClass == "QCImagePort") return QCPortType::Image;
    if (portClass == "QCStructurePort") return QCPortType::Structure;
    return QCPortType::Virtual;
}

CompositionPortType compositionPortType(QCPortType type) {
    switch (type) {
    case QCPortType::Boolean: return CompositionPortType::Boolean;
    case QCPortType::Index: return CompositionPortType::Index;
    case QCPortType::Number: return CompositionPortType::Number;
    case QCPortType::String: return CompositionPortType::String;
    case QCPortType::Color: return CompositionPortType::Color;
    case QCPortType::Image: return CompositionPortType::Image;
    default: return CompositionPortType::Other;
    }
}

static bool isScalar(QCPortType type) {
    return type == QCPortType::Boolean || type == QCPortType::Index || type == QCPortType::Number ||
           type == QCPortType::String;
}

// Booleans, indexes, numbers and strings convert into one another, so a Number output may feed a
// String input. Colours, images and structures connect only to their own type or to a Virtual
// port: Image to Color is refused.
bool portTypesConnect(QCPortType source, QCPortType destination) {
    if (source == destination || source == QCPortType::Virtual || destination == QCPortType::Virtual) return true;
    return isScalar(source) && isScalar(destination);
}

// Gives the value in the form the port type stores, or null when it does not suit. Converting a
// result again to the same type gives the same value, which QCPort::setValue relies on to notice
// an unchanged value early.
Value convertPortValue(const Value &value, QCPortType type) {
    switch (type) {
    case QCPortType::Virtual: return value;
    case QCPortType::Boolean:
        // Any text but the empty one and "0" is true, so "no" is true as well.
        if (value.isString()) return Value(!value.toString().empty() && value.toString() != "0");
        return (value.isBool() || value.isNumber()) ? Value(truth(value)) : Value();
    case QCPortType::Index:
        if (value.isBool()) return Value(int64_t(value.toBool()));
        if (value.isNumber()) {
            const double number = value.toReal();
            // An index is never negative and fits 32 bits: 3.7 becomes 3, -2 becomes 0 and 1e12
            // becomes 2147483647. Infinities and NaN are sorted out first, since casting them to
            // an integer is undefined.
            return Value(int64_t(std::isfinite(number) ? std::clamp(number, 0.0, 2147483647.0) : 0.0));
        }
        // strtol reads the leading digits and ignores the rest: "12px" gives 12, "abc" gives 0,
        // and "-4" is raised to 0.
        if (value.isString()) return Value(int64_t(std::max(0L, std::strtol(value.toString().c_str(), nullptr, 10))));
        return Value();
    case QCPortType::Number:
        if (value.isBool()) return Value(value.toBool() ? 1.0 : 0.0);
        if (value.isNumber()) return Value(value.toReal());
        if (value.isString()) return Value(std::strtod(value.toString().c_str(), nullptr));
        return Value();
    case QCPortType::String:
        if (value.isString()) return value;
        if (value.isBool()) return Value(value.toBool() ? "1" : "0");
        if (value.isInteger()) return Value(std::to_string(value.toInteger()));
        if (value.isReal()) {
            char text[64];
            // %g keeps six significant digits, so 0.5 becomes "0.5" and 1234567.0 becomes
            // "1.23457e+06".
            std::snprintf(text, sizeof text, "%g", value.toReal());
            return Value(text);
        }
        return Value();
    case QCPortType::Color:
        // Alpha may be missing; without one of the three colour components the value is refused.
        return value.isDictionary() && value.find("red") && value.find("green") && value.find("blue") ? value : Value();
    case QCPortType::Image: return value.isNull() ? Value() : value;
    case QCPortType::Structure: return (value.isArray() || value.isDictionary()) ? value : Value();
    }
    return Value();
}

// The first value goes through the same conversion as later ones, so value_ holds a converted
// value from the start. The description begins with the key as its name and is replaced when a
// file publishes the port with attributes.
QCPort::QCPort(QCPatch &owner, std::string key, QCPortType type, bool output, Value value)
    : owner_(owner), key_(std::move(key)), type_(type), output_(output) {
    value_ = convertPortValue(value, type);
    description.name = key_;
}

// Returns true only when the stored value changed, and only then marks the port changed, which is
// what makes a processor patch run again. A value that does not suit the type is stored as null,
// not refused; hosts get their refusal from QCRenderer::setValue.
bool QCPort::setValue(const Value &value) {
    // The stored value is converted already and converts to itself: the same
    // value is no change, found without a converted copy.
    if (value == value_) return false;
    Value converted = convertPortValue(value, type_);
    if (converted == value_) return false;
    value_ = std::move(converted);
    changed_ = true;
    if (type_ == QCPortType::Image) {
        // Image data stands for the image it decodes to.
        image_.reset();
        // Clearing the flag lets pullPort decode the new data; it decodes each stored value once
        // at most.
        imageDecoded_ = false;
    }
    return true;
}

// An image object may be drawn into again and stay the same pointer, so its generation is compared
// too. Without that, a patch reading a picture redrawn in place would never see a change.
bool QCPort::setImage(const QCImage::Ptr &image) {
    const uint64_t generation = image ? image->generation() : 0;
    if (image == image_ && generation == imageGeneration_) return false;
    image_ = image;
    imageGeneration_ = generation;
    changed_ = true;
    return true;
}

// ---- patches ------------------------------------------------------------------------------

QCPatch::QCPatch(std::string className, Value state)
    : className_(std::move(className)), state_(state.isDictionary() ? std::move(state) : Value(Value::Dictionary{})) {
    // Every patch has this input, whatever its class. runPatch and renderSubpatches use the port
    // without a null check, and removePort refuses to take it away.
    addInput("_enable", QCPortType::Boolean, Value(true));
    // A "timebase" entry puts the patch on a time base of its own. With "external" the time is
    // read from the "_time" input; with any other text timeOf still takes the parent's time.
    if (const Value *timebase = state_.find("timebase")) {
        timeMode_ = QCTimeMode::TimeBase;
        externalTime_ = timebase->toString() == "external";
    }
    // Child patches are loaded as patches of their own, so a copy of their dictionaries in the
    // state would only hold memory.
    if (Value::Dictionary *dictionary = state_.dictionary()) dictionary->erase("nodes");
}

QCPatch::~QCPatch() = default;

namespace {

// The port of that key, made and listed when the patch has none.
template <typename PortsByKey>
QCPort &addPort(QCPatch &patch, std::vector<std::unique_ptr<QCPort>> &ports, PortsByKey &byKey,
                const std::string &key, QCPortType type, bool output, Value value) {
    // One lookup both finds an existing port and reserves the place of a new one. For a key
    // already there the given type and value are ignored and the existing port comes back as it
    // is.
    const auto [found, added] = byKey.try_emplace(key, nullptr);
    if (!added) return *found->second;
    // Ports are held by pointer, so their addresses stay the same when the list grows.
    // Connections, the key map and the patch classes keep raw pointers to them.
    ports.push_back(std::make_unique<QCPort>(patch, key, type, output, std::move(value)));
    found->second = ports.back().get();
    return *found->second;
}

template <typename PortsByKey> QCPort *portByKey(const PortsByKey &byKey, std::string_view key) {
    const auto found = byKey.find(key);
    return found == byKey.end() ? nullptr : found->second;
}

} // namespace

QCPort &QCPatch::addInput(const std::string &key, QCPortType type, Value value) {
    return addPort(*this, inputs_, inputsByKey_, key, type, false, std::move(value));
}

QCPort &QCPatch::addOutput(const std::string &key, QCPortType type, Value value) {
    return addPort(*this, outputs_, outputsByKey_, key, type, true, std::move(value));
}

namespace {

// Drops every connection that reaches a port of the patch being changed.
void disconnectPort(QCPatch &patch, const QCPort *gone) {
    auto clear = [gone](QCPatch &node) {
        for (const auto &port : node.inputs())
            if (port->source() == gone) port->setSource(nullptr);
        for (const auto &port : node.outputs())
            if (port->source() == gone) port->setSource(nullptr);
    };
    clear(patch);
    if (QCPatch *parent = patch.parent()) {
        clear(*parent);
        for (const auto &node : parent->nodes()) clear(*node);
        if (QCPatch *grand = parent->parent()) clear(*grand);
    }
}

template <typename PortsByKey>
bool removePort(QCPatch &patch, std::vector<std::unique_ptr<QCPort>> &ports, PortsByKey &byKey,
                std::string_view key) {
    // The renderer reads these two by name while it runs patches, so they cannot be removed; the
    // caller gets false, as for a key that is not there.
    if (key == "_enable" || key == "_time") return false;
    const auto keyed = byKey.find(key);
    if (keyed == byKey.end()) return false;
    QCPort *gone = keyed->second;
    disconnectPort(patch, gone);
    byKey.erase(keyed);
    ports.erase(std::find_if(ports.begin(), ports.end(), [&](const auto &port) { return port.get() == gone; }));
    return true;
}

} // namespace

bool QCPatch::removeInput(std::string_view key) { return removePort(*this, inputs_, inputsByKey_, key); }
bool QCPatch::removeOutput(std::string_view key) { return removePort(*this, outputs_, outputsByKey_, key); }

QCPort *QCPatch::inputPort(std::string_view key) const { return portByKey(inputsByKey_, key); }
QCPort *QCPatch::outputPort(std::string_view key) const { return portByKey(outputsByKey_, key); }

QCPatch *QCPatch::nodeForKey(std::string_view key) const {
    const auto found = nodesByKey_.find(key);
    return found == nodesByKey_.end() ? nullptr : found->second;
}

void QCPatch::setKey(std::string key) {
    // A patch without a parent only takes the key, and the parent lists it when it is added. Under
    // a parent the old entry is erased only if it points to this patch, so that a sibling listed
    // under the same key stays findable.
    if (parent_) {
        auto &siblings = parent_->nodesByKey_;
        if (const auto found = siblings.find(key_); found != siblings.end() && found->second == this)
            siblings.erase(found);
        siblings.emplace(key, this);
    }
    key_ = std::move(key);
}

// Numbers go up per class, so a made key is new without a search over the children.
void QCPatch::giveMadeKey(QCPatch &patch) {
    // The counter for a class starts at 0 and is read as at least 1. With "QCLogic_1" taken by a
    // key from the file, the first made key is "QCLogic_2" and the next search begins at 3.
    size_t &next = nextKeyNumber_[patch.className_];
    for (size_t n = std::max<size_t>(next, 1);; ++n) {
        std::string key = patch.className_ + "_" + std::to_string(n);
        if (!nodeForKey(key)) {
            patch.key_ = std::move(key);
            next = n + 1;
            return;
        }
    }
}

// Expects a key that no sibling has: emplace would keep the earlier entry, and the new patch could
// not be found by key. addNode and addNodes see to that before they call.
void QCPatch::adopt(std::unique_ptr<QCPatch> patch) {
    patch->parent_ = this;
    nodesByKey_.emplace(patch->key_, patch.get());
    nodes_.push_back(std::move(patch));
}

QCPatch &QCPatch::addNode(std::unique_ptr<QCPatch> patch) {
    // A missing key and a key already taken are treated alike: the new patch gets a made one, so
    // both patches can be found. The caller has to read the key back from the returned patch.
    if (patch->key_.empty() || nodeForKey(patch->key_)) giveMadeKey(*patch);
    adopt(std::move(patch));
    return *nodes_.back();
}

void QCPatch::addNodes(std::vector<std::unique_ptr<QCPatch>> children) {
    std::vector<bool> keyed(children.size());
    // All keys the children bring are claimed before any is made, so a made key cannot take one
    // that a later child states. For children with keys "", "A" and "A", the second claims "A",
    // while the first and third get made keys. The order of the children is kept, which is also
    // their drawing order.
    for (size_t i = 0; i < children.size(); ++i)
        keyed[i] = !children[i]->key_.empty() && nodesByKey_.emplace(children[i]->key_, children[i].get()).second;
    nodes_.reserve(nodes_.size() + children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        if (keyed[i]) {
            children[i]->parent_ = this;
            nodes_.push_back(std::move(children[i]));
        } else {
            // giveMadeKey looks in nodesByKey_, which by now lists every stated key, those of
            // children not yet moved over included.
            giveMadeKey(*children[i]);
            adopt(std::move(children[i]));
        }
    }
}

bool QCPatch::removeNode(std::string_view key) {
    QCPatch *const gone = nodeForKey(key);
    if (!gone) return false;
    // Ports point to their sources without owning them, so every input and published output fed by
    // the patch is cut loose before the patch is destroyed.
    auto clear = [gone](QCPatch &patch) {
        for (auto &port : patch.inputs_)
            if (port->source() && &port->source()->owner() == gone) port->setSource(nullptr);
        for (auto &port : patch.outputs_)
            if (port->source() && &port->source()->owner() == gone) port->setSource(nullptr);
    };
    clear(*this);
    for (auto &node : nodes_) clear(*node);
    nodesByKey_.erase(nodesByKey_.find(key));
    nodes_.erase(std::find_if(nodes_.begin(), nodes_.end(), [&](const auto &node) { return node.get() == gone; }));
    return true;
}

// Walked upstream from the second child through the sources of its inputs.
bool QCPatch::reaches(const QCPatch &from, const QCPatch &to) const {
    // A list of pending patches takes the place of recursion, so a long chain of children cannot
    // exhaust the stack. A patch reached along two paths is expanded once.
    std::vector<const QCPatch *> pending{&to};
    std::unordered_set<const QCPatch *> seen;
    while (!pending.empty()) {
        const QCPatch *patch = pending.back();
        pending.pop_back();
        if (patch == &from) return true;
        if (!seen.insert(patch).second) continue;
        for (const auto &port : patch->inputs_) {
            const QCPort *source = port->source();
            // A source that belongs to the macro itself is one of its published inputs. The walk
            // ends there, since the path leaves the group of siblings.
            if (source && source->owner().parent_ == this) pending.push_back(&source->owner());
        }
    }
    return false;
}

// The new connection closes a cycle when its source already depends on its destination, so the
// walk starts at the source's patch and looks upstream for the destination's. Each call may walk
// the whole macro; loading passes in a cheaper test.
bool QCPatch::canConnect(const QCPort &source, const QCPort &destination, std::string *why) const {
    return canConnect(source, destination, why,
                      [this](const QCPatch &from, const QCPatch &to) { return reaches(to, from); });
}

// The cycle test is asked last, when nothing else can refuse the connection. While loading, that
// test also records the connection as made, so asking it about a pair that is then refused for
// another reason would leave a false edge behind.
bool QCPatch::canConnect(const QCPort &source, const QCPort &destination, std::string *why,
                         const CycleTest &closesCycle) const {
    auto refuse = [why](const char *reason) {
        if (why) *why = reason;
        return false;
    };
    if (!source.isOutput() || destination.isOutput()) return refuse("a connection goes from an output to an input");
    if (source.owner().parent() != this || destination.owner().parent() != this)
        return refuse("both patches must be children of the macro");
    // An input has a single source; the earlier connection has to be removed before another can
    // take its place.
    if (destination.source()) return refuse("the input already has a connection");
    if (!portTypesConnect(source.type(), destination.type())) return refuse("the port types do not convert");
    if (&source.owner() == &destination.owner() || closesCycle(source.owner(), destination.owner()))
        return refuse("the connection would close a cycle");
    return true;
}

bool QCPatch::connect(QCPort &source, QCPort &destination, std::string *why) {
    if (!canConnect(source, destination, why)) return false;
    destination.setSource(&source);
    // The input counts as changed even if the new source happens to hold an equal value, so the
    // patch runs again at the next frame that reaches it.
    destination.setChanged(true);
    return true;
}

// A patch class without work of its own keeps its outputs as they are and reports success.
bool QCPatch::execute(double) { return true; }

// ---- built-in classes ---------------------------------------------------------------------

namespace {

class MacroPatch : public QCPatch {
  public:
    MacroPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        // Only a patch marked as a macro gets its child nodes, connections and published ports
        // loaded.
        markMacro();
        setModes(QCExecutionMode::Consumer, timeMode());
        if (timeMode() == QCTimeMode::TimeBase) addInput("_time", QCPortType::Number, Value(0.0));
    }
    // A plain macro draws nothing of its own: its patches answer for it.
    bool drawsBothFieldsAlike() const override { return true; }
};

// Stands in for a class that cannot be run here. It keeps the values the file gives and takes
// connections on any port, so the graph around it still loads; runPatch brings its inputs up to
// date but returns before execute, and its outputs keep the value they have.
class PlaceholderPatch : public QCPatch {
  public:
    PlaceholderPatch(const std::string &name, Value state) : QCPatch(name, std::move(state)) {
        markPlaceholder();
        setModes(QCExecutionMode::Provider, timeMode());
        for (const char *portStates : {"ivarInputPortStates", "customInputPortStates"}) {
            const Value *ports = this->state().find(portStates);
            if (!ports || !ports->dictionary()) continue;
            for (const auto &[key, entry] : *ports->dictionary()) {
                const Value *value = entry.find("value");
                // Virtual, because the file gives a value but no type for the port. addInput
                // ignores the value when the key is already there, hence the setValue that
                // follows.
                QCPort &port = addInput(key, QCPortType::Virtual, value ? *value : Value());
                if (value) port.setValue(*value); // a key in both lists takes the later list's value
            }
        }
    }
    // Makes the port on first mention and returns the same one afterwards, so several connections
    // can share an output.
    QCPort &inputNamed(const std::string &key) { return addInput(key, QCPortType::Virtual); }
    QCPort &outputNamed(const std::string &key) { return addOutput(key, QCPortType::Virtual); }

  protected:
    bool execute(double) override { return true; }
};

// Port types of a splitter's or multiplexer's "portClass" (virtual without one).
QCPortType stateType(const QCPatch &patch) { return portTypeForClassName(stringIn(patch.state(), "portClass")); }

class SplitterPatch : public QCPatch {
  public:
    SplitterPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        // Both ports take the same type, so the value passes through without a second conversion.
        in_ = &addInput("input", stateType(*this));
        out_ = &addOutput("output", stateType(*this));
    }

  protected:
    bool execute(double) override {
        out_->setValue(in_->value());
        // The image is handed on after the value, because setValue drops the port's image when
        // image data changes. The other order would lose the picture.
        if (out_->type() == QCPortType::Image) out_->setImage(in_->image());
        return true;
    }
    QCPort *in_, *out_;
};

class MultiplexerPatch : public QCPatch {
  public:
    static constexpr int64_t kMaximumInputs = 1024;
    MultiplexerPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        index_ = &addInput("inputIndex", QCPortType::Index, Value(0));
        const Value *count = this->state().find("inputCount");
        // Two inputs when the file states no count; otherwise the count is kept between 1 and
        // 1024. A negative or huge number in a file so makes neither an empty list, which execute
        // could not index, nor millions of ports.
        const int64_t inputs = std::clamp<int64_t>(count ? count->toInteger(2) : 2, 1, kMaximumInputs);
        for (int64_t i = 0; i < inputs; ++i) sources_.push_back(&addInput("source_" + std::to_string(i), stateType(*this)));
        out_ = &addOutput("output", stateType(*this));
    }

  protected:
    bool execute(double) override {
        // An index past the end picks the last source: index 7 with three inputs gives "source_2".
        // The cast to size_t relies on the Index conversion, which stores no negative number.
        const size_t index = std::min<size_t>(size_t(index_->value().toInteger()), sources_.size() - 1);
        out_->setValue(sources_[index]->value());
        if (out_->type() == QCPortType::Image) out_->setImage(sources_[index]->image());
        return true;
    }
    QCPort *index_, *out_;
    std::vector<QCPort *> sources_;
};

class LogicPatch : public QCPatch {
  public:
    LogicPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        a_ = &addInput("inputValue1", QCPortType::Boolean, Value(false));
        b_ = &addInput("inputValue2", QCPortType::Boolean, Value(false));
        out_ = &addOutput("outputResult", QCPortType::Boolean, Value(false));
    }

  protected:
    // "operation": 0 AND (the default), 1 OR, 2 XOR, 3 NOT (of the first input), 4 NAND, 5 NOR.
    bool execute(double) override {
        const bool a = a_->value().toBool(), b = b_->value().toBool();
        const Value *operation = state().find("operation");
        bool result = a && b;
        // An operation number outside 1 to 5 keeps the AND computed above.
        switch (operation ? operation->toInteger() : 0) {
        case 1: result = a || b; break;
        case 2: result = a != b; break;
        case 3: result = !a; break;
        case 4: result = !(a && b); break;
        case 5: result = !(a || b); break;
        default: break;
        }
        out_->setValue(Value(result));
        return true;
    }
    QCPort *a_, *b_, *out_;
};

class TimePatch : public QCPatch {
  public:
    TimePatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        // On a time base, so it runs in each frame that pulls it although no input of it changes.
        setModes(QCExecutionMode::Provider, QCTimeMode::TimeBase);
        out_ = &addOutput("outputTime", QCPortType::Number, Value(0.0));
    }

  protected:
    bool execute(double time) override {
        out_->setValue(Value(time));
        return true;
    }
    QCPort *out_;
};

class ExpressionPatch : public QCPatch {
  public:
    ExpressionPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        const std::string text = stringIn(this->state(), "expression");
        std::string error;
        // A text that does not parse leaves expression_ null. The patch is still made, without
        // variable inputs and with a result of 0, so the rest of the composition loads. The logged
        // text is cut at 200 characters.
        expression_ = QCMathExpression::parse(text, &error);
        if (!expression_) logLine("Bad expression \"" + text.substr(0, 200) + "\": " + error);
        if (expression_)
            for (const std::string &variable : expression_->variables())
                variables_.push_back(&addInput(variable, QCPortType::Number, Value(0.0)));
        out_ = &addOutput("outputResult", QCPortType::Number, Value(0.0));
    }
    // Its result follows its inputs alone.
    bool drawsBothFieldsAlike() const override { return true; }

  protected:
    bool execute(double) override {
        if (!expression_) {
            out_->setValue(Value(0.0));
            return true;
        }
        std::vector<double> values;
        values.reserve(variables_.size());
        // The values go in the order of expression_->variables(), which is the order in which the
        // constructor made the inputs; evaluate tells them apart by position alone.
        for (QCPort *port : variables_) values.push_back(port->value().toReal());
        const double result = expression_->evaluate(values);
        // A division by zero or an overflow gives 0 here, so no infinity or NaN reaches the
        // patches that follow.
        out_->setValue(Value(std::isfinite(result) ? result : 0.0));
        return true;
    }
    std::unique_ptr<QCMathExpression> expression_;
    std::vector<QCPort *> variables_;
    QCPort *out_;
};

class ColorFromComponentsPatch : public QCPatch {
  public:
    ColorFromComponentsPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        // The colour starts out as opaque black: the three components default to 0 and alpha to 1.
        red_ = &addInput("inputRed", QCPortType::Number, Value(0.0));
        green_ = &addInput("inputGreen", QCPortType::Number, Value(0.0));
        blue_ = &addInput("inputBlue", QCPortType::Number, Value(0.0));
        alpha_ = &addInput("inputAlpha", QCPortType::Number, Value(1.0));
        // The component inputs under their numbered names, as the designer's exports connect them.
        for (int i = 0; i < 3; ++i) numbered_[i] = &addInput("input" + std::to_string(i + 1), QCPortType::Number, Value(0.0));
        out_ = &addOutput("outputColor", QCPortType::Color);
    }

  protected:
    bool execute(double) override {
        // Each component is held between 0 and 1, so 1.5 gives 1 and -0.2 gives 0. A numbered
        // input that has a value but no connection is ignored, and the named one counts.
        auto unit = [](const QCPort *port) { return std::clamp(port->value().toReal(), 0.0, 1.0); };
        // A connected numbered input stands for its component.
        auto component = [&](QCPort *named, int i) { return numbered_[i]->source() ? numbered_[i] : named; };
        out_->setValue(Value(Value::Dictionary{{"red", Value(unit(component(red_, 0)))},
                                               {"green", Value(unit(component(green_, 1)))},
                                               {"blue", Value(unit(component(blue_, 2)))},
                                               {"alpha", Value(unit(alpha_))}}));
        return true;
    }
    QCPort *red_, *green_, *blue_, *alpha_, *out_;
    QCPort *numbered_[3] = {};
};

// One curve of a time line: key frames with their left and right control
// points as offsets, joined by cubic Béziers; two key frames at one time make a step.
struct Curve {
    struct Key {
        double time, value, leftTime, leftValue, rightTime, rightValue;
    };
    std::vector<Key> keys;

    // A missing control point, a missing entry and a value that is no number all read as 0, which
    // for a control point means no offset from its key frame.
    static double number(const Value *point, const char *key) {
        const Value *value = point ? point->find(key) : nullptr;
        return value && value->isNumber() ? value->toReal() : 0.0;
    }

    explicit Curve(const Value &keyFrames) {
        if (const Value::Array *frames = keyFrames.array()) {
            for (const Value &frame : *frames) {
                const Value *kf = frame.find("kf");
                // An entry without its key frame dictionary is passed over; the curve goes on with
                // the others.
                if (!kf) continue;
                const Value *lc = frame.find("lc");
                const Value *rc = frame.find("rc");
                keys.push_back({number(kf, "time"), number(kf, "value"), number(lc, "time"), number(lc, "value"),
                                number(rc, "time"), number(rc, "value")});
            }
        }
        // The sort is stable so that two key frames at one time keep their file order. That order
        // decides a step: with values 3 and then 8 at time 1, the curve arrives at 3 and goes on
        // from 8.
        std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.time < b.time; });
    }

    double valueAt(double t) const {
        if (keys.empty()) return 0;
        // Outside the key frames the curve is flat: the first value before them, the last value
        // from the last one on. Without key frames it is 0.
        if (t < keys.front().time) return keys.front().value;
        // The last key frame at or before t; a later one at the same time wins (the step).
        size_t i = 0;
        while (i + 1 < keys.size() && keys[i + 1].time <= t) ++i;
        if (i + 1 >= keys.size()) return keys.back().value;
        // Here a.time <= t < b.time holds, so the segment has a length above zero and the bounds
        // of the clamps below are in order.
        const Key &a = keys[i];
        const Key &b = keys[i + 1];
        // Bézier from a through a+rc and b+lc to b; the control times are
        // kept inside the segment so the curve is a function of time.
        const double x0 = a.time, x3 = b.time;
        const double x1 = std::clamp(a.time + a.rightTime, x0, x3), x2 = std::clamp(b.time + b.leftTime, x0, x3);
        const double y0 = a.value, y1 = a.value + a.rightValue, y2 = b.value + b.leftValue, y3 = b.value;
        auto bezier = [](double p0, double p1, double p2, double p3, double s) {
            const double r = 1 - s;
            return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
        };
        // Finds by bisection the parameter at which the time curve reaches t; 60 halvings narrow
        // it to about the precision of a double. Without control offsets the result is a straight
        // line: key frames (0, 0) and (1, 10) give 2.5 at t = 0.25, because time and value then
        // follow the same polynomial.
        double low = 0, high = 1;
        for (int step = 0; step < 60; ++step) {
            const double mid = (low + high) / 2;
            if (bezier(x0, x1, x2, x3, mid) < t) low = mid;
            else high = mid;
        }
        return bezier(y0, y1, y2, y3, (low + high) / 2);
    }
};

class TimeLinePatch : public QCPatch {
  public:
    static constexpr size_t kMaximumCurves = 4096;
    TimeLinePatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        setModes(QCExecutionMode::Processor, QCTimeMode::TimeBase);
        const Value *outer = this->state().find("timeLines");
        const Value *lines = outer ? outer->find("timeLines") : nullptr;
        if (const Value::Array *entries = lines ? lines->array() : nullptr) {
            // Each usable entry gives one output named after its port number, such as "output_3".
            // An entry without a numeric "portNumber" or without "keyFrames" is skipped, and 4096
            // curves are the most a file can ask for.
            for (const Value &entry : *entries) {
                if (curves_.size() >= kMaximumCurves) break;
                const Value *number = entry.find("portNumber");
                const Value *frames = entry.find("keyFrames");
                if (!number || !number->isNumber() || !frames) continue;
                const std::string key = "output_" + std::to_string(number->toInteger());
                // When two entries state one port number the first wins; a second curve would
                // write over its output in every frame.
                if (outputPort(key)) continue;
                curves_.emplace_back(Curve(*frames), &addOutput(key, QCPortType::Number, Value(0.0)));
            }
        }
    }

  protected:
    bool execute(double time) override {
        for (auto &[curve, port] : curves_) port->setValue(Value(curve.valueAt(time)));
        return true;
    }
    std::vector<std::pair<Curve, QCPort *>> curves_;
};

template <typename P>
QCPatchClassInfo builtIn(const char *name, const char *displayName, QCExecutionMode execution, QCTimeMode time) {
    // The factory holds its own copy of the name as a string, since it may run long after the
    // call. One patch type can so serve several classes, as PlaceholderPatch does for two of them
    // below.
    return {name, displayName, execution, time, [name = std::string(name)](const Value &state) -> std::unique_ptr<QCPatch> {
                return std::make_unique<P>(name, state);
            }};
}

} // namespace

// ---- registry -----------------------------------------------------------------------------

QCPatchRegistry::QCPatchRegistry() {
    using E = QCExecutionMode;
    using T = QCTimeMode;
    // registerClass replaces an entry of the same name, so a class registered by the calls at the
    // end of this constructor would win over one of the same name listed here.
    registerClass(builtIn<MacroPatch>("QCPatch", "Macro Patch", E::Consumer, T::None));
    registerClass(builtIn<SplitterPatch>("QCSplitter", "Splitter", E::Processor, T::None));
    registerClass(builtIn<MultiplexerPatch>("QCMultiplexer", "Multiplexer", E::Processor, T::None));
    registerClass(builtIn<ExpressionPatch>("QCExpression", "Mathematical Expression", E::Processor, T::None));
    registerClass(builtIn<LogicPatch>("QCLogic", "Logic", E::Processor, T::None));
    registerClass(builtIn<TimePatch>("QCTime", "Patch Time", E::Provider, T::TimeBase));
    registerClass(builtIn<ColorFromComponentsPatch>("QCColorFromComponents", "RGB Color", E::Processor, T::None));
    registerClass(builtIn<TimeLinePatch>("QCTimeLine", "Timeline", E::Processor, T::TimeBase));
    registerClass(builtIn<PlaceholderPatch>("QCJavaScript", "JavaScript", E::Processor, T::None));
    registerClass(builtIn<PlaceholderPatch>("QCIterator", "Iterator", E::Consumer, T::None));
    registerRenderingPatches(*this);
    registerImageFilterPatch(*this);
    registerTextPatches(*this);
}

QCPatchRegistry &QCPatchRegistry::shared() {
    // The registry is completely built before the plug-ins load. Loading them from its constructor
    // would run their registration while this static is still being initialised, and a call back
    // into shared() from there would wait on itself.
    static QCPatchRegistry registry;
    // The plug-in bundles register with the registry they are handed, never through this call.
    static std::once_flag plugIns;
    std::call_once(plugIns, [] { loadStandardPlugIns(registry); });
    return registry;
}

void QCPatchRegistry::registerClass(QCPatchClassInfo info) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The name is copied out first, because info is moved in the statement that needs it as a key.
    std::string name = info.name;
    classes_[name] = std::move(info);
}

// Keeps the class already registered and returns false when the name is taken, where registerClass
// would replace it.
bool QCPatchRegistry::registerClassIfNew(QCPatchClassInfo info) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string name = info.name;
    return classes_.emplace(std::move(name), std::move(info)).second;
}

// Returns a copy, so the lock is free again when makePatch calls the factory. A factory may then
// ask the registry itself, and a class replaced meanwhile does no harm to the copy in use.
std::optional<QCPatchClassInfo> QCPatchRegistry::infoForClass(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = classes_.find(name);
    if (found == classes_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> QCPatchRegistry::displayNameForClass(std::string_view name) const {
    const auto info = infoForClass(name);
    return info ? std::optional<std::string>(info->displayName) : std::nullopt;
}

std::unique_ptr<QCPatch> QCPatchRegistry::makePatch(std::string_view name, const Value &state) const {
    const auto info = infoForClass(name);
    // Null for a name that is not registered; the callers in this file then make a placeholder.
    if (!info || !info->factory) return nullptr;
    std::unique_ptr<QCPatch> patch = info->factory(state);
    // Asked of the finished patch and not of the class entry, because the time mode may come from
    // the file's state or be set in the patch's constructor.
    if (patch && patch->timeMode_ == QCTimeMode::TimeBase && !patch->inputPort("_time"))
        patch->addInput("_time", QCPortType::Number, Value(0.0));
    return patch;
}

std::unique_ptr<QCPatch> QCPatchRegistry::makePlaceholder(const std::string &name, Value state) {
    std::unique_ptr<QCPatch> patch = std::make_unique<PlaceholderPatch>(name, std::move(state));
    // The base constructor may have found a "timebase" in the state, so a placeholder needs the
    // same "_time" input that makePatch gives.
    if (patch->timeMode_ == QCTimeMode::TimeBase) patch->addInput("_time", QCPortType::Number, Value(0.0));
    return patch;
}

// ---- composition --------------------------------------------------------------------------

QCComposition::~QCComposition() = default;

QCComposition::Ptr QCComposition::compositionWithFile(const std::string &path, std::string *error) {
    std::optional<Value> value = readPropertyListFile(path, error);
    // loadable has to pass before loaded runs: load uses the dictionary and its "rootPatch"
    // without checking them again.
    if (!value || !loadable(*value, error)) return nullptr;
    Ptr composition = loaded(std::move(*value), error);
    if (composition) composition->path_ = path;
    return composition;
}

QCComposition::Ptr QCComposition::compositionWithData(const Value::Data &data, std::string *error) {
    std::optional<Value> value =
        parsePropertyList(std::string_view(reinterpret_cast<const char *>(data.data()), data.size()), error);
    if (!value || !loadable(*value, error)) return nullptr;
    return loaded(std::move(*value), error); // the parsed file is the composition's own
}

QCComposition::Ptr QCComposition::compositionWithDictionary(const Value &dictionary, std::string *error) {
    // Checked before the copy: a file past the limits costs no more than its check.
    if (!loadable(dictionary, error)) return nullptr;
    return loaded(dictionary, error);
}

// A composition that fails part of the way is destroyed here with the patches made so far; the
// caller gets null and the error text.
QCComposition::Ptr QCComposition::loaded(Value dictionary, std::string *error) {
    Ptr composition(new QCComposition);
    if (!composition->load(std::move(dictionary), error)) return nullptr;
    return composition;
}

// Looks at the shape and size of the file without making a patch, so a file that is refused leaves
// nothing behind.
bool QCComposition::loadable(const Value &dictionary, std::string *error) {
    auto refuse = [error](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    if (!dictionary.isDictionary()) return refuse("the property list holds no dictionary");
    const Value *root = dictionary.find("rootPatch");
    if (!root || !root->isDictionary()) return refuse("the composition has no root patch");
    return withinLimits(*root, error);
}

bool QCComposition::load(Value file, std::string *error) {
    // The file object takes the dictionary over, and loading reads from its copy. The root pointer
    // below points into file_, not into the argument, which is moved from by now.
    file_ = CompositionFile::compositionWithDictionary(std::move(file));
    const Value &dictionary = file_->dictionary();
    const Value *root = dictionary.find("rootPatch");
    name_ = stringIn(dictionary, "name");
    root_ = loadPatch(*root, 0, error);
    if (!root_) return false;
    // The values the file gives its published inputs when it is loaded.
    if (const Value *parameters = dictionary.find("inputParameters"); parameters && parameters->dictionary())
        for (const auto &[key, value] : *parameters->dictionary())
            if (QCPort *port = root_->inputPort(key)) port->setValue(value);
    return true;
}

namespace {

// Counts the patch dictionaries and connections under a patch, stopping as soon as either is over its limit.
void countGraph(const Value &patch, int depth, size_t &patches, size_t &connections) {
    // Stops below the permitted nesting depth, so that a very deep file cannot exhaust the stack
    // in this check; loadPatch refuses macros nested that deep.
    const Value *state = stateDictionary(patch);
    if (!state || depth > QCComposition::kMaximumMacroDepth) return;
    if (const Value *named = state->find("connections"); named && named->dictionary())
        connections += named->dictionary()->size();
    const Value *nodes = state->find("nodes");
    const Value::Array *children = nodes ? nodes->array() : nullptr;
    if (!children) return;
    for (const Value &child : *children) {
        // Asked before each child, so a file with far too many patches costs little more than the
        // limit.
        if (patches > QCComposition::kMaximumNodes || connections > QCComposition::kMaximumConnections) return;
        if (!child.isDictionary()) continue;
        ++patches;
        countGraph(child, depth + 1, patches, connections);
    }
}

// The state without its child patches, which load on their own.
Value stateWithoutNodes(const Value *state) {
    // Copies entry by entry around "nodes". Copying the state first and erasing the children
    // afterwards would copy the subtree again at each level of nesting. The source is already
    // sorted, so each entry goes in at the end.
    Value::Dictionary copy;
    if (state)
        for (const auto &[key, value] : *state->dictionary())
            if (key != "nodes") copy.emplace_hint(copy.end(), key, value);
    return Value(std::move(copy));
}

} // namespace

// The limits are checked on the file before any patch is made.
bool QCComposition::withinLimits(const Value &root, std::string *error) {
    // Counting starts at 1 for the root, which countGraph does not count itself.
    size_t patches = 1, connections = 0;
    countGraph(root, 0, patches, connections);
    if (patches > kMaximumNodes) {
        if (error) *error = "more than " + std::to_string(kMaximumNodes) + " patches";
        return false;
    }
    if (connections > kMaximumConnections) {
        if (error) *error = "more than " + std::to_string(kMaximumConnections) + " connections";
        return false;
    }
    return true;
}

std::unique_ptr<QCPatch> QCComposition::loadPatch(const Value &dictionary, int depth, std::string *error) {
    if (depth > kMaximumMacroDepth) {
        if (error) *error = "macros nest deeper than " + std::to_string(kMaximumMacroDepth);
        return nullptr;
    }
    // Counted again while loading, over all levels together, so the limit holds for the patches
    // really made.
    if (++nodeCount_ > kMaximumNodes) {
        if (error) *error = "more than " + std::to_string(kMaximumNodes) + " patches";
        return nullptr;
    }
    std::string className = stringIn(dictionary, "class");
    // For a plug-in patch "class" only says that it is one; the class to look up in the registry
    // is the identifier.
    if (className == "QCPlugInPatch" && dictionary.find("identifier")) className = stringIn(dictionary, "identifier");
    const Value *found = stateDictionary(dictionary);
    // found still points into the file and is used for the children below, while state is the copy
    // without them that the patch is made from.
    Value state = stateWithoutNodes(found);
    std::unique_ptr<QCPatch> patch = QCPatchRegistry::shared().makePatch(className, state);
    if (!patch) {
        unknownClasses_.insert(className);
        logUnknownClass(className);
        // The state is moved away here, so nothing after this may read it for a placeholder. The
        // port states below are skipped for placeholders, and connections and published ports load
        // for macros only.
        patch = QCPatchRegistry::makePlaceholder(className, std::move(state));
    }
    // The patch has no parent yet, so this only stores the key. addNodes settles duplicates once
    // all siblings are loaded.
    patch->setKey(stringIn(dictionary, "key"));

    // Port states the file gives (a placeholder made its ports with them).
    for (const char *portStates : {"ivarInputPortStates", "customInputPortStates"}) {
        const Value *ports = patch->isPlaceholder() ? nullptr : state.find(portStates);
        if (!ports || !ports->dictionary()) continue;
        for (const auto &[key, entry] : *ports->dictionary()) {
            const Value *value = entry.find("value");
            // A key the patch has no input for is ignored, and so is an entry without a value,
            // which leaves the port at its class's default.
            if (QCPort *port = patch->inputPort(key); port && value) port->setValue(*value);
        }
    }

    const Value *nodes = found ? found->find("nodes") : nullptr;
    if (const Value::Array *children = nodes ? nodes->array() : nullptr) {
        if (!patch->isMacro()) {
            if (!children->empty())
                logLine("Patch " + patch->key() + " of class " + className + " holds nodes it does not run");
        } else {
            std::vector<std::unique_ptr<QCPatch>> loaded;
            loaded.reserve(children->size());
            for (const Value &child : *children) {
                if (!child.isDictionary()) continue;
                std::unique_ptr<QCPatch> node = loadPatch(child, depth + 1, error);
                // A child that fails ends the whole load; error already holds the reason. A child
                // of an unknown class is no failure, as it comes back as a placeholder.
                if (!node) return nullptr;
                loaded.push_back(std::move(node));
            }
            // Added together, so that keys made for some children avoid the keys stated by the
            // others.
            patch->addNodes(std::move(loaded));
        }
    }
    if (patch->isMacro()) {
        // The order matters. The children are complete, so the ports a child macro publishes exist
        // and can be connected. Connections come before published inputs, because loadPublished
        // drops an input that already has a source.
        loadConnections(*patch, state);
        loadPublished(*patch, state, false);
        loadPublished(*patch, state, true);
    }
    // loadConnections has no return value; it reports too many connections by leaving the count
    // above the limit, and that becomes an error here.
    if (connectionCount_ > kMaximumConnections) {
        if (error) *error = "more than " + std::to_string(kMaximumConnections) + " connections";
        return nullptr;
    }
    return patch;
}

namespace {

// A port of a child by key; placeholders make the port a file names.
QCPort *childPort(QCPatch &node, const std::string &key, bool output) {
    QCPort *port = output ? node.outputPort(key) : node.inputPort(key);
    // For an ordinary patch a port it does not have stays null, and the caller drops the
    // connection. Only a placeholder grows ports on demand, and the cast holds because this file
    // marks only PlaceholderPatch objects as placeholders.
    if (port || !node.isPlaceholder()) return port;
    auto &placeholder = static_cast<PlaceholderPatch &>(node);
    return output ? &placeholder.outputNamed(key) : &placeholder.inputNamed(key);
}

} // namespace

namespace {

// The strongly connected components of a graph of children (Tarjan's, without
// recursion): children in different components have no path back to each other.
std::vector<size_t> componentsOf(const std::vector<std::vector<size_t>> &next) {
    constexpr size_t kUnvisited = SIZE_MAX;
    const size_t count = next.size();
    // low is the earliest visit number a child is known to reach among those still on the stack. A
    // component number of kUnvisited means the child is not assigned yet.
    std::vector<size_t> order(count, kUnvisited), low(count), component(count, kUnvisited), stack;
    std::vector<std::pair<size_t, size_t>> walk; // child, next edge to follow
    size_t visited = 0, components = 0;
    for (size_t root = 0; root < count; ++root) {
        if (order[root] != kUnvisited) continue;
        walk.emplace_back(root, 0);
        while (!walk.empty()) {
            auto &[child, edge] = walk.back();
            // True on the first look at a child only, as the edge counter moves on in the same
            // pass. A child without edges stays at 0, but it is finished and taken off before it
            // could be looked at again.
            if (edge == 0) {
                order[child] = low[child] = visited++;
                stack.push_back(child);
            }
            if (edge < next[child].size()) {
                // emplace_back may move the walk's storage and leave child and edge dangling, so
                // the edge is counted up first and nothing touches the two names between the push
                // and the next pass.
                const size_t to = next[child][edge++];
                if (order[to] == kUnvisited) walk.emplace_back(to, 0);
                else if (component[to] == kUnvisited) low[child] = std::min(low[child], order[to]);
                continue;
            }
            // No member reaches anything visited earlier, so this child and all above it on the
            // stack form one component. For edges 0 to 1, 1 to 0 and 1 to 2, child 2 is closed
            // first as component 0, then 1 and 0 together as component 1.
            if (low[child] == order[child]) {
                size_t member;
                do {
                    member = stack.back();
                    stack.pop_back();
                    component[member] = components;
                } while (member != child);
                ++components;
            }
            // Copied before the pop, because child refers to the entry being removed. The parent
            // on the walk takes over the lowest number its child reached.
            const size_t finishedLow = low[child];
            walk.pop_back();
            if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], finishedLow);
        }
    }
    return component;
}

// Finds the connections that would close a cycle as they come, in time
// O(m^1.5) for m connections (the two-way search of Bender, Fineman, Gilbert
// and Tarjan for sparse graphs). Every child has a level that no connection
// goes down; a connection against the levels searches back from its source
// over at most `step` connections of the source's level, then forward from
// its destination over those whose level it raises.
class CycleGuard {
  public:
    CycleGuard(size_t children, size_t connections)
        : level_(children, 1), sameLevelSources_(children), destinations_(children), seen_(children, 0),
          step_(std::max<size_t>(1, size_t(std::sqrt(double(connections))))) {}

    // Adds the connection from v to w unless it would close a cycle (false then).
    bool add(size_t v, size_t w) {
        // Takes children by index. A pair that is refused is not recorded as a connection, but
        // levels raised while looking stay raised; they remain valid for the connections already
        // there.
        if (v == w) return false;
        // Since no connection goes down a level, nothing at w's higher level can lead back to v,
        // and no search is needed.
        if (level_[v] < level_[w]) return record(v, w);
        // Back from v over its level: w among what reaches v is a cycle.
        ++search_;
        // Marks carry the number of the search, so they need no clearing between calls.
        seen_[v] = search_;
        std::vector<size_t> pending{v};
        size_t walked = 0;
        bool whole = true;
        while (!pending.empty() && whole) {
            const size_t x = pending.back();
            pending.pop_back();
            for (const size_t u : sameLevelSources_[x]) {
                if (u == w) return false;
                // The backward search stops after step_ connections. Giving up is no answer yet:
                // whole turns false, w goes above v's level, and the forward search decides.
                if (++walked >= step_) {
                    whole = false;
                    break;
                }
                if (seen_[u] != search_) {
                    seen_[u] = search_;
                    pending.push_back(u);
                }
            }
        }
        // The search saw everything that reaches v on its level and did not meet w. As w is on
        // that level too, it cannot reach v, and the levels stay as they are.
        if (whole && level_[w] == level_[v]) return record(v, w);
        // w goes up a level (past v's when the search stopped early), and
        // what it reaches with it; reaching v, or what reaches v, is a cycle.
        // The search goes on to its end even so: the levels it raised must
        // hold for every connection before the next one comes.
        raise(w, whole ? level_[v] : level_[v] + 1);
        // Take three children with connections 0 to 1, 1 to 2 and 2 to 0, and step_ 1. The first
        // is recorded at level 1; the second stops its search early and lifts child 2 to level 2.
        // The third lifts child 0 to 2, which lifts child 1, whose connection leads to child 2:
        // that is v, so the connection is refused.
        bool cycle = false;
        pending.assign(1, w);
        while (!pending.empty()) {
            const size_t x = pending.back();
            pending.pop_back();
            for (const size_t y : destinations_[x]) {
                cycle = cycle || y == v || seen_[y] == search_;
                if (level_[y] == level_[x]) {
                    // x has come up to y's level, so their connection is now one inside a level,
                    // and later backward searches must find it from y.
                    sameLevelSources_[y].push_back(x);
                } else if (level_[y] < level_[x]) {
                    raise(y, level_[x]);
                    sameLevelSources_[y].push_back(x);
                    pending.push_back(y);
                }
            }
        }
        return !cycle && record(v, w);
    }

  private:
    bool record(size_t v, size_t w) {
        destinations_[v].push_back(w);
        // Only connections within one level are listed backwards; this keeps the backward search
        // on the source's level.
        if (level_[v] == level_[w]) sameLevelSources_[w].push_back(v);
        return true;
    }
    void raise(size_t x, size_t level) {
        // The listed sources belong to the level x is leaving. None of them is on the new one
        // until the forward search raises it and lists it again.
        level_[x] = level;
        sameLevelSources_[x].clear();
    }

    std::vector<size_t> level_;
    std::vector<std::vector<size_t>> sameLevelSources_; // of the connections into a child from its level
    std::vector<std::vector<size_t>> destinations_;     // of every connection out of a child
    std::vector<uint32_t> seen_;                        // the backward search that saw a child
    uint32_t search_ = 0;
    size_t step_;
};

} // namespace

void QCComposition::loadConnections(QCPatch &macro, const Value &state) {
    const Value *connections = state.find("connections");
    if (!connections || !connections->dictionary()) return;
    // In the order of their numbers, so that the same file drops the same connections.
    struct Stated {
        long long number;
        const std::pair<const std::string, Value> *entry;
        QCPort *out = nullptr, *in = nullptr;
    };
    std::vector<Stated> ordered;
    for (const auto &entry : *connections->dictionary()) {
        const std::string &name = entry.first;
        const size_t underscore = name.rfind('_');
        // The number after the last underscore: "connection_12" gives 12, so it comes after
        // "connection_2", which sorting by text would put later. A name without an underscore
        // counts as 0, and equal numbers keep the dictionary's order.
        const long long number = underscore == std::string::npos ? 0 : std::strtoll(name.c_str() + underscore + 1, nullptr, 10);
        ordered.push_back({number, &entry});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.number < b.number; });
    const size_t room = connectionCount_ < kMaximumConnections ? kMaximumConnections - connectionCount_ : 0;
    if (ordered.size() > room) {
        // One past the limit is the signal for loadPatch to fail. No connection of this macro is
        // made, so the work below is never done for a list that is too long.
        connectionCount_ = kMaximumConnections + 1;
        return;
    }
    connectionCount_ += ordered.size();

    // The ports each connection names, and the components of the graph of all
    // connections that might be made: a connection between two components
    // cannot close a cycle, so only those inside one are walked.
    std::unordered_map<const QCPatch *, size_t> index;
    index.reserve(macro.nodes().size());
    // The children's positions serve as graph nodes in componentsOf and in the guard. The index
    // must cover all children, as the at() calls below expect.
    for (const auto &node : macro.nodes()) index.emplace(node.get(), index.size());
    std::vector<std::vector<size_t>> next(index.size());
    for (Stated &stated : ordered) {
        const Value &connection = stated.entry->second;
        QCPatch *source = macro.nodeForKey(stringIn(connection, "sourceNode"));
        QCPatch *destination = macro.nodeForKey(stringIn(connection, "destinationNode"));
        stated.out = source ? childPort(*source, stringIn(connection, "sourcePort"), true) : nullptr;
        stated.in = destination ? childPort(*destination, stringIn(connection, "destinationPort"), false) : nullptr;
        // Connections refused further down, such as a second one into the same input, are in this
        // graph too. Extra edges can only join components, which costs a search but never hides a
        // cycle.
        if (stated.out && stated.in && portTypesConnect(stated.out->type(), stated.in->type()))
            next[index.at(source)].push_back(index.at(destination));
    }
    const std::vector<size_t> components = componentsOf(next);
    // Only connections inside a component can close a cycle.
    CycleGuard guard(index.size(), ordered.size());
    // Passed to canConnect in place of its walk. Calling it records the pair in the guard, so it
    // has to be called once per connection, in the order in which the connections are made.
    const QCPatch::CycleTest closesCycle = [&](const QCPatch &from, const QCPatch &to) {
        const size_t a = index.at(&from), b = index.at(&to);
        return components[a] == components[b] && !guard.add(a, b);
    };

    for (const Stated &stated : ordered) {
        std::string why = "a node or port is missing";
        // The text in why is replaced by canConnect when it refuses, so the log line names the
        // real reason; it keeps the first one when a node or port was not found.
        if (stated.out && stated.in && macro.canConnect(*stated.out, *stated.in, &why, closesCycle)) {
            stated.in->setSource(stated.out);
            stated.in->setChanged(true);
            continue;
        }
        const Value &connection = stated.entry->second;
        // A connection that cannot be made is counted and logged, and the rest of the file still
        // loads.
        ++dropped_;
        logLine("Dropped connection " + stated.entry->first + " in " + macro.key() + " (" +
                stringIn(connection, "sourceNode") + "." + stringIn(connection, "sourcePort") + " -> " +
                stringIn(connection, "destinationNode") + "." + stringIn(connection, "destinationPort") + "): " + why);
    }
}

void QCComposition::loadPublished(QCPatch &macro, const Value &state, bool outputs) {
    const Value *published = state.find(outputs ? "publishedOutputPorts" : "publishedInputPorts");
    const Value::Array *entries = published ? published->array() : nullptr;
    if (!entries) return;
    // The macro's port keys, so that a name published twice is found without a walk over its ports.
    std::unordered_set<std::string> taken;
    // Includes "_enable", and "_time" where the macro has it, so an entry published under one of
    // those names is dropped and cannot take over the macro's own port.
    for (const auto &port : outputs ? macro.outputs() : macro.inputs()) taken.insert(port->key());
    for (const Value &entry : *entries) {
        const std::string name = stringIn(entry, "key"), nodeKey = stringIn(entry, "node"), portKey = stringIn(entry, "port");
        QCPatch *node = macro.nodeForKey(nodeKey);
        QCPort *port = node ? childPort(*node, portKey, outputs) : nullptr;
        // An inner input with a source is fed by a connection or published already; publishing it
        // would cut that source off. An inner output may be published and connected at once.
        if (!port || name.empty() || taken.count(name) || (!outputs && port->source())) {
            ++dropped_;
            logLine("Dropped published port " + name + " of " + macro.key() + " (" + nodeKey + "." + portKey + ")");
            continue;
        }
        taken.insert(name);
        // The macro's port takes the type and present value of the inner one, so it starts with
        // the inner patch's default until the file states something else.
        QCPort &upper = outputs ? macro.addOutput(name, port->type(), port->value())
                                : macro.addInput(name, port->type(), port->value());
        // Data flows upwards for outputs, where the macro's port reads the child's, and downwards
        // for inputs, where the child's port reads the macro's.
        if (outputs) upper.setSource(port);
        else port->setSource(&upper);
        // The port's attributes and the value the file states.
        Value fileEntry = entry;
        if (!outputs) {
            const Value *entryState = entry.find("state");
            if (const Value *value = entryState ? entryState->find("value") : nullptr) upper.setValue(*value);
        }
        // Wraps this one entry and its node as a small composition of its own, so that name, range
        // and menu are read by the same code that describes a file which is not run.
        Value rootLike(Value::Dictionary{{"rootPatch", Value(Value::Dictionary{
            {"state", Value(Value::Dictionary{{"publishedInputPorts", Value(Value::Array{fileEntry})},
                                              {"nodes", Value(Value::Array{Value(Value::Dictionary{
                                                  {"key", Value(nodeKey)},
                                                  {"state", node->state()}})})}})}})}});
        if (CompositionFile::Ptr file = CompositionFile::compositionWithDictionary(std::move(rootLike)))
            if (auto description = file->attributesForInputKey(name)) upper.description = *description;
        // A port whose file states no value has the kind of the patch's port.
        if (upper.description.type == CompositionPortType::Other) upper.description.type = compositionPortType(port->type());
    }
}

std::vector<std::string> QCComposition::inputKeys() const {
    std::vector<std::string> keys;
    // The two control inputs are the runtime's own and are not shown to hosts. QCRenderer builds
    // its input table from this list, so its setValue refuses both names.
    for (const auto &port : root_->inputs())
        if (port->key() != "_enable" && port->key() != "_time") keys.push_back(port->key());
    return keys;
}

std::vector<std::string> QCComposition::outputKeys() const {
    std::vector<std::string> keys;
    for (const auto &port : root_->outputs()) keys.push_back(port->key());
    return keys;
}

std::optional<CompositionPortDescription> QCComposition::attributesForInputKey(std::string_view key) const {
    if (key == "_enable" || key == "_time") return std::nullopt;
    const QCPort *port = root_->inputPort(key);
    return port ? std::optional<CompositionPortDescription>(port->description) : std::nullopt;
}

std::optional<CompositionPortDescription> QCComposition::attributesForOutputKey(std::string_view key) const {
    const QCPort *port = root_->outputPort(key);
    return port ? std::optional<CompositionPortDescription>(port->description) : std::nullopt;
}

// ---- renderer -----------------------------------------------------------------------------

const Value QCRenderer::kNoArguments;

// Starts the patches first and copies the port values afterwards, so values set in a patch's start
// are included. From then on hosts read and write these tables under mutex_ and need not touch
// ports that the rendering thread is using.
QCRenderer::QCRenderer(QCComposition::Ptr composition, std::shared_ptr<GLContext> context,
                       const Value::Dictionary &userInfo)
    : composition_(std::move(composition)), context_(std::move(context)), userInfo_(userInfo) {
    changedOutputs_.reserve(composition_->rootPatch().outputs().size());
    start(composition_->rootPatch());
    for (const std::string &key : composition_->inputKeys())
        inputValues_[key] = composition_->rootPatch().inputPort(key)->value();
    for (const auto &port : composition_->rootPatch().outputs()) outputValues_[port->key()] = port->value();
}

QCRenderer::~QCRenderer() {
    if (!context_) {
        stop(composition_->rootPatch());
        return;
    }
    // The patches' GL objects go on the context they were made on.
    GLContext::Lock lock(*context_);
    stop(composition_->rootPatch());
    // Let go while the context is still locked: if this is the last reference, the patches and the
    // GL objects they hold are destroyed here. Left to the member destructors, that would happen
    // after the lock is gone.
    composition_.reset();
}

// Parents start before their children, and stop goes the other way round, so a child can rely on
// its macro from its start to its stop.
void QCRenderer::start(QCPatch &patch) {
    patch.started_ = false;
    patch.renderer_ = this;
    patch.context_ = context_.get();
    patch.start();
    // Marks all inputs as changed, so the first frame runs each patch it reaches even if the
    // values are left from an earlier renderer.
    for (auto &port : patch.inputs_) port->setChanged(true);
    for (auto &child : patch.nodes_) start(*child);
}

void QCRenderer::stop(QCPatch &patch) {
    for (auto &child : patch.nodes_) stop(*child);
    patch.stop();
    // Another renderer may have started the same patch since; its pointer is left alone.
    if (patch.renderer_ == this) patch.renderer_ = nullptr;
}

Value::Dictionary QCRenderer::userInfo() const {
    std::lock_guard<std::mutex> lock(userInfoMutex_);
    return userInfo_;
}

Value QCRenderer::userInfoValue(std::string_view key) const {
    std::lock_guard<std::mutex> lock(userInfoMutex_);
    const auto found = userInfo_.find(key);
    return found == userInfo_.end() ? Value() : found->second;
}

void QCRenderer::setUserInfoValue(const Value &value, const std::string &key) {
    std::lock_guard<std::mutex> lock(userInfoMutex_);
    // Null removes the entry, so a key with a null value and a missing key look the same to
    // readers.
    if (value.isNull()) userInfo_.erase(key);
    else userInfo_[key] = value;
}

std::string QCRenderer::compositionPath() const {
    const Value file = userInfoValue(kCompositionUserInfoFileKey);
    if (file.isString() && !file.toString().empty()) {
        std::string path = file.toString();
        if (path.starts_with("file://")) path.erase(0, 7);
        return path;
    }
    return composition_->path();
}

std::vector<std::string> QCRenderer::inputKeys() const { return composition_->inputKeys(); }
std::vector<std::string> QCRenderer::outputKeys() const { return composition_->outputKeys(); }

bool QCRenderer::setValue(const Value &value, const std::string &inputKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto current = inputValues_.find(inputKey);
    if (current == inputValues_.end()) return false;
    // The port's type never changes, so it can be read here without the rendering thread.
    const QCPort *port = composition_->rootPatch().inputPort(inputKey);
    Value converted = convertPortValue(value, port->type());
    // A value that does not suit the port is refused and the old one kept: a dictionary for a
    // Number input gives false. Null itself is accepted and empties the input.
    if (converted.isNull() && !value.isNull()) return false;
    // The value the input has (or takes at the next frame): nothing to hand over.
    if (current->second == converted) return true;
    // The port is not touched here. The value waits for renderAtTime, and several values set
    // between two frames leave only the last, while valueForInputKey gives the new one at once.
    pendingInputs_[inputKey] = converted;
    current->second = std::move(converted);
    return true;
}

Value QCRenderer::valueForInputKey(const std::string &key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = inputValues_.find(key);
    return found == inputValues_.end() ? Value() : found->second;
}

Value QCRenderer::valueForOutputKey(const std::string &key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = outputValues_.find(key);
    if (found != outputValues_.end()) return found->second;
    // An input's value is given for a key that no output has, so where both have the key the
    // output wins.
    const auto input = inputValues_.find(key);
    return input == inputValues_.end() ? Value() : input->second;
}

std::unique_ptr<QCPatch> QCRenderer::makePatch(const std::string &className) const {
    std::unique_ptr<QCPatch> patch = QCPatchRegistry::shared().makePatch(className, Value(Value::Dictionary{}));
    if (!patch) patch = QCPatchRegistry::makePlaceholder(className, Value(Value::Dictionary{}));
    return patch;
}

double QCRenderer::timeOf(QCPatch &patch) {
    if (patch.timeFrame_ == frame_) return patch.time_;
    // Marked before the time is worked out, so an external time that depends on this patch itself
    // ends at its last known time and does not recurse for ever.
    patch.timeFrame_ = frame_;
    double time = renderTime_;
    if (patch.externalTime_) {
        if (QCPort *port = patch.inputPort("_time")) {
            pullPort(*port);
            time = port->value().toReal();
        }
    } else if (patch.parent_) {
        // Without a time of its own a patch takes its macro's, up to the root, which has the time
        // of the frame.
        time = timeOf(*patch.parent_);
    }
    patch.time_ = time;
    return time;
}

// Brings a port up to date for this frame: an output runs its patch (a
// macro's published output passes on its child's), an input pulls its source.
void QCRenderer::pullPort(QCPort &port) {
    // The pull side of the evaluation: pullPort and runPatch call each other upstream until they
    // meet a patch that has already run in this frame or has no connected inputs.
    QCPatch &owner = port.owner();
    if (port.isOutput()) {
        if (!owner.isMacro()) runPatch(owner);
        // A macro's own output (an image it renders into) is brought up to date by rendering it.
        else if (!port.source() && owner.parent_) renderSubpatches(owner);
    }
    if (QCPort *source = port.source()) {
        pullPort(*source);
        // Value first and image second: setValue throws the image away when the data changes, and
        // setImage then puts the source's picture in place.
        port.setValue(source->value());
        if (port.type() == QCPortType::Image) port.setImage(source->image());
    } else if (port.type() == QCPortType::Image && !port.imageDecoded_) {
        decodeImageValue(port);
    }
}

// Image data a file or a host gave the port, decoded once within the context's limits.
void QCRenderer::decodeImageValue(QCPort &port) {
    // Set before the attempt, so data that does not decode is tried once and not in every frame;
    // QCPort::setValue clears it for new data.
    port.imageDecoded_ = true;
    if (!context_ || !port.value().isData()) return;
    const Value::Data &data = *port.value().data();
    QCImageLimits limits;
    limits.maximumSide = context_->maxTextureSize();
    port.setImage(imageFromData(data.data(), data.size(), limits,
                                "port " + port.key() + " of " + port.owner().key()));
}

void QCRenderer::checkGLError(const QCPatch &patch) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    char text[96];
    std::snprintf(text, sizeof text, "OpenGL error 0x%04X", unsigned(error));
    logLine(std::string(text) + " in patch " + patch.key() + " (" + patch.className() + ")");
    // GL may hold several error flags. They are all read out, so that none left over is blamed on
    // the patch checked next.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void QCRenderer::runPatch(QCPatch &patch) {
    if (patch.frame_ == frame_) return;
    // Marked before the inputs are pulled. An output feeding several inputs runs its patch once,
    // and a loop in the graph ends at the second visit.
    patch.frame_ = frame_;
    // Chains longer than this are cut, so that a long chain cannot exhaust the stack.
    if (depth_ >= kMaximumPullDepth) {
        // The patch where the chain is cut keeps its old outputs for this frame. It is logged once
        // per renderer, not in each frame.
        if (!depthLogged_) logLine("Patch chain deeper than " + std::to_string(kMaximumPullDepth) + ": cut at " + patch.key());
        depthLogged_ = true;
        return;
    }
    struct Depth {
        // Counts down again on every way out of the function, the early returns below included.
        int &depth;
        explicit Depth(int &d) : depth(++d) {}
        ~Depth() { --depth; }
    } guard(depth_);
    bool changed = !patch.started_ || patch.due_;
    patch.due_ = false;
    for (auto &port : patch.inputs_) {
        // All inputs are pulled before "_enable" is read, since that input may be connected too.
        // The patches feeding a switched-off patch therefore still run.
        pullPort(*port);
        changed = changed || port->changed();
    }
    // A switched-off patch keeps its last outputs. Its changed marks are not cleared on this way
    // out, so a change made meanwhile still makes it run once it is on again.
    if (!patch.inputPort("_enable")->value().toBool() || patch.isPlaceholder()) return;
    if (patch.usesGL() && !context_) return;
    patch.context_ = context_.get();
    const bool timeBased = patch.timeMode_ == QCTimeMode::TimeBase;
    // A processor's result depends on its inputs, so with none changed the outputs of the earlier
    // run stand. Consumers and providers run in each frame that reaches them, as do patches on a
    // time base.
    if (patch.executionMode_ == QCExecutionMode::Processor && !changed && !timeBased) return;
    const double time = timeOf(patch);
    for (auto &port : patch.inputs_) {
        // execute can still see which inputs changed for this run, while the marks themselves are
        // free for changes that come during it.
        port->executionChanged_ = port->changed();
        port->setChanged(false);
    }
    patch.started_ = true;
    patch.lastTime_ = time;
    ++patch.executions_;
    // What execute returns is not looked at; a patch that fails leaves its outputs as they are and
    // the frame goes on.
    patch.execute(time);
    if (context_ && patch.usesGL()) checkGLError(patch);
}

// A child macro, once a frame: its inputs feed its children, its time comes with them.
void QCRenderer::renderSubpatches(QCPatch &macro) {
    // A macro may be reached in the drawing order and also through one of its own outputs, as
    // pullPort does. The frame mark makes the first of the two do the work.
    if (macro.frame_ == frame_) return;
    macro.frame_ = frame_;
    for (auto &port : macro.inputs_) pullPort(*port);
    if (!macro.inputPort("_enable")->value().toBool()) return;
    if (macro.usesGL() && !context_) return;
    macro.context_ = context_.get();
    const double time = timeOf(macro);
    const bool render = macro.beginSubpatches(time);
    if (context_ && macro.usesGL()) checkGLError(macro);
    // A macro can decide in beginSubpatches that its children are not drawn in this frame;
    // endSubpatches is then not called either.
    if (!render) return;
    renderMacro(macro);
    macro.endSubpatches();
    if (context_ && macro.usesGL()) checkGLError(macro);
}

void QCRenderer::renderMacro(QCPatch &macro) {
    // Children run in the order of the list, so later ones draw over earlier ones. Processors and
    // providers are not started from here; they run when something pulls them.
    for (auto &child : macro.nodes_) {
        if (child->isMacro()) {
            renderSubpatches(*child);
        } else if (child->executionMode_ == QCExecutionMode::Consumer) {
            runPatch(*child);
        } else if (child->timeMode_ == QCTimeMode::Idle && child->frame_ != frame_) {
            const double time = timeOf(*child);
            // An idle patch says when it next wants to run; no time, or one still ahead, leaves it
            // alone. due_ stands in for a changed input, without which runPatch would skip a
            // processor.
            const std::optional<double> due = child->executionTimeForTime(time);
            if (due && *due <= time) {
                child->due_ = true;
                runPatch(*child);
            }
        }
    }
}

bool QCRenderer::renderAtTime(double time, const Value &arguments) {
    // The pointer is valid during this call only, and the guard below clears it on every way out,
    // an exception included.
    arguments_ = &arguments;
    struct Clear {
        const Value *&arguments;
        ~Clear() { arguments = nullptr; }
    } clear{arguments_};
    std::map<std::string, Value> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping keeps the lock short: a host setting values does not wait for the drawing, and
        // what it sets from now on goes into the next frame.
        pending.swap(pendingInputs_);
    }
    QCPatch &root = composition_->rootPatch();
    for (const auto &[key, value] : pending)
        if (QCPort *port = root.inputPort(key)) port->setValue(value);
    if (context_) {
        // The built-ins draw with the fixed function on texture unit 0.
        GLint program = 0;
        // The program in use is not among the attributes CompositionSpace saves, so it is read
        // here and put back by hand after the drawing.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glUseProgram(0);
        CompositionSpace space;
        glActiveTexture(GL_TEXTURE0);
        // The state the built-ins start from; the space restores the caller's.
        static constexpr GLenum kOff[] = {GL_LIGHTING, GL_CULL_FACE,  GL_ALPHA_TEST,         GL_BLEND,
                                          GL_DEPTH_TEST, GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE, GL_STENCIL_TEST};
        for (GLenum capability : kOff)
            glDisable(capability);
        evaluate(time);
        glUseProgram(GLuint(program));
    } else {
        evaluate(time);
    }
    // Outputs are compared in place, so that a frame that changes none copies nothing.
    changedOutputs_.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &port : root.outputs_) {
            auto stored = outputValues_.find(port->key());
            if (stored == outputValues_.end()) stored = outputValues_.emplace(port->key(), Value()).first;
            if (stored->second == port->value()) continue;
            stored->second = port->value();
            changedOutputs_.push_back(port.get());
        }
    }
    // Called without mutex_, so an observer may read values or set inputs on this renderer; it
    // would lock itself out otherwise. The new values are already stored and can be read from
    // valueForOutputKey.
    for (QCPort *port : changedOutputs_) outputChanged(port->key(), port->value());
    return true;
}

namespace {

// Whether any patch that can run in the macro, its macros' patches included, answers yes.
template <typename Ask> bool anyPatch(const QCPatch &macro, const Ask &ask) {
    for (const auto &child : macro.nodes()) {
        // A placeholder never executes, so what it would answer has no effect on the frame.
        if (child->isPlaceholder()) continue;
        if (ask(*child) || (child->isMacro() && anyPatch(*child, ask))) return true;
    }
    return false;
}

} // namespace

bool QCRenderer::usesDepthOrStencil() const {
    // Without a context the patches that use GL are skipped, so no buffer is needed.
    return context_ != nullptr &&
           anyPatch(composition_->rootPatch(), [](const QCPatch &patch) { return patch.usesDepthOrStencil(); });
}

bool QCRenderer::drawsBothFieldsAlike() const {
    const QCPatch &root = composition_->rootPatch();
    // One patch that says no is enough, at any depth. Patches switched off count as well, because
    // "_enable" may change from one frame to the next.
    return root.drawsBothFieldsAlike() &&
           !anyPatch(root, [](const QCPatch &patch) { return !patch.drawsBothFieldsAlike(); });
}

void QCRenderer::evaluate(double time) {
    QCPatch &root = composition_->rootPatch();
    // The new number makes all earlier frame marks stale, so each patch may run again and each
    // time is worked out anew. It has to change before anything is pulled.
    ++frame_;
    renderTime_ = time;
    renderMacro(root);
    // Published outputs are pulled even when no consumer uses them, for the host may be reading
    // them. Patches that already ran for the drawing are not run again.
    for (auto &port : root.outputs_) pullPort(*port);
}

QCImage::Ptr QCRenderer::imageForOutputKey(const std::string &key) const {
    // Gives the picture the port got at the last frame and evaluates nothing; null for an unknown
    // key and for an output without an image.
    const QCPort *port = composition_->rootPatch().outputPort(key);
    return port ? port->image() : nullptr;
}

std::optional<Image> QCRenderer::snapshot() const {
    if (!context_) return std::nullopt;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return std::nullopt;
    // Four bytes a pixel with no padding between rows; the factors are widened to size_t before
    // they are multiplied, so a large viewport does not overflow an int.
    std::vector<uint8_t> scratch(size_t(viewport[2]) * 4 * size_t(viewport[3]));
    return readFramebufferUpright(viewport[0], viewport[1], viewport[2], viewport[3], scratch.data(),
                                  size_t(viewport[2]) * 4);
}

} // namespace zuv
