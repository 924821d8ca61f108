/*
 * Holds one editable input value of a component, either as a single static value or as key frames
 * over time, and hands it to the renderer or exports it as curves. Both forms live in the stored
 * "values" list; the static one sits at the reserved time kStaticTimepoint, and the "animateable"
 * flag decides how the list is read. Edits unpack the list into a map sorted by time, change it
 * and store it back whole. Reads go through valueAtTimepoint, which picks or interpolates a value
 * for the owning component's render time. An edit of the current value records the whole former
 * list for undo, then sends the new value to the renderer.
 */
#include "apps/Ivrent/model/Attribute.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVUndoManager.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cmath>

using zuv::Value;

namespace {

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// Passes the number through single precision but keeps it in a double, so 0.1 comes out as about
// 0.100000001.
Value floatNumber(double value) { return Value(double(float(value))); }

} // namespace

// ---- creation -------------------------------------------------------------------------

Attribute::Ptr Attribute::attributeWithKey(const std::string &key, const std::string &label, int64_t type,
                                           const Value &value, ZUVManagedObjectContext &context) {
    // Null when the context does not yield an Attribute. The value is stored at the static time
    // before commonInit runs, because commonInit may read the stored values.
    auto attribute = std::dynamic_pointer_cast<Attribute>(context.insertNewObjectForEntityForName("Attribute"));
    if (!attribute) return nullptr;
    attribute->setValue(Value(key), "key");
    attribute->setValue(Value(label), "label");
    attribute->setValue(Value(type), "type");
    attribute->setValueForTimepoint(value, kStaticTimepoint);
    attribute->commonInit();
    return attribute;
}

// Derives label, position, category and type from a published port. Words in the key take
// precedence over the port's own type: a String port whose key contains "Path" becomes kFilePath,
// not kString.
Attribute::Ptr Attribute::attributeWithPortDescription(const std::string &key,
                                                       const zuv::CompositionPortDescription &port, const Value &value,
                                                       ZUVManagedObjectContext &context) {
    auto attribute = std::dynamic_pointer_cast<Attribute>(context.insertNewObjectForEntityForName("Attribute"));
    if (!attribute) return nullptr;
    std::string label = port.name;
    // "Title [2] (Text)": position 2, category Text, label "Title ".
    const size_t open = label.find('['), close = open == std::string::npos ? open : label.find(']', open);
    // Text between the brackets that does not start with a number gives position 0, since atoi
    // returns 0 for it. Without a closing bracket the position keeps its initial value.
    if (close != std::string::npos) attribute->position_ = unsigned(std::atoi(label.substr(open + 1, close - open - 1).c_str()));
    const size_t openParen = label.find('('), closeParen = openParen == std::string::npos ? openParen : label.find(')', openParen);
    if (closeParen != std::string::npos) attribute->category_ = label.substr(openParen + 1, closeParen - openParen - 1);
    // find returns npos, the largest size, when a bracket is absent, so the minimum cuts at
    // whichever bracket comes first and keeps the whole label when there is none.
    label = label.substr(0, std::min(label.find('['), label.find('(')));

    int64_t type = -1;
    // This test has to come before the one for "Font_Name", because "Rich_Font_Name" contains that
    // text too and would otherwise be taken for a plain font.
    if (contains(key, "Rich_Font_Name")) {
        label = "Rich Font";
        type = kRichFont;
    } else if (contains(key, "Font_Name")) {
        label = "Font";
        type = kFont;
    } else if (contains(key, "Path") || contains(key, "File")) {
        type = kFilePath;
    } else if (contains(key, "RTF")) {
        type = kRichText;
    } else {
        switch (port.type) {
        case zuv::CompositionPortType::Boolean: type = kBoolean; break;
        case zuv::CompositionPortType::Index:
            if (port.menuItems && !port.menuItems->empty()) {
                type = kMenuIndex;
                attribute->setValue(Value(Value::Array(port.menuItems->begin(), port.menuItems->end())),
                                    "possibleValues");
            } else {
                type = kIndex;
            }
            break;
        case zuv::CompositionPortType::Number: type = kNumber; break;
        case zuv::CompositionPortType::String: type = kString; break;
        case zuv::CompositionPortType::Color: type = kColor; break;
        case zuv::CompositionPortType::Image: type = key == "videoInput" ? kVideoInputImage : kImage; break;
        case zuv::CompositionPortType::Other: break; // keeps the model's default type
        }
    }
    attribute->setValue(Value(key), "key");
    attribute->setValue(Value(label), "label");
    if (type >= 0) attribute->setValue(Value(type), "type");
    // A video input starts with the poster image from the user defaults; the value passed in is
    // used only when no poster is set or it cannot be read as an image.
    attribute->setCurrentValue(type == kVideoInputImage ? videoInputPoster().value_or(value) : value);
    attribute->commonInit();
    return attribute;
}

std::optional<Value> Attribute::videoInputPoster() {
    std::optional<Value> poster = zuv::UserDefaults::standard().object("videoInputPosterImage");
    if (!poster) return std::nullopt;
    const std::optional<zuv::Image> image = ivrent::imageFromValue(*poster);
    if (!image) return std::nullopt;
    return ivrent::imageValue(*image);
}

// Rebuilds an attribute from the form dictionaryWithData writes. Keys absent from the data leave
// the new object's defaults in place, except "values", which is set to null. Data that is no
// dictionary gives a bare attribute on which commonInit has not run.
Attribute::Ptr Attribute::attributeWithDictionaryData(const Value &data, ZUVManagedObjectContext &context) {
    auto attribute = std::dynamic_pointer_cast<Attribute>(context.insertNewObjectForEntityForName("Attribute"));
    if (!attribute || !data.isDictionary()) return attribute;
    for (const char *key : {"key", "label", "quartzAttribute", "animateable", "permissionToChange", "type",
                            "possibleValues"})
        if (const Value *v = data.find(key)) attribute->setValue(*v, key);
    if (const Value *v = data.find("category")) attribute->category_ = v->toString();
    if (const Value *v = data.find("position")) attribute->position_ = unsigned(v->toInteger(kUnassignedPosition));
    attribute->setValue(data.find("values") ? *data.find("values") : Value(), "values");
    attribute->commonInit();
    return attribute;
}

void Attribute::commonInit() {
    // Fonts are never animated: an animated one keeps one of its values as the static value.
    if (type() != kFont || !animateable()) return;
    // The value has to be read while the attribute still counts as animated; once the flag is
    // cleared, currentValue looks only at the static time. If the render time gives nothing, the
    // earliest stored value is taken.
    Value value = currentValue();
    const auto values = timeValues();
    if (value.isNull() && !values.empty()) value = values.begin()->second;
    setPrimitiveValue(Value(false), "animateable");
    if (!value.isNull()) storeTimeValues({{float(kStaticTimepoint), value}});
}

void Attribute::awakeFromFetch() {
    ZUVManagedObject::awakeFromFetch();
    position_ = 0;
    commonInit();
}

bool Attribute::animationPossible() const {
    const std::string k = key();
    if (k == "marginX" || k == "marginY" || k == "visibleInCompositionEditor") return false;
    // The range test depends on the numeric order of the type constants: a constant added between
    // kString and kColor becomes animatable, and one outside does not.
    return type() >= kString && type() <= kColor;
}

AbstractComponent *Attribute::component() const { return dynamic_cast<AbstractComponent *>(objectForKey("component")); }

double Attribute::renderTimepoint() const {
    const AbstractComponent *owner = component();
    return owner ? owner->renderTimepoint() : 0;
}

// ---- values by time ---------------------------------------------------------------------

std::map<float, Value> Attribute::timeValues() const {
    // The map sorts by time, which the key-frame code relies on. Times are keyed in single
    // precision, so two entries that round to the same float collapse and the later one in the
    // list wins. Entries without a time are dropped.
    std::map<float, Value> values;
    const Value &stored = primitiveValueForKey("values");
    if (const Value::Array *entries = stored.array())
        for (const Value &entry : *entries) {
            const Value *time = entry.find("time");
            const Value *value = entry.find("value");
            if (time) values[float(time->toReal())] = value ? *value : Value();
        }
    return values;
}

void Attribute::storeTimeValues(const std::map<float, Value> &values) {
    Value::Array entries;
    for (const auto &[time, value] : values) {
        Value entry;
        entry["time"] = Value(double(time));
        // A null value is left out of the entry, and timeValues reads the missing key back as
        // null, so the key frame itself survives the round trip.
        if (!value.isNull()) entry["value"] = value;
        entries.push_back(std::move(entry));
    }
    setValue(Value(std::move(entries)), "values");
}

// An exact lookup with no interpolation. Null means either no entry at that time or an entry
// holding null; hasKeyframeAtTimePoint tells the two apart.
Value Attribute::valueForTimepoint(double t) const {
    const auto values = timeValues();
    auto it = values.find(float(t));
    return it == values.end() ? Value() : it->second;
}

void Attribute::setValueForTimepoint(const Value &value, double t) {
    auto values = timeValues();
    values[float(t)] = value;
    storeTimeValues(values);
}

bool Attribute::hasKeyframeAtTimePoint(double t) const { return timeValues().count(float(t)) > 0; }

// The latest key frame strictly before t. The static entry is not counted, so a result of
// kStaticTimepoint means there is none.
double Attribute::previousTimePoint(double t) const {
    double found = kStaticTimepoint;
    for (const auto &[time, value] : timeValues())
        if (double(time) < t && double(time) > kStaticTimepoint) found = std::max(found, double(time));
    return found;
}

double Attribute::nextTimePoint(double t) const {
    // 1e11 stands for "nothing found" and is turned into kStaticTimepoint on return, so callers
    // test both directions against the same value.
    double found = 1e11;
    for (const auto &[time, value] : timeValues())
        if (double(time) > t) found = std::min(found, double(time));
    return found == 1e11 ? kStaticTimepoint : found;
}

// Linear interpolation. From 10 at 2 s to 20 at 4 s the slope is 10 / 2 = 5, so 3 s gives 10 + 1 *
// 5 = 15. The two times must differ; valueAtTimepoint ensures this by passing one strictly before
// and one strictly after t.
float Attribute::interpolateFloatStartValue(float startValue, double startTime, float endValue, double endTime,
                                            double currentTime) {
    const float slope = float(double(endValue - startValue) / (endTime - startTime));
    return float(startValue + (currentTime - startTime) * slope);
}

Value Attribute::interpolateValueForStartTime(double start, double end, double t) const {
    const Value a = valueForTimepoint(start), b = valueForTimepoint(end);
    if (a.isNull() || b.isNull()) return Value();
    if (type() == kNumber)
        return Value(double(interpolateFloatStartValue(float(a.toReal()), start, float(b.toReal()), end, t)));
    if (type() == kColor) {
        const auto from = ivrent::colorFromValue(a), to = ivrent::colorFromValue(b);
        if (!from || !to) return Value();
        auto channel = [&](float x, float y) { return interpolateFloatStartValue(x, start, y, end, t); };
        return ivrent::colorValue(channel(from->red, to->red), channel(from->green, to->green),
                                  channel(from->blue, to->blue), channel(from->alpha, to->alpha));
    }
    // Types that cannot be blended hold the earlier key frame's value until the next one is
    // reached.
    return a;
}

// With key frames at 2 and 4 s, 1 s gives the value at 2, 5 s gives the value at 4, and 3 s lies
// between them and is interpolated. A key frame exactly at t is used as it is, unless it holds
// null; then its neighbours decide. An animated attribute without key frames gives null.
Value Attribute::valueAtTimepoint(double t) const {
    if (!animateable()) return valueForTimepoint(kStaticTimepoint);
    if (Value here = valueForTimepoint(t); !here.isNull()) return here;
    const double previous = previousTimePoint(t), next = nextTimePoint(t);
    if (previous == kStaticTimepoint) return next == kStaticTimepoint ? Value() : valueForTimepoint(next);
    if (next == kStaticTimepoint) return valueForTimepoint(previous);
    return interpolateValueForStartTime(previous, next, t);
}

Value Attribute::currentValue() const { return valueAtTimepoint(renderTimepoint()); }

// On an animated attribute this adds or replaces the key frame at the render time; otherwise it
// replaces the static value.
void Attribute::setCurrentValue(const Value &value) {
    const Value before = primitiveValueForKey("values");
    willChangeValueForKey("currentValue");
    {
        // The store's own record of the change is left out: undo takes the
        // key frames back whole and announces the value they give.
        const UndoSuspension quiet(*this);
        if (animateable()) {
            setValueForTimepoint(value, renderTimepoint());
            if (AbstractComponent *owner = component()) owner->attributeValueChanged(this);
        } else {
            setValueForTimepoint(value, kStaticTimepoint);
        }
    }
    // This has to follow the end of the scope above: while the suspension lives, the undo manager
    // takes no registrations and this one would be lost.
    registerValuesUndo(before);
    didChangeValueForKey("currentValue");
    if (const AbstractComponent *owner = component()) setValueOnRenderer(owner->renderer());
}

// Runs as the undo action. It records the values it replaces in turn, so undoing registers the
// matching redo.
void Attribute::restoreValues(const Value &values) {
    const Value before = primitiveValueForKey("values");
    willChangeValueForKey("currentValue");
    {
        const UndoSuspension quiet(*this);
        setValue(values, "values");
    }
    registerValuesUndo(before);
    didChangeValueForKey("currentValue");
    if (AbstractComponent *owner = component()) {
        if (animateable()) owner->attributeValueChanged(this);
        setValueOnRenderer(owner->renderer());
    }
}

void Attribute::registerValuesUndo(const Value &values) {
    ZUVManagedObjectContext *context = managedObjectContext();
    if (!context || !context->undoManager()) return;
    // The closure owns a shared pointer, so the attribute stays alive as long as the undo manager
    // keeps the action.
    auto self = std::static_pointer_cast<Attribute>(shared_from_this());
    context->undoManager()->registerUndo(this, [self, values] { self->restoreValues(values); });
}

Attribute::UndoSuspension::UndoSuspension(const Attribute &attribute) {
    // The manager is remembered so that the destructor enables the same one that was disabled
    // here, which keeps the calls paired however the scope is left. Without a context or a manager
    // both ends do nothing.
    if (ZUVManagedObjectContext *context = attribute.managedObjectContext()) manager_ = context->undoManager();
    if (manager_) manager_->disableUndoRegistration();
}

Attribute::UndoSuspension::~UndoSuspension() {
    if (manager_) manager_->enableUndoRegistration();
}

void Attribute::setAnimateable(bool animated) {
    if (animated == animateable()) return;
    // Read before the flag and the list change, since both decide the result. Switching animation
    // off at 3 s therefore keeps the value shown at 3 s as the static one and drops the key
    // frames; switching it on makes that value the first key frame.
    const Value value = currentValue();
    setValue(Value(animated), "animateable");
    setValue(Value(), "values");
    setCurrentValue(value);
    if (AbstractComponent *owner = component()) owner->attributeValueChanged(this);
    if (animated) setValue(Value(false), "permissionToChange");
}

// Shifts the origin by the owner's margin for the exported key frames: originX 100 with a marginX
// of 20 gives 80. Other keys, types other than kNumber and margins of zero or less pass the value
// through unchanged.
Value Attribute::marginAdjustedValueForTimepoint(double t) const {
    const Value value = valueAtTimepoint(t);
    const AbstractComponent *owner = component();
    if (!owner || type() != kNumber) return value;
    if (key() == "originX" && owner->marginX() > 0) return Value(double(float(value.toReal() - owner->marginX())));
    if (key() == "originY" && owner->marginY() > 0) return Value(double(float(value.toReal() - owner->marginY())));
    return value;
}

// ---- key-frame editing ----------------------------------------------------------------

void Attribute::moveValueFromTimepoint(double from, double to) {
    // Both times are rounded first, so the undo action names the same two times as the move
    // itself.
    const double a = roundedTimepoint(from), b = roundedTimepoint(to);
    if (ZUVManagedObjectContext *context = managedObjectContext(); context && context->undoManager()) {
        auto self = std::static_pointer_cast<Attribute>(shared_from_this());
        context->undoManager()->registerUndo(this, [self, a, b] { self->undoTimepointMove(a, b); });
    }
    auto values = timeValues();
    auto it = values.find(float(a));
    if (it == values.end()) return;
    // Copied before the erase, which invalidates the iterator. Erasing before inserting also keeps
    // the key frame when both times are equal. An entry already at the target time is replaced.
    Value moved = it->second;
    values.erase(it);
    values[float(b)] = moved;
    storeTimeValues(values);
    if (isTimePointSelected(a)) {
        setTimePointSelected(a, false);
        setTimePointSelected(b, true);
    }
}

// Takes the times of the original move and swaps them. The inner move registers its own inverse,
// which serves as the redo. Unlike the plain move, this one announces the change to the component
// itself.
void Attribute::undoTimepointMove(double from, double to) {
    moveValueFromTimepoint(to, from);
    if (AbstractComponent *owner = component()) owner->attributeValueChanged(this);
}

void Attribute::deleteTimepoint(double t) {
    auto values = timeValues();
    // Fetched from the store before the shortened list is written, because it may be needed below.
    const Value value = valueForTimepoint(t);
    values.erase(float(t));
    storeTimeValues(values);
    setTimePointSelected(t, false);
    // When the last key frame goes, its value becomes the static one. The flag is set directly
    // because setAnimateable would ask for the current value, which is null once the list is
    // empty.
    if (values.empty()) {
        setValue(Value(false), "animateable");
        setCurrentValue(value);
    }
}

void Attribute::deleteSelectedTimepoints() {
    // Works on a copy, since deleteTimepoint removes entries from selectedTimepoints_ while the
    // loop runs.
    const std::vector<double> selected = selectedTimepoints_;
    for (double t : selected)
        deleteTimepoint(t);
}

void Attribute::deleteAllKeyFrames() {
    if (animateable()) setAnimateable(false);
}

// Selected times are stored rounded, so the query is rounded the same way before the exact
// comparison.
bool Attribute::isTimePointSelected(double t) const {
    return std::find(selectedTimepoints_.begin(), selectedTimepoints_.end(), roundedTimepoint(t)) !=
           selectedTimepoints_.end();
}

void Attribute::setTimePointSelected(double t, bool selected) {
    const double time = roundedTimepoint(t);
    if (selected)
        selectedTimepoints_.push_back(time);
    else
        selectedTimepoints_.erase(std::remove(selectedTimepoints_.begin(), selectedTimepoints_.end(), time),
                                  selectedTimepoints_.end());
}

// ---- output ---------------------------------------------------------------------------

void Attribute::setValueOnRenderer(zuv::CompositionRenderer *renderer) const {
    // Attributes not marked as quartzAttribute have no input on the composition and are skipped.
    if (!renderer || !quartzAttribute()) return;
    const Value value = currentValue();
    const std::string k = key();
    if (type() == kFont) {
        renderer->setValue(value.find("name") ? *value.find("name") : Value(), k);
        // A font feeds two inputs: for the key "Title_Font_Name" the size goes to
        // "Title_Font_Size". The key must contain "Font_Name", or the size would land on the same
        // input as the name. A value without a size sends 0.
        renderer->setValue(floatNumber(value.find("size") ? value.find("size")->toReal() : 0),
                           zuv::replacingAll(k, "Font_Name", "Font_Size"));
    } else if (type() == kRichFont) {
        const RichFontValue richFont = RichFontValue::fromArchive(value);
        for (const auto &[inputKey, input] : richFont.renderAttributes())
            renderer->setValue(input, inputKey);
    } else {
        renderer->setValue(value, k);
    }
}

// Gives the input values by key for export. An animated attribute gives its key-frame curves under
// its key; a static one gives its plain value, which a font splits into name and size and a rich
// font replaces with its own set of keys. For the other types a null value leaves the key out.
Value Attribute::quartzValues() const {
    Value values(Value::Dictionary{});
    const std::string k = key();
    if (animateable() && animationPossible()) {
        values[k] = keyFrameInformation();
        return values;
    }
    const Value value = currentValue();
    if (type() == kFont) {
        values[k] = value.find("name") ? *value.find("name") : Value("");
        values[zuv::replacingAll(k, "Font_Name", "Font_Size")] =
            floatNumber(value.find("size") ? value.find("size")->toReal() : 0);
    } else if (type() == kRichFont) {
        return Value(RichFontValue::fromArchive(value).quartzValues());
    } else if (!value.isNull()) {
        values[k] = ivrent::quartzValueForObject(value);
    }
    return values;
}

// Builds one curve point. lc and rc are time offsets from the key frame, not absolute times: lc is
// zero or negative, rc zero or positive, and both carry the value 0.
Value Attribute::keyFrameInfoForTime(double time, const Value &value, double lc, double rc) {
    auto point = [](double t, const Value &v) {
        Value p;
        p["time"] = floatNumber(t);
        p["value"] = v;
        return p;
    };
    Value entry;
    entry["fixedControls"] = Value(true);
    entry["kf"] = point(time, value);
    entry["lc"] = point(lc, Value(0.0));
    entry["rc"] = point(rc, Value(0.0));
    return entry;
}

// Turns the key frames into curve points, in a form that depends on the type. For numbers at 2 and
// 6 s the result has points at 0, 2 and 6: the one at 0 repeats the first value, the one at 2 has
// lc (0 - 2) * 0.5 = -1 and rc (6 - 2) * 0.5 = 2, and the one at 6 has lc -2 and rc 0.
Value Attribute::keyFrameInformation() const {
    const auto values = timeValues();
    std::vector<double> times;
    for (const auto &[time, value] : values)
        times.push_back(double(time));
    Value::Array result;
    Value::Array curves[3]; // red, green and blue of a colour
    double previousTime = 0.0;
    int step = 0;
    Value previousValue = times.empty() ? Value() : ivrent::quartzValueForObject(marginAdjustedValueForTimepoint(times[0]));
    const int64_t kind = type();
    for (size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        // 0 marks the last key frame, which then gets no right-hand offset.
        const double next = i + 1 < times.size() ? times[i + 1] : 0.0;
        const Value v = ivrent::quartzValueForObject(marginAdjustedValueForTimepoint(t));
        const double rc = next > 0 ? (next - t) * 0.5 : 0;
        const double lc = previousTime != t ? (previousTime - t) * 0.5 : 0;
        if (kind == kNumber) {
            if (t > 0 && result.empty()) result.push_back(keyFrameInfoForTime(0, v, 0, 0));
            result.push_back(keyFrameInfoForTime(t, v, lc, rc));
        } else if (kind == kColor) {
            static const char *channels[3] = {"red", "green", "blue"};
            for (int c = 0; c < 3; ++c) {
                const Value channel = v.find(channels[c]) ? *v.find(channels[c]) : Value(0.0);
                // Each channel is a curve of its own and needs its own point at 0 when the first
                // key frame comes later. Alpha is not exported.
                if (t > 0 && curves[c].empty()) curves[c].push_back(keyFrameInfoForTime(0, channel, 0, 0));
                curves[c].push_back(keyFrameInfoForTime(t, channel, lc, rc));
            }
        } else if (kind == kIndex || kind == kMenuIndex) {
            // Index values must jump, not ramp, so a change gives two points at the same time. For
            // 1 at 2 s and 3 at 5 s the points are (0, 1), (2, 1), (5, 1) and (5, 3).
            // previousValue starts as the first key frame's value, so the first one never counts
            // as a change.
            if (result.empty()) result.push_back(keyFrameInfoForTime(0, v, 0, 0));
            if (v == previousValue) {
                result.push_back(keyFrameInfoForTime(t, v, 0, 0));
            } else {
                result.push_back(keyFrameInfoForTime(t, previousValue, 0, 0));
                result.push_back(keyFrameInfoForTime(t, v, 0, 0));
            }
            previousValue = v;
        } else {
            // A step function of the key frame's index into the multiplexer's values.
            if (result.empty()) result.push_back(keyFrameInfoForTime(0, Value(0.0), 0, 0));
            // Key frames at 1 and 4 s give (0, 0), (1, 0), (4, 0) and (4, 1). The numbers index
            // the list from keyFrameValuesForMultiplexer, which runs in the same time order; the
            // two must stay in step.
            if (step > 0) {
                result.push_back(keyFrameInfoForTime(t, Value(double(step - 1)), 0, 0));
                result.push_back(keyFrameInfoForTime(t, Value(double(step)), 0, 0));
            } else {
                result.push_back(keyFrameInfoForTime(t, Value(0.0), 0, 0));
            }
            ++step;
        }
        previousTime = t;
    }
    // A colour gives three lists in the order red, green, blue, where other types give one flat
    // list. Without key frames a colour also gives a plain empty list.
    if (kind == kColor && !times.empty())
        return Value(Value::Array{Value(std::move(curves[0])), Value(std::move(curves[1])), Value(std::move(curves[2]))});
    return Value(std::move(result));
}

Value Attribute::keyFrameValuesForMultiplexer() const {
    const int64_t kind = type();
    // These types carry their values in the curve itself and need no list; null says so.
    if (kind == kNumber || kind == kColor || kind == kIndex || kind == kMenuIndex) return Value();
    Value::Array list;
    for (const auto &[time, value] : timeValues())
        list.push_back(ivrent::quartzValueForObject(value));
    return Value(std::move(list));
}

// The copy form, read back by attributeWithDictionaryData. It copies the stored properties as they
// are, key frames included, and leaves out null ones. Category and position are members outside
// the stored properties, so they are added by hand.
Value Attribute::dictionaryWithData() const {
    Value data(Value::Dictionary{});
    for (const char *key : {"key", "label", "quartzAttribute", "animateable", "permissionToChange", "type",
                            "possibleValues", "values"})
        if (const Value &v = primitiveValueForKey(key); !v.isNull()) data[key] = v;
    if (!category_.empty()) data["category"] = Value(category_);
    data["position"] = Value(position_);
    return data;
}

Value Attribute::componentInfo() const {
    Value info;
    info["label"] = Value(label());
    info["key"] = Value(key());
    info["permissionToChange"] = Value(permissionToChange());
    info["animateable"] = Value(animateable());
    return info;
}

// Answers the computed keys before falling back to the stored properties. "title" is another name
// for the label, and an empty category reads as null.
Value Attribute::valueForKey(std::string_view key) const {
    if (key == "currentValue") return currentValue();
    if (key == "title") return Value(label());
    if (key == "position") return Value(position_);
    if (key == "category") return category_.empty() ? Value() : Value(category_);
    return ZUVManagedObject::valueForKey(key);
}

// Checks the shape of the stored list; null is valid and means no values. An entry may lack a
// value but not a time.
bool Attribute::validateStoredValues(const ZUVManagedObject &object, std::string *error) {
    const Value &values = object.primitiveValueForKey("values");
    if (values.isNull()) return true;
    auto fail = [&](const std::string &why) {
        if (error) *error = why;
        return false;
    };
    if (!values.isArray()) return fail("the values of an attribute are no list");
    if (values.size() > kMaximumKeyFrames) return fail("an attribute holds more key frames than the limit");
    for (const Value &entry : *values.array()) {
        const Value *time = entry.find("time");
        // Times become the keys of a sorted map, and a NaN there would break its ordering, so only
        // finite numbers pass.
        if (!time || !time->isNumber() || !std::isfinite(time->toReal()))
            return fail("a value of an attribute has no time");
    }
    return true;
}
