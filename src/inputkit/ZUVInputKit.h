// ZUVInputKit: the video input kit's version and its one set-up call.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>

ZUV_EXTERN_C_BEGIN
// "@(#)PROGRAM:ZUVInputKit  PROJECT:ZUVInputKit-1" and a newline.
ZUV_EXPORT extern const unsigned char ZUVInputKitVersionString[];
ZUV_EXPORT extern const double ZUVInputKitVersionNumber;
ZUV_EXTERN_C_END

class ZUV_EXPORT ZUVInputKit {
  public:
    // Makes the host application's defaults visible to the kit: a non-empty
    // identifier adds the suite of that name to the standard defaults; an
    // empty one changes nothing.
    static void initializeInputKitWithBundleIdentifier(const std::string &bundleIdentifier);
};
