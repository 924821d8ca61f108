/*
 * Reads settings from child elements and falls back to the caller's default only when no text is
 * found; text that is present goes to the lenient parsers, whatever it holds.
 */
#include "server/ZUVAutomatorValues.h"

#include "platform/base/ZUVStringValues.h"

namespace zuvautomator {

bool boolSetting(const zuv::XMLNode &element, std::string_view name, bool defaultValue) {
    const std::optional<std::string> text = element.textFromSingleChildElementWithName(name);
    return text ? zuv::boolValue(*text) : defaultValue;
}

int64_t integerSetting(const zuv::XMLNode &element, std::string_view name, int64_t defaultValue) {
    const std::optional<std::string> text = element.textFromSingleChildElementWithName(name);
    return text ? zuv::longLongValue(*text) : defaultValue;
}

} // namespace zuvautomator
