#include "platform/base/ZUVHostFiles.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVStringHelpers.h"

#include <cstdlib>
#include <sstream>

namespace zuv::host {

std::string root() {
    const char *value = std::getenv("ZUV_HOST_ROOT");
    return value && *value ? value : "/";
}

std::string path(const std::string &machinePath) {
    std::string base = root();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base == "/" ? machinePath : base + machinePath;
}

std::string firstLine(const std::string &machinePath) {
    const std::optional<std::string> text = readFileBytes(path(machinePath));
    if (!text) return {};
    return std::string(trimmed(text->substr(0, text->find('\n'))));
}

std::string osReleaseValue(const std::string &key) {
    std::optional<std::string> text = readFileBytes(path("/etc/os-release"));
    if (!text) text = readFileBytes(path("/usr/lib/os-release"));
    if (!text) return {};
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(key + "=")) continue;
        std::string value(trimmed(line.substr(key.size() + 1)));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace zuv::host
