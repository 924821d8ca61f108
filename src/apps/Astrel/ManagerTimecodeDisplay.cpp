/*
 * Draws timecode digits scaled to the widget, from one of two digit sets. resizeEvent picks the
 * set, always measuring the small one so that the choice does not depend on the set in use.
 * digitScale and digitsRect then derive scale and centred place from the current set, and
 * paintEvent draws with those same figures.
 */
#include "apps/Astrel/ManagerTimecodeDisplay.h"

#include "guikit/ZUVGUIResources.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVGUIEvents.h"

#include <QPainter>

#include <algorithm>

using zuv::gui::TimecodeDef;
using zuv::gui::TimecodeDigits;

namespace {

// The scale at which the digits of the set fit the size within the margin.
double scaleToFit(const TimecodeDef &def, bool showFrames, QSizeF bounds) {
    // The margin comes from the digits' height in both directions. Digits of 100 by 20 get 8 added
    // to each side length, so bounds of 216 by 56 give a scale of 2.
    const QSizeF natural = TimecodeDigits::naturalSize(def, showFrames);
    const double margin = 2 * ManagerTimecodeDisplay::kMargin * natural.height();
    return std::max(0.0, std::min(bounds.width() / (natural.width() + margin),
                                  bounds.height() / (natural.height() + margin)));
}

} // namespace

ManagerTimecodeDisplay::ManagerTimecodeDisplay(QWidget *parent) : ZUVTimecodeView(parent) {
    setShowFrames(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize ManagerTimecodeDisplay::defaultSize() {
    const QSizeF natural = TimecodeDigits::naturalSize(TimecodeDigits::smallTimecode(), true);
    const double margin = 2 * kMargin * natural.height();
    return QSizeF(natural.width() + margin, natural.height() + margin).toSize();
}

double ManagerTimecodeDisplay::digitScale() const { return scaleToFit(*def(), showFrames(), QSizeF(size())); }

QRectF ManagerTimecodeDisplay::digitsRect() const {
    const QSizeF shown = naturalSize() * digitScale();
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void ManagerTimecodeDisplay::resizeEvent(QResizeEvent *event) {
    ZUVTimecodeView::resizeEvent(event);
    const TimecodeDef &small = TimecodeDigits::smallTimecode();
    const bool large = scaleToFit(small, showFrames(), QSizeF(size())) > kLargeDigitsFrom;
    const uint64_t code = large ? 2 : 0;
    // The set is changed only when it differs, not at every step of a resize.
    if (TimecodeDigits::defForSize(code) != def()) setSize(code);
}

void ManagerTimecodeDisplay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), ZUVGUIKit2::windowBackgroundColor());
    const TimecodeDef &digits = *def();
    const QImage strip = ZUVGUIResources::sharedResources().bitmapWithName(
        &digits == &TimecodeDigits::largeTimecode() ? "TimecodeLarge" : "TimecodeSmall");
    // Without the picture just the background is shown.
    if (strip.isNull()) return;
    const double scale = digitScale();
    const double natural = naturalSize().height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(digitsRect().topLeft());
    painter.scale(scale, scale);
    // The glyphs' geometry is bottom-up, from the digits' lower left.
    for (const TimecodeDigits::Glyph &glyph : TimecodeDigits::glyphs(
             digits, hours(), minutes(), seconds(), frames(), displayColor(), showFrames(), dropFrameTimecode(), QPointF()))
        painter.drawImage(zuv::gui::flipped(glyph.destination, natural), strip,
                          zuv::gui::flipped(glyph.source, strip.deviceIndependentSize().height()));
}
