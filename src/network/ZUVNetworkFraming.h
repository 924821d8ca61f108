// The receiving side of the channel stream's wire format: zero-terminated
// UTF-8 messages and binary blocks announced by "!bin! <length> <type>".
//
// Bytes go in as they arrive; complete items come out in order. Empty and
// malformed (non-UTF-8) messages are dropped; a block announcement with a
// length that is not a positive number is passed over. Only newly arrived
// bytes are scanned for the zero byte, so a long message costs its length once.
//
// One message and one block are limited to a maximum length: beyond it the
// framing reports an overflow and takes no more bytes (its owner ends the
// connection).
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVNetworkFraming {
  public:
    struct Item {
        bool isBlock = false;
        std::string text;              // a message (not a block announcement)
        std::vector<uint8_t> data;     // a block's bytes
        std::string contentType;       // a block's content type
    };

    explicit ZUVNetworkFraming(size_t maximumLength) : maximumLength_(maximumLength) {}
    // A new limit holds for the message or block under way too.
    void setMaximumLength(size_t maximumLength) { maximumLength_ = maximumLength; }
    size_t maximumLength() const { return maximumLength_; }

    void append(const uint8_t *bytes, size_t length);
    // The next complete item; false when none is complete yet. logMask takes
    // the stream's logging bits (0x01 logs incoming messages and blocks).
    bool next(Item &item, uint32_t logMask = 0);
    // A message or an announced block is longer than the maximum.
    bool overflowed() const { return overflowed_; }
    size_t bufferedBytes() const { return buffer_.size() - start_; }
    bool blockPending() const { return blockPending_ != 0; }

    // The text with a password argument masked, cut to 256 characters for the log.
    static std::string loggableText(const std::string &text, bool *cut = nullptr);

  private:
    bool takeBlock(Item &item, uint32_t logMask);
    void consume(size_t count);

    size_t maximumLength_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;   // first byte not yet consumed
    size_t scanned_ = 0; // bytes from start_ on known to hold no zero byte
    size_t blockPending_ = 0;
    std::string blockType_;
    bool overflowed_ = false;
};
