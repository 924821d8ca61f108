// ZUVJSProfile: one node of a script-graphics call tree, read from a profile
// file (92-byte records in the order in which the calls began, each with its
// nesting depth, elapsed time and function name). A tree can be flattened
// into per-function totals (squash) and its nodes written as CSV.
//
// Ownership: the roots belong to the array loadProfileFromStream returns;
// each node owns its first child and its next sibling; parent and lastChild
// are back references. Function names are interned per load: two nodes have
// the same function exactly when they hold the same interned string.
//
// A tree is used by one thread at a time.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVJSProfile {
public:
    using Function = std::shared_ptr<const std::string>;
    using Roots = std::vector<std::unique_ptr<ZUVJSProfile>>;

    static constexpr size_t kRecordBytes = 92;

    ZUVJSProfile() = default;
    ZUVJSProfile(const ZUVJSProfile &) = delete;
    ZUVJSProfile &operator=(const ZUVJSProfile &) = delete;
    ~ZUVJSProfile();

    // Reads the whole stream into trees; a final record of fewer than 92
    // bytes is ignored, and a stream without a whole record gives no roots.
    static Roots loadProfileFromStream(std::istream &stream);

    ZUVJSProfile *parent() const { return parent_; }
    void setParent(ZUVJSProfile *parent) { parent_ = parent; }
    ZUVJSProfile *next() const { return next_.get(); }
    void setNext(std::unique_ptr<ZUVJSProfile> next) { next_ = std::move(next); }
    ZUVJSProfile *firstChild() const { return firstChild_.get(); }
    void setFirstChild(std::unique_ptr<ZUVJSProfile> child) { firstChild_ = std::move(child); }
    ZUVJSProfile *lastChild() const { return lastChild_; }
    void setLastChild(ZUVJSProfile *child) { lastChild_ = child; }
    const Function &function() const { return function_; }
    void setFunction(Function function) { function_ = std::move(function); }
    uint64_t timer() const { return timer_; }
    void setTimer(uint64_t nanoseconds) { timer_ = nanoseconds; }
    uint32_t calls() const { return calls_; }
    void setCalls(uint32_t calls) { calls_ = calls; }
    bool show() const { return show_; }
    void setShow(bool show) { show_ = show; }

    // Set by the log document's statistics: on tree nodes the summary node of
    // the same function, on summary nodes the colour of that function.
    struct Drawing {
        ZUVJSProfile *summary = nullptr;
        uint32_t color = 0;
    } drawing;

    // Appends the node at the end of the children.
    void addChildProfile(std::unique_ptr<ZUVJSProfile> child);
    // Adds the node's time and one call to the first child of the same
    // function, or appends it when there is none.
    void addSquashedChildProfile(std::unique_ptr<ZUVJSProfile> child);
    ZUVJSProfile *childAtIndex(int64_t index) const;
    uint64_t children() const;
    std::vector<ZUVJSProfile *> childArray() const;
    // Moves the node's subtree, as self times, into the target's children.
    static void squashTo(std::unique_ptr<ZUVJSProfile> node, ZUVJSProfile &target);
    // Flattens the subtree into one child per function with the sum of its
    // self times and its number of calls; the node's own time stays its elapsed time.
    void squash();

    // The string's UTF-8 bytes in one write; true whatever the write did.
    static bool writeString(const std::string &string, std::ostream &stream);
    static void writeCSVHeadersToStream(std::ostream &stream);
    void writeCSVToStream(std::ostream &stream) const;

private:
    // Takes the children out of the list, in order; they keep naming this node as parent.
    std::vector<std::unique_ptr<ZUVJSProfile>> detachChildren();

    ZUVJSProfile *parent_ = nullptr;
    std::unique_ptr<ZUVJSProfile> next_;
    std::unique_ptr<ZUVJSProfile> firstChild_;
    ZUVJSProfile *lastChild_ = nullptr;
    uint64_t timer_ = 0;
    uint32_t calls_ = 0;
    bool show_ = false;
    Function function_;
};
