// The one reader of HTTP/1.1 responses the network plug-ins share: a status
// line, fields, and a body framed by Content-Length, chunked coding or the end
// of the connection. Every byte comes from outside and is checked: a line, the
// number of lines, the bytes of the fields and the body each have a limit, and
// a response crossing one fails whole.
//
// The reader pulls bytes from a source it is given and keeps what it read past
// one response for the next, so it lives as long as its connection; Reset()
// forgets those bytes when the connection is opened again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zuv {

struct HTTPResponseLimits {
    size_t m_maxLineLength = 8 * 1024;
    size_t m_maxHeaderLines = 100;             // the status line among them
    size_t m_maxHeaderBytes = SIZE_MAX;        // status line and fields together
    uint64_t m_maxBodyLength = 64ull * 1024 * 1024;
    size_t m_keptBodyLength = SIZE_MAX;        // bytes of the body kept; the rest is read and dropped
    bool m_bodyUntilClose = false;             // no length and no chunks: the body runs to the end
    bool m_skipInterim = false;                // 1xx answers are read and passed over
};

struct HTTPResponse {
    int m_status = 0;                  // 0 when the status line is no "HTTP/1.x nnn"
    std::vector<std::string> m_lines;  // status line and fields, without line ends
    std::string m_body;
    bool m_close = false;              // the peer said "Connection: close"
    bool m_complete = false;           // the body arrived whole as framed
};

class HTTPResponseReader {
  public:
    enum class Read { Done, End, Failed };
    // Fills buffer with up to size bytes: the count read, 0 at the end, < 0 for an error.
    using Source = std::function<ssize_t(char *buffer, size_t size)>;

    HTTPResponseReader(Source source, HTTPResponseLimits limits) : m_source(std::move(source)), m_limits(limits) {}

    // Done: a response was read whole. End: the connection ended first (what
    // arrived is in response; m_complete tells whether the body was whole).
    // Failed: a limit was crossed or the framing is malformed.
    Read ReadResponse(HTTPResponse &response);
    // One line without its CR LF; false at the end of the input or for a line over the limit
    // (then line holds m_maxLineLength bytes).
    bool ReadLine(std::string &line);
    void Reset() { m_buffer.clear(); m_position = 0; }

    const HTTPResponseLimits &Limits() const { return m_limits; }

  private:
    bool Fill(size_t want);
    Read ReadHead(HTTPResponse &response, bool &chunked, bool &hasLength, uint64_t &length);
    Read ReadLengthBody(uint64_t length, HTTPResponse &response);
    Read ReadChunkedBody(HTTPResponse &response);
    Read ReadUntilEnd(HTTPResponse &response);
    void Keep(HTTPResponse &response, const char *data, size_t size) const;

    Source m_source;
    HTTPResponseLimits m_limits;
    std::string m_buffer;
    size_t m_position = 0;
};

// A number at the start of text after blanks, in base 10 or 16; false for none, a sign,
// or a value over limit.
bool parseHTTPNumber(const char *text, int base, uint64_t limit, uint64_t *out);

} // namespace zuv
