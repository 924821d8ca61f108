#include "ScriptCode.h"

#include "ZUVJavaScriptRuntime.h"
#include "xplCRC32.h"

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

} // namespace zuv::javascript
