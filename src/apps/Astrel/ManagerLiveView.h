// ManagerLiveView: what goes on air, seen on this machine: the picture of a
// local capture device chosen in the preferences ("livePreviewDeviceID"), or
// the output frames of an output engine whose delegate the view has become.
// Over the picture: the timecode box with its mode icon, the engine status
// strip ("Connected To:" and the channel, or "Not Connected") with the buffer
// bar, and a resize grip while docked.
//
// Drawing passes, in this order: the picture (4:3 in the middle unless the
// output is 16:9) with its outline, the timecode box, the status strip with
// the buffer bar, while the engine is lost the dimming with "Not Connected",
// the grip.
//
// Output frames arrive on the engine's output thread: a 'BGRA' picture is
// wrapped without copying (the image keeps the pixel buffer until it is
// replaced), a 32-bit ARGB one swizzled once; the newest replaces the last
// under the view's lock and the main thread redraws. Everything else runs on
// the main thread; setTimecode and the engine's script errors may come from
// any thread.
#pragma once

#include "platform/media/movie/ZUVCaptureDevice.h"
#include "preview/ZUVVantorDelegate.h"
#include "views/ZUVPreviewOverlays.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class ManagerLiveView : public QWidget, public ZUVVantorDelegate {
    Q_OBJECT
  public:
    explicit ManagerLiveView(QWidget *parent = nullptr);
    ~ManagerLiveView() override;

    // ---- sources ----
    // Starts the capture device of "livePreviewDeviceID"; the same device a
    // second time changes nothing, none (or one that fails) ends the capture.
    void updatedPreferencesDidShowPreview(bool showPreview);
    // Leaves capture mode and takes the engine's output frames; nil leaves
    // the engine shown so far (the view is no longer its delegate).
    void showEngine(ZUVOutputFrameSource *engine);
    // Ends a running capture (the picture goes with it).
    void stopCapture();
    // The capture picture is the source.
    bool isVisible() const { return captureDevice_ != nullptr; }
    const std::string &liveDeviceID() const { return liveDeviceID_; }

    // ---- displays ----
    void setTimecode(const QString &text); // any thread
    const QString &timecodeText() const { return timecodeText_; }
    void showTimecode(bool show);
    bool timecodeVisible() const { return timecodeVisible_; }
    void setTimecodeMode(unsigned mode);
    unsigned timecodeMode() const { return timecodeMode_; }
    void setBufferStatus(float status);
    float bufferStatus() const { return bufferStatus_; }
    bool bufferVisible() const { return bufferVisible_; }
    void setBufferVisible(bool visible);
    bool aspect16to9() const { return aspect16to9_; }
    void setAspect16to9(bool flag);
    void connectedToChannel(const std::optional<std::string> &name);
    const QString &channelText() const { return channelText_; }
    void setDocked(bool docked);
    // The channel's engine is lost: the picture and the displays dim under
    // "Not Connected" until the engine is back.
    void setEngineLost(bool lost);
    bool engineLost() const { return engineLost_; }
    // A press cycles the main window's timecode mode through this.
    void setMouseDownHandler(std::function<void()> handler) { mouseDown_ = std::move(handler); }

    // ---- what is drawn (view coordinates) ----
    QImage liveImage() const;
    QRect pictureRect() const;
    QRect timecodeBoxRect() const;
    QRect statusStripRect() const;
    QRect bufferLevelRect() const;
    // Redraws of the status strip asked for so far.
    int statusRedraws() const { return statusRedraws_; }

    // ---- engine delegate (output thread) ----
    void requestTerminateWithRestart(bool) override {}
    void onOutputFrame(ZUVFrame *frame, bool beforeOutput) override;
    // Any thread: the error's texts are shown in an alert on the main thread.
    void logScriptError(const ZUVScriptGraphic &graphic) override;
    // Main thread: the modal "Script Error" alert with the error, its line and file name.
    void scriptError(const std::string &description, uint32_t line, const std::string &filename);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    void setLiveImage(QImage image);

    ZUVOutputFrameSource *engine_ = nullptr;
    ZUVCaptureDevice::Ptr captureDevice_;
    std::string liveDeviceID_;
    QString timecodeText_ = QStringLiteral("00:00:00:00");
    QString channelText_ = QString::fromLatin1(zuv::views::kNotConnected);
    unsigned timecodeMode_ = 0;
    float bufferStatus_ = 0;
    bool bufferVisible_ = true, timecodeVisible_ = true, aspect16to9_ = true, docked_ = false, engineLost_ = false;
    int statusRedraws_ = 0;
    std::function<void()> mouseDown_;

    mutable std::mutex lock_; // the live image, replaced on the output or capture thread
    QImage liveImage_;
};
