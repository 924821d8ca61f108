// What hosts of the "FileLoadPlugIn" plug-in pass and receive: its selectors,
// their parameter records, the announcement its observer gets and the
// instance's locals. The plug-in reads a whole file into managed memory of
// its instance and hands the bytes out raw, as text, or converted to UTF-8.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kFileLoadSetObserver = ZUV_FOURCC('f', 'r', 's', 'o'),
    kFileLoadReadFile = ZUV_FOURCC('f', 'r', 'r', 'f'),
    kFileLoadGetData = ZUV_FOURCC('f', 'r', 'g', 'd'),
    kFileLoadGetDataAsString = ZUV_FOURCC('f', 'r', 'g', 's'),
    kFileLoadGetDataAsStringWithEncoding = ZUV_FOURCC('f', 'r', 'e', 's'),
    // sent to the observer after a successful read
    kFileLoadBufferLoaded = ZUV_FOURCC('b', 'u', 'f', 'o'),
};

// The largest file the plug-in loads: its byte count is a 32-bit signed number.
inline constexpr int64_t kFileLoadMaxSize = INT32_MAX;

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
struct FileLoadObserverParams {
    ZUVPlugInEntry *m_observer;
};
struct FileLoadReadParams {
    const char *m_filename;
};
struct FileLoadDataParams {
    void *m_data;       // out: the instance's buffer
    int32_t m_dataSize; // out
};
struct FileLoadStringParams {
    const char *m_string; // out: the instance's buffer
};
struct FileLoadEncodingParams {
    int32_t m_encoding; // text encoding index 0..7
    char *m_string;     // out: UTF-8 in managed memory of the instance; the caller frees it
};
// The announcement.
struct FileLoadBufferParams {
    void *m_reserved; // zero
    void *m_data;
    int32_t m_dataSize;
};
#pragma pack(pop)

// The instance's locals.
struct FileLoadLocals {
    ZUVPlugInEntry *observer;
    uint8_t *data; // the file's bytes and two zero bytes; null before the first read
    uint32_t size;
};

static_assert(sizeof(FileLoadObserverParams) == 8 && sizeof(FileLoadReadParams) == 8);
static_assert(sizeof(FileLoadDataParams) == 12 && sizeof(FileLoadStringParams) == 8);
static_assert(sizeof(FileLoadEncodingParams) == 12 && offsetof(FileLoadEncodingParams, m_string) == 4);
static_assert(sizeof(FileLoadBufferParams) == 20 && offsetof(FileLoadBufferParams, m_dataSize) == 16);
static_assert(sizeof(FileLoadLocals) == 24 && offsetof(FileLoadLocals, size) == 16);
