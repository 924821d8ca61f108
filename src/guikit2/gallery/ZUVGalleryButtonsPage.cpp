/*
 * Lays out a fixed-size page of button-like widgets in four captioned bands, from push buttons
 * down to path controls. Nested loops turn each combination of look, size, state and enabling into
 * a grid position, so loop order and coordinates belong together. The widgets take the page as
 * parent, which ties their lifetime to it.
 */
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "guikit2/ZUVGK2PathControl.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/gallery/ZUVGalleryPages.h"

#include <QPainter>

namespace {

// The size is fixed at 100 by 24, so the caller's column step of 116 leaves a gap of 16.
ZUVGK2Button *pushButton(QWidget *page, const QString &title, bool blue, bool pressed, bool enabled, int x, int y) {
    auto *button = new ZUVGK2Button(page);
    button->setText(title);
    button->setZuvBlueControl(blue);
    button->setDown(pressed);
    button->setEnabled(enabled);
    button->setGeometry(x, y, 100, 24);
    return button;
}

} // namespace

QWidget *makeButtonsPage() {
    auto *page = new ZUVGK2View;
    page->setFixedSize(760, 560);

    new GalleryCaption(page, "push buttons: grey and blue; normal, pressed, disabled", 16, 8);
    const char *looks[] = {"normal", "pressed", "disabled"};
    for (int blue = 0; blue < 2; ++blue)
        for (int look = 0; look < 3; ++look)
            pushButton(page, looks[look], blue, look == 1, look != 2, 16 + look * 116, 32 + blue * 34);

    new GalleryCaption(page, "check boxes and radio buttons: regular, small, mini; mixed, off, on; enabled, disabled", 16,
                108);
    // The order must match the state numbers used below, where index minus one is the cell state.
    const char *states[] = {"mixed", "off", "on"};
    const zuv::gui::ControlSize sizes[] = {zuv::gui::ControlSize::Regular, zuv::gui::ControlSize::Small,
                                           zuv::gui::ControlSize::Mini};
    for (int type = 0; type < 2; ++type)
        for (int size = 0; size < 3; ++size)
            for (int enabled = 1; enabled >= 0; --enabled)
                for (int state = 0; state < 3; ++state) {
                    auto *box = new ZUVGK2Button(page);
                    box->setButtonType(type ? ZUVGK2RadioButton : ZUVGK2SwitchButton);
                    box->setControlSize(sizes[size]);
                    // Indexes 0, 1, 2 become -1, 0, 1, for mixed, off and on.
                    box->setState(zuv::gui::CellState(state - 1));
                    box->setText(states[state]);
                    box->setEnabled(enabled);
                    // Enabled boxes fill columns 0 to 2 and disabled ones 3 to 5; check boxes take
                    // rows 0 to 2, radio buttons 3 to 5. The last box, a disabled mini radio
                    // button that is on, lands at x 616, y 272 and ends at 728, within the page
                    // width of 760.
                    box->setGeometry(16 + ((1 - enabled) * 3 + state) * 120, 132 + (type * 3 + size) * 28, 112, 24);
                }

    new GalleryCaption(page, "pop-up and pull-down, enabled and disabled", 16, 312);
    for (int pullDown = 0; pullDown < 2; ++pullDown)
        for (int enabled = 1; enabled >= 0; --enabled) {
            auto *popUp = new ZUVGK2PopUpButton(page);
            popUp->addItemsWithTitles({pullDown ? "Actions" : "Main program", "Preview", "Clean feed"});
            popUp->setPullsDown(pullDown);
            popUp->setEnabled(enabled);
            // Four columns in one row: pop-ups at x 16 and 176, pull-downs at 336 and 496, with
            // the enabled one first in each pair.
            popUp->setGeometry(16 + (pullDown * 2 + (1 - enabled)) * 160, 336, 148, 24);
        }

    new GalleryCaption(page, "path controls: standard and pop-up", 16, 388);
    auto *standard = new ZUVGK2PathControl(page);
    standard->setPath(std::filesystem::path("/srv/playout/clips/news.mov"));
    standard->setGeometry(16, 412, 400, 24);
    auto *popUpPath = new ZUVGK2PathControl(page);
    popUpPath->setPath(std::filesystem::path("/srv/playout/clips"));
    // Only this control sets a style; the one above shows the default.
    popUpPath->setPathStyle(zuv::gui::PathControl::Style::PopUp);
    popUpPath->setGeometry(16, 448, 200, 24);
    return page;
}
