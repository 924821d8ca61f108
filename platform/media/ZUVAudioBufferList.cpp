/*
 * Makes and frees a buffer list whose entries and sample bytes share one allocation, so a single
 * free() releases it all.
 */
#include "platform/media/ZUVAudioBufferList.h"

#include <cstdlib>
#include <cstring>

ZUVAudioBufferList *ZUVAudioBufferListCreate(uint32_t count, uint32_t bytesPerBuffer) {
    const size_t header = sizeof(ZUVAudioBufferList) + size_t(count) * sizeof(ZUVAudioBufferListEntry);
    const size_t dataBytes = size_t(count) * bytesPerBuffer;
    auto *list = static_cast<ZUVAudioBufferList *>(std::calloc(1, header + dataBytes));
    if (!list) return nullptr;
    list->numberBuffers = count;
    // The bytes follow the entries: 2 buffers of 512 give a header of 8 + 2 * 16 = 40, with data
    // at offsets 40 and 552.
    auto *data = reinterpret_cast<uint8_t *>(list) + header;
    for (uint32_t i = 0; i < count; ++i) {
        list->buffers[i].numberChannels = 1;
        list->buffers[i].dataByteSize = bytesPerBuffer;
        list->buffers[i].data = bytesPerBuffer ? data + size_t(i) * bytesPerBuffer : nullptr;
    }
    return list;
}

void ZUVAudioBufferListFree(ZUVAudioBufferList *list) {
    std::free(list);
}
