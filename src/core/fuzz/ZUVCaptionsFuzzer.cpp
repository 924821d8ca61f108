// Feeds arbitrary bytes to the caption readers: the first byte picks the
// reader and its options, the rest is the input. Every reader must answer with
// a result code; none may read or write outside its buffers.
#include "ZUVCSClosedCaptions.h"
#include "ZUVCSMemoryStream.h"
#include "ZUVCoreServices.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// The data as a memory stream (the readers never write to it).
struct DataStream {
    ZUVCSMemoryStream memory;
    DataStream(const uint8_t *data, size_t size) {
        static const uint8_t none = 0;
        zuvCSMemoryStream_initWithBytes(&memory, size ? data : &none, size);
    }
    ~DataStream() { zuvCSStream_free(stream()); }
    ZUVCSStream *stream() { return &memory.m_genericStream; }
};

void fuzz291M(uint8_t options, const uint8_t *data, size_t size) {
    DataStream in(data, size);
    uint8_t buffer[300];
    uint32_t outSize = options & 0x40 ? 20 : sizeof buffer;
    zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(in.stream(), options & 3, (options >> 2) & 1,
                                                                       buffer, &outSize);
}

void fuzz436M(uint8_t options, const uint8_t *data, size_t size) {
    DataStream in(data, size);
    uint8_t buffer[300];
    uint32_t outSize = sizeof buffer;
    zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE436MStream(in.stream(), options & 1, buffer, &outSize);
}

void fuzzCDP(uint8_t options, const uint8_t *data, size_t size) {
    const int32_t atom = options & 1;
    uint8_t pairs[4];
    zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(data, uint32_t(size), atom, pairs, sizeof pairs);
    uint8_t ccData[300];
    uint32_t ccSize = options & 2 ? 8 : sizeof ccData;
    zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(data, uint32_t(size), atom, ccData, &ccSize);
    char text[ZUVCS_CEA608_DESCRIPTION_SIZE];
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) zuvCSClosedCaptions_decodeCEA608CCPair(data[i], data[i + 1], text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    zuvCS_initXPL();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    switch (selector % 3) {
    case 0: fuzz291M(selector >> 2, data, size); break;
    case 1: fuzz436M(selector >> 2, data, size); break;
    case 2: fuzzCDP(selector >> 2, data, size); break;
    }
    return 0;
}
