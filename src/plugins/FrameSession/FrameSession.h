// What hosts and neighbouring plug-ins of the "FrameSession" plug-in pass and
// receive. The session carries frames between plug-ins in two pipelines:
// decoding (a video input's frames decoded in display order into a ring that
// a consumer reads by frame index) and distribution (captured frames through
// every compressor to the outputs linked to it).
#pragma once

#include "core/cs/ZUVCSTimecode.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kFrameSessionStart = ZUV_FOURCC('v', 'i', 'f', 's'),
    kFrameSessionFreeEncodedFrame = ZUV_FOURCC('v', 'i', 'f', 'e'),
    kFrameSessionFreeDecodedFrame = ZUV_FOURCC('v', 'i', 'f', 'd'),
    kFrameSessionGetDecodedFrame = ZUV_FOURCC('v', 'i', 'g', 'd'),
    kFrameSessionAddOutput = ZUV_FOURCC('v', 'i', 's', 'o'),
    kFrameSessionRemoveOutput = ZUV_FOURCC('r', 'm', 'o', 'p'),
    kFrameSessionSetEventObserver = ZUV_FOURCC('v', 'i', 's', 'e'),
    kFrameSessionSetTimecodeSource = ZUV_FOURCC('v', 'i', 's', 't'),
    kFrameSessionAddCompressor = ZUV_FOURCC('v', 'i', 's', 'c'),
    kFrameSessionSetVideoFormat = ZUV_FOURCC('v', 'i', 's', 'v'),
    kFrameSessionAddLink = ZUV_FOURCC('l', 'i', 'n', 'k'),
    kFrameSessionRemoveLink = ZUV_FOURCC('r', 'm', 'l', 'k'),
    kFrameSessionVideoFrameAvailable = ZUV_FOURCC('o', 'v', 'f', 'a'),
    kFrameSessionAudioFrameAvailable = ZUV_FOURCC('o', 'a', 'f', 'a'),
    kFrameSessionOutputFrameAvailable = ZUV_FOURCC('o', 'b', 'f', 'a'),
    kFrameSessionOutputFinished = ZUV_FOURCC('f', 'i', 'n', 'i'),
    kFrameSessionOutputFull = ZUV_FOURCC('e', 'n', 'd', ' '),
    kFrameSessionFrameAvailable = ZUV_FOURCC('a', 'v', 'a', 'i'),
    // Called on other plug-ins.
    kFrameSessionCompressFrame = ZUV_FOURCC('c', 'o', 'c', 'f'),
    kFrameSessionReleaseCompressedFrame = ZUV_FOURCC('c', 'o', 'r', 'f'),
    kFrameSessionReleaseVideoFrame = ZUV_FOURCC('v', 'i', 'f', 'v'),
    kFrameSessionReleaseAudioFrame = ZUV_FOURCC('v', 'i', 'f', 'a'),
    kFrameSessionCurrentTimecode = ZUV_FOURCC('t', 'c', 'g', 'c'),
};

inline constexpr int32_t kFrameSessionEncodedSlots = 128;
inline constexpr int32_t kFrameSessionMaxOutputs = 32;
inline constexpr int32_t kFrameSessionMaxCompressors = 32;
inline constexpr int32_t kFrameSessionMaxLinks = 64;
// The session error of a decode start whose input gives no image description.
inline constexpr ZUVErr kFrameSessionNoImageDescription = ZUVErr(0x800007EC);

#pragma pack(push, 1)
// One record of the decoded ring, handed out by 'vigd' and returned with 'vifd'.
struct FrameSessionDecodedFrame {
    void *m_pixelBuffer; // ZUVPixelBufferRef; null at the end of the input
    ZUVCSTimecodeValue m_timecode;
    void *m_frameData; // raw delivery: the input's data and its size
    uint32_t m_frameSize;
};

struct FrameSessionStartParams { // 'vifs'
    ZUVPlugInEntry *m_inputPlugin;
    int32_t m_decodedFrameCache;
    int32_t m_inPoint;
};
struct FrameSessionFrameParams { // 'vife', 'vifd'
    void *m_frame;
};
struct FrameSessionGetDecodedParams { // 'vigd'
    int64_t m_frameIndex;
    FrameSessionDecodedFrame *m_decodedFrame;
};
struct FrameSessionInstanceParams { // 'viso', 'rmop', 'vise', 'vist', 'visc', 'end '
    ZUVPlugInEntry *m_instance;
};
struct FrameSessionVideoFormatParams { // 'visv'
    int32_t m_video_format;
};
struct FrameSessionLinkParams { // 'link', 'rmlk'
    ZUVPlugInEntry *m_compressor;
    ZUVPlugInEntry *m_output;
};
struct FrameSessionSourceFrameParams { // 'ovfa', 'oafa'
    ZUVPlugInEntry *m_source;
    void *m_frame;
    int32_t m_frame_size;
    int64_t m_timestamp;
    ZUVCSTimecodeValue m_timecode;
    void *m_context;
    int32_t m_flags;
};
struct FrameSessionOutputFrameParams { // 'obfa' called on outputs
    void *m_video_frame_data;
    int32_t m_video_frame_size;
    void *m_audio_frame_data;
    int32_t m_audio_frame_size;
    ZUVCSTimecodeValue m_frame_timecode;
    void *m_handle;
};
struct FrameSessionCompressedFrameParams { // 'obfa' from compressors
    ZUVPlugInEntry *m_compressor;
    void *m_data;
    int32_t m_size;
    void *m_releaseContext;
    void *m_frameRecord;
    void *m_handle;
};
struct FrameSessionFrameAvailableParams { // 'avai'
    ZUVPlugInEntry *m_session;
    ZUVCSTimecodeValue m_frame_timecode;
};
struct FrameSessionCompressParams { // 'cocf'
    void *m_pixelBuffer;
    uint32_t m_zero[4];
    void *m_frameRecord;
};
struct FrameSessionContextParams { // 'corf', 'vifv', 'vifa'
    void *m_context;
};
struct FrameSessionTimecodeParams { // 'tcgc'
    ZUVCSTimecodeValue m_timecode;
};
#pragma pack(pop)

static_assert(sizeof(FrameSessionDecodedFrame) == 28);
static_assert(sizeof(FrameSessionStartParams) == 16 && sizeof(FrameSessionGetDecodedParams) == 16);
static_assert(sizeof(FrameSessionFrameParams) == 8 && sizeof(FrameSessionInstanceParams) == 8);
static_assert(sizeof(FrameSessionLinkParams) == 16);
static_assert(sizeof(FrameSessionSourceFrameParams) == 48 && offsetof(FrameSessionSourceFrameParams, m_timecode) == 28);
static_assert(sizeof(FrameSessionOutputFrameParams) == 40 && sizeof(FrameSessionFrameAvailableParams) == 16);
static_assert(sizeof(FrameSessionCompressedFrameParams) == 44 && sizeof(FrameSessionCompressParams) == 32);
