// The migration of documents of the previous model version, which stored the
// video mode of a composition as a number ("videoResolution") instead of its
// name ("broadcastMode").
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/base/ZUVValue.h"

#include <string>

class ZUV_EXPORT VideoResolutionModeMigration {
  public:
    // The mode name at the number in the previous model's table: 0 "SD PAL",
    // 1 "SD PAL Widescreen", 2 "SD NTSC", 3 "SD NTSC Widescreen",
    // 4 "HD 720p50", 5 "HD 1080i25"; any other number gives "SD PAL", the
    // mode the previous version fell back to.
    static std::string broadcastModeFromVideoResolution(const zuv::Value &number);
    // Rewrites the store records of version 1 into those of version 2.
    static bool migrateStoreObjects(zuv::Value::Array &objects, std::string *error);
};
