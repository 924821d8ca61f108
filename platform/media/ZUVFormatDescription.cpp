/*
 * Builds and serves counted descriptions of media formats, one struct serving video, audio and
 * other types. The create functions check their arguments, fill a new object and hand it out only
 * on success; extensions are copied by copyExtensions(), so the caller keeps its own reference.
 * The getters return pointers into the description without retaining anything, so the caller must
 * hold a reference while using them. The two functions at the end convert an audio stream
 * description to a value dictionary and back, and their key texts must match.
 */
#include "platform/media/ZUVFormatDescription.h"

#include <atomic>
#include <cstring>
#include <vector>

const char *const kZUVFormatDescriptionExtension_FieldCount = "FieldCount";
const char *const kZUVFormatDescriptionExtension_FieldDetail = "FieldDetail";
const char *const kZUVFormatDescriptionFieldDetail_TemporalTopFirst = "TemporalTopFirst";
const char *const kZUVFormatDescriptionFieldDetail_TemporalBottomFirst = "TemporalBottomFirst";
const char *const kZUVFormatDescriptionFieldDetail_SpatialFirstLineEarly = "SpatialFirstLineEarly";
const char *const kZUVFormatDescriptionFieldDetail_SpatialFirstLineLate = "SpatialFirstLineLate";

// Fields that do not apply to the media type keep their zero or empty defaults. Nothing changes
// after creation except the count, which starts at 1 for the creator.
struct ZUVFormatDescription {
    std::atomic<int> references{1};
    uint32_t mediaType = 0;
    uint32_t subType = 0;
    ZUVVideoDimensions dimensions{0, 0};
    ZUVAudioStreamDescription audio{};
    std::vector<uint8_t> layout; // the channel layout's bytes, empty when none
    ZUVValueRef extensions = nullptr;

    ~ZUVFormatDescription() { ZUVValueRelease(extensions); }
};

namespace {
// Null extensions succeed and leave the field null; a value that is not a dictionary fails. On
// success the description owns the new reference and its destructor releases it, so callers need
// no cleanup beyond deleting the description.
bool copyExtensions(ZUVValueRef extensions, ZUVFormatDescription &description) {
    if (!extensions) return true;
    const zuv::Value *value = zuv::valueOf(extensions);
    if (!value || !value->isDictionary()) return false;
    description.extensions = zuv::createValueRef(*value);
    return description.extensions != nullptr;
}
} // namespace

int32_t ZUVVideoFormatDescriptionCreate(uint32_t codecType, int32_t width, int32_t height,
                                        ZUVValueRef extensions, ZUVFormatDescriptionRef *outDescription) {
    // Zero sizes are accepted; only negative ones are refused.
    if (width < 0 || height < 0) return ZUVFormatDescriptionInvalidArgument;
    const int32_t result = ZUVFormatDescriptionCreate(ZUVMediaType_Video, codecType, extensions, outDescription);
    // Reading *outDescription is valid only after success, since ZUVFormatDescriptionCreate
    // rejects a null outDescription and leaves the target unwritten on failure.
    if (result == ZUVFormatDescriptionSuccess) (*outDescription)->dimensions = {width, height};
    return result;
}

int32_t ZUVFormatDescriptionCreate(uint32_t mediaType, uint32_t mediaSubType, ZUVValueRef extensions,
                                   ZUVFormatDescriptionRef *outDescription) {
    if (!outDescription) return ZUVFormatDescriptionInvalidArgument;
    auto *description = new ZUVFormatDescription;
    description->mediaType = mediaType;
    description->subType = mediaSubType;
    if (!copyExtensions(extensions, *description)) {
        delete description;
        return ZUVFormatDescriptionInvalidArgument;
    }
    *outDescription = description;
    return ZUVFormatDescriptionSuccess;
}

int32_t ZUVVideoFormatDescriptionCreateForImageBuffer(ZUVPixelBufferRef imageBuffer,
                                                      ZUVFormatDescriptionRef *outDescription) {
    if (!imageBuffer || !outDescription) return ZUVFormatDescriptionInvalidArgument;
    zuv::Value::Dictionary extensions;
    // Attachments that are absent are skipped, and the others keep the image buffer's key as their
    // extension key. With none present the dictionary is still passed on, empty rather than null.
    for (const char *key : {kZUVImageBufferFieldCountKey, kZUVImageBufferFieldDetailKey,
                            kZUVImageBufferPixelAspectRatioKey})
        if (const zuv::Value *value = zuv::valueOf(ZUVPixelBufferGetAttachment(imageBuffer, key)))
            extensions[key] = *value;
    ZUVValueRef extensionsRef = zuv::createValueRef(zuv::Value(std::move(extensions)));
    const int32_t result = ZUVVideoFormatDescriptionCreate(
        ZUVPixelBufferGetPixelFormatType(imageBuffer), ZUVPixelBufferGetWidth(imageBuffer),
        ZUVPixelBufferGetHeight(imageBuffer), extensionsRef, outDescription);
    // The description made its own copy, so the temporary reference is dropped on success and
    // failure alike.
    ZUVValueRelease(extensionsRef);
    return result;
}

int32_t ZUVAudioFormatDescriptionCreate(const ZUVAudioStreamDescription *streamDescription, size_t layoutSize,
                                        const ZUVAudioChannelLayout *layout, ZUVValueRef extensions,
                                        ZUVFormatDescriptionRef *outDescription) {
    // A given layout must at least reach the start of its description array, 12 bytes for the
    // three leading 32-bit fields, so a layout with no channel descriptions is accepted.
    if (!outDescription || !streamDescription ||
        (layout && layoutSize < offsetof(ZUVAudioChannelLayout, channelDescriptions)))
        return ZUVFormatDescriptionInvalidArgument;
    // Written as a negated comparison so that a NaN sample rate is refused along with zero and
    // negative ones.
    if (!(streamDescription->sampleRate > 0) || streamDescription->channelsPerFrame == 0)
        return ZUVFormatDescriptionInvalidArgument;
    auto *description = new ZUVFormatDescription;
    description->mediaType = ZUVMediaType_Audio;
    description->subType = streamDescription->formatID;
    description->audio = *streamDescription;
    if (layout) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(layout);
        // The layout ends in an array of variable length, so layoutSize bytes are copied rather
        // than one struct, which would keep a single channel description.
        description->layout.assign(bytes, bytes + layoutSize);
    }
    if (!copyExtensions(extensions, *description)) {
        delete description;
        return ZUVFormatDescriptionInvalidArgument;
    }
    *outDescription = description;
    return ZUVFormatDescriptionSuccess;
}

ZUVFormatDescriptionRef ZUVFormatDescriptionRetain(ZUVFormatDescriptionRef description) {
    if (description) description->references.fetch_add(1);
    return description;
}

void ZUVFormatDescriptionRelease(ZUVFormatDescriptionRef description) {
    // fetch_sub returns the previous count; the caller that sees 1 held the last reference and
    // deletes.
    if (description && description->references.fetch_sub(1) == 1) delete description;
}

uint32_t ZUVFormatDescriptionGetMediaType(ZUVFormatDescriptionRef description) {
    return description ? description->mediaType : 0;
}

uint32_t ZUVFormatDescriptionGetMediaSubType(ZUVFormatDescriptionRef description) {
    return description ? description->subType : 0;
}

ZUVValueRef ZUVFormatDescriptionGetExtensions(ZUVFormatDescriptionRef description) {
    return description ? description->extensions : nullptr;
}

ZUVVideoDimensions ZUVVideoFormatDescriptionGetDimensions(ZUVFormatDescriptionRef description) {
    return description ? description->dimensions : ZUVVideoDimensions{0, 0};
}

const ZUVAudioStreamDescription *
ZUVAudioFormatDescriptionGetStreamBasicDescription(ZUVFormatDescriptionRef description) {
    // The media type is tested because every description has an audio member, which is merely
    // zeroed in a video one.
    return description && description->mediaType == ZUVMediaType_Audio ? &description->audio : nullptr;
}

const ZUVAudioChannelLayout *ZUVAudioFormatDescriptionGetChannelLayout(ZUVFormatDescriptionRef description,
                                                                       size_t *outLayoutSize) {
    // The size is written before the early return, so a caller also gets 0 when there is no
    // description or no layout.
    if (outLayoutSize) *outLayoutSize = description ? description->layout.size() : 0;
    if (!description || description->layout.empty()) return nullptr;
    return reinterpret_cast<const ZUVAudioChannelLayout *>(description->layout.data());
}

namespace zuv::media {

// Each field gets its own entry, zeros included, because audioStreamDescriptionFromValue() refuses
// a dictionary that lacks one.
Value audioStreamDescriptionToValue(const ZUVAudioStreamDescription &d) {
    Value::Dictionary dictionary;
    dictionary["sampleRate"] = d.sampleRate;
    dictionary["formatID"] = d.formatID;
    dictionary["formatFlags"] = d.formatFlags;
    dictionary["bytesPerPacket"] = d.bytesPerPacket;
    dictionary["framesPerPacket"] = d.framesPerPacket;
    dictionary["bytesPerFrame"] = d.bytesPerFrame;
    dictionary["channelsPerFrame"] = d.channelsPerFrame;
    dictionary["bitsPerChannel"] = d.bitsPerChannel;
    return Value(std::move(dictionary));
}

bool audioStreamDescriptionFromValue(const Value &value, ZUVAudioStreamDescription &out) {
    if (!value.isDictionary()) return false;
    // Clears ok when a field is missing or not a number but never sets it, so one bad field fails
    // the whole conversion even if later ones are good.
    auto number = [&](const char *key, bool &ok) {
        const Value *field = value.find(key);
        if (!field || !field->isNumber()) ok = false;
        return field ? field->toInteger() : 0;
    };
    bool ok = true;
    // The rate is read apart from the other fields because number() yields integers and would lose
    // a fractional rate.
    const Value *rate = value.find("sampleRate");
    if (!rate || !rate->isNumber()) return false;
    ZUVAudioStreamDescription d{};
    d.sampleRate = rate->toReal();
    d.formatID = uint32_t(number("formatID", ok));
    d.formatFlags = uint32_t(number("formatFlags", ok));
    d.bytesPerPacket = uint32_t(number("bytesPerPacket", ok));
    d.framesPerPacket = uint32_t(number("framesPerPacket", ok));
    d.bytesPerFrame = uint32_t(number("bytesPerFrame", ok));
    d.channelsPerFrame = uint32_t(number("channelsPerFrame", ok));
    d.bitsPerChannel = uint32_t(number("bitsPerChannel", ok));
    // The result is gathered in d first, so out stays untouched when a field is bad.
    if (ok) out = d;
    return ok;
}

} // namespace zuv::media
