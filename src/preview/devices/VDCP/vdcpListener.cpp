/*
 * Answers a VDCP controller on one port, one frame at a time. A checked frame lands in the request
 * buffer, the respond function the caller picks builds its reply from it in the response buffer,
 * and the write callback sends that reply. Each request must be answered before the next one is
 * read, since both buffers are reused. Port status and the place in the clip list outlast a
 * request: a cue sets what a later status reply reports, and each "next" list request continues
 * from the one before.
 */
#include "preview/devices/VDCP/vdcpListener.h"

#include "core/cs/ZUVCSLog.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

uint8_t byteCount(const vdcpListener *l) { return l->request[1]; }

// The request's first data byte, 0 when the frame has none.
uint8_t firstDataByte(const vdcpListener *l) { return byteCount(l) > 2 ? l->request[4] : 0; }

// The clip ID of the request's data as text; a variable ID whose length byte
// claims more characters than the frame holds is cut to what it holds, a short
// ID that the frame does not hold whole is filled up with spaces.
void requestClipID(const vdcpListener *l, bool varID, char *text) {
    // The test keeps the unsigned subtraction from wrapping when BC is below 2, as in a request
    // buffer nothing has been read into yet.
    const size_t dataBytes = byteCount(l) > 2 ? byteCount(l) - 2u : 0u;
    const uint8_t *data = l->request + 4;
    if (varID) {
        uint8_t id[1 + kVDCPMaxVarIDLength];
        const size_t held = dataBytes > 0 ? dataBytes - 1 : 0;
        // The length byte itself takes one of the data bytes. With BC 8 there are 6 data bytes, so
        // a claimed length of 20 is cut to 5.
        id[0] = uint8_t(std::min({size_t(dataBytes > 0 ? data[0] : 0), held, kVDCPMaxVarIDLength}));
        std::memcpy(id + 1, data + 1, id[0]);
        vdcp_createStringFromVarID(text, id);
        return;
    }
    uint8_t id[kVDCPShortIDLength];
    std::memset(id, ' ', sizeof id);
    std::memcpy(id, data, std::min(dataBytes, kVDCPShortIDLength));
    vdcp_createStringFromShortID(text, id);
}

// Starts a reply to the current request: STX, CMD-1 and CMD-2; BC and the checksum come last.
void beginReply(vdcpListener *l, uint8_t cmd2) {
    l->response[0] = kVDCPSTX;
    l->response[2] = l->request[2];
    l->response[3] = cmd2;
}

// end is the offset just past the last data byte, where the checksum goes. With end 8, BC becomes
// 6 and 9 bytes are sent. BC must be stored first because the checksum's range and place are
// worked out from it.
int finishReply(vdcpListener *l, size_t end) {
    l->response[1] = uint8_t(end - 2);
    vdcp_calcChecksum(l->response);
    return vdcpListener_writeResponse(l);
}

} // namespace

int vdcpListener_init(vdcpListener *l, void *userData) {
    if (!l) return kVDCPMissingArgument;
    *l = vdcpListener{};
    // These point into the listener itself, so a plain copy of the struct would still use the
    // buffers of the original. The reset above also clears the callbacks, so they have to be
    // installed after this call.
    l->request = l->requestBuffer;
    l->response = l->responseBuffer;
    l->portStatus1 = 0x01;
    l->userData = userData;
    return kVDCPNoErr;
}

int vdcpListener_setUserData(vdcpListener *l, void *userData) {
    if (!l) return kVDCPMissingArgument;
    l->userData = userData;
    return kVDCPNoErr;
}

// A null callback is refused, so a setter can replace a callback but not remove it.
#define VDCP_SETTER(Name, field, Type)                                                                       \
    int vdcpListener_set##Name##Callback(vdcpListener *l, Type callback) {                                    \
        if (!l || !callback) return kVDCPMissingArgument;                                                     \
        l->field = callback;                                                                                  \
        return kVDCPNoErr;                                                                                    \
    }
VDCP_SETTER(ReadBytes, readBytes, vdcpReadBytesCallback)
VDCP_SETTER(WriteBytes, writeBytes, vdcpWriteBytesCallback)
VDCP_SETTER(IDRequest, idRequest, vdcpIDRequestCallback)
VDCP_SETTER(IDCount, idCount, vdcpIDCountCallback)
VDCP_SETTER(IDAtIndex, idAtIndex, vdcpIDAtIndexCallback)
VDCP_SETTER(IDSize, idSize, vdcpIDSizeCallback)
VDCP_SETTER(Position, position, vdcpPositionCallback)
#undef VDCP_SETTER

int vdcpListener_readFrame(vdcpListener *l) {
    if (!l || !l->readBytes) return kVDCPMissingArgument;
    uint8_t *frame = l->request;
    // Every rejection resumes at the next unread byte; bytes already taken are not searched again
    // for an STX.
    for (;;) {
        if (const int status = l->readBytes(frame, 1, l->userData, l)) return status;
        if (frame[0] != kVDCPSTX) {
            ZUVCSLog("NO STX, received %x", frame[0]);
            continue;
        }
        if (const int status = l->readBytes(frame + 1, 1, l->userData, l)) return status;
        // BC has to be checked before it is used as a read size. The last read takes BC bytes
        // (CMD-2, BC - 2 data bytes and the checksum) from offset 3, so the limit of 97 ends it at
        // offset 99 of the 200-byte buffer.
        if (vdcp_isValidCommandByteCount(frame)) {
            ZUVCSLog("BC error, received %x", frame[1]);
            continue;
        }
        if (const int status = l->readBytes(frame + 2, 1, l->userData, l)) return status;
        // The rest of a refused frame is still on the line and gets scanned as noise, where a 0x02
        // among its data counts as a new start.
        if (vdcp_isValidCommandType(frame)) {
            ZUVCSLog("NO VALID CMD-1 TYPE, received %x", frame[2]);
            continue;
        }
        // CMD-2, the data and the checksum
        if (const int status = l->readBytes(frame + 3, frame[1], l->userData, l)) return status;
        if (vdcp_verifyChecksum(frame)) {
            ZUVCSLog("CHKSUM ERR");
            continue;
        }
        return kVDCPNoErr;
    }
}

int vdcpListener_writeResponse(vdcpListener *l) {
    if (!l) return kVDCPMissingArgument;
    if (!l->writeBytes) return kVDCPNoWriteCallback;
    // The length comes from the BC stored in the reply, so the reply must be complete before this
    // call.
    return l->writeBytes(l->response, l->response[1] + 3, l->userData, l);
}

int vdcpListener_ackCommand(vdcpListener *l, int ackFlag) {
    if (!l) return kVDCPMissingArgument;
    if (const int status = vdcp_ackCommand(l->request, l->response, ackFlag)) return status;
    return vdcpListener_writeResponse(l);
}

int vdcpListener_initOpenPortResponse(vdcpListener *l) {
    return l ? vdcp_initOpenPortResponse(l->request, l->response) : kVDCPMissingArgument;
}

int vdcpListener_respondOpenPort(vdcpListener *l) {
    // A null listener is caught by this building step, so the write is not reached with one.
    if (const int status = vdcpListener_initOpenPortResponse(l)) return status;
    return vdcpListener_writeResponse(l);
}

int vdcpListener_initPositionRequestResponse(vdcpListener *l) {
    if (!l || !l->position) return kVDCPMissingArgument;
    int frames = 0, seconds = 0, minutes = 0, hours = 0;
    // If the position cannot be had, the status goes back to the caller and no reply is sent.
    if (const int status = l->position(&frames, &seconds, &minutes, &hours, l->userData, l)) return status;
    return vdcp_initPositionRequestResponseU32(l->response, l->request[2], firstDataByte(l), uint32_t(frames),
                                               uint32_t(seconds), uint32_t(minutes), uint32_t(hours));
}

int vdcpListener_respondPositionRequest(vdcpListener *l) {
    if (const int status = vdcpListener_initPositionRequestResponse(l)) return status;
    return vdcpListener_writeResponse(l);
}

int vdcpListener_respondPlayCueCommand(vdcpListener *l, int varIDFlag) {
    if (!l) return kVDCPMissingArgument;
    if (!l->idRequest) return kVDCPNoWriteCallback;
    char clipID[kVDCPMaxVarIDLength + 1];
    requestClipID(l, varIDFlag != 0, clipID);
    // Cleared before the callback runs, so a refused clip leaves 0 here unless the callback sets
    // bits itself.
    l->portStatus1 = 0;
    if (l->idRequest(clipID, l->userData, l) == kVDCPNoErr) l->portStatus1 |= 0x83;
    return vdcpListener_ackCommand(l, 1);
}

int vdcpListener_respondIDList(vdcpListener *l, int first, int varIDFlag) {
    if (!l) return kVDCPMissingArgument;
    if (first) {
        l->idListIndex = 0;
        uint16_t count = 0;
        // With 3 clips, the replies carry 2, 1 and 0 remaining; the next is -1 and has no name. An
        // empty list starts at -1. The cap keeps the count within 16 signed bits.
        if (l->idCount && l->idCount(&count, l->userData, l) == kVDCPNoErr)
            l->idListRemaining = int16_t(std::min<int>(count, INT16_MAX) - 1);
    } else {
        // Both counters stop at their limits. Wrapping round would make the remaining count
        // positive again and restart the list for a controller that keeps asking.
        if (l->idListRemaining > INT16_MIN) --l->idListRemaining;
        if (l->idListIndex < UINT16_MAX) ++l->idListIndex;
    }
    beginReply(l, first ? 0x91 : 0x82);
    // High byte first: 258 goes out as 0x01 0x02, and -1 as 0xFF 0xFF.
    l->response[4] = uint8_t(uint16_t(l->idListRemaining) >> 8);
    l->response[5] = uint8_t(uint16_t(l->idListRemaining) & 0xFF);
    size_t end = 6;
    char name[kVDCPFrameBufferSize] = {};
    // Past the end, or when the name cannot be had, the reply carries the count alone and its BC
    // is 4.
    if (l->idListRemaining >= 0 && l->idAtIndex &&
        l->idAtIndex(name, sizeof name, l->idListIndex, l->userData, l) == kVDCPNoErr) {
        if (varIDFlag) {
            name[kVDCPMaxReplyVarIDLength] = 0; // the longest ID whose reply stays inside the byte count range
            vdcp_createVarIDFromString(l->response + end, name);
            // Steps over the length byte and the characters it counts. The longest name, 92
            // characters, gives end 99 and so BC 97.
            end += 1 + l->response[end];
        } else {
            vdcp_createShortIDFromString(l->response + end, name);
            end += kVDCPShortIDLength;
        }
    }
    return finishReply(l, end);
}

int vdcpListener_respondStatus(vdcpListener *l) {
    if (!l) return kVDCPMissingArgument;
    const uint8_t mask = firstDataByte(l);
    beginReply(l, 0x85);
    l->response[4] = mask;
    size_t end = 5;
    // Sections are appended in this order for the bits set in the mask. Mask 0x05 gives two status
    // bytes and three zeros, so BC is 8; other bits are echoed but add no data.
    if (mask & 0x01) {
        l->response[end++] = l->portStatus1;
        l->response[end++] = l->portStatus2;
    }
    if (mask & 0x04) {
        std::memset(l->response + end, 0, 3);
        end += 3;
    }
    return finishReply(l, end);
}

int vdcpListener_respondIDSize(vdcpListener *l, int varIDFlag) {
    if (!l) return kVDCPMissingArgument;
    char clipID[kVDCPMaxVarIDLength + 1];
    requestClipID(l, varIDFlag != 0, clipID);
    int frames = 0, seconds = 0, minutes = 0, hours = 0;
    // Unlike the position request, a failure is still answered, with a zero duration. The reset
    // also discards values the callback wrote before failing.
    if (!l->idSize || l->idSize(clipID, &frames, &seconds, &minutes, &hours, l->userData, l) != kVDCPNoErr)
        frames = seconds = minutes = hours = 0;
    beginReply(l, 0x94);
    vdcp_setTimeU32(l->response + 4, uint32_t(frames), uint32_t(seconds), uint32_t(minutes), uint32_t(hours));
    return finishReply(l, 8);
}

int vdcpListener_respondFixedSense16(vdcpListener *l) {
    if (!l) return kVDCPMissingArgument;
    beginReply(l, 0x96);
    l->response[4] = 0x01;
    l->response[5] = 0x00;
    l->response[6] = 0x00;
    return finishReply(l, 7);
}
