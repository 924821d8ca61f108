// ZUVGK2ImageCell: the drawing helper of the kit's image view. While dark it
// draws the grey-bezel and groove frames from the theme's light sunken image
// and no other frame; in the light skin the view keeps Qt's frame.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"

// An image view's frame styles.
enum ZUVGK2ImageFrameStyle {
    ZUVGK2ImageFrameNone = 0,
    ZUVGK2ImageFramePhoto = 1,
    ZUVGK2ImageFrameGrayBezel = 2,
    ZUVGK2ImageFrameGroove = 3,
    ZUVGK2ImageFrameButton = 4
};

class ZUV_EXPORT ZUVGK2ImageCell : public zuv::gui::Cell, public ZUVGK2CellSet {
  public:
    ZUVGK2ImageCell();
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    // The frame of an image view with the frame style into the rectangle:
    // while dark the sunken image for a grey bezel or a groove (at the cell's
    // background alpha), nothing for the others. False in the light skin,
    // where the view draws Qt's frame itself.
    bool drawBorderStyleWithRect(QPainter &painter, const QRectF &rect, int frameStyle) const;
};
