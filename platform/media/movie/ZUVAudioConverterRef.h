// The audio converter: turns blocks of linear PCM from one stream description
// into another of the same sample rate and channel count, sample by sample.
// It takes signed 16-bit, 24-bit held high in 32-bit words, 32-bit and 32-bit
// float samples in the host's byte order, interleaved (one buffer) or not
// (one buffer per channel); a converter between any other formats cannot be
// made. Backed by libswresample. Statuses are 0 for success or one of the
// codes below. A converter is used by one thread at a time.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/base/zuv_export.h"

#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVAudioConverterObject *ZUVAudioConverterRef;

enum : int32_t {
    ZUVAudioConverterErr_ParamError = -50,                     // a missing argument
    ZUVAudioConverterErr_FormatNotSupported = 0x666D743F,      // 'fmt?'
    ZUVAudioConverterErr_InvalidInputSize = 0x696E737A,        // 'insz': the input holds fewer samples
    ZUVAudioConverterErr_InvalidOutputSize = 0x6F74737A,       // 'otsz': the output takes fewer samples
    ZUVAudioConverterErr_UnspecifiedError = 0x77686174,        // 'what'
};

// A converter from source to destination in *outConverter, or a status and null.
ZUV_EXPORT int32_t ZUVAudioConverterNew(const ZUVAudioStreamDescription *source,
                                        const ZUVAudioStreamDescription *destination,
                                        ZUVAudioConverterRef *outConverter);
// Converts numberPCMFrames sample frames from the input list into the output
// list, whose buffers must take them; each output buffer's byte size is set to
// the bytes written. On failure nothing is written.
ZUV_EXPORT int32_t ZUVAudioConverterConvertComplexBuffer(ZUVAudioConverterRef converter, uint32_t numberPCMFrames,
                                                         const ZUVAudioBufferList *input,
                                                         ZUVAudioBufferList *output);
ZUV_EXPORT int32_t ZUVAudioConverterDispose(ZUVAudioConverterRef converter);

ZUV_EXTERN_C_END
