// The dictionary form of a media time ("value", "timescale", "flags", "epoch"),
// in which times travel inside value dictionaries and attachments.
#pragma once

#include "platform/media/ZUVMediaTime.h"
#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN
// A new dictionary value, one reference owned by the caller.
ZUV_EXPORT ZUVValueRef ZUVMediaTimeCopyAsDictionary(ZUVMediaTime time);
// The time of a dictionary in that form; the invalid time for anything else.
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeMakeFromDictionary(ZUVValueRef dictionary);
ZUV_EXTERN_C_END

#ifdef __cplusplus
namespace zuv::media {
ZUV_EXPORT Value mediaTimeToValue(const ZUVMediaTime &time);
// False (out untouched) when the value is not a media time dictionary.
ZUV_EXPORT bool mediaTimeFromValue(const Value &value, ZUVMediaTime &out);
} // namespace zuv::media
#endif
