// Bundles: a folder "Name.bundle/Contents" with Info.plist, the shared object
// in Contents/Linux/ and resources in Contents/Resources/.
//
// The Info.plist dictionary carries the bundle's identity (CFBundleIdentifier,
// CFBundleSignature, CFBundleExecutable ...). The executable named by
// CFBundleExecutable is the shared object "Contents/Linux/<name>.so".
//
// A program's main bundle is the folder named by ZUV_MAIN_BUNDLE, else
// "<program>.bundle" beside the executable when it exists, else the
// executable's own folder (whose resources are then the folder itself).
#pragma once

#include "platform/base/ZUVStringsFile.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv {

class ZUV_EXPORT Bundle {
  public:
    // A bundle rooted at a folder; nullptr when the folder does not exist.
    static std::shared_ptr<Bundle> open(const std::string &path);
    // The running program's bundle (created once).
    static std::shared_ptr<Bundle> main();

    const std::string &path() const { return path_; }
    // Contents/ when the bundle has one, else the bundle folder itself.
    std::string contentsPath() const;
    std::string resourcePath() const;
    std::string plugInsPath() const;

    // Localization folders searched in order: the languages of $LANGUAGE and
    // $LANG, then "en", "English", "Base", then the resource folder itself.
    std::vector<std::string> localizationFolders() const;

    // The value for key in the strings table "<table>.strings", or
    // defaultValue when the table or the key is missing.
    std::string localizedString(const std::string &key, const std::string &defaultValue,
                                const std::string &table);

    // The Info.plist dictionary (read once); null when the bundle has none or it is malformed.
    const Value &infoDictionary();
    // One key of the Info dictionary; null when absent.
    const Value *objectForInfoDictionaryKey(std::string_view key);
    // CFBundleIdentifier, or "" when absent.
    std::string identifier();
    // Contents/Linux/<CFBundleExecutable>.so, or "" when the bundle names no executable.
    std::string executableFilePath();

    // Path of a resource "name.type" searched through the localization folders; "" when absent.
    std::string pathForResource(const std::string &name, const std::string &type) const;

  private:
    explicit Bundle(std::string path) : path_(std::move(path)) {}
    const StringsTable *stringsTable(const std::string &table);

    std::string path_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<StringsTable>> tables_; // null entry: table not found
    bool infoRead_ = false;
    Value info_;
};

// Full path of the running executable ("" when unknown).
ZUV_EXPORT std::string executablePath();

// The running program's version: its main bundle's "CFBundleVersion", else
// the version of the suite the program was built from (a program run from
// its build folder has no Info.plist of its own).
ZUV_EXPORT std::string mainBundleVersion();

} // namespace zuv
