// The second widget kit's image additions: sub-images, faded and inverted
// copies, drawing centred in a rect, and the lookup of the kit's images.
// Coordinates are Qt's, top-down from the image's top-left corner.
#pragma once

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <string>

namespace zuv {
class Bundle;
}

namespace zuv::gk2 {

// A new image of the rect's size (truncated to whole pixels) showing the
// image's part inside the rect, drawn with the composition mode and opacity
// onto a clear bitmap; a null image when the rect has no width or height
// (negative ones included: a bitmap has no negative size).
ZUV_EXPORT QImage imageWithRect(const QImage &image, const QRectF &rect, QPainter::CompositionMode operation,
                                double fraction);
// The whole image drawn over with the fraction: a faded copy.
ZUV_EXPORT QImage imageWithFraction(const QImage &image, double fraction);
// The part inside the rect, drawn opaque.
ZUV_EXPORT QImage subImageWithRect(const QImage &image, const QRectF &rect);
// A copy with red, green and blue inverted and the alpha kept.
ZUV_EXPORT QImage invertedImage(const QImage &image);
// Draws the whole image centred in the rect: each offset is half the size
// difference rounded half away from zero (a 5 × 5 image in 10 × 10 stands at 3, 3).
ZUV_EXPORT void drawCenteredInRect(QPainter &painter, const QImage &image, const QRectF &rect,
                                   QPainter::CompositionMode operation, double alpha);
// The kit's own bundle (its interface files, pages and artwork).
ZUV_EXPORT const Bundle *kitBundle();
// The program's image of that file name ("Name.png") if it has one, else the
// kit bundle's; a null image when neither has it.
ZUV_EXPORT QImage namedGK2Image(const std::string &fileName);
// The program's image of that name, inverted while the dark skin is on.
ZUV_EXPORT QImage darkImageNamed(const std::string &name);

} // namespace zuv::gk2
