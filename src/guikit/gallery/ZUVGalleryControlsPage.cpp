/*
 * Lays out the kit's basic controls on a fixed-size page: buttons, labels, sliders, check boxes, a
 * touchpad and pop-ups, in their kinds and states. The constructor does the work with loops whose
 * counters serve both as the setting shown and as the place in a grid. Most states are set through
 * the widgets' own setters, while pressed buttons get there by a mouse press sent to them.
 */
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/gallery/ZUVGalleryPages.h"
#include "guikit/ZUVSlider.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTouchpadView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Sends a left press with no release after it, so the button is left as the press leaves it.
// sendEvent delivers before it returns, which is why the event may live on the stack. Qt drops
// mouse events for disabled widgets, so the widget must be enabled first.
void pressInside(QWidget *widget) {
    const QPointF middle(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, middle, widget->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The defaults let a call name just the setting it shows; alignment 0, 1 and 2 are left, centre
// and right.
ZUVTextLabel *label(QWidget *page, const QRect &frame, const QString &text, unsigned color = 0, unsigned size = 0,
                    unsigned alignment = 0, unsigned background = 0, unsigned lineBreak = 2) {
    auto *label = new ZUVTextLabel(page);
    label->setGeometry(frame);
    label->setLabel(text);
    label->setTextColor(color);
    label->setAlignment(alignment);
    label->setLineBreak(lineBreak);
    label->setTextSize(size);
    label->setBackground(background);
    return label;
}

class ControlsPage : public QWidget {
  public:
    ControlsPage() {
        setFixedSize(900, 560);
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        // Fetched once and shared by the icon buttons of all six kinds.
        const QImage play = skin.bitmapWithName("Play"), pause = skin.bitmapWithName("Pause");

        // Buttons: one row per kind; label and icon buttons, normal, pressed and disabled.
        const char *const states[] = {"Normal", "Pressed", "Disabled"};
        for (int kind = 0; kind < 6; ++kind)
            for (int column = 0; column < 6; ++column) {
                auto *button = new ZUVButton(this);
                // Column and kind give the place: kind 2, column 4 lands at x = 356, y = 88.
                button->setGeometry(20 + column * 84, 20 + kind * 34, 78, 26);
                button->setBackground(kind);
                if (column < 3) button->setLabel(states[column]);
                else {
                    button->setIconImage(play);
                    button->setAltIconImage(pause);
                }
                // The state repeats every three columns: 0 and 3 are normal, 1 and 4 pressed, 2
                // and 5 disabled. The first three carry text, the last three icons.
                button->setEnabled(column % 3 != 2);
                if (column % 3 == 1) pressInside(button);
            }

        // Labels: every colour, every size, the three alignments and the four backgrounds.
        const char *const colours[] = {"Text1", "Text2", "Text3", "Text4", "OnAir", "Gap under", "Gap over"};
        // Four labels to a row: c = 5 falls in column 1 of the second row, at x = 628, y = 42.
        for (unsigned c = 0; c < 7; ++c) label(this, QRect(540 + (c % 4) * 88, 20 + (c / 4) * 22, 84, 18), colours[c], c);
        const char *const sizes[] = {"Standard", "Medium", "Alert title", "Bold"};
        for (unsigned s = 0; s < 4; ++s) label(this, QRect(540 + s * 88, 70, 84, 24), sizes[s], 0, s);
        const char *const alignments[] = {"Left", "Centre", "Right"};
        for (unsigned a = 0; a < 3; ++a) label(this, QRect(540, 100 + a * 22, 340, 18), alignments[a], 0, 0, a, 3);
        for (unsigned b = 0; b < 4; ++b)
            label(this, QRect(540 + b * 88, 170, 84, 24), QString("Background %1").arg(b), 0, 0, 1, b);
        // Line break 4 cuts the text at its tail; 0, on the next label, wraps it by words.
        label(this, QRect(540, 200, 160, 40), "A caption far too long for its label, cut at the tail", 0, 0, 0, 1, 4);
        label(this, QRect(720, 200, 160, 60), "A caption wrapped by words over the lines it needs", 1, 0, 0, 2, 0);

        // Sliders: a plain one, one on sections, a disabled one.
        const double values[] = {0.25, 0.75, 0.5};
        for (int i = 0; i < 3; ++i) {
            auto *slider = new ZUVSlider(this);
            slider->setGeometry(20, 240 + i * 30, 240, 20);
            // Range and sections are in place before the value, which is meant on a scale that
            // ends at 1.
            slider->setMaxValue(1);
            if (i == 1) slider->setSectionsString("0,10,100");
            slider->setDoubleValue(values[i]);
            slider->setEnabled(i != 2);
        }

        // Check boxes with their captions, one disabled.
        for (int i = 0; i < 3; ++i) {
            // Right-aligned and ending at x = 410, so the text sits just beside its box at 414.
            auto *caption = label(this, QRect(290, 240 + i * 30, 120, 20), i == 2 ? "Disabled" : "Loop", 0, 0, 2);
            auto *box = new ZUVCheckbox(this);
            box->setGeometry(414, 236 + i * 30, 20, 20); // the box at the bottom, level with the caption
            box->setBoolValue(i != 0);
            box->setEnabled(i != 2);
            // Ties the caption to its box; it has to wait until the box exists.
            caption->setDelegate(box);
        }

        auto *pad = new ZUVTouchpadView(this);
        pad->setGeometry(20, 340, 180, 120);

        // Pop-ups: left, centred and right titles, and a disabled one.
        const char *const titles[] = {"Left aligned", "Centred", "Right aligned", "Disabled"};
        for (int i = 0; i < 4; ++i) {
            auto *popUp = new ZUVPopUpButton(this);
            popUp->setGeometry(540 + (i % 2) * 180, 290 + (i / 2) * 34, 170, 22);
            popUp->addItemsWithTitles({"First", titles[i]});
            // The title to show is the second item, so it must be selected over "First".
            popUp->selectItemAtIndex(1);
            popUp->setAlignment(i < 3 ? unsigned(i) : 0);
            popUp->setEnabled(i != 3);
        }
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        // The temporary painter ends with this statement, so painting is finished before the
        // method returns.
        QPainter(this).fillRect(rect(), ZUVGUIResources::sharedResources().colors().background1());
    }
};

} // namespace

QWidget *makeControlsPage() { return new ControlsPage; }
