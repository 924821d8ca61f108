// The engine's diagnostics records as they travel to the channel server in
// binary blocks: packed little-endian layouts of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct ZUVFrameTimes {
    uint32_t timeQuicktime; // milliseconds in decoding
    uint32_t timeRender;
    uint32_t timeCompressed;
    uint32_t timeOut;
};

// Content type "framediagnostics".
struct ZUVFrameDiagnostics {
    ZUVFrameTimes frameTimes[25];
    uint32_t frameSamples;
    uint32_t skippedFrames;
    uint32_t resyncFrames;
    uint64_t playlistBuffer;
    uint64_t referenceTimecode;
    int32_t referenceTimecodeDifference;
    float pipelineStatus;
};

// Content type "audiodiagnostics".
struct ZUVAudioDiagnostics {
    uint32_t frameSamples;
    float audioLevels[16];
};

// Content type "streamdiagnostics".
struct ZUVStreamDiagnostics {
    uint32_t frameSamples;
    uint64_t outputBytes;
    uint64_t inputVideoFramesDropped;
    uint64_t muxerVideoPacketsDropped;
    uint64_t inputAudioSamplesDropped;
    uint64_t muxerAudioPacketsDropped;
    float inputBufferStatus;
    float muxerBufferStatus;
    uint8_t hardwareEncoding;
    uint8_t reserved[3];
};

// Content type "sysdiagnostics".
struct SystemDiagnosticsRecord {
    uint32_t flags; // bit 0 memory, 1 fans, 2 CPU temperature, 3 GPU temperature valid
    uint64_t memory[6];
    uint32_t fanSpeed;
    uint32_t fanLoad;
    uint32_t cpuTemperature;
    uint32_t gpuTemperature;
};

#pragma pack(pop)

static_assert(sizeof(ZUVFrameDiagnostics) == 436);
static_assert(offsetof(ZUVFrameDiagnostics, frameSamples) == 400);
static_assert(offsetof(ZUVFrameDiagnostics, playlistBuffer) == 412);
static_assert(offsetof(ZUVFrameDiagnostics, referenceTimecode) == 420);
static_assert(offsetof(ZUVFrameDiagnostics, referenceTimecodeDifference) == 428);
static_assert(offsetof(ZUVFrameDiagnostics, pipelineStatus) == 432);
static_assert(sizeof(ZUVAudioDiagnostics) == 68);
static_assert(sizeof(ZUVStreamDiagnostics) == 56);
static_assert(offsetof(ZUVStreamDiagnostics, inputBufferStatus) == 44);
static_assert(offsetof(ZUVStreamDiagnostics, hardwareEncoding) == 52);
static_assert(sizeof(SystemDiagnosticsRecord) == 68);
static_assert(offsetof(SystemDiagnosticsRecord, fanSpeed) == 52);
static_assert(offsetof(SystemDiagnosticsRecord, gpuTemperature) == 64);
