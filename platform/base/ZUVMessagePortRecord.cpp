/*
 * Packs a message into two four-byte words and a payload, and cuts such records back out of a
 * stream that arrives in pieces of any size. append stores what came in; next is then called until
 * it answers something other than Complete. consumed_ marks where the unread bytes start, and
 * invalid_ is final: nothing resets it.
 */
#include "platform/base/ZUVMessagePortRecord.h"

#include <cstring>

namespace zuv::messageport {

namespace {

// Copied with memcpy because a header can start at any offset: after a record with 5 payload bytes
// the next one starts at 13.
template <typename T> T readWord(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T> void appendWord(std::vector<uint8_t> &out, T value) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

} // namespace

std::vector<uint8_t> encodeRecord(int32_t head, const uint8_t *bytes, size_t length) {
    std::vector<uint8_t> out;
    out.reserve(kRecordHeaderSize + length);
    appendWord(out, head);
    appendWord(out, uint32_t(length));
    if (length) out.insert(out.end(), bytes, bytes + length);
    return out;
}

void RecordReader::append(const uint8_t *bytes, size_t length) {
    if (invalid_ || !length) return;
    // Bytes already taken are dropped before the buffer grows again.
    if (consumed_ && consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > buffer_.size() / 2) {
        // Past the halfway mark fewer bytes move than are freed: with 60 of 100 taken, 40 move
        // down.
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(consumed_));
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + length);
}

RecordReader::Status RecordReader::next(Record &record) {
    if (invalid_) return Status::Invalid;
    const size_t available = buffered();
    if (available < kRecordHeaderSize) return Status::NeedMore;
    const uint8_t *start = buffer_.data() + consumed_;
    const auto head = readWord<int32_t>(start);
    const auto length = readWord<uint32_t>(start + 4);
    const bool badReply = kind_ == Kind::Reply &&
                          !(head == kReplyWithData || (head == kReplyWithoutData && length == 0));
    // Judged before the payload is waited for, so an oversized length is refused after 8 bytes
    // rather than buffered.
    if (length > kMaxRecordLength || badReply) {
        invalid_ = true;
        buffer_.clear();
        consumed_ = 0;
        return Status::Invalid;
    }
    // The subtraction cannot wrap, as a whole header is present. With 12 bytes buffered and length
    // 5, 4 < 5 leaves record and consumed_ untouched.
    if (available - kRecordHeaderSize < length) return Status::NeedMore;
    record.head = head;
    record.bytes.assign(start + kRecordHeaderSize, start + kRecordHeaderSize + length);
    consumed_ += kRecordHeaderSize + length;
    return Status::Complete;
}

} // namespace zuv::messageport
