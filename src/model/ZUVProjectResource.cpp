/*
 * Maps media file names to and from short names through folder lists kept in one process-wide
 * object. The add functions and applyRepositoryCommand fill the lists, the low byte of a resource
 * type picks one, and lookups walk it in the order of adding, so the earliest matching folder
 * wins. There is no locking, and the list accessors return references to the live lists, so
 * callers have to keep changes and lookups apart.
 */
#include "model/ZUVProjectResource.h"

#include <filesystem>
#include <string_view>

namespace {

struct Repositories {
    ZUVProjectResource::List video, graphic, audio, workflow, unreachable;
    bool verify = true;
};

// Built on the first call, so static initialisers elsewhere can use it already.
Repositories &repositories() {
    static Repositories r;
    return r;
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isFolder(const std::string &path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool exists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The list of a resource type's low byte, or null.
const ZUVProjectResource::List *listFor(int32_t type) {
    // Higher bits do not affect the choice: 0x104 is masked to 4 and picks the video list.
    switch (type & 0xFF) {
    case 0: case 4: case 8: return &repositories().video;
    case 1: case 3: case 7: return &repositories().graphic;
    case 10: return &repositories().audio;
    case 11: return &repositories().workflow;
    default: return nullptr;
    }
}

// The path with its extension (after the last "." of the last component) replaced.
std::string withExtension(const std::string &path, const std::string &extension) {
    // "/a.b/clip" has no extension in its last component and becomes "/a.b/clip.zuvInterface",
    // while "/a/clip.mov" becomes "/a/clip.zuvInterface".
    const std::filesystem::path p(path);
    return p.has_extension() ? std::filesystem::path(p).replace_extension(extension).string() : path + "." + extension;
}

} // namespace

void ZUVProjectResource::setVerifyRepositories(bool verify) { repositories().verify = verify; }

bool ZUVProjectResource::addRepositoryPath(const std::string &path, List &list) {
    if (!repositories().verify || isFolder(path)) {
        list.push_back(path);
        return true;
    }
    repositories().unreachable.push_back(path);
    return false;
}

bool ZUVProjectResource::addVideoRepository(const std::string &p) { return addRepositoryPath(p, repositories().video); }
bool ZUVProjectResource::addGraphicRepository(const std::string &p) { return addRepositoryPath(p, repositories().graphic); }
bool ZUVProjectResource::addAudioRepository(const std::string &p) { return addRepositoryPath(p, repositories().audio); }
bool ZUVProjectResource::addWorkflowRepository(const std::string &p) { return addRepositoryPath(p, repositories().workflow); }

// The verify flag is left as it was; only the lists are emptied.
void ZUVProjectResource::resetRepositories() {
    Repositories &r = repositories();
    r.video.clear();
    r.graphic.clear();
    r.audio.clear();
    r.workflow.clear();
    r.unreachable.clear();
}

ZUVProjectResource::RepositoryCommand ZUVProjectResource::applyRepositoryCommand(const std::string &line) {
    if (line == "resetRepositories") {
        resetRepositories();
        return RepositoryCommand::Reset;
    }
    // Each keyword includes its blank, so everything after that one blank is the folder, further
    // blanks included: "videoRepository /m/My Clips" adds "/m/My Clips".
    static const struct {
        std::string_view keyword;
        bool (*add)(const std::string &);
    } kinds[] = {{"videoRepository ", addVideoRepository},
                 {"graphicRepository ", addGraphicRepository},
                 {"audioRepository ", addAudioRepository},
                 {"workflowRepository ", addWorkflowRepository}};
    for (const auto &kind : kinds)
        if (line.starts_with(kind.keyword)) {
            kind.add(line.substr(kind.keyword.size()));
            return RepositoryCommand::Added;
        }
    return RepositoryCommand::None;
}

ZUVProjectResource::List &ZUVProjectResource::videoRepositories() { return repositories().video; }
ZUVProjectResource::List &ZUVProjectResource::graphicRepositories() { return repositories().graphic; }
ZUVProjectResource::List &ZUVProjectResource::audioRepositories() { return repositories().audio; }
ZUVProjectResource::List &ZUVProjectResource::workflowRepositories() { return repositories().workflow; }
ZUVProjectResource::List &ZUVProjectResource::unreachableRepositories() { return repositories().unreachable; }

// With "/media/video" in the list, "/media/video/a.mov" becomes "a.mov". One slash after the
// prefix is removed so that the rest does not look absolute to absoluteGraphicFile. A name that
// matches no repository comes back whole.
std::string ZUVProjectResource::checkFilename(const std::string &name, const List &paths) {
    for (const std::string &repository : paths) {
        if (!name.starts_with(repository)) continue;
        std::string rest = name.substr(repository.size());
        if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        return rest;
    }
    return name;
}

std::string ZUVProjectResource::relativeGraphicFile(const std::string &name, int32_t type) {
    const List *list = listFor(type);
    return list ? checkFilename(name, *list) : name;
}

// Touches the file system once per repository until a file or folder is found. If none is, the
// name comes back still relative, which is how a caller can tell.
std::string ZUVProjectResource::findAbsoluteFilename(const std::string &name, const List &paths) {
    for (const std::string &repository : paths) {
        const std::string candidate = repository + "/" + name;
        if (exists(candidate)) return candidate;
    }
    return name;
}

std::string ZUVProjectResource::absoluteGraphicFile(const std::string &name, int32_t type) {
    if (name.empty() || name[0] == '/' || (type & 0x100)) return name;
    const List *list = listFor(type);
    return list ? findAbsoluteFilename(name, *list) : name;
}

// Candidates are tried from the most specific to the most general. "/g/Clock.jscomposition" looks
// for Clock.zuvInterface inside the package, then customInterface.zuvInterface inside it, then
// "/g/Clock.zuvInterface" beside it.
std::optional<std::string> ZUVProjectResource::customInterfaceForFile(const std::string &file) {
    std::string path = file;
    const std::string inside = ".composition/Composition.qtz";
    // Cuts a path to the inner file back to its package, so that
    // "/g/Clock.composition/Composition.qtz" leads to "/g/Clock.zuvInterface".
    if (path.ends_with(inside)) path.resize(path.size() - std::string("/Composition.qtz").size());
    std::vector<std::string> candidates;
    if (path.ends_with(".jscomposition")) {
        const std::filesystem::path package(path);
        candidates.push_back((package / package.filename()).replace_extension("zuvInterface").string());
        candidates.push_back((package / "customInterface.zuvInterface").string());
    }
    candidates.push_back(withExtension(path, "zuvInterface"));
    // The interface has to be a folder; a plain file of the same name is passed over.
    for (const std::string &candidate : candidates)
        if (isFolder(candidate)) return candidate;
    return std::nullopt;
}
