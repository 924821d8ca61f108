/*
 * Paints a chart of the theme straight onto one widget, without child widgets. Each paint event
 * fills the background and then runs through the sections from top to bottom, a title followed by
 * its samples, at fixed origins. The section painters keep no state: they read the theme's global
 * colours and images, or the lists of them, and work out each cell's place from its index. Since
 * nothing wraps or clips between sections, the number of entries in a list decides whether it
 * stays clear of the next title.
 */
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "guikit2/ZUVGUIKit2.h"
#include "guikit2/gallery/ZUVGalleryPages.h"
#include "guikit2/gallery/ZUVThemeImageLists.h"

#include <QPainter>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// The theme's palette, every cut image at two sizes (stretched, then tiled),
// the check boxes normal and disabled, and the arrows, on the window background.
class ThemePage : public QWidget {
  public:
    // Enters the kit in the constructor, ahead of the first paint event, which reads the kit's
    // global colours and images.
    ThemePage() {
        ZUVGUIKit2::enterGUIKit2();
        setFixedSize(880, 640);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), zuvGK2Color_windowBackground);
        title(p, 16, 4, "palette");
        paintPalette(p, 16, 24);
        title(p, 16, 84, "nine-part images, stretched and tiled");
        paintNinePartImages(p, 16, 104);
        title(p, 16, 524, "three-part images");
        paintThreePartImages(p, 16, 544);
        title(p, 440, 524, "check boxes, normal and disabled; arrows");
        paintCheckBoxesAndArrows(p, 440, 544);
    }

  private:
    // The box is 400 wide, so a title starting at 16 ends at 416, before the right-hand column at
    // 440.
    static void title(QPainter &p, double x, double y, const char *text) {
        zuv::gui::TextAttributes attributes = zuvGK2TextAttributes_controlLeftText;
        attributes.fontSmoothing = false;
        zuv::gui::drawVerticallyCenteredInRect(p, QString::fromUtf8(text), QRectF(x, y, 400, 18), attributes);
    }

    static void paintPalette(QPainter &p, double x, double y) {
        // Read afresh at each paint. The 39 entries fill one row of 20 and one of 19; a third row
        // would start at y 80 and run into the title at 84, so there is room for one more colour.
        const std::vector<QColor> colors{
            zuvGK2Color_windowBackground, zuvGK2Color_alternateTableBackground, zuvGK2Color_primaryTableBackground,
            zuvGK2Color_tooltipBackground, zuvGK2Color_scrollBackground, zuvGK2Color_scrollOutline,
            zuvGK2Color_controlText, zuvGK2Color_controlDisabledText, zuvGK2Color_placeholderText,
            zuvGK2Color_text1, zuvGK2Color_text2, zuvGK2Color_text3, zuvGK2Color_text4, zuvGK2Color_textOkay,
            zuvGK2Color_textError, zuvGK2Color_textWarning, zuvGK2Color_selectedMenuItemText,
            zuvGK2Color_textInsertion, zuvGK2Color_selectedText, zuvGK2Color_boxSeparator,
            zuvGK2Color_levelIndicator1, zuvGK2Color_levelIndicator2, zuvGK2Color_levelIndicator3,
            zuvGK2Color_levelIndicator4, zuvGK2Color_highlight, zuvGK2Color_inactiveHighlight,
            zuvGK2Color_rulerBackground, zuvGK2Color_rulerLabel, zuvGK2Color_rulerSeparator,
            zuvGK2Color_rulerLine, zuvGK2Color_ctiLine, zuvGK2Color_chessboardBackground1,
            zuvGK2Color_chessboardBackground2, zuvGK2Color_viewBorderLeft, zuvGK2Color_backgrounds[0],
            zuvGK2Color_backgrounds[1], zuvGK2Color_backgrounds[2], zuvGK2Color_backgrounds[3],
            zuvGK2Color_backgrounds[4]};
        // Each swatch on a black and a white half, so that alpha shows.
        for (size_t i = 0; i < colors.size(); ++i) {
            // Twenty swatches to a row. Index 21, for example, is column 1 of row 1 and, from the
            // origin (16, 24), lands at (58, 52).
            const QRectF swatch(x + double(i % 20) * 42, y + double(i / 20) * 28, 36, 22);
            p.fillRect(QRectF(swatch.x(), swatch.y(), 18, 22), Qt::black);
            p.fillRect(QRectF(swatch.x() + 18, swatch.y(), 18, 22), Qt::white);
            p.fillRect(swatch, colors[i]);
        }
    }

    static void paintNinePartImages(QPainter &p, double x, double y) {
        const auto images = themeNinePartImages();
        for (size_t i = 0; i < images.size(); ++i) {
            // Four cells to a row, each 212 by 52. Index 5 lands at (228, 156) from the origin
            // (16, 104). Eight rows, or 32 images, end before the next title at 524.
            const double cx = x + double(i % 4) * 212, cy = y + double(i / 4) * 52;
            // The small sample is 26 high and set 10 lower, which centres it on the 46 high one
            // beside it. The last argument tells stretching (false) from tiling (true).
            images[i]->draw(p, QRectF(cx, cy + 10, 56, 26), QPainter::CompositionMode_SourceOver, 1, false);
            images[i]->draw(p, QRectF(cx + 64, cy, 130, 46), QPainter::CompositionMode_SourceOver, 1, true);
        }
    }

    static void paintThreePartImages(QPainter &p, double x, double y) {
        const auto images = themeThreePartImages();
        for (size_t i = 0; i < images.size(); ++i) {
            // A single row with no wrapping, where a pair spans 64 of its 76 pixels. Five pairs
            // fit: a sixth would reach from 396 to 460 and cross into the check boxes at 440.
            const double cx = x + double(i) * 76;
            images[i]->draw(p, QRectF(cx, y + 40, 24, 22), QPainter::CompositionMode_SourceOver, 1);
            images[i]->draw(p, QRectF(cx + 32, y, 32, 84), QPainter::CompositionMode_SourceOver, 1);
        }
    }

    static void paintCheckBoxesAndArrows(QPainter &p, double x, double y) {
        const auto boxes = themeCheckBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) {
            // Both halves of a pair share a column, the normal image above and the disabled one 24
            // pixels below.
            p.drawImage(QPointF(x + double(i) * 24, y), *boxes[i].first);
            p.drawImage(QPointF(x + double(i) * 24, y + 24), *boxes[i].second);
        }
        // Pointers to the global images, so building the array copies no QImage.
        const QImage *arrows[] = {&zuvGK2Image_arrowClosedIcon, &zuvGK2Image_arrowOpenIcon,
                                  &zuvGK2Image_arrowClosedFlippedIcon, &zuvGK2Image_arrowOpenFlippedIcon,
                                  &zuvGK2Image_dropDownIcon, &zuvGK2Image_comboIcon};
        for (size_t i = 0; i < std::size(arrows); ++i) p.drawImage(QPointF(x + double(i) * 24, y + 60), *arrows[i]);
    }
};

} // namespace

QWidget *makeThemePage() { return new ThemePage; }
