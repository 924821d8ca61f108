#include "guikit/ZUVTimecodeField.h"

#include "guikit/ZUVGUIResources.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The class's skin items, fetched on first use and kept.
struct Look {
    std::shared_ptr<ZUVStretchedBitmap> sunken;
    zuv::gui::TextAttributes text;
    QColor selectedText, selectedBackground;

    static const Look &shared() {
        static const Look look = [] {
            ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
            Look l;
            l.sunken = skin.stretchedBitmapWithName("Sunken");
            l.text = ZUVGUIResources::stringAttributesWithFont(skin.fontOfSize("standardtext"), skin.colors().text2(),
                                                               skin.textAlignRight());
            l.text.fontSmoothing = false;
            l.selectedText = skin.colorWithName("SelectedText");
            l.selectedBackground = skin.colorWithName("TextInsertionMarker");
            return l;
        }();
        return look;
    }
};

// The frame-rate codes of the older "framesPerSecond" key's rates.
std::optional<int64_t> codeForFramesPerSecond(int64_t rate) {
    switch (rate) {
    case 24: return 1;
    case 25: return 2;
    case 30: return 4;
    case 50: return 5;
    case 60: return 7;
    default: return std::nullopt;
    }
}

} // namespace

ZUVTimecodeField::ZUVTimecodeField(QWidget *parent) : ZUVBaseControl(parent) {
    Look::shared();
    setFocusPolicy(Qt::StrongFocus);
}

ZUVTimecodeField::ZUVTimecodeField(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseControl(coder, parent) {
    Look::shared();
    setFocusPolicy(Qt::StrongFocus);
    editing_.days = coder.decodeInteger("days");
    editing_.hours = coder.decodeInteger("hours");
    editing_.minutes = coder.decodeInteger("minutes");
    editing_.seconds = coder.decodeInteger("seconds");
    editing_.frames = coder.decodeInteger("frames");
    editing_.showDays = coder.decodeBool("showDays");
    // The older key names a rate; one it does not know leaves the rate unset
    // (no frame digit and no frame step is taken then).
    if (coder.containsValue("framesPerSecond")) {
        if (const auto code = codeForFramesPerSecond(coder.decodeInteger("framesPerSecond"))) editing_.setFps(*code);
    } else {
        editing_.setFps(int32_t(coder.decodeInteger("fps")));
    }
}

void ZUVTimecodeField::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseControl::encodeWithCoder(archive);
    archive["days"] = int32_t(editing_.days);
    archive["hours"] = int32_t(editing_.hours);
    archive["minutes"] = int32_t(editing_.minutes);
    archive["seconds"] = int32_t(editing_.seconds);
    archive["frames"] = int32_t(editing_.frames);
    archive["fps"] = int32_t(editing_.fps());
    archive["showDays"] = editing_.showDays;
}

void ZUVTimecodeField::setHoursMinutesSecondsFrames(int64_t h, int64_t m, int64_t s, int64_t f) {
    editing_.setHoursMinutesSecondsFrames(h, m, s, f);
    update();
}

bool ZUVTimecodeField::sendAction() {
    const bool scripted = ZUVBaseControl::sendAction();
    editing_.actionSent();
    return scripted;
}

QRectF ZUVTimecodeField::textRect() const {
    // Recomputed from the bounds and the text as drawn now, and without a day
    // prefix that takes no clicks, so a click always meets the pair drawn under it.
    const QString text = QString::fromStdString(editing_.displayText());
    const QString editable = text.mid(qsizetype(editing_.editPositionOffset()));
    const double width = QFontMetricsF(Look::shared().text.font).horizontalAdvance(editable);
    const QRectF bounds = textBounds();
    return QRectF(bounds.right() - width, bounds.y(), width, bounds.height());
}

void ZUVTimecodeField::keyPressEvent(QKeyEvent *event) {
    using Key = zuv::gui::TimecodeEditing::Key;
    // Delete (the key left of the digits' row, character 127) is swallowed;
    // keys the model does not take go on.
    const bool isDelete = zuv::gui::virtualKeyCode(*event) == 0x33 || event->text() == QString(QChar(127));
    const Key key = isDelete ? Key::Taken : editing_.keyDown(*event);
    if (key == Key::NotTaken) return ZUVBaseControl::keyPressEvent(event);
    if (key == Key::Commit) sendAction();
    event->accept();
    update();
}

void ZUVTimecodeField::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (!isEnabled()) return;
    setFocus(Qt::MouseFocusReason);
    const QRectF area = textRect();
    const double x = event->position().x();
    if (area.width() > 0 && area.contains(event->position())) {
        const int pairs = editing_.editDays ? 5 : 4;
        const int pair = std::clamp(int(std::floor((x - area.x()) / (area.width() / pairs))), 0, pairs - 1);
        editing_.setEditPosition(uint64_t(2 * pair));
    }
    update();
}

void ZUVTimecodeField::focusInEvent(QFocusEvent *event) {
    ZUVBaseControl::focusInEvent(event);
    update();
}

void ZUVTimecodeField::focusOutEvent(QFocusEvent *event) {
    if (editing_.changed()) sendAction();
    ZUVBaseControl::focusOutEvent(event);
    update();
}

void ZUVTimecodeField::changeEvent(QEvent *event) {
    // Only an enabled field takes the focus.
    if (event->type() == QEvent::EnabledChange) setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    ZUVBaseControl::changeEvent(event);
}

void ZUVTimecodeField::paintEvent(QPaintEvent *) {
    const Look &look = Look::shared();
    QPainter painter(this);
    if (isEnabled() && look.sunken) look.sunken->drawInContext(painter, QRectF(rect()));
    const QString text = QString::fromStdString(editing_.displayText());
    const QRectF bounds = textBounds();
    if (!hasFocus()) return zuv::gui::drawVerticallyCenteredInRect(painter, text, bounds, look.text);
    // The edited pair in the selection's colours over its own background.
    const auto [first, count] = editing_.markedRange();
    zuv::gui::drawRightAlignedWithMarkedRange(painter, text, bounds, look.text, qsizetype(first), qsizetype(count),
                                              look.selectedText, look.selectedBackground);
}
