/*
 * Draws a clock from skin bitmaps and lets a click step through its enabled modes. Setters store
 * plain values and, with a few exceptions, ask for a redraw; paintEvent then lays the background,
 * the digits and the label over one another in that order. TimecodeDigits supplies the geometry in
 * bottom-up coordinates, which drawBottomUp converts for Qt. The view keeps no time itself: after
 * a mode change it calls the delegate, and it goes on showing the old values until someone sets
 * new ones.
 */
#include "guikit/ZUVTimecodeView.h"

#include "guikit/ZUVGUIResources.h"

#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace {

using zuv::gui::TimecodeDigits;

// The class's skin items, fetched on first use and kept.
struct Artwork {
    QImage large, small;
    std::array<QImage, TimecodeDigits::ModeCount> labels;
    std::array<std::shared_ptr<ZUVStretchedBitmap>, 4> backgrounds;

    static const Artwork &shared() {
        // One set serves all views. It is built once, so a skin item replaced later is not picked
        // up here.
        static const Artwork artwork = [] {
            ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
            Artwork a;
            a.large = skin.bitmapWithName("TimecodeLarge");
            a.small = skin.bitmapWithName("TimecodeSmall");
            // The position in this table is the index that paintEvent takes from
            // TimecodeDigits::labels, and it follows the Mode enum: 0 is the remaining time, 2 the
            // time of day. Keep the two in step.
            const char *const labels[TimecodeDigits::ModeCount] = {
                "TimecodeRemaining",     "TimecodeElapsed",       "TimecodeTimeOfDay",      "TimecodeMasterTime",
                "TimecodeNextSyncPoint", "TimecodeNextLiveEvent", "TimecodeEditModeFuture", "TimecodeEditModePast"};
            for (size_t i = 0; i < a.labels.size(); ++i) a.labels[i] = skin.bitmapWithName(labels[i]);
            // Background code n is stored at index n - 1, since code 0 means no background.
            const char *const backgrounds[4] = {"Sunken", "SunkenRounded", "SunkenLight", "SunkenDark"};
            for (size_t i = 0; i < a.backgrounds.size(); ++i)
                a.backgrounds[i] = skin.stretchedBitmapWithName(backgrounds[i]);
            return a;
        }();
        return artwork;
    }
    const QImage &strip(const zuv::gui::TimecodeDef *def) const {
        // Compares addresses, not contents: a copy of the large definition would get the small
        // strip.
        return def == &TimecodeDigits::largeTimecode() ? large : small;
    }
};

// Part of a bitmap into the view, both rectangles bottom-up (the source from the bitmap's bottom).
void drawBottomUp(QPainter &painter, const QImage &image, const QRectF &source, const QRectF &destination,
                  double height) {
    // A bitmap the skin couldn't supply is left out instead of drawn.
    if (image.isNull()) return;
    // Each rectangle is flipped within its own space: the destination in the view's height, the
    // source in the bitmap's.
    painter.drawImage(zuv::gui::flipped(destination, height), image,
                      zuv::gui::flipped(source, image.deviceIndependentSize().height()));
}

uint64_t decodeUnsigned(const zuv::gui::Coder &coder, std::string_view key) {
    // Goes through 32 bits to match what encodeWithCoder writes: an archived -1 becomes
    // 4294967295, not the largest 64-bit value.
    return uint64_t(uint32_t(coder.decodeInteger(key)));
}

} // namespace

ZUVTimecodeViewDelegate::~ZUVTimecodeViewDelegate() = default;

// Fetches the shared artwork now, so the first paint doesn't have to.
ZUVTimecodeView::ZUVTimecodeView(QWidget *parent) : ZUVBaseView(parent) { Artwork::shared(); }

ZUVTimecodeView::ZUVTimecodeView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseView(coder, parent) {
    Artwork::shared();
    showFrames_ = coder.decodeBool("showFrames");
    // The newer key wins even when its value is 0; only without it does a true "redDigits" select
    // colour 1.
    displayColor_ = coder.containsValue("displayColor") ? decodeUnsigned(coder, "displayColor")
                                                        : (coder.decodeBool("redDigits") ? 1 : 0);
    hours_ = decodeUnsigned(coder, "hours");
    minutes_ = decodeUnsigned(coder, "minutes");
    seconds_ = decodeUnsigned(coder, "seconds");
    frames_ = decodeUnsigned(coder, "frames");
    // Uses the setter because the digit definition has to follow the size code; a plain assignment
    // would leave the small digits in place.
    setSize(decodeUnsigned(coder, "size"));
    setBackground(decodeUnsigned(coder, "background"));
    // Assigned directly, so loading doesn't count as a mode change.
    mode_ = decodeUnsigned(coder, "mode");
    modePosition_ = coder.containsValue("modePosition") ? decodeUnsigned(coder, "modePosition")
                                                        : (coder.decodeBool("showMode") ? 1 : 0);
    // The default sets bits 0, 1 and 2, which makes 7.
    activeModes_ = coder.containsValue("activeModes") ? decodeUnsigned(coder, "activeModes")
                                                      : (1u << Remaining | 1u << Elapsed | 1u << CurrentTime);
    autoSizeDigits_ = coder.decodeBool("autoSizeDigits");
    dropFrameTimecode_ = coder.decodeBool("dropFrameTimecode");
}

void ZUVTimecodeView::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    archive["showFrames"] = showFrames_;
    // The newer keys are always written, so an archive made here never falls back on "redDigits"
    // or "showMode" when read.
    archive["displayColor"] = uint32_t(displayColor_);
    archive["hours"] = uint32_t(hours_);
    archive["minutes"] = uint32_t(minutes_);
    archive["seconds"] = uint32_t(seconds_);
    archive["frames"] = uint32_t(frames_);
    archive["size"] = uint32_t(size_);
    archive["background"] = uint32_t(background_);
    archive["mode"] = uint32_t(mode_);
    archive["modePosition"] = uint32_t(modePosition_);
    archive["activeModes"] = uint32_t(activeModes_);
    archive["autoSizeDigits"] = autoSizeDigits_;
    archive["dropFrameTimecode"] = dropFrameTimecode_;
}

void ZUVTimecodeView::updateValue(uint64_t &field, int64_t value) {
    // Converted before the comparison, as the field is unsigned. Nothing checks the range: -1 is
    // stored as the largest 64-bit value.
    const uint64_t next = uint64_t(value);
    if (next == field) return;
    field = next;
    redisplay();
}

// Redraws even when no part has changed, but asks once for all four parts.
void ZUVTimecodeView::setHoursMinutesSecondsFrames(uint64_t h, uint64_t m, uint64_t s, uint64_t f) {
    setTimecodeWithoutRedraw(h, m, s, f);
    redisplay();
}

void ZUVTimecodeView::setTimecodeWithoutRedraw(uint64_t h, uint64_t m, uint64_t s, uint64_t f) {
    hours_ = h;
    minutes_ = m;
    seconds_ = s;
    frames_ = f;
}

void ZUVTimecodeView::setSize(uint64_t size) {
    size_ = size;
    // An unknown code gives null and keeps the current digits, yet size_ has already taken it:
    // setSize(2) and then setSize(7) leaves the large digits while sizeCode() returns 7.
    if (const zuv::gui::TimecodeDef *def = TimecodeDigits::defForSize(size)) def_ = def;
    redisplay();
}

void ZUVTimecodeView::setDisplayColor(uint64_t color) {
    displayColor_ = color;
    redisplay();
}

void ZUVTimecodeView::setDropFrameTimecode(bool dropFrame) {
    dropFrameTimecode_ = dropFrame;
    redisplay();
}

void ZUVTimecodeView::setModePosition(uint64_t position) {
    modePosition_ = position;
    redisplay();
}

void ZUVTimecodeView::setBackground(uint64_t background) {
    background_ = background;
    redisplay();
}

void ZUVTimecodeView::setMode(uint64_t mode) {
    mode_ = mode;
    redisplay();
    // Comes last so that the delegate already sees the new mode() and can set its values at once.
    // Calling setMode from the callback notifies again, without a check for an equal mode. The
    // view doesn't own the delegate, so whoever set it must reset it to null before it is
    // destroyed.
    if (delegate_) delegate_->timecodeViewModeChanged(this);
}

void ZUVTimecodeView::setOtherModeLabel(uint64_t label) {
    if (label == otherModeLabel_) return;
    otherModeLabel_ = label;
    // A hidden label is only remembered; setShowOtherModeLabel redraws when it appears.
    if (showOtherModeLabel_) redisplay();
}

void ZUVTimecodeView::setShowOtherModeLabel(bool show) {
    if (show == showOtherModeLabel_) return;
    showOtherModeLabel_ = show;
    redisplay();
}

// Changes only what later clicks can reach: with 7 active, turning off Elapsed (bit 1) leaves 5.
// The current mode stays shown even if it is the one turned off.
void ZUVTimecodeView::setModeActive(Mode mode, bool active) {
    if (active) activeModes_ |= uint64_t(1) << mode;
    else activeModes_ &= ~(uint64_t(1) << mode);
}

void ZUVTimecodeView::cycleMode() {
    // With modes 0, 1 and 2 enabled, clicks lead from 0 to 2, then to 1 and back to 0.
    const uint64_t next = TimecodeDigits::cycledMode(mode_, activeModes_);
    // If the current mode comes back, the click neither redraws nor tells the delegate.
    if (next != mode_) setMode(next);
}

QSizeF ZUVTimecodeView::naturalSizeForDigits(const zuv::gui::TimecodeDef &def) const {
    return TimecodeDigits::naturalSize(def, showFrames_);
}

// The button isn't looked at, so a press of any of them steps the mode.
void ZUVTimecodeView::mousePressEvent(QMouseEvent *event) {
    cycleMode();
    event->accept();
}

void ZUVTimecodeView::resizeEvent(QResizeEvent *event) {
    ZUVBaseView::resizeEvent(event);
    if (!autoSizeDigits_) return;
    // this-> is needed because the local variable hides QWidget::size() even in its own
    // initializer. The present code goes in as well, and setSize runs only when the result
    // differs. It changes the digits, not the widget, so it starts no further resize.
    const uint64_t size = TimecodeDigits::autoSize(size_, QSizeF(this->size()), showFrames_);
    if (size != size_) setSize(size);
}

void ZUVTimecodeView::paintEvent(QPaintEvent *) {
    const Artwork &artwork = Artwork::shared();
    QPainter painter(this);
    const QRectF bounds(rect());
    // Codes outside 1 to 4 draw no background; 2 takes index 1, "SunkenRounded".
    if (background_ >= 1 && background_ <= 4)
        if (const auto &bitmap = artwork.backgrounds[background_ - 1]) bitmap->drawInContext(painter, bounds);
    // Digits and labels share this origin, so they move together when the view is resized.
    const QPointF origin = TimecodeDigits::origin(*def_, showFrames_, modePosition_, bounds.size());
    const QImage &strip = artwork.strip(def_);
    for (const auto &glyph : TimecodeDigits::glyphs(*def_, hours_, minutes_, seconds_, frames_, displayColor_,
                                                    showFrames_, dropFrameTimecode_, origin))
        drawBottomUp(painter, strip, glyph.source, glyph.destination, bounds.height());
    // The override changes only the label; the digits and mode() stay those of the current mode.
    const uint64_t labelled = showOtherModeLabel_ ? otherModeLabel_ : mode_;
    for (const auto &label : TimecodeDigits::labels(*def_, modePosition_, labelled, displayColor_, origin))
        drawBottomUp(painter, artwork.labels[size_t(label.label)], label.source, label.destination, bounds.height());
}
