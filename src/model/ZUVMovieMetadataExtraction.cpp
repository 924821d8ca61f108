// The extraction of ZUVMovieMetadataServer: a file's record and poster frame,
// by one of three back ends chosen by the file's extension. All three read
// through the platform's movie probe; each keeps its own rules for which
// fields it fills and flags.
#include "model/ZUVMovieMetadataServer.h"

#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProject.h"
#include "platform/base/ZUVStringHelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr uint32_t kThumbnailLines = 270;

// Taking an array of five accepts exactly four characters and their terminating zero. "dvcp" gives
// 0x64766370, the first character in the top byte.
constexpr uint32_t fourCC(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

// The container formats the streaming library reads better than the movie framework.
const std::vector<std::string> &streamingLibraryTypes() {
    static const std::vector<std::string> types{"mxf", "mpeg", "mpg", "ts", "mkv"};
    return types;
}

bool contains(const std::vector<std::string> &list, const std::string &item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The movie's own frame rate does not enter here: the seconds are counted in frames of the
// process-wide timecode rate, so a record depends on the rate set when it was read.
uint32_t framesOfSeconds(double seconds) {
    return ZUVProjectTimecode::timecodeWithSeconds(seconds)->framesSinceMidnight();
}

// The frames since midnight of a movie's last frame (its first when it has none).
uint32_t lastFrameOf(uint32_t durationFrames) {
    // Without this return one frame would be taken from a timecode of zero. A duration of 250
    // frames gives 249.
    if (durationFrames == 0) return 0;
    const ZUVProjectTimecode::Ptr last = ZUVProjectTimecode::timecodeWithFrames(durationFrames);
    last->subtractFrames(1);
    return last->framesSinceMidnight();
}

// The poster time in seconds: frames × 100 over the real frame rate × 100
// truncated; no poster time is frame 0.
double posterSeconds(const ZUVProjectTimecode *posterTime) {
    if (!posterTime) return 0;
    // At a real rate of 25 the scale is 2500, so frame 50 gives 5000 / 2500 = 2.0 seconds.
    const int64_t scale = int64_t(ZUVProjectTimecode::realFramesPerSecond() * 100);
    return scale > 0 ? double(int64_t(posterTime->framesSinceMidnight()) * 100) / double(scale) : 0;
}

// The file's size from the file system (the platform's file metadata).
void setFileSize(ZUVMovieAttributes &attributes, const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    attributes.setSizeOfFile(uint64_t(st.st_size));
    attributes.flags |= ZUVMovieAttributesFileSize;
}

uint32_t totalChannels(const zuv::MovieDescription &d) {
    uint32_t sum = 0;
    // A negative count would wrap to a huge unsigned number, so it is taken as zero: streams of 2,
    // -1 and 6 channels add up to 8.
    for (int32_t channels : d.audioChannelsPerStream)
        sum += uint32_t(std::max(channels, 0));
    return sum;
}

// Display width: the pixel aspect applied, halves away from zero.
uint32_t displayWidth(const zuv::MovieDescription &d) {
    if (!d.videoSampleAspectRatio) return uint32_t(d.videoWidth);
    const auto [h, v] = *d.videoSampleAspectRatio;
    // Calculated in double, so that nothing is cut off before the final rounding: 720 pixels at an
    // aspect of 64:45 become 1024.
    return uint32_t(std::lround(double(d.videoWidth) * h / v));
}

bool isASCII(const std::string &text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the comparison without
    // the cast. An empty text passes as well, so callers test for it separately.
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

void setCodec(ZUVMovieAttributes &attributes, const zuv::MovieDescription &d) {
    // A code from the probe wins; the fixed code is a fallback for streams recognised by their
    // short name. With neither, the codec stays zero and its flag clear.
    if (d.videoCodecFourCC) {
        attributes.codec = *d.videoCodecFourCC;
        attributes.flags |= ZUVMovieAttributesCodec;
    } else if (d.videoCodecShortName == "dvvideo") {
        attributes.codec = fourCC("dvcp");
        attributes.flags |= ZUVMovieAttributesCodec;
    }
    // A name without an ASCII form is left out.
    if (!d.videoCodecDisplayName.empty() && isASCII(d.videoCodecDisplayName)) {
        attributes.setCodecName(d.videoCodecDisplayName);
        attributes.flags |= ZUVMovieAttributesCodecName;
    }
}

void takePoster(zuv::MovieProbe &probe, double seconds, std::optional<zuv::Image> *posterFrame) {
    std::string error;
    std::optional<zuv::Image> picture = probe.pictureAt(seconds, &error);
    if (!picture) ZUVCSLog("Could not read the poster frame: %s", error.c_str());
    *posterFrame = ZUVMovieMetadataServer::resizeThumbnail(std::move(picture));
}

} // namespace

uint32_t ZUVMovieMetadataServer::aspectRatioForSize(uint32_t width, uint32_t height) {
    if (height == 0) return 0;
    // 64-bit, as width × 100 could overflow 32 bits. The quotient is truncated, so 1920 × 1080 and
    // 1024 × 576 both give 177 and count as 16:9.
    const uint64_t r = uint64_t(width) * 100 / height;
    if (r == 177) return 2;
    // Checked after 16:9, so 720 × 405 still answers 2, while 720 × 576 with its quotient of 125
    // is taken as 4:3 by its width alone.
    if (width == 720) return 1;
    if (r >= 131 && r <= 133) return 1;
    return 0;
}

std::optional<zuv::Image> ZUVMovieMetadataServer::resizeThumbnail(std::optional<zuv::Image> image) {
    if (!image || image->empty() || uint32_t(image->height) <= kThumbnailLines) return image;
    const float ratio = float(image->width) / float(image->height);
    // 720 × 576 has a ratio of 1.25 and becomes 337 × 270, the half pixel dropped. A very narrow
    // picture would come out with no width at all, hence the minimum of 1 below.
    const int32_t width = int32_t(std::floor(ratio * float(kThumbnailLines)));
    return image->scaled(std::max(width, 1), int32_t(kThumbnailLines));
}

// The audio reader is tried for audio types, the streaming reader for its container types, and the
// movie framework reader for everything else and for what the first two could not open. A movie
// that none of them opens yields a record of zeros, so a caller recognises failure by flags of 0.
// posterFrame may be null when no picture is wanted.
ZUVMovieAttributes ZUVMovieMetadataServer::metadataForMovie(const std::string &path,
                                                            std::optional<zuv::Image> *posterFrame,
                                                            const ZUVProject *project) {
    ZUVMovieAttributes attributes;
    // Every byte must be defined, since records are compared with memcmp and sent through the
    // pipes as raw memory.
    memset(&attributes, 0, sizeof(attributes));
    ZUVProjectTimecode::Ptr posterTime;
    if (project) {
        if (const auto metadata = project->metadataForFile(path)) {
            // The in point stands in when the poster frame is missing or holds no timecode. With
            // neither, posterTime stays null and the picture is taken at frame 0.
            for (const char *key : {zuvNodePosterFrameKey, zuvNodeInPointKey}) {
                auto found = metadata->find(key);
                if (found == metadata->end()) continue;
                if (const auto *attribute = std::get_if<ZUVProjectAttribute::Ptr>(&found->second))
                    posterTime = *attribute ? (*attribute)->timecodeValue() : nullptr;
                if (posterTime) break;
            }
        }
    }
    const std::string ext = zuv::lowercaseExtension(path);
    std::string error;
    if (contains(ZUVProject::audioTypes(), ext) &&
        getAVFMetadata(attributes, path, posterFrame, posterTime.get(), &error))
        return attributes;
    if (contains(streamingLibraryTypes(), ext)) {
        if (getZUVBeamMetadata(attributes, path, posterFrame, posterTime.get(), &error)) return attributes;
        ZUVCSLog("ZUVBeam could not load, fallback to QT");
        memset(&attributes, 0, sizeof(attributes));
    }
    if (!getQT7Metadata(attributes, path, posterFrame, posterTime.get(), &error)) {
        ZUVCSLog("Failed to load movie %s with error %s", path.c_str(), error.c_str());
        memset(&attributes, 0, sizeof(attributes));
    }
    return attributes;
}

// Fills channels, duration and size; the picture fields keep zero and no flag even when the file
// has video. Without video *posterFrame is left untouched.
bool ZUVMovieMetadataServer::getAVFMetadata(ZUVMovieAttributes &attributes, const std::string &path,
                                            std::optional<zuv::Image> *posterFrame,
                                            const ZUVProjectTimecode *posterTime, std::string *error) {
    auto probe = zuv::MovieProbe::open(path, error);
    if (!probe) return false;
    const zuv::MovieDescription &d = probe->description();
    attributes.audioTracks = totalChannels(d);
    attributes.flags |= ZUVMovieAttributesAudioChannels; // in every case, even without audio
    attributes.durationFrames = framesOfSeconds(d.totalDuration.seconds());
    attributes.flags |= ZUVMovieAttributesDuration;
    setFileSize(attributes, path);
    if (posterFrame && d.hasVideo) takePoster(*probe, posterSeconds(posterTime), posterFrame);
    return true;
}

bool ZUVMovieMetadataServer::getZUVBeamMetadata(ZUVMovieAttributes &attributes, const std::string &path,
                                                std::optional<zuv::Image> *posterFrame,
                                                const ZUVProjectTimecode *posterTime, std::string *error) {
    auto probe = zuv::MovieProbe::open(path, error);
    if (!probe) return false;
    const zuv::MovieDescription &d = probe->description();
    attributes.durationFrames = framesOfSeconds(d.totalDuration.seconds());
    attributes.width = displayWidth(d);
    attributes.height = uint32_t(d.videoHeight);
    // Here the size is what the container reports; the other two readers ask the file system.
    attributes.setSizeOfFile(uint64_t(d.containerTotalNumberOfBytes));
    // A frame lasts value / scale seconds, so 1001 / 30000 gives about 29.97. An unknown duration
    // gives 0.0, and the rate is flagged all the same.
    attributes.setFps(d.videoFrameDuration.value > 0 ? double(d.videoFrameDuration.scale) / d.videoFrameDuration.value
                                                     : 0.0);
    attributes.aspectRatio = 0;
    // Assigned, not added, so it has to come before the audio and codec flags below.
    attributes.flags = ZUVMovieAttributesWidth | ZUVMovieAttributesHeight | ZUVMovieAttributesAspectRatio |
                       ZUVMovieAttributesFPS | ZUVMovieAttributesDuration | ZUVMovieAttributesFileSize;
    attributes.audioTracks = totalChannels(d);
    if (attributes.audioTracks) attributes.flags |= ZUVMovieAttributesAudioChannels;
    setCodec(attributes, d);
    attributes.aspectRatio = aspectRatioForSize(attributes.width, attributes.height);
    // When a picture is wanted, *posterFrame is written in every case: without video or after a
    // failed read it becomes empty.
    if (posterFrame) {
        std::string reason;
        std::optional<zuv::Image> picture;
        if (d.hasVideo) picture = probe->pictureAt(posterSeconds(posterTime), &reason);
        if (!picture) ZUVCSLog("QJInputStreamCopyNextVideoBuffer returned an error!");
        *posterFrame = resizeThumbnail(std::move(picture));
    }
    return attributes.flags != 0;
}

// Fills the in and out points, which the other two readers leave unset.
bool ZUVMovieMetadataServer::getQT7Metadata(ZUVMovieAttributes &attributes, const std::string &path,
                                            std::optional<zuv::Image> *posterFrame,
                                            const ZUVProjectTimecode *posterTime, std::string *error) {
    auto probe = zuv::MovieProbe::open(path, error);
    if (!probe) return false;
    const zuv::MovieDescription &d = probe->description();
    attributes.durationFrames = framesOfSeconds(d.totalDuration.seconds());
    // A movie just opened has an empty selection at its start, which stands for
    // the whole movie: in at its first frame, out at its last.
    attributes.inPointFrames = 0;
    attributes.outPointFrames = lastFrameOf(attributes.durationFrames);
    attributes.flags |= ZUVMovieAttributesDuration | ZUVMovieAttributesInOutPoints;
    attributes.audioTracks = totalChannels(d);
    if (attributes.audioTracks) attributes.flags |= ZUVMovieAttributesAudioChannels;
    if (d.hasVideo) {
        attributes.codec = d.videoCodecFourCC.value_or(0);
        if (!d.videoCodecDisplayName.empty() && isASCII(d.videoCodecDisplayName))
            attributes.setCodecName(d.videoCodecDisplayName);
        attributes.width = displayWidth(d);
        attributes.height = uint32_t(d.videoHeight);
        attributes.aspectRatio = aspectRatioForSize(attributes.width, attributes.height);
        // Set as a group: a codec of 0 or an empty name is flagged here too, so these flags alone
        // do not tell that the value is known. The frame rate below is flagged just when the probe
        // reports one.
        attributes.flags |= ZUVMovieAttributesWidth | ZUVMovieAttributesHeight | ZUVMovieAttributesCodec |
                            ZUVMovieAttributesCodecName | ZUVMovieAttributesAspectRatio;
        if (d.videoFrameDuration.value > 0) {
            attributes.setFps(double(d.videoFrameDuration.scale) / d.videoFrameDuration.value);
            attributes.flags |= ZUVMovieAttributesFPS;
        }
    }
    setFileSize(attributes, path);
    if (posterFrame && d.hasVideo) takePoster(*probe, posterSeconds(posterTime), posterFrame);
    return true;
}
