// The value forms of the channel server's XML documents: settings are the
// texts of child elements, taken only when exactly one child of that name
// exists; texts are read leniently (ZUVStringValues.h).
#pragma once

#include "platform/base/zuv_export.h"
#include "platform/base/ZUVXMLDocument.h"

#include <cstdint>
#include <string_view>

namespace zuvautomator {

inline const char *textFromBool(bool value) { return value ? "T" : "F"; }

// Single-child readers with their defaults.
ZUV_EXPORT bool boolSetting(const zuv::XMLNode &element, std::string_view name, bool defaultValue);
ZUV_EXPORT int64_t integerSetting(const zuv::XMLNode &element, std::string_view name, int64_t defaultValue);

} // namespace zuvautomator
