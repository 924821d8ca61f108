// Closed-caption data: CEA-608 byte pairs, caption distribution packets (CDP,
// SMPTE 334-2) carrying CEA-708 cc_data, and the ancillary-data packets that
// wrap a CDP in a video signal (SMPTE 291M, DID 0x61 SDID 0x01) or in an MXF
// file (SMPTE 436M).
#pragma once

#include "core/cs/ZUVCSStream.h"

ZUV_EXTERN_C_BEGIN

// Word formats of an SMPTE 291M packet.
enum {
    ZUVCSClosedCaptions_8BIT_WITH_FLAG = 0,  // 8-bit words after the ancillary data flag 00 FF FF
    ZUVCSClosedCaptions_8BIT = 1,            // 8-bit words from the DID on
    ZUVCSClosedCaptions_10BIT_WITH_FLAG = 2, // 10-bit words in 16-bit units after 6 padding bits, with flag
    ZUVCSClosedCaptions_10BIT = 3,           // 10-bit words in 16-bit units, from the DID on
};

// The QuickTime caption atom type 'ccdp' and the size of its header.
#define ZUVCS_CAPTION_ATOM_TYPE 0x63636470u
#define ZUVCS_CAPTION_ATOM_HEADER_SIZE 8u
// Packets made by the 608 packer: one service, and two services.
#define ZUVCS_CDP608_SIZE 82u
#define ZUVCS_CDP608_TWO_SERVICES_SIZE 89u
// Bytes the 708 packer adds around the cc_data (atom header, CDP header and trailer).
#define ZUVCS_CDP708_FRAME_OVERHEAD 30u
// The most cc_data a CDP can carry: 31 triplets.
#define ZUVCS_CDP_MAX_CC_DATA 93u

// Reads one 291M packet from the stream and copies its data words (the CDP)
// into the buffer, behind a QuickTime caption atom header when atom is set.
// in/out size: the buffer's size in, the bytes written out. A format above 3 does nothing.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(
    ZUVCSStream *stream, uint32_t format, int32_t atom, uint8_t *buffer, uint32_t *ioSize);
// Walks an MXF ancillary-data element and extracts the first CDP found on lines 4, 9 or 21.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE436MStream(ZUVCSStream *stream,
                                                                                     int32_t atom,
                                                                                     uint8_t *buffer,
                                                                                     uint32_t *ioSize);
// The out area receives the field-1 pair and the field-2 pair (4 bytes, 0x80 when empty).
// ZUVPLUGIN_NO_DATA (a status) when the packet holds no field-1 pair.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(
    const uint8_t *cdp, uint32_t length, int32_t atom, uint8_t *outPairs, uint32_t inSize);
// The CDP's cc-data section as a CEA-708 cc_data block (0xC0 | count, 0xFF, triplets).
// Without out buffer only the size is handed out.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(
    const uint8_t *cdp, uint32_t length, int32_t atom, uint8_t *outBuffer, uint32_t *ioSize);
// Packs 2 (field 1) or 4 (both fields) bytes of 608 pairs into a CDP.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708PacketFormat(
    const uint8_t *pairs, uint32_t byteCount, uint8_t *outBuffer, uint32_t *ioSize, uint16_t sequence,
    int32_t twoServices);
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(
    const uint8_t *pairs, uint32_t byteCount, uint8_t *outBuffer, uint32_t *ioSize, uint16_t sequence);
// Packs cc_data triplets (a multiple of 3 bytes, at most 93) into a CDP inside
// a QuickTime caption atom: length + 30 bytes.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_pack708CaptionsIntoSMPTE334CDP708Packet(
    const uint8_t *ccData, uint32_t length, uint8_t *outBuffer, uint32_t *ioSize, uint16_t sequence);
// Writes the sequence number into header and footer and makes the CDP's bytes sum to 0 modulo 256.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_setSMPTE334CDP708PacketSequenceNumber(int32_t atom, uint8_t *packet,
                                                                            uint32_t length,
                                                                            uint16_t sequence);
// Writes a caption atom header (big-endian size, 'ccdp') at the cursor and moves it on.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_writeQuickTimeAtom(uint8_t **cursor, uint32_t size);
// The byte with bit 7 set or cleared so that it has odd parity.
ZUV_EXPORT uint8_t zuvCSClosedCaptions_oddParityByte(uint8_t byte);

// Word readers of the 291M extraction (the sum, when given, accumulates the checksum).
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_read8BitWord(ZUVCSStream *stream, uint8_t *outByte, uint32_t *sum);
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_read10BitParityWord(ZUVCSStream *stream, int32_t padded,
                                                          uint8_t *outByte, uint8_t *outTopBits,
                                                          uint32_t *sum);
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_validate8BitWord(ZUVCSStream *stream, uint8_t expected, uint32_t *sum);
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_validate10BitParityWord(ZUVCSStream *stream, int32_t padded,
                                                              uint8_t expected, uint8_t expectedTopBits,
                                                              uint32_t *sum);

// The size of the text buffer decodeCEA608CCPair needs.
#define ZUVCS_CEA608_DESCRIPTION_SIZE 78u
// Describes a 608 pair in one line. The pair 0, 0 (after parity) is ZUVPLUGIN_GENERIC_ERR.
ZUV_EXPORT ZUVErr zuvCSClosedCaptions_decodeCEA608CCPair(uint8_t first, uint8_t second, char *text);

ZUV_EXTERN_C_END
