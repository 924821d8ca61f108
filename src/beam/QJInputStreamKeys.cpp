/*
 * Defines the text of the dictionary keys for an input stream, in three groups told apart by
 * prefix: description entries, demuxer properties and reader properties. Nothing runs here; the
 * constants are const pointers to string literals, so they live for the whole program and need no
 * freeing. A namespace-scope const has internal linkage in C++ unless an extern declaration came
 * first, so such declarations have to be visible before these definitions.
 */
#include "beam/QJInputStreamKeys.h"

// The key text drops the "Video" of the constant's name, here and for the height, so anything
// matching raw text has to look for InputStream_Description_Width.
const char *const kQJInputStreamDescriptionKey_VideoWidth = "InputStream_Description_Width";
const char *const kQJInputStreamDescriptionKey_VideoHeight = "InputStream_Description_Height";
const char *const kQJInputStreamDescriptionKey_VideoSampleAspectRatio =
    "InputStream_Description_VideoSampleAspectRatio";
const char *const kQJInputStreamDescriptionKey_VideoCodecFourCC = "InputStream_Description_VideoCodecFourCC";
const char *const kQJInputStreamDescriptionKey_VideoCodecShortNameString =
    "InputStream_Description_VideoCodecShortNameString";
const char *const kQJInputStreamDescriptionKey_VideoCodecDisplayNameString =
    "InputStream_Description_VideoCodecDisplayNameString";
const char *const kQJInputStreamDescriptionKey_VideoFirstPresentationTime =
    "InputStream_Description_VideoFirstPresentationTime";
const char *const kQJInputStreamDescriptionKey_PreferredOutputPixelFormat =
    "InputStream_Description_PreferredOutputPixelFormat";
const char *const kQJInputStreamDescriptionKey_NumberOfAudioStreams =
    "InputStream_Description_NumberOfAudioStreams";
const char *const kQJInputStreamDescriptionKey_PreferredAudioStreamFormatDescriptions =
    "InputStream_Description_PreferredAudioStreamFormatDescriptions";
const char *const kQJInputStreamDescriptionKey_CodecsOfAudioStreams =
    "InputStream_Description_CodecsOfAudioStreams";
const char *const kQJInputStreamDescriptionKey_TotalDuration = "InputStream_Description_TotalDuration";
const char *const kQJInputStreamDescriptionKey_VideoFrameDuration =
    "InputStream_Description_VideoFrameDuration";
const char *const kQJInputStreamDescriptionKey_ContainerTotalNumberOfBytes =
    "InputStream_Description_ContainerTotalNumberOfBytes";
const char *const kQJInputStreamDescriptionKey_ContainerFormatString =
    "InputStream_Description_ContainerFormatString";
const char *const kQJInputStreamDescriptionKey_SupportsSeeking = "InputStream_Description_SupportsSeeking";

// The prefix changes from Description to Demuxer_Property here, which keeps these names distinct
// from the description entries even in a shared dictionary.
const char *const kQJInputStreamDemuxerPropertyKey_PreferPreciseDurationAndTiming =
    "InputStream_Demuxer_Property_PreferPreciseDurationAndTiming";
const char *const kQJInputStreamReaderPropertyKey_DecodedMediaBufferDuration =
    "InputStream_Reader_Property_DecodedMediaBufferDuration";
const char *const kQJInputStreamReaderPropertyKey_DemuxedVideoBufferDuration =
    "InputStream_Reader_Property_DemuxedVideoBufferDuration";
