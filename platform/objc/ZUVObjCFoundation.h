// The Foundation classes the registry starts with, and only these:
//   NSObject        +alloc, -init, -isEqual:, -description
//   NSString        +stringWithUTF8String:, -UTF8String, -length
//   NSNumber        +numberWithInt:, +numberWithBool:, +numberWithDouble:, -intValue, -boolValue, -doubleValue
//   NSDate          +dateWithTimeIntervalSince1970:, -timeIntervalSince1970
//   NSArray         -count, -objectAtIndex:
//   NSMutableArray  +array, -addObject:
// C++ code makes and reads their objects through the classes below.
#pragma once

#include "platform/objc/ZUVObjCRuntime.h"

#include <string>
#include <vector>

namespace zuv::objc {

class Runtime;

// Registers the classes above in a registry (Runtime::shared() does it for itself).
void registerFoundationClasses(Runtime &runtime);

class ZUV_EXPORT String : public Object {
  public:
    // New strings with one reference.
    static String *create(std::string text);
    const std::string &text() const { return text_; }
    bool isEqual(const Object *other) const override;
    std::string description() const override { return text_; }

  private:
    friend void registerFoundationClasses(Runtime &runtime);
    String(Class *cls, std::string text) : Object(cls), text_(std::move(text)) {}
    std::string text_;
};

class ZUV_EXPORT Number : public Object {
  public:
    enum class Kind { Int, Bool, Double };
    static Number *create(int32_t value);
    static Number *create(bool value);
    static Number *create(double value);
    Kind kind() const { return kind_; }
    int32_t intValue() const;
    bool boolValue() const { return value_ != 0; }
    double doubleValue() const { return value_; }
    bool isEqual(const Object *other) const override;
    std::string description() const override;

  private:
    Number(Kind kind, double value);
    Number(Class *cls, Kind kind, double value) : Object(cls), kind_(kind), value_(value) {}
    friend void registerFoundationClasses(Runtime &runtime);
    Kind kind_;
    double value_;
};

class ZUV_EXPORT Date : public Object {
  public:
    static Date *create(double secondsSince1970);
    double timeIntervalSince1970() const { return seconds_; }
    bool isEqual(const Object *other) const override;

  private:
    Date(double seconds);
    Date(Class *cls, double seconds) : Object(cls), seconds_(seconds) {}
    friend void registerFoundationClasses(Runtime &runtime);
    double seconds_;
};

// NSArray and NSMutableArray: the array holds a reference to each element.
class ZUV_EXPORT Array : public Object {
  public:
    static Array *create(std::vector<Object *> elements, bool isMutable = false);
    size_t count() const { return elements_.size(); }
    Object *objectAt(size_t index) const { return index < elements_.size() ? elements_[index] : nullptr; }
    // False for an immutable array or a null object.
    bool add(Object *object);
    bool isEqual(const Object *other) const override;

  protected:
    ~Array() override;

  private:
    friend void registerFoundationClasses(Runtime &runtime);
    Array(Class *cls, std::vector<Object *> elements);
    std::vector<Object *> elements_;
};

} // namespace zuv::objc
