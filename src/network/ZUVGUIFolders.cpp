/*
 * Keeps one list of folder paths for the process, in the order added and with duplicates kept, and
 * passes the thumbnail folder through from the cache class.
 */
#include "network/ZUVGUIFolders.h"

#include "core/cs/ZUVCSLog.h"
#include "model/ZUVThumbnailCache.h"

#include <sys/stat.h>

namespace {
std::vector<std::string> &folders() {
    static std::vector<std::string> list;
    return list;
}
} // namespace

void ZUVGUIFolders::resetFolders() { folders().clear(); }

void ZUVGUIFolders::addPlaylistsFolder(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) ZUVCSLog("Playlists folder %s is not a folder", path.c_str());
    folders().push_back(path);
}

// The reference is to the live list: a later add or reset shows through it.
const std::vector<std::string> &ZUVGUIFolders::playlistsFolders() { return folders(); }

std::string ZUVGUIFolders::currentThumbnailsFolder() { return ZUVThumbnailCache::currentThumbnailsFolder(); }
