#include "platform/base/ZUVFolders.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zuv::folders {

static std::string envOr(const char *name, const std::string &fallback) {
    const char *value = std::getenv(name);
    return (value && *value) ? std::string(value) : fallback;
}

std::string homeFolder() {
    if (const char *home = std::getenv("HOME"); home && *home) return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string userRoot() { return envOr("ZUV_USER_ROOT", homeFolder() + "/.local/share"); }

std::string systemRoot() { return envOr("ZUV_SYSTEM_ROOT", "/var/lib"); }

std::string mapLibraryPath(const std::string &macPath) {
    static const std::string library = "/Library";
    const std::string home = homeFolder();
    auto underRoot = [&](const std::string &root, std::size_t restAt) {
        std::string rest = macPath.substr(restAt);
        return rest.empty() ? root : root + rest;
    };
    if (macPath.starts_with("~" + library + "/") || macPath == "~" + library)
        return underRoot(userRoot(), 1 + library.size());
    if (macPath.starts_with(home + library + "/") || macPath == home + library)
        return underRoot(userRoot(), home.size() + library.size());
    if (macPath.starts_with(library + "/") || macPath == library)
        return underRoot(systemRoot(), library.size());
    return macPath;
}

std::string applicationsRoot() { return envOr("ZUV_APPLICATIONS_ROOT", "/opt/Quorvane"); }

std::string mapApplicationPath(const std::string &macPath) {
    static const std::string applications = "/Applications";
    if (macPath != applications && !macPath.starts_with(applications + "/")) return macPath;
    const std::string rest = macPath.substr(applications.size()); // "" or "/..."
    std::string mapped = applicationsRoot();
    size_t at = 0;
    while (at < rest.size()) {
        const size_t next = rest.find('/', at + 1);
        const std::string name = rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        const std::string inside = next == std::string::npos ? std::string() : rest.substr(next);
        if (name.size() > 4 && name.ends_with(".app")) {
            const std::string program = name.substr(0, name.size() - 4);
            if (inside.empty() || inside == "/") return mapped + "/" + program;
            return mapped + "/" + program + ".bundle" + inside;
        }
        if (!name.empty()) mapped += "/" + name;
        if (next == std::string::npos) break;
        at = next;
    }
    return mapped;
}

std::string expandTildeInPath(const std::string &path) {
    if (path != "~" && !path.starts_with("~/")) return path;
    const std::string mapped = mapLibraryPath(path);
    if (mapped != path) return mapped;
    return homeFolder() + path.substr(1);
}

bool makeFolders(const std::string &path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

std::optional<std::vector<std::string>> listFolder(const std::string &path) {
    DIR *folder = opendir(path.c_str());
    if (!folder) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(folder);
    return names;
}

} // namespace zuv::folders
