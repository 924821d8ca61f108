#include "scripting/JavaScriptPlugIn/ScriptCode.h"

#include "scripting/runtime/ZUVJavaScriptRuntime.h"
#include "core/xpl/xplCRC32.h"

#include <js/Transcoding.h>

#include <cstring>
#include <limits>

namespace zuv::javascript {

namespace {

xplCRC32Param &crcTable() {
    static xplCRC32Param table = [] {
        xplCRC32Param t{};
        xplInitCRC32Table(&t);
        return t;
    }();
    return table;
}

uint32_t checksum(const uint8_t *payload, size_t length) {
    const std::string &build = buildIdentity();
    uint32_t crc = xplUpdateCRC32(&crcTable(), 0, build.data(), build.size());
    return xplUpdateCRC32(&crcTable(), crc, payload, length);
}

} // namespace

std::vector<uint8_t> wrapCode(const uint8_t *payload, size_t length) {
    ZUVJavaScriptCodeHeader header{kZUVJavaScriptCodeMagic, kZUVJavaScriptCodeRelease, uint32_t(length),
                                   checksum(payload, length)};
    std::vector<uint8_t> block(sizeof header + length);
    std::memcpy(block.data(), &header, sizeof header);
    if (length) std::memcpy(block.data() + sizeof header, payload, length);
    return block;
}

ZUVErr unwrapCode(const uint8_t *bytes, size_t available, const uint8_t **outPayload, size_t *outLength) {
    ZUVJavaScriptCodeHeader header{};
    if (!bytes || available < sizeof header) return ZUVPLUGIN_INVALID_HEADER_ERR;
    std::memcpy(&header, bytes, sizeof header);
    if (header.m_magic != kZUVJavaScriptCodeMagic || header.m_release != kZUVJavaScriptCodeRelease ||
        header.m_length == 0 || header.m_length > available - sizeof header)
        return ZUVPLUGIN_INVALID_HEADER_ERR;
    const uint8_t *payload = bytes + sizeof header;
    if (checksum(payload, header.m_length) != header.m_crc) return ZUVPLUGIN_INVALID_HEADER_ERR;
    *outPayload = payload;
    *outLength = header.m_length;
    return ZUVPLUGIN_NOERR;
}

ZUVErr encodeCode(JSContext *cx, JS::Stencil *stencil, std::vector<uint8_t> *outCode) {
    JS::TranscodeBuffer buffer;
    if (JS::EncodeStencil(cx, stencil, buffer) != JS::TranscodeResult::Ok) {
        JS_ClearPendingException(cx);
        return ZUVPLUGIN_SCRIPT_ENGINE_COMPILE_ERR;
    }
    *outCode = wrapCode(buffer.begin(), buffer.length());
    return ZUVPLUGIN_NOERR;
}

ZUVErr decodeCode(JSContext *cx, const uint8_t *bytes, size_t available, RefPtr<JS::Stencil> *outStencil) {
    const uint8_t *payload = nullptr;
    size_t length = 0;
    const ZUVErr err = unwrapCode(bytes, available, &payload, &length);
    if (err != ZUVPLUGIN_NOERR) return err;
    // SpiderMonkey reads the payload aligned: it gets a copy of its own.
    JS::TranscodeBuffer aligned;
    if (!aligned.append(payload, length)) return ZUVPLUGIN_MEMALLOC_ERR;
    JS::DecodeOptions options;
    JS::Stencil *raw = nullptr;
    const JS::TranscodeRange range(aligned.begin(), aligned.length());
    if (JS::DecodeStencil(cx, options, range, &raw) != JS::TranscodeResult::Ok || !raw) {
        JS_ClearPendingException(cx);
        return ZUVPLUGIN_INVALID_HEADER_ERR;
    }
    *outStencil = already_AddRefed<JS::Stencil>(raw);
    return ZUVPLUGIN_NOERR;
}

} // namespace zuv::javascript
