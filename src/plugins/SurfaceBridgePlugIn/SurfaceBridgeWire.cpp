/*
 * Decodes one answer of the companion from a raw byte block into a SurfaceBridgeAnswer. The status
 * starts as Empty, turns to Refused once there are bytes, and becomes Taken at the very end, so a
 * failed check can simply return. Texts are copied out, while audio stays a pointer into the
 * caller's block, which must outlive its use.
 */
#include "plugins/SurfaceBridgePlugIn/SurfaceBridgeWire.h"

#include <cstring>

namespace {

// Copies instead of casting, since the offset need not be aligned for a uint32_t; the word is in
// host byte order and the caller vouches for its four bytes.
uint32_t wordAt(const uint8_t *bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// The zero-terminated text in [begin, begin + size); false when it has no zero byte.
bool textIn(const uint8_t *begin, size_t size, std::string &out) {
    const void *zero = std::memchr(begin, 0, size);
    if (!zero) return false;
    out.assign(reinterpret_cast<const char *>(begin), static_cast<const uint8_t *>(zero) - begin);
    return true;
}

} // namespace

SurfaceBridgeAnswer readSurfaceBridgeAnswer(const uint8_t *bytes, size_t size) {
    SurfaceBridgeAnswer answer;
    if (!bytes || size == 0) return answer;
    answer.status = SurfaceBridgeAnswer::Status::Refused;
    if (size < sizeof(SurfaceBridgeGenericPayload)) return answer;
    answer.kind = wordAt(bytes, 0);
    const uint8_t *data = bytes + 4;
    const size_t dataSize = size - 4; // at least 1152
    switch (answer.kind) {
    case kSurfaceBridgeKindAudioFormat:
        std::memcpy(&answer.audioFormat, data, sizeof answer.audioFormat);
        break;
    case kSurfaceBridgeKindTerminated: break;
    case kSurfaceBridgeKindProcessID: answer.processID = wordAt(data, 0); break;
    case kSurfaceBridgeKindFrame: answer.surfaceID = wordAt(data, 0); break;
    case kSurfaceBridgeKindHeadAndBody:
        // The head may already be filled in when the body is refused, so the fields count only
        // with Taken.
        if (!textIn(data, kSurfaceBridgeHeadSize, answer.head) ||
            !textIn(data + kSurfaceBridgeHeadSize, dataSize - kSurfaceBridgeHeadSize, answer.text))
            return answer;
        break;
    case kSurfaceBridgeKindText: {
        const uint32_t length = wordAt(data, 0);
        // Compares by subtraction, so a huge length cannot wrap: 1156 bytes leave a dataSize of
        // 1152 and room for 1148 bytes of text.
        if (length > dataSize - 4) return answer;
        answer.text.assign(reinterpret_cast<const char *>(data + 4), length);
        break;
    }
    case kSurfaceBridgeKindFrameWithAudio: {
        SurfaceBridgeFrameWithAudio head;
        std::memcpy(&head, data, sizeof head);
        if (head.m_audioLength > dataSize - sizeof head) return answer;
        answer.surfaceID = head.m_surfaceID;
        answer.audioLength = head.m_audioLength;
        answer.audio = head.m_audioLength ? data + sizeof head : nullptr;
        break;
    }
    default: answer.status = SurfaceBridgeAnswer::Status::Ignored; return answer;
    }
    answer.status = SurfaceBridgeAnswer::Status::Taken;
    return answer;
}
