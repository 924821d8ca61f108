// Feeds any bytes, as a web service would answer them, to the HTTP bundle's
// response reader, cut into reads of sizes the input itself chooses: every
// response keeps the line, field and body limits, and the reader reaches the
// end of the input.
#include "plugins/HTTP/HTTPPlugIn.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    // the first two bytes seed the read sizes; the rest is the connection's bytes
    uint32_t seed = uint32_t(data[0]) << 8 | data[1];
    const uint8_t *bytes = data + 2;
    const size_t length = size - 2;
    size_t at = 0;
    zuv::HTTPResponseReader reader(
        [&](char *buffer, size_t want) -> ssize_t {
            if (at == length) return 0;
            seed = seed * 1103515245u + 12345u;
            size_t n = 1 + (seed >> 16) % 64;
            if (n > want) n = want;
            if (n > length - at) n = length - at;
            std::memcpy(buffer, bytes + at, n);
            at += n;
            return ssize_t(n);
        },
        HTTPClientLimits());
    const zuv::HTTPResponseLimits limits = HTTPClientLimits();
    for (size_t responses = 0;; ++responses) {
        if (responses > length + 1) abort(); // each response reads a byte or ends the input
        zuv::HTTPResponse response;
        const auto r = reader.ReadResponse(response);
        if (response.m_body.size() > limits.m_keptBodyLength || response.m_lines.size() > limits.m_maxHeaderLines)
            abort();
        size_t fieldBytes = 0;
        for (const std::string &line : response.m_lines) {
            if (line.size() > limits.m_maxLineLength) abort();
            fieldBytes += line.size() + 2;
        }
        if (fieldBytes > limits.m_maxHeaderBytes) abort();
        if (response.m_status < 0 || response.m_status > 999) abort();
        if (r != zuv::HTTPResponseReader::Read::Done) break;
    }
    return 0;
}
