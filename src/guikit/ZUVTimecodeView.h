// ZUVTimecodeView: the operator's large clock. Hours, minutes, seconds and
// frames drawn from the skin's digit sprites ("TimecodeLarge",
// "TimecodeSmall") in one of four display colours, on an optional sunken
// background, with an optional label naming what the clock shows. A click
// steps to the next enabled mode and tells the delegate, which then feeds the
// view the values of that mode. The glyph geometry is zuv::gui::TimecodeDigits'.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVTimecodeDigits.h"

#include <cstdint>

class ZUVTimecodeView;

class ZUV_EXPORT ZUVTimecodeViewDelegate {
  public:
    virtual ~ZUVTimecodeViewDelegate();
    virtual void timecodeViewModeChanged(ZUVTimecodeView *view) = 0;
};

class ZUV_EXPORT ZUVTimecodeView : public ZUVBaseView {
    Q_OBJECT
  public:
    // The display modes; mode n is reachable by clicking while bit n of activeModes is set.
    enum Mode : uint64_t {
        Remaining = 0,
        Elapsed = 1,
        CurrentTime = 2,
        MasterTime = 3,
        NextSyncPointIn = 4,
        NextLiveEventIn = 5,
        EditFuture = 6,
        EditPast = 7
    };

    // Made in code: the small digits until setSize says otherwise.
    explicit ZUVTimecodeView(QWidget *parent = nullptr);
    // From an interface file, with the older "redDigits" and "showMode" keys
    // read when the newer ones are absent; without "activeModes" the
    // remaining, elapsed and current-time modes are enabled.
    explicit ZUVTimecodeView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    void encodeWithCoder(zuv::Value &archive) const override;

    uint64_t hours() const { return hours_; }
    uint64_t minutes() const { return minutes_; }
    uint64_t seconds() const { return seconds_; }
    uint64_t frames() const { return frames_; }
    // Each redisplays only when the part changes.
    void setHours(int64_t value) { updateValue(hours_, value); }
    void setMinutes(int64_t value) { updateValue(minutes_, value); }
    void setSeconds(int64_t value) { updateValue(seconds_, value); }
    void setFrames(int64_t value) { updateValue(frames_, value); }
    void setHoursMinutesSecondsFrames(uint64_t h, uint64_t m, uint64_t s, uint64_t f);
    // For a caller that redisplays by itself.
    void setTimecodeWithoutRedraw(uint64_t h, uint64_t m, uint64_t s, uint64_t f);

    // The digit size: 0 and 1 small, 2 large; a larger code keeps the digits.
    // (QWidget's size() stays the widget's.)
    uint64_t sizeCode() const { return size_; }
    void setSize(uint64_t size);
    const zuv::gui::TimecodeDef *def() const { return def_; }
    uint64_t displayColor() const { return displayColor_; }
    void setDisplayColor(uint64_t color);
    bool dropFrameTimecode() const { return dropFrameTimecode_; }
    void setDropFrameTimecode(bool dropFrame);
    // 0 no label, 1 the label over the digits, 2 three labels at the left and the digits at the right.
    uint64_t modePosition() const { return modePosition_; }
    void setModePosition(uint64_t position);
    // 0 none, 1 "Sunken", 2 "SunkenRounded", 3 "SunkenLight", 4 "SunkenDark".
    uint64_t background() const { return background_; }
    void setBackground(uint64_t background);
    uint64_t mode() const { return mode_; }
    // Tells the delegate, even when the mode stays.
    void setMode(uint64_t mode);
    uint64_t otherModeLabel() const { return otherModeLabel_; }
    void setOtherModeLabel(uint64_t label);
    bool showOtherModeLabel() const { return showOtherModeLabel_; }
    void setShowOtherModeLabel(bool show);
    bool showFrames() const { return showFrames_; }
    void setShowFrames(bool show) { showFrames_ = show; }
    bool autoSizeDigits() const { return autoSizeDigits_; }
    void setAutoSizeDigits(bool autoSize) { autoSizeDigits_ = autoSize; }

    uint64_t activeModes() const { return activeModes_; }
    void setActiveModes(uint64_t modes) { activeModes_ = modes; }
    bool isModeActive(Mode mode) const { return (activeModes_ >> mode) & 1; }
    void setModeActive(Mode mode, bool active);
    bool isRemainingModeActive() const { return isModeActive(Remaining); }
    void setIsRemainingModeActive(bool active) { setModeActive(Remaining, active); }
    bool isElapsedModeActive() const { return isModeActive(Elapsed); }
    void setIsElapsedModeActive(bool active) { setModeActive(Elapsed, active); }
    bool isCurrentTimeModeActive() const { return isModeActive(CurrentTime); }
    void setIsCurrentTimeModeActive(bool active) { setModeActive(CurrentTime, active); }
    bool isMasterTimeModeActive() const { return isModeActive(MasterTime); }
    void setIsMasterTimeModeActive(bool active) { setModeActive(MasterTime, active); }
    bool isNextSyncPointInModeActive() const { return isModeActive(NextSyncPointIn); }
    void setIsNextSyncPointInModeActive(bool active) { setModeActive(NextSyncPointIn, active); }
    bool isNextLiveEventInModeActive() const { return isModeActive(NextLiveEventIn); }
    void setIsNextLiveEventInModeActive(bool active) { setModeActive(NextLiveEventIn, active); }
    bool isEditFutureModeActive() const { return isModeActive(EditFuture); }
    void setIsEditFutureModeActive(bool active) { setModeActive(EditFuture, active); }
    bool isEditPastModeActive() const { return isModeActive(EditPast); }
    void setIsEditPastModeActive(bool active) { setModeActive(EditPast, active); }

    // The next enabled mode below the current one, wrapping from 0 to 7 (a click does this).
    void cycleMode();
    // The digits' extent for a digit set, and for the current one.
    QSizeF naturalSizeForDigits(const zuv::gui::TimecodeDef &def) const;
    QSizeF naturalSize() const { return naturalSizeForDigits(*def_); }

    ZUVTimecodeViewDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVTimecodeViewDelegate *delegate) { delegate_ = delegate; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void updateValue(uint64_t &field, int64_t value);
    void redisplay() { setNeedsDisplay(true); }

    uint64_t hours_ = 0, minutes_ = 0, seconds_ = 0, frames_ = 0;
    uint64_t size_ = 0, background_ = 0, mode_ = 0, displayColor_ = 0, modePosition_ = 0, activeModes_ = 0,
             otherModeLabel_ = 0;
    bool showFrames_ = false, autoSizeDigits_ = false, dropFrameTimecode_ = false, showOtherModeLabel_ = false;
    const zuv::gui::TimecodeDef *def_ = &zuv::gui::TimecodeDigits::smallTimecode();
    ZUVTimecodeViewDelegate *delegate_ = nullptr;
};
