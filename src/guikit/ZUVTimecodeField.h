// ZUVTimecodeField: the kit's editable timecode, HH:MM:SS:FF (";" before the
// frames at drop-frame rates), optionally after a day count. The operator
// types digits pair by pair under per-digit limits, moves between the pairs
// with the left and right arrows, steps a pair with the up and down arrows
// and clicks a pair to edit it; Return or Enter commits a value in range, and
// so does leaving the field after a change. The editing rules are
// zuv::gui::TimecodeEditing's; the look is the skin's sunken field with
// right-aligned standard text, the edited pair marked while focused.
#pragma once

#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVTimecodeEditing.h"

class ZUV_EXPORT ZUVTimecodeField : public ZUVBaseControl {
    Q_OBJECT
  public:
    explicit ZUVTimecodeField(QWidget *parent = nullptr);
    // From an interface file: "days" to "frames", "fps" and "showDays"; the
    // older "framesPerSecond" (24, 25, 30, 50 or 60) wins over "fps".
    explicit ZUVTimecodeField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    void encodeWithCoder(zuv::Value &archive) const override;

    // The editing model: the parts, the frame rate, the position and the pending change.
    zuv::gui::TimecodeEditing &editing() { return editing_; }
    const zuv::gui::TimecodeEditing &editing() const { return editing_; }

    int64_t fps() const { return editing_.fps(); }
    void setFps(int64_t code) { editing_.setFps(code); }
    int64_t maxFrames() const { return editing_.maxFrames(); }
    bool dropFrameTimecode() const { return editing_.dropFrameTimecode(); }
    // Loads a value: not a change; the drop-frame rule applies; redisplays.
    void setHoursMinutesSecondsFrames(int64_t h, int64_t m, int64_t s, int64_t f);
    // One part, without a check or redisplay.
    void setDays(int64_t value) { editing_.days = value; }
    void setHours(int64_t value) { editing_.hours = value; }
    void setMinutes(int64_t value) { editing_.minutes = value; }
    void setSeconds(int64_t value) { editing_.seconds = value; }
    void setFrames(int64_t value) { editing_.frames = value; }
    int64_t days() const { return editing_.days; }
    int64_t hours() const { return editing_.hours; }
    int64_t minutes() const { return editing_.minutes; }
    int64_t seconds() const { return editing_.seconds; }
    int64_t frames() const { return editing_.frames; }
    bool showDays() const { return editing_.showDays; }
    void setShowDays(bool show) { editing_.showDays = show; }
    bool editDays() const { return editing_.editDays; }
    void setEditDays(bool edit) { editing_.editDays = edit; }
    // "HH:MM:SS:FF", colons only, without the day.
    std::string stringValue() const { return editing_.stringValue(); }
    bool checkValidTimecode() { return editing_.checkValidTimecode(); }

    // The script or the target's action; then no change is pending.
    bool sendAction();

    // Where the editable pairs are drawn in the current bounds: the clicks' area.
    QRectF textRect() const;
    // The text's rectangle: the bounds less 7 points left and right and 1 top and bottom.
    QRectF textBounds() const { return QRectF(rect()).adjusted(7, 1, -7, -1); }

    QSize sizeHint() const override { return QSize(110, 22); }

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    zuv::gui::TimecodeEditing editing_;
};
