// Feeds arbitrary bytes to the reader of message-port records, as a client's
// requests or as a server's replies, in chunks of the size the first byte
// picks. The reader must never read past what it was given, every record it
// hands out must be one the other end could have sent, and a stream it found
// invalid stays invalid.
#include "platform/base/ZUVMessagePortRecord.h"

#include <algorithm>
#include <cstdlib>

using namespace zuv::messageport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    ++data;
    --size;
    const bool replies = options & 1;
    const size_t chunk = size_t(options >> 1) + 1;
    RecordReader reader(replies ? RecordReader::Kind::Reply : RecordReader::Kind::Request);
    size_t given = 0, taken = 0;
    bool invalid = false;
    while (given < size) {
        const size_t length = std::min(chunk, size - given);
        reader.append(data + given, length);
        given += length;
        Record record;
        RecordReader::Status status;
        while ((status = reader.next(record)) == RecordReader::Status::Complete) {
            if (invalid || record.bytes.size() > kMaxRecordLength) std::abort();
            if (replies && record.head != kReplyWithData && !(record.head == kReplyWithoutData && record.bytes.empty()))
                std::abort();
            taken += kRecordHeaderSize + record.bytes.size();
        }
        if (status == RecordReader::Status::Invalid) invalid = true;
        if (invalid != reader.isInvalid()) std::abort();
        if (!invalid && taken + reader.buffered() != given) std::abort();
    }
    return 0;
}
