// ProxyPreviewView: what a channel's output engine puts on air, as a client
// sees it. The engine sends small JPEG pictures ("proxyframe") and its
// diagnostics records as binary blocks on the channel connection; the view
// shows the pictures, draws two audio meters from the audio record, a
// buffer-level bar and a timecode box over them, keeps the last record of
// each kind for its owner and reports the bytes received per second. In place
// of the engine's feed it can show a local capture device chosen in the
// preferences ("livePreviewDevice", "livePreviewDeviceID").
//
// Drawing passes, in this order: the background (black at half opacity), the
// picture, the meter boxes and their bars, the timecode box, the buffer bar,
// and while the engine is lost the dimming with "Not Connected".
//
// Main thread, except setTimecode (any thread) and the capture device's
// pictures, which arrive on its thread and are taken under the view's lock.
#pragma once

#include "platform/media/movie/ZUVCaptureDevice.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class ProxyPreviewView;

class ZUV_EXPORT ProxyPreviewViewDelegate {
  public:
    virtual ~ProxyPreviewViewDelegate();
    virtual void proxyPreviewViewReceivedFrame(ProxyPreviewView &) {}
    virtual void proxyPreviewViewReceivedFrameDiagnostics(ProxyPreviewView &) {}
    virtual void proxyPreviewViewReceivedAudioDiagnostics(ProxyPreviewView &) {}
    virtual void proxyPreviewViewReceivedStreamDiagnostics(ProxyPreviewView &) {}
    virtual void proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &) {}
    virtual void proxyPreviewViewBandwidth(ProxyPreviewView &, uint32_t) {}
    virtual void proxyPreviewViewMouseDownWithEvent(ProxyPreviewView &, QMouseEvent *) {}
};

class ZUV_EXPORT ProxyPreviewView : public QWidget {
    Q_OBJECT
  public:
    // The records as the engine sends them.
    static constexpr size_t kFrameDiagnosticsSize = 436, kAudioDiagnosticsSize = 68, kStreamDiagnosticsSize = 56,
                            kSystemDiagnosticsSize = 68;
    static constexpr unsigned kAudioChannels = 2;
    static constexpr const char *kNoLivePreview = "No Live Preview";
    static constexpr const char *kProxyPreview = "Proxy Preview from dravik";

    explicit ProxyPreviewView(QWidget *parent = nullptr);
    ~ProxyPreviewView() override;

    ProxyPreviewViewDelegate *delegate() const { return delegate_; }
    void setDelegate(ProxyPreviewViewDelegate *delegate) { delegate_ = delegate; }
    // The clock of the bandwidth reports, seconds since the reference date (tests set their own).
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // ---- from the owner ----
    void receivedBinaryData(const std::vector<uint8_t> &data, const std::string &contentType);
    // Reads the preview source from the defaults again (the argument is not used here).
    void updatedPreferencesDidShowPreview(bool showPreview);
    // Whether a capture device chosen in the preferences shows here (the
    // default). An owner that shows it in a view of its own turns this off: a
    // device then leaves this view without a source, and the device free.
    void setShowsCaptureDevices(bool shows) { showsCaptureDevices_ = shows; }
    void setTimecode(const QString &text); // any thread
    void setTimecodeMode(unsigned mode);
    unsigned timecodeMode() const { return timecodeMode_; }
    void showTimecode(bool show);
    void setBufferStatus(float status);
    void setBufferVisible(bool visible);
    void setAspect16to9(bool flag) { aspect16to9_ = flag; }
    bool aspect16to9() const { return aspect16to9_; }
    void connectedToChannel(const std::string &) {}
    void setDocked(bool) {}
    // The channel's engine is lost: the pane dims under "Not Connected", the
    // meters rest and the pictures and audio records still on their way are
    // not taken, until the engine is back.
    void setEngineLost(bool lost);
    bool engineLost() const { return engineLost_; }
    void resetViews();
    void resetDiagnostics();
    void stopCapturing();

    // ---- queries ----
    bool hasFrame() const { return hasFrame_; }
    bool wantsProxyPreview() const { return wantsProxyPreview_; }
    bool captureActive() const { return captureActive_; }
    bool bufferVisible() const { return bufferVisible_; }
    bool timecodeVisible() const { return timecodeVisible_; }
    float bufferStatus() const { return bufferStatus_; }
    const QString &timecodeText() const { return timecodeText_; }
    const std::string &liveDeviceID() const { return liveDeviceID_; }
    const std::array<uint8_t, kFrameDiagnosticsSize> &frameDiagnostics() const { return frameDiagnostics_; }
    const std::array<uint8_t, kAudioDiagnosticsSize> &audioDiagnostics() const { return audioDiagnostics_; }
    const std::array<uint8_t, kStreamDiagnosticsSize> &streamDiagnostics() const { return streamDiagnostics_; }
    const std::array<uint8_t, kSystemDiagnosticsSize> &systemDiagnostics() const { return systemDiagnostics_; }
    // The picture shown: the last proxy frame or capture picture (null without one).
    QImage picture() const;
    // Whether that picture is more than black (the engine plays more than a gap).
    bool showsPicture() const;
    // The meters are drawn (the proxy feed is the source).
    bool metersShown() const { return metersShown_; }

    // ---- layout (view coordinates) ----
    float audioLevelsHeight() const { return float(height() - 32); }
    QRect leftMeterBoxRect() const;
    QRect rightMeterBoxRect() const;
    // Bar i of the meters, as tall as its level.
    QRect meterBarRect(unsigned channel) const;
    QRect timecodeBoxRect() const;
    QRect bufferBarRect() const;
    // The part of the buffer bar the level fills.
    QRect bufferLevelRect() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    void showProxyFrame(const std::vector<uint8_t> &data);
    // Copies a record from a block; false (logged once per type) when the block is too short.
    template <size_t N> bool storeRecord(std::array<uint8_t, N> &record, const std::vector<uint8_t> &data,
                                         const std::string &contentType);
    void updateMeters();
    bool startCapture(const std::string &uniqueID);
    int meterBoxWidth() const;

    ProxyPreviewViewDelegate *delegate_ = nullptr;
    std::function<double()> clock_;
    bool hasFrame_ = false, aspect16to9_ = true, bufferVisible_ = true, timecodeVisible_ = true;
    bool captureActive_ = false, wantsProxyPreview_ = false, metersShown_ = false, showsCaptureDevices_ = true;
    bool engineLost_ = false;
    unsigned timecodeMode_ = 0;
    QString timecodeText_ = QStringLiteral("00:00:00:00");
    float bufferStatus_ = 0;
    std::array<float, kAudioChannels> levels_{};
    uint32_t frameBytes_ = 0;
    double nextBandwidthEvent_ = 0;
    std::string liveDeviceID_;
    ZUVCaptureDevice::Ptr captureDevice_;
    std::array<uint8_t, kFrameDiagnosticsSize> frameDiagnostics_{};
    std::array<uint8_t, kAudioDiagnosticsSize> audioDiagnostics_{};
    std::array<uint8_t, kStreamDiagnosticsSize> streamDiagnostics_{};
    std::array<uint8_t, kSystemDiagnosticsSize> systemDiagnostics_{};
    std::set<std::string> shortBlocksLogged_;

    mutable std::mutex lock_; // the picture, which capture pictures replace on the device's thread
    QImage picture_;
};
