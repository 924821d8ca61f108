/*
 * Connects a timecode editing model to a widget: key events go to editing_, which holds the value
 * and reports whether a key was taken or commits, and paintEvent draws the model's text.
 * sendAction() is the one way out to the target, reached from a committing key or from losing the
 * focus with a change pending. Code that alters the model through editing() must call update()
 * itself.
 */
#include "guikit2/ZUVGK2TimecodeField.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

ZUVGK2TimecodeField::ZUVGK2TimecodeField(QWidget *parent) : QWidget(parent) {
    ZUVGUIKit2::enterGUIKit2();
    setFocusPolicy(Qt::StrongFocus);
}

ZUVGK2TimecodeField::ZUVGK2TimecodeField(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2TimecodeField(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    // Read only when present, so that a missing key leaves the model's own default rate.
    if (coder.containsValue("fps")) editing_.setFps(coder.decodeInteger("fps"));
    editing_.showDays = coder.decodeBool("showDays");
    editing_.editDays = coder.decodeBool("editDays");
}

void ZUVGK2TimecodeField::setHoursMinutesSecondsFrames(int64_t h, int64_t m, int64_t s, int64_t f) {
    editing_.setHoursMinutesSecondsFrames(h, m, s, f);
    update();
}

bool ZUVGK2TimecodeField::sendAction() {
    targetAction_.send(this);
    // Clears the pending change, so that leaving the field after Return does not send the same
    // value again.
    editing_.actionSent();
    return true;
}

void ZUVGK2TimecodeField::keyPressEvent(QKeyEvent *event) {
    const auto key = editing_.keyDown(*event);
    // Keys the model does not take go to QWidget, which leaves them free for the parent widgets.
    if (key == zuv::gui::TimecodeEditing::Key::NotTaken) return QWidget::keyPressEvent(event);
    if (key == zuv::gui::TimecodeEditing::Key::Commit) sendAction();
    event->accept();
    update();
}

void ZUVGK2TimecodeField::mousePressEvent(QMouseEvent *event) {
    // A click gives the focus; it does not move the edit position.
    if (isEnabled()) setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ZUVGK2TimecodeField::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // The focus decides whether the edited part is marked, so gaining or losing it needs a
    // repaint.
    update();
}

void ZUVGK2TimecodeField::focusOutEvent(QFocusEvent *event) {
    if (editing_.changed()) sendAction();
    QWidget::focusOutEvent(event);
    update();
}

void ZUVGK2TimecodeField::changeEvent(QEvent *event) {
    // Only an enabled field takes the focus.
    if (event->type() == QEvent::EnabledChange) setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    QWidget::changeEvent(event);
}

void ZUVGK2TimecodeField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (isEnabled())
        zuvGK2Image_sunkenBackground.draw(painter, QRectF(rect()), QPainter::CompositionMode_SourceOver, 1.0, false);
    const QString text = QString::fromStdString(editing_.displayText());
    zuv::gui::TextAttributes attributes = zuvGK2TextAttributes_controlRightText;
    attributes.fontSmoothing = false;
    // At the size hint of 110 by 22 this leaves a text area 96 by 20, starting at (7, 1).
    const QRectF bounds = QRectF(rect()).adjusted(7, 1, -7, -1);
    if (!hasFocus()) return zuv::gui::drawVerticallyCenteredInRect(painter, text, bounds, attributes);
    // The part being edited in the selected-text colours.
    const auto [first, count] = editing_.markedRange();
    // The range counts characters of the displayed text, so it must come from the same model state
    // as text.
    zuv::gui::drawRightAlignedWithMarkedRange(painter, text, bounds, attributes, qsizetype(first), qsizetype(count),
                                              zuvGK2TextAttributes_selectedText.color,
                                              zuvGK2TextAttributes_selectedText.background);
}
