/*
 * Forwards caption packet calls to the clip reader's code, asking for the packet form that keeps
 * the atom header when a sample is parsed.
 */
#include "inputkit/ZUVVDClosedCaptionMedia.h"

void ZUVVDClosedCaptionMedia::default608Packet(CCParams *params) { ZUVClosedCaptionMedia::default608Packet(params); }

void ZUVVDClosedCaptionMedia::clear608Packet(CCParams *params) { ZUVClosedCaptionMedia::clear608Packet(params); }

void ZUVVDClosedCaptionMedia::outputCCpacket(const uint8_t *bytes, uint32_t sampleSize, CCParams *ccData,
                                             uint32_t frameCount) {
    outputCCpacketInForm(bytes, sampleSize, ccData, frameCount, kCCPacketWithAtomHeader);
}
