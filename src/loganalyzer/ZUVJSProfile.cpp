/*
 * Rebuilds call trees from a flat stream of fixed-size records, using only each record's depth and
 * its place in the stream. Loading links each node under its parent with its whole elapsed time.
 * Squashing then takes the tree apart, turns elapsed times into self times and merges nodes of one
 * function under a single node. The CSV writer prints one node at a time, relative to its parent,
 * so it serves both forms. Tree walks keep their own stacks, since call depth comes from the data.
 */
#include "loganalyzer/ZUVJSProfile.h"

#include "core/cs/ZUVCSPerformanceTimer.h"
#include "platform/base/ZUVString.h"
#include "platform/base/ZUVUTF8.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <endian.h>
#include <istream>
#include <ostream>
#include <unordered_map>

namespace {

// The record's layout (little-endian): elapsed time in host ticks, depth,
// frame, then the zero-terminated function name.
constexpr size_t kElapsedOffset = 0;
constexpr size_t kDepthOffset = 8;
constexpr size_t kNameOffset = 12;
constexpr size_t kNameBytes = 80;
// Ties the offsets to the record size: 12 + 80 = 92. A changed field fails to compile instead of
// shifting every later record.
static_assert(kNameOffset + kNameBytes == ZUVJSProfile::kRecordBytes);

// The name's bytes as UTF-8; bytes that are not UTF-8 are read as Latin-1.
std::string decodeName(std::string_view bytes) {
    // The choice is made for the name as a whole: one invalid byte makes all its bytes be read
    // singly, so 63 61 66 E9 becomes "café" with E9 stored as C3 A9.
    if (ZUVStringIsValidUTF8(bytes.data(), bytes.size())) return std::string(bytes);
    std::string name;
    for (const unsigned char byte : bytes) zuv::appendUtf8(name, byte);
    return name;
}

} // namespace

ZUVJSProfile::~ZUVJSProfile() {
    // Sibling lists and deep trees are released without recursion.
    std::vector<std::unique_ptr<ZUVJSProfile>> pending;
    if (firstChild_) pending.push_back(std::move(firstChild_));
    if (next_) pending.push_back(std::move(next_));
    // Each node taken off the stack has both links moved out before it is destroyed, so its own
    // destructor finds nothing to release and does not nest.
    while (!pending.empty()) {
        std::unique_ptr<ZUVJSProfile> node = std::move(pending.back());
        pending.pop_back();
        if (node->firstChild_) pending.push_back(std::move(node->firstChild_));
        if (node->next_) pending.push_back(std::move(node->next_));
    }
}

ZUVJSProfile::Roots ZUVJSProfile::loadProfileFromStream(std::istream &stream) {
    Roots roots;
    // Nodes whose parent cannot be found: kept until the load ends, never returned.
    Roots orphans;
    std::unordered_map<std::string, Function> interned;
    // The current call path without its root, as plain pointers: the nodes are owned by their
    // parents, by roots or by orphans, and all of these outlive the loop.
    std::vector<ZUVJSProfile *> open;
    unsigned previousDepth = 0;
    char record[kRecordBytes];
    while (stream.read(record, sizeof record) && stream.gcount() == std::streamsize(sizeof record)) {
        // A name that fills all 80 bytes has no terminating zero, hence the bounded length.
        const size_t nameLength = strnlen(record + kNameOffset, kNameBytes);
        std::string name = decodeName(std::string_view(record + kNameOffset, nameLength));
        // Nodes of one name share a single string, which lets squashing compare pointers instead
        // of text.
        Function &function = interned[name];
        if (!function) function = std::make_shared<const std::string>(std::move(name));

        uint64_t elapsed;
        uint16_t depthField;
        // The fields are copied out because the record buffer has no alignment guarantee for wider
        // integers.
        std::memcpy(&elapsed, record + kElapsedOffset, sizeof elapsed);
        std::memcpy(&depthField, record + kDepthOffset, sizeof depthField);
        const unsigned depth = le16toh(depthField);

        auto node = std::make_unique<ZUVJSProfile>();
        node->calls_ = 1;
        node->function_ = function;
        node->timer_ = UnsignedWideToUInt64(le64toh(elapsed)); // host ticks to nanoseconds
        ZUVJSProfile *const added = node.get();

        while (open.size() > depth) open.pop_back();
        if (depth == 0) {
            roots.push_back(std::move(node));
        } else {
            ZUVJSProfile *parent = nullptr;
            // A deeper record is a child of the call before it; otherwise it is a sibling of the
            // last open call at its level. Depths 0, 1, 2, 2, 1 give root, a under root, b and c
            // under a, then d under root.
            if (depth > previousDepth) {
                if (depth == 1) {
                    parent = roots.empty() ? nullptr : roots.back().get();
                } else {
                    parent = open.empty() ? nullptr : open.back();
                }
            } else if (!open.empty()) {
                parent = open.back()->parent_;
                open.pop_back();
            }
            open.push_back(added);
            if (parent) {
                parent->addChildProfile(std::move(node));
            } else {
                // Kept alive because later records may still hang below it through the open path.
                orphans.push_back(std::move(node));
            }
        }
        previousDepth = depth;
    }
    return roots;
}

void ZUVJSProfile::addChildProfile(std::unique_ptr<ZUVJSProfile> child) {
    child->parent_ = this;
    ZUVJSProfile *const added = child.get();
    if (lastChild_) {
        // The old last child owns the new one, so lastChild_ must be moved on only after this link
        // is made.
        lastChild_->next_ = std::move(child);
    } else {
        firstChild_ = std::move(child);
    }
    lastChild_ = added;
}

void ZUVJSProfile::addSquashedChildProfile(std::unique_ptr<ZUVJSProfile> child) {
    // The links to the old tree are cut first, since the node may be merged and destroyed here or
    // get a new place in this list.
    child->parent_ = nullptr;
    child->next_.reset();
    for (ZUVJSProfile *existing = firstChild_.get(); existing; existing = existing->next_.get()) {
        if (existing->function_ == child->function_) {
            existing->timer_ += child->timer_;
            // One is added whatever the child's own count, so this expects nodes that each stand
            // for a single call.
            existing->calls_ += 1;
            return;
        }
    }
    addChildProfile(std::move(child));
}

ZUVJSProfile *ZUVJSProfile::childAtIndex(int64_t index) const {
    if (index < 0) return nullptr;
    ZUVJSProfile *child = firstChild_.get();
    // An index past the end runs off the list and gives null.
    for (; child && index > 0; --index) child = child->next_.get();
    return child;
}

uint64_t ZUVJSProfile::children() const {
    uint64_t count = 0;
    for (const ZUVJSProfile *child = firstChild_.get(); child; child = child->next_.get()) ++count;
    return count;
}

std::vector<ZUVJSProfile *> ZUVJSProfile::childArray() const {
    std::vector<ZUVJSProfile *> array;
    for (ZUVJSProfile *child = firstChild_.get(); child; child = child->next_.get()) array.push_back(child);
    return array;
}

std::vector<std::unique_ptr<ZUVJSProfile>> ZUVJSProfile::detachChildren() {
    std::vector<std::unique_ptr<ZUVJSProfile>> detached;
    for (std::unique_ptr<ZUVJSProfile> child = std::move(firstChild_); child;) {
        // The sibling link is taken out before the node is stored, so that each entry of the
        // result owns only itself and its own subtree.
        std::unique_ptr<ZUVJSProfile> following = std::move(child->next_);
        detached.push_back(std::move(child));
        child = std::move(following);
    }
    lastChild_ = nullptr;
    return detached;
}

void ZUVJSProfile::squashTo(std::unique_ptr<ZUVJSProfile> node, ZUVJSProfile &target) {
    // Post-order with a stack of its own, so that deep trees need no deep recursion:
    // a node gives up its time to its parent before its children are handled and
    // is merged after everything below it.
    struct Frame {
        std::unique_ptr<ZUVJSProfile> node;
        std::vector<std::unique_ptr<ZUVJSProfile>> children;
        size_t nextChild = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&stack](std::unique_ptr<ZUVJSProfile> entered) {
        // The parent is still alive here: it waits in a lower frame, or is the node that squash
        // was called on.
        if (ZUVJSProfile *parent = entered->parent_) {
            // children that took longer than their parent leave it a self time of 0
            parent->timer_ = parent->timer_ > entered->timer_ ? parent->timer_ - entered->timer_ : 0;
        }
        std::vector<std::unique_ptr<ZUVJSProfile>> children = entered->detachChildren();
        stack.push_back({std::move(entered), std::move(children)});
    };
    enter(std::move(node));
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.nextChild < top.children.size()) {
            // Entering may move the stack's storage, so top is not to be used after this call.
            enter(std::move(top.children[top.nextChild++]));
            continue;
        }
        std::unique_ptr<ZUVJSProfile> done = std::move(top.node);
        stack.pop_back();
        // By now the node's time is its self time and its children are already in the target.
        target.addSquashedChildProfile(std::move(done));
    }
}

void ZUVJSProfile::squash() {
    for (std::unique_ptr<ZUVJSProfile> &child : detachChildren()) squashTo(std::move(child), *this);
    // Puts back what the direct children took away. With root 100, a 60 and b 20 below a, the root
    // falls to 40, the self times are 40 and 20, and the sum is 100 again.
    for (const ZUVJSProfile *child = firstChild_.get(); child; child = child->next_.get()) timer_ += child->timer_;
}

bool ZUVJSProfile::writeString(const std::string &string, std::ostream &stream) {
    stream.write(string.data(), std::streamsize(string.size()));
    return true;
}

void ZUVJSProfile::writeCSVHeadersToStream(std::ostream &stream) {
    writeString("Function,ns,ms,% parent,calls\n", stream);
}

void ZUVJSProfile::writeCSVToStream(std::ostream &stream) const {
    // a double quote in a name is written twice, as CSV quotes it
    std::string line = "\"";
    for (const char c : function_ ? *function_ : std::string()) {
        if (c == '"') line += '"';
        line += c;
    }
    double percent = 100.0;
    // A parent with no time gives 0 instead of a division by zero. A node of 1500000 ns under one
    // of 6000000 ns prints 1500000,1,25.00 and its calls; the milliseconds are cut, not rounded.
    if (parent_) percent = parent_->timer_ ? double(timer_) / double(parent_->timer_) * 100.0 : 0.0;
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "\",%" PRIu64 ",%" PRIu64 ",%0.2f,%" PRIu32 "\n", timer_,
                  timer_ / 1000000, percent, calls_);
    writeString(line + numbers, stream);
}
