// An HTTP/1.1 request header assembled from the bytes of a connection as they
// arrive. Only the header is read: the request line and the header fields up
// to the empty line. Bytes that cannot begin a request, or a header still
// incomplete after kMaximumHeaderLength bytes, make the message invalid.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class ZUV_EXPORT HTTPRequestMessage {
  public:
    static constexpr size_t kMaximumHeaderLength = 64 * 1024;

    // Appends bytes; false when the message is not (or no longer can be) an
    // HTTP request header. Bytes after a complete header are ignored.
    bool appendBytes(const char *bytes, size_t length);
    bool isHeaderComplete() const { return complete_; }

    // Valid once the header is complete.
    const std::string &method() const { return method_; }
    // The request target of the request line ("/panel/index.html").
    const std::string &url() const { return url_; }
    const std::string &version() const { return version_; }
    // Field names as sent; values without surrounding white space.
    const std::vector<std::pair<std::string, std::string>> &headerFields() const { return fields_; }

  private:
    bool parseRequestLine(std::string_view line, bool lineComplete);
    bool parseFieldLine(std::string_view line);

    std::string pending_; // the header bytes not yet taken apart into lines
    size_t received_ = 0; // header bytes so far
    bool sawRequestLine_ = false;
    bool complete_ = false;
    bool invalid_ = false;
    std::string method_, url_, version_;
    std::vector<std::pair<std::string, std::string>> fields_;
};
