// Stretched bitmaps: one or more PNG layers of the kit's bundle, each cut
// once into nine pieces by four margins, drawn into any rect so that the
// corners keep their size, the edges stretch along one axis and the centre
// both ways. Described by a StretchedBitmap element of the skin (its Margin
// and Layer children and blend attributes); the skin resources hand them out
// and keep them.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPainter>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zuv {
class Bundle;
}

// One layer: the PNG and its nine pieces.
class ZUV_EXPORT ZUVStretchedBitmapCell {
  public:
    enum BlendMode { Plain = 0, Multiply = 1, Screen = 2 };

    // The PNG of the element's "name" from the bundle, rewritten for a
    // "multiply" or "screen" blend into a black or white overlay whose
    // opacity follows the grey. A missing PNG gives a cell that draws nothing.
    ZUVStretchedBitmapCell(const zuv::XMLNode &element, const zuv::Bundle *bundle);

    // Cuts the nine pieces (rects of the image, top-down).
    void setRects(const std::array<QRectF, 9> &sourceRects);
    // Each piece scaled into its destination; a piece with an empty source or destination is skipped.
    void drawInContext(QPainter &painter, const std::array<QRectF, 9> &sourceRects,
                       const std::array<QRectF, 9> &destRects) const;
    QSizeF size() const { return bitmapImage_.size(); }
    const QImage &bitmapImage() const { return bitmapImage_; }
    int blendMode() const { return blendMode_; }

  private:
    QImage bitmapImage_;
    int blendMode_ = Plain;
    std::array<QImage, 9> pieces_;
};

class ZUV_EXPORT ZUVStretchedBitmap {
  public:
    using Margins = zuv::gui::NinePartMargins;

    // The first StretchedBitmap element of that name in the skin document,
    // its PNGs from the bundle; nullptr when the skin has none.
    static std::shared_ptr<ZUVStretchedBitmap> stretchedBitmapWithName(const std::string &name,
                                                                       const zuv::XMLNode *document,
                                                                       const zuv::Bundle *bundle);
    // One layer per Layer child in document order, or the element itself when it has none.
    ZUVStretchedBitmap(const zuv::XMLNode &element, const Margins &margins, const zuv::Bundle *bundle);

    // The first layer's image size.
    QSizeF size() const;
    const Margins &margins() const { return margins_; }
    const std::array<QRectF, 9> &sourceRects() const { return sourceRects_; }
    const std::vector<ZUVStretchedBitmapCell> &layers() const { return layers_; }

    // The nine rects of the rect, top row at the rect's top; edge mask bits
    // 1, 2, 4, 8 let the left, right, top and bottom margins count.
    void setRects(std::array<QRectF, 9> &rects, const QRectF &rect, unsigned edgeMask) const;

    // Draws every layer, in order, at the opacity (0 to 1); an empty rect draws nothing.
    void drawInContext(QPainter &painter, const QRectF &rect, double fraction = 1.0, unsigned edgeMask = 15) const;

  private:
    Margins margins_;
    std::array<QRectF, 9> sourceRects_;
    std::vector<ZUVStretchedBitmapCell> layers_;
};
