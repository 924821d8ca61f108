// Caption records of the simulated device's movies. CCParams (268 bytes,
// copied by value) is the clip reader's record: 'c608' holds one or two
// CEA-608 byte pairs (field 1 first) with odd parity, 'c708' a QuickTime
// 'ccdp' atom (8-byte header, then the caption distribution packet).
#pragma once

#include "preview/ZUVRemoteDecoder.h"
#include "platform/base/zuv_export.h"

#include <cstdint>

class ZUV_EXPORT ZUVVDClosedCaptionMedia {
  public:
    // In use, 'c608', 80 80 80 80.
    static void default608Packet(CCParams *params);
    // In use, 'c608', 94 2C 94 2C.
    static void clear608Packet(CCParams *params);
    // Fills the record from one caption sample of 'cdat', 'cdt2' and 'ccdp'
    // atoms; frameCount picks the pair or packet of the sample. A sample that
    // does not parse leaves the record as it was.
    static void outputCCpacket(const uint8_t *bytes, uint32_t sampleSize, CCParams *ccData, uint32_t frameCount);
};
