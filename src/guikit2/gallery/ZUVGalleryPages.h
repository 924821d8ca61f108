// The pages of the second kit's gallery.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGUIKit2.h"

#include <QPainter>
#include <QWidget>

// A caption in the kit's control text colour, without font smoothing.
class GalleryCaption : public QWidget {
  public:
    GalleryCaption(QWidget *parent, const QString &text, int x, int y) : QWidget(parent), text_(text) {
        setGeometry(x, y, 728, 18);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        zuv::gui::TextAttributes attributes = zuvGK2TextAttributes_controlLeftText;
        attributes.fontSmoothing = false;
        zuv::gui::drawVerticallyCenteredInRect(p, text_, QRectF(rect()), attributes);
    }

  private:
    QString text_;
};


// Text, secure, search and token fields normal, disabled, with a placeholder
// and in the error colour; a combo box and a label; a text view; a list drawn
// by the image-and-text cell with label pills; boxes with the title at the
// top, at the bottom and without border; in a kit window.
QWidget *makeTextPage();

// Layer trees: backgrounds, borders, rounded corners, anchor points,
// clipping to bounds, opacity, image contents and a layer's own drawing.
QWidget *makeLayersPage();

// The theme: the palette, every nine-part and three-part image at two sizes,
// the check boxes normal and disabled, and the arrows.
QWidget *makeThemePage();

// Push buttons grey and blue (normal, pressed, disabled); check boxes and
// radio buttons of the three sizes in the three states, enabled and
// disabled; a pop-up and a pull-down, enabled and disabled; path controls in
// both styles.
QWidget *makeButtonsPage();

// Tables with alternating rows, a sorted header and selections with and
// without focus; an outline; a scroll view with rulers; colour wells in both
// roles; a collection view.
QWidget *makeListsPage();

// Sliders at several positions, enabled and disabled, and a vertical one;
// level indicators at several levels (and one where lower is worse); progress
// bars; steppers enabled and disabled; timecode fields plain, with days,
// drop-frame and disabled; large and small timecode views in the four colours
// with the label over the digits and labels stacked.
QWidget *makeValuesPage();
