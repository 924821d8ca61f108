/*
 * Advances a movie tick by tick and keeps the decoded picture, while the output's thread pulls the
 * sound. open() hands out a player only once the first frame is decoded. From then on
 * setCurrentTime() just notes a pending seek, and tick() does the work: it moves the time, reads
 * on or starts a new reader, then stops or starts the sound to match. The two threads meet in the
 * atomics soundFrames_ and soundPeak_.
 */
#include "PlayoutPreviewMovie.h"

#include "PlayoutPreviewStep.h"

#include "ZUVPixelBuffer.h"
#include "ZUVPreviewOverlays.h"
#include "ZUVSampleBuffer.h"
#include "ZUVAudioDevices.h"
#include "ZUVAudioOutputUnit.h"
#include "ZUVMovieCodecs.h"

#include <algorithm>
#include <cmath>
#include <optional>

std::unique_ptr<PlayoutPreviewMovie> PlayoutPreviewMovie::open(const std::string &path, double framesPerSecond) {
    auto asset = ZUVAsset::assetWithPath(path);
    if (!asset || framesPerSecond <= 0) return nullptr;
    const auto tracks = asset->tracksWithMediaType(ZUVMediaType_Video);
    if (tracks.empty()) return nullptr;
    std::unique_ptr<PlayoutPreviewMovie> movie(new PlayoutPreviewMovie);
    movie->path_ = path;
    movie->framesPerSecond_ = framesPerSecond;
    movie->asset_ = asset;
    movie->track_ = tracks.front();
    const double seconds = ZUVMediaTimeGetSeconds(asset->duration());
    // At least 1, so that setCurrentTime() has a valid range to clamp to: 4 s at 25 frames per
    // second gives 100, whose last frame is 99. A duration that is not finite counts as 1.
    movie->durationFrames_ = std::isfinite(seconds) ? std::max<int64_t>(1, std::llround(seconds * framesPerSecond)) : 1;
    if (!movie->track_->formatDescriptions().empty()) {
        const auto size = ZUVVideoFormatDescriptionGetDimensions(movie->track_->formatDescriptions().front());
        movie->naturalSize_ = QSize(size.width, size.height);
    }
    if (!movie->startReaderAt(0) || !movie->readPicture()) return nullptr;
    movie->needsSeek_ = false;
    return movie;
}

struct PlayoutPreviewMovie::Sound {
    // Used by the output's thread alone while the output runs.
    std::unique_ptr<zuv::media::MovieAudioExtraction> extraction;
    // Declared after the extraction and so destroyed before it, since the callback holds a raw
    // pointer to the extraction.
    std::unique_ptr<zuv::AudioOutputUnit> unit;
};

PlayoutPreviewMovie::PlayoutPreviewMovie() = default;

PlayoutPreviewMovie::~PlayoutPreviewMovie() {
    // Comes before the members go: the callback writes soundFrames_ and soundPeak_ through this.
    stopSound();
    if (reader_) reader_->cancelReading();
}

// The sound from the current time on; a file without sound (or a machine
// without an output) is not asked again.
void PlayoutPreviewMovie::startSound() {
    if (sound_ || !hasSound_) return;
    // Cleared up front, so each early return below leaves it false and startSound() then returns
    // at once.
    hasSound_ = false;
    std::optional<zuv::AudioDeviceInfo> output;
    for (const zuv::AudioDeviceInfo &device : zuv::AudioDevices::all())
        if (device.builtInOutput) output = device;
    if (!output) return;
    auto sound = std::make_unique<Sound>();
    sound->extraction = zuv::media::MovieAudioExtraction::begin(path_);
    if (!sound->extraction) return;
    sound->unit = zuv::AudioOutputUnit::open(output->id);
    if (!sound->unit) return;
    ZUVAudioStreamDescription format = sound->unit->deviceFormat();
    format.channelsPerFrame = sound->extraction->channels();
    if (!sound->extraction->setOutputDescription(format) || !sound->unit->setStreamFormat(format)) return;
    if (!sound->extraction->setStartTime(currentTime_ / framesPerSecond_)) return;
    hasSound_ = true;
    // The callback may run before sound_ is assigned, so it gets the extraction itself; moving the
    // unique_ptr leaves that object where it is.
    zuv::media::MovieAudioExtraction *extraction = sound->extraction.get();
    sound->unit->setRenderCallback([this, extraction](const zuv::AudioTimeStamp &, uint32_t frames,
                                                      ZUVAudioBufferList *data) {
        const uint32_t written = extraction->fill(data, frames);
        float peak = 0;
        for (uint32_t b = 0; b < data->numberBuffers; ++b) {
            const auto *samples = static_cast<const float *>(data->buffers[b].data);
            for (uint32_t i = 0; i < written; ++i) peak = std::max(peak, std::fabs(samples[i]));
        }
        soundFrames_ += written;
        float seen = soundPeak_.load();
        // A failed exchange reloads seen, so the loop ends when this peak is stored or a larger
        // one is already there.
        while (peak > seen && !soundPeak_.compare_exchange_weak(seen, peak)) {
        }
    });
    if (sound->unit->start()) sound_ = std::move(sound);
    else hasSound_ = false;
}

void PlayoutPreviewMovie::stopSound() {
    if (!sound_) return;
    sound_->unit->stop(); // no call of the callback runs past this
    sound_.reset();
}

void PlayoutPreviewMovie::setCurrentTime(int64_t frame) {
    currentTime_ = std::clamp<int64_t>(frame, 0, durationFrames_ - 1);
    needsSeek_ = true;
}

bool PlayoutPreviewMovie::startReaderAt(int64_t frame) {
    if (reader_) reader_->cancelReading();
    reader_ = ZUVAssetReader::create(asset_);
    output_ = ZUVAssetReaderTrackOutput::create(track_, ZUVPixelFormat_32ARGB);
    if (!reader_ || !output_ || !reader_->canAddOutput(output_)) return false;
    reader_->addOutput(output_);
    // The range has to be set before startReading(). Frame 50 at 25 frames per second starts at 2
    // s.
    reader_->setTimeRange(ZUVMediaTimeMakeWithSeconds(frame / framesPerSecond_, 90000),
                          kZUVMediaTimePositiveInfinity);
    readerTime_ = frame;
    return reader_->startReading();
}

// Reads on to the sample that covers currentTime.
bool PlayoutPreviewMovie::readPicture() {
    if (!output_) return false;
    // Half a frame early, so that a slightly rounded timestamp still matches: frame 10 at 25
    // frames per second wants 0.38 s, which skips a sample at 0.36 and takes the one at 0.40.
    const double wanted = (currentTime_ - 0.5) / framesPerSecond_;
    for (;;) {
        ZUVSampleBufferRef sample = output_->copyNextSampleBuffer();
        if (!sample) return false;
        const double at = ZUVMediaTimeGetSeconds(ZUVSampleBufferGetPresentationTimeStamp(sample));
        // A time that is not finite is accepted too; it would fail every comparison and the loop
        // would read on past it.
        if (at >= wanted || !std::isfinite(at)) {
            if (ZUVPixelBufferRef buffer = ZUVSampleBufferGetImageBuffer(sample))
                picture_ = zuv::views::imageOfPixelBuffer(buffer); // keeps its pixels when the sample goes
            ZUVSampleBufferRelease(sample);
            return true;
        }
        ZUVSampleBufferRelease(sample);
    }
}

bool PlayoutPreviewMovie::tick() {
    bool ended = false;
    // With a seek pending the time stays put, so the frame moved to is shown before playback goes
    // on.
    if (rate_ != 0 && !needsSeek_) {
        const auto step = PlayoutPreviewStep::fromTime(currentTime_, rate_, durationFrames_);
        currentTime_ = step.time;
        ended = step.ended;
        if (step.stopped) rate_ = 0;
        // The order matters: readPicture() runs only for a step at rate 1 that did not stop, and
        // its failure falls back to a new reader below.
        if (step.stopped || rate_ != 1 || !readPicture()) needsSeek_ = true;
    }
    // Kept because needsSeek_ is cleared before the sound is dealt with.
    const bool jumped = needsSeek_;
    if (needsSeek_) {
        needsSeek_ = false;
        if (!startReaderAt(currentTime_) || !readPicture()) picture_ = QImage();
    }
    // Sound only at rate 1; a jump starts it again at the new time.
    if (rate_ != 1 || jumped) stopSound();
    if (rate_ == 1) startSound();
    return ended;
}
