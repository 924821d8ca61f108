// The records on a message port's connection (ZUVMessagePort.h).
//
// A client sends requests {message id (int32), length (uint32), bytes}; the
// server answers each with a reply {status (int32), length (uint32), bytes},
// in the order the requests came. Both ends run on one machine, so the words
// are in its byte order. Status 0 carries reply data (possibly empty),
// status 1 says there is none (length 0).
//
// Records come from another process and are not trusted: a length over
// kMaxRecordLength, a reply status other than the two, or a reply without data
// that has a length make the stream invalid, and so does a stream that ends
// inside a record. The reader never looks past the bytes it was given.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv::messageport {

constexpr uint32_t kMaxRecordLength = 16u * 1024 * 1024;
constexpr size_t kRecordHeaderSize = 8;

enum ReplyStatus : int32_t {
    kReplyWithData = 0,
    kReplyWithoutData = 1,
};

// One record: the message id of a request or the status of a reply, and its bytes.
struct Record {
    int32_t head = 0;
    std::vector<uint8_t> bytes;
};

// The record as it goes on the wire; length must not exceed kMaxRecordLength.
ZUV_EXPORT std::vector<uint8_t> encodeRecord(int32_t head, const uint8_t *bytes, size_t length);

// Cuts a received byte stream into records.
class ZUV_EXPORT RecordReader {
  public:
    enum class Kind { Request, Reply };
    enum class Status { NeedMore, Complete, Invalid };

    explicit RecordReader(Kind kind) : kind_(kind) {}

    // Adds received bytes (ignored once the stream is invalid).
    void append(const uint8_t *bytes, size_t length);
    // Takes the next complete record out of the bytes received so far.
    Status next(Record &record);
    // True when no part of a record is waiting: the stream may end here.
    bool atBoundary() const { return !invalid_ && buffered() == 0; }
    bool isInvalid() const { return invalid_; }
    // Bytes received and not yet taken as records.
    size_t buffered() const { return buffer_.size() - consumed_; }

  private:
    Kind kind_;
    std::vector<uint8_t> buffer_;
    size_t consumed_ = 0;
    bool invalid_ = false;
};

} // namespace zuv::messageport
