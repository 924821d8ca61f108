// ZUVVantor: the output engine of one Cendro process. Built at start-up with
// its settings, its control-protocol server on the setting tcpPort (started by
// the application) and its connection to the system management controller;
// the channel server configures it through the control protocol.
#pragma once

#include "ZUVCSSMC.h"
#include "ZUVNetworkServer.h"
#include "ZUVVantorPreferences.h"
#include "zuv_export.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the engine asks of its application.
class ZUVVantorDelegate {
  public:
    virtual ~ZUVVantorDelegate() = default;
    // Quit ("quit") or quit to be started again ("restart", restart rules).
    virtual void requestTerminateWithRestart(bool restart) = 0;
    virtual void onOptionsChanged() {}
};

class ZUV_EXPORT ZUVVantor : public ZUVNetworkServerDelegate {
  public:
    // Engine modes.
    enum : uint32_t { kModeBuilt = 0, kModeStop = 1, kModePause = 2, kModePlay = 3, kModeShuttingDown = 4, kModeFinished = 5 };

    // The port name a configured engine registers (single-instance marker).
    static constexpr const char *kEngineConflictPortName = "Cendro_Local";
    // Another configured engine runs on this system.
    static bool checkEngineConflict();

    // The settings' defaults of the control port's guard: the address the
    // server listens on ("" every interface) and the peers it serves.
    static constexpr const char *kBindAddressKey = "tcpBindAddress";
    static constexpr const char *kAllowedServersKey = "allowedServerAddresses";
    static constexpr const char *kDefaultAllowedServers = "127.0.0.1,::1";

    explicit ZUVVantor(ZUVVantorDelegate *delegate);
    ~ZUVVantor() override; // cleanUp
    ZUVVantor(const ZUVVantor &) = delete;
    ZUVVantor &operator=(const ZUVVantor &) = delete;

    // Starts the control-protocol server on the settings' tcpPort; false with
    // the reason when it cannot listen.
    bool startNetworkService(std::string *error);

    // The control-protocol server's events (main thread). Commands come with
    // the control protocol; until then they are logged and not answered.
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream,
                                                   const std::string &text) override;

    // Tear-down, once: stops the server, gives up the engine's port name and
    // closes the SMC connection.
    void cleanUp();

    ZUVVantorDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVVantorDelegate *delegate) { delegate_ = delegate; }
    ZUVNetworkServer *netService() const { return netService_.get(); }
    // A peer address (numeric IPv4 or IPv6) the control port serves.
    bool isAllowedServerAddress(const sockaddr_storage &peer, socklen_t length) const;
    ZUVVantorPreferences &preferences() { return *preferences_; }
    uint32_t mode() const { return mode_; }
    int32_t broadcastTimecode() const { return broadcastTimecode_; }
    double diagnosticsLogRate() const { return diagnosticsLogRate_; }
    bool enablePluginDiagnostics() const { return enablePluginDiagnostics_; }
    bool hasSMC() const { return smcOpen_; }
    uint32_t smcFanCount() const { return smcFanCount_; }
    const std::string &channelName() const { return channelName_; }

  private:
    ZUVVantorDelegate *delegate_;
    int32_t broadcastTimecode_ = 0;
    std::unique_ptr<ZUVVantorPreferences> preferences_;
    std::mutex eventsMutex_;
    std::vector<std::string> trackEvents_;
    std::vector<std::string> startStopEvents_;
    uint32_t frameProxySend_ = 1;
    double diagnosticsLogRate_ = 0;
    bool enablePluginDiagnostics_ = false;
    uint32_t mode_ = kModeBuilt;
    std::string channelName_;
    std::shared_ptr<ZUVNetworkServer> netService_;
    std::vector<std::string> allowedServers_; // numeric addresses, IPv4 in dotted form
    ZUVCSSMC smcConnection_{};
    bool smcOpen_ = false;
    uint32_t smcFanCount_ = 0;
    bool cleanedUp_ = false;
};
