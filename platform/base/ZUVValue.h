// Value: the one dynamic value of the suite, standing in for the property-list
// objects (null, booleans, numbers, strings, data, dates, arrays and
// dictionaries). Values are plain C++ values: copies are deep, comparison is
// by content. Dictionaries keep their keys sorted, so every writer that walks
// them produces the same text for the same content.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zuv {

class ZUV_EXPORT Value {
  public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;
    using Data = std::vector<uint8_t>;
    // A point in time: the absolute time of ZUVDate.h, seconds since 2001-01-01 00:00:00 UTC.
    struct Date {
        double seconds = 0;
        bool operator==(const Date &) const = default;
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    Value(I i) : v_(static_cast<int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(const char *s) : v_(std::string(s ? s : "")) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Readers that answer the fallback when the value is of another type.
    // Numbers convert between integer and real; nothing else converts.
    bool toBool(bool fallback = false) const;
    int64_t toInteger(int64_t fallback = 0) const;
    double toReal(double fallback = 0) const;
    // The string itself, or an empty string for any other type.
    const std::string &toString() const;
    std::string toString(std::string_view fallback) const;

    // Typed access: null when the value is of another type.
    const std::string *string() const { return std::get_if<std::string>(&v_); }
    const Data *data() const { return std::get_if<Data>(&v_); }
    const Date *date() const { return std::get_if<Date>(&v_); }
    const Array *array() const { return std::get_if<Array>(&v_); }
    Array *array() { return std::get_if<Array>(&v_); }
    const Dictionary *dictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary *dictionary() { return std::get_if<Dictionary>(&v_); }

    // Dictionary lookup: null when this is no dictionary or has no such key.
    const Value *find(std::string_view key) const;
    // Dictionary slot for a key; a value of another type becomes an empty dictionary first.
    Value &operator[](std::string_view key);
    // Appends to an array; a value of another type becomes an empty array first.
    void append(Value item);
    // Items of an array or entries of a dictionary; 0 for every other type.
    size_t size() const;

    bool operator==(const Value &other) const { return v_ == other.v_; }

    static const char *typeName(Type type);

  private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dictionary> v_;
};

// Base64 (RFC 4648, with padding). Decoding skips white space and answers
// false for any other character outside the alphabet or a bad length.
ZUV_EXPORT std::string base64Encode(const uint8_t *bytes, size_t length);
ZUV_EXPORT bool base64Decode(std::string_view text, Value::Data &out);

// Dates as ISO 8601 text in UTC with whole seconds ("2009-08-13T08:30:00Z").
ZUV_EXPORT std::string formatISO8601(Value::Date date);
// Reads "YYYY-MM-DDTHH:MM:SSZ" (fractions of a second and a "+HH:MM" offset are accepted).
ZUV_EXPORT bool parseISO8601(std::string_view text, Value::Date &out);

} // namespace zuv
