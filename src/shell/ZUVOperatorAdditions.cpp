/*
 * Helpers for defaults, run-loop timers and starting programs, where a start first resolves the
 * name to a path and spawns only if that succeeds.
 */
#include "shell/ZUVOperatorAdditions.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVProcess.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace zuv {

bool boolForKeyWithYESAsDefault(const UserDefaults &defaults, std::string_view key) {
    // The object test tells a missing key from a stored false, which boolean alone would not: a
    // stored false gives false || false.
    return !defaults.object(key) || defaults.boolean(key);
}

void addTimerToAllModesInCurrentRunLoop(const std::shared_ptr<RunLoopTimer> &timer) {
    const std::shared_ptr<RunLoop> loop = RunLoop::current();
    loop->addTimer(timer, RunLoop::EventTrackingMode);
    loop->addTimer(timer, RunLoop::ModalPanelMode);
}

std::string pathOfApplicationWithName(const std::string &name, std::string *error) {
    // The error_code form turns a failed file query into "no" instead of an exception. Folders can
    // carry the execute bit too, hence the regular-file test.
    const auto runnable = [](const std::filesystem::path &file) {
        std::error_code ec;
        return std::filesystem::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0;
    };
    // A plain name only: no folder parts, nothing that climbs out of the folders searched.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        if (error) *error = "not a program name: " + name;
        return {};
    }
    // The order of insertion is the precedence, since the search below stops at its first hit.
    std::vector<std::filesystem::path> folders;
    if (const char *root = std::getenv("ZUV_APPLICATIONS_ROOT"); root && *root) folders.emplace_back(root);
    const std::string self = executablePath();
    if (!self.empty()) folders.push_back(std::filesystem::path(self).parent_path());
    if (const char *path = std::getenv("PATH")) {
        std::istringstream entries(path);
        // Empty entries are skipped, so "/usr/bin::/bin" adds two folders and not the current
        // directory.
        for (std::string entry; std::getline(entries, entry, ':');)
            if (!entry.empty()) folders.emplace_back(entry);
    }
    for (const std::filesystem::path &folder : folders)
        if (const std::filesystem::path program = folder / name; runnable(program)) return program.string();
    if (error) *error = "no program named " + name;
    return {};
}

pid_t startApplicationWithName(const std::string &name, const std::vector<std::string> &arguments,
                               std::string *error) {
    const std::string program = pathOfApplicationWithName(name, error);
    // The lookup has already filled in error here.
    if (program.empty()) return -1;
    // By convention the first word is the program's own name: "viewer" with {"-x"} becomes
    // {"viewer", "-x"}, while the resolved path travels separately.
    std::vector<std::string> words = {name};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return spawnDetached(program, words, error);
}

} // namespace zuv
