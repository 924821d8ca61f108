// What the tests of Dravik's window on a virtual display look for in its pictures.
#pragma once

#include <QImage>
#include <QPoint>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace dravikwindowtest {

// The places where every opaque pixel of the light matches the picture (within the tolerance).
inline std::vector<QPoint> placesOf(const QImage &light, const QImage &picture, int tolerance) {
    const QImage l = light.convertToFormat(QImage::Format_ARGB32),
                 p = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<QPoint> opaque;
    for (int y = 0; y < l.height(); ++y)
        for (int x = 0; x < l.width(); ++x)
            if (qAlpha(l.pixel(x, y)) == 255) opaque.emplace_back(x, y);
    const auto near = [tolerance](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    std::vector<QPoint> places;
    if (opaque.empty()) return places;
    for (int y = 0; y + l.height() <= p.height(); ++y)
        for (int x = 0; x + l.width() <= p.width(); ++x)
            if (std::all_of(opaque.begin(), opaque.end(),
                            [&](const QPoint &o) { return near(l.pixel(o), p.pixel(x + o.x(), y + o.y())); }))
                places.emplace_back(x, y);
    return places;
}

} // namespace dravikwindowtest
