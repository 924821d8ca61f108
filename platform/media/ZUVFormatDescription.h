// Format descriptions of the media interfaces: what a sample buffer holds.
// A video description names a codec or pixel format and the picture size; an
// audio description holds a linear PCM stream description and optionally a
// channel layout. Both may carry extensions, a dictionary of values (field
// count and field detail of interlaced video, for example). Descriptions are
// immutable and reference counted.
#pragma once

#include "platform/media/ZUVAudioFormat.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVFormatDescription *ZUVFormatDescriptionRef;

enum : uint32_t {
    ZUVMediaType_Video = 0x76696465u, // 'vide'
    ZUVMediaType_Audio = 0x736F756Eu, // 'soun'
};

// Results of the format description functions.
enum : int32_t {
    ZUVFormatDescriptionSuccess = 0,
    ZUVFormatDescriptionInvalidArgument = -1,
};

// A channel layout: a layout tag, a channel bitmap and per-channel labels.
typedef struct ZUVAudioChannelDescription {
    uint32_t channelLabel;
    uint32_t channelFlags;
    float coordinates[3];
} ZUVAudioChannelDescription;

typedef struct ZUVAudioChannelLayout {
    uint32_t channelLayoutTag;
    uint32_t channelBitmap;
    uint32_t numberChannelDescriptions;
    ZUVAudioChannelDescription channelDescriptions[1]; // numberChannelDescriptions of them
} ZUVAudioChannelLayout;

// Extension keys of video descriptions (numbers) and their values.
ZUV_EXPORT extern const char *const kZUVFormatDescriptionExtension_FieldCount;  // 1 or 2
ZUV_EXPORT extern const char *const kZUVFormatDescriptionExtension_FieldDetail; // one of the texts below
ZUV_EXPORT extern const char *const kZUVFormatDescriptionFieldDetail_TemporalTopFirst;
ZUV_EXPORT extern const char *const kZUVFormatDescriptionFieldDetail_TemporalBottomFirst;
ZUV_EXPORT extern const char *const kZUVFormatDescriptionFieldDetail_SpatialFirstLineEarly;
ZUV_EXPORT extern const char *const kZUVFormatDescriptionFieldDetail_SpatialFirstLineLate;

// extensions: a dictionary value or null; it is copied.
ZUV_EXPORT int32_t ZUVVideoFormatDescriptionCreate(uint32_t codecType, int32_t width, int32_t height,
                                                   ZUVValueRef extensions,
                                                   ZUVFormatDescriptionRef *outDescription);
// A description of the picture: its pixel format and size, with the field
// count, field detail and pixel aspect ratio attachments as extensions.
ZUV_EXPORT int32_t ZUVVideoFormatDescriptionCreateForImageBuffer(ZUVPixelBufferRef imageBuffer,
                                                                 ZUVFormatDescriptionRef *outDescription);
// A description of another media type (time code, closed captions) that is
// known by its media type and subtype only.
ZUV_EXPORT int32_t ZUVFormatDescriptionCreate(uint32_t mediaType, uint32_t mediaSubType, ZUVValueRef extensions,
                                              ZUVFormatDescriptionRef *outDescription);
// layout may be null (layoutSize 0); it is copied.
ZUV_EXPORT int32_t ZUVAudioFormatDescriptionCreate(const ZUVAudioStreamDescription *streamDescription,
                                                   size_t layoutSize, const ZUVAudioChannelLayout *layout,
                                                   ZUVValueRef extensions,
                                                   ZUVFormatDescriptionRef *outDescription);

ZUV_EXPORT ZUVFormatDescriptionRef ZUVFormatDescriptionRetain(ZUVFormatDescriptionRef description);
ZUV_EXPORT void ZUVFormatDescriptionRelease(ZUVFormatDescriptionRef description);

ZUV_EXPORT uint32_t ZUVFormatDescriptionGetMediaType(ZUVFormatDescriptionRef description);
// Codec or pixel format of video, 'lpcm' of audio.
ZUV_EXPORT uint32_t ZUVFormatDescriptionGetMediaSubType(ZUVFormatDescriptionRef description);
// The extensions dictionary (owned by the description; null when none).
ZUV_EXPORT ZUVValueRef ZUVFormatDescriptionGetExtensions(ZUVFormatDescriptionRef description);

typedef struct ZUVVideoDimensions {
    int32_t width;
    int32_t height;
} ZUVVideoDimensions;
ZUV_EXPORT ZUVVideoDimensions ZUVVideoFormatDescriptionGetDimensions(ZUVFormatDescriptionRef description);

// Null for a description that is not audio. Valid while the description lives.
ZUV_EXPORT const ZUVAudioStreamDescription *
ZUVAudioFormatDescriptionGetStreamBasicDescription(ZUVFormatDescriptionRef description);
ZUV_EXPORT const ZUVAudioChannelLayout *
ZUVAudioFormatDescriptionGetChannelLayout(ZUVFormatDescriptionRef description, size_t *outLayoutSize);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include "platform/base/ZUVValue.h"
namespace zuv::media {
// The dictionary form of an audio stream description, as it is kept in value
// dictionaries ("sampleRate", "formatID", "formatFlags", "bytesPerPacket",
// "framesPerPacket", "bytesPerFrame", "channelsPerFrame", "bitsPerChannel").
ZUV_EXPORT Value audioStreamDescriptionToValue(const ZUVAudioStreamDescription &description);
ZUV_EXPORT bool audioStreamDescriptionFromValue(const Value &value, ZUVAudioStreamDescription &out);
} // namespace zuv::media
#endif
