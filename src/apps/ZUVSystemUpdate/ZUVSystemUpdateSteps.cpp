#include "apps/ZUVSystemUpdate/ZUVSystemUpdateSteps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv::systemupdate {

namespace {

const char *const kSuiteFolders[] = {"Graphics/Quartz Composer Plug-Ins", "PreferencePanes",
                                     "Application Support/Quorvane",
                                     "Application Support/Blackmagic Design/Videohub"};

std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

bool plainAbsolute(const std::string &path, std::string &reason) {
    if (path.empty() || path.front() != '/') {
        reason = "not an absolute path: " + path;
        return false;
    }
    for (const std::string &part : components(path))
        if (part == "." || part == "..") {
            reason = "a path with \"" + part + "\": " + path;
            return false;
        }
    return true;
}

// "" when the path is not below the root, else the part below it.
std::string belowRoot(const std::string &path, const std::string &root) {
    std::vector<std::string> p = components(path), r = components(root);
    if (p.size() <= r.size() || !std::equal(r.begin(), r.end(), p.begin())) return std::string();
    std::string rest;
    for (size_t i = r.size(); i < p.size(); ++i)
        rest += (rest.empty() ? "" : "/") + p[i];
    return rest;
}

// No existing component below the root is a symbolic link.
bool noLinkBelowRoot(const std::string &path, const std::string &root, std::string &reason) {
    std::string current = root;
    for (const std::string &part : components(belowRoot(path, root))) {
        current += "/" + part;
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) return true; // what is missing cannot be a link
        if (S_ISLNK(st.st_mode)) {
            reason = "a symbolic link on the way: " + current;
            return false;
        }
    }
    return true;
}

// The suite folder the relative path lies in (or is); nullptr for none.
const char *suiteFolderOf(const std::string &relative) {
    for (const char *folder : kSuiteFolders) {
        const size_t n = std::strlen(folder);
        if (relative.compare(0, n, folder) == 0 && (relative.size() == n || relative[n] == '/'))
            return folder;
    }
    return nullptr;
}

bool targetAllowed(const std::string &path, const std::string &root, bool mayBeSuiteFolder,
                   std::string &reason) {
    if (!plainAbsolute(path, reason) || !noLinkBelowRoot(path, root, reason)) return false;
    const std::string relative = belowRoot(path, root);
    const char *folder = relative.empty() ? nullptr : suiteFolderOf(relative);
    if (!folder) {
        reason = "not one of the suite's folders: " + path;
        return false;
    }
    if (!mayBeSuiteFolder && relative == folder) {
        reason = "the suite's folder itself: " + path;
        return false;
    }
    return true;
}

std::string lastComponent(const std::string &path) {
    const std::vector<std::string> parts = components(path);
    return parts.empty() ? std::string() : parts.back();
}

bool fail(const std::string &what, const std::string &path) {
    std::fprintf(stderr, "ZUVSystemUpdate: %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(errno));
    return false;
}

// Removes the item without following links in it.
bool removeItem(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || fail("cannot look at", path);
    if (S_ISDIR(st.st_mode)) {
        DIR *dir = ::opendir(path.c_str());
        if (!dir) return fail("cannot list", path);
        bool ok = true;
        while (dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") ok = removeItem(path + "/" + name) && ok;
        }
        ::closedir(dir);
        return (ok && ::rmdir(path.c_str()) == 0) || fail("cannot remove", path);
    }
    return ::unlink(path.c_str()) == 0 || fail("cannot remove", path);
}

// Creates the folder and what is missing on its way; those made in a suite
// folder (or being one) belong to the owner, the others to whoever runs this.
bool createFolders(const std::string &path, const std::string &root, uid_t owner, gid_t group) {
    std::string current;
    for (const std::string &part : components(path)) {
        current += "/" + part;
        if (::mkdir(current.c_str(), 0755) == 0) {
            ::chmod(current.c_str(), 0755); // whatever the umask
            const std::string relative = belowRoot(current, root);
            const bool inSuiteFolder = !relative.empty() && suiteFolderOf(relative);
            if (inSuiteFolder && owner != uid_t(-1) && ::chown(current.c_str(), owner, group) != 0)
                return fail("cannot own", current);
        } else if (errno != EEXIST) {
            return fail("cannot create", current);
        }
    }
    struct stat st {};
    return (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || fail("not a folder", path);
}

bool copyFile(const std::string &source, const std::string &destination, mode_t sourceMode) {
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return fail("cannot read", source);
    const mode_t mode = (sourceMode & 0111) ? 0755 : 0644;
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        ::close(in);
        return fail("cannot write", destination);
    }
    char buffer[65536];
    bool ok = true;
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = fail("cannot read", source);
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR) ok = fail("cannot write", destination);
            if (w > 0) done += w;
        }
    }
    ::fchmod(out, mode);
    ok = (::close(out) == 0 || fail("cannot write", destination)) && ok;
    ::close(in);
    return ok;
}

bool copyTree(const std::string &source, const std::string &destination) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return fail("cannot look at", source);
    if (S_ISREG(st.st_mode)) return copyFile(source, destination, st.st_mode);
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "ZUVSystemUpdate: skipped %s (neither a folder nor a file)\n", source.c_str());
        return true;
    }
    if (::mkdir(destination.c_str(), 0755) != 0) return fail("cannot create", destination);
    ::chmod(destination.c_str(), 0755);
    DIR *dir = ::opendir(source.c_str());
    if (!dir) return fail("cannot list", source);
    bool ok = true;
    while (dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ok = copyTree(source + "/" + name, destination + "/" + name) && ok;
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool parseSteps(const std::vector<std::string> &arguments, std::vector<Step> &steps, std::string &reason) {
    steps.clear();
    for (size_t i = 0; i < arguments.size();) {
        const std::string &verb = arguments[i];
        const size_t operands = verb == "copy" ? 2 : (verb == "remove" || verb == "create") ? 1 : 0;
        if (operands == 0) {
            reason = "unknown step \"" + verb + "\"";
            return false;
        }
        if (i + operands >= arguments.size()) {
            reason = "step \"" + verb + "\" without its paths";
            return false;
        }
        Step step{verb == "copy"     ? StepKind::Copy
                  : verb == "remove" ? StepKind::Remove
                                     : StepKind::Create,
                  arguments[i + 1], operands == 2 ? arguments[i + 2] : std::string()};
        steps.push_back(std::move(step));
        i += operands + 1;
    }
    if (steps.empty()) reason = "no steps";
    return !steps.empty();
}

bool stepAllowed(const Step &step, const std::string &systemRoot, std::string &reason) {
    switch (step.kind) {
    case StepKind::Remove:
        return targetAllowed(step.path, systemRoot, false, reason);
    case StepKind::Create:
        return targetAllowed(step.path, systemRoot, true, reason);
    case StepKind::Copy: {
        if (!plainAbsolute(step.path, reason)) return false;
        struct stat st {};
        if (::lstat(step.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            reason = "the copy's source is no folder: " + step.path;
            return false;
        }
        const std::string name = lastComponent(step.path);
        return targetAllowed(step.folder, systemRoot, true, reason) &&
               targetAllowed(step.folder + "/" + name, systemRoot, false, reason);
    }
    }
    return false;
}

int runSteps(const std::vector<Step> &steps, const std::string &systemRoot, uid_t owner, gid_t group) {
    for (const Step &step : steps) {
        bool ok = false;
        switch (step.kind) {
        case StepKind::Remove:
            ok = removeItem(step.path);
            break;
        case StepKind::Create:
            ok = createFolders(step.path, systemRoot, owner, group);
            break;
        case StepKind::Copy: {
            const std::string destination = step.folder + "/" + lastComponent(step.path);
            ok = createFolders(step.folder, systemRoot, owner, group) && removeItem(destination) &&
                 copyTree(step.path, destination);
            break;
        }
        }
        if (!ok) return kStepFailed;
    }
    return kUpdated;
}

} // namespace zuv::systemupdate
