// ZUVGK2NinePartImage: an image cut into nine pieces by four margins, drawn
// into any rect with the corners at their size and the edges and centre
// stretched (or tiled). The pieces are cut once, when the image is made.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <string>

class ZUV_EXPORT ZUVGK2NinePartImage {
  public:
    using Margins = zuv::gui::NinePartMargins;

    // No image: no pieces, draws nothing.
    ZUVGK2NinePartImage() = default;
    // Cuts the image by the margins in points from each edge (a null image gives null pieces).
    ZUVGK2NinePartImage(const QImage &image, int left, int right, int top, int low);
    // The same for the kit's image of that file name (zuv::gk2::namedGK2Image).
    ZUVGK2NinePartImage(const std::string &fileName, int left, int right, int top, int low);

    // The nine rects of the rect (see zuv::gui::ninePartRects) for these margins.
    void setRects(std::array<QRectF, 9> &rects, const QRectF &rect, unsigned edgeMask, bool flipped) const;

    // Tiled: the platform's nine-part drawing; otherwise each piece stretched into its part of the rect.
    void draw(QPainter &painter, const QRectF &rect, QPainter::CompositionMode operation, double alpha,
              bool tiled) const;
    // Draws into the frame (a widget's alignment rect is its frame) and answers the rect drawn into.
    QRectF drawInFrame(QPainter &painter, const QRectF &frame, QPainter::CompositionMode operation, double alpha,
                       bool tiled) const;

    bool isNull() const { return pieces_[0].isNull() && pieces_[4].isNull() && pieces_[8].isNull(); }
    QSizeF size() const { return size_; }
    const Margins &margins() const { return margins_; }
    // The pieces top-left, top-mid, top-right, mid-left, … low-right; where each was cut from.
    const std::array<QImage, 9> &pieces() const { return pieces_; }
    const std::array<QRectF, 9> &source() const { return source_; }

  private:
    Margins margins_;
    std::array<QRectF, 9> source_;
    std::array<QImage, 9> pieces_;
    QSizeF size_;
};
