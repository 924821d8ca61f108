// The playlist's drawing additions for timeline views: a rounded block in the
// playlist's colour with its name and state icons, painted with QPainter on any
// paint device.
#pragma once

#include "model/ZUVProjectContainer.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

// Flag bits of a drawing.
enum : uint32_t {
    ZUVContainerDrawSelected = 0x1,
    ZUVContainerDrawNoName = 0x2,
    ZUVContainerDrawFlipped = 0x4,
    ZUVContainerDrawOutlineOnly = 0x8,
    ZUVContainerDrawTypeIcon = 0x10,
    ZUVContainerDrawPassCount = 0x20,
    ZUVContainerDrawLockIcon = 0x40,
};

// What the drawing needs of the view it draws in.
struct ZUVContainerDrawingView {
    QPainter *painter = nullptr;
    std::optional<double> rowHeight; // 18 when the view has none
    double height = 0;               // the view's height, for flipping icons
};

class ZUV_EXPORT ZUVProjectContainer_GUIAdditions {
  public:
    // The skin colour "DefaultContainerColor".
    static QColor defaultContainerColor();
    // The keys whose change makes a view redraw a playlist.
    static const std::vector<std::string> &interestingAttributes();
    static void drawInView(const ZUVProjectContainer &container, const ZUVContainerDrawingView &view, QRectF rect,
                           uint32_t flags);
    // The colour blended toward white (highlight) or black (shadow) by the level.
    static QColor highlightWithLevel(const QColor &color, double level);
    static QColor shadowWithLevel(const QColor &color, double level);
};
