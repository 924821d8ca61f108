// ZUVProjectAttribute: one typed value of a schedule node (name, start,
// duration, colour, the input values of a graphic ...), with a flag word, an
// optional display name and an optional category.
//
// The type is fixed at creation. Each getter answers the value only on an
// attribute of its type (0, false or none otherwise), and each setter changes
// the value only on an attribute of its type.
#pragma once

#include "platform/base/ZUVColor.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef int32_t ZUVProjectAttributeType;
enum : int32_t {
    ZUVProjectAttributeTypeString = 0,
    ZUVProjectAttributeTypeInteger = 1,
    ZUVProjectAttributeTypeDouble = 2,
    ZUVProjectAttributeTypeBool = 3,
    ZUVProjectAttributeTypeIndex = 4,
    ZUVProjectAttributeTypeDictionary = 5,
    ZUVProjectAttributeTypeArray = 6,
    ZUVProjectAttributeTypeTimecode = 7,
    ZUVProjectAttributeTypeColor = 8,
    ZUVProjectAttributeTypeButton = 9,
    ZUVProjectAttributeTypeTouchpad = 10,
};

// Attribute flag bits.
enum : uint32_t {
    ZUVProjectAttributeFlagReadOnly = 0x1,
    ZUVProjectAttributeFlagInput = 0x2,  // an input value of the node's graphic or script
    ZUVProjectAttributeFlagHidden = 0x8, // not listed by the inspector
    ZUVProjectAttributeFlagSecondGroup = 0x10,
    ZUVProjectAttributeFlagGroup20 = 0x20,
    ZUVProjectAttributeFlagNameOrder = 0x40, // with 0x2: ordered by group, not by name
    ZUVProjectAttributeFlagWorkflowInput = 0x80,
    ZUVProjectAttributeFlagGroup100 = 0x100,
    ZUVProjectAttributeFlagOrderMask = 0xF000,
};

// An element of an array attribute: a number or a timecode.
using ZUVProjectArrayItem = std::variant<double, ZUVProjectTimecode::Ptr>;
using ZUVProjectArray = std::vector<ZUVProjectArrayItem>;

// What a composition's input port takes: a plain value (null for none), the
// list of an array attribute, a timecode or a colour.
using ZUVProjectPortValue = std::variant<zuv::Value, ZUVProjectArray, ZUVProjectTimecode::Ptr, zuv::Color>;

class ZUV_EXPORT ZUVProjectAttribute {
  public:
    using Ptr = std::shared_ptr<ZUVProjectAttribute>;
    static constexpr double kDoubleMinimum = -1.7976931348623157e308;
    static constexpr double kDoubleMaximum = 1.7976931348623157e308;

    // ---- creating ----------------------------------------------------------------------
    static Ptr stringAttribute(std::optional<std::string> value, uint32_t flags);
    static Ptr integerAttribute(int32_t value, uint32_t flags);
    // The value is not clamped to the range.
    static Ptr doubleAttribute(double value, double minimum, double maximum, uint32_t flags);
    static Ptr boolAttribute(bool value, uint32_t flags);
    // An index above the maximum is not stored (the index stays 0).
    static Ptr indexAttribute(uint32_t index, uint32_t maximum, std::optional<std::vector<std::string>> valueNames,
                              uint32_t flags);
    static Ptr dictionaryAttribute(zuv::Value dictionary, uint32_t flags);
    static Ptr arrayAttribute(std::optional<ZUVProjectArray> array, uint32_t flags);
    // Holds this very timecode object.
    static Ptr timecodeAttribute(ZUVProjectTimecode::Ptr timecode, uint32_t flags);
    static Ptr colorAttribute(std::optional<zuv::Color> color, uint32_t flags);
    static Ptr buttonAttributeWithFlags(uint32_t flags);
    static Ptr touchpadAttributeWithWithX(double x, double y, uint32_t flags);
    // An attribute of any type number without a value (a type read from outside).
    static Ptr attributeOfType(ZUVProjectAttributeType type, uint32_t flags);

    // A new attribute with the same type and flags and copies of name, category
    // and value (lists and dictionaries copied at their top level).
    Ptr copy() const;

    // ---- plain accessors ----------------------------------------------------------------
    ZUVProjectAttributeType type() const { return type_; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    const std::optional<std::string> &name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string> &category() const { return category_; }
    void setCategory(std::optional<std::string> category) { category_ = std::move(category); }

    // ---- values by type -------------------------------------------------------------------
    std::optional<std::string> stringValue() const;
    void setStringValue(std::optional<std::string> value);
    int32_t integerValue() const;
    void setIntegerValue(int32_t value);
    double doubleValue() const;
    double doubleMinimumValue() const; // kDoubleMinimum on another type
    double doubleMaximumValue() const; // kDoubleMaximum on another type
    void setDoubleValue(double value);
    void setDoubleMinimumValue(double value);
    void setDoubleMaximumValue(double value);
    bool boolValue() const;
    void setBoolValue(bool value);
    uint32_t indexValue() const;
    uint32_t indexMaximumValue() const;
    std::optional<std::vector<std::string>> indexValueNames() const;
    void setIndexValue(uint32_t value); // ignored above the maximum
    void setIndexMaximumValue(uint32_t maximum);
    void setIndexValueNames(std::optional<std::vector<std::string>> names);
    zuv::Value dictionaryValue() const; // null for none
    void setDictionaryValue(zuv::Value dictionary);
    std::optional<ZUVProjectArray> arrayValue() const;
    void setArrayValue(std::optional<ZUVProjectArray> array);
    ZUVProjectTimecode::Ptr timecodeValue() const;
    void setTimecodeValue(ZUVProjectTimecode::Ptr timecode);
    std::optional<zuv::Color> colorValue() const;
    void setColorValue(std::optional<zuv::Color> color);
    int32_t buttonValue() const;
    void setButtonValue(int32_t value);
    // x in the high 16 bits, y in the low 16 bits.
    uint32_t touchpadValue() const;
    double touchpadXValue() const;
    double touchpadYValue() const;
    void setTouchpadValue(uint32_t value);
    void setTouchpadXValue(double x); // clamped to 0...1
    void setTouchpadYValue(double y);

    // ---- other ----------------------------------------------------------------------------
    std::string description() const;
    // The inspector's order: without category first, then by category and, for
    // input values ordered by name, by name (both without regard to case), else
    // by the order group of the flags.
    int sortByCategory(const ZUVProjectAttribute &other) const;
    // The value as a composition's input port takes it; plain gives a bare
    // number for doubles and indexes and the text of a timecode.
    ZUVProjectPortValue dictionaryValueForInputPort(bool plain) const;

    // ---- node XML --------------------------------------------------------------------------
    // The "attribute" element of this attribute under the key; none for a
    // dictionary and a type above 10. Encoding flag 0x2 writes timecodes in SMPTE text.
    zuv::XMLNodePtr encodeToXMLWithKey(std::string_view key, uint32_t flags) const;
    // An attribute read from an "attribute" element (never fails: what is missing reads as 0 or none).
    static Ptr attributeWithXML(const zuv::XMLNode &element);

    ZUVProjectAttribute(ZUVProjectAttributeType type, uint32_t flags);

  private:
    struct DoubleValue {
        double value = 0, minimum = kDoubleMinimum, maximum = kDoubleMaximum;
    };
    struct IndexValue {
        uint32_t index = 0, maximum = 0;
        std::optional<std::vector<std::string>> names;
    };
    // One slot per type, in type order; the last holds nothing (types above 10).
    using Values = std::variant<std::optional<std::string>, int32_t, DoubleValue, bool, IndexValue, zuv::Value,
                                std::optional<ZUVProjectArray>, ZUVProjectTimecode::Ptr, std::optional<zuv::Color>,
                                int32_t, uint32_t, std::monostate>;

    template <size_t Type> auto *slot() { return type_ == int32_t(Type) ? &std::get<Type>(values_) : nullptr; }
    template <size_t Type> const auto *slot() const {
        return type_ == int32_t(Type) ? &std::get<Type>(values_) : nullptr;
    }
    void setTouchpadHalf(double value, int shift);

    ZUVProjectAttributeType type_;
    uint32_t flags_;
    std::optional<std::string> name_;
    std::optional<std::string> category_;
    Values values_;
};
