// Makes small media files with FFmpeg's own encoders and muxers, for the
// streaming library's tests and benchmarks: a moving test picture and a tone.
#pragma once

#include <string>
#include <utility>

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
    int videoProfile = -1; // the encoder's profile (4 with "prores_ks": ProRes 4444); -1: its default
    // A libavfilter source that draws the pictures ("testsrc2", for example);
    // empty: moving diagonal bands drawn here.
    std::string videoSource;
    // Filters the source's pictures go through ("drawbox=...,drawbox=..."); empty: none.
    std::string videoFilter;
    // A libavfilter source of the sound ("aevalsrc=exprs=..."), converted to
    // the encoder's format, for a clip of one audio stream; empty: a 440 Hz
    // tone at a quarter of full scale.
    std::string audioSource;
    int audioStreams = 1;
    std::string audioCodec = "aac";
    int sampleRate = 48000;
    int channels = 2;
    // From this video frame on, a CEA-608 caption track (in "mov") carries
    // captionPair(frame) in field 1 of every frame; -1: no caption track.
    int captionFromFrame = -1;
    // Container by name ("mp4", "mpegts", "mov", "matroska"); empty: from the file name.
    std::string container;
};

// The two caption bytes stored with a frame of the caption track (without parity).
inline std::pair<unsigned char, unsigned char> captionPair(int frame) {
    return {static_cast<unsigned char>('A' + frame % 26), static_cast<unsigned char>('a' + frame % 26)};
}

// Small silent movies ("mov") of the decoder tests: ProRes 4444 (64x48), and
// a picture with a caption track from the given frame on.
inline ClipSpec proRes4444Movie(int frames) {
    ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = frames;
    spec.videoCodec = "prores_ks";
    spec.videoProfile = 4;
    spec.pixelFormat = "yuva444p10le";
    spec.audioStreams = 0;
    spec.container = "mov";
    return spec;
}

inline ClipSpec captionedMovie(int frames, int captionFromFrame) {
    ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = frames;
    spec.audioStreams = 0;
    spec.captionFromFrame = captionFromFrame;
    spec.container = "mov";
    return spec;
}

// H.264 (96x64) with two stereo AAC tracks in a "mov".
inline ClipSpec h264MovieWithTwoTracks(int frames) {
    ClipSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = frames;
    spec.videoCodec = "libx264";
    spec.audioStreams = 2;
    spec.container = "mov";
    return spec;
}

// A silent 32x32 picture at 29.97 frames per second in a "mov".
inline ClipSpec ntscMovie(int frames) {
    ClipSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.frameRateNum = 30000;
    spec.frameRateDen = 1001;
    spec.frames = frames;
    spec.gopSize = 25;
    spec.audioStreams = 0;
    spec.container = "mov";
    return spec;
}

// One stereo AAC track without video in a "mov", as long as that many 25 fps frames.
inline ClipSpec soundMovie(int frames) {
    ClipSpec spec;
    spec.videoStreams = 0;
    spec.frames = frames;
    spec.container = "mov";
    return spec;
}

// Writes the clip; false with the reason in *error when FFmpeg fails.
bool makeClip(const std::string &path, const ClipSpec &spec, std::string *error = nullptr);

// A copy of an AVI clip whose video packets from index first on (count of
// them) hold zeros only, so that each fails to decode; false when the source
// cannot be read or has too few video packets.
bool writeZeroedVideoPackets(const std::string &source, const std::string &destination, int first, int count);

} // namespace zuv::beam::test
