#include "plugins/common/http/ZUVHTTPResponseReader.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace zuv {

namespace {

constexpr size_t kReadSize = 64 * 1024;

// The value of a field named name (any case), blanks around it dropped; false for another field.
bool fieldValue(const std::string &line, const char *name, std::string &value) {
    const size_t length = std::strlen(name);
    if (line.size() <= length || line[length] != ':' || ::strncasecmp(line.c_str(), name, length) != 0)
        return false;
    size_t begin = length + 1, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    value = line.substr(begin, end - begin);
    return true;
}

bool containsToken(const std::string &value, const char *token) {
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(token) != std::string::npos;
}

// "HTTP/1.x nnn ..." gives nnn; anything else 0.
int parseStatus(const std::string &line) {
    if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[8] != ' ') return 0;
    if (line.size() > 12 && line[12] != ' ') return 0;
    int status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

} // namespace

bool parseHTTPNumber(const char *text, int base, uint64_t limit, uint64_t *out) {
    while (*text == ' ' || *text == '\t')
        ++text;
    uint64_t value = 0;
    int digits = 0;
    for (;; ++text, ++digits) {
        int d;
        const char c = *text;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (value > (limit - uint64_t(d)) / uint64_t(base)) return false;
        value = value * uint64_t(base) + uint64_t(d);
    }
    if (digits == 0) return false;
    *out = value;
    return true;
}

bool HTTPResponseReader::Fill(size_t want) {
    m_buffer.erase(0, m_position); // what was consumed goes
    m_position = 0;
    const size_t size = std::min(std::max<size_t>(want, 1), kReadSize);
    const size_t at = m_buffer.size();
    m_buffer.resize(at + size);
    const ssize_t n = m_source(m_buffer.data() + at, size);
    m_buffer.resize(at + (n > 0 ? std::min(size_t(n), size) : 0));
    return n > 0;
}

bool HTTPResponseReader::ReadLine(std::string &line) {
    line.clear();
    for (;;) {
        while (m_position < m_buffer.size()) {
            const char c = m_buffer[m_position++];
            if (c == '\n') return true;
            if (c == '\r') continue;
            if (line.size() >= m_limits.m_maxLineLength) return false;
            line.push_back(c);
        }
        if (!Fill(kReadSize)) return false;
    }
}

void HTTPResponseReader::Keep(HTTPResponse &response, const char *data, size_t size) const {
    const size_t room =
        m_limits.m_keptBodyLength > response.m_body.size() ? m_limits.m_keptBodyLength - response.m_body.size() : 0;
    response.m_body.append(data, std::min(size, room));
}

HTTPResponseReader::Read HTTPResponseReader::ReadLengthBody(uint64_t length, HTTPResponse &response) {
    while (length > 0) {
        if (m_position == m_buffer.size() && !Fill(size_t(std::min<uint64_t>(length, kReadSize)))) return Read::End;
        const size_t n = size_t(std::min<uint64_t>(length, m_buffer.size() - m_position));
        Keep(response, m_buffer.data() + m_position, n);
        m_position += n;
        length -= n;
    }
    return Read::Done;
}

HTTPResponseReader::Read HTTPResponseReader::ReadChunkedBody(HTTPResponse &response) {
    std::string line;
    uint64_t total = 0;
    for (;;) {
        if (!ReadLine(line)) return line.size() >= m_limits.m_maxLineLength ? Read::Failed : Read::End;
        uint64_t size = 0;
        if (!parseHTTPNumber(line.c_str(), 16, m_limits.m_maxBodyLength, &size)) return Read::Failed;
        if (size == 0) break;
        total += size;
        if (total > m_limits.m_maxBodyLength) return Read::Failed;
        if (const Read r = ReadLengthBody(size, response); r != Read::Done) return r;
        if (!ReadLine(line)) return Read::End; // the line end after the chunk's data
        if (!line.empty()) return Read::Failed;
    }
    // trailer lines up to the empty line that ends the message
    for (size_t trailers = 0;; ++trailers) {
        if (trailers > m_limits.m_maxHeaderLines) return Read::Failed;
        if (!ReadLine(line)) return line.size() >= m_limits.m_maxLineLength ? Read::Failed : Read::End;
        if (line.empty()) return Read::Done;
    }
}

HTTPResponseReader::Read HTTPResponseReader::ReadUntilEnd(HTTPResponse &response) {
    uint64_t total = 0;
    for (;;) {
        if (m_position == m_buffer.size() && !Fill(kReadSize)) return Read::Done;
        const size_t n = m_buffer.size() - m_position;
        total += n;
        if (total > m_limits.m_maxBodyLength) return Read::Failed;
        Keep(response, m_buffer.data() + m_position, n);
        m_position += n;
    }
}

HTTPResponseReader::Read HTTPResponseReader::ReadHead(HTTPResponse &response, bool &chunked, bool &hasLength,
                                                      uint64_t &length) {
    response = HTTPResponse{};
    chunked = hasLength = false;
    length = 0;
    std::string line, value;
    size_t bytes = 0;
    for (size_t lines = 0;; ++lines) {
        if (lines > m_limits.m_maxHeaderLines) return Read::Failed;
        if (!ReadLine(line)) return line.size() >= m_limits.m_maxLineLength ? Read::Failed : Read::End;
        if (line.empty()) {
            if (response.m_lines.empty()) continue; // a line end left over before the status line
            return Read::Done;
        }
        bytes += line.size() + 2;
        if (bytes > m_limits.m_maxHeaderBytes) return Read::Failed;
        if (response.m_lines.empty()) response.m_status = parseStatus(line);
        else if (fieldValue(line, "Content-Length", value)) {
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                !parseHTTPNumber(value.c_str(), 10, m_limits.m_maxBodyLength, &length))
                return Read::Failed;
            hasLength = true;
        } else if (fieldValue(line, "Transfer-Encoding", value) && containsToken(value, "chunked"))
            chunked = true;
        else if (fieldValue(line, "Connection", value) && containsToken(value, "close"))
            response.m_close = true;
        response.m_lines.push_back(line);
    }
}

HTTPResponseReader::Read HTTPResponseReader::ReadResponse(HTTPResponse &response) {
    for (;;) {
        bool chunked = false, hasLength = false;
        uint64_t length = 0;
        if (const Read r = ReadHead(response, chunked, hasLength, length); r != Read::Done) return r;
        const int status = response.m_status;
        if (m_limits.m_skipInterim && status >= 100 && status < 200) continue;
        Read r = Read::Done;
        const bool noBody = status == 204 || status == 304 || (status >= 100 && status < 200);
        if (chunked)
            r = ReadChunkedBody(response);
        else if (hasLength)
            r = ReadLengthBody(length, response);
        else if (m_limits.m_bodyUntilClose && !noBody) {
            r = ReadUntilEnd(response);
            response.m_close = true;
        }
        response.m_complete = r == Read::Done;
        return r;
    }
}

} // namespace zuv
