// What hosts of the "MovieInputPlugIn" plug-in pass and receive: its
// selectors, their parameter records and the instance's records. The plug-in
// reads the compressed video samples of a movie, one at a time, across the
// movie's edits, through the platform's movie stand-in.
#pragma once

#include "platform/media/movie/ZUVMovie.h"
#include "core/plugin/ZUVPlugIn.h"
#include "platform/base/ZUVString.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kMovieInputStartSession = ZUV_FOURCC('v', 'i', 's', 's'),
    kMovieInputEndSession = ZUV_FOURCC('v', 'i', 'e', 's'),
    kMovieInputGetDescription = ZUV_FOURCC('v', 'i', 'g', 'd'),
    kMovieInputGetVideoSyncFrame = ZUV_FOURCC('v', 'i', 'g', 's'),
    kMovieInputGetVideoFrame = ZUV_FOURCC('v', 'i', 'g', 'v'),
    kMovieInputFreeData = ZUV_FOURCC('v', 'i', 'f', 'd'),
    kMovieInputInitMovie = ZUV_FOURCC('q', 't', 'i', 'm'),
    kMovieInputGetMovie = ZUV_FOURCC('q', 't', 'g', 'm'),
    kMovieInputGetUserData = ZUV_FOURCC('g', 'u', 'd', ' '),
    kMovieInputGetUserDataAsText = ZUV_FOURCC('g', 'u', 'd', 't'),
    kMovieInputGetDuration = ZUV_FOURCC('g', 'd', 'u', 'r'),
};

// Flags of a fetched sample.
inline constexpr int32_t kMovieInputFrameFlags = 30;

#pragma pack(push, 1)
// One video edit, in presentation order (managed memory of the instance).
struct MovieInputEdit {
    MovieInputEdit *next;
    int64_t displayStart, displayEnd; // media display times
    int64_t positionStart;            // the display lengths of all earlier edits
    int64_t positionEnd;              // positionStart + displayEnd - displayStart
    int64_t syncSample;               // 0-based number of the sync sample at or before displayStart
};
// Filled by 'vigv' where the host's m_frameData points; the data is the instance's managed memory.
struct MovieInputFrameData {
    void *data;
    uint32_t length;
};
// The instance's locals.
struct MovieInputLocals {
    ZUVStringRef path;
    MovieInputEdit *edits;
    zuv::media::Movie *movie;
    MovieInputLocals *owner;
    const zuv::media::MovieTrack *track;
    const zuv::media::MovieTrack *media;
    int32_t sampleCount;
    int32_t unitsPerSample;
    int32_t timeScale;
    int32_t duration; // frames
    MovieInputEdit *firstEdit;
    MovieInputEdit *currentEdit;
};

struct MovieInputDescriptionParams { // 'vigd'
    // A new block of the instance's managed memory; the host frees it
    // (ZUVPlugInEngine_memFree), else the instance does when it is freed.
    ZUVImageDescription *m_imageDescription;
    int32_t m_timeScale;
    int32_t m_duration;
    int32_t m_deliveryFormat;
    int32_t m_deliveryBytesPerRow;
    int32_t m_deliveryPixelFormat;
};
struct MovieInputSyncFrameParams { // 'vigs'
    int64_t m_frameIndex;
    int64_t m_outputTime;
};
struct MovieInputFrameParams { // 'vigv'
    int64_t m_frameIndex;
    int64_t m_outputTime;
    uint64_t m_timecode;
    int64_t m_displayTime;
    int64_t m_displayDuration;
    int64_t m_decodeTime;
    int64_t m_decodeDuration;
    int32_t m_rowBytes;
    int32_t m_flags;
    MovieInputFrameData *m_frameData;
};
struct MovieInputFreeDataParams { // 'vifd'
    MovieInputFrameData *m_data;
};
struct MovieInputInitMovieParams { // 'qtim'
    const char *m_filename;
};
struct MovieInputGetMovieParams { // 'qtgm'
    zuv::media::Movie *m_movie;
};
struct MovieInputUserDataParams { // 'gud '
    uint32_t m_type;
    void **m_data; // receives a copy of the item in managed memory, or null
};
struct MovieInputUserDataTextParams { // 'gudt'
    uint32_t m_type;
    char *m_text; // out: zero-terminated, managed memory, or null
};
struct MovieInputDurationParams { // 'gdur'
    int32_t m_sampleCount;
    int32_t m_timeScale;
    int32_t m_unitsPerSample;
};
#pragma pack(pop)

static_assert(sizeof(MovieInputEdit) == 48 && sizeof(MovieInputFrameData) == 12);
static_assert(sizeof(MovieInputLocals) == 80 && offsetof(MovieInputLocals, sampleCount) == 48 &&
              offsetof(MovieInputLocals, currentEdit) == 72);
static_assert(sizeof(MovieInputDescriptionParams) == 28 && sizeof(MovieInputSyncFrameParams) == 16);
static_assert(sizeof(MovieInputFrameParams) == 72 && offsetof(MovieInputFrameParams, m_rowBytes) == 56 &&
              offsetof(MovieInputFrameParams, m_frameData) == 64);
static_assert(sizeof(MovieInputFreeDataParams) == 8 && sizeof(MovieInputInitMovieParams) == 8 &&
              sizeof(MovieInputGetMovieParams) == 8);
static_assert(sizeof(MovieInputUserDataParams) == 12 && sizeof(MovieInputUserDataTextParams) == 12);
static_assert(sizeof(MovieInputDurationParams) == 12);
