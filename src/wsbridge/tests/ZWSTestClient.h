// A websocket client for the router's tests, over a plain TCP socket on
// 127.0.0.1: it can send what a well-behaved ZWS 1.0 peer sends and what a
// broken one does (any opcode, fragments, empty messages).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ZWSTestClient {
  public:
    ZWSTestClient() = default;
    ~ZWSTestClient();
    ZWSTestClient(const ZWSTestClient &) = delete;
    ZWSTestClient &operator=(const ZWSTestClient &) = delete;

    // Connects to 127.0.0.1:port and completes the opening handshake asking
    // for the subprotocol; false when refused or not upgraded.
    bool connect(int port, const std::string &subprotocol = "ZWS1.0");
    // The subprotocol the server accepted.
    const std::string &protocol() const { return protocol_; }

    // One masked websocket frame.
    bool sendFrame(uint8_t opcode, bool fin, const std::string &payload);
    // One ZeroMQ frame as a binary websocket message: the lead byte, then the body.
    bool sendZWS(uint8_t lead, const std::string &body) { return sendFrame(2, true, std::string(1, char(lead)) + body); }

    enum class Event { Message, Closed, TimedOut };
    // The next whole data message, or the end of the connection (with the
    // close code when the server sent one, else 0).
    Event receive(std::string &message, std::chrono::milliseconds limit = std::chrono::seconds(10));
    uint16_t closeCode() const { return closeCode_; }

    void close();

  private:
    bool readMore(std::chrono::steady_clock::time_point deadline);
    bool readExactly(size_t size, std::string &out, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string protocol_;
    std::string buffered_;
    uint16_t closeCode_ = 0;
};
