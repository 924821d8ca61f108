// The C interfaces' handle on a Value: a reference-counted, mutable Value
// shared by everyone who holds a reference (as a property-list object is).
// Functions that "create" one hand it to the caller, who releases it with
// ZUVValueRelease. C++ code reaches the Value itself through valueOf.
#pragma once

#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVValueObject *ZUVValueRef;

ZUV_EXPORT ZUVValueRef ZUVValueRetain(ZUVValueRef value);
ZUV_EXPORT void ZUVValueRelease(ZUVValueRef value);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include "platform/base/ZUVValue.h"

namespace zuv {

// A new handle holding the value, reference count 1; null when memory is short.
ZUV_EXPORT ZUVValueRef createValueRef(Value value);
// The value a handle holds (null for a null handle); valid while a reference is held.
ZUV_EXPORT Value *valueOf(ZUVValueRef ref);

} // namespace zuv
#endif
