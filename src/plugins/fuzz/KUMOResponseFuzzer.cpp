// Feeds any bytes, as a router would send them, to the KUMO client's response
// reader until the connection ends: every response keeps the line, header and
// body limits, and the reader always reaches the end of the input and closes.
#include "plugins/RouterFivePlugIn/KUMOControl.h"

#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * 1024) return 0; // stays within one socket buffer
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) abort();
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(ends[1], data + written, size - written);
        if (n <= 0) abort();
        written += size_t(n);
    }
    ::close(ends[1]);
    KUMOControl control;
    control.AdoptSocket(ends[0]);
    std::vector<std::string> headers;
    std::string body;
    for (size_t responses = 0; control.Socket() >= 0; ++responses) {
        if (responses > size) abort(); // each response reads at least one byte or ends the connection
        const int status = control.ReadHTTPResponse(headers, body);
        if (status < 0 || status > 999) abort();
        if (headers.size() > KUMOControl::kMaxHeaderLines || body.size() > KUMOControl::kKeptBodyLength)
            abort();
        for (const std::string &line : headers)
            if (line.size() > KUMOControl::kMaxLineLength) abort();
    }
    return 0;
}
