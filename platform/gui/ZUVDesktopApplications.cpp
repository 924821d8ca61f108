/*
 * Finds the application for a file type by reading the desktop's key files directly, and leaves
 * the opening itself to QDesktopServices. An extension becomes a MIME type, the type is looked up
 * in the "mimeapps.list" files and then in the installed entries, and an id found there is turned
 * into an entry path. Folder order decides precedence throughout, so SearchDirs must list the
 * user's folders before the system's. Failures come back as empty strings; nothing is cached, so
 * each query reads the files again.
 */
#include "platform/gui/ZUVDesktopApplications.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVStringHelpers.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace zuv::desktop {

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string environment(const char *name, const std::string &fallback) {
    const char *value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// The groups of a desktop-style key file: group -> key -> value (localized
// keys and comments left out).
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// An unreadable file gives an empty map, so callers treat it like a file without entries.
KeyFile readKeyFile(const std::string &path) {
    KeyFile groups;
    const std::optional<std::string> text = zuv::readFileBytes(path);
    if (!text) return groups;
    std::string group, line;
    std::istringstream in(*text);
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line, and "Application\r" would fail the
        // comparison in isUsableApplication.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t end = line.find(']');
            // A header without its closing bracket clears the group, so the lines below it are
            // dropped until the next proper header.
            group = end == std::string::npos ? std::string() : line.substr(1, end - 1);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos || group.empty()) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // emplace keeps the first value when a key is repeated within a group.
        groups[group].emplace(key, value);
    }
    return groups;
}

// A missing group, a missing key and an empty value all look the same to the caller: an empty
// string.
std::string lookUp(const KeyFile &file, const std::string &group, const std::string &key) {
    const auto found = file.find(group);
    if (found == file.end()) return {};
    const auto value = found->second.find(key);
    return value == found->second.end() ? std::string() : value->second;
}

bool isFile(const fs::path &path) {
    // With an error code, a missing or unreadable path gives false instead of an exception.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// An application entry that may be shown and started.
bool isUsableApplication(const fs::path &path) {
    const KeyFile entry = readKeyFile(path.string());
    return lookUp(entry, "Desktop Entry", "Type") == "Application" &&
           lookUp(entry, "Desktop Entry", "Hidden") != "true";
}

// The entry file of a desktop file id ("vendor-app.desktop" may also live at "vendor/app.desktop").
std::string entryForId(const std::string &id, const SearchDirs &dirs) {
    // The id is joined to a folder below: a leading slash would replace that folder, and ".."
    // would climb out of it.
    if (id.empty() || id.find("..") != std::string::npos || id[0] == '/') return {};
    for (const std::string &data : dirs.data) {
        const fs::path applications = fs::path(data) / "applications";
        std::string candidate = id;
        // Turns one more dash into a slash on each round, from the left: "a-b-c.desktop", then
        // "a/b-c.desktop", then "a/b/c.desktop". The next data folder is tried only when none of
        // these exists.
        while (true) {
            // The first file found settles the id even when it is unusable, so an entry with
            // Hidden=true in the user's folder masks a system entry of the same id.
            if (isFile(applications / candidate))
                return isUsableApplication(applications / candidate) ? (applications / candidate).string()
                                                                      : std::string();
            const size_t dash = candidate.find('-');
            if (dash == std::string::npos) break;
            candidate[dash] = '/';
        }
    }
    return {};
}

// The "mimeapps.list" files in the order the desktop reads them.
std::vector<std::string> listFiles(const SearchDirs &dirs) {
    std::vector<std::string> files;
    for (const std::string &config : dirs.config) files.push_back(config + "/mimeapps.list");
    for (const std::string &data : dirs.data) files.push_back(data + "/applications/mimeapps.list");
    return files;
}

} // namespace

SearchDirs SearchDirs::fromEnvironment() {
    const std::string home = environment("HOME", "/");
    SearchDirs dirs;
    dirs.config.push_back(environment("XDG_CONFIG_HOME", home + "/.config"));
    for (const std::string &dir : splitSkippingEmpty(environment("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
        dirs.config.push_back(dir);
    dirs.data.push_back(environment("XDG_DATA_HOME", home + "/.local/share"));
    for (const std::string &dir :
         splitSkippingEmpty(environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        dirs.data.push_back(dir);
    return dirs;
}

std::string mimeTypeForExtension(const std::string &extension) {
    if (extension.empty()) return {};
    const QMimeDatabase database;
    // Only the made-up name is matched, so no such file has to exist.
    const QMimeType type =
        database.mimeTypeForFile(QString::fromStdString("file." + extension), QMimeDatabase::MatchExtension);
    // The default type is what the database answers for an unknown extension, so it counts as no
    // answer.
    if (!type.isValid() || type.isDefault()) return {};
    return type.name().toStdString();
}

std::string applicationForMimeType(const std::string &mimeType, const SearchDirs &dirs) {
    if (mimeType.empty()) return {};
    // Removals are collected while the lists are read. Each list's removals are added after its
    // own defaults and additions were looked at, so they affect only later lists and the final
    // search through the installed entries.
    std::set<std::string> removed;
    std::vector<std::string> added;
    for (const std::string &list : listFiles(dirs)) {
        const KeyFile file = readKeyFile(list);
        for (const std::string &id : splitSkippingEmpty(lookUp(file, "Default Applications", mimeType), ';'))
            if (!removed.count(id))
                if (std::string entry = entryForId(id, dirs); !entry.empty()) return entry;
        for (const std::string &id : splitSkippingEmpty(lookUp(file, "Added Associations", mimeType), ';'))
            if (!removed.count(id)) added.push_back(id);
        for (const std::string &id : splitSkippingEmpty(lookUp(file, "Removed Associations", mimeType), ';'))
            removed.insert(id);
    }
    // Additions wait until every list is read, so a default in a later list beats an addition in
    // an earlier one.
    for (const std::string &id : added)
        if (std::string entry = entryForId(id, dirs); !entry.empty()) return entry;
    // Any installed application that declares the type, by folder and then by name.
    std::set<std::string> seen;
    for (const std::string &data : dirs.data) {
        std::vector<fs::path> entries;
        std::error_code error;
        // A data folder without "applications" sets the error code and is skipped. Subfolders are
        // not searched here.
        for (fs::directory_iterator it(fs::path(data) / "applications", error), end; !error && it != end;
             it.increment(error))
            if (it->path().extension() == ".desktop") entries.push_back(it->path());
        // Directory order is unspecified; sorting makes the choice repeatable.
        std::sort(entries.begin(), entries.end());
        for (const fs::path &entry : entries) {
            const std::string id = entry.filename().string();
            // The name counts as seen even when its entry is hidden or lacks the type, so it still
            // masks the same name in later folders.
            if (!seen.insert(id).second || removed.count(id)) continue; // an earlier folder's entry wins
            const KeyFile file = readKeyFile(entry.string());
            const std::vector<std::string> types =
                splitSkippingEmpty(lookUp(file, "Desktop Entry", "MimeType"), ';');
            if (std::find(types.begin(), types.end(), mimeType) != types.end() && isUsableApplication(entry))
                return entry.string();
        }
    }
    return {};
}

std::string applicationForExtension(const std::string &extension) {
    return applicationForMimeType(mimeTypeForExtension(extension));
}

bool openWithDefaultApplication(const std::string &path) {
    // fromLocalFile keeps characters such as "#" and "%" as part of the file name, where parsing
    // the path as a URL would give them a meaning.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace zuv::desktop
