// A small HTTP/1.1 client for the web interface of AJA KUMO routers: each
// parameter change is one form-encoded POST to "/options" on a connection
// that is kept open between requests and opened again when needed.
//
// Everything the router answers is untrusted: a header line over 8 KiB, more
// than 100 header lines, or a body length or chunk size that is negative or
// over 64 MiB fails the response and closes the connection. A body is read to
// its end (the first 4095 bytes are kept), so the next response on the kept
// connection starts at its status line.
#pragma once

#include "plugins/common/http/ZUVHTTPResponseReader.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class KUMOControl {
  public:
    static constexpr size_t kMaxLineLength = 8 * 1024;
    static constexpr size_t kMaxHeaderLines = 100;
    static constexpr long kMaxBodyLength = 64L * 1024 * 1024;
    static constexpr size_t kKeptBodyLength = 4095;

    KUMOControl() = default;
    KUMOControl(const KUMOControl &) = delete;
    KUMOControl &operator=(const KUMOControl &) = delete;
    virtual ~KUMOControl();

    // Where the control's messages go (failed system calls, answers it
    // cannot read), one line each, without a line end; standard error until set.
    using MessageSink = std::function<void(const std::string &message)>;
    void SetMessageSink(MessageSink sink) { m_messages = std::move(sink); }

    // Dotted IPv4 text, optionally followed by ":port" (port 80 otherwise).
    void SetAddress(const std::string &address);
    const std::string &Address() const { return m_router_address; }
    int Socket() const { return m_socket; }
    int Port() const { return m_port; }

    // Connects (closing a connection that is open first); false with the socket at -1.
    bool Connect();
    void Disconnect();
    bool SetCrosspoint(int destination, int source);
    bool SetParam(const std::string &name, const std::string &value);

    // Reads one response: its status (0 for none or a response that failed).
    int ReadHTTPResponse();
    int ReadHTTPResponse(std::vector<std::string> &headers, std::string &body);
    // One line without its CR LF; false at the end of the connection or for an over-long line.
    bool Readline(std::string &line);

    // Reads from an already connected descriptor (the fuzz target hands it a socket pair).
    void AdoptSocket(int socket);

  private:
    static zuv::HTTPResponseLimits Limits();
    ssize_t Receive(char *buffer, size_t size);
    void Close();
    void Report(const std::string &message) const;
    // The failed call and errno's text.
    void ReportError(const char *what) const;

    MessageSink m_messages;
    int m_socket = -1;
    std::string m_router_address = "0.0.0.0";
    int m_port = 80;
    std::string m_host = "0.0.0.0";
    zuv::HTTPResponseReader m_reader{[this](char *buffer, size_t size) { return Receive(buffer, size); }, Limits()};
};
