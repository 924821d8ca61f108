// What hosts of the "AvRing" plug-in pass and receive: its selectors, their
// parameter records, the selectors it calls on its observer, and the
// instance locals.
//
// The ring pairs each video frame (a pixel buffer) with one video frame's
// worth of audio bytes (the audio frame size) for a consumer that takes whole
// frames with 'avgd' and gives them back with 'avre'. The ring keeps the
// frames and audio it hands out: the consumer owns neither.
#pragma once

#include "core/cs/ZUVCSMutex.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kAvRingInitBuffer = ZUV_FOURCC('a', 'v', 'i', 'b'),
    kAvRingAddVideoFrame = ZUV_FOURCC('a', 'v', 'a', 'v'),
    kAvRingAddAudioFrame = ZUV_FOURCC('a', 'v', 'a', 'a'),
    kAvRingGetAVFrame = ZUV_FOURCC('a', 'v', 'g', 'd'),
    kAvRingAddFullAVFrame = ZUV_FOURCC('s', 'a', 'v', 'f'),
    kAvRingReleaseAVFrame = ZUV_FOURCC('a', 'v', 'r', 'e'),
    kAvRingSetAudioFrameSize = ZUV_FOURCC('a', 'v', 'a', 's'),
    kAvRingEmptyBuffer = ZUV_FOURCC('e', 'm', 't', 'y'),
    kAvRingSetObserver = ZUV_FOURCC('a', 'v', 's', 'o'),
    kAvRingSetFilledThreshold = ZUV_FOURCC('a', 'v', 'f', 't'),
    kAvRingSetNotFilledThreshold = ZUV_FOURCC('a', 'v', 'n', 'f'),
    kAvRingJumpReadIndex = ZUV_FOURCC('a', 'v', 'j', 'i'),
    kAvRingDebugSwitch = ZUV_FOURCC('a', 'v', 'd', 'g'),
    kAvRingReleaseLastAVFrame = ZUV_FOURCC('a', 'v', 'r', 'l'),
    kAvRingSetAsyncThreshold = ZUV_FOURCC('a', 's', 'a', 't'),
    kAvRingSetDataExpectations = ZUV_FOURCC('a', 's', 'd', 'e'),
};

// Called on the observer, with AvRingNotifyParams, on the producer's thread
// with the ring's mutex held.
enum : uint32_t {
    kAvRingObserveBecameFull = ZUV_FOURCC('r', 'b', 'b', 'f'),
    kAvRingObserveNotFull = ZUV_FOURCC('r', 'b', 'n', 'f'),
};

constexpr uint32_t kAvRingDefaultAudioFrameSize = 7680;
constexpr int32_t kAvRingDefaultAsyncThreshold = 15;

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct AvRingValueParams { // 'avib', 'avas', 'avft', 'avnf', 'avji', 'avdg', 'asat'
    int32_t m_value;
};
struct AvRingAddVideoParams {
    ZUVPixelBufferRef m_videoFrame;
    int64_t m_timestamp;
    int32_t m_bIsFullAVFrame; // out
};
struct AvRingAddAudioParams {
    const void *m_audioDataPtr;
    uint32_t m_audioDataSize;
    int64_t m_timestamp;
    int32_t m_bIsFullAVFrame; // out
};
struct AvRingFrameParams { // 'avgd' (all out) and 'savf' (all in)
    ZUVPixelBufferRef m_videoFrame;
    const void *m_audioDataPtr;
    uint32_t m_audioDataSize;
    int64_t m_timestamp;
};
struct AvRingObserverParams {
    ZUVPlugInEntry *m_observer;
};
struct AvRingExpectationsParams {
    int32_t m_expectVideo;
    int32_t m_expectAudio;
};
struct AvRingNotifyParams {
    ZUVPlugInEntry *m_AvRingPlugin;
};
#pragma pack(pop)

struct AvRingEntry {
    ZUVPixelBufferRef m_videoFrame; // retained, or null
    double m_videoTimeStamp;
    uint8_t *m_audioData;           // heap block, or null
    uint32_t m_audioLength;
    double m_audioTimeStamp;
};

struct AvRingBuffer {
    uint32_t m_count;
    uint32_t m_readIndex;
    uint32_t m_videoWriteIndex;
    uint32_t m_audioWriteIndex;
    AvRingEntry *m_entries;
};

struct AvRingLocals {
    ZUVPlugInEntry *m_observer;
    AvRingBuffer *m_ring;
    ZUVCSMutex m_mutex;
    uint32_t m_audioFrameSize;
    uint32_t m_filledThreshold;
    uint32_t m_notFilledThreshold;
    uint8_t m_full;
    uint8_t m_expectVideo;
    uint8_t m_expectAudio;
    uint8_t m_mutexValid;
    double m_lastVideoTimeStamp;
    uint32_t m_videoFilled;
    uint32_t m_audioFilled;
    int32_t m_avDifference;
    int32_t m_asyncThreshold;
    uint32_t m_lastVideoIndex;
    uint32_t m_lastCompleteAudioIndex;
    uint32_t m_lastFullFrameIndex;
    uint8_t m_hasFullFrame;
    uint8_t m_frameHandedOut;
    uint8_t m_debugOutput;
    uint32_t m_handedOutIndex;
};

struct AvRingGlobals {
    uint32_t m_unused;
};

static_assert(sizeof(AvRingValueParams) == 4);
static_assert(sizeof(AvRingAddVideoParams) == 20 && offsetof(AvRingAddVideoParams, m_bIsFullAVFrame) == 16);
static_assert(sizeof(AvRingAddAudioParams) == 24 && offsetof(AvRingAddAudioParams, m_timestamp) == 12);
static_assert(sizeof(AvRingFrameParams) == 28 && offsetof(AvRingFrameParams, m_timestamp) == 20);
static_assert(sizeof(AvRingObserverParams) == 8 && sizeof(AvRingExpectationsParams) == 8);
static_assert(sizeof(AvRingNotifyParams) == 8);
static_assert(sizeof(AvRingEntry) == 40 && sizeof(AvRingBuffer) == 24);
static_assert(offsetof(AvRingLocals, m_mutex) == 16 && offsetof(AvRingLocals, m_lastVideoTimeStamp) == 80 &&
              offsetof(AvRingLocals, m_handedOutIndex) == 120 && sizeof(AvRingLocals) == 128);
static_assert(sizeof(AvRingGlobals) == 4);
