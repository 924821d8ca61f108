/*
 * Cuts an image into nine pieces and paints them into a target rect, matching them by index:
 * source_[i] is where pieces_[i] was cut and rects[i] is where it lands. Cutting and stretched
 * drawing must therefore pass setRects the same edge mask and orientation. setRects reads
 * margins_, which the constructor initialises before its body runs.
 */
#include "guikit2/ZUVGK2NinePartImage.h"

#include "guikit2/ZUVGK2ImageAdditions.h"

ZUVGK2NinePartImage::ZUVGK2NinePartImage(const QImage &image, int left, int right, int top, int low)
    : margins_{double(left), double(right), double(top), double(low)}, size_(image.size()) {
    // The image's rows run top-down, so its top row is cut unflipped.
    setRects(source_, QRectF(QPointF(0, 0), size_), 15, false);
    // source_ is already filled, from an empty rect; the pieces stay null and the stretched
    // drawing skips them.
    if (image.isNull()) return;
    for (size_t i = 0; i < pieces_.size(); ++i) pieces_[i] = zuv::gk2::subImageWithRect(image, source_[i]);
}

ZUVGK2NinePartImage::ZUVGK2NinePartImage(const std::string &fileName, int left, int right, int top, int low)
    : ZUVGK2NinePartImage(zuv::gk2::namedGK2Image(fileName), left, right, top, low) {}

void ZUVGK2NinePartImage::setRects(std::array<QRectF, 9> &rects, const QRectF &rect, unsigned edgeMask,
                                   bool flipped) const {
    rects = zuv::gui::ninePartRects(rect, margins_, edgeMask, flipped);
}

void ZUVGK2NinePartImage::draw(QPainter &painter, const QRectF &rect, QPainter::CompositionMode operation,
                               double alpha, bool tiled) const {
    if (tiled) {
        zuv::gui::drawNinePartImage(painter, rect, pieces_, operation, alpha);
        return;
    }
    std::array<QRectF, 9> rects;
    setRects(rects, rect, 15, false); // a widget is drawn top-down
    painter.save();
    painter.setCompositionMode(operation);
    // Scales the caller's opacity instead of replacing it: a painter at 0.5 with alpha 0.5 draws
    // at 0.25, and restore brings back 0.5.
    painter.setOpacity(painter.opacity() * alpha);
    for (size_t i = 0; i < pieces_.size(); ++i)
        if (!pieces_[i].isNull() && rects[i].width() > 0 && rects[i].height() > 0)
            painter.drawImage(rects[i], pieces_[i]);
    painter.restore();
}

QRectF ZUVGK2NinePartImage::drawInFrame(QPainter &painter, const QRectF &frame, QPainter::CompositionMode operation,
                                        double alpha, bool tiled) const {
    draw(painter, frame, operation, alpha, tiled);
    return frame;
}
