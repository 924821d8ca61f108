/*
 * Pieces gather in frames_ across calls until the last frame's final piece completes the message;
 * takeFrames then hands it out and resets the state. A violation drops the frames and is
 * permanent.
 */
#include "wsbridge/ZWSMessageAssembler.h"

#include <utility>

ZWSMessageAssembler::ZWSMessageAssembler(size_t maxFrames, size_t maxBytes)
    : maxFrames_(maxFrames), maxBytes_(maxBytes) {}

ZWSMessageAssembler::Status ZWSMessageAssembler::fail() {
    violated_ = true;
    frames_.clear();
    frames_.shrink_to_fit();
    return Status::Violation;
}

ZWSMessageAssembler::Status ZWSMessageAssembler::addPiece(const uint8_t *data, size_t size, bool ends) {
    // A piece added between Complete and takeFrames is itself a violation.
    if (violated_ || complete_) return fail();
    if (!inWebsocketMessage_) {
        if (frames_.size() >= maxFrames_) return fail();
        frames_.emplace_back();
        inWebsocketMessage_ = true;
        haveLeadByte_ = false;
    }
    if (size > 0 && !haveLeadByte_) {
        if (data[0] > 1) return fail();
        more_ = data[0] == 1;
        haveLeadByte_ = true;
        ++data;
        --size;
    }
    // bytes_ never exceeds maxBytes_, so the subtraction cannot wrap, as a sum could. With a limit
    // of 10 and 8 held, 3 more fail.
    if (size > maxBytes_ - bytes_) return fail();
    if (size > 0) frames_.back().append(reinterpret_cast<const char *>(data), size);
    bytes_ += size;
    if (!ends) return Status::NeedMore;
    inWebsocketMessage_ = false;
    // Checked only at the end, because empty pieces may precede the lead byte.
    if (!haveLeadByte_) return fail(); // an empty websocket message
    if (more_) return Status::NeedMore;
    complete_ = true;
    return Status::Complete;
}

std::vector<std::string> ZWSMessageAssembler::takeFrames() {
    if (!complete_) return {};
    std::vector<std::string> frames = std::exchange(frames_, {});
    bytes_ = 0;
    complete_ = false;
    return frames;
}
