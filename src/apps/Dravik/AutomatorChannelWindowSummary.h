// The channel window's summary under the channels: the selected channel's status and
// clip, its primary engine's proxy preview, and the engine's video, stream and system
// diagnostics. It is the preview's delegate.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "views/ProxyPreviewView.h"

#include <QObject>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;
class AutomatorEngineDiagnosticsView;
class AutomatorEngineStreamDiagnosticsView;
class ZUVGK2LevelIndicator;
class ZUVGK2SegmentedControl;
struct ZUVStreamDiagnostics;

class AutomatorChannelWindowSummary : public QObject, public ProxyPreviewViewDelegate {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowSummary(AutomatorChannelWindowController &window);
    using Engine = ZUVAutomator::Engine;
    using Light = AutomatorChannelWindowImages::Light;
    using enum AutomatorChannelWindowImages::Light;

    // The summary's texts: the clip on "v0" and the channel's status.
    QString summaryCurrentClip() const { return summaryCurrentClip_; }
    QString summaryChannelStatus() const { return summaryChannelStatus_; }

    // ---- the summary: the primary engine's proxy preview and diagnostics ----
    struct SummaryViews {
        ProxyPreviewView *preview = nullptr;
        QSlider *quality = nullptr, *speed = nullptr;
        QLabel *bandwidth = nullptr;
        QPushButton *configureButton = nullptr;
        QFrame *popover = nullptr;
        AutomatorEngineDiagnosticsView *quicktime = nullptr, *render = nullptr, *frameOutput = nullptr;
        AutomatorEngineStreamDiagnosticsView *streamOutputBytes = nullptr;
        QLabel *droppedFrames = nullptr, *resyncFrames = nullptr, *referenceTimecode = nullptr,
               *timecodeDifference = nullptr, *playlistBuffer = nullptr, *lastResetDate = nullptr,
               *status = nullptr, *statusIcon = nullptr, *currentClip = nullptr,
               *encoderDroppedVideo = nullptr, *encoderDroppedAudio = nullptr, *muxerDroppedVideo = nullptr,
               *muxerDroppedAudio = nullptr, *hardwareEncoder = nullptr;
        ZUVGK2LevelIndicator *encoderPipeline = nullptr, *muxerPipeline = nullptr;
        // Each icon keeps its light in its "light" property.
        QLabel *memoryIcon = nullptr, *memoryLabel = nullptr, *cpuTempIcon = nullptr, *cpuTempLabel = nullptr,
               *fanIcon = nullptr, *fanLabel = nullptr;
        ZUVGK2SegmentedControl *diagnosticsType = nullptr;
        QWidget *diagnosticsParent = nullptr, *videoPane = nullptr, *streamPane = nullptr,
                *systemPane = nullptr;
        QPushButton *resetVideo = nullptr, *resetStream = nullptr;
    };
    const SummaryViews &summary() const { return summary_; }
    // The light of a figure: green below the yellow limit, yellow below the red one, red from there on.
    static Light summaryLight(double value, double yellow, double red);
    void summaryInit();
    // The engine the summary shows: the selected channel's primary engine.
    const Engine &selectedEngine() const { return selectedEngine_; }
    void summarySelectEngine(const Engine &engine);
    // The reset buttons: the engine's and the preview's diagnostics start again.
    void summaryReset();
    // The sliders: the engine's preview quality and speed, kept in the defaults.
    void summarySetQuality();
    // The segmented control's segment: 0 video, 1 stream, 2 system; another leaves the parent empty.
    Q_INVOKABLE void summarySelectDiagnostics(QObject *sender);
    QWidget *summaryDiagnosticsPane() const;
    void summaryConfigure(QWidget *sender);
    // userReset: the user's reset keeps the clip, the pipeline levels and the picture.
    void updateSummaryStatusAfterReset(bool userReset);
    void proxyPreviewViewReceivedFrameDiagnostics(ProxyPreviewView &view) override;
    void proxyPreviewViewReceivedStreamDiagnostics(ProxyPreviewView &view) override;
    void proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &view) override;
    void proxyPreviewViewBandwidth(ProxyPreviewView &view, uint32_t bytesPerSecond) override;
    void updateSummaryChannelStatus();
    QWidget *buildSummary();
    void setSummaryCurrentClip(const QString &clip);

  private:
    AutomatorChannelWindowController &window_;
    void showStreamCounters(const ZUVStreamDiagnostics &record);
    static void setSummaryLight(QLabel &icon, Light light);
    SummaryViews summary_;
    Engine selectedEngine_;
    QString summaryCurrentClip_, summaryChannelStatus_;
};
