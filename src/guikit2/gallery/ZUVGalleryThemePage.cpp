#include "ZUVDrawingAdditions.h"
#include "ZUVGUIApplication.h"
#include "ZUVGUIKit2.h"
#include "ZUVGalleryPages.h"

#include <QPainter>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

// The theme's palette, every cut image at two sizes (stretched, then tiled),
// the check boxes normal and disabled, and the arrows, on the window background.
class ThemePage : public QWidget {
  public:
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
    static void title(QPainter &p, double x, double y, const char *text) {
        zuv::gui::TextAttributes attributes = zuvGK2TextAttributes_controlLeftText;
        attributes.fontSmoothing = false;
        zuv::gui::drawVerticallyCenteredInRect(p, QString::fromUtf8(text), QRectF(x, y, 400, 18), attributes);
    }

    static void paintPalette(QPainter &p, double x, double y) {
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
            const QRectF swatch(x + double(i % 20) * 42, y + double(i / 20) * 28, 36, 22);
            p.fillRect(QRectF(swatch.x(), swatch.y(), 18, 22), Qt::black);
            p.fillRect(QRectF(swatch.x() + 18, swatch.y(), 18, 22), Qt::white);
            p.fillRect(swatch, colors[i]);
        }
    }

    static void paintNinePartImages(QPainter &p, double x, double y) {
        const std::vector<const ZUVGK2NinePartImage *> images{
            &zuvGK2Image_roundedBlueButton, &zuvGK2Image_roundedBlueButtonPressed, &zuvGK2Image_roundedGrayButton,
            &zuvGK2Image_roundedGrayButtonPressed, &zuvGK2Image_segmentedMiddleButton,
            &zuvGK2Image_segmentedMiddleButtonPressed, &zuvGK2Image_popUpButton, &zuvGK2Image_sliderHorizontalSlot,
            &zuvGK2Image_sliderVerticalSlot, &zuvGK2Image_splitHorizontalBackground,
            &zuvGK2Image_splitVerticalBackground, &zuvGK2Image_statusBarBackground, &zuvGK2Image_sunkenBackground,
            &zuvGK2Image_sunkenDarkBackground, &zuvGK2Image_sunkenLightBackground,
            &zuvGK2Image_sunkenRoundedBackground, &zuvGK2Image_sunkenRoundedBlueBackground,
            &zuvGK2Image_columnHeader, &zuvGK2Image_columnHeaderBorderLeft, &zuvGK2Image_comboBoxBackground,
            &zuvGK2Image_timelineElement, &zuvGK2Image_timelineSelectedElement, &zuvGK2Image_header,
            &zuvGK2Image_headerRed, &zuvGK2Image_tabLeftSelected, &zuvGK2Image_tabNormal,
            &zuvGK2Image_tabRightSelected, &zuvGK2Image_tabSelected, &zuvGK2VerticalScrollerBitmaps.knobSlot,
            &zuvGK2VerticalScrollerBitmaps.knob, &zuvGK2HorizontalScrollerBitmaps.knobSlot,
            &zuvGK2HorizontalScrollerBitmaps.knob};
        for (size_t i = 0; i < images.size(); ++i) {
            const double cx = x + double(i % 4) * 212, cy = y + double(i / 4) * 52;
            images[i]->draw(p, QRectF(cx, cy + 10, 56, 26), QPainter::CompositionMode_SourceOver, 1, false);
            images[i]->draw(p, QRectF(cx + 64, cy, 130, 46), QPainter::CompositionMode_SourceOver, 1, true);
        }
    }

    static void paintThreePartImages(QPainter &p, double x, double y) {
        const ZUVGK2ThreePartImage *images[] = {&zuvGK2Image_segmentedLeftButton, &zuvGK2Image_segmentedLeftButtonPressed,
                                                &zuvGK2Image_segmentedRightButton,
                                                &zuvGK2Image_segmentedRightButtonPressed,
                                                &zuvGK2Image_segmentedButtonSeparator};
        for (size_t i = 0; i < std::size(images); ++i) {
            const double cx = x + double(i) * 76;
            images[i]->draw(p, QRectF(cx, y + 40, 24, 22), QPainter::CompositionMode_SourceOver, 1);
            images[i]->draw(p, QRectF(cx + 32, y, 32, 84), QPainter::CompositionMode_SourceOver, 1);
        }
    }

    static void paintCheckBoxesAndArrows(QPainter &p, double x, double y) {
        const std::pair<const QImage *, const QImage *> boxes[] = {
            {&zuvGK2Image_checkboxUncheckedRegularIcon, &zuvGK2Image_checkboxUncheckedRegularDisabledIcon},
            {&zuvGK2Image_checkboxCheckedRegularIcon, &zuvGK2Image_checkboxCheckedRegularDisabledIcon},
            {&zuvGK2Image_checkboxMixedRegularIcon, &zuvGK2Image_checkboxMixedRegularDisabledIcon},
            {&zuvGK2Image_checkboxUncheckedSmallIcon, &zuvGK2Image_checkboxUncheckedSmallDisabledIcon},
            {&zuvGK2Image_checkboxCheckedSmallIcon, &zuvGK2Image_checkboxCheckedSmallDisabledIcon},
            {&zuvGK2Image_checkboxMixedSmallIcon, &zuvGK2Image_checkboxMixedSmallDisabledIcon},
            {&zuvGK2Image_checkboxUncheckedMiniIcon, &zuvGK2Image_checkboxUncheckedMiniDisabledIcon},
            {&zuvGK2Image_checkboxCheckedMiniIcon, &zuvGK2Image_checkboxCheckedMiniDisabledIcon},
            {&zuvGK2Image_checkboxMixedMiniIcon, &zuvGK2Image_checkboxMixedMiniDisabledIcon}};
        for (size_t i = 0; i < std::size(boxes); ++i) {
            p.drawImage(QPointF(x + double(i) * 24, y), *boxes[i].first);
            p.drawImage(QPointF(x + double(i) * 24, y + 24), *boxes[i].second);
        }
        const QImage *arrows[] = {&zuvGK2Image_arrowClosedIcon, &zuvGK2Image_arrowOpenIcon,
                                  &zuvGK2Image_arrowClosedFlippedIcon, &zuvGK2Image_arrowOpenFlippedIcon,
                                  &zuvGK2Image_dropDownIcon, &zuvGK2Image_comboIcon};
        for (size_t i = 0; i < std::size(arrows); ++i) p.drawImage(QPointF(x + double(i) * 24, y + 60), *arrows[i]);
    }
};

} // namespace

QWidget *makeThemePage() { return new ThemePage; }
