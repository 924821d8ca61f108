#include "ZUVAppDelegate.h"

#include "ZUVBundle.h"
#include "ZUVFolders.h"
#include "ZUVSystemLog.h"
#include "ZUVZipExtraction.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char *const kSender = "TemplateInstaller";

bool fail(std::string *error, const std::string &reason) {
    if (error) *error = reason;
    return false;
}

bool exists(const std::string &path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Puts the unpacked folder at target: exchanged with an earlier one in one
// step where the file system allows it, else the earlier one is moved aside
// into the staging folder first.
bool moveIntoPlace(const std::string &unpacked, const std::string &target, const std::string &staging,
                   std::string *error) {
    if (!exists(target)) {
        if (::rename(unpacked.c_str(), target.c_str()) == 0) return true;
        return fail(error, "cannot move the templates into place: " + std::string(std::strerror(errno)));
    }
    if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return true;
    const std::string aside = staging + "/Earlier";
    if (::rename(target.c_str(), aside.c_str()) != 0)
        return fail(error, "cannot move the earlier templates aside: " + std::string(std::strerror(errno)));
    if (::rename(unpacked.c_str(), target.c_str()) == 0) return true;
    const std::string reason = std::strerror(errno);
    ::rename(aside.c_str(), target.c_str()); // the earlier templates back
    return fail(error, "cannot move the templates into place: " + reason);
}

} // namespace

std::string ZUVAppDelegate::picturesFolder() {
    return zuv::folders::expandTildeInPath("~/Pictures");
}

bool ZUVAppDelegate::installTemplates(const std::string &packagePath, const std::string &pictures,
                                      std::string *error) {
    const std::string leftover = pictures + "/Templates.zip", target = pictures + "/Templates";
    std::error_code ignored;
    fs::remove(leftover, ignored); // of an installer that unpacked beside itself
    if (packagePath.empty() || !exists(packagePath)) return fail(error, "the template package is missing");
    if (!zuv::folders::makeFolders(pictures)) return fail(error, "cannot make the folder " + pictures);

    std::string staging = pictures + "/.Templates-XXXXXX";
    if (!::mkdtemp(staging.data()))
        return fail(error, "cannot make a staging folder: " + std::string(std::strerror(errno)));
    std::string reason;
    bool installed = false;
    {
        auto archive = ZUVZipFile::initExistingZipFileAtPath(packagePath);
        if (!zuv::zip::extractArchive(*archive, staging, {}, &reason)) {
            reason = "the template package was not installed: " + reason;
        } else {
            struct stat status;
            const std::string unpacked = staging + "/Templates";
            if (::lstat(unpacked.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                reason = "the template package holds no folder \"Templates\"";
            else
                installed = moveIntoPlace(unpacked, target, staging, &reason);
        }
    }
    fs::remove_all(staging, ignored); // with the earlier templates, when they were replaced
    return installed || fail(error, reason);
}

void ZUVAppDelegate::applicationDidFinishLaunching(zuv::gui::Application &) {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string package = bundle ? bundle->pathForResource("Templates", "zip") : std::string();
    std::string error;
    const bool installed = installTemplates(package, picturesFolder(), &error);
    if (!installed) zuv::systemlog::log(3, kSender, error);
    QCoreApplication::exit(installed ? 0 : 1);
}
