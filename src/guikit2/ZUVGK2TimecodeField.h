// ZUVGK2TimecodeField: the kit's editable timecode (HH:MM:SS:FF, ";" before
// the frames at drop-frame rates, optionally after a day count). The operator
// types digits under per-digit limits, moves between the parts with the left
// and right arrows and steps the part with the up and down arrows; Return or
// Enter sends the action when the value is in range, and so does leaving the
// field after a change. It draws itself: the theme's sunken background while
// enabled and the value as right-aligned control text, the part being edited
// marked while it has the focus.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVTimecodeEditing.h"

#include <QWidget>

class ZUV_EXPORT ZUVGK2TimecodeField : public QWidget, public zuv::gui::ActionSender {
    Q_OBJECT
  public:
    explicit ZUVGK2TimecodeField(QWidget *parent = nullptr);
    // From an interface file: the view's keys, "fps", "showDays", "editDays".
    explicit ZUVGK2TimecodeField(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    // The editing model: parts, frame rate, position, the pending change.
    zuv::gui::TimecodeEditing &editing() { return editing_; }
    const zuv::gui::TimecodeEditing &editing() const { return editing_; }

    void setFps(int64_t code) { editing_.setFps(code); update(); }
    // Loads a value (not a change).
    void setHoursMinutesSecondsFrames(int64_t h, int64_t m, int64_t s, int64_t f);
    std::string stringValue() const { return editing_.stringValue(); }
    void setShowDays(bool show) { editing_.showDays = show; update(); }
    void setEditDays(bool edit) { editing_.editDays = edit; update(); }

    void setTargetAction(zuv::gui::TargetAction targetAction) override { targetAction_ = std::move(targetAction); }
    // Sends the action to the target (when there is one) and clears the pending change.
    bool sendAction();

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
    zuv::gui::TargetAction targetAction_;
};
