/*
 * Turns an opened movie into three things: a record of its facts, its times as project timecodes,
 * and decoded pictures of its first video track. currentTime_ is the state they share: the setters
 * and stepForward just change it, and decoding waits until frameImageAtCurrentTime is called. That
 * call maps the time to an index in display order and pulls pictures from a reader that runs
 * forward, so going back means opening the file again. The facts come from the movie's tracks and
 * descriptions alone and need no decoder.
 */
#include "shell/QTMovie_ZUVAdditions.h"

#include "platform/media/movie/ZUVAssetReader.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using zuv::media::Movie;
using zuv::media::MovieSampleDescription;
using zuv::media::MovieTrack;

namespace {

// The size of a full image description; shorter video descriptions carry no picture facts.
constexpr size_t kFullImageDescription = 86;

uint32_t framesSinceMidnight(const QTTime &time) { return QTMovie::timecodeFromQTTime(time).framesSinceMidnight(); }

// A 16.16 value to the nearest whole number.
int32_t roundedFixed(int32_t value) { return int32_t((int64_t(value) + 0x8000) >> 16); }

// 2 for 16:9, 1 for 4:3 or a width of 720, 0 otherwise (also for no height).
uint32_t aspectClass(int32_t width, int32_t height) {
    // Without a height there is no ratio to divide, so the width alone decides.
    if (height == 0) return width == 720 ? 1 : 0;
    // The ratio is in whole hundredths, cut off: 1920x1080 gives 177 and 640x480 gives 133.
    const int64_t ratio = int64_t(width) * 100 / height;
    if (ratio == 177) return 2;
    // 720x576 gives 125 and 720x480 gives 150, so these sizes reach class 1 through their width.
    // The 177 test comes first, so 720x405 is still class 2.
    if (ratio == 131 || ratio == 132 || ratio == 133 || width == 720) return 1;
    return 0;
}

// The display size of a track with a full image description: its dimensions,
// or the clean aperture scaled by the pixel aspect, through its matrix.
void displaySize(const MovieTrack &track, const MovieSampleDescription &description, int32_t &width,
                 int32_t &height) {
    // These track dimensions stay in force when the description lacks an aperture or a pixel
    // aspect, or when one of the divisors below is 0.
    width = roundedFixed(track.width());
    height = roundedFixed(track.height());
    const auto aperture = zuv::media::cleanAperture(description);
    const auto pixelAspect = zuv::media::pixelAspectRatio(description);
    if (aperture && pixelAspect && aperture->width.denominator != 0 && aperture->height.denominator != 0 &&
        pixelAspect->verticalSpacing != 0) {
        const double apertureWidth = double(aperture->width.numerator) / aperture->width.denominator;
        const double apertureHeight = double(aperture->height.numerator) / aperture->height.denominator;
        // Just the width takes the pixel aspect: an aperture 704 wide with spacings 12 and 11
        // becomes 768. Fractions are cut off here, while the track dimensions above are rounded.
        width = int32_t(apertureWidth * pixelAspect->horizontalSpacing / pixelAspect->verticalSpacing);
        height = int32_t(apertureHeight);
    }
    // The matrix without its translation, applied to the point as the movie
    // toolbox holds it (two 16-bit coordinates): x' = a x + c y, y' = b x + d y.
    const auto &m = track.matrix();
    const int64_t x = int16_t(width), y = int16_t(height);
    // The matrix entries are 16.16 values, so the shift brings the sum back to whole pixels. A
    // quarter turn (a = d = 0, b = 65536, c = -65536) maps 1920x1080 to -1080 and 1920. The sign
    // shows the direction, not the size, which is why the absolute values are kept.
    const int64_t mappedX = (int64_t(m[0]) * x + int64_t(m[3]) * y) >> 16;
    const int64_t mappedY = (int64_t(m[1]) * x + int64_t(m[4]) * y) >> 16;
    width = int32_t(std::llabs(mappedX));
    height = int32_t(std::llabs(mappedY));
}

// The media's time scale over the average display duration of at most about
// 100 evenly spaced samples; 0 without samples.
double frameRate(const MovieTrack &track) {
    const int64_t count = track.sampleCount();
    if (count == 0 || track.timeScale() <= 0) return 0;
    // Sampling keeps the cost low for long tracks. With 250 samples the step is 2, and 125 of them
    // are read.
    const int64_t step = count < 100 ? 1 : count / 100;
    int64_t sum = 0, read = 0;
    for (int64_t number = 1; number <= count; number += step) {
        const zuv::media::MovieSample *sample = track.sample(number);
        // A gap in the table ends the walk, and the average then rests on the samples read so far.
        if (!sample) break;
        sum += sample->duration;
        ++read;
    }
    // Avoids a division by zero; the caller takes 0 as an unknown rate and leaves the rate's flag
    // unset.
    if (read == 0 || sum == 0) return 0;
    // With a time scale of 30000 and samples lasting 1001 units, this gives about 29.97.
    return double(track.timeScale()) / (double(sum) / double(read));
}

// The movie's audio with every channel discrete: the channels of all its sound tracks.
uint32_t audioChannels(const Movie &movie) {
    // The first description of a sound track speaks for the whole track. A stereo track and a mono
    // track together give 3.
    uint32_t channels = 0;
    for (const auto &track : movie.tracks())
        if (track->mediaType() == zuv::media::kMovieMediaSound && !track->descriptions().empty())
            channels += zuv::media::soundChannelCount(track->descriptions().front());
    return channels;
}

} // namespace

// The decoder of the first video track: its samples in display order and a
// reader that hands out their pictures one after the other.
struct QTMovie::Frames {
    // Null when the movie has no video track; the picture methods test this before they use the
    // times.
    const MovieTrack *track = nullptr;
    // In units of the track's time scale. A position in this list is the picture index used
    // throughout, so it must match the order in which the reader hands out pictures.
    std::vector<int64_t> displayTimes; // of the samples, sorted
    ZUVAssetReader::Ptr reader;
    ZUVAssetReaderOutput::Ptr output;
    size_t nextIndex = 0; // display index of the picture the reader hands out next
    // The picture decoded last, kept so that repeated calls for the same frame cost no decoding.
    // lastIndex has a meaning only while this is set.
    std::optional<QTFrameImage> last;
    size_t lastIndex = 0;
    // Set when a restart failed. nextIndex is 0 from then on, so neither condition for another
    // restart can hold and the file is not tried again.
    bool failed = false;

    // Puts the reader back before the first picture. The old state is dropped first, so a failure
    // at any step leaves no picture of the earlier run behind.
    bool restart(const std::string &path) {
        reader.reset();
        output.reset();
        nextIndex = 0;
        last.reset();
        ZUVAsset::Ptr asset = ZUVAsset::assetWithPath(path);
        if (!asset) return false;
        const auto videoTracks = asset->tracksWithMediaType(ZUVMediaType_Video);
        if (videoTracks.empty()) return false;
        reader = ZUVAssetReader::create(asset);
        output = ZUVAssetReaderTrackOutput::create(videoTracks.front(), ZUVPixelFormat_32ARGB);
        if (!reader || !output || !reader->canAddOutput(output)) return false;
        reader->addOutput(output);
        return reader->startReading();
    }
    // Gives the next picture in display order. An empty result means either that no sample came or
    // that the sample had no readable picture; nextIndex moves on only in the second case.
    std::optional<QTFrameImage> next() {
        ZUVSampleBufferRef sample = output ? output->copyNextSampleBuffer() : nullptr;
        if (!sample) return std::nullopt;
        std::optional<QTFrameImage> image;
        if (ZUVPixelBufferRef buffer = ZUVSampleBufferGetImageBuffer(sample);
            buffer && ZUVPixelBufferLockBaseAddress(buffer, 0) == 0) {
            const auto *base = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
            if (base) {
                QTFrameImage picture;
                picture.width = int(ZUVPixelBufferGetWidth(buffer));
                picture.height = int(ZUVPixelBufferGetHeight(buffer));
                picture.bytesPerRow = ZUVPixelBufferGetBytesPerRow(buffer);
                // The pixels are copied while the buffer is locked, so the image outlives the
                // sample released below. Rows keep the buffer's own stride: step by bytesPerRow,
                // not by width * 4.
                picture.argb.assign(base, base + picture.bytesPerRow * size_t(picture.height));
                image = std::move(picture);
            }
            ZUVPixelBufferUnlockBaseAddress(buffer, 0);
        }
        ZUVSampleBufferRelease(sample);
        ++nextIndex;
        return image;
    }
};

// The movie must not be null, which the factory method checks. The current time starts at 0 in the
// movie's own scale.
QTMovie::QTMovie(std::unique_ptr<Movie> movie, bool audio) : movie_(std::move(movie)), audio_(audio) {
    currentTime_.timeScale = movie_->timeScale();
}

// Defined here because the unique_ptr to Frames needs the complete type to delete it.
QTMovie::~QTMovie() = default;

// Built on first use, so callers that only want facts or times don't pay for the walk over the
// samples. The reader is not opened here yet.
QTMovie::Frames &QTMovie::frames() {
    if (!frames_) {
        frames_ = std::make_unique<Frames>();
        frames_->track = movie_->trackOfType(zuv::media::kMovieMediaVideo);
        if (frames_->track) {
            // Sample numbers start at 1.
            for (int64_t n = 1; n <= frames_->track->sampleCount(); ++n)
                frames_->displayTimes.push_back(frames_->track->sample(n)->displayTime);
            // Samples can be stored in another order than they are shown: times 0, 3, 1, 2 become
            // 0, 1, 2, 3.
            std::sort(frames_->displayTimes.begin(), frames_->displayTimes.end());
        }
    }
    return *frames_;
}

size_t QTMovie::currentFrameIndex() {
    Frames &f = frames();
    // This 0 can't be told from the first frame, so callers test the track and the times
    // themselves.
    if (!f.track || f.displayTimes.empty() || currentTime_.timeScale <= 0) return 0;
    // The current time in the media's scale, rounded up so that a time made
    // from a display time finds that sample again.
    const int64_t mediaTime = int64_t(
        std::ceil(double(currentTime_.timeValue) * double(f.track->timeScale()) / double(currentTime_.timeScale)));
    // Finds the first frame that starts after the time; the one before it is showing. With display
    // times 0, 100 and 200, a time of 150 gives index 1, and any time from 200 on gives 2.
    const auto after = std::upper_bound(f.displayTimes.begin(), f.displayTimes.end(), mediaTime);
    return after == f.displayTimes.begin() ? 0 : size_t(after - f.displayTimes.begin()) - 1;
}

std::optional<QTFrameImage> QTMovie::frameImageAtCurrentTime() {
    Frames &f = frames();
    if (!f.track || f.displayTimes.empty()) return std::nullopt;
    const size_t index = currentFrameIndex();
    if (f.last && f.lastIndex == index) return f.last;
    // Opens the reader on the first call, or again when the wanted picture has already gone by.
    // After picture 5, nextIndex is 6, so asking for 3 starts over and decodes 0 to 3.
    if ((!f.reader && !f.failed) || index < f.nextIndex) f.failed = !f.restart(movie_->path());
    if (f.failed) return std::nullopt;
    // Pictures in between are decoded too and replaced one by one: a jump from 10 to 250 decodes
    // 240 of them.
    while (f.nextIndex <= index) {
        std::optional<QTFrameImage> image = f.next();
        if (!image) break; // fewer pictures than samples: the last one stays
        // next() has already counted this picture, hence the minus 1.
        f.lastIndex = f.nextIndex - 1;
        f.last = std::move(image);
    }
    return f.last;
}

void QTMovie::stepForward() {
    Frames &f = frames();
    const size_t index = currentFrameIndex();
    if (!f.track || index + 1 >= f.displayTimes.size() || f.track->timeScale() <= 0) return;
    // With no usable scale the index above was 0, so the step leads to the second frame.
    if (currentTime_.timeScale <= 0) currentTime_.timeScale = f.track->timeScale();
    // Rounding up keeps the new time from falling before the frame. A display time of 1001 at
    // scale 30000 is 20.02 at scale 600. As 21 it maps back to 1050 and finds the frame; as 20 it
    // would map to 1000, and the step would stay on the frame before.
    currentTime_.timeValue = int64_t(std::ceil(double(f.displayTimes[index + 1]) * double(currentTime_.timeScale) /
                                               double(f.track->timeScale())));
}

std::unique_ptr<QTMovie> QTMovie::moviePreferringQuickTime(const std::string &path, bool audio, std::string *error) {
    if (path.empty()) {
        if (error) *error = "no movie path";
        return nullptr;
    }
    std::unique_ptr<Movie> movie = Movie::open(path, error);
    if (!movie) return nullptr;
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<QTMovie>(new QTMovie(std::move(movie), audio));
}

bool QTMovie::getIntegerTicksPerFrame(uint32_t *ticks, const QTTime &time) {
    const double perFrame = double(time.timeScale) / ZUVProjectTimecode::realFramesPerSecond();
    // Checked before the cast, since converting a double outside the range of uint32_t is
    // undefined. An infinite result from a frame rate of 0 ends here too.
    if (!std::isfinite(perFrame) || perFrame < 0 || perFrame > double(UINT32_MAX)) return false;
    const uint32_t whole = uint32_t(perFrame);
    // At 25 frames per second a scale of 600 gives 24 ticks, while a scale of 90 gives 3.6 and
    // fails. A scale of 0 passes with 0 ticks, so a caller that divides must test for that.
    if (double(whole) != perFrame) return false;
    if (ticks) *ticks = whole;
    return true;
}

ZUVProjectTimecode QTMovie::timecodeFromQTTime(const QTTime &time) {
    uint32_t ticks = 0;
    // Whole-number division avoids rounding errors and cuts off a started frame: with 24 ticks per
    // frame, a value of 59 is frame 2.
    if (getIntegerTicksPerFrame(&ticks, time) && ticks != 0)
        return ZUVProjectTimecode::withFrames(uint32_t(time.timeValue / int64_t(ticks)));
    if (time.timeScale == 0) return ZUVProjectTimecode();
    return ZUVProjectTimecode::withSeconds(double(time.timeValue) / double(time.timeScale));
}

QTTime QTMovie::duration() const { return QTTime{movie_->duration(), movie_->timeScale(), 0}; }

ZUVProjectTimecode QTMovie::currentTimeAsProjectTimecode() const { return timecodeFromQTTime(currentTime_); }

void QTMovie::setCurrentTimeFromProjectTimecode(const ZUVProjectTimecode &timecode) {
    QTTime time = currentTime_;
    // A scale of 1 holds whole seconds only. At 25 frames per second, frame 30 would be cut to
    // second 1; at scale 25 it is kept as 30.
    if (time.timeScale == 1) {
        time.timeScale = int32_t(ZUVProjectTimecode::framesPerSecond());
        time.timeValue *= time.timeScale;
    }
    uint32_t ticks = 0;
    if (getIntegerTicksPerFrame(&ticks, time))
        time.timeValue = int64_t(uint64_t(timecode.framesSinceMidnight()) * uint64_t(ticks));
    else
        time.timeValue = int64_t(double(time.timeScale) * timecode.secondsSinceMidnight());
    currentTime_ = time;
}

ZUVMovieAttributes QTMovie::zuvMovieAttributesStruct() const {
    ZUVMovieAttributes attributes;
    // Fields that are not found stay zero, and the flags tell readers which ones were filled.
    std::memset(&attributes, 0, sizeof attributes);
    for (const auto &track : movie_->tracks()) {
        if (track->mediaType() != zuv::media::kMovieMediaVideo || track->sampleCount() == 0) continue;
        const QTTime movieDuration = duration();
        attributes.durationFrames = framesSinceMidnight(movieDuration);
        const QTTime selectionStart{movie_->selectionTime(), movie_->timeScale(), 0};
        const QTTime selectionEnd{movie_->selectionTime() + movie_->selectionDuration(), movie_->timeScale(), 0};
        attributes.inPointFrames = framesSinceMidnight(selectionStart);
        attributes.outPointFrames = framesSinceMidnight(selectionEnd);
        // Start and end both at zero mean that nothing is selected, so the whole movie counts. The
        // out point is then its last frame: 250 frames give in 0 and out 249.
        if (timecodeFromQTTime(selectionEnd).ticks() == 0 && timecodeFromQTTime(selectionStart).ticks() == 0) {
            ZUVProjectTimecode last = timecodeFromQTTime(movieDuration);
            last.subtractFrames(1);
            attributes.outPointFrames = last.framesSinceMidnight();
        }
        attributes.flags |= ZUVMovieAttributesDuration | ZUVMovieAttributesInOutPoints;
        const uint32_t channels = audioChannels(*movie_);
        if (channels != 0) {
            attributes.audioTracks = channels;
            attributes.flags |= ZUVMovieAttributesAudioChannels | ZUVMovieAttributesDuration |
                                ZUVMovieAttributesInOutPoints;
        }
        const MovieSampleDescription *full = nullptr;
        for (const auto &description : track->descriptions())
            if (description.bytes.size() >= kFullImageDescription) {
                full = &description;
                break;
            }
        // The duration, the in and out points and the audio channels are already set and stay so,
        // even if no later track has a full description.
        if (!full) continue;
        const ZUVImageDescription image = zuv::media::imageDescription(*full);
        attributes.codec = image.cType;
        static_assert(sizeof image.name == sizeof attributes.codecName);
        // The assertion above keeps this copy within both arrays if one of them changes its size.
        std::memcpy(attributes.codecName, image.name, sizeof attributes.codecName);
        int32_t width = 0, height = 0;
        displaySize(*track, *full, width, height);
        attributes.width = uint32_t(width);
        attributes.height = uint32_t(height);
        attributes.aspectRatio = aspectClass(width, height);
        attributes.flags |= ZUVMovieAttributesWidth | ZUVMovieAttributesHeight | ZUVMovieAttributesCodec |
                            ZUVMovieAttributesCodecName | ZUVMovieAttributesAspectRatio;
        const double rate = frameRate(*track);
        if (rate != 0) {
            attributes.setFps(rate);
            attributes.flags |= ZUVMovieAttributesFPS;
        }
        // The first video track with a full description settles the record; later ones are not
        // looked at.
        break;
    }
    return attributes;
}
