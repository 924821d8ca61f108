// Feeds arbitrary websocket messages, cut into arbitrary pieces, to the
// assembly of ZeroMQ messages. Each record of the input is a flags byte (bit
// 0: the piece ends its websocket message), a length byte and that many
// bytes. The same messages fed whole must give the same verdicts and the
// same frames; a completed message keeps the frame and byte limits, and a
// violation is final.
#include "wsbridge/ZWSMessageAssembler.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
using Status = ZWSMessageAssembler::Status;
constexpr size_t kMaxFrames = 8;
constexpr size_t kMaxBytes = 64;

void checkLimits(const std::vector<std::string> &frames) {
    size_t bytes = 0;
    for (const std::string &frame : frames) bytes += frame.size();
    if (frames.empty() || frames.size() > kMaxFrames || bytes > kMaxBytes) abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZWSMessageAssembler chunked(kMaxFrames, kMaxBytes);
    ZWSMessageAssembler whole(kMaxFrames, kMaxBytes);
    std::string message;
    std::vector<std::string> chunkedFrames;
    Status chunkedStatus = Status::NeedMore;
    while (size >= 2) {
        const bool ends = data[0] & 1;
        const size_t length = std::min<size_t>(data[1], size - 2);
        const uint8_t *piece = data + 2;
        data += 2 + length;
        size -= 2 + length;
        message.append(reinterpret_cast<const char *>(piece), length);

        if (chunkedStatus != Status::Violation) chunkedStatus = chunked.addPiece(piece, length, ends);
        else if (chunked.addPiece(piece, length, ends) != Status::Violation) abort(); // a violation is final
        if (chunkedStatus == Status::Complete) {
            if (!ends) abort();
            chunkedFrames = chunked.takeFrames();
            checkLimits(chunkedFrames);
        }
        if (!ends) continue;

        const Status wholeStatus = whole.addPiece(reinterpret_cast<const uint8_t *>(message.data()), message.size(), true);
        message.clear();
        if (wholeStatus != chunkedStatus) abort();
        if (wholeStatus == Status::Violation) {
            if (!whole.violated() || !chunked.violated() || !chunked.takeFrames().empty()) abort();
            break;
        }
        if (wholeStatus == Status::Complete && whole.takeFrames() != chunkedFrames) abort();
        if (wholeStatus == Status::Complete) chunkedStatus = Status::NeedMore;
    }
    return 0;
}
