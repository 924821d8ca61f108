// Finds the movies of a folder that fit a video mode: names ending in "mov"
// (lower case), exactly one video track whose nominal frame rate × 100 is the
// mode's framerate and whose picture has the mode's size.
#pragma once

#include "inputkit/VRQVideoMode.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVVirtualDeviceFileManager {
  public:
    // The movie paths, or none for an empty path.
    using CompletionBlock = std::function<void(const std::optional<std::vector<std::string>> &movies)>;

    // Calls the block before it returns, or not at all: with none for an
    // empty path, not at all when the folder lists nothing or cannot be
    // listed, else with the fitting movies in name order (possibly none).
    void scanMovieDirectory(const std::string &path, const VRQVideoMode &videoMode,
                            const CompletionBlock &completionBlock) const;
    // Whether the movie has one video track at the mode's rate and size.
    static bool movieFitsVideoMode(const std::string &moviePath, const VRQVideoMode &videoMode);
};
