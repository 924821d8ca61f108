/*
 * Maps a type number from 0 to 4 to its default folder and its names, and hands out repositories
 * that pair such a number with a path. The number is checked where a repository is made, so the
 * later table lookups by type need no check of their own. The path can change while other threads
 * read it, so access goes through the lock, and the XML and folder methods work on the copy that
 * path() returns.
 */
#include "server/ZUVAutomatorRepository.h"

#include "platform/base/ZUVFolders.h"

#include <filesystem>

namespace {

// Indexed by type, like kDefaultFolders and the two name arrays below, so the order must follow
// the Type enum: 3 gives "playlist", "Documents/Playlists" and "playlistRepository".
constexpr const char *kTypeWords[] = {"video", "audio", "graphic", "playlist", "workflow"};
constexpr const char *kDefaultFolders[] = {"Movies", "Music", "Pictures", "Documents/Playlists", "Documents/Workflows"};

bool validType(int32_t type) { return type >= 0 && type < ZUVAutomatorRepository::TypeCount; }

} // namespace

const std::array<std::string, ZUVAutomatorRepository::TypeCount> &ZUVAutomatorRepository::typeNames() {
    static const std::array<std::string, TypeCount> names = {"Video Repository", "Audio Repository", "Graphic Repository",
                                                             "Playlist Repository", "Workflow Repository"};
    return names;
}

const std::array<std::string, ZUVAutomatorRepository::TypeCount> &ZUVAutomatorRepository::tagNames() {
    static const std::array<std::string, TypeCount> names = {"videoRepository", "audioRepository", "graphicRepository",
                                                             "playlistRepository", "workflowRepository"};
    return names;
}

std::optional<std::string> ZUVAutomatorRepository::defaultPathForType(int32_t type) {
    if (!validType(type)) return std::nullopt;
    return zuv::folders::homeFolder() + "/" + kDefaultFolders[type];
}

ZUVAutomatorRepository::Ptr ZUVAutomatorRepository::repositoryWithType(int32_t type, const std::string &path) {
    if (!validType(type)) return nullptr;
    return Ptr(new ZUVAutomatorRepository(type, path));
}

std::string ZUVAutomatorRepository::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool ZUVAutomatorRepository::folderExists() const {
    // With an error code the check reports failure as false instead of throwing, so a missing path
    // simply counts as no folder.
    std::error_code ignored;
    return std::filesystem::is_directory(path(), ignored);
}

void ZUVAutomatorRepository::setPath(const std::string &path) {
    std::lock_guard lock(mutex_);
    path_ = path;
}

zuv::XMLNodePtr ZUVAutomatorRepository::encodeToXML() const {
    zuv::XMLNodePtr element = zuv::XMLNode::element("repository", path());
    element->setAttribute("type", kTypeWords[type_]);
    return element;
}

zuv::XMLNodePtr ZUVAutomatorRepository::encodeToRepositoriesXML() const { return zuv::XMLNode::element(tagNames()[type_], path()); }
