/*
 * Implements strings, numbers, dates and arrays that C++ code and callers of registered selectors
 * share. The registration function fills a runtime with handlers that read their arguments through
 * untyped pointers, call the C++ object and copy the answer back. The create functions look their
 * classes up by name in the shared runtime, so the classes must be registered there first. They
 * hand the caller one reference, while the class methods that make objects, other than alloc,
 * return them autoreleased.
 */
#include "platform/objc/ZUVObjCFoundation.h"

#include <cmath>
#include <cstring>

namespace zuv::objc {

namespace {

// Each slot points to the storage of one argument. Index 0 is the first one after the receiver and
// selector. T must have the size that the method's type string declares, because that many bytes
// are copied.
template <typename T> T argument(void *const *arguments, unsigned index) {
    T value;
    std::memcpy(&value, arguments[index], sizeof value);
    return value;
}
// A null result pointer means the answer is dropped. The type of the value decides how many bytes
// are written, which is why the handlers cast to uint8_t or uint64_t to match their type strings.
template <typename T> void answer(void *result, const T &value) {
    if (result) std::memcpy(result, &value, sizeof value);
}

Class *foundationClass(const char *name) {
    return Runtime::shared().classNamed(name);
}

} // namespace

// ---- C++ side ---------------------------------------------------------------------------------

String *String::create(std::string text) {
    // Looked up once, on the first call, and kept for later strings.
    static Class *const cls = foundationClass("NSString");
    return new String(cls, std::move(text));
}

bool String::isEqual(const Object *other) const {
    // The cast gives null for a null pointer or another kind of object, so both compare unequal.
    // The text is compared byte by byte.
    auto *s = dynamic_cast<const String *>(other);
    return s && s->text_ == text_;
}

Number::Number(Kind kind, double value) : Number(foundationClass("NSNumber"), kind, value) {}
// The value is held as a double whatever the kind, and every int32_t fits in one exactly.
Number *Number::create(int32_t value) { return new Number(Kind::Int, value); }
Number *Number::create(bool value) { return new Number(Kind::Bool, value ? 1 : 0); }
Number *Number::create(double value) { return new Number(Kind::Double, value); }

int32_t Number::intValue() const {
    // These checks must come before the cast, since converting a double outside the range of int
    // is undefined. NaN and the infinities give 0, 3e9 gives INT32_MAX, and -2.9 is cut to -2.
    if (!std::isfinite(value_)) return 0;
    if (value_ >= 2147483647.0) return INT32_MAX;
    if (value_ <= -2147483648.0) return INT32_MIN;
    return int32_t(value_);
}

bool Number::isEqual(const Object *other) const {
    auto *n = dynamic_cast<const Number *>(other);
    // The kind is not compared, so the integer 1, true and 1.0 are equal. NaN equals nothing, not
    // even itself.
    return n && n->value_ == value_;
}

std::string Number::description() const {
    // Integers and booleans print as whole numbers, so true gives "1". Doubles get 17 significant
    // digits, enough to read the same value back: 0.1 prints as 0.10000000000000001.
    if (kind_ != Kind::Double) return std::to_string(intValue());
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value_);
    return text;
}

Date::Date(double seconds) : Date(foundationClass("NSDate"), seconds) {}
Date *Date::create(double secondsSince1970) { return new Date(secondsSince1970); }

bool Date::isEqual(const Object *other) const {
    auto *d = dynamic_cast<const Date *>(other);
    return d && d->seconds_ == seconds_;
}

// Takes a reference of its own to each element, and the caller keeps those it had. The elements
// must not be null. The destructor gives back one reference for each element, including those
// added later.
Array::Array(Class *cls, std::vector<Object *> elements) : Object(cls), elements_(std::move(elements)) {
    for (Object *e : elements_)
        e->retain();
}

Array::~Array() {
    for (Object *e : elements_)
        e->release();
}

Array *Array::create(std::vector<Object *> elements, bool isMutable) {
    // Nulls are removed before the constructor retains the elements, so later ones move down: {a,
    // null, b} gives a count of 2 with b at index 1.
    std::erase(elements, nullptr);
    return new Array(foundationClass(isMutable ? "NSMutableArray" : "NSArray"), std::move(elements));
}

bool Array::add(Object *object) {
    static Class *const mutableClass = foundationClass("NSMutableArray");
    // Both kinds of array share this C++ type, so the registered class decides whether the array
    // can grow. Subclasses of NSMutableArray pass too.
    if (!object || !objcClass()->isSubclassOf(mutableClass)) return false;
    elements_.push_back(object->retain());
    return true;
}

// Equal means the same count and equal elements in the same order. A mutable and an immutable
// array can be equal.
bool Array::isEqual(const Object *other) const {
    auto *a = dynamic_cast<const Array *>(other);
    if (!a || a->elements_.size() != elements_.size()) return false;
    for (size_t i = 0; i < elements_.size(); ++i)
        if (!elements_[i]->isEqual(a->elements_[i])) return false;
    return true;
}

// ---- the registered classes -------------------------------------------------------------------

void registerFoundationClasses(Runtime &runtime) {
    // Each class is committed before a later one names it as its superclass, so keep this order
    // when adding classes.
    ClassBuilder("NSObject")
        .factory([](Class *cls) { return new Object(cls); })
        .classMethod("alloc", "@@:",
                     [](Object *, Class *receiver, void *const *, void *result) {
                         // Allocates from the receiving class, so alloc sent to a subclass makes
                         // an instance of that subclass.
                         answer(result, receiver->allocate());
                     })
        .instanceMethod("init", "@@:", [](Object *self, Class *, void *const *, void *result) { answer(result, self); })
        .instanceMethod("isEqual:", "B@:@",
                        [](Object *self, Class *, void *const *a, void *result) {
                            answer(result, self->isEqual(argument<Object *>(a, 0)));
                        })
        .instanceMethod("description", "@@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            // The new string carries one reference that the caller does not know
                            // it holds, so it is autoreleased.
                            answer(result, String::create(self->description())->autorelease());
                        })
        .property("description", "T@\"NSString\",R,C")
        .commit(runtime);

    ClassBuilder("NSString")
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new String(cls, ""); })
        .classMethod("stringWithUTF8String:", "@@:*",
                     [](Object *, Class *receiver, void *const *a, void *result) {
                         const char *text = argument<const char *>(a, 0);
                         // A null C string gives a null object, since a std::string cannot be
                         // built from it.
                         answer(result, text ? (new String(receiver, text))->autorelease() : nullptr);
                     })
        .instanceMethod("UTF8String", "*@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            // The pointer leads into the string's own storage and is valid only
                            // while the object lives.
                            answer(result, static_cast<String *>(self)->text().c_str());
                        })
        .instanceMethod("length", "Q@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            // Counts the bytes of the stored text, so an é held as UTF-8 counts as
                            // 2.
                            answer(result, uint64_t(static_cast<String *>(self)->text().size()));
                        })
        .property("length", "TQ,R")
        .commit(runtime);

    // Builds the handler for one numberWith method from its kind and a function that reads the
    // argument as a double. Both are captured by value because the handler is used after this
    // function has returned.
    auto number = [](Number::Kind kind, auto read) {
        return [kind, read](Object *, Class *receiver, void *const *a, void *result) {
            answer(result, (new Number(receiver, kind, read(a)))->autorelease());
        };
    };
    // An allocated number starts as the integer 0. The boolean argument is read as one byte, and
    // any nonzero value is stored as 1.0.
    ClassBuilder("NSNumber")
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new Number(cls, Number::Kind::Int, 0); })
        .classMethod("numberWithInt:", "@@:i",
                     number(Number::Kind::Int, [](void *const *a) { return double(argument<int32_t>(a, 0)); }))
        .classMethod("numberWithBool:", "@@:B",
                     number(Number::Kind::Bool, [](void *const *a) { return argument<uint8_t>(a, 0) ? 1.0 : 0.0; }))
        .classMethod("numberWithDouble:", "@@:d",
                     number(Number::Kind::Double, [](void *const *a) { return argument<double>(a, 0); }))
        .instanceMethod("intValue", "i@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            answer(result, static_cast<Number *>(self)->intValue());
                        })
        .instanceMethod("boolValue", "B@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            answer(result, uint8_t(static_cast<Number *>(self)->boolValue()));
                        })
        .instanceMethod("doubleValue", "d@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            answer(result, static_cast<Number *>(self)->doubleValue());
                        })
        .commit(runtime);

    ClassBuilder("NSDate")
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new Date(cls, 0); })
        .classMethod("dateWithTimeIntervalSince1970:", "@@:d",
                     [](Object *, Class *receiver, void *const *a, void *result) {
                         answer(result, (new Date(receiver, argument<double>(a, 0)))->autorelease());
                     })
        .instanceMethod("timeIntervalSince1970", "d@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            answer(result, static_cast<Date *>(self)->timeIntervalSince1970());
                        })
        .commit(runtime);

    ClassBuilder("NSArray")
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new Array(cls, {}); })
        .instanceMethod("count", "Q@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            answer(result, uint64_t(static_cast<Array *>(self)->count()));
                        })
        .instanceMethod("objectAtIndex:", "@@:Q",
                        [](Object *self, Class *, void *const *a, void *result) {
                            // An index at or past the count gives null.
                            answer(result, static_cast<Array *>(self)->objectAt(size_t(argument<uint64_t>(a, 0))));
                        })
        .property("count", "TQ,R")
        .commit(runtime);

    ClassBuilder("NSMutableArray")
        .superclass("NSArray")
        .classMethod("array", "@@:",
                     [](Object *, Class *receiver, void *const *, void *result) {
                         // The array takes the receiving class, which is what later lets add()
                         // accept elements.
                         answer(result, (new Array(receiver, {}))->autorelease());
                     })
        .instanceMethod("addObject:", "v@:@",
                        [](Object *self, Class *, void *const *a, void *) {
                            // The method returns nothing, so a refusal by add() is not reported:
                            // adding null leaves the array as it was.
                            static_cast<Array *>(self)->add(argument<Object *>(a, 0));
                        })
        .commit(runtime);
}

} // namespace zuv::objc
