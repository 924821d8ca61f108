// What the simulated capture cards share in turning movies into a signal:
// the movies of a folder that fit a mode, and a frame's time code as fields.
#pragma once

#include "inputkit/VRQVideoMode.h"
#include "core/cs/ZUVCSTimecode.h"
#include "inputkit/ZUVVirtualDeviceFileManager.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zuv {

// The movies of `folder` that fit `mode`, in name order (none when the
// folder cannot be listed).
inline std::vector<std::string> simulatedSignalMovies(const std::string &folder, const VRQVideoMode &mode)
{
    std::vector<std::string> found;
    ZUVVirtualDeviceFileManager().scanMovieDirectory(folder, mode, [&](const auto &movies) {
        if (movies)
            found = *movies;
    });
    return found;
}

// Hours, minutes, seconds and frames of a time code.
inline std::array<uint8_t, 4> simulatedTimecodeFields(ZUVCSTimecodeValue timecode)
{
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    zuvCSTimecode_getHours(&timecode, &hours);
    zuvCSTimecode_getMinutes(&timecode, &minutes);
    zuvCSTimecode_getSeconds(&timecode, &seconds);
    zuvCSTimecode_getFrames(&timecode, &frames);
    return {uint8_t(hours), uint8_t(minutes), uint8_t(seconds), uint8_t(frames)};
}

} // namespace zuv
