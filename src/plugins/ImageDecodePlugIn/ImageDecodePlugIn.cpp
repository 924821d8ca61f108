// The "ImageDecodePlugIn" bundle: an image from a file path, a URL or bytes
// in memory as premultiplied RGBA in the engine's managed memory.
#include "plugins/ImageDecodePlugIn/ImageDecodePlugIn.h"

#include "plugins/ImageDecodePlugIn/ImageDecoder.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstring>

using namespace zuv::plugin;

namespace {

// Carries the outputs from decodeInto to decodeAndAnswer, which fills it with the caller's own
// values first; a field that decodeInto does not assign therefore goes back unchanged.
struct Result {
    void *buffer;
    int32_t width, height;
};

// Decodes the bytes into a managed buffer of the instance.
ZUVErr decodeInto(ZUVPlugInEntry *entry, const std::vector<uint8_t> &bytes, Result &out) {
    // The allocator can hand the decoder just a pointer or null, so the engine's own error code is
    // kept here for the NoMemory case below.
    ZUVErr allocation = ZUVPLUGIN_NOERR;
    const zuv::image::Allocate allocate = [&](uint32_t size) -> uint8_t * {
        void *address = nullptr;
        allocation = ZUVPlugInEnginePrv_memAlloc(entry, size, &address, __FILE__, __LINE__);
        return allocation == ZUVPLUGIN_NOERR ? static_cast<uint8_t *>(address) : nullptr;
    };
    zuv::image::Picture picture;
    const zuv::image::DecodeStatus status = zuv::image::decode(bytes.data(), bytes.size(), allocate, picture);
    // A conversion that fails after the allocation leaves its buffer in picture. It is freed here
    // because none of the failure branches below passes the pointer on.
    if (status != zuv::image::DecodeStatus::Decoded && picture.pixels) ZUVPlugInEngine_memFree(entry, picture.pixels);
    switch (status) {
    case zuv::image::DecodeStatus::Decoded: out = {picture.pixels, picture.width, picture.height}; return ZUVPLUGIN_NOERR;
    // A vector document clears the size as well as the buffer, while the two memory failures below
    // clear the buffer and keep the caller's width and height.
    case zuv::image::DecodeStatus::VectorDocument: out = {nullptr, 0, 0}; return ZUVPLUGIN_INVALID_DATA_ERR;
    case zuv::image::DecodeStatus::TooLarge: out.buffer = nullptr; return ZUVPLUGIN_MEMALLOC_ERR;
    case zuv::image::DecodeStatus::NoMemory:
        out.buffer = nullptr;
        // The allocation code is still ZUVPLUGIN_NOERR when the decoder ran out of memory for its
        // own structures before asking for the picture buffer; returning it as it is would report
        // success with a null buffer.
        return allocation != ZUVPLUGIN_NOERR ? allocation : ZUVPLUGIN_MEMALLOC_ERR;
    // Leaves out untouched and falls to the parameter error, which decodeAndAnswer takes as the
    // sign not to write the block.
    case zuv::image::DecodeStatus::NotAnImage: break;
    }
    return ZUVPLUGIN_PARAM_ERR;
}

// Decodes the bytes and writes the outputs of the block; a source that is
// not an image leaves them as they were.
template <typename P> ZUVErr decodeAndAnswer(ZUVPlugInEntry *entry, ZUVPlugInParams *params, P p,
                                             const std::vector<uint8_t> &bytes) {
    // P is either of the two decoding records; both name their outputs alike, which is what lets
    // one template serve them.
    Result out{p.m_buffer, p.m_width, p.m_height};
    const ZUVErr err = decodeInto(entry, bytes, out);
    if (err == ZUVPLUGIN_PARAM_ERR) return err;
    p.m_buffer = out.buffer;
    p.m_width = out.width;
    p.m_height = out.height;
    // p is a copy of the record, so the outputs reach the caller through this write alone. It also
    // runs for errors such as ZUVPLUGIN_INVALID_DATA_ERR, where the caller gets a null buffer.
    writeParam(params, 0, p);
    return err;
}

// 'rimg' and 'uimg'.
template <bool fromURL> ZUVErr readImage(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const auto p = readParam<ImageDecodeReadParams>(params, 0);
    if (!entry || !p.m_source) return ZUVPLUGIN_PARAM_ERR;
    // Both loaders return an empty optional on failure, so a missing file, an unsupported scheme
    // and a timeout all end as ZUVPLUGIN_PARAM_ERR with the outputs unchanged.
    const auto bytes = fromURL ? zuv::image::readURL(p.m_source) : zuv::image::readFile(p.m_source);
    return bytes ? decodeAndAnswer(entry, params, p, *bytes) : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr createImageFromData(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const auto p = readParam<ImageDecodeDataParams>(params, 0);
    // The size is signed: -1 would put the end of the range below before its start, so zero and
    // negative sizes are refused first.
    if (!entry || !p.m_data || p.m_size <= 0) return ZUVPLUGIN_PARAM_ERR;
    const auto *bytes = static_cast<const uint8_t *>(p.m_data);
    // Decoding works on a copy, so for a moment the source takes its size twice.
    return decodeAndAnswer(entry, params, p, std::vector<uint8_t>(bytes, bytes + p.m_size));
}

ZUVErr releaseBuffer(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    void *data = readParam<ImageDecodeReleaseParams>(params, 0).m_data;
    if (!entry || !data) return ZUVPLUGIN_PARAM_ERR;
    // Returns the engine's own result. The buffers come from ZUVPlugInEnginePrv_memAlloc with the
    // instance as owner, so the same instance has to be given here.
    return ZUVPlugInEngine_memFree(entry, data);
}

// The outputs every decoding selector ends with.
#define IMAGE_OUTPUT_PARAMS                                                                                            \
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'u', 'f', 'f'), "m_buffer", kZUVPlugInVarPointer, 8, 3,                            \
                    "image data (in RGBA8888 foramt)"),                                                                \
        ZUVPLUGIN_PARAM(ZUV_FOURCC('w', 'i', 'd', 't'), "m_width", kZUVPlugInVarInt32, 4, 1, "image width"),           \
        ZUVPLUGIN_PARAM(ZUV_FOURCC('h', 'g', 'h', 't'), "m_height", kZUVPlugInVarInt32, 4, 1, "image height")

// The rows follow the packed ImageDecodeReadParams in order and size: 8 + 8 + 4 + 4 = 24 bytes. A
// field changed in the record has to change here too.
ZUVPlugInParamDesc readImageParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 't', 'h'), "m_path", kZUVPlugInVarString, 8, 0, "image path"),
    IMAGE_OUTPUT_PARAMS,
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc readURLImageParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('u', 'r', 'l', '_'), "m_url", kZUVPlugInVarString, 8, 0, "image URL"),
    IMAGE_OUTPUT_PARAMS,
    ZUVPLUGIN_PARAMS_END,
};
// Here the outputs follow a 4-byte size with no padding, so the buffer pointer sits at offset 12
// and the rows add up to 8 + 4 + 8 + 4 + 4 = 28 bytes.
ZUVPlugInParamDesc createImageFromDataParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'u', 'f', 'f'), "m_data", kZUVPlugInVarPointer, 8, 0, "source data"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'i', 'z', 'e'), "m_size", kZUVPlugInVarInt32, 4, 0, "source data byte length"),
    IMAGE_OUTPUT_PARAMS,
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc releaseBufferParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('b', 'u', 'f', 'f'), "m_data", kZUVPlugInVarPointer, 8, 0,
                    "pointer to buffer that should be released"),
    ZUVPLUGIN_PARAMS_END,
};

// One template serves both reading selectors; its flag picks the loader at compile time. A
// selector added here also needs its row in ZUVPlugIn_selectors.
const Route kRoutes[] = {
    {kImageDecodeReadImage, readImage<false>},
    {kImageDecodeReadURLImage, readImage<true>},
    {kImageDecodeCreateImageFromData, createImageFromData},
    {kImageDecodeReleaseBuffer, releaseBuffer},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('F', 'I', 'L', 'E'),
    ZUV_FOURCC('I', 'M', 'G', 'R'),
    0,
    4,
    4,
    {0},
    "ImageDecodePlugIn",
    "ImageDecodePlugIn plugin",
    nullptr,
};

// The record type named in a row must be the one its handler reads, since handlers copy that type
// straight from the block.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kImageDecodeReadImage, "readImage", readImageParams, ImageDecodeReadParams,
                  "reads an image and provides its data as an RGBA8888 buffer"),
    ZUVPLUGIN_ROW(kImageDecodeReadURLImage, "readURLImage", readURLImageParams, ImageDecodeReadParams,
                  "reads an image and provides its data as an RGBA8888 buffer"),
    ZUVPLUGIN_ROW(kImageDecodeCreateImageFromData, "createImageFromData", createImageFromDataParams,
                  ImageDecodeDataParams,
                  "creates an image from source data and provides its data as an RGBA8888 buffer"),
    ZUVPLUGIN_ROW(kImageDecodeReleaseBuffer, "releaseBuffer", releaseBufferParams, ImageDecodeReleaseParams,
                  "releases a buffer previously allocated by another call to the ImageDecodePlugIn plugin"),
    ZUVPLUGIN_SELECTORS_END,
};

// No fallback handler is passed, so a selector missing from kRoutes reaches none of the functions
// above.
ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
