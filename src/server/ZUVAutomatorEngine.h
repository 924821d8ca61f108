// ZUVAutomatorEngine: one output engine a channel drives. Holds the engine's
// stored settings (audio, video buffer, proxy size, streaming output), its
// last known engine configuration record, and the outgoing connection on
// which the channel configures it and sends it the schedule.
//
// The network client hears everything on the main thread; status changes are
// made there. sendXML and sendQuery may be called from the channel thread.
#pragma once

#include "server/ZUVAutomatorClient.h"
#include "server/ZUVAutomatorTrack.h"
#include "network/ZUVChannelSecret.h"
#include "platform/base/ZUVValue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomatorChannel;
class ZUVAutomatorEngine;
class ZUVAutomatorLegacyClient;

class ZUV_EXPORT ZUVAutomatorEngineDelegate {
  public:
    virtual ~ZUVAutomatorEngineDelegate();
    virtual void automatorEngineStatusChanged(ZUVAutomatorEngine &engine);
    virtual void automatorEngineReceivedString(ZUVAutomatorEngine &engine, const std::string &text);
    virtual void automatorEngineReceivedBinaryData(ZUVAutomatorEngine &engine, const std::vector<uint8_t> &data,
                                                   const std::string &contentType);
    virtual void automatorEngineHeartbeatAtTimecode(ZUVAutomatorEngine &engine, const ZUVProjectTimecode::Ptr &timecode,
                                                    const std::optional<std::string> &extendedInformation);
    // The channel's secret, which the engine's connection proves to the
    // engine (ZUVChannelSecret); none, and the connection proves nothing.
    virtual std::optional<ZUVChannelSecret::Secret> automatorEngineChannelSecret(ZUVAutomatorEngine &engine);
};

class ZUV_EXPORT ZUVAutomatorEngine : public ZUVAutomatorClient, public ZUVNetworkClientDelegate {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorEngine>;

    enum Status : int32_t {
        Disconnected = 0,
        Ready = 1,
        ChannelAccepted = 2,
        TracksAccepted = 3,
        Playing = 4,
        HeartbeatLost = 5,
        ChannelRefused = 6,
        ConfigurationError = 7,
    };

    // The settings, then the configuration record and the streaming output
    // of a "client" element.
    static Ptr initWithXML(const zuv::XMLNode &element, int32_t clientType);
    static Ptr initWithHostName(const std::string &host, uint32_t port, const std::string &name, int32_t clientType);
    static Ptr initWithLegacyEngine(const ZUVAutomatorLegacyClient &legacy);
    ~ZUVAutomatorEngine() override;

    void defaultSettings();
    void defaultStreamingOutput();

    zuv::XMLNodePtr encodeToXML() const override;
    zuv::XMLNodePtr encodeStreamingOutputToXML() const;
    // ",<videoDevice>,<videoBuffer>,<channels>,<movie delay>,<live delay>,<audio buffer>,<proxy w>,<proxy h>".
    std::string formatOptions() const override;

    // ---- connection and commands ----
    // The user-defaults key of the seconds an engine may take to answer its
    // configuration before its silence counts (30).
    static constexpr const char *kFirstAnswerTimeoutKey = "engineFirstAnswerTimeout";
    static constexpr double kDefaultFirstAnswerTimeout = 30.0;
    // Connects (up to 100000 attempts, reconnecting after every loss),
    // answering the engine's challenge with the delegate's channel secret.
    void start();
    void reserveForChannel(const std::string &channelName);
    void configureForChannel(const ZUVAutomatorChannel &channel, const std::vector<ZUVAutomatorTrack::Ptr> &tracks);
    void updateInfiniteTrack(const ZUVAutomatorTrack &track);
    // Dropped while the connection is not ready.
    void sendXML(const zuv::XMLNode &document);
    void sendString(const std::string &text);
    // "restart <port>" or "quit", then a fresh connection.
    void quitWithRestart(bool restart);
    void enableDiagnosticsWithQuality(uint32_t quality, uint32_t speed);
    void disableDiagnostics();
    void sendDiagnosticsState();
    void resetDiagnostics();
    // Lowers the heartbeat balance by one and answers it. An engine that is
    // still setting itself up (connected, its configuration not yet answered)
    // keeps its balance: it sends no heartbeat before it plays.
    int32_t checkHeartbeat();
    void cleanUp() override;

    // ---- accessors ----
    int32_t status() const { return status_; }
    ZUVAutomatorEngineDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVAutomatorEngineDelegate *delegate) { delegate_ = delegate; }
    bool sentSchedule() const { return sentSchedule_; }
    void setSentSchedule(bool flag) { sentSchedule_ = flag; }
    std::optional<std::string> configurationError() const;
    void setConfigurationError(const std::optional<std::string> &reason);
    int32_t heartbeatCount() const { return heartbeatCount_; }
    uint32_t diagnosticsQuality() const { return diagnosticsQuality_; }
    uint32_t diagnosticsSpeed() const { return diagnosticsSpeed_; }

    int32_t audioMaximumChannels() const { return audioMaximumChannels_; }
    void setAudioMaximumChannels(int32_t value) { audioMaximumChannels_ = value; }
    int32_t audioMovieDelay() const { return audioMovieDelay_; }
    void setAudioMovieDelay(int32_t value) { audioMovieDelay_ = value; }
    int32_t audioLiveInputDelay() const { return audioLiveInputDelay_; }
    void setAudioLiveInputDelay(int32_t value) { audioLiveInputDelay_ = value; }
    int32_t audioBuffer() const { return audioBuffer_; }
    void setAudioBuffer(int32_t value) { audioBuffer_ = value; }
    int32_t videoDevice() const { return videoDevice_; }
    void setVideoDevice(int32_t value) { videoDevice_ = value; }
    float videoBuffer() const { return videoBuffer_; }
    void setVideoBuffer(float value) { videoBuffer_ = value; }
    int32_t proxyWidth() const { return proxyWidth_; }
    void setProxyWidth(int32_t value) { proxyWidth_ = value; }
    int32_t proxyHeight() const { return proxyHeight_; }
    void setProxyHeight(int32_t value) { proxyHeight_ = value; }

    // The streaming output settings, in the order of their element.
    struct Streaming {
        int32_t container = 1, videoProfileLevel = 7, videoKeyFrame = 4, videoQuality = 3, videoBitRate = 1500,
                videoResolution = 0, audioSampleRate = 2, audioBitRate = 0, audioChannels = 2;
        bool fixedKeyFrames = true;
        std::optional<std::string> user, password, destination;
    };
    bool streamingOutput() const { return streamingOutput_; }
    void setStreamingOutput(bool flag) { streamingOutput_ = flag; }
    Streaming streaming() const;
    void setStreaming(const Streaming &settings);

    // ---- the engine configuration record ----
    bool hasProperties() const;
    std::optional<zuv::Value> configuration() const;
    std::string referenceTimecodeInput() const { return recordText("referenceTimecodeInput"); }
    std::string videoDeviceName() const { return recordText("videoOutput"); }
    std::string videoModeName() const { return recordText("videoMode"); }
    std::string audioDeviceName() const { return recordText("audioOutput"); }
    std::string graphicsVendor() const { return recordText("graphicsVendor"); }
    std::string graphicsRenderer() const { return recordText("graphicsRenderer"); }
    std::string graphicsVersion() const { return recordText("graphicsVersion"); }
    std::string hardwareModel() const { return recordText("hwmodel"); }
    std::string operatingSystemVersion() const { return recordText("operatingSystemVersion"); }
    uint64_t physicalMemory() const;
    uint32_t processorCount() const;
    // Seconds since 1 January 2001; none without a record or a reset.
    std::optional<double> lastResetDate() const;

    // ---- network client callbacks (main thread) ----
    bool wantsBinaryData() const override { return true; }
    void networkClientIsReady(const ClientPtr &client) override;
    void networkClientReceivedString(const ClientPtr &client, const std::string &text) override;
    void networkClientReceivedBinaryData(const ClientPtr &client, const std::vector<uint8_t> &data,
                                         const std::string &contentType) override;
    void networkClientReceivedHeartbeatAtTimecode(const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
                                                  const std::optional<std::string> &extendedInformation) override;
    void networkClientWasTerminated(const ClientPtr &client, bool willReconnect) override;
    void networkClientHeartbeatNotification(const ClientPtr &client, bool lostHeartbeat) override;

  private:
    ZUVAutomatorEngine();
    void readSettings(const zuv::XMLNode &element);
    void readConfigurationRecord(const zuv::XMLNode &element);
    void readStreamingOutput(const zuv::XMLNode &element);
    void setStatus(int32_t status);
    void engineIsReady(uint64_t connection);
    void terminated(bool willReconnect);
    std::string recordText(const char *key) const;
    // The configuration sequence's lines, in order.
    std::vector<std::string> configurationLines(const ZUVAutomatorChannel &channel,
                                                const std::vector<ZUVAutomatorTrack::Ptr> &tracks) const;
    friend class ZUVAutomatorChannel;

    std::atomic<ZUVAutomatorEngineDelegate *> delegate_{nullptr};
    std::atomic<int32_t> status_{Disconnected};
    mutable std::mutex settingsMutex_; // the strings, the record and the streaming settings
    std::optional<std::string> configurationError_;
    std::optional<zuv::Value> configuration_;
    Streaming streaming_;
    std::atomic<int32_t> audioMaximumChannels_{2}, audioMovieDelay_{0}, audioLiveInputDelay_{0}, audioBuffer_{1},
        videoDevice_{0}, heartbeatCount_{0}, proxyWidth_{360}, proxyHeight_{202};
    std::atomic<uint32_t> diagnosticsQuality_{0}, diagnosticsSpeed_{0};
    std::atomic<bool> sentSchedule_{false}, streamingOutput_{false};
    // The connections (ZUVNetworkStream::connectionID) last reported ready and last configured.
    std::atomic<uint64_t> readyConnection_{0}, configuredConnection_{0};
    // Connected, neither the configuration answered nor a heartbeat sent yet.
    std::atomic<bool> settingUp_{false};
    std::atomic<float> videoBuffer_{2.0f};
};
