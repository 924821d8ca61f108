#include "apps/QuorvanePreferences/ZUVSystemProfileArchive.h"

#include "platform/base/RunLoop.h"
#include "server/ZUVConfigSecrets.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVHostFiles.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/devices/ZUVSystemProfile.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVZipFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace zuv::sysprofile {

namespace {

using Extensions = std::optional<std::vector<std::string>>;

bool isFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool hasExtension(const std::string &name, const std::string &extension) {
    return name.size() > extension.size() + 1 &&
           zuv::lowercased(name.substr(name.size() - extension.size() - 1)) == "." + extension;
}

void logLine(const std::string &text) { systemlog::log(3, "Quorvane Preferences", text); }

// The channel server's settings: XML files go in with their passwords masked,
// and one that cannot be read as XML stays out, since it cannot be masked.
bool addSettingsFolder(ZUVZipFile &zip, const std::string &source, const std::string &entryFolder) {
    const auto names = folders::listFolder(source);
    if (!names) return true;
    for (const std::string &name : *names) {
        if (name.front() == '.') continue;
        const std::string path = source + "/" + name, entry = entryFolder + "/" + name;
        if (isFolder(path)) {
            if (!addSettingsFolder(zip, path, entry)) return false;
            continue;
        }
        if (!hasExtension(name, "xml")) {
            if (!zip.addContentsOfFileAtPath(path, entry)) return false;
            continue;
        }
        const std::optional<std::string> text = readFileBytes(path);
        const std::optional<std::string> masked = text ? ZUVConfigTextWithoutSecrets(*text) : std::nullopt;
        if (!masked) {
            logLine("Leaving out " + path + ": its passwords cannot be masked");
            continue;
        }
        zip_fileinfo info{};
        ZUVZipFile::fileInfoForDate(
            info, ZUVZipFile::dateAttributeForFile(path, ZUVZipFile::DateKey::Modification).value_or(ZUVAbsoluteTimeGetCurrent()));
        if (!zip.addData(*masked, entry, info)) return false;
    }
    return true;
}

// The logs inside the Gorlan and Dravik bundles below a folder of the
// applications root; other bundles are not entered.
void saveApplicationLogsFromPath(ZUVZipFile &zip, const std::string &folder, const std::string &base,
                        const ArchiveOptions &options) {
    const auto names = folders::listFolder(folder);
    if (!names) return;
    for (const std::string &name : *names) {
        const std::string path = folder + "/" + name;
        if (name.front() == '.' || !isFolder(path)) continue;
        if (!hasExtension(name, "bundle")) {
            saveApplicationLogsFromPath(zip, path, base, options);
            continue;
        }
        const std::string lower = zuv::lowercased(name), resources = path + "/Contents/Resources";
        if (lower.starts_with("gorlan"))
            zip.addContentsOfDirectoryAtPath(resources + "/Quenby/logs", false, base + "/Logs/gorlan",
                                             std::vector<std::string>{"log"}, std::nullopt, options.excludeLogsBefore);
        else if (lower.starts_with("dravik"))
            zip.addContentsOfDirectoryAtPath(resources + "/MOS/logs", false, base + "/Logs/MOS", std::nullopt,
                                             std::nullopt, options.excludeLogsBefore);
    }
}

} // namespace

ZUVAbsoluteTime absoluteTimeFromUnix(double secondsSince1970) {
    return secondsSince1970 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
}

bool saveSystemProfileInBackground(const std::string &path, const ArchiveOptions &options) {
    std::string profile;
    if (options.includeSystemProfile) profile = systemprofile::systemProfileXML();
    std::unique_ptr<ZUVZipFile> zip = ZUVZipFile::initNewZipFileAtPath(path);
    if (!zip || !zip->isOpen()) {
        logLine("Could not create the archive " + path);
        return false;
    }
    std::string base = path.substr(path.rfind('/') + 1);
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);

    if (!profile.empty()) {
        zip_fileinfo info{};
        ZUVZipFile::fileInfoForDate(info, ZUVAbsoluteTimeGetCurrent());
        zip->addData(profile, base + "/Profile.spx", info);
    }
    const std::optional<ZUVAbsoluteTime> cutOff = options.excludeLogsBefore;
    const std::string home = folders::homeFolder(), hostRoot = host::root();
    const std::string varLog = (hostRoot == "/" ? std::string() : hostRoot) + "/var/log";
    const Extensions any;
    const std::optional<std::string> noPrefix;
    zip->addContentsOfDirectoryAtPath(varLog, false, base + "/Logs", std::vector<std::string>{"log", "bz2", "gz"},
                                      std::string("system"));
    zip->addContentsOfDirectoryAtPath(folders::expandTildeInPath("~/Library/Logs/Quorvane"), true, base + "/Logs", any,
                                      noPrefix, cutOff, cutOff && options.deleteExcludedLogs);
    zip->addContentsOfDirectoryAtPath(home, false, base + "/Logs/gorlan", std::vector<std::string>{"log"},
                                      std::string("quenby_"));
    saveApplicationLogsFromPath(*zip, folders::applicationsRoot(), base, options);
    // The preferences folder holds only the suite's files, named after its programs.
    zip->addContentsOfDirectoryAtPath(UserDefaults::preferencesFolder(), true, base + "/Preferences",
                                      std::vector<std::string>{"plist"}, noPrefix);
    addSettingsFolder(*zip, folders::mapLibraryPath("/Library/Application Support/Quorvane/Dravik"), base + "/Dravik");
    zip->addContentsOfDirectoryAtPath(folders::mapLibraryPath("/Library/Application Support/Quorvane/Emvar"), true,
                                      base + "/Emvar", any, noPrefix);
    const std::string crashReports = folders::expandTildeInPath("~/Library/Logs/DiagnosticReports");
    for (const char *prefix : {"kym_", "Varo ", "ZUV"})
        zip->addContentsOfDirectoryAtPath(crashReports, true, base + "/Crash Reports", std::vector<std::string>{"crash"},
                                          std::string(prefix), cutOff);
    zip->addContentsOfDirectoryAtPath(folders::mapLibraryPath("/Library/Logs/DiagnosticReports"), true,
                                      base + "/Kernel Panics", std::vector<std::string>{"panic"}, std::string("Kernel"));
    zip->addContentsOfDirectoryAtPath(home + "/Documents/Halvex Documents", true, base + "/Halvex Documents",
                                      std::vector<std::string>{"xml", "hxproj"}, noPrefix);
    zip->close();
    return true;
}

} // namespace zuv::sysprofile
