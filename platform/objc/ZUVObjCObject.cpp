/*
 * Implements manual reference counting, per-thread autorelease and selector interning.
 * Autoreleased objects go onto one list per thread, and a pool is only a mark in that list: making
 * a pool records the current length, and ending it releases from the back down to that mark. The
 * list needs no lock, since each thread has its own.
 */
#include "platform/objc/ZUVObjCObject.h"
#include "platform/objc/ZUVObjCRuntime.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace zuv::objc {

namespace {

// The objects autoreleased on this thread, pools marking where theirs start;
// what is left when the thread ends (objects autoreleased with no pool open) is released then.
struct ThreadObjects {
    std::vector<Object *> objects;
    AutoreleasePool *innermost = nullptr;
    unsigned depth = 0;
    ~ThreadObjects() {
        while (!objects.empty()) {
            // The entry leaves the list before release, because a destructor run by it may
            // autorelease and push onto this same vector.
            Object *last = objects.back();
            objects.pop_back();
            last->release();
        }
    }
};
thread_local ThreadObjects t_objects;

} // namespace

Selector Selector::named(std::string_view name) {
    static std::mutex lock;
    // Never destroyed, so selector pointers stay valid through exit; set nodes do not move, so
    // c_str() stays put as names are added.
    static std::set<std::string, std::less<>> *names = new std::set<std::string, std::less<>>;
    std::lock_guard guard(lock);
    auto it = names->find(name);
    if (it == names->end()) it = names->emplace(name).first;
    return Selector(it->c_str());
}

unsigned Selector::argumentCount() const {
    unsigned count = 0;
    for (const char *c = name(); *c; ++c)
        count += *c == ':';
    return count;
}

Object *Object::retain() {
    count_.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void Object::release() {
    // The thread that drops the last reference must see the other threads' writes before it
    // deletes, hence acq_rel.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Object *Object::autorelease() {
    AutoreleasePool::add(this);
    return this;
}

std::string Object::description() const {
    char text[64];
    std::snprintf(text, sizeof text, ": %p>", static_cast<const void *>(this));
    return "<" + std::string(class_ ? class_->name() : "?") + text;
}

bool Object::isKindOf(const Class *cls) const {
    for (const Class *c = class_; c; c = c->superclass())
        if (c == cls) return true;
    return false;
}

// With three objects already listed, first_ is 3, and the destructor stops when three are left.
AutoreleasePool::AutoreleasePool() : outer_(t_objects.innermost), first_(t_objects.objects.size()) {
    t_objects.innermost = this;
    ++t_objects.depth;
}

AutoreleasePool::~AutoreleasePool() {
    // Releasing may autorelease more into this pool: drain until nothing is left above its mark.
    while (t_objects.objects.size() > first_) {
        Object *last = t_objects.objects.back();
        t_objects.objects.pop_back();
        last->release();
    }
    t_objects.innermost = outer_;
    --t_objects.depth;
}

void AutoreleasePool::add(Object *object) {
    if (object) t_objects.objects.push_back(object);
}

unsigned AutoreleasePool::depth() {
    return t_objects.depth;
}

} // namespace zuv::objc
