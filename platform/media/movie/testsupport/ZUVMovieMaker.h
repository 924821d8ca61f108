// Small QuickTime movies for tests, made with FFmpeg's own encoders and its
// QuickTime muxer: pictures that carry their frame index as eight vertical
// bars (bit 7 at the left, white for 1), a 'tmcd' track, a CEA-608 caption
// track, a tone; and a box writer that patches what the muxer cannot write
// (edit lists) into a finished movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zuv::media::test {

struct MovieSpec {
    int width = 64;
    int height = 48;
    int framesPerSecond = 25;
    int rateNumerator = 0;   // with a denominator, the frame rate in place of framesPerSecond (30000/1001)
    int rateDenominator = 1;
    int frames = 50;
    std::string videoCodec = "libx264"; // empty: no video track
    int gopSize = 12;                   // a sync sample every gopSize frames
    int bFrames = 2;
    std::string pixelFormat; // empty: the codec's usual
    int profile = -1;        // the encoder's profile (4: ProRes 4444)
    std::string codecTag;    // the sample description's format ("ap4h"), when the muxer needs telling
    std::string timecode;    // "10:00:00:00": a 'tmcd' track starting there
    bool captions = false;   // a 'clcp' track: frame i carries the pair 0x80|i, 0x80|i
    int framesPerCaption = 1; // frames one caption sample spans (each its own pair)
    std::vector<std::vector<uint8_t>> captionSamples708; // a 'c708' track: sample i at frame i, as given
    int videoTracks = 1;     // more: copies of the first video track
    int audioChannels = 0;   // 16-bit PCM tone
    std::string title;       // user data: a '\xA9nam' text item
    bool redTop = false;     // the top quarter of every picture red, over the bars
    int movieTimeScale = 0;  // the movie header's time scale (0: the muxer's own)
};

// Writes the movie; false with the reason in *error when FFmpeg fails.
bool makeMovie(const std::string &path, const MovieSpec &spec, std::string *error = nullptr);

// The frame index read from a picture's bars; -1 when they are unclear.
int frameIndexOf2vuy(const uint8_t *bytes, size_t bytesPerRow, int width, int height);
int frameIndexOfARGB(const uint8_t *bytes, size_t bytesPerRow, int width, int height);
// The same from one row of 8-bit luma (a row of a decoded picture's first plane).
int frameIndexOfLumaRow(const uint8_t *row, int width);

struct EditEntry {
    int64_t trackDuration; // movie time scale
    int64_t mediaTime;     // -1: empty
};
// Replaces (or adds) the edit list of the first track with the media handler
// type. The movie box must follow the media data, as FFmpeg writes it.
bool setEditList(const std::string &path, uint32_t mediaType, const std::vector<EditEntry> &edits,
                 std::string *error = nullptr);

} // namespace zuv::media::test
