// Decoding of a movie's media: an image decompression session over
// libavcodec that takes compressed samples in decode order and gives frames
// back in display order as pixel buffers ('2vuy', 'yuvu' or 32-bit ARGB through
// libswscale), and an audio extraction that gives all channels of a movie's
// sound, in movie time from a start, in the caller's linear PCM format
// (libavcodec and libswresample).
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/media/ZUVImageDescription.h"
#include "platform/media/movie/ZUVMovie.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zuv::media {

// Status of a decompressed frame as the callback receives it.
inline constexpr int32_t kDecompressionCodecNotFound = -8961;

// What the session tells about each frame handed to it. The calls come from
// inside decodeFrame, flush and discard, on the caller's thread.
class MovieDecompressionClient {
  public:
    virtual ~MovieDecompressionClient() = default;
    // The session is done with the frame's compressed data.
    virtual void releaseSourceData(void *frame) = 0;
    // The frame's picture (the client retains it to keep it), its display time.
    virtual void emittedFrame(void *frame, ZUVPixelBufferRef picture, int64_t displayTime) = 0;
    // The last call for the frame: after its picture, or without one when it was
    // not displayed, could not be decoded (status not 0) or was discarded.
    virtual void lastCall(void *frame, int32_t status) = 0;
};

class ZUV_EXPORT MovieDecompressionSession {
  public:
    // A session for the track's codec; null with *status set (for example to
    // kDecompressionCodecNotFound) when libavcodec cannot decode it.
    static std::unique_ptr<MovieDecompressionSession> create(const MovieTrack &track, int32_t width, int32_t height,
                                                             uint32_t pixelFormat, MovieDecompressionClient &client,
                                                             int32_t *status = nullptr);
    // A session for the codec an image description names ('avc1' with its
    // 'avcC' extension, 'jpeg', 'mjpa', 'png ' and the ProRes types). The
    // description's idSize counts the extension atoms that follow its 86 bytes.
    static std::unique_ptr<MovieDecompressionSession> create(const ZUVImageDescription &description, int32_t width,
                                                             int32_t height, uint32_t pixelFormat,
                                                             MovieDecompressionClient &client,
                                                             int32_t *status = nullptr);
    ~MovieDecompressionSession();
    MovieDecompressionSession(const MovieDecompressionSession &) = delete;
    MovieDecompressionSession &operator=(const MovieDecompressionSession &) = delete;

    // Decodes one sample; frames come back in display order. A frame marked
    // doNotDisplay is decoded but gets only its last call. Answers 0 or the
    // decoder's error (the frame then had its last call).
    int32_t decodeFrame(const uint8_t *data, uint32_t size, int64_t displayTime, void *frame, bool doNotDisplay);
    // Emits every frame still held for reordering; the session then takes a
    // new run of samples starting with a sync sample.
    void flush();
    // Drops the held frames (each gets its last call without a picture).
    void discard();

  private:
    struct State;
    explicit MovieDecompressionSession(std::unique_ptr<State> state);
    static std::unique_ptr<MovieDecompressionSession> create(const AVCodecParameters *parameters, int32_t timeScale,
                                                             int32_t width, int32_t height, uint32_t pixelFormat,
                                                             MovieDecompressionClient &client, int32_t *status);
    void receive();
    std::unique_ptr<State> s_;
};

class ZUV_EXPORT MovieAudioExtraction {
  public:
    // An extraction over every sound track of the movie file, edits applied;
    // null when the file has no sound that decodes.
    static std::unique_ptr<MovieAudioExtraction> begin(const std::string &path, std::string *error = nullptr);
    ~MovieAudioExtraction();
    MovieAudioExtraction(const MovieAudioExtraction &) = delete;
    MovieAudioExtraction &operator=(const MovieAudioExtraction &) = delete;

    // All channels of all sound tracks, in track order.
    uint32_t channels() const;
    // The output: linear PCM, one buffer per channel (16- or 32-bit integer or 32-bit float).
    bool setOutputDescription(const ZUVAudioStreamDescription &description);
    // Positions at seconds of movie time.
    bool setStartTime(double seconds);
    // Fills up to frames sample frames into the list's buffers (one per
    // channel); silence past the end. Answers the frames written.
    uint32_t fill(ZUVAudioBufferList *list, uint32_t frames);

  private:
    struct State;
    explicit MovieAudioExtraction(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

} // namespace zuv::media
