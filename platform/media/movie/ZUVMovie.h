// Movies as the platform's movie toolbox shows them: a movie of tracks, each
// track with its media type, time scale, edit list and sample table, its
// sample descriptions and its samples read by number.
//
// The file is opened with libavformat's QuickTime demuxer with edit lists
// ignored (its streams give the codec parameters), and the tables are read
// from the movie's own boxes, so samples stay as stored: decode times from
// 'stts', display offsets from 'ctts', sync samples from 'stss', partial sync
// samples from 'stps', sizes and places from 'stsz', 'stsc' and 'stco'/'co64'.
// Every count, size and offset read from the file is checked against the file
// before it is used; a movie whose boxes do not hold together does not open.
//
// Times are in the track's media time scale unless named movie times. Sample
// numbers count from 1, in decode order, as the movie toolbox counts them.
//
// A movie serves one thread at a time.
#pragma once

#include "platform/media/ZUVImageDescription.h"
#include "platform/base/zuv_export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVCodecParameters;

namespace zuv::media {

struct MovieSampleDescription;

// Media handler types.
inline constexpr uint32_t kMovieMediaVideo = 0x76696465u;        // 'vide'
inline constexpr uint32_t kMovieMediaSound = 0x736F756Eu;        // 'soun'
inline constexpr uint32_t kMovieMediaClosedCaption = 0x636C6370u; // 'clcp'
inline constexpr uint32_t kMovieMediaTimecode = 0x746D6364u;     // 'tmcd'

// One entry of a track's edit list.
struct MovieEdit {
    int64_t trackDuration = 0; // movie time scale
    int64_t mediaTime = -1;    // media time scale; -1: an empty edit
    int32_t mediaRate = 0x10000; // 16.16
};

struct MovieSample {
    int64_t decodeTime = 0;
    int64_t displayTime = 0; // decode time + the display offset
    uint32_t duration = 0;
    uint32_t size = 0;
    uint64_t offset = 0; // in the file
    uint32_t descriptionIndex = 1;
    bool sync = true;
    bool partialSync = false;
};

// One entry of the sample description box, as stored.
struct MovieSampleDescription {
    uint32_t format = 0;        // the codec or data format ('avc1', 'ap4h', 'c608', 'tmcd', ...)
    std::vector<uint8_t> bytes; // the whole entry, its size and type included
    // Video entries: the image description's own fields.
    int32_t width = 0, height = 0, depth = 0;
};


// A video sample description's first 86 bytes as an image description, in
// host order (zero where the entry is shorter).
ZUV_EXPORT ZUVImageDescription imageDescription(const struct MovieSampleDescription &description);

// A ratio of two 32-bit numbers as an extension stores it.
struct MovieRational {
    int32_t numerator = 0;
    int32_t denominator = 0;
};
// A video description's clean aperture ('clap'): width, height and the offsets.
struct MovieCleanAperture {
    MovieRational width, height, horizontalOffset, verticalOffset;
};
// A video description's pixel aspect ratio ('pasp').
struct MoviePixelAspectRatio {
    uint32_t horizontalSpacing = 0;
    uint32_t verticalSpacing = 0;
};
// The first extension of the type after a full (86-byte) image description;
// none when the description has no such extension or it is too short.
ZUV_EXPORT std::optional<MovieCleanAperture> cleanAperture(const struct MovieSampleDescription &description);
ZUV_EXPORT std::optional<MoviePixelAspectRatio> pixelAspectRatio(const struct MovieSampleDescription &description);

// A sound description's channel layout: its 'chan' extension (directly or in
// its 'wave' box) with every channel discrete, else the description's own
// channel count as so many discrete channels. The number of channel
// descriptions; 0 for a description that is no sound description.
ZUV_EXPORT uint32_t soundChannelCount(const struct MovieSampleDescription &description);

// A start timecode of a 'tmcd' track.
struct MovieTimecode {
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;
    uint32_t framesPerSecond = 0; // the description's frame count per second
};

class ZUV_EXPORT MovieTrack {
  public:
    uint32_t trackID() const { return trackID_; }
    uint32_t mediaType() const { return mediaType_; }
    int32_t timeScale() const { return timeScale_; }
    int64_t mediaDuration() const { return mediaDuration_; }
    int64_t trackDuration() const { return trackDuration_; } // movie time scale
    // The track header's dimensions (16.16 fixed point) and its matrix
    // (a, b, u, c, d, v, x, y, w: 16.16 except u, v and w, which are 2.30).
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const std::array<int32_t, 9> &matrix() const { return matrix_; }
    const std::vector<MovieEdit> &edits() const { return edits_; }
    const std::vector<MovieSampleDescription> &descriptions() const { return descriptions_; }
    int64_t sampleCount() const { return int64_t(samples_.size()); }
    // Sample number n (from 1); null outside the table.
    const MovieSample *sample(int64_t number) const;

    // The first display time and the end of the last displayed sample.
    int64_t displayStart() const { return displayStart_; }
    int64_t displayEnd() const { return displayEnd_; }
    // The number of the sample whose display interval holds the time; with
    // none there, the last sample displayed before it (0: none).
    int64_t sampleAtDisplayTime(int64_t time) const;
    // The number of the first sample displayed after the time; 0 when none.
    int64_t sampleAfterDisplayTime(int64_t time) const;
    // Searching backward from sample number n (itself included): the nearest
    // sync or partial-sync sample; 0 when none.
    int64_t syncSampleAtOrBefore(int64_t number) const;
    int64_t partialSyncSampleAtOrBefore(int64_t number) const;
    // Searching forward from sample number n (itself included); 0 when none.
    int64_t syncSampleAtOrAfter(int64_t number) const;

    // The codec parameters the demuxer found for this track (null when it found none).
    const AVCodecParameters *codecParameters() const { return codecParameters_; }

  private:
    friend class Movie;
    friend struct MovieParser;
    uint32_t trackID_ = 0, mediaType_ = 0;
    int32_t timeScale_ = 0;
    int32_t width_ = 0, height_ = 0;
    std::array<int32_t, 9> matrix_{0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    int64_t mediaDuration_ = 0, trackDuration_ = 0;
    std::vector<MovieEdit> edits_;
    std::vector<MovieSampleDescription> descriptions_;
    std::vector<MovieSample> samples_;
    std::vector<uint32_t> displayOrder_; // sample indices by display time
    bool hasPartialSync_ = false;
    int64_t displayStart_ = 0, displayEnd_ = 0;
    const AVCodecParameters *codecParameters_ = nullptr;
};

class ZUV_EXPORT Movie {
  public:
    // Null with *error set when the file is no movie or its boxes do not hold together.
    static std::unique_ptr<Movie> open(const std::string &path, std::string *error = nullptr);
    ~Movie();
    Movie(const Movie &) = delete;
    Movie &operator=(const Movie &) = delete;

    const std::string &path() const { return path_; }
    int32_t timeScale() const { return timeScale_; }
    int64_t duration() const { return duration_; }
    // The movie header's selection, in the movie time scale.
    int64_t selectionTime() const { return selectionTime_; }
    int64_t selectionDuration() const { return selectionDuration_; }
    const std::vector<std::unique_ptr<MovieTrack>> &tracks() const { return tracks_; }
    // The first track of the media type, or null.
    const MovieTrack *trackOfType(uint32_t mediaType) const;

    // Reads sample number n of the track; false with *error set when it lies
    // outside the table or the file, or the file cannot be read.
    bool readSample(const MovieTrack &track, int64_t number, std::vector<uint8_t> &data,
                    std::string *error = nullptr) const;
    // The contents of the movie's first user data item of the type; none when it has none.
    std::optional<std::vector<uint8_t>> userData(uint32_t type) const;
    // That item as text: of a text item ('\xA9nam' ...) its text in language
    // 0, else its first text; of any other item its bytes; none when the
    // movie has no such item.
    std::optional<std::string> userDataText(uint32_t type) const;

    // The start timecode of a 'tmcd' track: its description and first sample.
    std::optional<MovieTimecode> startTimecode(const MovieTrack &track) const;

    // Parses a movie box's contents (the bytes after the 'moov' header) for a
    // file of the size; the box reading alone, for the fuzz target. False when
    // they do not hold together.
    static bool parseMovieBox(const uint8_t *bytes, size_t length, uint64_t fileSize, std::string *error);

  private:
    Movie() = default;
    struct Demuxer;
    std::string path_;
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    int32_t timeScale_ = 0;
    int64_t duration_ = 0;
    int64_t selectionTime_ = 0, selectionDuration_ = 0;
    std::vector<std::unique_ptr<MovieTrack>> tracks_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> userData_;
    std::unique_ptr<Demuxer> demuxer_;
    friend struct MovieParser;
};

} // namespace zuv::media
