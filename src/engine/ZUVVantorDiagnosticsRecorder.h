// ZUVVantorDiagnosticsRecorder: what the engine tells the channel server
// about its health besides the heartbeat: the per-frame timing, audio level
// and streaming records of the output stage, the proxy JPEG pictures encoded
// on the main thread, the periodic system record, and the reconnect rule.
//
// The output stage fills the records; "enablediagnostics" and
// "resetdiagnostics" come on the main thread. The counters both write are
// atomics: a reset that meets a send may lose one window of counts, never
// leave a torn value.
#pragma once

#include "core/cs/ZUVCSSMC.h"
#include "preview/ZUVFrame.h"
#include "engine/ZUVVantorDiagnostics.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVVantorDiagnosticsRecorder {
  public:
    // Sends a binary block of that content type to the channel server.
    using SendBlock = std::function<void(const void *bytes, size_t length, const char *type, bool fenced)>;

    static constexpr uint32_t kFrameRecordFrames = 25;
    static constexpr uint32_t kAudioRecordFrames = 2;
    static constexpr double kReconnectWindowSeconds = 60.0;
    static constexpr size_t kJPEGStagingBytes = 4096;

    explicit ZUVVantorDiagnosticsRecorder(SendBlock send) : send_(std::move(send)) {}

    // "enablediagnostics send,quality": with send > 0 a proxy picture every
    // send-th frame at that JPEG quality, the proxy count from 0; on exactly
    // when send > 0.
    void enableDiagnostics(int64_t send, int64_t quality);
    bool enabled() const { return enabled_.load(); }
    uint32_t frameProxySend() const { return frameProxySend_.load(); }
    uint32_t frameProxyQuality() const { return frameProxyQuality_.load(); }
    // "resetdiagnostics": skipped and resync counts to 0, the streaming counters' baseline to now.
    void resetDiagnostics();

    // What the output stage knows of one frame besides the frame.
    struct FrameFacts {
        bool preRolling = false;      // stage 3 still pre-rolls
        float bufferStatus = 0;       // the engine's frameBufferStatus
        uint64_t playlistBuffer = 0;  // ticks of the latest scheduled item minus the frame's timecode, or 0
    };
    // Per output frame while diagnostics are on (output stage): fills and
    // sends the records; true when the frame's proxy picture is due.
    bool outputFrame(ZUVFrame &frame, const FrameFacts &facts);

    // The frame's proxy picture as RGB rows, copied out of the frame so that
    // the frame can go back to the pipeline at once (output stage).
    struct ProxyPicture {
        int32_t width = 0, height = 0;
        size_t rowBytes = 0;
        std::vector<uint8_t> rgb;
    };
    static bool takeProxyPicture(ZUVFrame &frame, ProxyPicture &picture);
    // A taken picture as a baseline JPEG, sent as the fenced block
    // "proxyframe" (main thread).
    bool sendProxyPicture(const ProxyPicture &picture);
    // Both at once. False when the frame has no proxy picture.
    bool sendProxyFrame(ZUVFrame &frame);
    // RGB rows into a JPEG through a 4096-byte staging buffer into an output
    // buffer of width × height × 6 bytes.
    static bool encodeJPEG(const uint8_t *rgb, int32_t width, int32_t height, size_t rowBytes, int32_t quality,
                           std::vector<uint8_t> &jpeg);

    // The reconnect rule, for each connection that becomes ready at now
    // (seconds): true when limit reconnects came within a minute.
    bool connectionIsReady(double now, int32_t limit);

    // The periodic health entry: the log text (also logged); the record is
    // sent while diagnostics are on and at least one figure is valid.
    std::string logDiagnostics(ZUVCSSMC *smc, uint32_t fanCount);

    // The records as they stand (tests).
    ZUVFrameDiagnostics frameDiagnostics() const;
    ZUVAudioDiagnostics audioDiagnostics() const;
    uint32_t skippedFrames() const { return skippedFrames_.load(); }
    // Clips that went by without airing (their media did not open), since the engine started.
    void noteSkippedClip() { ++skippedClips_; }
    uint32_t skippedClips() const { return skippedClips_.load(); }
    uint32_t resyncFrames() const { return resyncFrames_.load(); }

  private:
    void recordStreaming(const ZUVFrame &frame);

    SendBlock send_;
    std::atomic<bool> enabled_{false};
    std::atomic<uint32_t> frameProxySend_{1}, frameProxyQuality_{0}, frameProxyIndex_{0};
    std::atomic<uint32_t> skippedFrames_{0}, resyncFrames_{0}, skippedClips_{0};
    // Output stage only, but for the copies the tests take.
    mutable std::mutex recordsLock_;
    ZUVFrameDiagnostics frameDiagnostics_{};
    ZUVAudioDiagnostics audioDiagnostics_{};
    ZUVStreamDiagnostics streamDiagnostics_{};
    std::mutex streamResetLock_;
    ZUVStreamDiagnostics streamResetDiagnostics_{};
    // Main thread.
    bool sawFirstConnection_ = false;
    double lastReconnect_ = 0;
    int32_t reconnects_ = 0;
};
