/*
 * Stores one value in a variant whose alternative is picked by the type number at construction and
 * does not change afterwards. Getters and setters reach it through slot, which yields null on
 * another type, so a mismatched call reads a default or does nothing. The factory functions build
 * an empty attribute of the type and then fill it through those same setters, which makes the
 * setters' rules hold at creation too. Description, ordering and port conversion are derived from
 * the stored value, flags, name and category without changing them.
 */
#include "model/ZUVProjectAttribute.h"

#include <strings.h>

#include <cstdio>

namespace {

// Position of the empty alternative in Values, directly after types 0 to 10. A new type added
// before it must move this number as well.
constexpr size_t kNoValue = 11;

// Results are cut to 63 characters, which matters for "%f": the largest double would need over
// 300. A formatting error gives an empty string.
std::string format(const char *pattern, auto... args) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, pattern, args...);
    return n < 0 ? std::string() : std::string(text);
}

// -1, 0 or 1 without regard to (ASCII) case.
int compareCaseInsensitive(const std::string &a, const std::string &b) {
    // strcasecmp promises only the sign of its result, hence the reduction to -1, 0 or 1.
    const int order = strcasecmp(a.c_str(), b.c_str());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Maps 0...1 onto 0...65535 and drops the fraction: 0.5 gives 32767.5 and is stored as 32767,
// which reads back as slightly less than 0.5.
uint16_t touchpadHalfOf(double value) {
    // The test is negated because each comparison with NaN is false; NaN would otherwise reach the
    // integer conversion, which is undefined for it.
    if (!(value > 0)) return 0; // also NaN
    if (value > 1) value = 1;
    return uint16_t(value * 65535.0);
}

} // namespace

// Sets up the invariant slot depends on: for types 0 to 10 the active alternative has the same
// number as the type, otherwise std::get would throw. The alternatives are chosen by number
// because int32_t occurs twice, for integer and button, and could not be picked by type.
ZUVProjectAttribute::ZUVProjectAttribute(ZUVProjectAttributeType type, uint32_t flags) : type_(type), flags_(flags) {
    switch (type) {
    case 0: values_.emplace<0>(); break;
    case 1: values_.emplace<1>(0); break;
    case 2: values_.emplace<2>(); break;
    case 3: values_.emplace<3>(false); break;
    case 4: values_.emplace<4>(); break;
    case 5: values_.emplace<5>(); break;
    case 6: values_.emplace<6>(); break;
    case 7: values_.emplace<7>(); break;
    case 8: values_.emplace<8>(); break;
    case 9: values_.emplace<9>(0); break;
    case 10: values_.emplace<10>(0u); break;
    // Numbers outside 0 to 10, negative ones included, are kept as the type but carry no value, so
    // setters for values have no effect on them.
    default: values_.emplace<kNoValue>(); break;
    }
}

// ---- creating ---------------------------------------------------------------------------------

ZUVProjectAttribute::Ptr ZUVProjectAttribute::attributeOfType(ZUVProjectAttributeType type, uint32_t flags) {
    return std::make_shared<ZUVProjectAttribute>(type, flags);
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::stringAttribute(std::optional<std::string> value, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeString, flags);
    a->setStringValue(std::move(value));
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::integerAttribute(int32_t value, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeInteger, flags);
    a->setIntegerValue(value);
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::doubleAttribute(double value, double minimum, double maximum,
                                                              uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeDouble, flags);
    a->setDoubleMinimumValue(minimum);
    a->setDoubleMaximumValue(maximum);
    a->setDoubleValue(value);
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::boolAttribute(bool value, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeBool, flags);
    a->setBoolValue(value);
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::indexAttribute(uint32_t index, uint32_t maximum,
                                                             std::optional<std::vector<std::string>> valueNames,
                                                             uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeIndex, flags);
    // The maximum has to come before the index. It starts at 0, and setIndexValue refuses anything
    // above it, so storing index 3 first would leave the index at 0 even with a maximum of 5.
    a->setIndexMaximumValue(maximum);
    a->setIndexValueNames(std::move(valueNames));
    a->setIndexValue(index);
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::dictionaryAttribute(zuv::Value dictionary, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeDictionary, flags);
    a->setDictionaryValue(std::move(dictionary));
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::arrayAttribute(std::optional<ZUVProjectArray> array, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeArray, flags);
    a->setArrayValue(std::move(array));
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::Ptr timecode, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeTimecode, flags);
    a->setTimecodeValue(std::move(timecode));
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::colorAttribute(std::optional<zuv::Color> color, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeColor, flags);
    a->setColorValue(color);
    return a;
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::buttonAttributeWithFlags(uint32_t flags) {
    return attributeOfType(ZUVProjectAttributeTypeButton, flags);
}

ZUVProjectAttribute::Ptr ZUVProjectAttribute::touchpadAttributeWithWithX(double x, double y, uint32_t flags) {
    auto a = attributeOfType(ZUVProjectAttributeTypeTouchpad, flags);
    a->setTouchpadXValue(x);
    a->setTouchpadYValue(y);
    return a;
}

// The copied variant would otherwise share its timecode with the source, and a change made through
// one would show in the other. Timecodes that are items of an array attribute do stay shared by
// both copies.
ZUVProjectAttribute::Ptr ZUVProjectAttribute::copy() const {
    auto a = std::make_shared<ZUVProjectAttribute>(*this);
    // Lists, dictionaries, strings and colours are copied with the value; a
    // timecode is an object of its own and is copied here.
    if (auto *timecode = a->slot<7>(); timecode && *timecode) *timecode = (*timecode)->copy();
    return a;
}

// ---- values by type ---------------------------------------------------------------------------

std::optional<std::string> ZUVProjectAttribute::stringValue() const {
    // None can mean a string attribute without a value or an attribute of another type; type()
    // tells them apart.
    const auto *v = slot<0>();
    return v ? *v : std::nullopt;
}
void ZUVProjectAttribute::setStringValue(std::optional<std::string> value) {
    if (auto *v = slot<0>()) *v = std::move(value);
}

int32_t ZUVProjectAttribute::integerValue() const {
    const auto *v = slot<1>();
    return v ? *v : 0;
}
void ZUVProjectAttribute::setIntegerValue(int32_t value) {
    if (auto *v = slot<1>()) *v = value;
}

double ZUVProjectAttribute::doubleValue() const {
    const auto *v = slot<2>();
    return v ? v->value : 0.0;
}
double ZUVProjectAttribute::doubleMinimumValue() const {
    const auto *v = slot<2>();
    return v ? v->minimum : kDoubleMinimum;
}
double ZUVProjectAttribute::doubleMaximumValue() const {
    const auto *v = slot<2>();
    return v ? v->maximum : kDoubleMaximum;
}
void ZUVProjectAttribute::setDoubleValue(double value) {
    // Stored without a check against the minimum and maximum, unlike an index.
    if (auto *v = slot<2>()) v->value = value;
}
void ZUVProjectAttribute::setDoubleMinimumValue(double value) {
    if (auto *v = slot<2>()) v->minimum = value;
}
void ZUVProjectAttribute::setDoubleMaximumValue(double value) {
    if (auto *v = slot<2>()) v->maximum = value;
}

bool ZUVProjectAttribute::boolValue() const {
    const auto *v = slot<3>();
    return v && *v;
}
void ZUVProjectAttribute::setBoolValue(bool value) {
    if (auto *v = slot<3>()) *v = value;
}

uint32_t ZUVProjectAttribute::indexValue() const {
    const auto *v = slot<4>();
    return v ? v->index : 0;
}
uint32_t ZUVProjectAttribute::indexMaximumValue() const {
    const auto *v = slot<4>();
    return v ? v->maximum : 0;
}
std::optional<std::vector<std::string>> ZUVProjectAttribute::indexValueNames() const {
    const auto *v = slot<4>();
    return v ? v->names : std::nullopt;
}
void ZUVProjectAttribute::setIndexValue(uint32_t value) {
    // The maximum itself is allowed: with a maximum of 5, index 5 is stored, while 6 leaves the
    // previous index in place.
    if (auto *v = slot<4>(); v && value <= v->maximum) v->index = value;
}
void ZUVProjectAttribute::setIndexMaximumValue(uint32_t maximum) {
    // An index already stored is not adjusted to the new maximum.
    if (auto *v = slot<4>()) v->maximum = maximum;
}
void ZUVProjectAttribute::setIndexValueNames(std::optional<std::vector<std::string>> names) {
    if (auto *v = slot<4>()) v->names = std::move(names);
}

zuv::Value ZUVProjectAttribute::dictionaryValue() const {
    const auto *v = slot<5>();
    return v ? *v : zuv::Value();
}
void ZUVProjectAttribute::setDictionaryValue(zuv::Value dictionary) {
    if (auto *v = slot<5>()) *v = std::move(dictionary);
}

std::optional<ZUVProjectArray> ZUVProjectAttribute::arrayValue() const {
    const auto *v = slot<6>();
    return v ? *v : std::nullopt;
}
void ZUVProjectAttribute::setArrayValue(std::optional<ZUVProjectArray> array) {
    if (auto *v = slot<6>()) *v = std::move(array);
}

ZUVProjectTimecode::Ptr ZUVProjectAttribute::timecodeValue() const {
    const auto *v = slot<7>();
    // Hands out the held object itself, so changing it through the pointer changes the attribute.
    // It is also null for a timecode attribute that holds none.
    return v ? *v : nullptr;
}
void ZUVProjectAttribute::setTimecodeValue(ZUVProjectTimecode::Ptr timecode) {
    if (auto *v = slot<7>()) *v = std::move(timecode);
}

std::optional<zuv::Color> ZUVProjectAttribute::colorValue() const {
    const auto *v = slot<8>();
    return v ? *v : std::nullopt;
}
void ZUVProjectAttribute::setColorValue(std::optional<zuv::Color> color) {
    if (auto *v = slot<8>()) *v = color;
}

int32_t ZUVProjectAttribute::buttonValue() const {
    const auto *v = slot<9>();
    return v ? *v : 0;
}
void ZUVProjectAttribute::setButtonValue(int32_t value) {
    if (auto *v = slot<9>()) *v = value;
}

uint32_t ZUVProjectAttribute::touchpadValue() const {
    const auto *v = slot<10>();
    return v ? *v : 0;
}
// Dividing by 65535 and not 65536 lets a full half, 0xFFFF, read back as exactly 1.0.
double ZUVProjectAttribute::touchpadXValue() const { return (touchpadValue() >> 16) / 65535.0; }
double ZUVProjectAttribute::touchpadYValue() const { return (touchpadValue() & 0xFFFF) / 65535.0; }
void ZUVProjectAttribute::setTouchpadValue(uint32_t value) {
    if (auto *v = slot<10>()) *v = value;
}
void ZUVProjectAttribute::setTouchpadHalf(double value, int shift) {
    // Clears the 16 bits at shift (16 for x, 0 for y) and leaves the other half alone: setting x
    // to 0.5 on 0x0000FFFF gives 0x7FFFFFFF. The widening to uint32_t must come before the shift,
    // since a uint16_t would be promoted to int and 0xFFFF shifted by 16 does not fit there.
    if (auto *v = slot<10>()) *v = (*v & ~(0xFFFFu << shift)) | uint32_t(touchpadHalfOf(value)) << shift;
}
void ZUVProjectAttribute::setTouchpadXValue(double x) { setTouchpadHalf(x, 16); }
void ZUVProjectAttribute::setTouchpadYValue(double y) { setTouchpadHalf(y, 0); }

// ---- other ------------------------------------------------------------------------------------

std::string ZUVProjectAttribute::description() const {
    switch (type_) {
    // A string attribute without a value gives empty text, whereas an absent timecode or colour
    // gives "(null)".
    case 0: return stringValue().value_or("");
    case 1: return format("%d", integerValue());
    case 2: return format("%f", doubleValue());
    case 3: return boolValue() ? "YES" : "NO";
    case 4: {
        // Needs no null check, as slot<4> matches whenever the type is 4. The list of names may be
        // shorter than the maximum allows, so the index is tested against its size.
        const auto *v = slot<4>();
        if (v->names && v->index < v->names->size()) return (*v->names)[v->index];
        if (v->names) return {}; // an index past the names names nothing
        return format("%u", v->index);
    }
    case 5: return "Dictionary";
    case 6: return "Array";
    case 7: return timecodeValue() ? timecodeValue()->description() : "(null)";
    case 8: return colorValue() ? colorValue()->description() : "(null)";
    case 9: return "Button";
    case 10: return format("Touchpad (%d, %d)", int(touchpadXValue()), int(touchpadYValue()));
    default: return format("<ZUVProjectAttribute type %d>", type_);
    }
}

int ZUVProjectAttribute::sortByCategory(const ZUVProjectAttribute &other) const {
    // Exactly one of the two has a category here, and the one without it sorts first. Past this
    // point both have one or neither has.
    if (category_.has_value() != other.category_.has_value()) return category_ ? 1 : -1;
    if (category_) {
        if (const int order = compareCaseInsensitive(*category_, *other.category_)) return order;
    }
    // True for input values that do not carry the flag asking for group order.
    const auto byName = [](const ZUVProjectAttribute &a) {
        return (a.flags_ & ZUVProjectAttributeFlagInput) && !(a.flags_ & ZUVProjectAttributeFlagNameOrder);
    };
    // Names decide only if both sides are ordered by name; a mixed pair falls through to the
    // groups. A missing name compares as empty text and so comes before any other.
    if (byName(*this) && byName(other)) return compareCaseInsensitive(name_.value_or(""), other.name_.value_or(""));
    // The masked bits are compared in place without shifting: 0x1000 sorts before 0x3000. Equal
    // groups give 0, which leaves the order of the two to the sorting algorithm.
    const uint32_t group = flags_ & ZUVProjectAttributeFlagOrderMask;
    const uint32_t otherGroup = other.flags_ & ZUVProjectAttributeFlagOrderMask;
    return group < otherGroup ? -1 : group > otherGroup ? 1 : 0;
}

// The plain switch matters only for doubles, indexes and timecodes; the other types give the same
// result either way. A value that is absent becomes a null zuv::Value, whatever the type.
ZUVProjectPortValue ZUVProjectAttribute::dictionaryValueForInputPort(bool plain) const {
    switch (type_) {
    case 0: {
        const auto value = stringValue();
        return value ? zuv::Value(*value) : zuv::Value();
    }
    case 1: return zuv::Value(integerValue());
    case 2: {
        if (plain) return zuv::Value(doubleValue());
        // The limits travel with the number, so the receiver gets the range along with the value.
        zuv::Value::Dictionary d;
        d["zuvDoubleValue"] = doubleValue();
        d["zuvDoubleMinimum"] = doubleMinimumValue();
        d["zuvDoubleMaximum"] = doubleMaximumValue();
        return zuv::Value(std::move(d));
    }
    case 3: return zuv::Value(boolValue());
    case 4: {
        if (plain) return zuv::Value(indexValue());
        zuv::Value::Dictionary d;
        d["zuvIndexValue"] = indexValue();
        d["zuvIndexMaximum"] = indexMaximumValue();
        // The names entry is left out when the attribute has none, so a reader of the dictionary
        // must allow for its absence.
        if (const auto names = indexValueNames()) {
            zuv::Value::Array list(names->begin(), names->end());
            d["zuvIndexValueNames"] = std::move(list);
        }
        return zuv::Value(std::move(d));
    }
    case 5: return dictionaryValue();
    case 6: {
        // arrayValue returns a copy, so moving out of it leaves the attribute's own list intact.
        if (auto array = arrayValue()) return std::move(*array);
        return zuv::Value();
    }
    case 7: {
        const auto timecode = timecodeValue();
        if (!timecode) return zuv::Value();
        if (plain) return zuv::Value(timecode->description());
        // This is the attribute's own timecode object, not a copy.
        return timecode;
    }
    case 8: {
        if (const auto color = colorValue()) return *color;
        return zuv::Value();
    }
    // Buttons, touchpads and types without a value have no port form and give null.
    default: return zuv::Value();
    }
}
