// The decoder child process over the streaming library: pictures and sound
// from one input stream, captions from a side-car file or, for MXF files,
// from the file's SMPTE 436M ancillary data through the MXF kit.
#pragma once

#include "beam/QJInputStream.h"
#include "decoders/SMemoryStream.h"
#include "preview/ZUVCSClosedCaptionMedia.h"
#include "core/cs/ZUVCSTimecode.h"
#include "preview/ZUVRemoteDecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

// The process-wide state of one decoder.
struct ZUVBeamDecoderState {
    int32_t mxfParser = -1;
    int32_t mxfStreamIndex = -1;
    CMyLogger logger;
    CommonDecoderParams commonParams{};
    std::unique_ptr<ZUVCSClosedCaptionMedia> ccMedia;
    uint32_t numberOfAudioStreams = 0;
    std::vector<ZUVAudioBufferList *> audioBufferLists;
    ZUVValueRef description = nullptr; // owned by the input stream
    ZUVValueRef readerProperties = nullptr;
    ZUVFormatDescriptionRef videoFormat = nullptr;
    std::vector<ZUVAudioStreamDescription> audioDescriptions;
    ZUVValueRef audioFormats = nullptr;
    QJInputStreamRef inputStream = nullptr;
    SMemoryStream *memoryStream = nullptr;
    MXFDemuxHandle mxfDemux = nullptr;
    ZUVMediaTime videoFrameDuration = kZUVMediaTimeInvalid;
    ZUVMediaTime firstPresentationTime = kZUVMediaTimeInvalid;
    int32_t width = 0;
    int32_t height = 0;
    int32_t timeScale = 0;
    uint32_t pixelFormat = 0;
    CCParams ccParams{};
    ZUVCSTimecodeValue startTimecode = 0;
    ZUVCSTimecodeValue currentTimecode = 0;
    bool prepared = false;       // the input stream was prepared once
    int64_t lastPreparedFrame = -1; // forgotten once a frame is delivered
};

// The MXF kit's notify callback: a 436M sample becomes the frame's "c708" record.
int32_t mxfSampleDemuxed(void *user, int32_t event, void *sample, int64_t size);

// Where frame N of a clip lies after its first picture, at the frame-rate index.
ZUVMediaTime zuvBeamDecoderFrameOffset(int32_t frameRateIndex, int64_t frame);

// The whole process; returns 0 in every case.
int zuvBeamDecoderMain(int argc, const char *const *argv);
