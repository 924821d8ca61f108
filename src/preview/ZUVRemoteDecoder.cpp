#include "ZUVRemoteDecoder.h"

#include <cstring>

namespace {
// Only the four caption bytes and the header are written; the rest of data is left as it was.
void fill608Packet(CCParams *params, const uint8_t (&bytes)[4]) {
    if (!params) return;
    params->bUseCC = true;
    params->type = kCCParamsType608;
    params->dataSize = sizeof bytes;
    std::memcpy(params->data, bytes, sizeof bytes);
}
} // namespace

void ZUVClosedCaptionMedia::default608Packet(CCParams *params) {
    fill608Packet(params, {0x80, 0x80, 0x80, 0x80});
}

void ZUVClosedCaptionMedia::clear608Packet(CCParams *params) {
    fill608Packet(params, {0x94, 0x2C, 0x94, 0x2C});
}
