// Lists of audio buffers as audio devices, converters and decoders exchange
// them: a count, then per buffer its number of interleaved channels, its byte
// size and its data. A list is made once with room for its entries (and,
// when asked, their bytes) and reused; the byte sizes say how much each
// buffer holds or may take.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVAudioBufferListEntry {
    uint32_t numberChannels;
    uint32_t dataByteSize;
    void *data;
} ZUVAudioBufferListEntry;

typedef struct ZUVAudioBufferList {
    uint32_t numberBuffers;
    ZUVAudioBufferListEntry buffers[]; // numberBuffers entries
} ZUVAudioBufferList;

// A list of count entries of one channel each. With bytesPerBuffer above 0
// every entry gets that many zeroed bytes, kept in the list's own allocation;
// otherwise the entries have no data and size 0. Null when memory runs out.
ZUV_EXPORT ZUVAudioBufferList *ZUVAudioBufferListCreate(uint32_t count, uint32_t bytesPerBuffer);
ZUV_EXPORT void ZUVAudioBufferListFree(ZUVAudioBufferList *list);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
#include <memory>

static_assert(sizeof(ZUVAudioBufferListEntry) == 16 && offsetof(ZUVAudioBufferListEntry, data) == 8,
              "an entry is 16 bytes");
static_assert(offsetof(ZUVAudioBufferList, buffers) == 8, "the entries follow the count at offset 8");

namespace zuv::media {
struct AudioBufferListDeleter {
    void operator()(ZUVAudioBufferList *list) const { ZUVAudioBufferListFree(list); }
};
using AudioBufferListPtr = std::unique_ptr<ZUVAudioBufferList, AudioBufferListDeleter>;

inline AudioBufferListPtr makeAudioBufferList(uint32_t count, uint32_t bytesPerBuffer = 0) {
    return AudioBufferListPtr(ZUVAudioBufferListCreate(count, bytesPerBuffer));
}
} // namespace zuv::media
#endif
