// What hosts of the "ImageDecodePlugIn" plug-in pass and receive: its
// selectors and their parameter records.
//
// Every decode hands the caller width x height x 4 bytes of the engine's
// managed memory: rows of width x 4 bytes, top row first, R G B A with the
// alpha premultiplied. The caller returns the buffer with 'rebu'.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kImageDecodeReadImage = ZUV_FOURCC('r', 'i', 'm', 'g'),
    kImageDecodeReadURLImage = ZUV_FOURCC('u', 'i', 'm', 'g'),
    kImageDecodeCreateImageFromData = ZUV_FOURCC('c', 'i', 'f', 'd'),
    kImageDecodeReleaseBuffer = ZUV_FOURCC('r', 'e', 'b', 'u'),
};

#pragma pack(push, 1)
// 'rimg' (m_source a file path) and 'uimg' (m_source a file, http or https URL).
struct ImageDecodeReadParams {
    const char *m_source;
    void *m_buffer; // out
    int32_t m_width, m_height; // out
};
struct ImageDecodeDataParams {
    const void *m_data;
    int32_t m_size;
    void *m_buffer; // out
    int32_t m_width, m_height; // out
};
struct ImageDecodeReleaseParams {
    void *m_data;
};
#pragma pack(pop)

static_assert(sizeof(ImageDecodeReadParams) == 24 && offsetof(ImageDecodeReadParams, m_width) == 16);
static_assert(sizeof(ImageDecodeDataParams) == 28 && offsetof(ImageDecodeDataParams, m_buffer) == 12);
static_assert(sizeof(ImageDecodeReleaseParams) == 8);
