/*
 * Counts references to a heap-held Value from one and deletes it with the last release; null
 * handles are accepted throughout.
 */
#include "platform/base/ZUVValueRef.h"

#include <atomic>
#include <new>

struct ZUVValueObject {
    std::atomic<long> references{1};
    zuv::Value value;
};

ZUVValueRef ZUVValueRetain(ZUVValueRef value) {
    if (value) value->references.fetch_add(1, std::memory_order_relaxed);
    return value;
}

void ZUVValueRelease(ZUVValueRef value) {
    // Acquire-release ordering makes writes through other handles visible before the deleting
    // thread destroys the value.
    if (value && value->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete value;
}

namespace zuv {

ZUVValueRef createValueRef(Value value) {
    auto *object = new (std::nothrow) ZUVValueObject;
    if (object) object->value = std::move(value);
    return object;
}

Value *valueOf(ZUVValueRef ref) { return ref ? &ref->value : nullptr; }

} // namespace zuv
