// ZUVGK2TimecodeView: a large bitmap-font timecode display (HH:MM:SS:FF) in
// one of two digit sizes and four colours, on one of four sunken backgrounds,
// with an optional mode label; a click cycles through the active display
// modes. ZUVGK2TimecodeLayer draws the same digits in a layer tree. The glyphs
// come from the theme's digit strips, so the display never depends on a font.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVLayer.h"
#include "platform/gui/ZUVTimecodeDigits.h"

#include <QWidget>

// The display modes, by bit of the active-mode mask.
enum ZUVGK2TimecodeMode : uint64_t {
    ZUVGK2TimecodeRemaining = 0,
    ZUVGK2TimecodeElapsed = 1,
    ZUVGK2TimecodeCurrentTime = 2,
    ZUVGK2TimecodeMasterTime = 3,
    ZUVGK2TimecodeNextSyncPointIn = 4,
    ZUVGK2TimecodeNextLiveEventIn = 5,
    ZUVGK2TimecodeEditFuture = 6,
    ZUVGK2TimecodeEditPast = 7
};

// Fills the shared tables once per process (the theme, the strip and label
// images): true the first time, false after.
extern "C" ZUV_EXPORT bool zuvgk2TimecodeInit();
// The digit set of a size code (0 and 1 small, 2 large), or none.
extern "C" ZUV_EXPORT const zuv::gui::TimecodeDef *zuvgk2TimecodeDefForSize(uint64_t size);

class ZUVGK2TimecodeView;

class ZUV_EXPORT ZUVGK2TimecodeViewDelegate {
  public:
    virtual ~ZUVGK2TimecodeViewDelegate();
    virtual void timecodeViewModeChanged(ZUVGK2TimecodeView *view) = 0;
};

class ZUV_EXPORT ZUVGK2TimecodeView : public QWidget {
    Q_OBJECT
  public:
    // No digit set until setSize: then it draws only its background.
    explicit ZUVGK2TimecodeView(QWidget *parent = nullptr);

    uint64_t hours() const { return hours_; }
    uint64_t minutes() const { return minutes_; }
    uint64_t seconds() const { return seconds_; }
    uint64_t frames() const { return frames_; }
    // Each redisplays only when the part changes.
    void setHours(int64_t value);
    void setMinutes(int64_t value);
    void setSeconds(int64_t value);
    void setFrames(int64_t value);
    void setHoursMinutesSecondsFrames(uint64_t h, uint64_t m, uint64_t s, uint64_t f);
    void setTimecodeWithoutRedraw(uint64_t h, uint64_t m, uint64_t s, uint64_t f);

    // The digit size code (QWidget's size() stays the widget's).
    uint64_t sizeCode() const { return size_; }
    void setSize(uint64_t size);
    const zuv::gui::TimecodeDef *def() const { return def_; }
    // The current digit set's extent (empty without a set).
    QSizeF naturalSize() const;

    void setDisplayColor(uint64_t color);
    uint64_t displayColor() const { return displayColor_; }
    void setDropFrameTimecode(bool dropFrame);
    // 0 no label, 1 the label over the digits, 2 digits right-aligned and three labels stacked.
    void setModePosition(uint64_t position);
    // 0 none, 1 sunken, 2 sunken rounded, 3 sunken light, 4 sunken dark.
    void setBackground(uint64_t background);
    uint64_t mode() const { return mode_; }
    // Tells the delegate, even when the mode stays.
    void setMode(uint64_t mode);
    uint64_t activeModes() const { return activeModes_; }
    void setModeActive(uint64_t mode, bool active);
    bool isModeActive(uint64_t mode) const { return mode < 64 && (activeModes_ >> mode) & 1; }
    void setOtherModeLabel(uint64_t label);
    void setShowOtherModeLabel(bool show);
    void setShowFrames(bool show) { showFrames_ = show; }
    bool showFrames() const { return showFrames_; }
    // With automatic sizing a resize switches between the small and large digits.
    void setAutoSizeDigits(bool autoSize) { autoSizeDigits_ = autoSize; }

    // The next active mode below the current one (a click does this).
    void cycleMode();
    void setDelegate(ZUVGK2TimecodeViewDelegate *delegate) { delegate_ = delegate; }

    // A redisplay was asked for since the last drawing.
    bool needsDisplay() const { return needsDisplay_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void redisplay();
    void setPart(uint64_t &part, int64_t value);

    uint64_t hours_ = 0, minutes_ = 0, seconds_ = 0, frames_ = 0;
    uint64_t size_ = 0, background_ = 0, mode_ = 0, displayColor_ = 0, modePosition_ = 0, activeModes_ = 0,
             otherModeLabel_ = 0;
    bool showFrames_ = false, autoSizeDigits_ = false, dropFrameTimecode_ = false, showOtherModeLabel_ = false;
    const zuv::gui::TimecodeDef *def_ = nullptr;
    ZUVGK2TimecodeViewDelegate *delegate_ = nullptr;
    bool needsDisplay_ = false;
};

// The layer's digits: the small set, frames shown, on black at 0.7 with round corners.
class ZUV_EXPORT ZUVGK2TimecodeLayer : public zuv::gui::Layer {
  public:
    static std::shared_ptr<ZUVGK2TimecodeLayer> create();

    uint64_t hours = 0, minutes = 0, seconds = 0, frames = 0, size = 0, displayColor = 0;
    bool showFrames = true, dropFrameTimecode = false;
    const zuv::gui::TimecodeDef *def = nullptr;

    static QSizeF naturalSizeForDigitSize(uint64_t size, bool showFrames);
    void setHoursMinutesSecondsFrames(uint64_t h, uint64_t m, uint64_t s, uint64_t f);
    // One frame later (25 a second) and redisplayed.
    void bump();
    void drawInContext(QPainter &painter) override;

  protected:
    ZUVGK2TimecodeLayer();
};
