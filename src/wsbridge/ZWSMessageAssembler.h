// Assembly of ZeroMQ messages from the websocket messages of one ZWS 1.0
// peer. Each ZeroMQ frame travels as one websocket message whose first byte
// is 1 when more frames follow and 0 for the last frame; a websocket
// message may itself arrive in pieces.
//
// Peers are untrusted: an empty websocket message, one not led by 0 or 1,
// or a ZeroMQ message of more frames or more bytes than the limits is a
// violation, after which the assembler takes nothing more (the router
// closes that peer's connection).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ZWSMessageAssembler {
  public:
    static constexpr size_t kDefaultMaxFrames = 1000;
    static constexpr size_t kDefaultMaxBytes = size_t(64) << 20;

    enum class Status {
        NeedMore,  // the ZeroMQ message goes on
        Complete,  // a whole ZeroMQ message is ready: takeFrames
        Violation, // the peer broke the protocol or a limit
    };

    // Limits of one ZeroMQ message: its frame count and the sum of its frames' sizes.
    explicit ZWSMessageAssembler(size_t maxFrames = kDefaultMaxFrames, size_t maxBytes = kDefaultMaxBytes);

    // Adds the next piece of a websocket message; ends says it is the
    // message's last piece (the piece after it opens the next message).
    // After Complete, call takeFrames before adding more.
    Status addPiece(const uint8_t *data, size_t size, bool ends);

    // The frames of the completed ZeroMQ message; the assembler starts afresh.
    std::vector<std::string> takeFrames();

    bool violated() const { return violated_; }

  private:
    Status fail();

    size_t maxFrames_;
    size_t maxBytes_;
    std::vector<std::string> frames_;
    size_t bytes_ = 0;           // sum of the sizes of frames_
    bool inWebsocketMessage_ = false;
    bool haveLeadByte_ = false;  // of the current websocket message
    bool more_ = false;          // its lead byte
    bool complete_ = false;
    bool violated_ = false;
};
