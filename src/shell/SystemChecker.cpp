/*
 * Compares what is installed in the library folders with what the application's bundle ships, and
 * has a separate tool bring the system up to date. performUpdateForApplication leads: it runs the
 * checks, asks the user once, collects the changes as words in a SystemUpdateAuthorization and
 * hands them to executeTool in a single run. The checks themselves change nothing. Two jobs are
 * done directly, without the tool: carrying over an older preferences file and making the events
 * folder.
 */
#include "shell/SystemChecker.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2Alert.h"
#include "platform/base/ZUVProcess.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFolder(const std::string &path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string lastComponent(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    // A path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string programName() {
    return lastComponent(zuv::executablePath());
}

} // namespace

std::string SystemChecker::quartzComposerPlugInsFolder() {
    return zuv::folders::mapLibraryPath("/Library/Graphics/Quartz Composer Plug-Ins");
}

// The check and the removal both take their paths from here, so they can't drift apart.
std::vector<std::string> SystemChecker::outdatedQuartzComposerPlugIns() {
    const std::string folder = quartzComposerPlugInsFolder();
    return {folder + "/ZUVQuartzComposerPlugIns.plugin", folder + "/ZUVQuartzComposerPlugIns64Bit.plugin"};
}

std::string SystemChecker::installedPreferencesPane() {
    return zuv::folders::mapLibraryPath("/Library/PreferencePanes/Quorvane Preferences.prefPane");
}

std::string SystemChecker::preferencesPanesFolder() {
    return zuv::folders::mapLibraryPath("/Library/PreferencePanes");
}

std::string SystemChecker::videohubFolder() {
    return zuv::folders::mapLibraryPath("/Library/Application Support/Blackmagic Design/Videohub");
}

std::string SystemChecker::applicationSupportFolder() {
    return zuv::folders::mapLibraryPath("/Library/Application Support/Quorvane");
}

std::string SystemChecker::eventFolder() {
    return zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane") + "/" + programName() +
           "/Events";
}

bool SystemChecker::checkLegacyPreferences() {
    return checkLegacyPreferences(zuv::UserDefaults::standard().filePath());
}

bool SystemChecker::checkLegacyPreferences(const std::string &preferencesFile) {
    const size_t slash = preferencesFile.find_last_of('/');
    std::string older = preferencesFile;
    // Only the file name is changed; hyphens in folder names stay. /a-b/x-y.plist leads to
    // /a-b/x_y.plist.
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < older.size(); ++i)
        if (older[i] == '-') older[i] = '_';
    // An existing preferences file is not overwritten. If the name has no hyphen, both paths are
    // the same and one of these two tests ends the call.
    if (!exists(older) || exists(preferencesFile)) return false;
    const std::optional<std::string> bytes = zuv::readFileBytes(older);
    // True means that the contents were carried over; the older file stays where it is.
    return bytes && zuv::replaceFileContents(preferencesFile, *bytes);
}

std::unique_ptr<SystemChecker> SystemChecker::systemChecker() {
    return std::unique_ptr<SystemChecker>(new SystemChecker);
}

SystemChecker::~SystemChecker() = default;

bool SystemChecker::requiresQuartzComposerPlugInsUpdate() const {
    for (const std::string &path : outdatedQuartzComposerPlugIns())
        if (isFolder(path)) return true;
    return false;
}

// Splits the bundle's version at the dots into numbers: "4.10.2" gives 4, 10, 2. Without a bundle,
// or with a version that is missing or not a string, there is no result, which callers must tell
// apart from version 0.
std::optional<std::vector<int64_t>> SystemChecker::versionForBundle(const std::string &path) {
    std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::open(path);
    const zuv::Value *version = bundle ? bundle->objectForInfoDictionaryKey("CFBundleVersion") : nullptr;
    if (!version || !version->string()) return std::nullopt;
    std::vector<int64_t> components;
    const std::string &text = *version->string();
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        const std::string piece =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        char *end = nullptr;
        const long long number = std::strtoll(piece.c_str(), &end, 10);
        // A piece that doesn't start with a number counts as 0, so later pieces keep their places:
        // "1..2" gives 1, 0, 2. Text after the digits is ignored, and "5b3" gives 5.
        components.push_back(end != piece.c_str() ? int64_t(number) : 0);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return components;
}

bool SystemChecker::requiresZUVPreferencesUpdate() const {
    const std::string own = applicationResource("Quorvane Preferences", "prefPane");
    if (own.empty()) return false; // nothing to install, so nothing to update
    const auto installed = versionForBundle(installedPreferencesPane());
    const auto shipped = versionForBundle(own);
    // A pane that is not installed has no version and so ends up here as well.
    if (!installed || !shipped || installed->size() != shipped->size()) return true;
    for (size_t i = 0; i < installed->size(); ++i)
        if ((*installed)[i] < (*shipped)[i]) return true;
    return false;
}

bool SystemChecker::requiresFile(const std::string &name, const std::string &type,
                                 const std::string &folder) const {
    const std::string resource = applicationResource(name, type);
    // What the application doesn't ship can't be installed, so it is not reported as required.
    if (resource.empty()) return false;
    // Presence alone counts; the version of an installed copy is not compared.
    return !exists(folder + "/" + lastComponent(resource));
}

// Callers read an empty path as "not shipped", which is also the result without a main bundle.
std::string SystemChecker::applicationResource(const std::string &name, const std::string &type) const {
    std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    return bundle ? bundle->pathForResource(name, type) : std::string();
}

bool SystemChecker::confirmUpdate(const std::string &informativeText) {
    // A program running headless (no application object) cannot ask: the
    // update is logged with the question's text and counts as declined.
    if (!QCoreApplication::instance()) {
        zuv::systemlog::log(5, programName(),
                            "System Update: " + informativeText + " (not asked without a display: declined)");
        return false;
    }
    auto alert = ZUVGK2Alert::alertWithMessageText("System Update", "Ok", "Cancel", QString(),
                                                   QString::fromStdString(informativeText));
    // Consent is the result 1 alone; any other way of closing the alert counts as declined.
    return alert->runModal() == 1;
}

bool SystemChecker::needsElevation() const {
    // The nearest folder that exists on the way to the root decides.
    std::string path = zuv::folders::systemRoot();
    // Drops one component per turn: /a/b/c, /a/b, /a, then an empty string, which stands for the
    // root folder.
    while (!path.empty() && !exists(path))
        path = path.substr(0, path.find_last_of('/'));
    return ::access(path.empty() ? "/" : path.c_str(), W_OK) != 0;
}

std::string SystemChecker::systemUpdateToolPath() {
    const std::string self = zuv::executablePath();
    // The tool is expected next to the running program. If the path has no slash, npos + 1 wraps
    // to 0 and the bare tool name remains.
    return self.substr(0, self.find_last_of('/') + 1) + "ZUVSystemUpdate";
}

// Runs the tool with the collected words and waits for it to end. The result is its exit status,
// or a negative number when it could not be run.
int SystemChecker::executeTool(const SystemUpdateAuthorization &authorization) {
    std::vector<std::string> arguments;
    std::string program = systemUpdateToolPath();
    if (needsElevation()) {
        // The list starts with the program's own name, as argv does. With elevation it reads
        // pkexec, tool path, words; without it, tool path, words.
        arguments.push_back("pkexec");
        program = "pkexec";
    }
    arguments.push_back(systemUpdateToolPath());
    arguments.insert(arguments.end(), authorization.arguments().begin(), authorization.arguments().end());
    std::string error;
    const int status = zuv::runToCompletion(program, arguments, &error);
    if (status < 0) zuv::systemlog::log(3, programName(), "Could not run " + program + ": " + error);
    return status;
}

// Like the two methods below, this just notes the action; nothing on disk changes before
// executeTool. A folder that is not there is left out.
void SystemChecker::removeFolder(const std::string &path, SystemUpdateAuthorization &authorization) const {
    if (isFolder(path)) authorization.add({"remove", path});
}

// Noted without a test for an existing folder, so the tool can be asked to create one that is
// already there.
void SystemChecker::createFolder(const std::string &path, SystemUpdateAuthorization &authorization) const {
    authorization.add({"create", path});
}

// The callers pass the folder that is to hold the copy, not the path of the copy itself.
void SystemChecker::copyFolder(const std::string &source, const std::string &folder,
                               SystemUpdateAuthorization &authorization) const {
    authorization.add({"copy", source, folder});
}

// True means that the program may go on: nothing was needed, the checks are switched off, or the
// tool was run. False means that the user declined or the authorization was dismissed or refused.
bool SystemChecker::performUpdateForApplication(const std::string &applicationName,
                                                bool requiresApplicationSupport, bool requiresEventFolder) {
    bool result = true;
    if (!zuv::UserDefaults::standard().boolean("disableSystemChecker")) {
        // All four checks run before the question, so the user is asked once and the tool runs
        // once for everything.
        const bool plugIns = requiresQuartzComposerPlugInsUpdate();
        const bool pane = requiresZUVPreferencesUpdate();
        const bool support = requiresApplicationSupport && !isFolder(applicationSupportFolder());
        const bool videohub = requiresFile("VideohubAPI", "bundle", videohubFolder());
        if (plugIns || pane || support || videohub) {
            // The flags print as 0 or 1 in the order plug-ins, pane, support folder, Videohub: "1
            // 0 0 1" means plug-ins and Videohub.
            zuv::systemlog::log(5, programName(),
                                "ZUV System Update " + std::to_string(plugIns) + " " + std::to_string(pane) +
                                    " " + std::to_string(support) + " " + std::to_string(videohub));
            // Stays false unless the user agrees and the status below allows otherwise.
            result = false;
            const std::string text =
                "In order to complete the installation, " + applicationName +
                " needs to perform updates to your system.\n\nThis will require you to enter "
                "the Administrator name and password for this system.";
            if (confirmUpdate(text)) {
                SystemUpdateAuthorization authorization;
                if (plugIns)
                    for (const std::string &path : outdatedQuartzComposerPlugIns())
                        removeFolder(path, authorization);
                if (pane)
                    copyFolder(applicationResource("Quorvane Preferences", "prefPane"),
                               preferencesPanesFolder(), authorization);
                if (support) createFolder(applicationSupportFolder(), authorization);
                if (videohub) {
                    // Noted before the copy, because the copy needs its folder to be there.
                    createFolder(videohubFolder(), authorization);
                    copyFolder(applicationResource("VideohubAPI", "bundle"), videohubFolder(), authorization);
                }
                // The list can be empty when the plug-ins were the sole reason and their folders
                // went away while the question was open. The tool is then not started.
                const int status = authorization.empty() ? 0 : executeTool(authorization);
                // Other statuses than these two give true, even a failure, which is then logged.
                result = status != kAuthorizationDismissed && status != kNotAuthorized;
                if (status != 0 && result)
                    zuv::systemlog::log(3, programName(),
                                        "ZUV System Update ended with status " + std::to_string(status));
            }
        }
    }
    // Done whatever came of the update, and also when the checks are switched off. A failure here
    // is logged and doesn't change the result.
    if (requiresEventFolder) {
        const std::string folder = eventFolder();
        if (!zuv::folders::makeFolders(folder))
            zuv::systemlog::log(3, programName(),
                                "Could not create events folder at \"" + folder + "\" due to error " +
                                    std::strerror(errno));
    }
    return result;
}
