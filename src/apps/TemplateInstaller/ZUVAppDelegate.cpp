/*
 * Unpacks a zip from the program's bundle into the user's Pictures folder once the application has
 * launched, then ends the event loop with a status that tells the outcome. The launch handler
 * finds the package and the target and leaves the work to installTemplates, which needs no event
 * loop and can be called alone. Reasons for failure travel back through the error string, and the
 * handler logs them.
 */
#include "apps/TemplateInstaller/ZUVAppDelegate.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVZipExtraction.h"

#include <QCoreApplication>

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char *const kSender = "TemplateInstaller";

bool fail(std::string *error, const std::string &reason) {
    if (error) *error = reason;
    return false;
}

} // namespace

std::string ZUVAppDelegate::picturesFolder() {
    return zuv::folders::expandTildeInPath("~/Pictures");
}

bool ZUVAppDelegate::installTemplates(const std::string &packagePath, const std::string &pictures,
                                      std::string *error) {
    const std::string leftover = pictures + "/Templates.zip";
    std::error_code ignored;
    // The error_code overload does not throw, so the usual case of no leftover passes quietly.
    fs::remove(leftover, ignored); // of an installer that unpacked beside itself
    if (packagePath.empty() || ::access(packagePath.c_str(), F_OK) != 0)
        return fail(error, "the template package is missing");
    std::string reason;
    if (zuv::zip::installArchiveFolder(packagePath, pictures, "Templates", {}, &reason)) return true;
    return fail(error, "the template package was not installed: " + reason);
}

void ZUVAppDelegate::applicationDidFinishLaunching(zuv::gui::Application &) {
    const std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    // Without a bundle the path stays empty, which installTemplates reports as a missing package.
    const std::string package = bundle ? bundle->pathForResource("Templates", "zip") : std::string();
    std::string error;
    const bool installed = installTemplates(package, picturesFolder(), &error);
    if (!installed) zuv::systemlog::log(3, kSender, error);
    QCoreApplication::exit(installed ? 0 : 1);
}
