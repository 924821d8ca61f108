// The system checker every program of the suite runs once at start, before it
// loads plug-ins or connects: it removes outdated copies of the suite's
// composition plug-ins from the machine-wide folder, installs or updates the
// preferences program's pane, creates the machine-wide support folder and the
// user's events folder. The machine-wide changes are made after one question
// and under one administrator authorization: the planned steps are handed in
// one run to the program ZUVSystemUpdate, through pkexec, or directly when the
// user can write the system root.
//
// The folders are the macOS ones mapped through zuv::folders::mapLibraryPath.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The planned privileged steps, as ZUVSystemUpdate takes them.
class ZUV_EXPORT SystemUpdateAuthorization {
  public:
    const std::vector<std::string> &arguments() const { return arguments_; }
    bool empty() const { return arguments_.empty(); }
    void add(std::initializer_list<std::string> step) { arguments_.insert(arguments_.end(), step); }

  private:
    std::vector<std::string> arguments_;
};

class ZUV_EXPORT SystemChecker {
  public:
    // pkexec's exit codes when the rights were not granted.
    static constexpr int kAuthorizationDismissed = 126;
    static constexpr int kNotAuthorized = 127;

    // The machine's folders (mapped).
    static std::string quartzComposerPlugInsFolder();
    static std::vector<std::string> outdatedQuartzComposerPlugIns();
    static std::string installedPreferencesPane();
    static std::string preferencesPanesFolder();
    static std::string videohubFolder();
    static std::string applicationSupportFolder();
    // "<user root>/Application Support/Quorvane/<program>/Events" (not created here).
    static std::string eventFolder();

    // Copies the preferences of an older file name (every "-" of the file
    // name as "_") into place when only the older one exists; true when it
    // copied (the caller then starts again). The first form checks the
    // program's own preferences file.
    static bool checkLegacyPreferences();
    static bool checkLegacyPreferences(const std::string &preferencesFile);

    static std::unique_ptr<SystemChecker> systemChecker();
    virtual ~SystemChecker();

    // False when the operator declined or the rights were refused; true otherwise.
    bool performUpdateForApplication(const std::string &applicationName, bool requiresApplicationSupport,
                                     bool requiresEventFolder);

    // An outdated plug-in path exists as a folder (a plain file does not count).
    bool requiresQuartzComposerPlugInsUpdate() const;
    // The program carries a pane and the installed one is missing, has no
    // version, or is older component by component (different lengths count
    // as older). Without a pane of its own the program needs no update.
    bool requiresZUVPreferencesUpdate() const;
    // The program carries the resource and the folder has no item of its name.
    bool requiresFile(const std::string &name, const std::string &type, const std::string &folder) const;
    // "CFBundleVersion" split at "." (a piece that is no number counts as 0);
    // none without a bundle or version.
    static std::optional<std::vector<int64_t>> versionForBundle(const std::string &path);

    // Runs the planned steps with one authorization; the tool's exit status
    // (kAuthorizationDismissed or kNotAuthorized when the rights were refused,
    // -1 when it could not start).
    int executeTool(const SystemUpdateAuthorization &authorization);
    // Plan a step: a removal only where the path is a folder now (as the user sees it).
    void removeFolder(const std::string &path, SystemUpdateAuthorization &authorization) const;
    void createFolder(const std::string &path, SystemUpdateAuthorization &authorization) const;
    // Replaces "<folder>/<source's name>" with a copy of source.
    void copyFolder(const std::string &source, const std::string &folder,
                    SystemUpdateAuthorization &authorization) const;

    // ZUVSystemUpdate beside the running program.
    static std::string systemUpdateToolPath();

  protected:
    SystemChecker() = default;
    // The modal question; true for "Ok".
    virtual bool confirmUpdate(const std::string &informativeText);
    // Whether the steps need an administrator: the user cannot write the system root.
    virtual bool needsElevation() const;
    // A resource of the program's own bundle; "" when it has none.
    virtual std::string applicationResource(const std::string &name, const std::string &type) const;
};
