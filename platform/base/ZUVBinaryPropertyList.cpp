// Binary property lists ("bplist00"), read through libplist. libplist walks
// the object graph recursively and expands objects referenced more than once,
// so a list is first checked here, without recursion: every reference in
// range, no cycle, nesting and expanded size within limits. Only then does
// libplist parse it, and its tree is turned into a Value.
#include "platform/base/ZUVPropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace zuv {
namespace {

// 64 MiB, which also keeps the length within the 32 bits that plist_from_bin takes.
constexpr size_t kMaxBinaryBytes = 64u << 20;
constexpr size_t kMaxDepth = 512;            // as for the XML form
// 4,194,304 objects, counted by checkGraph as if each reference had its own copy.
constexpr uint64_t kMaxExpandedObjects = 1u << 22; // objects after shared ones are copied

// Most significant byte first: 01 02 gives 1 * 256 + 2 = 258. A size above 8 would push the
// leading bytes out, so callers pass at most 8.
uint64_t readBigEndian(const uint8_t *p, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | p[i];
    return value;
}

// The layout of a binary list: where each object lies and how references are written.
class BinaryLayout {
  public:
    // Reads the trailer and the offset table, checking each number before it is used. It must
    // succeed before references() is called, which indexes offsets_ and reads the marker byte
    // without further checks.
    bool load(std::string_view bytes, std::string *error) {
        data_ = reinterpret_cast<const uint8_t *>(bytes.data());
        size_ = bytes.size();
        // 8 bytes of header and 32 of trailer are the least; a shorter input would put the trailer
        // pointer before the data.
        if (size_ < 8 + 32 || std::memcmp(data_, "bplist00", 8) != 0) return fail(error, "not a binary property list");
        const uint8_t *trailer = data_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = readBigEndian(trailer + 8, 8);
        top_ = readBigEndian(trailer + 16, 8);
        const uint64_t table = readBigEndian(trailer + 24, 8);
        if (!validSize(offsetSize_) || !validSize(refSize_)) return fail(error, "bad integer sizes in the trailer");
        if (count_ == 0 || count_ > size_ || top_ >= count_) return fail(error, "bad object count");
        // Written as a division because count_ * offsetSize_ could wrap. With 100 bytes, a table
        // at 50 and 2-byte offsets, (100 - 32 - 50) / 2 = 9 objects fit. The tests on table come
        // first so that the subtraction cannot go below zero.
        if (table < 8 || table > size_ - 32 || count_ > (size_ - 32 - table) / offsetSize_)
            return fail(error, "offset table out of range");
        offsets_.resize(count_);
        for (uint64_t i = 0; i < count_; ++i) {
            offsets_[i] = readBigEndian(data_ + table + i * offsetSize_, offsetSize_);
            // Objects lie between the 8-byte header and the table, so the marker byte of each can
            // be read.
            if (offsets_[i] < 8 || offsets_[i] >= table) return fail(error, "object offset out of range");
        }
        tableStart_ = table;
        return true;
    }

    // Checks an object and gives the references it holds (none for a scalar):
    // false when it does not fit before the offset table, or for a text with a
    // NUL character (libplist stops at one and then asserts).
    bool references(uint64_t object, std::vector<uint64_t> &out) const {
        out.clear();
        const uint64_t at = offsets_[object];
        const uint8_t marker = data_[at];
        const uint8_t kind = marker >> 4;
        // Only texts and containers are looked into; the other kinds count as leaves without
        // references.
        if (kind != 0x5 && kind != 0x6 && kind != 0xA && kind != 0xC && kind != 0xD) return true;
        uint64_t count = marker & 0x0F;
        uint64_t position = at + 1;
        // A low nibble of 15 means that the count follows as an integer of 1, 2, 4 or 8 bytes. For
        // 5F 10 14 the width is 1, the count is 20 and the content starts three bytes after the
        // marker.
        if (count == 0x0F) {
            if (position >= tableStart_) return false;
            const uint8_t intMarker = data_[position];
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return false;
            const size_t width = size_t(1) << (intMarker & 0x0F);
            if (position + 1 + width > tableStart_) return false;
            count = readBigEndian(data_ + position + 1, width);
            position += 1 + width;
        }
        // Kind 5 has one byte per character, kind 6 two. A two-byte character is a NUL only when
        // both bytes are zero, so 00 41 passes.
        if (kind == 0x5 || kind == 0x6) {
            const uint64_t unit = kind == 0x5 ? 1 : 2;
            if (count > (tableStart_ - position) / unit) return false;
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t *c = data_ + position + i * unit;
                if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
            }
            return true;
        }
        const uint64_t refs = kind == 0xD ? count * 2 : count;
        // The first test catches a doubled count that wrapped: 2^63 pairs would give refs = 0 and
        // pass the second test alone. Both also bound the reserve below by the size of the input.
        if (count > tableStart_ || refs > (tableStart_ - position) / refSize_) return false;
        out.reserve(refs);
        for (uint64_t i = 0; i < refs; ++i) {
            const uint64_t ref = readBigEndian(data_ + position + i * refSize_, refSize_);
            // checkGraph uses the references as indexes into its per-object vectors.
            if (ref >= count_) return false;
            out.push_back(ref);
        }
        return true;
    }

    uint64_t count() const { return count_; }
    uint64_t top() const { return top_; }

  private:
    // Refusing 0 keeps the divisions by offsetSize_ and refSize_ valid; 8 is the most
    // readBigEndian can hold.
    static bool validSize(uint8_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }
    static bool fail(std::string *error, const char *message) {
        if (error) *error = message;
        return false;
    }

    // Points into the bytes given to load(), which must outlive this object.
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    uint8_t offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, top_ = 0, tableStart_ = 0;
    std::vector<uint64_t> offsets_;
};

// Walks the graph from the top object without recursion, keeping for every
// object its nesting depth and the size it expands to.
bool checkGraph(const BinaryLayout &layout, std::string *error) {
    // Open objects are those on the stack, the ancestors of the one being looked at; Done ones
    // have their final depth and size.
    enum : uint8_t { Unvisited, Open, Done };
    std::vector<uint8_t> state(layout.count(), Unvisited);
    std::vector<uint32_t> depth(layout.count(), 1);
    std::vector<uint64_t> expanded(layout.count(), 1);
    struct Frame {
        uint64_t object;
        std::vector<uint64_t> children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    // Puts an object on the stack with its references already read and range-checked. The push may
    // move the frames, so a Frame reference taken earlier is no longer valid afterwards.
    auto open = [&](uint64_t object) {
        Frame frame{object, {}, 0};
        if (!layout.references(object, frame.children)) return false;
        state[object] = Open;
        stack.push_back(std::move(frame));
        return true;
    };
    auto fail = [error](const char *message) {
        if (error) *error = message;
        return false;
    };
    if (!open(layout.top())) return fail("malformed object");
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next < frame.children.size()) {
            const uint64_t child = frame.children[frame.next++];
            // Meeting an ancestor again is a cycle. Meeting a Done object is plain sharing: it
            // isn't walked again, but its size is added for each reference.
            if (state[child] == Open) return fail("the object graph has a cycle");
            if (state[child] == Unvisited) {
                if (stack.size() >= kMaxDepth) return fail("nesting too deep");
                if (!open(child)) return fail("malformed object");
            }
            // Back to the top for a fresh reference to the last frame, as open() may have moved
            // it.
            continue;
        }
        // All children are Done here, so their figures are final. A leaf gets depth 1 and size 1.
        uint32_t deepest = 0;
        uint64_t total = 1;
        for (const uint64_t child : frame.children) {
            deepest = std::max(deepest, depth[child]);
            // An array holding one scalar twice expands to 1 + 1 + 1 = 3, an array holding that
            // array twice to 7, and so on: 23 such levels make 8,388,607, over the limit, from
            // only 23 stored objects. Testing after each addition keeps the sum far from overflow.
            total += expanded[child];
            if (total > kMaxExpandedObjects) return fail("too many objects");
        }
        depth[frame.object] = deepest + 1;
        // The stack test alone misses depth reached through a Done child: below 500 open objects,
        // a shared child already 100 deep adds to the nesting without being pushed.
        if (depth[frame.object] > kMaxDepth) return fail("nesting too deep");
        expanded[frame.object] = total;
        state[frame.object] = Done;
        stack.pop_back();
    }
    return true;
}

// Turns a libplist node and all below it into a Value, leaving the node with its owner. It
// recurses once per nesting level, which checkGraph has limited beforehand. False from any item
// fails the whole conversion.
bool toValue(plist_t node, Value &out) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = Value(b != 0);
        return true;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        out = Value(int64_t(u)); // negative integers are stored in two's complement
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = Value(d);
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        // libplist hands out a copy of the text, which is freed here after the string is made.
        char *text = nullptr;
        if (plist_get_node_type(node) == PLIST_KEY) plist_get_key_val(node, &text);
        else plist_get_string_val(node, &text);
        out = Value(std::string(text ? text : ""));
        std::free(text);
        return true;
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // With no bytes both pointers are null and the range is empty.
        Value::Data data(reinterpret_cast<uint8_t *>(bytes), reinterpret_cast<uint8_t *>(bytes) + (bytes ? length : 0));
        std::free(bytes);
        out = Value(std::move(data));
        return true;
    }
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // whole seconds toward zero and the fraction's size: before the reference date the fraction lies earlier
        const double fraction = double(microseconds) / 1e6;
        out = Value(Value::Date{seconds < 0 ? double(seconds) - fraction : double(seconds) + fraction});
        return true;
    }
    case PLIST_ARRAY: {
        Value::Array array;
        const uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            Value item;
            if (!toValue(plist_array_get_item(node, i), item)) return false;
            array.push_back(std::move(item));
        }
        out = Value(std::move(array));
        return true;
    }
    case PLIST_DICT: {
        Value::Dictionary dictionary;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        // A null item marks the end of the iteration. Failure leaves through break rather than
        // return, so that the key and the iterator are freed on each path; the item itself belongs
        // to the tree.
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            Value value;
            ok = toValue(item, value);
            // A key that comes twice keeps its later value.
            if (ok) dictionary.insert_or_assign(std::string(key ? key : ""), std::move(value));
            std::free(key);
            if (!ok) break;
        }
        std::free(it);
        if (ok) out = Value(std::move(dictionary));
        return ok;
    }
    case PLIST_UID: {
        // An archiver's object reference, in the form the XML lists write it.
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        // A reference to object 5 becomes a dictionary with the single entry CF$UID = 5, the shape
        // fromValue looks for.
        out = Value(Value::Dictionary{{"CF$UID", Value(int64_t(uid))}});
        return true;
    }
    default: return false; // anything newer has no Value form
    }
}

// The binary form stores text as ASCII or UTF-16: text that is not UTF-8
// (or holds a NUL) would be written as something else, or unreadable.
bool writableText(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = uint8_t(text[i]);
        // The text is later passed on as a C string, which would end at the NUL.
        if (byte == 0) return false;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        size_t more = 0;
        uint32_t codePoint = 0;
        if ((byte & 0xE0) == 0xC0) more = 1, codePoint = byte & 0x1F;
        else if ((byte & 0xF0) == 0xE0) more = 2, codePoint = byte & 0x0F;
        else if ((byte & 0xF8) == 0xF0) more = 3, codePoint = byte & 0x07;
        else return false;
        // The two-byte C3 A9 passes with 0 + 1 < 2; a lone C3 fails with 0 + 1 >= 1. The loop
        // below can then read its bytes without a range check.
        if (i + more >= text.size()) return false; // cut off at the end
        for (size_t k = 1; k <= more; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: C3 A9 gives 3 * 64 + 41 = 233, or U+00E9.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // Refuses a character written longer than needed (C0 80 decodes to 0, below the least 0x80
        // for two bytes), values past the end of Unicode, and surrogate halves.
        if (codePoint < kLeast[more] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// Builds a libplist tree that the caller must free. A null result means that the value, or
// something inside it, has no binary form; one such item fails the whole list instead of being
// left out.
plist_t fromValue(const Value &value) {
    switch (value.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return plist_new_bool(value.toBool());
    // A negative number goes over as its two's complement bits, -1 as 2^64 - 1, which toValue
    // casts back.
    case Value::Type::Integer: return plist_new_uint(uint64_t(value.toInteger()));
    case Value::Type::Real: return plist_new_real(value.toReal());
    case Value::Type::String:
        if (!writableText(value.toString())) return nullptr;
        return plist_new_string(value.toString().c_str());
    case Value::Type::Data: {
        const Value::Data &data = *value.data();
        return plist_new_data(reinterpret_cast<const char *>(data.data()), data.size());
    }
    case Value::Type::Date: {
        const double seconds = value.date()->seconds;
        // Rounding down keeps the fraction from being negative: -1.5 becomes -2 seconds and 500000
        // microseconds.
        const double whole = std::floor(seconds);
        // the list's dates hold whole seconds as 32 bits: one outside them is not written at all
        if (!std::isfinite(seconds) || whole < double(INT32_MIN) || whole > double(INT32_MAX)) return nullptr;
        return plist_new_date(int32_t(whole), int32_t((seconds - whole) * 1e6));
    }
    case Value::Type::Array: {
        plist_t array = plist_new_array();
        for (const Value &item : *value.array()) {
            plist_t node = fromValue(item);
            if (!node) {
                // Freeing the container also frees the items appended so far, since it took them
                // over.
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    case Value::Type::Dictionary: {
        // An archiver's object reference in its XML form goes back as one.
        const Value *uid = value.size() == 1 ? value.find("CF$UID") : nullptr;
        // Any one-entry dictionary of this shape is written as a reference, whatever it was meant
        // as; a negative or non-integer entry stays an ordinary dictionary.
        if (uid && uid->isInteger() && uid->toInteger() >= 0) return plist_new_uid(uint64_t(uid->toInteger()));
        plist_t dictionary = plist_new_dict();
        for (const auto &[key, item] : *value.dictionary()) {
            // A key that cannot be written fails the dictionary before its value is converted.
            plist_t node = writableText(key) ? fromValue(item) : nullptr;
            if (!node) {
                plist_free(dictionary);
                return nullptr;
            }
            plist_dict_set_item(dictionary, key.c_str(), node);
        }
        return dictionary;
    }
    }
    return nullptr;
}

} // namespace

std::optional<std::string> writeBinaryPropertyList(const Value &value, std::string *error) {
    plist_t root = fromValue(value);
    if (!root) {
        if (error) *error = "a null value, or text that is not UTF-8, has no binary property-list form";
        return std::nullopt;
    }
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // The encoded bytes are a buffer of their own, so the tree can go before the result is looked
    // at.
    plist_free(root);
    if (!bytes) {
        if (error) *error = "cannot write the binary property list";
        return std::nullopt;
    }
    // Copied by length, as the binary form contains zero bytes.
    std::string out(bytes, length);
    std::free(bytes);
    return out;
}

std::optional<Value> parseBinaryPropertyList(std::string_view bytes, std::string *error) {
    if (bytes.size() > kMaxBinaryBytes) {
        if (error) *error = "binary property list too large";
        return std::nullopt;
    }
    BinaryLayout layout;
    // The order matters: checkGraph relies on the offsets load() has checked, and libplist gets
    // the bytes only after both have passed.
    if (!layout.load(bytes, error) || !checkGraph(layout, error)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    if (!root) {
        if (error) *error = "malformed binary property list";
        return std::nullopt;
    }
    // Frees the tree on each return below; the Value holds its own copies.
    std::unique_ptr<void, void (*)(plist_t)> holder(root, plist_free);
    Value value;
    if (!toValue(root, value)) {
        if (error) *error = "binary property list holds an object of no known kind";
        return std::nullopt;
    }
    return value;
}

} // namespace zuv
