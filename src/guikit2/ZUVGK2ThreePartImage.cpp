/*
 * Cuts an image once, at construction, into three pieces that draw() hands to the platform's
 * three-part drawing.
 */
#include "guikit2/ZUVGK2ThreePartImage.h"

#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2ImageAdditions.h"

ZUVGK2ThreePartImage::ZUVGK2ThreePartImage(const QImage &image, int top, int low, bool vertical)
    : vertical_(vertical) {
    // The pieces stay null here, so isNull() is true.
    if (!vertical || image.isNull()) return;
    const double w = image.width(), h = image.height();
    top_ = zuv::gk2::subImageWithRect(image, QRectF(0, 0, w, top));
    // The caps together must not exceed the height. With height 30, top 8 and low 10, the middle
    // starts at 8 and is 12 high, and the bottom cap starts at 20.
    mid_ = zuv::gk2::subImageWithRect(image, QRectF(0, top, w, h - (top + low)));
    low_ = zuv::gk2::subImageWithRect(image, QRectF(0, h - low, w, low));
}

ZUVGK2ThreePartImage::ZUVGK2ThreePartImage(const std::string &fileName, int top, int low, bool vertical)
    : ZUVGK2ThreePartImage(zuv::gk2::namedGK2Image(fileName), top, low, vertical) {}

void ZUVGK2ThreePartImage::draw(QPainter &painter, const QRectF &rect, QPainter::CompositionMode operation,
                                double alpha, bool) const {
    zuv::gui::drawThreePartImage(painter, rect, top_, mid_, low_, vertical_, operation, alpha);
}
