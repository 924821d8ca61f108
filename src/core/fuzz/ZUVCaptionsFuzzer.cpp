// Feeds arbitrary bytes to the caption readers: the first byte picks the
// reader and its options, the rest is the input. Every reader must answer with
// a result code; none may read or write outside its buffers.
#include "core/cs/ZUVCSClosedCaptionsStream.h"
#include "core/cs/ZUVCSMemoryStream.h"
#include "core/cs/ZUVCoreServices.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// The data as a memory stream (the readers never write to it).
struct DataStream {
    ZUVCSMemoryStream memory;
    DataStream(const uint8_t *data, size_t size) {
        static const uint8_t none = 0;
        // An empty input gets the address of a static byte, so the stream starts from a valid
        // pointer even with size 0.
        zuvCSMemoryStream_initWithBytes(&memory, size ? data : &none, size);
    }
    ~DataStream() { zuvCSStream_free(stream()); }
    ZUVCSStream *stream() { return &memory.m_genericStream; }
};

void fuzz291M(uint8_t options, const uint8_t *data, size_t size) {
    DataStream in(data, size);
    uint8_t buffer[300];
    // Bit 3 announces only 20 bytes of room, to reach the paths for a buffer that is too small.
    // Options 13 (binary 01101) pass 1 for the low two bits, 1 for bit 2, and the size 20.
    uint32_t outSize = options & 8 ? 20 : sizeof buffer;
    zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE291MStream(in.stream(), options & 3,
                                                                       (options >> 2) & 1, buffer, &outSize);
}

void fuzz436M(uint8_t options, const uint8_t *data, size_t size) {
    DataStream in(data, size);
    uint8_t buffer[300];
    uint32_t outSize = sizeof buffer;
    zuvCSClosedCaptions_extractSMPTE334CDP708PacketFromSMPTE436MStream(in.stream(), options & 1, buffer,
                                                                       &outSize);
}

void fuzzCDP(uint8_t options, const uint8_t *data, size_t size) {
    const int32_t atom = options & 1;
    uint8_t pairs[4];
    zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(data, uint32_t(size), atom, pairs,
                                                                   sizeof pairs);
    uint8_t ccData[300];
    // Bit 1 shrinks the announced room to 8 bytes, while bit 0 sets the atom argument of both
    // calls.
    uint32_t ccSize = options & 2 ? 8 : sizeof ccData;
    zuvCSClosedCaptions_convertSMPTE334CDP708PacketToCEA708DPacket(data, uint32_t(size), atom, ccData,
                                                                   &ccSize);
    char text[ZUVCS_CEA608_DESCRIPTION_SIZE];
    // Testing i + 1 keeps the second byte of a pair inside the data: 5 bytes give the pairs at 0
    // and 2, and the last byte is dropped. At most 32 pairs are decoded.
    for (size_t i = 0; i + 1 < size && i < 64; i += 2)
        zuvCSClosedCaptions_decodeCEA608CCPair(data[i], data[i + 1], text);
}

// Reads a caption file, asks for captions in rising order and writes what it
// found to an MCC file in memory.
void fuzzCaptionFile(bool mcc, uint8_t options, const uint8_t *data, size_t size) {
    DataStream in(data, size);
    ZUVCSClosedCaptionsStream captions;
    // Both formats share this set-up and the matching free at the end; only the header, read and
    // reset calls differ.
    zuvCSClosedCaptionsMCCStream_init(&captions, in.stream(), 1, 0);
    ZUVErr err = mcc ? zuvCSClosedCaptionsMCCStream_readHeader(&captions)
                     : zuvCSClosedCaptionsSCCStream_readHeader(&captions);
    if (ZUV_FAILED(err)) return;
    ZUVCSMemoryStream memory;
    zuvCSMemoryStream_init(&memory, 256, 256);
    ZUVCSClosedCaptionsStream out;
    zuvCSClosedCaptionsMCCStream_init(&out, &memory.m_genericStream, 0, 1);
    out.m_version = 2;
    // The step is 1 to 8 frames, so the loop always ends: with options 2 it asks for frames 0, 3,
    // 6 up to 297, 100 requests in all.
    for (uint32_t frames = 0, step = (options & 7) + 1; frames < 300; frames += step) {
        // A fresh copy for each round, as the reader gets its address and the loop counter must
        // not change with it.
        ZUVCSTimecodeValue asked = frames;
        ZUVCSClosedCaptionsCaption found;
        err = mcc ? zuvCSClosedCaptionsMCCStream_readCaptionForTimecode(&captions, &asked, &found)
                  : zuvCSClosedCaptionsSCCStream_readCaptionForTimecode(&captions, &asked, &found);
        // The end of the data stops the loop, whereas another failure only skips this timecode.
        // This test has to come first, or the general one could take the code and keep asking.
        if (err == ZUVPLUGIN_NOT_ENOUGH_DATA_ERR) break;
        if (ZUV_FAILED(err)) continue;
        uint8_t cdp[300];
        uint32_t cdpSize = sizeof cdp;
        if (mcc)
            zuvCSClosedCaptionsMCCStream_extractSMPTE334CDP708PacketFromCaption(&captions, &found,
                                                                                options & 8, cdp, &cdpSize);
        zuvCSClosedCaptionsMCCStream_writeCaption(&out, &found);
    }
    // Resets only after all reading and writing, so the frees below also run on a stream that has
    // just been reset.
    if (options & 0x10) {
        if (mcc)
            zuvCSClosedCaptionsMCCStream_reset(&captions);
        else
            zuvCSClosedCaptionsSCCStream_reset(&captions);
    }
    zuvCSClosedCaptionsMCCStream_free(&out);
    // The input stream in is still alive here, as its destructor runs when the function returns.
    zuvCSClosedCaptionsMCCStream_free(&captions);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    zuvCS_initXPL();
    // Caption files are read at a drop-frame rate: its dropped labels are the tricky ones.
    zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    // The low three bits choose the reader and the upper five are its options, 0 to 31. For
    // example 0x2B gives reader 3 with options 5, an MCC file read in steps of 6 frames. Readers 5
    // to 7 do not exist, and such inputs are ignored.
    const uint8_t selector = data[0];
    ++data;
    --size;
    const uint8_t options = selector >> 3;
    switch (selector & 7) {
    case 0:
        fuzz291M(options, data, size);
        break;
    case 1:
        fuzz436M(options, data, size);
        break;
    case 2:
        fuzzCDP(options, data, size);
        break;
    case 3:
        fuzzCaptionFile(true, options, data, size);
        break;
    case 4:
        fuzzCaptionFile(false, options, data, size);
        break;
    }
    return 0;
}
