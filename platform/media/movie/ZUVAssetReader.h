// Assets and asset readers of the media interfaces, read through FFmpeg
// (libavformat, libavcodec, libswscale, libswresample).
//
// An asset is a media file opened with precise duration and timing; it has
// tracks by media type (video, sound, closed captions). A reader reads an
// asset over a time range through the outputs added to it before reading
// starts; each output hands out sample buffers in presentation order:
//   - a track output with a pixel format decodes its video track into pixel
//     buffers of that format ('2vuy', 'v210' or 32-bit ARGB);
//   - a track output without settings hands out the samples as stored, with
//     their times: for a 'c608' caption track the 'cdat'/'cdt2' atoms of each
//     sample, for a 'c708' caption track its 'ccdp' atoms, for a time-code
//     track its 4-byte big-endian frame numbers;
//   - an audio mix output decodes a sound track and converts it into the
//     wanted linear PCM description, in buffers of up to
//     kZUVAssetReaderAudioFramesPerSample sample frames.
//
// A reader and its outputs are used by one thread at a time; separate readers
// may run on separate threads.
#pragma once

#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTime.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : uint32_t {
    ZUVMediaType_ClosedCaption = 0x636C6370u, // 'clcp'
    ZUVMediaType_TimeCode = 0x746D6364u,      // 'tmcd'
};

// Format subtypes of caption and time-code tracks.
enum : uint32_t {
    ZUVClosedCaptionFormatType_CEA608 = 0x63363038u, // 'c608'
    ZUVClosedCaptionFormatType_CEA708 = 0x63373038u, // 'c708'
    ZUVTimeCodeFormatType_TimeCode32 = 0x746D6364u,  // 'tmcd'
};

inline constexpr int64_t kZUVAssetReaderAudioFramesPerSample = 8192;
// The channel layout tag of a layout that only counts its channels (add the count).
inline constexpr uint32_t kZUVAudioChannelLayoutTag_Unknown = 0xFFFF0000u;

class ZUVAssetReader;
struct ZUVAssetReaderDemuxer;

class ZUV_EXPORT ZUVAssetTrack {
  public:
    using Ptr = std::shared_ptr<ZUVAssetTrack>;
    ZUVAssetTrack(int32_t trackID, uint32_t mediaType, ZUVFormatDescriptionRef description,
                  float nominalFrameRate = 0);
    ~ZUVAssetTrack();
    ZUVAssetTrack(const ZUVAssetTrack &) = delete;
    ZUVAssetTrack &operator=(const ZUVAssetTrack &) = delete;

    int32_t trackID() const { return trackID_; }
    uint32_t mediaType() const { return mediaType_; }
    // Video: the codec's four-character code and the picture size; sound: the
    // stream's own channel count and rate; captions: 'c608' or 'c708'; time
    // code: 'tmcd'. Owned by the track.
    const std::vector<ZUVFormatDescriptionRef> &formatDescriptions() const { return descriptions_; }
    // Frames per second of a video track as the movie states it; 0 for other tracks.
    float nominalFrameRate() const { return nominalFrameRate_; }

  private:
    int32_t trackID_;
    uint32_t mediaType_;
    float nominalFrameRate_;
    std::vector<ZUVFormatDescriptionRef> descriptions_;
};

class ZUV_EXPORT ZUVAsset {
  public:
    using Ptr = std::shared_ptr<ZUVAsset>;
    // Null unless the file is readable and has at least one track.
    static Ptr assetWithPath(const std::string &path);

    const std::string &path() const { return path_; }
    ZUVMediaTime duration() const { return duration_; }
    const std::vector<ZUVAssetTrack::Ptr> &tracks() const { return tracks_; }
    std::vector<ZUVAssetTrack::Ptr> tracksWithMediaType(uint32_t mediaType) const;

  private:
    std::string path_;
    ZUVMediaTime duration_ = kZUVMediaTimeInvalid;
    std::vector<ZUVAssetTrack::Ptr> tracks_;
};

class ZUV_EXPORT ZUVAssetReaderOutput {
  public:
    using Ptr = std::shared_ptr<ZUVAssetReaderOutput>;
    virtual ~ZUVAssetReaderOutput();
    // The next sample (the caller releases it), or null when the range is read.
    virtual ZUVSampleBufferRef copyNextSampleBuffer() = 0;
    // The outputs here never copy sample data; the switch is kept for callers that set it.
    void setAlwaysCopiesSampleData(bool copies) { alwaysCopiesSampleData_ = copies; }
    bool alwaysCopiesSampleData() const { return alwaysCopiesSampleData_; }

  protected:
    friend class ZUVAssetReader;
    // The tracks it reads; bound to the reader's demuxer when reading starts.
    virtual std::vector<int32_t> trackIDs() const = 0;
    virtual bool start(const std::shared_ptr<ZUVAssetReaderDemuxer> &demuxer) = 0;
    bool alwaysCopiesSampleData_ = true;
};

class ZUV_EXPORT ZUVAssetReaderTrackOutput : public ZUVAssetReaderOutput {
  public:
    // pixelFormat: ZUVPixelFormat_2vuy, ZUVPixelFormat_v210 or
    // ZUVPixelFormat_32ARGB for a video track; 0 (no settings) hands out the
    // stored samples.
    static Ptr create(const ZUVAssetTrack::Ptr &track, uint32_t pixelFormat);
    ~ZUVAssetReaderTrackOutput() override;
    ZUVSampleBufferRef copyNextSampleBuffer() override;

  private:
    struct State;
    explicit ZUVAssetReaderTrackOutput(std::unique_ptr<State> state);
    std::vector<int32_t> trackIDs() const override;
    bool start(const std::shared_ptr<ZUVAssetReaderDemuxer> &demuxer) override;
    std::unique_ptr<State> s_;
};

class ZUV_EXPORT ZUVAssetReaderAudioMixOutput : public ZUVAssetReaderOutput {
  public:
    // The wanted description must be linear PCM: signed integer (8, 16 or 32
    // bits) or float (32 or 64 bits), interleaved or not. The layout (may be
    // null) only counts channels here. Null for a description it cannot make.
    static Ptr create(const ZUVAssetTrack::Ptr &track, const ZUVAudioStreamDescription &settings,
                      const ZUVAudioChannelLayout *layout);
    ~ZUVAssetReaderAudioMixOutput() override;
    ZUVSampleBufferRef copyNextSampleBuffer() override;

  private:
    struct State;
    explicit ZUVAssetReaderAudioMixOutput(std::unique_ptr<State> state);
    std::vector<int32_t> trackIDs() const override;
    bool start(const std::shared_ptr<ZUVAssetReaderDemuxer> &demuxer) override;
    std::unique_ptr<State> s_;
};

class ZUV_EXPORT ZUVAssetReader {
  public:
    using Ptr = std::shared_ptr<ZUVAssetReader>;
    enum Status { Unknown, Reading, Completed, Failed, Cancelled };

    static Ptr create(const ZUVAsset::Ptr &asset);
    ~ZUVAssetReader();
    ZUVAssetReader(const ZUVAssetReader &) = delete;
    ZUVAssetReader &operator=(const ZUVAssetReader &) = delete;

    // Outputs and the range are set before reading starts.
    bool canAddOutput(const ZUVAssetReaderOutput::Ptr &output) const;
    void addOutput(const ZUVAssetReaderOutput::Ptr &output);
    // From start for duration (an infinite duration: to the end).
    void setTimeRange(ZUVMediaTime start, ZUVMediaTime duration);
    bool startReading();
    // The outputs hand out nothing more.
    void cancelReading();
    Status status() const;

  private:
    explicit ZUVAssetReader(ZUVAsset::Ptr asset);
    ZUVAsset::Ptr asset_;
    std::vector<ZUVAssetReaderOutput::Ptr> outputs_;
    ZUVMediaTime start_ = kZUVMediaTimeZero;
    ZUVMediaTime duration_ = kZUVMediaTimePositiveInfinity;
    std::shared_ptr<ZUVAssetReaderDemuxer> demuxer_;
    Status status_ = Unknown;
};

