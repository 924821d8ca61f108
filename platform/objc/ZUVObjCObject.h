// The object model that stands in for Objective-C objects: reference-counted
// objects of registered classes, per-thread autorelease pools and interned
// selectors.
//
// Objects count their references by hand as the runtime they stand in for
// does: a new object has one reference, retain adds one, release drops one
// and deletes the object at zero, autorelease hands one reference to the
// innermost pool of the calling thread (or, with no pool open, to the thread
// itself, which drops it when it ends).
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv::objc {

class Class;

// An interned method name: equal names give the same selector, compared by identity.
class ZUV_EXPORT Selector {
  public:
    Selector() = default;
    static Selector named(std::string_view name);
    const char *name() const { return name_ ? name_ : ""; }
    bool isNull() const { return name_ == nullptr; }
    bool operator==(const Selector &other) const { return name_ == other.name_; }
    bool operator<(const Selector &other) const { return name_ < other.name_; }
    // The number of arguments the name asks for (its colons).
    unsigned argumentCount() const;

  private:
    explicit Selector(const char *name) : name_(name) {}
    const char *name_ = nullptr;
};

class ZUV_EXPORT Object {
  public:
    explicit Object(Class *objcClass) : class_(objcClass) {}
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    Class *objcClass() const { return class_; }
    Object *retain();
    void release();
    Object *autorelease();
    uint32_t retainCount() const { return count_.load(std::memory_order_relaxed); }

    // Identity unless a class says otherwise.
    virtual bool isEqual(const Object *other) const { return other == this; }
    // "<ClassName: 0x...>" unless a class says otherwise.
    virtual std::string description() const;
    // True when the object's class is cls or inherits from it.
    bool isKindOf(const Class *cls) const;

  protected:
    virtual ~Object() = default;

  private:
    Class *class_;
    std::atomic<uint32_t> count_{1};
};

// Holds the autoreleased objects of its thread until it ends; pools nest
// (innermost first) and must end in the reverse order of their making, on
// the thread that made them.
class ZUV_EXPORT AutoreleasePool {
  public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool &) = delete;
    AutoreleasePool &operator=(const AutoreleasePool &) = delete;

    // Adds the object to the calling thread's innermost pool.
    static void add(Object *object);
    // The number of pools open on the calling thread.
    static unsigned depth();

  private:
    AutoreleasePool *outer_;
    size_t first_; // where this pool's objects start in the thread's list
};

} // namespace zuv::objc
