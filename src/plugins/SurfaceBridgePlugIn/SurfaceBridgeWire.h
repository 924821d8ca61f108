// What passes between the surface bridge and its companion process over the
// message port: the message types, the generic payload both ways, the audio
// stream description and the text message; and the reader of the
// companion's answers, which are untrusted and never read past their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Message types sent to the companion.
enum : int32_t {
    kSurfaceBridgeMessageTerminate = 3,
    kSurfaceBridgeMessageFrameRequest = 5,
    kSurfaceBridgeMessageText = 6,
    kSurfaceBridgeMessageSetUp = 8,
};

// Kinds of the generic payload.
enum : uint32_t {
    kSurfaceBridgeKindAudioFormat = 2,
    kSurfaceBridgeKindTerminated = 3,
    kSurfaceBridgeKindProcessID = 4,
    kSurfaceBridgeKindFrame = 5,
    kSurfaceBridgeKindHeadAndBody = 6,
    kSurfaceBridgeKindText = 7,
    kSurfaceBridgeKindFrameWithAudio = 9,
    kSurfaceBridgeKindDisplaySize = 10,
};

constexpr size_t kSurfaceBridgeHeadSize = 128;
constexpr size_t kSurfaceBridgeBodySize = 1024;

#pragma pack(push, 1)
struct SurfaceBridgeGenericPayload {
    uint32_t m_kind;
    uint8_t m_data[1152]; // laid out by the kind; unused bytes zero
};
// The platform's audio stream description.
struct SurfaceBridgeAudioDescription {
    double m_sampleRate;
    uint32_t m_formatID;
    uint32_t m_formatFlags;
    uint32_t m_bytesPerPacket;
    uint32_t m_framesPerPacket;
    uint32_t m_bytesPerFrame;
    uint32_t m_channelsPerFrame;
    uint32_t m_bitsPerChannel;
    uint32_t m_reserved;
};
// Message type 6.
struct SurfaceBridgeTextMessage {
    char m_head[kSurfaceBridgeHeadSize];
    char m_body[kSurfaceBridgeBodySize];
};
// After the kind word of a kind 9 answer; the audio bytes follow.
struct SurfaceBridgeFrameWithAudio {
    uint32_t m_surfaceID;
    uint32_t m_reserved[3];
    uint32_t m_audioLength;
};
#pragma pack(pop)

static_assert(sizeof(SurfaceBridgeGenericPayload) == 1156);
static_assert(sizeof(SurfaceBridgeAudioDescription) == 40);
static_assert(sizeof(SurfaceBridgeTextMessage) == 1152);
static_assert(sizeof(SurfaceBridgeFrameWithAudio) == 20);

// One answer of the companion as read.
struct SurfaceBridgeAnswer {
    enum class Status {
        Empty,   // no bytes: ignored
        Refused, // short, or its lengths or texts run past its bytes
        Ignored, // a kind this side does not handle
        Taken,
    };
    Status status = Status::Empty;
    uint32_t kind = 0;
    SurfaceBridgeAudioDescription audioFormat{}; // kind 2
    uint32_t processID = 0;                      // kind 4
    uint32_t surfaceID = 0;                      // kinds 5 and 9
    const uint8_t *audio = nullptr;              // kind 9: inside the answer's bytes
    uint32_t audioLength = 0;
    std::string head, text; // kind 6 (head and body) and kind 7 (text)
};

// Reads an answer of size bytes.
SurfaceBridgeAnswer readSurfaceBridgeAnswer(const uint8_t *bytes, size_t size);
