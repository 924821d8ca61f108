// A media file's facts and pictures, read through FFmpeg (libavformat,
// libavcodec, libswscale): what the platform's movie, media-asset and image
// frameworks tell the metadata extraction. A probe opens the file, describes
// it (duration, frame duration, size, pixel aspect, codec, audio channels)
// and decodes the picture at a time. Pictures travel as TIFF bytes.
//
// Probes are used from one thread at a time; separate probes may run on
// separate threads.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

// A picture in memory: rows of 4-byte blue, green, red, alpha pixels, no padding.
struct ZUV_EXPORT Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;

    bool empty() const { return width <= 0 || height <= 0; }
    // A copy drawn into width x height (bilinear), alpha at full opacity.
    Image scaled(int32_t width, int32_t height) const;
};

// A time as value / scale seconds.
struct MediaTimeValue {
    int64_t value = 0;
    int32_t scale = 0; // 0: no time
    bool valid() const { return scale > 0; }
    double seconds() const { return valid() ? double(value) / scale : 0; }
};

struct MovieDescription {
    MediaTimeValue totalDuration;
    // The first video stream; all zero without video.
    bool hasVideo = false;
    MediaTimeValue videoFrameDuration;
    MediaTimeValue videoFirstPresentationTime;
    int32_t videoWidth = 0;
    int32_t videoHeight = 0;
    // Horizontal and vertical spacing of the pixels; none for square pixels.
    std::optional<std::pair<int32_t, int32_t>> videoSampleAspectRatio;
    // The container's four-character code of the codec ('dvcp'), when it names one.
    std::optional<uint32_t> videoCodecFourCC;
    std::string videoCodecShortName;   // FFmpeg's name ("dvvideo", "mpeg2video")
    std::string videoCodecDisplayName; // FFmpeg's long name
    int64_t containerTotalNumberOfBytes = 0;
    // Channels of every audio stream, in stream order.
    std::vector<int32_t> audioChannelsPerStream;
};

class ZUV_EXPORT MovieProbe {
  public:
    // Opens and describes the file; null with *error set when FFmpeg cannot read it.
    static std::unique_ptr<MovieProbe> open(const std::string &path, std::string *error = nullptr);
    ~MovieProbe();
    MovieProbe(const MovieProbe &) = delete;
    MovieProbe &operator=(const MovieProbe &) = delete;

    const MovieDescription &description() const { return description_; }
    // The first picture whose presentation time is at or after the time
    // (seconds from the start of the file), or the last one before the end;
    // none without video or when nothing decodes.
    std::optional<Image> pictureAt(double seconds, std::string *error = nullptr);

  private:
    struct State;
    explicit MovieProbe(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
    MovieDescription description_;
};

// Receives FFmpeg's messages (its level, the line without the line end) in
// place of standard error; null restores FFmpeg's own printing. Process-wide.
using MovieProbeLogListener = void (*)(int level, const char *text);
ZUV_EXPORT void setMovieProbeLogListener(MovieProbeLogListener listener);

// A picture as TIFF bytes (RGBA, FFmpeg's TIFF encoder); empty on failure.
ZUV_EXPORT std::vector<uint8_t> encodeTIFF(const Image &image);
// A picture from encoded bytes of a still-image format FFmpeg decodes (TIFF,
// PNG, JPEG ...); none when they do not decode.
ZUV_EXPORT std::optional<Image> decodeImage(const uint8_t *bytes, size_t length);
// Bounds for decoding untrusted bytes (0: no bound): the largest side and the
// most pixels of the picture, refused before its pixels are allocated.
struct ImageLimits {
    int32_t maximumSide = 0;
    size_t maximumPixels = 0;
};
// As above; none also when the picture breaks the limits.
ZUV_EXPORT std::optional<Image> decodeImage(const uint8_t *bytes, size_t length, const ImageLimits &limits);
// A still-image file read whole and decoded; none when it is no image.
ZUV_EXPORT std::optional<Image> readImageFile(const std::string &path);

} // namespace zuv
