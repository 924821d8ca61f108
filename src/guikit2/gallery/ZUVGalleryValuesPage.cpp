/*
 * Builds a page of widgets that show a number or a time: sliders, level indicators, progress bars,
 * steppers, timecode fields and timecode views. Most sections are a loop over an index that serves
 * two ends, picking the sample's value or look and working out its position. Where a section
 * includes a disabled sample, it is the last of its row. The widgets are children of the page and
 * are not connected to one another.
 */
#include "guikit2/ZUVGK2LevelIndicator.h"
#include "guikit2/ZUVGK2OverrideSets.h"
#include "guikit2/ZUVGK2Slider.h"
#include "guikit2/ZUVGK2Stepper.h"
#include "guikit2/ZUVGK2TimecodeField.h"
#include "guikit2/ZUVGK2TimecodeView.h"
#include "guikit2/gallery/ZUVGalleryPages.h"

QWidget *makeValuesPage() {
    auto *page = new ZUVGK2View;
    page->setFixedSize(780, 720);

    new GalleryCaption(page, "sliders: horizontal at 0, 0.3, 1 and disabled; vertical", 16, 8);
    // The fourth value belongs to the disabled slider, index 3.
    const double positions[] = {0, 0.3, 1, 0.5};
    for (int i = 0; i < 4; ++i) {
        auto *slider = new ZUVGK2Slider(Qt::Horizontal, page);
        slider->setAbsoluteValue(positions[i]);
        slider->setEnabled(i != 3);
        slider->setGeometry(16 + i * 130, 32, 120, 22);
    }
    auto *vertical = new ZUVGK2Slider(Qt::Vertical, page);
    vertical->setAbsoluteValue(0.6);
    vertical->setGeometry(560, 8, 22, 100);

    new GalleryCaption(page, "level indicators at 0, 30, 50, 75, 95 of 100 (warning 70, critical 90); lower is worse", 16, 70);
    // Chosen to fall on each side of the limits: 0, 30 and 50 stay below the warning at 70, 75
    // lies between the two, and 95 is past the critical 90.
    const double levels[] = {0, 30, 50, 75, 95};
    for (int i = 0; i < 5; ++i) {
        auto *indicator = new ZUVGK2LevelIndicator(page);
        indicator->setMaxValue(100);
        indicator->setWarningValue(70);
        indicator->setCriticalValue(90);
        indicator->setDoubleValue(levels[i]);
        indicator->setGeometry(16, 94 + i * 22, 200, 16);
    }
    auto *reversed = new ZUVGK2LevelIndicator(page);
    reversed->setMaxValue(100);
    reversed->setWarningValue(30);
    // A critical value below the warning value is what turns the scale round, so that low levels
    // are the bad ones. The level of 80 is well clear of both limits.
    reversed->setCriticalValue(10);
    reversed->setDoubleValue(80);
    reversed->setGeometry(240, 94, 200, 16);

    new GalleryCaption(page, "progress bars at 0, 40, 100 and disabled", 16, 210);
    const int progress[] = {0, 40, 100, 60};
    for (int i = 0; i < 4; ++i) {
        auto *bar = new ZUVGK2ProgressIndicator(ZUVGK2ProgressIndicatorBarStyle, page);
        bar->setRange(0, 100);
        bar->setValue(progress[i]);
        bar->setEnabled(i != 3);
        bar->setGeometry(16 + i * 150, 234, 140, 16);
    }

    new GalleryCaption(page, "steppers: enabled, disabled", 16, 266);
    for (int i = 0; i < 2; ++i) {
        auto *stepper = new ZUVGK2Stepper(page);
        stepper->setEnabled(i == 0);
        stepper->setGeometry(16 + i * 40, 290, 15, 22);
    }

    new GalleryCaption(page, "timecode fields: plain, with days, drop-frame, disabled", 16, 322);
    for (int i = 0; i < 4; ++i) {
        auto *field = new ZUVGK2TimecodeField(page);
        // Index 2 is the caption's drop-frame sample, with a rate setting of its own and frame 0
        // where the others have 12.
        field->setFps(i == 2 ? 3 : 2);
        field->setHoursMinutesSecondsFrames(10, 1, 0, i == 2 ? 0 : 12);
        // Index 1 alone both shows days and lets them be edited.
        field->setShowDays(i == 1);
        field->setEditDays(i == 1);
        field->setEnabled(i != 3);
        field->setGeometry(16 + i * 150, 346, 130, 22);
    }

    new GalleryCaption(page, "timecode views: large with the label over the digits; small in the other colours, labels stacked", 16, 380);
    auto *large = new ZUVGK2TimecodeView(page);
    large->setSize(2);
    large->setShowFrames(true);
    large->setBackground(4);
    large->setModePosition(1);
    large->setMode(ZUVGK2TimecodeElapsed);
    large->setHoursMinutesSecondsFrames(10, 24, 36, 18);
    large->setGeometry(16, 404, 520, 130);
    // The variable color runs from 1 to 3 and drives more than the colour: background, mode, frame
    // number and position all follow from it. Background 4 is taken by the large view above.
    for (int color = 1; color < 4; ++color) {
        auto *small = new ZUVGK2TimecodeView(page);
        // The third view hides its frames, so the 12 passed to it below is not on display.
        small->setSize(1);
        small->setShowFrames(color != 3);
        small->setDropFrameTimecode(color == 2);
        small->setDisplayColor(uint64_t(color));
        small->setBackground(uint64_t(color));
        small->setModePosition(2);
        small->setMode(uint64_t(color - 1));
        small->setHoursMinutesSecondsFrames(1, 2, 3, uint64_t(4 * color));
        // Two columns, filled row by row: 1 goes to (16, 544), 2 to (390, 544) and 3 to (16, 634).
        // The last ends at 714, just inside the page height of 720.
        small->setGeometry(16 + (color - 1) % 2 * 374, 544 + (color - 1) / 2 * 90, 364, 80);
    }
    return page;
}
