// Makes small media files with FFmpeg's own encoders and muxers, for the
// streaming library's tests and benchmarks: a moving test picture and a tone.
#pragma once

#include <string>

namespace zuv::beam::test {

struct ClipSpec {
    int width = 320;
    int height = 240;
    int frameRateNum = 25;
    int frameRateDen = 1;
    int frames = 50;
    std::string videoCodec = "mpeg4"; // FFmpeg encoder name
    int videoStreams = 1;
    int gopSize = 12;
    int bFrames = 0;
    bool interlacedBottomFirst = false; // marks the stream's field order only
    // Pixel aspect (horizontal : vertical spacing); 0: square pixels, not marked.
    int sampleAspectNum = 0;
    int sampleAspectDen = 1;
    std::string pixelFormat = "yuv420p";
    // A libavfilter source that draws the pictures ("testsrc2", for example);
    // empty: moving diagonal bands drawn here.
    std::string videoSource;
    int audioStreams = 1;
    std::string audioCodec = "aac";
    int sampleRate = 48000;
    int channels = 2;
    // Container by name ("mp4", "mpegts", "mov", "matroska"); empty: from the file name.
    std::string container;
};

// Writes the clip; false with the reason in *error when FFmpeg fails.
bool makeClip(const std::string &path, const ClipSpec &spec, std::string *error = nullptr);

} // namespace zuv::beam::test
