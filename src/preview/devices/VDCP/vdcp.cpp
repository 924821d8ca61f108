/*
 * Checks, encodes and builds VDCP frames in buffers that the caller owns, with no state kept
 * between calls. A frame is a start byte, a byte count, two command bytes, optional data and a
 * checksum; the count covers the command bytes and data only. The reply builders fill in the
 * fields and finish with vdcp_calcChecksum, which needs the count to be in place. Results are
 * status codes, and the early returns rely on kVDCPNoErr being zero.
 */
#include "preview/devices/VDCP/vdcp.h"

#include <algorithm>
#include <cstring>

namespace {

bool isAcknowledgedType(uint8_t type) {
    switch (type) {
    case 0x0: case 0x1: case 0x2: case 0x8: case 0x9: case 0xA: return true;
    default: return false;
    }
}

// Both ends are inclusive, so a single code is written as a pair of equal values.
bool inRanges(uint8_t cmd2, std::initializer_list<std::pair<uint8_t, uint8_t>> ranges) {
    for (const auto &[low, high] : ranges)
        if (cmd2 >= low && cmd2 <= high) return true;
    return false;
}

// One decimal digit per half byte: 47 becomes 4 * 16 + 7 = 0x47. Only the last two digits survive,
// so 123 becomes 0x23.
uint8_t bcd(uint32_t value) {
    value %= 100;
    return uint8_t((value / 10) * 16 + value % 10);
}

uint8_t sumOf(const uint8_t *bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = uint8_t(sum + bytes[i]);
    return sum;
}

// Checks a frame's byte count for the checksum functions.
int checksumByteCount(const uint8_t *frame) {
    // A count of zero is reported like a missing frame, since there would be nothing to sum.
    if (!frame || frame[1] == 0) return kVDCPMissingArgument;
    if (frame[1] > kVDCPMaxByteCount) return kVDCPInvalidByteCount;
    return kVDCPNoErr;
}

} // namespace

// ---- validation -------------------------------------------------------------------------------------

int vdcp_isValidCommandTypeByte(uint8_t cmd1) {
    switch (vdcp_commandType(cmd1)) {
    case 0x0: case 0x1: case 0x2: case 0x3: case 0x4: case 0x5: case 0x8: case 0xA: case 0xB: case 0xD: case 0xF:
        return kVDCPNoErr;
    default: return kVDCPInvalidCommandType;
    }
}

int vdcp_isValidCommandType(const uint8_t *frame) {
    return frame ? vdcp_isValidCommandTypeByte(frame[2]) : kVDCPMissingArgument;
}

int vdcp_isValidByteCount(uint8_t bc) {
    return bc >= kVDCPMinByteCount && bc <= kVDCPMaxByteCount ? kVDCPNoErr : kVDCPInvalidByteCount;
}

int vdcp_isValidCommandByteCount(const uint8_t *frame) {
    return frame ? vdcp_isValidByteCount(frame[1]) : kVDCPMissingArgument;
}

int vdcp_isValidCommandCombo(uint8_t cmd1, uint8_t cmd2) {
    // A bad type is reported before the pair is looked at, so kVDCPInvalidCommandCombo means that
    // the type itself is known. For example, type 0x3 with 0x04 falls between two ranges and is
    // refused that way.
    if (const int status = vdcp_isValidCommandTypeByte(cmd1)) return status;
    bool valid = false;
    switch (vdcp_commandType(cmd1)) {
    case 0x0: valid = inRanges(cmd2, {{0x0C, 0x0D}, {0x14, 0x16}}); break;
    case 0x1:
    case 0x4: valid = cmd2 <= 0x0A; break;
    case 0x2:
        valid = inRanges(cmd2, {{0x1D, 0x27}, {0x29, 0x2E}, {0x30, 0x35}, {0x37, 0x3A}, {0x41, 0x43}, {0x50, 0x52}});
        break;
    case 0x3: valid = inRanges(cmd2, {{0x01, 0x03}, {0x05, 0x08}, {0x10, 0x11}, {0x14, 0x19}, {0x25, 0x25}}); break;
    case 0x5: valid = inRanges(cmd2, {{0x60, 0x67}}); break;
    case 0x8: valid = inRanges(cmd2, {{0x14, 0x16}}); break;
    case 0xA:
        valid = inRanges(cmd2, {{0x1D, 0x1D}, {0x1F, 0x1F}, {0x23, 0x27}, {0x2A, 0x2A}, {0x2C, 0x2C}, {0x2E, 0x2E},
                                {0x50, 0x52}});
        break;
    case 0xB: valid = inRanges(cmd2, {{0x02, 0x03}, {0x07, 0x07}, {0x11, 0x11}, {0x14, 0x16}, {0x18, 0x19}}); break;
    case 0xD: valid = inRanges(cmd2, {{0x63, 0x67}}); break;
    default: break; // 0xF has no combination
    }
    return valid ? kVDCPNoErr : kVDCPInvalidCommandCombo;
}

int vdcp_isValidCommand(const uint8_t *frame) {
    // Looks at the two command bytes only; count and checksum have their own checks, and at least
    // four bytes must be readable.
    return frame ? vdcp_isValidCommandCombo(frame[2], frame[3]) : kVDCPMissingArgument;
}

// ---- checksums --------------------------------------------------------------------------------------

int vdcp_calcChecksum(uint8_t *frame) {
    if (const int status = checksumByteCount(frame)) return status;
    // The checksum follows the counted bytes, so the buffer needs count + 3 bytes. For command
    // bytes 0x30 and 0x81 the sum is 0xB1 and 0x4F is stored at index 4.
    frame[frame[1] + 2] = uint8_t(-sumOf(frame + 2, frame[1]));
    return kVDCPNoErr;
}

int vdcp_verifyChecksum(const uint8_t *frame) {
    if (const int status = checksumByteCount(frame)) return status;
    // Sum and checksum cancel out modulo 256: 0xB1 + 0x4F = 0x100, whose low byte is zero.
    return uint8_t(sumOf(frame + 2, frame[1]) + frame[frame[1] + 2]) == 0 ? kVDCPNoErr : kVDCPChecksumErr;
}

int vdcp_calcDataChecksum(const uint8_t *buffer, int offset, int count, uint8_t *outChecksum) {
    // Works on any stretch of bytes, not on a frame, so the caller must make sure that offset +
    // count stays inside the buffer.
    if (!buffer || !outChecksum || offset < 0 || count <= 0) return kVDCPMissingArgument;
    *outChecksum = uint8_t(-sumOf(buffer + offset, size_t(count)));
    return kVDCPNoErr;
}

int vdcp_verifyDataChecksum(const uint8_t *buffer, int offset, int count, uint8_t checksum) {
    if (!buffer || offset < 0 || count <= 0) return kVDCPMissingArgument;
    return uint8_t(sumOf(buffer + offset, size_t(count)) + checksum) == 0 ? kVDCPNoErr : kVDCPChecksumErr;
}

// ---- encodings --------------------------------------------------------------------------------------

int vdcp_setTimeBCD(uint8_t *dest, uint8_t frames, uint8_t seconds, uint8_t minutes, uint8_t hours) {
    // Takes values that are already BCD and stores them frames first.
    if (!dest) return kVDCPMissingArgument;
    dest[0] = frames;
    dest[1] = seconds;
    dest[2] = minutes;
    dest[3] = hours;
    return kVDCPNoErr;
}

int vdcp_setTimeU32(uint8_t *dest, uint32_t frames, uint32_t seconds, uint32_t minutes, uint32_t hours) {
    // 10:59:30 and 12 frames is stored as 0x12 0x30 0x59 0x10.
    return vdcp_setTimeBCD(dest, bcd(frames), bcd(seconds), bcd(minutes), bcd(hours));
}

int vdcp_createShortIDFromString(uint8_t *dest, const char *text) {
    if (!dest || !text) return kVDCPMissingArgument;
    std::memset(dest, 0, kVDCPShortIDLength);
    const size_t length = std::strlen(text);
    const size_t copied = std::min(length, kVDCPShortIDLength);
    std::memcpy(dest, text, copied);
    // Padding is reported by its own status although dest is complete, so a caller must not treat
    // each nonzero result as a failure. A text that is too long is also stored, cut to the ID
    // length; dest gets no terminator.
    if (copied < kVDCPShortIDLength) {
        std::memset(dest + copied, ' ', kVDCPShortIDLength - copied);
        return kVDCPIDPadded;
    }
    return length > kVDCPShortIDLength ? kVDCPIDTooLong : kVDCPNoErr;
}

int vdcp_createStringFromShortID(char *dest, const uint8_t *shortID) {
    if (!dest || !shortID) return kVDCPMissingArgument;
    std::memcpy(dest, shortID, kVDCPShortIDLength);
    dest[kVDCPShortIDLength] = 0;
    // Only trailing spaces are padding; spaces inside the ID stay. A name that itself ended in
    // spaces comes back without them. dest needs one byte more than the ID length.
    if (shortID[kVDCPShortIDLength - 1] == ' ') {
        size_t end = kVDCPShortIDLength;
        while (end > 0 && dest[end - 1] == ' ') --end;
        if (end > 0) dest[end] = 0; // an ID of spaces only stays as it is
    }
    return kVDCPNoErr;
}

int vdcp_createVarIDFromString(uint8_t *dest, const char *text) {
    if (!dest || !text) return kVDCPMissingArgument;
    const size_t length = std::strlen(text);
    const size_t copied = std::min(length, kVDCPMaxVarIDLength);
    // The length byte holds what was copied, not the full length of the text, so a shortened ID is
    // still consistent. dest needs kVDCPMaxVarIDLength + 1 bytes.
    dest[0] = uint8_t(copied);
    std::memcpy(dest + 1, text, copied);
    return length > kVDCPMaxVarIDLength ? kVDCPIDTooLong : kVDCPNoErr;
}

int vdcp_createStringFromVarID(char *dest, const uint8_t *varID) {
    if (!dest || !varID) return kVDCPMissingArgument;
    // The length byte is limited before the copy, so a value that is too large yields a shortened
    // string and kVDCPIDTooLong instead of an overrun.
    const size_t length = std::min<size_t>(varID[0], kVDCPMaxVarIDLength);
    std::memcpy(dest, varID + 1, length);
    dest[length] = 0;
    return varID[0] > kVDCPMaxVarIDLength ? kVDCPIDTooLong : kVDCPNoErr;
}

// ---- reply builders ---------------------------------------------------------------------------------

int vdcp_ackCommand(const uint8_t *request, uint8_t *response, int ackFlag) {
    if (!request || !response) return kVDCPMissingArgument;
    if (!isAcknowledgedType(vdcp_commandType(request[2]))) return kVDCPInvalidCommandType;
    response[0] = kVDCPSTX;
    response[1] = 2;
    response[2] = request[2];
    // Only a flag of exactly 1 acknowledges; each other value gives a refusal. The finished reply
    // takes five bytes.
    response[3] = ackFlag == 1 ? kVDCPAck : kVDCPNak;
    return vdcp_calcChecksum(response);
}

int vdcp_initOpenPortResponse(const uint8_t *request, uint8_t *response) {
    if (!request || !response) return kVDCPMissingArgument;
    response[0] = kVDCPSTX;
    response[1] = 2;
    response[2] = request[2];
    // The code of the open port request, 0x01, with the top bit set; the position reply's 0x86
    // answers 0x06 the same way.
    response[3] = 0x81;
    return vdcp_calcChecksum(response);
}

int vdcp_initPositionRequestResponseU32(uint8_t *response, uint8_t cmd1, uint8_t firstDataByte, uint32_t frames,
                                        uint32_t seconds, uint32_t minutes, uint32_t hours) {
    uint8_t time[4];
    vdcp_setTimeU32(time, frames, seconds, minutes, hours);
    return vdcp_initPositionRequestResponse(response, cmd1, firstDataByte, time);
}

int vdcp_initPositionRequestResponse(uint8_t *response, uint8_t cmd1, uint8_t firstDataByte, const uint8_t *time) {
    if (!response || !time) return kVDCPMissingArgument;
    response[0] = kVDCPSTX;
    // Two command bytes, the first data byte and four time bytes make 7, so the checksum lands at
    // index 9 and response needs ten bytes.
    response[1] = 7;
    response[2] = cmd1;
    response[3] = 0x86;
    response[4] = firstDataByte;
    std::memcpy(response + 5, time, 4);
    return vdcp_calcChecksum(response);
}
