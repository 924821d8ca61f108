// Movies of the simulated device's tests, made with FFmpeg in a temporary
// folder: pictures carrying their frame index, a tone on every channel, and
// on request a time-code track and caption tracks.
#pragma once

#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace inputkittest {

using zuv::media::test::MovieSpec;

// A small movie at a mode's size and rate (30000/1001 for 29.97).
inline MovieSpec movieFor(int width, int height, bool ntscRate, int frames, int audioChannels = 2) {
    MovieSpec spec;
    spec.width = width;
    spec.height = height;
    if (ntscRate) {
        spec.rateNumerator = 30000;
        spec.rateDenominator = 1001;
    } else {
        spec.framesPerSecond = 25;
    }
    spec.frames = frames;
    spec.videoCodec = "mpeg2video";
    spec.gopSize = 6;
    spec.bFrames = 0;
    spec.audioChannels = audioChannels;
    return spec;
}

inline void writeMovie(const std::string &path, const MovieSpec &spec) {
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << path << ": " << error;
}

// A QuickTime atom: big-endian size with the header, type, payload.
inline std::vector<uint8_t> atom(const char (&type)[5], const std::vector<uint8_t> &payload) {
    const auto size = uint32_t(payload.size() + 8);
    std::vector<uint8_t> bytes = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                                  uint8_t(type[0]),    uint8_t(type[1]),    uint8_t(type[2]),   uint8_t(type[3])};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

} // namespace inputkittest
