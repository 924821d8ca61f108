#include "PlayoutPreviewMovie.h"

#include "ZUVPixelBuffer.h"
#include "ZUVPreviewOverlays.h"
#include "ZUVSampleBuffer.h"

#include <algorithm>
#include <cmath>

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
    movie->durationFrames_ = std::isfinite(seconds) ? std::max<int64_t>(1, std::llround(seconds * framesPerSecond)) : 1;
    if (!movie->track_->formatDescriptions().empty()) {
        const auto size = ZUVVideoFormatDescriptionGetDimensions(movie->track_->formatDescriptions().front());
        movie->naturalSize_ = QSize(size.width, size.height);
    }
    if (!movie->startReaderAt(0) || !movie->readPicture()) return nullptr;
    movie->needsSeek_ = false;
    return movie;
}

PlayoutPreviewMovie::~PlayoutPreviewMovie() {
    if (reader_) reader_->cancelReading();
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
    reader_->setTimeRange(ZUVMediaTimeMakeWithSeconds(frame / framesPerSecond_, 90000),
                          kZUVMediaTimePositiveInfinity);
    readerTime_ = frame;
    return reader_->startReading();
}

// Reads on to the sample that covers currentTime.
bool PlayoutPreviewMovie::readPicture() {
    if (!output_) return false;
    const double wanted = (currentTime_ - 0.5) / framesPerSecond_;
    for (;;) {
        ZUVSampleBufferRef sample = output_->copyNextSampleBuffer();
        if (!sample) return false;
        const double at = ZUVMediaTimeGetSeconds(ZUVSampleBufferGetPresentationTimeStamp(sample));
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
    if (rate_ != 0 && !needsSeek_) {
        const int64_t step = rate_ == 1 ? 1 : std::llround(rate_);
        const int64_t next = currentTime_ + step;
        if (next >= durationFrames_ || next < 0) {
            ended = next >= durationFrames_;
            currentTime_ = std::clamp<int64_t>(next, 0, durationFrames_ - 1);
            rate_ = 0;
            needsSeek_ = true;
        } else {
            currentTime_ = next;
            if (rate_ != 1) needsSeek_ = true;
            else if (!readPicture()) needsSeek_ = true;
        }
    }
    if (needsSeek_) {
        needsSeek_ = false;
        if (!startReaderAt(currentTime_) || !readPicture()) picture_ = QImage();
    }
    return ended;
}
