/*
 * Draws a timecode by copying glyphs from the theme's digit strips, in a widget and in a layer.
 * TimecodeDigits supplies the layout as pairs of bottom-up rectangles, which drawFlipped turns
 * into Qt's top-down ones. Most widget setters store a value and call redisplay(), and paintEvent
 * later reads the stored state; no digits appear until setSize has chosen a set. A click goes
 * through cycleMode to setMode, which tells the delegate. The layer keeps its own state in public
 * fields and starts with the small set.
 */
#include "guikit2/ZUVGK2TimecodeView.h"

#include "platform/gui/ZUVGUIEvents.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

using zuv::gui::TimecodeDigits;

// The strip of a digit set and the image of a mode label.
const QImage *stripImage(const zuv::gui::TimecodeDef *def) {
    // Sets are told apart by address, so def must be one of the objects TimecodeDigits hands out;
    // a copy with equal contents would find no strip.
    if (def == &TimecodeDigits::largeTimecode()) return &zuvGK2Image_timecodeLarge;
    if (def == &TimecodeDigits::smallTimecode()) return &zuvGK2Image_timecodeSmall;
    return nullptr;
}

const QImage *labelImage(int label) {
    // The label number is the index, so the order matters. Should ModeCount outgrow the list, the
    // added entries are null and paintEvent skips them.
    static const QImage *const images[TimecodeDigits::ModeCount] = {
        &zuvGK2Image_timecodeRemaining,   &zuvGK2Image_timecodeElapsed,         &zuvGK2Image_timecodeTimeOfDay,
        &zuvGK2Image_timecodeMasterTime,  &zuvGK2Image_timecodeNextSyncPoint,   &zuvGK2Image_timecodeNextLiveEvent,
        &zuvGK2Image_timecodeEditModeFuture, &zuvGK2Image_timecodeEditModePast};
    return label >= 0 && label < TimecodeDigits::ModeCount ? images[label] : nullptr;
}

// Draws part of an image, both rectangles bottom-up (the source from the image's bottom).
void drawFlipped(QPainter &painter, const QImage &image, const QRectF &source, const QRectF &destination,
                 double height) {
    // Each rectangle is mirrored in its own space: the destination within the height of the view
    // or layer, the source within that of the image.
    painter.drawImage(zuv::gui::flipped(destination, height), image,
                      zuv::gui::flipped(source, image.deviceIndependentSize().height()));
}

const ZUVGK2NinePartImage *backgroundImage(uint64_t background) {
    switch (background) {
    case 1: return &zuvGK2Image_sunkenBackground;
    case 2: return &zuvGK2Image_sunkenRoundedBackground;
    case 3: return &zuvGK2Image_sunkenLightBackground;
    case 4: return &zuvGK2Image_sunkenDarkBackground;
    default: return nullptr;
    }
}

} // namespace

bool zuvgk2TimecodeInit() {
    static bool done = false;
    if (done) return false;
    // Set before the theme is entered, so that a nested call returns at once.
    done = true;
    // The digit sets and labels are fixed tables; their images are the theme's.
    ZUVGUIKit2::enterGUIKit2();
    return true;
}

const zuv::gui::TimecodeDef *zuvgk2TimecodeDefForSize(uint64_t size) { return TimecodeDigits::defForSize(size); }

ZUVGK2TimecodeViewDelegate::~ZUVGK2TimecodeViewDelegate() = default;

ZUVGK2TimecodeView::ZUVGK2TimecodeView(QWidget *parent) : QWidget(parent) { zuvgk2TimecodeInit(); }

void ZUVGK2TimecodeView::redisplay() {
    // Stays set until paintEvent runs; Qt merges repeated update() calls, so several setters in a
    // row usually cost one drawing.
    needsDisplay_ = true;
    update();
}

void ZUVGK2TimecodeView::setPart(uint64_t &part, int64_t value) {
    // Only the low 32 bits are kept, so -1 becomes 4294967295. The comparison uses the reduced
    // value: setting -1 twice redraws once.
    const uint64_t next = uint64_t(uint32_t(value));
    if (next == part) return;
    part = next;
    redisplay();
}

void ZUVGK2TimecodeView::setHours(int64_t value) { setPart(hours_, value); }
void ZUVGK2TimecodeView::setMinutes(int64_t value) { setPart(minutes_, value); }
void ZUVGK2TimecodeView::setSeconds(int64_t value) { setPart(seconds_, value); }
void ZUVGK2TimecodeView::setFrames(int64_t value) { setPart(frames_, value); }

void ZUVGK2TimecodeView::setHoursMinutesSecondsFrames(uint64_t h, uint64_t m, uint64_t s, uint64_t f) {
    setTimecodeWithoutRedraw(h, m, s, f);
    redisplay();
}

// Leaves needsDisplay_ alone, so the new value appears at the next paint, whatever causes it.
// Unlike setPart, it stores all 64 bits.
void ZUVGK2TimecodeView::setTimecodeWithoutRedraw(uint64_t h, uint64_t m, uint64_t s, uint64_t f) {
    hours_ = h;
    minutes_ = m;
    seconds_ = s;
    frames_ = f;
}

void ZUVGK2TimecodeView::setSize(uint64_t size) {
    size_ = size;
    // For a code without a digit set this is null: naturalSize() is then empty and paintEvent
    // stops after the background.
    def_ = zuvgk2TimecodeDefForSize(size);
    redisplay();
}

QSizeF ZUVGK2TimecodeView::naturalSize() const {
    return def_ ? TimecodeDigits::naturalSize(*def_, showFrames_) : QSizeF();
}

void ZUVGK2TimecodeView::setDisplayColor(uint64_t color) {
    displayColor_ = color;
    redisplay();
}

void ZUVGK2TimecodeView::setDropFrameTimecode(bool dropFrame) {
    dropFrameTimecode_ = dropFrame;
    redisplay();
}

void ZUVGK2TimecodeView::setModePosition(uint64_t position) {
    modePosition_ = position;
    redisplay();
}

void ZUVGK2TimecodeView::setBackground(uint64_t background) {
    background_ = background;
    redisplay();
}

void ZUVGK2TimecodeView::setMode(uint64_t mode) {
    mode_ = mode;
    redisplay();
    // Comes last so that the delegate already reads the new mode from mode(). The view does not
    // own the delegate, which must stay alive while it is set.
    if (delegate_) delegate_->timecodeViewModeChanged(this);
}

void ZUVGK2TimecodeView::setModeActive(uint64_t mode, bool active) {
    // Shifting a 64-bit value by 64 or more is undefined in C++, so such modes are ignored.
    if (mode >= 64) return;
    // Mode 3 switches the bit worth 8. The one must be 64 bits wide for modes from 32 up. Painting
    // does not read the mask, so no redraw is needed.
    if (active) activeModes_ |= uint64_t(1) << mode;
    else activeModes_ &= ~(uint64_t(1) << mode);
}

void ZUVGK2TimecodeView::setOtherModeLabel(uint64_t label) {
    if (label == otherModeLabel_) return;
    otherModeLabel_ = label;
    // While the label is hidden the new value is only stored; setShowOtherModeLabel redraws when
    // it turns the label on.
    if (showOtherModeLabel_) redisplay();
}

void ZUVGK2TimecodeView::setShowOtherModeLabel(bool show) {
    if (show == showOtherModeLabel_) return;
    showOtherModeLabel_ = show;
    redisplay();
}

void ZUVGK2TimecodeView::cycleMode() {
    const uint64_t next = TimecodeDigits::cycledMode(mode_, activeModes_);
    // setMode would tell the delegate even about an unchanged mode, so a click that finds no other
    // mode ends here.
    if (next != mode_) setMode(next);
}

void ZUVGK2TimecodeView::mousePressEvent(QMouseEvent *event) {
    cycleMode();
    event->accept();
}

void ZUVGK2TimecodeView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!autoSizeDigits_) return;
    // size_ is the digit code, while this->size() is the widget's extent. setSize swaps the digits
    // without resizing the widget, so it does not lead back here.
    const uint64_t size = TimecodeDigits::autoSize(size_, QSizeF(this->size()), showFrames_);
    if (size != size_) setSize(size);
}

void ZUVGK2TimecodeView::paintEvent(QPaintEvent *) {
    needsDisplay_ = false;
    QPainter painter(this);
    if (const ZUVGK2NinePartImage *image = backgroundImage(background_))
        image->draw(painter, QRectF(rect()), QPainter::CompositionMode_SourceOver, 1.0, false);
    const QImage *strip = stripImage(def_);
    if (!def_ || !strip) return; // no digit set: only the background
    const QSizeF bounds(this->size());
    // Digits and labels are placed from the same origin, which keeps them aligned.
    const QPointF origin = TimecodeDigits::origin(*def_, showFrames_, modePosition_, bounds);
    for (const auto &glyph : TimecodeDigits::glyphs(*def_, hours_, minutes_, seconds_, frames_, displayColor_,
                                                    showFrames_, dropFrameTimecode_, origin))
        drawFlipped(painter, *strip, glyph.source, glyph.destination, bounds.height());
    // The other label replaces the mode's only in the drawing; clicks still cycle from mode_.
    const uint64_t label = showOtherModeLabel_ ? otherModeLabel_ : mode_;
    for (const auto &l : TimecodeDigits::labels(*def_, modePosition_, label, displayColor_, origin))
        if (const QImage *image = labelImage(l.label)) drawFlipped(painter, *image, l.source, l.destination, bounds.height());
}

std::shared_ptr<ZUVGK2TimecodeLayer> ZUVGK2TimecodeLayer::create() {
    // The constructor is protected, so std::make_shared cannot reach it.
    return std::shared_ptr<ZUVGK2TimecodeLayer>(new ZUVGK2TimecodeLayer);
}

ZUVGK2TimecodeLayer::ZUVGK2TimecodeLayer() {
    zuvgk2TimecodeInit();
    def = &TimecodeDigits::smallTimecode();
    setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    setCornerRadius(8);
    setNeedsDisplay();
}

QSizeF ZUVGK2TimecodeLayer::naturalSizeForDigitSize(uint64_t size, bool showFrames) {
    const zuv::gui::TimecodeDef *def = TimecodeDigits::defForSize(size);
    return def ? TimecodeDigits::naturalSize(*def, showFrames) : QSizeF();
}

void ZUVGK2TimecodeLayer::setHoursMinutesSecondsFrames(uint64_t h, uint64_t m, uint64_t s, uint64_t f) {
    hours = h;
    minutes = m;
    seconds = s;
    frames = f;
    setNeedsDisplay();
}

void ZUVGK2TimecodeLayer::bump() {
    // Advances the four fields in place, so nothing has to be stored back.
    TimecodeDigits::bump(hours, minutes, seconds, frames);
    setNeedsDisplay();
}

void ZUVGK2TimecodeLayer::drawInContext(QPainter &painter) {
    const QImage *strip = stripImage(def);
    if (!def || !strip) return;
    const double height = bounds().height();
    // The origin is bottom-up, so the digits start 6 above the layer's lower edge. Code that
    // writes the public fields directly must call setNeedsDisplay() to have them drawn.
    for (const auto &glyph : TimecodeDigits::glyphs(*def, hours, minutes, seconds, frames, displayColor, showFrames,
                                                    dropFrameTimecode, QPointF(0, 6)))
        drawFlipped(painter, *strip, glyph.source, glyph.destination, height);
}
