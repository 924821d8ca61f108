// ZUVNetworkStream: one TCP connection of the channel protocol, the same at
// both ends. It carries zero-terminated UTF-8 messages, heartbeats with a
// timecode and binary blocks ("!bin! <length> <type>", the bytes, a zero
// byte); four handshake messages ("handshake", "host ...", "ipv4 ...",
// "appID ...") from each end make it ready. A stream may also ask its peer to
// prove itself before it is ready (requireProof): the challenge goes out
// before its handshake, and the peer's answer must be its first message.
//
// Threads: every socket of the process is served by one network thread
// (streamsThread(), started on first use), which reads, writes and handles
// the socket events. The owner hears everything on the main thread:
// messages, heartbeats and blocks are queued to the main run loop in order;
// readiness and termination run there while the network thread waits. The
// main thread must therefore run its loop (RunLoop::main()) while it expects
// callbacks. Writes may come from any thread.
//
// Owners (delegates) are not retained: an owner that goes away first sets the
// stream's delegate to none on the main thread.
#pragma once

#include "model/ZUVProjectTimecode.h"
#include "platform/base/zuv_export.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuv {
class RunLoop;
class SocketStreamPair;
class UserDefaults;
} // namespace zuv

class ZUVNetworkStream;

class ZUV_EXPORT ZUVNetworkStreamDelegate {
  public:
    virtual ~ZUVNetworkStreamDelegate();
    virtual void networkStreamReceivedString(const std::shared_ptr<ZUVNetworkStream> &stream, const std::string &text);
    // Blocks are offered only to owners that take them (wantsBinaryData).
    virtual bool wantsBinaryData() const { return false; }
    virtual void networkStreamReceivedBinaryData(const std::shared_ptr<ZUVNetworkStream> &stream,
                                                 const std::vector<uint8_t> &data, const std::string &contentType);
    virtual void networkStreamReceivedHeartbeatAtTimecode(const std::shared_ptr<ZUVNetworkStream> &stream,
                                                          const ZUVProjectTimecode::Ptr &timecode,
                                                          const std::optional<std::string> &extendedInformation);
    virtual void networkStreamIsReady(const std::shared_ptr<ZUVNetworkStream> &stream);
    virtual void networkStreamWasTerminated(const std::shared_ptr<ZUVNetworkStream> &stream);
};

class ZUV_EXPORT ZUVNetworkStream : public std::enable_shared_from_this<ZUVNetworkStream> {
  public:
    using Ptr = std::shared_ptr<ZUVNetworkStream>;

    // Status bits.
    enum : uint32_t {
        kStatusInputOpen = 0x001,
        kStatusOutputOpen = 0x002,
        kStatusSpaceAvailable = 0x004,
        kStatusHandshakeSent = 0x008,
        kStatusPeerHandshake = 0x010,
        kStatusPeerHost = 0x020,
        kStatusPeerIPv4 = 0x040,
        kStatusPeerAppID = 0x080,
        kStatusReady = 0x100,
        kStatusProven = 0x200, // the peer answered the challenge (streams that ask for a proof)
    };
    // Logging bits of loggingMask.
    enum : uint32_t {
        kLogIncoming = 0x01,
        kLogOutgoing = 0x02,
        kLogFiles = 0x04,
        kLogDiagnostics = 0x08,
        kLogFlush = 0x10,
        kLogSocket = 0x20,
        kLogStatus = 0x40,
        kLogHeartbeatMonitor = 0x80,
    };
    static constexpr size_t kReadChunk = 2048;
    static constexpr size_t kWriteChunk = 4096;
    static constexpr size_t kDefaultMaximumMessageLength = size_t(64) << 20;

    // ---- class-wide --------------------------------------------------------------
    static Ptr create();
    static Ptr networkStreamWithStreamPair(std::shared_ptr<zuv::SocketStreamPair> pair);

    static void setAppID(const std::string &appID);
    static std::optional<std::string> appID();
    static std::string appIDMessage(); // "appID generic" until an id is set
    // With bit 0x04 the per-stream log folder is fixed (named after the
    // application id, so set the id first) and created.
    static void setLoggingMask(uint32_t mask);
    static uint32_t loggingMask();
    // The programs' start-up: loggingMask from the user defaults (default 0).
    static void setLoggingMaskFromUserDefaults(zuv::UserDefaults &defaults);
    static std::string loggingPath();
    // With bit 0x04 "<folder>/<date> <n> <prefix>.<extension>", else none.
    static std::optional<std::string> logFilenameWithPrefix(const std::string &prefix, const std::string &extension);

    // The longest message or block a stream takes (64 MiB unless changed);
    // a peer that sends more is disconnected.
    static void setMaximumMessageLength(size_t length);
    static size_t maximumMessageLength();

    // Output a guarded stream may have queued (32 MiB unless changed): a write
    // that finds more waiting closes the stream, its peer not reading.
    static constexpr size_t kDefaultOutputLimit = size_t(32) << 20;
    static void setOutputLimit(size_t bytes);
    static size_t outputLimit();
    // A guarded stream reads no input while this much output waits, or while
    // this many of its messages wait for the owner (posted and not yet
    // handled, or held by the owner's holdInput tokens).
    static constexpr size_t kInputHoldOutputBytes = size_t(2) << 20;
    static constexpr int kInputHoldMessages = 32;

    static std::optional<std::string> localHostIPv4();
    static uint32_t rawLocalAddress(); // network byte order, 0 when none
    static std::string stringFromIPv4Address(uint32_t address);
    static std::string publishingName();
    static std::string hostMessage();
    static std::string ipv4Message();

    // Async: queued on the main loop. Sync: run at once on the main thread,
    // else queued there and waited for.
    static void dispatchToMainThreadAsync(bool async, std::function<void()> block);
    // The network thread's run loop (the thread starts on first use).
    static std::shared_ptr<zuv::RunLoop> streamsThread();
    static bool isNetworkThread();

    // Splits a heartbeat message ("heartbeat <timecode>[ <extended>]").
    static void parseHeartbeat(const std::string &message, ZUVProjectTimecode &timecode,
                               std::optional<std::string> &extendedInformation);

    // ---- one stream -------------------------------------------------------------
    virtual ~ZUVNetworkStream();
    ZUVNetworkStream(const ZUVNetworkStream &) = delete;
    ZUVNetworkStream &operator=(const ZUVNetworkStream &) = delete;

    // Drops the previous connection and buffers and opens the pair on the network thread.
    void setStreamPair(std::shared_ptr<zuv::SocketStreamPair> pair);

    bool writeString(const std::string &text);
    bool writeData(const std::vector<uint8_t> &data);
    bool writeBinaryData(const std::vector<uint8_t> &data, const std::string &contentType, bool fenced);
    bool writeBytes(const void *bytes, size_t length, bool appendingZeroTerminator, bool ignoringStatus);

    // The longest message or block this stream takes: the transport's maximum
    // (0, the default) or a smaller limit, for a peer that has not yet shown
    // who it is. A peer that sends more is disconnected.
    void setMessageLengthLimit(size_t length);
    size_t messageLengthLimit() const;

    // A stream whose peer is not trusted to read its answers or pace its
    // messages (a server's accepted connection): its output is bounded and its
    // input is held while its output or its owner falls behind (see above).
    void setGuardsOutput(bool guards);
    bool guardsOutput() const { return guardsOutput_; }
    // Counts as one of the stream's messages waiting for the owner until the
    // token goes (from any thread): an owner that queues work of its own
    // holds the stream's input while it falls behind.
    std::shared_ptr<void> holdInput();
    // Input is held now (network thread's view; for tests).
    bool isInputHeld() const { return inputPaused_; }
    size_t queuedOutputBytes() const;
    // Network thread: ends the connection as a transport error would, telling
    // the owner; the reason goes to the log.
    void closeWithReason(const char *reason);

    // The peer must prove itself: the challenge message goes out before the
    // stream's handshake, and the peer's first message other than its
    // handshake is handed to the check (network thread, nothing of the
    // stream's locked) without the "proof " before it. Only a stream whose
    // peer passes becomes ready; one that fails, or sends anything else first
    // (a message, a heartbeat, a block), is closed, so nothing it sent reaches
    // the owner. Set it before the stream pair.
    using ProofCheck = std::function<bool(ZUVNetworkStream &stream, const std::string &answer)>;
    void requireProof(std::string challengeMessage, ProofCheck check);
    // The other end: a "challenge " message from the peer is answered at once
    // (network thread) with "proof " and the answer's text, before the
    // stream reports itself ready; without an answer (none given) nothing is
    // sent. Without a responder the message goes to the owner as any other.
    using ChallengeResponder = std::function<std::optional<std::string>(const std::string &challenge)>;
    void setChallengeResponder(ChallengeResponder responder);

    bool isReady() const;
    uint32_t streamStatus() const;
    uint32_t dataFence() const;
    bool hasStreams() const;
    // Names the current connection: every stream pair given to any stream of
    // the process gets a new number (0 before the first).
    uint64_t connectionID() const;
    virtual void disconnect();

    void setDelegate(ZUVNetworkStreamDelegate *delegate);
    ZUVNetworkStreamDelegate *delegate() const;
    void setTag(void *tag);
    void *tag() const;

    std::optional<std::string> peerHostName() const;
    std::optional<std::string> peerIPv4Address() const;
    std::optional<std::string> peerAppID() const;
    std::optional<std::string> peerAddress() const;
    uint16_t peerPort() const; // network byte order
    void setPeerAddressFromData(const void *address, size_t length);

  protected:
    ZUVNetworkStream();

    // Called on the network thread; the stream's own versions tell the
    // delegate on the main thread. A subclass overrides them.
    virtual void informDelegateStreamIsReady();
    virtual void informDelegateOfReceivedString(const std::string &text);
    virtual void informDelegateOfReceivedBinaryData(const std::vector<uint8_t> &data, const std::string &contentType);
    virtual void informDelegateOfHeartbeatAtTimecode(const ZUVProjectTimecode::Ptr &timecode,
                                                     const std::optional<std::string> &extendedInformation);
    virtual void informDelegateStreamWasTerminated();
    virtual void informDelegateConnectionRefused() {}
    virtual void handleAddressNotAvailableForStream();

    // The end of the input stream as if the socket had reported it (network thread).
    void handleEndEncountered();
    // Bytes wait unread on the input side (network thread).
    bool inputHasBytesAvailable() const;
    // The socket of the current connection, -1 when none (network thread).
    int currentSocket() const;
    // The recursive lock over the write path; subclasses guard their own state with it.
    std::recursive_mutex &streamLock() const { return lock_; }

  private:
    struct Connection;
    struct InputHold;
    // Posts the block to the main loop, holding the input while it waits.
    void postToOwner(std::function<void()> block);
    void releaseInputHold();
    bool inputShouldHold() const;
    // Network thread: reads again once nothing holds the input.
    void resumeInput(const std::shared_ptr<Connection> &connection);
    void postResumeInput();
    void handleStreamEvent(const std::shared_ptr<Connection> &connection, int side, int event);
    void readPass(const std::shared_ptr<Connection> &connection);
    void handleMessage(const std::string &text);
    // Network thread: the peer's first message of a stream that asked for a proof.
    void takeProof(const std::string &text);
    bool awaitsProof() const;
    void setStatus(uint32_t bit, bool condition);
    bool flushOutput(Connection &connection);
    void flushFromWrite();
    bool isCurrent(const std::shared_ptr<Connection> &connection) const;
    bool markCloseHandled();
    void terminateAfterError(const char *what);
    static void closeConnection(std::shared_ptr<Connection> connection);

    mutable std::recursive_mutex lock_;
    ZUVNetworkStreamDelegate *delegate_ = nullptr;
    void *tag_ = nullptr;
    std::shared_ptr<Connection> connection_;
    std::vector<uint8_t> outgoing_;
    size_t outgoingStart_ = 0; // bytes of outgoing_ already sent
    std::atomic<bool> guardsOutput_{false};
    bool overflowLogged_ = false;
    std::atomic<int> inFlight_{0};
    std::atomic<bool> inputPaused_{false};
    uint32_t status_ = 0;
    uint64_t connectionID_ = 0;
    std::atomic<size_t> messageLengthLimit_{0};
    uint32_t dataFence_ = 0;
    uint32_t testFullyConfigured_ = 0x1FF;
    uint32_t compareFullyConfigured_ = 0xFF;
    std::string proofChallenge_; // sent before the handshake when a proof is required
    ProofCheck proofCheck_;
    ChallengeResponder challengeResponder_;
    bool handledCloseError_ = false;
    bool missedSpaceEvent_ = false;
    sockaddr_storage peerAddress_{};
    std::optional<std::string> peerIPv4Address_, peerHostName_, peerAppID_;
};
