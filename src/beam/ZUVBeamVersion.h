// Version of the streaming library, filled in when the build is configured.
#pragma once

#include "platform/base/zuv_export.h"

#include <stdint.h>

ZUV_EXTERN_C_BEGIN

ZUV_EXPORT extern const int32_t kZUVBeamVersionMajor;
ZUV_EXPORT extern const int32_t kZUVBeamVersionMinor;
// 0 when the working tree of the build had no local changes.
ZUV_EXPORT extern const int32_t kZUVBeamIsDirty;
ZUV_EXPORT extern const char kZUVBeamVersionSuffix[];
ZUV_EXPORT extern const char kZUVBeamGITRevision[];
ZUV_EXPORT extern const char kZUVBeamGITFullTagName[];

ZUV_EXTERN_C_END
