/*
 * Builds a sample inspector with three groups of rows on a fixed 780 by 720 page. Each group goes
 * through the same sequence: it is created with a title, filled row by row through the inspector,
 * then sized to its controls. The add calls hand the new controls back through pointer arguments,
 * and a few of those are used to finish a control after its row exists. The last group is also
 * collapsed, once it has been filled and sized.
 */
#include "guikit2/gallery/ZUVGalleryInspectorPage.h"

#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2ImageView.h"
#include "guikit2/ZUVGK2InspectorView.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2Slider.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2TextView.h"
#include "guikit2/ZUVGK2TimecodeField.h"
#include "guikit2/gallery/ZUVGalleryPages.h"

namespace {

// A small picture for the image row: four coloured quarters.
QImage quarters() {
    // A QImage of this size starts with undefined pixels. The four 32 by 20 rectangles cover all
    // 64 by 40 of them, so no fill is needed first; a changed size must keep that cover.
    QImage image(64, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 32, 20, QColor(200, 60, 50));
    painter.fillRect(32, 0, 32, 20, QColor(60, 160, 80));
    painter.fillRect(0, 20, 32, 20, QColor(50, 90, 200));
    painter.fillRect(32, 20, 32, 20, QColor(230, 200, 60));
    return image;
}

} // namespace

QWidget *makeInspectorPage() {
    auto *page = new ZUVGK2View;
    page->setFixedSize(780, 720);
    new GalleryCaption(page, "inspector: an expanded group, a group with a right-hand title, a collapsed group", 16, 8);

    auto *inspector = new ZUVGK2InspectorView(page);
    inspector->setGeometry(16, 32, 400, 10);

    ZUVGK2InspectorGroup *values = inspector->addGroupWithTitle("Values");
    // The add calls below write the new controls into these pointers. The variable field is passed
    // for several rows, so it can't be used to reach an earlier row once a later one has been
    // added.
    ZUVGK2TextField *field = nullptr, *sliderField = nullptr;
    ZUVGK2Button *button = nullptr, *extra = nullptr, *check = nullptr;
    ZUVGK2Slider *slider = nullptr;
    ZUVGK2TouchpadView *pad = nullptr;
    inspector->addLabelToGroup(values, "Clip", "Opening titles", nullptr, field);
    inspector->addTextLabelToGroup(values, "Duration", "00:00:12:05", nullptr, field);
    inspector->addTextFieldToGroup(values, "Name", "Lower third", nullptr, field);
    inspector->addTextFieldWithExtraButtonToGroup(values, "Folder", "/media/clips", nullptr, field, extra, 50, "Choose");
    inspector->addButtonToGroup(values, "Preview", "Play", nullptr, button);
    inspector->addTextFieldWithSliderToGroup(values, "Opacity", 0, 100, 72.6, nullptr, slider, sliderField);
    inspector->addCheckboxToGroup(values, "Loop", true, nullptr, check);
    inspector->addTouchpadToGroup(values, "Position", 0.5, 0.5, nullptr, pad);
    // Comes after the group's last row, so that all its controls are there to be measured; a row
    // added later would need another call.
    inspector->sizeGroupToFitControls(values);

    ZUVGK2InspectorGroup *look = inspector->addGroupWithTitle("Look");
    inspector->groupSetRightTitle(look, "2 items");
    ZUVGK2PopUpButton *popUp = nullptr;
    ZUVGK2TimecodeField *timecode = nullptr;
    ZUVGK2ColorWell *well = nullptr;
    ZUVGK2ImageView *image = nullptr;
    ZUVGK2TextView *notes = nullptr;
    inspector->addPopupButtonToGroup(look, "Transition", nullptr, popUp);
    // Valid only after the call above, which replaces the null in popUp with the new control. The
    // same holds for timecode and image below.
    popUp->addItemsWithTitles({"Dissolve", "Cut"});
    inspector->addTimecodeFieldToGroup(look, "Start", nullptr, timecode);
    timecode->setFps(2);
    timecode->setHoursMinutesSecondsFrames(10, 0, 0, 0);
    inspector->addColorWellToGroup(look, "Colour", zuv::Color{0.2, 0.5, 0.9, 1}, false, nullptr, well);
    inspector->addImageViewToGroup(look, "Poster", QImage(), nullptr, image);
    // The row is created with a null QImage and gets its picture here, through the pointer handed
    // back.
    image->setImage(quarters());
    inspector->addTextViewToGroup(look, "Notes", "Two lines of notes\nfor the operator", 3, nullptr, notes);
    inspector->sizeGroupToFitControls(look);

    ZUVGK2InspectorGroup *hidden = inspector->addGroupWithTitle("Advanced");
    inspector->addTextFieldToGroup(hidden, "Key", "value", nullptr, field);
    inspector->sizeGroupToFitControls(hidden);
    inspector->groupCollapsed(hidden, true);
    return page;
}
