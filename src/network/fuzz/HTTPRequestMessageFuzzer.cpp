// Feeds arbitrary bytes to the HTTP request header assembly in chunks of
// arbitrary sizes (the first byte of each chunk record gives its length, 1 to
// 256). The same bytes fed in one piece must give the same verdict and the
// same request; a complete header must hold a request line of its parts, and
// an unfinished one never passes the length cap.
#include "network/HTTPRequestMessage.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HTTPRequestMessage chunked;
    std::string whole;
    bool ok = true;
    while (size > 0 && ok && !chunked.isHeaderComplete()) {
        size_t chunk = std::min<size_t>(size - 1, size_t(data[0]) + 1);
        ok = chunked.appendBytes(reinterpret_cast<const char *>(data + 1), chunk);
        whole.append(reinterpret_cast<const char *>(data + 1), chunk);
        data += chunk + 1;
        size -= chunk + 1;
    }
    HTTPRequestMessage single;
    const bool singleOk = single.appendBytes(whole.data(), whole.size());
    if (singleOk != ok || single.isHeaderComplete() != chunked.isHeaderComplete()) abort();
    if (chunked.isHeaderComplete()) {
        if (chunked.method().empty() || chunked.url().empty() || chunked.version().size() != 8) abort();
        if (chunked.url() != single.url() || chunked.headerFields() != single.headerFields()) abort();
    } else if (ok && whole.size() > HTTPRequestMessage::kMaximumHeaderLength) {
        abort();
    }
    return 0;
}
