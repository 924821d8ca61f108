/*
 * Replaces the numeric video mode in stored composition records with the mode's name, editing the
 * records in place.
 */
#include "apps/Ivrent/model/VideoResolutionModeMigration.h"

#include <array>

std::string VideoResolutionModeMigration::broadcastModeFromVideoResolution(const zuv::Value &number) {
    static const std::array<const char *, 6> modes = {"SD PAL",    "SD PAL Widescreen", "SD NTSC",
                                                      "SD NTSC Widescreen", "HD 720p50", "HD 1080i25"};
    // The default of -1 sends a value without a usable number to the same fallback as an index
    // outside the table.
    const int64_t index = number.toInteger(-1);
    return index >= 0 && index < int64_t(modes.size()) ? modes[size_t(index)] : modes[0];
}

// Stops at the first bad record, leaving earlier ones already rewritten. Run it on version 1
// records only: without the old number, a composition gets "SD PAL" even over an existing name.
bool VideoResolutionModeMigration::migrateStoreObjects(zuv::Value::Array &objects, std::string *error) {
    for (zuv::Value &object : objects) {
        if (!object.isDictionary() || object["entity"] != zuv::Value("Composition")) continue;
        zuv::Value &attributes = object["attributes"];
        const zuv::Value *old = attributes.find("videoResolution");
        if (old && !old->isNumber()) {
            if (error) *error = "the numeric video resolution is no number";
            return false;
        }
        attributes["broadcastMode"] = zuv::Value(broadcastModeFromVideoResolution(old ? *old : zuv::Value(0)));
        attributes.dictionary()->erase("videoResolution");
    }
    return true;
}
