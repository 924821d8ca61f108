// ZUVGUIFolders: the process-wide list of playlist folders the channel tells
// its clients at login. Used on the main thread.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>
#include <vector>

class ZUV_EXPORT ZUVGUIFolders {
  public:
    static void resetFolders();
    // Appended (made on first use); a path that is no folder is logged but kept.
    static void addPlaylistsFolder(const std::string &path);
    static const std::vector<std::string> &playlistsFolders();
    // The thumbnail folder: "thumbnailCachePath" of the standard defaults, else
    // "~/Documents/Poster Frames", with the tilde expanded.
    static std::string currentThumbnailsFolder();
};
