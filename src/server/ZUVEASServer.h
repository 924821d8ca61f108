// ZUVEASServer: a channel's link to its emergency alert receiver. Two
// listening ports: the data port takes the alert's files (one data record per
// connection), the message port then the alert message; on the message the
// payloads are saved in the data folder and the complete alert goes to the
// delegate. Rejected transmissions leave dated evidence files in the data
// folder, and with saveAlerts every alert leaves a dated backup.
//
// The two listener threads share the alert being assembled: their handling
// runs one transmission at a time under one lock, and so does the delegate
// call (the channel moves the alert to its own thread).
#pragma once

#include "server/ZUVEASAlert.h"
#include "server/ZUVEASSocket.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class ZUVEASServer;

class ZUVEASServerDelegate {
  public:
    virtual ~ZUVEASServerDelegate() = default;
    // A complete alert whose files are saved; called on a listener thread.
    virtual void serverDidReceiveAlert(ZUVEASServer &server, const ZUVEASAlert::Ptr &alert) = 0;
};

class ZUV_EXPORT ZUVEASServer : public ZUVEASSocketDelegate {
  public:
    using Ptr = std::shared_ptr<ZUVEASServer>;
    static constexpr size_t kDefaultMaxDataBytes = 64u << 20;
    static constexpr size_t kDefaultMaxMessageBytes = 64u << 10;

    // A stopped server.
    static Ptr serverWithMessagePort(int32_t messagePort, int32_t dataPort, const std::string &dataPath);
    // The settings of an "eas" element (absent children read as 0, false, no folder).
    static Ptr initWithXML(const zuv::XMLNode &element);
    // "eas" with "messagePort", "dataPort", "dataPath" (when set), "verboseLogging", "saveAlerts".
    zuv::XMLNodePtr encodeToXML() const;
    ~ZUVEASServer() override;
    ZUVEASServer(const ZUVEASServer &) = delete;
    ZUVEASServer &operator=(const ZUVEASServer &) = delete;

    void start();
    void stop();
    bool isRunning() const;
    // Sends a saved alert file to this server's own ports, starting 10 seconds from now.
    bool simulateMessageWithFile(const std::string &path);

    void setDelegate(ZUVEASServerDelegate *delegate) { delegate_ = delegate; }
    ZUVEASServerDelegate *delegate() const { return delegate_; }
    int32_t dataPort() const { return dataPort_; }
    void setDataPort(int32_t port) { dataPort_ = port; }
    int32_t messagePort() const { return messagePort_; }
    void setMessagePort(int32_t port) { messagePort_ = port; }
    bool saveAlerts() const { return saveAlerts_; }
    void setSaveAlerts(bool flag) { saveAlerts_ = flag; }
    bool verboseLogging() const { return verboseLogging_; }
    void setVerboseLogging(bool flag) { verboseLogging_ = flag; }
    std::string dataPath() const;
    void setDataPath(const std::string &path);
    // Where the ports listen (IPv4, dotted; empty: any address) and the caps
    // of one transmission; taken at start.
    void setBindAddress(const std::string &address) { bindAddress_ = address; }
    void setMaxDataBytes(size_t bytes) { maxDataBytes_ = bytes; }
    void setMaxMessageBytes(size_t bytes) { maxMessageBytes_ = bytes; }
    // Seconds a connection may send nothing before it is rejected; taken at start.
    void setReadTimeout(double seconds) { readTimeout_ = seconds; }
    // The ports as bound while running (the system's choice for port 0); else 0.
    int32_t boundMessagePort() const;
    int32_t boundDataPort() const;

    // ZUVEASSocketDelegate
    void socketReady(ZUVEASSocket &socket) override;
    void socketDidConnect(ZUVEASSocket &socket) override;
    uint8_t socketDidReceiveData(ZUVEASSocket &socket, const std::string &data) override;
    void socketError(ZUVEASSocket &socket, int32_t error, int32_t code) override;

  private:
    ZUVEASServer() = default;
    const char *socketName(const ZUVEASSocket &socket) const;
    uint8_t receiveData(const std::string &data);
    uint8_t receiveMessage(const std::string &data);
    void writeEvidence(const std::string &name, const std::string &bytes) const;
    void writeAlertFile(const ZUVEASAlert &alert, const std::string &name) const;

    ZUVEASServerDelegate *delegate_ = nullptr;
    int32_t messagePort_ = 0, dataPort_ = 0;
    std::string dataPath_; // guarded by mutex_
    std::atomic<bool> saveAlerts_{false}, verboseLogging_{false};
    std::string bindAddress_;
    size_t maxDataBytes_ = kDefaultMaxDataBytes, maxMessageBytes_ = kDefaultMaxMessageBytes;
    double readTimeout_ = ZUVEASSocket::kDefaultReadTimeout;

    mutable std::mutex mutex_; // the sockets' handling and the current alert
    std::atomic<bool> isStopping_{false};
    ZUVEASSocket::Ptr messageSocket_, dataSocket_;
    ZUVEASAlert::Ptr currentAlert_;
};
