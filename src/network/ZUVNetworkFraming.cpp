/*
 * Cuts received bytes into messages and blocks. append() adds at the back of one buffer, next()
 * takes an item from the front, and consume() moves start_ past it. An accepted announcement sets
 * blockPending_; until that many bytes have arrived, next() does not search for a zero byte,
 * because block data may contain zeros. Once overflowed_ is set, append() and next() do nothing
 * more. Nothing here locks, so the owner must not call in from two threads at once.
 */
#include "network/ZUVNetworkFraming.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVString.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kBinaryPrefix = "!bin! ";
constexpr size_t kLogCut = 256;

// Leading decimal digits as a number, 0 when there are none; saturates at max.
size_t leadingNumber(std::string_view text, size_t max) {
    size_t i = 0, value = 0;
    if (!text.empty() && (text[0] == '+')) i = 1;
    if (!text.empty() && text[0] == '-') return 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + size_t(text[i] - '0');
        // Tested after every digit, so the value is at most max before the next multiplication and
        // cannot wrap as long as ten times max fits in size_t.
        if (value > max) return max;
    }
    return value;
}

} // namespace

void ZUVNetworkFraming::append(const uint8_t *bytes, size_t length) {
    if (overflowed_ || length == 0) return;
    // Consumed bytes are dropped from the front once they are the larger part.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        // With 100 of 180 bytes consumed, the 80 left move to the front; waiting for half keeps
        // the moving cheap compared with the bytes taken in.
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + length);
}

void ZUVNetworkFraming::consume(size_t count) {
    start_ += count;
    // scanned_ counts from start_, so it means nothing once start_ has moved.
    scanned_ = 0;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
}

std::string ZUVNetworkFraming::loggableText(const std::string &text, bool *cut) {
    std::string shown = text;
    // A login digest is as good as the password: never in the log.
    if (shown.starts_with("password ")) shown = "password ********";
    // Cut after 256 characters (UTF-8 sequences are kept whole).
    size_t characters = 0, i = 0;
    while (i < shown.size() && characters < kLogCut) {
        ++i;
        while (i < shown.size() && (uint8_t(shown[i]) & 0xC0) == 0x80) ++i;
        ++characters;
    }
    if (cut) *cut = i < shown.size();
    shown.resize(i);
    return shown;
}

bool ZUVNetworkFraming::takeBlock(Item &item, uint32_t logMask) {
    // blockPending_ stays set, so the next call resumes waiting for the same block.
    if (bufferedBytes() < blockPending_) return false;
    if (logMask & 0x01)
        ZUVCSLog("Received for %u binary data bytes, incoming buffer length %u", unsigned(blockPending_),
                 unsigned(bufferedBytes()));
    item.isBlock = true;
    item.text.clear();
    item.data.assign(buffer_.begin() + std::ptrdiff_t(start_), buffer_.begin() + std::ptrdiff_t(start_ + blockPending_));
    item.contentType = std::move(blockType_);
    consume(blockPending_);
    blockPending_ = 0;
    blockType_.clear();
    return true;
}

bool ZUVNetworkFraming::next(Item &item, uint32_t logMask) {
    if (overflowed_) return false;
    if (blockPending_) return takeBlock(item, logMask);
    for (;;) {
        const uint8_t *begin = buffer_.data() + start_;
        const size_t available = bufferedBytes();
        const void *zero = available > scanned_ ? std::memchr(begin + scanned_, 0, available - scanned_) : nullptr;
        if (!zero) {
            scanned_ = available;
            if (available > maximumLength_) overflowed_ = true;
            return false;
        }
        const size_t length = size_t(static_cast<const uint8_t *>(zero) - begin);
        std::string text(reinterpret_cast<const char *>(begin), length);
        consume(length + 1);
        // The message is already consumed, so skipping it goes on with the one behind it.
        if (text.empty() || !ZUVStringIsValidUTF8(text.data(), text.size())) continue;
        if (logMask & 0x01) {
            bool cut = false;
            std::string shown = loggableText(text, &cut);
            if (cut) ZUVCSLog("Incoming string (long): %s ...", shown.c_str());
            else ZUVCSLog("Incoming string %s", shown.c_str());
        }
        if (!text.starts_with(kBinaryPrefix)) {
            item.isBlock = false;
            item.text = std::move(text);
            item.data.clear();
            item.contentType.clear();
            return true;
        }
        // "!bin! <length> <content type>": without the blank the announcement is ignored.
        const std::string_view rest = std::string_view(text).substr(kBinaryPrefix.size());
        const size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) continue;
        // The cap lies one above the limit so that too long differs from just long enough: with a
        // limit of 1000, "1000" gives 1000 and passes, "5000" gives 1001 and overflows.
        const size_t announced = leadingNumber(rest.substr(0, blank), maximumLength_ + 1);
        if (announced == 0) continue;
        if (announced > maximumLength_) {
            overflowed_ = true;
            return false;
        }
        blockPending_ = announced;
        blockType_ = std::string(rest.substr(blank + 1));
        return takeBlock(item, logMask);
    }
}
