// ZUVGK2ThreePartImage: an image cut into a top cap, a stretchable middle and
// a bottom cap along its height. Only vertical cuts are made: a horizontal
// three-part image has no pieces and draws nothing.
#pragma once

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QPainter>

#include <string>

class ZUV_EXPORT ZUVGK2ThreePartImage {
  public:
    ZUVGK2ThreePartImage() = default;
    ZUVGK2ThreePartImage(const QImage &image, int top, int low, bool vertical);
    ZUVGK2ThreePartImage(const std::string &fileName, int top, int low, bool vertical);

    // The platform's three-part drawing (caps at their height, the middle tiled); tiled is not used.
    void draw(QPainter &painter, const QRectF &rect, QPainter::CompositionMode operation, double alpha,
              bool tiled = false) const;

    bool isNull() const { return top_.isNull() && mid_.isNull() && low_.isNull(); }
    bool vertical() const { return vertical_; }
    const QImage &top() const { return top_; }
    const QImage &mid() const { return mid_; }
    const QImage &low() const { return low_; }

  private:
    QImage top_, mid_, low_;
    bool vertical_ = false;
};
