// The records that decoded clips carry between the decoder processes and the
// frames of the engine and the previews: the caption record of one frame and
// the fixed CEA-608 packets.
#pragma once

#include "zuv_export.h"

#include <cstddef>
#include <cstdint>

// The caption record of one frame; the same 268 bytes cross the decoder pipes.
struct CCParams {
    bool bUseCC;      // the record carries caption bytes
    uint32_t type;    // kCCParamsType608 or kCCParamsType708
    int32_t dataSize; // valid bytes in data
    uint8_t data[256];
};
static_assert(sizeof(CCParams) == 268 && offsetof(CCParams, type) == 4 && offsetof(CCParams, dataSize) == 8 &&
                  offsetof(CCParams, data) == 12,
              "the caption record is the 268 bytes of the decoder pipes");

inline constexpr uint32_t kCCParamsType608 = 0x63363038u; // 'c608': CEA-608 byte pairs
inline constexpr uint32_t kCCParamsType708 = 0x63373038u; // 'c708': one caption distribution packet

// Source of the fixed CEA-608 packets; the decoders' caption sources derive from it.
class ZUV_EXPORT ZUVClosedCaptionMedia {
  public:
    virtual ~ZUVClosedCaptionMedia() = default;
    // Two null pairs with odd parity: 80 80 80 80.
    static void default608Packet(CCParams *params);
    // "Erase displayed memory", sent twice: 94 2C 94 2C.
    static void clear608Packet(CCParams *params);
};
