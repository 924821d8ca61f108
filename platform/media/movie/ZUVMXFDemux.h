// A narrow MXF demuxer kit over libavformat, for the calls the streaming
// decoder makes: open an MXF file (other containers are refused), describe
// its streams and start timecode, and hand the samples of one data stream,
// frame by frame, to a media stream object of the caller. Format type 5 is
// a SMPTE 436M ancillary data stream (FFmpeg's "data_type"
// "vbi_vanc_smpte_436M").
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>

// The kit's log sink.
class ZUV_EXPORT CSnitcher {
  public:
    virtual void DoLogError(const char *message) = 0;
    virtual void DoLogWarning(const char *message) = 0;
    virtual void DoLogInfo(const char *message) = 0;
    virtual void DoLogDebug(const char *message) = 0;
    virtual ~CSnitcher();
};

// Where the kit puts a stream's samples: CopyData with the bytes, then
// Notify(kSMediaStreamSampleReady, bytes, size) for each sample.
class ZUV_EXPORT SMediaStream {
  public:
    virtual int32_t Reset() = 0;
    virtual int32_t Notify(int32_t event, void *data, int64_t size) = 0;
    virtual uint8_t *RequestFree(int32_t size) = 0;
    virtual int32_t ConfirmData(int32_t size) = 0;
    virtual int32_t CopyData(const uint8_t *bytes, int32_t size) = 0;
    virtual int32_t RequestData(uint8_t **outBytes, int32_t *outSize) = 0;
    virtual int32_t ReleaseData(int32_t size) = 0;
    virtual ~SMediaStream();
};

inline constexpr int32_t kSMediaStreamSampleReady = 1;
inline constexpr int32_t kMXFFormatTypeAncillaryData = 5;
inline constexpr int32_t kMXFMaximumStreams = 32;

struct MXFStreamInfo {
    int32_t formatType; // 1 video, 2 audio, 5 436M ancillary data, 0 other
    int32_t streamIndex;
};

struct MXFFileInfo {
    int32_t streamCount;
    MXFStreamInfo streams[kMXFMaximumStreams];
    int32_t hasStartTimecode;
    uint32_t startHours, startMinutes, startSeconds, startFrames;
    int32_t dropFrame;
};

typedef struct MXFDemux *MXFDemuxHandle;

// Results: 0 success, negative failure.
enum : int32_t {
    kMXFDemuxErrorParameter = -1,
    kMXFDemuxErrorOpen = -2,
    kMXFDemuxErrorNotMXF = -3,
    kMXFDemuxErrorNoStream = -4,
    kMXFDemuxErrorRead = -5,
};

ZUV_EXPORT MXFDemuxHandle mxfDemuxNew();
// configuration: the kit's 21 configuration words (read, not interpreted here).
ZUV_EXPORT int32_t mxfDemuxOpen(MXFDemuxHandle demux, const char *path, const int32_t *configuration,
                                CSnitcher *logger);
ZUV_EXPORT int32_t mxfDemuxGetFileInfo(MXFDemuxHandle demux, MXFFileInfo *info);
ZUV_EXPORT int32_t mxfDemuxCreateParser(MXFDemuxHandle demux, int32_t streamIndex, int32_t *outParser);
ZUV_EXPORT int32_t mxfDemuxAddStream(MXFDemuxHandle demux, int32_t parser, SMediaStream *stream);
ZUV_EXPORT int32_t mxfDemuxRemoveStream(MXFDemuxHandle demux, int32_t parser);
ZUV_EXPORT int32_t mxfDemuxFreeParser(MXFDemuxHandle demux, int32_t parser);
// Positions the parsers at the frame (from the file's start); mode 2: frame-exact.
ZUV_EXPORT int32_t mxfDemuxSeek(MXFDemuxHandle demux, int64_t frame, int32_t mode);
// One frame further: hands the added stream the samples of the current frame.
ZUV_EXPORT int32_t mxfDemuxPush(MXFDemuxHandle demux);
ZUV_EXPORT void mxfDemuxClose(MXFDemuxHandle demux);
ZUV_EXPORT void mxfDemuxFree(MXFDemuxHandle demux);
