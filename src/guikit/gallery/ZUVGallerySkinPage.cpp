/*
 * Shows the skin's artwork in two ways. The paint handler draws the stretched bitmaps, tooltips,
 * time lines and insertion markers straight onto the page at fixed coordinates, fetching them from
 * the shared resources at each paint. The constructor sets up a hosted layer tree instead, root
 * layer, views layer and three swatch views, which draw themselves on top of the page. The
 * coordinates of both parts share one 920 by 560 page, so moving one block means checking its
 * neighbours.
 */
#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/gallery/ZUVGalleryPages.h"
#include "guikit/ZUVViewsLayer.h"

#include <QPainter>
#include <QWidget>

namespace {

// The 45 names fill five rows of nine. A 46th would open a sixth row at 16 + 5 * 62 = 326 and run
// into the tooltips at 340.
const char *const stretchedBitmapNames[] = {
    "RoundGradientButton", "RoundGradientButtonPressed", "RoundGradientBlueButton", "RoundGradientBlueButtonPressed",
    "LargeButton", "LargeButtonPressed", "LargeRedButton", "LargeRedButtonPressed", "ContextButton",
    "ContextButtonPushed", "Header", "HeaderRed", "Sunken", "SunkenRounded", "SunkenLight", "SunkenDark",
    "HorizontalSeparator", "PopupButton", "SegmentedGradientButtonLeft", "SegmentedGradientButtonLeftPressed",
    "SegmentedGradientButtonMiddle", "SegmentedGradientButtonMiddlePressed", "SegmentedGradientButtonRight",
    "SegmentedGradientButtonRightPressed", "SegmentedGradientButtonSeparator", "TransparentButtonDark",
    "TransparentButtonLight", "SliderKnob", "StatusBar", "ScrollerKnob", "ScrollerKnobSlot", "HorizontalScrollerKnob",
    "HorizontalScrollerKnobSlot", "ColumnHeader", "ColumnHeaderWithBorder", "TabNormal", "TabSelected",
    "TabLeftSelected", "TabRightSelected", "LevelIndicatorGradientRed", "LevelIndicatorGradientYellow",
    "LevelIndicatorGradientGreen", "LevelIndicatorGradientSlot", "FieldEditorGlow", "FieldEditorGlowInactive"};

// A kit view that draws a stretched bitmap of the skin with a caption.
class SkinSwatchView : public ZUVBaseView {
  public:
    // Keeps copies of both strings and asks for no repaint; the page calls it while building,
    // before the first paint.
    void show(const char *bitmap, const char *caption) {
        bitmap_ = bitmap;
        caption_ = caption;
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        QPainter p(this);
        // A name without a bitmap leaves just the caption, which is drawn afterwards so that it
        // lies over the artwork.
        if (auto bitmap = skin.stretchedBitmapWithName(bitmap_)) bitmap->drawInContext(p, QRectF(rect()));
        zuv::gui::TextAttributes text = ZUVGUIResources::stringAttributesWithFont(
            skin.fontOfSize("standardtext"), skin.colors().text1(), skin.textAlignCenter());
        zuv::gui::drawVerticallyCenteredInRect(p, caption_, QRectF(rect()), text);
    }

  private:
    std::string bitmap_;
    QString caption_;
};

class SkinPage : public QWidget {
  public:
    SkinPage() {
        setFixedSize(920, 560);
        host_ = new zuv::gui::LayerHostWidget(this);
        host_->setGeometry(460, 470, 440, 70);
        auto root = zuv::gui::Layer::create();
        root->setBackgroundColor(ZUVGUIResources::sharedResources().colors().background5());
        host_->setLayer(root);
        auto views = ZUVViewsLayer::zuvViewsLayer();
        root->addSublayer(views);
        const char *const kinds[3][2] = {{"LargeButton", "Play"}, {"RoundGradientBlueButton", "Cue"}, {"TabSelected", "Hold"}};
        // The views start at 0, 90 and 180 and are 80 wide, so the row spans 260 with gaps of 10.
        for (int i = 0; i < 3; ++i)
            views->addViewOfClass<SkinSwatchView>(QRectF(i * 90, 0, 80, 30))->show(kinds[i][0], kinds[i][1]);
        // Comes after the loop, when the row to be centred is complete.
        views->centerHorizontallyInRect(root->bounds(), 20);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        QPainter p(this);
        p.fillRect(rect(), skin.colors().background1());

        // Every stretched bitmap, large and small, nine to a row.
        for (int i = 0; i < int(std::size(stretchedBitmapNames)); ++i) {
            // Column and row come from the index by remainder and whole division: i = 10 gives
            // column 1, row 1, so the point (120, 78).
            const QPointF at(20 + (i % 9) * 100, 16 + (i / 9) * 62);
            auto bitmap = skin.stretchedBitmapWithName(stretchedBitmapNames[i]);
            // The place depends on i alone, so a missing bitmap leaves its cell empty and the
            // others do not move up.
            if (!bitmap) continue;
            bitmap->drawInContext(p, QRectF(at, QSizeF(90, 30)));
            // The copy at the bitmap's own size starts 6 below the 30-high one and has 26 before
            // the next row begins.
            bitmap->drawInContext(p, QRectF(at + QPointF(0, 36), bitmap->size()));
        }

        // Tooltips: left-aligned and centred, whole and clipped to a narrow rect.
        const QRectF wide(20, 340, 200, 24), narrow(240, 340, 60, 24);
        p.setPen(skin.colors().text4());
        // No brush is set, so these are outlines; they show the bounds each text below is given.
        for (const QRectF &r : {wide, narrow, wide.translated(0, 40), narrow.translated(0, 40)}) p.drawRect(r);
        skin.drawTooltipText(p, "Left aligned tooltip", wide, 0x20);
        skin.drawTooltipText(p, "Clipped tooltip text", narrow, 0x122);
        skin.drawTooltipText(p, "Centred, italic", wide.translated(0, 40), 0x122, 0, QColor(), true);
        skin.drawTooltipText(p, "Centred", narrow.translated(0, 40), 0x22, 0, skin.colors().background1());
        skin.drawTooltipText(p, "Points", QRectF(340, 340, 12, 24), 0x20);

        // The five time lines and one in the pen's colour.
        for (int kind = 0; kind < 6; ++kind) {
            const double x = 480 + kind * 20;
            p.setPen(QColor(200, 200, 200));
            // The sixth pass sends 9 in place of 5, and that line takes the pen set just above.
            // The added 0.5 puts a line on the middle of a pixel column, as at 480.5.
            skin.drawCTIFrom(p, QPointF(x + 0.5, 330), QPointF(x + 0.5, 420), kind < 5 ? kind : 9);
        }

        // Insertion markers, across and down.
        skin.drawInsertionPointAtPoint(p, QPointF(640, 340), 200, true);
        skin.drawInsertionPointAtPoint(p, QPointF(880, 330), 100, false);
        skin.drawInsertionPointAtPoint(p, QPointF(20, 470), 150, true);
    }

  private:
    zuv::gui::LayerHostWidget *host_;
};

} // namespace

// The caller owns the page, which has no parent; the layer host goes with it as its child.
QWidget *makeSkinPage() { return new SkinPage; }
