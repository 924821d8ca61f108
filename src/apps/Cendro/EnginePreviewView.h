// EnginePreviewView: the output engine's pictures, one per output frame, with
// overlays: a timecode box (remaining, elapsed or clock time), a status box
// with the engine's frame-buffer level and the clip playing on track "v0",
// audio meters for every output channel and a resize grip. It keeps its
// window at 4:3 or 16:9, can take the whole screen, and saves the next
// picture as a PNG file on request.
//
// The view is its own top-level window (the engine's floating preview
// window). setInputFrame and setBufferStatus are called on the engine's
// output thread; they take the picture and the levels under the view's lock
// and queue everything else on the main thread, so the output thread never
// waits for the interface. Everything else runs on the main thread.
#pragma once

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUVFrame;
class ZUVVantor;

class ZUV_EXPORT EnginePreviewView : public QWidget {
    Q_OBJECT
  public:
    // Defaults keys of the engine application.
    static constexpr const char *kWindowRectKey = "windowRect";
    static constexpr const char *kShowTimecodeKey = "previewShowTimecode";
    static constexpr const char *kShowBufferStatusKey = "previewShowBufferStatus";
    static constexpr const char *kShowAudioLevelsKey = "previewShowAudioLevels";
    static constexpr const char *kTimecodeModeKey = "previewTimecodeMode";
    static constexpr int kMinimumWidth = 500;

    enum TimecodeMode : unsigned { Remaining = 0, Elapsed = 1, Clock = 2 };

    explicit EnginePreviewView(QWidget *parent = nullptr);
    ~EnginePreviewView() override;

    // Builds the view for the engine (its audio channels and output, its
    // aspect and its render size); must come before any frame.
    void setEngine(ZUVVantor *engine);
    // What setEngine takes from the engine, then the stored overlay settings.
    void setUp(unsigned audioChannels, bool hasAudioOutput, bool aspect16to9, QSize maximumSize);

    // Sizes the window to the output's aspect the first time it is shown and
    // again after full screen.
    void checkSize();

    unsigned timecodeMode() const { return timecodeMode_; }
    void setTimecodeMode(unsigned mode);
    bool showTimecode() const { return showTimecode_; }
    void setShowTimecode(bool show);
    bool showBuffer() const { return showBuffer_; }
    void setShowBuffer(bool show);
    bool showAudioLevels() const { return showAudioLevels_; }
    void setShowAudioLevels(bool show);
    bool aspect16to9() const { return aspect16to9_; }
    void setAspect16to9(bool flag);
    unsigned audioChannels() const { return audioChannels_; }

    // A file path or a file URL; the next picture is saved there as PNG.
    std::string saveImageURL() const;
    void setSaveImageURL(const std::string &url);

    const QString &currentVideo() const { return currentVideo_; }
    void setCurrentVideo(const QString &name);
    const QString &timecodeText() const { return timecodeText_; }
    float bufferStatus() const { return bufferStatus_; }

    void goFullScreen();
    void stopFullScreen();
    bool fullScreen() const { return fullScreen_; }

    // Before the application ends: leaves full screen and stores the window's
    // frame and the overlay settings.
    void cleanUp();

    // ---- output thread ----
    void setInputFrame(ZUVFrame *frame);
    void setBufferStatus(float value);

    // ---- layout (view coordinates) ----
    QRect timecodeBoxRect() const;
    QRect statusBoxRect() const;
    QRect leftMeterBoxRect() const;
    QRect rightMeterBoxRect() const;
    // Where the picture is drawn: the bounds, narrowed to 4:3 in the middle unless the output is 16:9.
    QRect pictureRect() const;

    // The clip name the frame's events leave on track "v0": its name for a
    // "playingNode", "" for a "finishedNode"; nothing when no event concerns it.
    static std::optional<QString> currentVideoOfFrame(ZUVFrame &frame);

    // The text form of a window frame stored under "windowRect": "{{x, y}, {w, h}}".
    static std::string rectString(const QRect &rect);
    static QRect rectFromString(const std::string &text);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void updateOverlay(const QString &timecode);
    void saveFrame(const std::string &url, const QImage &image);
    void paintStatusBox(QPainter &painter, const QRect &box);
    void paintTimecodeBox(QPainter &painter, const QRect &box);
    void paintMeterBox(QPainter &painter, const QRect &box, unsigned firstChannel, unsigned count);
    void paintGrip(QPainter &painter);
    unsigned channelsOnTheLeft() const { return (audioChannels_ + 1) / 2; }

    // Written by the output thread, read by the main thread.
    mutable std::mutex lock_;
    QImage liveImage_;
    std::vector<float> audioLevels_;
    std::string saveImageURL_;
    std::atomic<bool> visible_{false};
    std::atomic<float> pendingBufferStatus_{0};

    // Main thread only (the output thread reads the settings it never changes while frames arrive).
    std::atomic<unsigned> timecodeMode_{Clock};
    bool showTimecode_ = false, showBuffer_ = false, showAudioLevels_ = false;
    bool aspect16to9_ = false, fullScreen_ = false, checkedSize_ = false;
    bool hasAudioOutput_ = false;
    unsigned audioChannels_ = 0;
    std::vector<float> shownLevels_;
    float bufferStatus_ = 0;
    QString currentVideo_, timecodeText_ = QStringLiteral("00:00:00:00");
    QRect previousGeometry_;
    Qt::WindowFlags previousFlags_;
    QString previousTitle_;
};
