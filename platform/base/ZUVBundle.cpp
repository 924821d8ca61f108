/*
 * Turns a bundle folder on disk into paths, an Info dictionary and localized strings. The path
 * methods look at the file system on each call, while strings tables and the Info dictionary are
 * read on first use and kept, both guarded by mutex_. A string lookup goes from localizedString
 * through stringsTable and pathForResource to the folder list built from the environment.
 */
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVPropertyList.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace zuv {

std::string executablePath() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string mainBundleVersion() {
    const std::shared_ptr<Bundle> main = Bundle::main();
    const Value *version = main ? main->objectForInfoDictionaryKey("CFBundleVersion") : nullptr;
    const std::string *text = version ? version->string() : nullptr;
    return text && !text->empty() ? *text : std::string(ZUV_SUITE_VERSION);
}

std::shared_ptr<Bundle> Bundle::open(const std::string &path) {
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec)) return nullptr;
    // lexically_normal folds "." and ".." without following links, and keeps a trailing slash,
    // which the loop below removes.
    std::string normal = fs::absolute(path, ec).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back(); // "X.bundle/" names the same bundle
    return std::shared_ptr<Bundle>(new Bundle(normal));
}

std::shared_ptr<Bundle> Bundle::main() {
    // The first call runs the search and later calls share its result, so changing ZUV_MAIN_BUNDLE
    // afterwards has no effect.
    static std::shared_ptr<Bundle> mainBundle = [] {
        if (const char *env = std::getenv("ZUV_MAIN_BUNDLE"); env && *env)
            if (auto b = open(env)) return b;
        fs::path exe = executablePath();
        std::error_code ec;
        fs::path beside = exe.parent_path() / (exe.filename().string() + ".bundle");
        if (!exe.empty() && fs::is_directory(beside, ec))
            if (auto b = open(beside.string())) return b;
        auto b = open(exe.empty() ? fs::current_path(ec).string() : exe.parent_path().string());
        // The constructor skips the checks of open, so main() returns a bundle even when no
        // candidate folder could be opened.
        return b ? b : std::shared_ptr<Bundle>(new Bundle("/"));
    }();
    return mainBundle;
}

std::string Bundle::contentsPath() const {
    std::error_code ec;
    fs::path contents = fs::path(path_) / "Contents";
    return fs::is_directory(contents, ec) ? contents.string() : path_;
}

std::string Bundle::resourcePath() const {
    std::string contents = contentsPath();
    // Equal paths mean there is no Contents folder, and so no Resources level either.
    return contents == path_ ? path_ : contents + "/Resources";
}

std::string Bundle::plugInsPath() const { return contentsPath() + "/PlugIns"; }

static void addLanguage(std::vector<std::string> &langs, const char *env) {
    if (!env || !*env) return;
    std::string list = env;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Cuts territory, encoding and modifier: "de_DE.UTF-8" gives "de", while "C.UTF-8" becomes
        // "C" and is dropped by the next test.
        item = item.substr(0, item.find_first_of("_.@"));
        if (!item.empty() && item != "C" && item != "POSIX") langs.push_back(item);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

std::vector<std::string> Bundle::localizationFolders() const {
    std::vector<std::string> langs;
    addLanguage(langs, std::getenv("LANGUAGE"));
    addLanguage(langs, std::getenv("LANG"));
    for (const char *fallback : {"en", "English", "Base"}) langs.push_back(fallback);
    std::vector<std::string> folders;
    const std::string res = resourcePath();
    for (const auto &lang : langs) {
        std::string folder = res + "/" + lang + ".lproj";
        bool seen = false;
        // With LANG=en_US.UTF-8, "en" comes from both the environment and the fallbacks; the first
        // occurrence keeps its place in the order.
        for (const auto &f : folders) seen = seen || f == folder;
        if (!seen) folders.push_back(folder);
    }
    folders.push_back(res);
    return folders;
}

std::string Bundle::pathForResource(const std::string &name, const std::string &type) const {
    std::string file = type.empty() ? name : name + "." + type;
    std::error_code ec;
    for (const auto &folder : localizationFolders()) {
        fs::path candidate = fs::path(folder) / file;
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

// The caller must hold mutex_, which is not recursive, so nothing called from here may lock it
// again. A table that cannot be found or read is stored as null, which spares later lookups the
// disk search.
const StringsTable *Bundle::stringsTable(const std::string &table) {
    auto it = tables_.find(table);
    if (it == tables_.end()) {
        std::unique_ptr<StringsTable> loaded;
        std::string path = pathForResource(table, "strings");
        if (!path.empty())
            if (auto parsed = readStringsFile(path)) loaded = std::make_unique<StringsTable>(std::move(*parsed));
        it = tables_.emplace(table, std::move(loaded)).first;
    }
    return it->second.get();
}

const Value &Bundle::infoDictionary() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!infoRead_) {
        // Set before reading, so a missing or malformed file is not tried again and info_ keeps
        // its initial value.
        infoRead_ = true;
        std::string path = contentsPath() + "/Info.plist";
        std::error_code ec;
        if (fs::exists(path, ec))
            if (auto info = readPropertyListFile(path); info && info->isDictionary()) info_ = std::move(*info);
    }
    return info_;
}

// The lookup runs after infoDictionary has released the lock, relying on info_ not changing once
// it has been read.
const Value *Bundle::objectForInfoDictionaryKey(std::string_view key) { return infoDictionary().find(key); }

std::string Bundle::identifier() {
    const Value *v = objectForInfoDictionaryKey("CFBundleIdentifier");
    return v ? v->toString() : std::string();
}

std::string Bundle::executableFilePath() {
    const Value *v = objectForInfoDictionaryKey("CFBundleExecutable");
    // The name is a file name inside Contents/Linux/, never a path out of the bundle.
    const std::string &name = v ? v->toString() : std::string();
    if (name.empty() || name == ".." || name.find('/') != std::string::npos) return {};
    return contentsPath() + "/Linux/" + name + ".so";
}

std::string Bundle::localizedString(const std::string &key, const std::string &defaultValue,
                                    const std::string &table) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const StringsTable *t = stringsTable(table.empty() ? "Localizable" : table)) {
        // The table comes from the first folder that has the file; a key missing there gives
        // defaultValue even if a later language folder holds it.
        auto it = t->find(key);
        if (it != t->end()) return it->second;
    }
    return defaultValue;
}

} // namespace zuv
