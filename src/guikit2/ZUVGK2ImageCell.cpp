/*
 * Paints the dark theme's sunken frame for an image view and tells the view whether Qt's own frame
 * is still needed.
 */
#include "guikit2/ZUVGK2ImageCell.h"

#include "guikit2/ZUVGK2Additions.h"

ZUVGK2ImageCell::ZUVGK2ImageCell() : ZUVGK2CellSet(zuvGK2NativeImageView) { type = zuv::gui::CellType::Image; }

bool ZUVGK2ImageCell::drawBorderStyleWithRect(QPainter &painter, const QRectF &rect, int frameStyle) const {
    if (!zuvGK2IsDark) return false;
    if (frameStyle == ZUVGK2ImageFrameGrayBezel || frameStyle == ZUVGK2ImageFrameGroove)
        zuvGK2Image_sunkenLightBackground.draw(painter, rect, QPainter::CompositionMode_SourceOver,
                                               zuv::gk2::zuvgk2BackgroundAlpha(*this), true);
    // True even when nothing was drawn, which stops the view's fallback to Qt's frame.
    return true;
}
