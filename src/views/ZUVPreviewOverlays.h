// What the preview views draw over their pictures, one way for all of them:
// the half-transparent rounded boxes, the timecode box with its mode icon,
// the level gradients of meters and buffer bars, and the picture of an
// output frame.
#pragma once

#include "platform/base/zuv_export.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QRect>
#include <QString>

struct ZUVPixelBuffer;

namespace zuv::views {

constexpr int kOverlayBoxRadius = 7;
constexpr int kTimecodeBoxWidth = 190, kOverlayBoxHeight = 32;

// Black at 50 % opacity.
ZUV_EXPORT QColor overlayColor();
ZUV_EXPORT QFont overlayFont(int pixelSize);
// A rounded box (radius 7) in the colour.
ZUV_EXPORT void paintOverlayBox(QPainter &painter, const QRect &box, const QColor &colour);
// The timecode box: its background, the mode's icon (0 remaining, 1 elapsed,
// 2 clock; a clock face whose hand points back, forward or to the hour) at
// (8, 6) from its lower left, and the text right aligned in 25 pixels.
ZUV_EXPORT void paintTimecodeBox(QPainter &painter, const QRect &box, unsigned mode, const QString &text,
                                 const QColor &background);
// A lost engine over a preview: the area dimmed to a fifth under black and
// kNotConnected in white across its middle.
constexpr const char *kNotConnected = "Not Connected";
ZUV_EXPORT void paintNotConnected(QPainter &painter, const QRect &area);
// Level colour 4 at the left end, 1 at the right, over [left, right].
ZUV_EXPORT QLinearGradient horizontalLevelGradient(qreal left, qreal right);
// Level colour 1 at the bottom, 4 at the top, over [bottom, top].
ZUV_EXPORT QLinearGradient verticalLevelGradient(qreal bottom, qreal top);

// The picture of an output frame's pixel buffer: a 'BGRA' one wrapped without
// copying (the image keeps a reference to the buffer until its last copy
// goes), a 32-bit ARGB one (bytes A, R, G, B) swizzled once; null for any
// other format. keepAlpha gives the picture with its alpha, as a copy.
ZUV_EXPORT QImage imageOfPixelBuffer(ZUVPixelBuffer *buffer, bool keepAlpha = false);

} // namespace zuv::views
