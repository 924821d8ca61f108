// The serial video disk control protocol as the controlled disk speaks it:
// message checks, checksums, time and clip ID encodings and the reply
// builders. Frames in both directions:
//
//   STX (0x02), BC, CMD-1, CMD-2, data (BC - 2 bytes), checksum
//
// BC counts CMD-1, CMD-2 and the data; the checksum makes the 8-bit sum of
// those bytes and itself 0. A frame is BC + 3 bytes long. The high nibble of
// CMD-1 is the command type; replies echo the request's whole CMD-1.
//
// Every function answers a status (vdcpStatus); 0 is success. No function
// keeps state of its own.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>

enum vdcpStatus : int {
    kVDCPNoErr = 0,
    kVDCPMissingArgument = 1,  // null pointer, negative offset, zero count or byte count
    kVDCPChecksumErr = 23,     // the checksum does not match
    kVDCPInvalidCommandType = 25,
    kVDCPInvalidCommandCombo = 26,
    kVDCPInvalidByteCount = 27, // BC outside 2 to 97
    kVDCPIDTooLong = 28,        // the text was cut
    kVDCPIDPadded = 29,         // a short ID was padded with spaces (usable)
    kVDCPIDNotFound = 30,       // no clip has the ID, or it was refused
    kVDCPNoIDList = 31,
    kVDCPNoWriteCallback = 32,
};

enum : uint8_t {
    kVDCPSTX = 0x02,
    kVDCPMinByteCount = 2,
    kVDCPMaxByteCount = 97,
    kVDCPAck = 0x04,
    kVDCPNak = 0x05,
};

// Command types (high nibble of CMD-1) the device answers.
enum : uint8_t {
    kVDCPTypeSystem = 0x0,
    kVDCPTypeImmediate = 0x1,
    kVDCPTypePresetSelect = 0x2,
    kVDCPTypeSenseRequest = 0x3,
    kVDCPTypePresetSelectVarID = 0xA,
    kVDCPTypeSenseRequestVarID = 0xB,
};

inline constexpr size_t kVDCPFrameBufferSize = 200;
inline constexpr size_t kVDCPShortIDLength = 8;
// The most characters a variable ID carries; its text needs one byte more.
inline constexpr size_t kVDCPMaxVarIDLength = 94;
// A reply of the ID list carries at most this many characters, so that its
// byte count stays inside the protocol's range.
inline constexpr size_t kVDCPMaxReplyVarIDLength = kVDCPMaxByteCount - 5;

inline uint8_t vdcp_commandType(uint8_t cmd1) { return uint8_t(cmd1 >> 4); }

// ---- validation -------------------------------------------------------------------------------------
ZUV_EXPORT int vdcp_isValidCommandTypeByte(uint8_t cmd1);
ZUV_EXPORT int vdcp_isValidCommandType(const uint8_t *frame);
ZUV_EXPORT int vdcp_isValidByteCount(uint8_t bc);
ZUV_EXPORT int vdcp_isValidCommandByteCount(const uint8_t *frame);
ZUV_EXPORT int vdcp_isValidCommandCombo(uint8_t cmd1, uint8_t cmd2);
ZUV_EXPORT int vdcp_isValidCommand(const uint8_t *frame);

// ---- checksums --------------------------------------------------------------------------------------
// Writes the checksum of the frame at offset BC + 2; 1 when BC is 0, 27 when
// BC is beyond the protocol's range.
ZUV_EXPORT int vdcp_calcChecksum(uint8_t *frame);
ZUV_EXPORT int vdcp_verifyChecksum(const uint8_t *frame);
ZUV_EXPORT int vdcp_calcDataChecksum(const uint8_t *buffer, int offset, int count, uint8_t *outChecksum);
ZUV_EXPORT int vdcp_verifyDataChecksum(const uint8_t *buffer, int offset, int count, uint8_t checksum);

// ---- encodings --------------------------------------------------------------------------------------
// Stores the four bytes unchanged.
ZUV_EXPORT int vdcp_setTimeBCD(uint8_t *dest, uint8_t frames, uint8_t seconds, uint8_t minutes, uint8_t hours);
// Stores frames, seconds, minutes and hours as packed BCD (values above 99 keep their last two digits).
ZUV_EXPORT int vdcp_setTimeU32(uint8_t *dest, uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours);
// dest: 8 bytes, no terminator.
ZUV_EXPORT int vdcp_createShortIDFromString(uint8_t *dest, const char *text);
// dest: at least 9 bytes.
ZUV_EXPORT int vdcp_createStringFromShortID(char *dest, const uint8_t *shortID);
// dest: a length byte and up to 94 characters.
ZUV_EXPORT int vdcp_createVarIDFromString(uint8_t *dest, const char *text);
// dest: at least 95 bytes; at most 94 characters are copied.
ZUV_EXPORT int vdcp_createStringFromVarID(char *dest, const uint8_t *varID);

// ---- reply builders ---------------------------------------------------------------------------------
// ACK (flag 1) or NAK of a request of type 0, 1, 2, 8, 9 or 0xA; 25 for any other type.
ZUV_EXPORT int vdcp_ackCommand(const uint8_t *request, uint8_t *response, int ackFlag);
ZUV_EXPORT int vdcp_initOpenPortResponse(const uint8_t *request, uint8_t *response);
ZUV_EXPORT int vdcp_initPositionRequestResponseU32(uint8_t *response, uint8_t cmd1, uint8_t firstDataByte,
                                                   uint32_t frames, uint32_t seconds, uint32_t minutes,
                                                   uint32_t hours);
ZUV_EXPORT int vdcp_initPositionRequestResponse(uint8_t *response, uint8_t cmd1, uint8_t firstDataByte,
                                                const uint8_t *time);
