/*
 * Picks the movies that can be played in a given mode. The scan lists the folder, sorts the names,
 * opens each candidate to check its track and passes the full paths to the caller's block in one
 * call.
 */
#include "inputkit/ZUVVirtualDeviceFileManager.h"

#include "preview/ZUVAVFoundationAsset.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

bool ZUVVirtualDeviceFileManager::movieFitsVideoMode(const std::string &moviePath, const VRQVideoMode &videoMode) {
    const ZUVAsset::Ptr movie = ZUVAVFoundationAsset::assetWithURL(moviePath);
    if (!movie) return false;
    const auto videoTracks = movie->tracksWithMediaType(ZUVMediaType_Video);
    if (videoTracks.size() != 1) return false;
    const ZUVAssetTrack &track = *videoTracks.front();
    // The product is truncated, not rounded: 30000/1001 gives 2997.003 and so 2997.
    if (uint64_t(int64_t(track.nominalFrameRate() * 100.0f)) != videoMode.framerate) return false;
    // Checked first because front() on an empty list is undefined.
    if (track.formatDescriptions().empty()) return false;
    const ZUVVideoDimensions size = ZUVVideoFormatDescriptionGetDimensions(track.formatDescriptions().front());
    return uint64_t(size.width) == videoMode.width && uint64_t(size.height) == videoMode.height;
}

void ZUVVirtualDeviceFileManager::scanMovieDirectory(const std::string &path, const VRQVideoMode &videoMode,
                                                     const CompletionBlock &completionBlock) const {
    if (path.empty()) {
        if (completionBlock) completionBlock(std::nullopt);
        return;
    }
    std::vector<std::string> names;
    std::error_code error;
    // Both the iterator's constructor and increment report failures through the error code instead
    // of throwing; an error ends the loop.
    for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path().filename().string());
    if (error || names.empty()) return;
    // Directory order is unspecified, so sorting fixes the playing order. It compares characters,
    // so 10.mov comes before 2.mov.
    std::sort(names.begin(), names.end());
    std::vector<std::string> movies;
    for (const std::string &name : names) {
        if (!name.ends_with("mov")) continue;
        const std::string moviePath = (std::filesystem::path(path) / name).string();
        if (movieFitsVideoMode(moviePath, videoMode)) movies.push_back(moviePath);
    }
    if (completionBlock) completionBlock(movies);
}
