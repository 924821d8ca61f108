// Feeds arbitrary bytes to the reader of decoder replies as one child's data
// pipe: the first byte chooses whether pictures are asked for, the rest is
// read as frame records and prepare replies until the reader refuses.
#include "preview/ZUVRemoteDecoderRecordReader.h"

#include <cstring>

namespace {
struct Bytes {
    const uint8_t *data;
    size_t left;
};

bool readBytes(void *context, void *buffer, size_t length) {
    auto *bytes = static_cast<Bytes *>(context);
    if (length > bytes->left) return false;
    std::memcpy(buffer, bytes->data, length);
    bytes->data += length;
    bytes->left -= length;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    Bytes bytes{data + 1, size - 1};
    ZUVRemoteDecoderRecordReader reader(readBytes, &bytes);
    ZUVRemoteDecoderRecordReader::Frame frame;
    for (int exchange = 0; exchange < 64; ++exchange) {
        bool ok;
        if (mode & 2 && exchange == 0) {
            uint8_t status;
            ok = reader.readPrepareReply(status);
        } else {
            ok = reader.readFrame(frame, mode & 1);
        }
        if (!ok) break;
        // What the reader accepted keeps to the header it read.
        if (frame.hasPicture &&
            frame.picture.size() != size_t(reader.header().frameHeight) * size_t(reader.header().bytesPerRow))
            __builtin_trap();
        if (frame.hasCaptions && (frame.captions.dataSize < 0 || frame.captions.dataSize > 256)) __builtin_trap();
        for (const auto &channel : frame.audio)
            if (channel.size() != frame.audioBytesPerChannel) __builtin_trap();
    }
    return 0;
}
