// Feeds arbitrary bytes to the channel stream's read path in chunks of
// arbitrary sizes: the first byte of each chunk record gives its length (1 to
// 256), the bytes after it are the received data. Complete items must obey the
// wire format (messages non-empty UTF-8 without zero bytes, blocks within the
// limit), heartbeats must split without fault, and nothing may read or write
// outside its buffers.
#include "network/ZUVNetworkFraming.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVString.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kLimit = 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZUVNetworkFraming framing(kLimit);
    ZUVNetworkFraming::Item item;
    size_t fed = 0, delivered = 0;
    while (size > 0 && !framing.overflowed()) {
        size_t chunk = std::min<size_t>(size - 1, size_t(data[0]) + 1);
        framing.append(data + 1, chunk);
        fed += chunk;
        data += chunk + 1;
        size -= chunk + 1;
        while (framing.next(item)) {
            if (item.isBlock) {
                if (item.data.empty() || item.data.size() > kLimit) abort();
                delivered += item.data.size();
                continue;
            }
            if (item.text.empty() || std::memchr(item.text.data(), 0, item.text.size()) ||
                !ZUVStringIsValidUTF8(item.text.data(), item.text.size()))
                abort();
            delivered += item.text.size() + 1;
            if (item.text.starts_with("heartbeat ")) {
                ZUVProjectTimecode timecode;
                std::optional<std::string> extended;
                ZUVNetworkStream::parseHeartbeat(item.text, timecode, extended);
                if (extended && extended->size() >= item.text.size()) abort();
            }
        }
    }
    if (delivered + framing.bufferedBytes() > fed) abort();
    return 0;
}
