/*
 * Runs a decoder process whose asset does the reading while the command loop drives it.
 * serveDecoderCommands calls prepareAtFrame to position the asset and nextFrame to pass one frame
 * to the output pipe. Both work on the same CommonDecoderParams, which also hold the audio helper
 * given to the asset.
 */
#include "decoders/ZUVAVFoundationDecoder.h"

#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCoreServices.h"
#include "preview/ZUVAVFoundationAsset.h"

void ZUVAVFoundationFrame::outputFrame(CommonDecoderParams *params) const {
    // A missing picture empties the frame only when video was asked for; without video the record
    // still goes out with its sound.
    if (params->wantsVideo && !pixelbuffer_) {
        const uint8_t status = kRemoteDecoderNoFrame;
        blockWrite(params->output, &status, 1);
        sendEmptyFrameAudio(params);
        return;
    }
    const CCParams captions = ccParams();
    ZUVAudioBufferList *const lists[] = {audioBuffer_};
    sendFrameWithStatus(params, kRemoteDecoderFrameFollows, pixelbuffer_, lists, audioBuffer_ ? 1 : 0,
                        params->mediaHeader.hasClosedCaptions ? &captions : nullptr);
}

namespace {
struct Process final : RemoteDecoderCommandHandler {
    CommonDecoderParams params{};
    ZUVAVFoundationAsset::Ptr asset;

    uint8_t prepareAtFrame(uint32_t frame) override {
        asset->prepareToReadFromFrame(frame);
        // The header is filled again after each positioning, so it describes what the asset has
        // just prepared.
        asset->queryMediaInfo(&params.mediaHeader);
        return 0;
    }

    void nextFrame() override {
        const bool handed = asset->outputFrame([this](ZUVAVFoundationFrame &frame) { frame.outputFrame(&params); });
        // A finished file read past its end hands out nothing: the slot is
        // answered as empty, so the parent keeps its audio in step and never waits.
        if (!handed) {
            const uint8_t status = kRemoteDecoderNoFrame;
            blockWrite(params.output, &status, 1);
            sendEmptyFrameAudio(&params);
        }
    }
};
} // namespace

int zuvAVFoundationDecoderMain(int argc, const char *const *argv) {
    zuvCS_initXPL();
    ZUVAVFoundationAsset::enterAVFoundation();
    Process process;
    CommonDecoderParams &params = process.params;
    if (!setupCommonParams(argc, argv, &params)) return 0;
    // The side-car caption readers count in the core's timecodes.
    if (params.frameRateIndex >= 0 && params.frameRateIndex <= 7)
        zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(params.frameRateIndex));
    process.asset = ZUVAVFoundationAsset::initWithURL(params.path, params.wantsVideo != 0,
                                                      params.audioEnabled ? &params.audioDescription : nullptr,
                                                      &params.audioHelper, params.frameRate, params.growing != 0);
    if (!process.asset) {
        logFormat(&params, "AVFoundation decoder: No asset for %s\n", params.path);
    } else {
        serveDecoderCommands(&params, process);
        // The asset was given pointers to the audio description and helper inside params, so it is
        // shut down and dropped before params are freed.
        process.asset->cleanUp();
        process.asset.reset();
    }
    freeCommonParams(&params);
    return 0;
}
