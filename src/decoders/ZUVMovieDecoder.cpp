/*
 * Serves frames of a movie file to a parent process. open creates the movie and its video media,
 * and the command loop then calls prepareAtFrame to position that media and nextFrame to write one
 * decoded frame to the output pipe. A file without video media is still served: prepares report
 * failure and frames go out empty, so the parent always gets an answer.
 */
#include "decoders/ZUVMovieDecoder.h"

#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCoreServices.h"
#include "decoders/ZUVQuicktimeMedia.h"

#include <cstdint>

namespace {

class MovieDecoder : public RemoteDecoderCommandHandler {
  public:
    explicit MovieDecoder(CommonDecoderParams &params) : params_(params) {}

    void open() {
        const int32_t index = params_.frameRateIndex;
        if (index >= 0 && index <= 7) {
            ZUVProjectTimecode::setFrameRateCode(uint32_t(index));
            // The side-car caption readers count in the core's timecodes.
            zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(index));
        }
        if (params_.audioEnabled) audioFormat_ = ZUVAudioFormat::initWithStreamDescription(params_.audioDescription);
        movie_ = ZUVQuicktimeMovieInstance::initWithFile(params_.path);
        if (!movie_->qtMovie()) logFormat(&params_, "No movie instance for file %s\n", params_.path);
        video_ = movie_->createVideoMedia(&params_);
        if (!video_) logFormat(&params_, "No video media for file %s\n", params_.path);
        params_.mediaHeader.codec = video_ ? video_->codec() : 0;
        params_.mediaHeader.hasClosedCaptions = video_ && video_->hasClosedCaptions() ? 1 : 0;
    }

    uint8_t prepareAtFrame(uint32_t frame) override {
        // A repeated prepare at the same frame does not position again. position_ is 64 bits wide,
        // so its -1 differs from every 32-bit frame number.
        if (position_ == int64_t(frame)) return video_ ? 0 : 1;
        position_ = frame;
        if (!video_) return 1;
        channels_ = video_->prepareToPlayAtTimecode(ZUVProjectTimecode::withFrames(frame), audioFormat_.get(),
                                                    &params_);
        // The channel count is known only once the media has been prepared, so the header is
        // filled in here and not in open.
        params_.mediaHeader.audioChannels = int32_t(channels_);
        return 0;
    }

    void nextFrame() override {
        position_ = -1; // a later prepare at the same frame positions again
        ZUVVideoDecodedFrame *frame = video_ ? video_->nextFrame() : nullptr;
        if (!frame) {
            const uint8_t status = kRemoteDecoderNoFrame;
            blockWrite(params_.output, &status, 1);
            const uint32_t samples = sendEmptyFrameAudio(&params_);
            // Tells the media how many samples were sent in place of its own, so that it can
            // account for them.
            if (video_) video_->missedFrameWithAudioSamples(samples);
            return;
        }
        const uint8_t status =
            frame->endOfMedia ? kRemoteDecoderLastFrameFollows : kRemoteDecoderFrameFollows;
        // The media may have channels while this frame has no sound; the record then carries no
        // buffer list.
        const bool audio = channels_ > 0 && frame->audioBufferList;
        sendFrameWithStatus(&params_, status, frame->pixelBuffer, &frame->audioBufferList, audio ? 1 : 0,
                            params_.mediaHeader.hasClosedCaptions ? &frame->ccParams : nullptr);
        // The pixel buffer, sound and captions belong to the frame, so it is given back only after
        // they are written.
        video_->releaseFrame(frame);
    }

    void close() {
        // The video media was made by the movie, so it goes first.
        video_.reset();
        movie_.reset();
    }

  private:
    CommonDecoderParams &params_;
    ZUVAudioFormat::Ptr audioFormat_;
    ZUVQuicktimeMovieInstance::Ptr movie_;
    std::unique_ptr<ZUVQuicktimeVideoMedia> video_;
    int64_t position_ = -1; // the frame prepared at, until a frame is delivered
    uint32_t channels_ = 0;
};

} // namespace

int zuvMovieDecoderMain(int argc, const char *const *argv) {
    zuvCS_initXPL();
    CommonDecoderParams params{};
    if (!setupCommonParams(argc, argv, &params)) return 0;
    {
        // The decoder refers to params and the media was given their address, so this scope ends
        // before params are freed.
        MovieDecoder decoder(params);
        decoder.open();
        serveDecoderCommands(&params, decoder);
        decoder.close();
    }
    freeCommonParams(&params);
    return 0;
}
