// The theme's cut images and check boxes as lists, in table order, for the
// gallery's theme page and the theme tests.
#pragma once

#include "guikit2/ZUVGUIKit2.h"

#include <utility>
#include <vector>

// Every nine-part image, the scrollers' knob slots and knobs last.
inline std::vector<const ZUVGK2NinePartImage *> themeNinePartImages() {
    // The list holds addresses of the theme's own image objects, so the vector owns nothing and a
    // caller must not delete what it points to. The scroller entries are members of the two bitmap
    // structures, vertical before horizontal, slot before knob.
    return {&zuvGK2Image_roundedBlueButton, &zuvGK2Image_roundedBlueButtonPressed, &zuvGK2Image_roundedGrayButton,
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
}

// The caps and the separator of a segmented control. The middle pieces, which also stretch in
// height, are nine-part images and stand in themeNinePartImages().
inline std::vector<const ZUVGK2ThreePartImage *> themeThreePartImages() {
    // Left and right are each followed by their pressed look; the separator comes last and has a
    // single look.
    return {&zuvGK2Image_segmentedLeftButton, &zuvGK2Image_segmentedLeftButtonPressed,
            &zuvGK2Image_segmentedRightButton, &zuvGK2Image_segmentedRightButtonPressed,
            &zuvGK2Image_segmentedButtonSeparator};
}

// Each check box with its disabled copy: regular, small, mini; unchecked, checked, mixed.
inline std::vector<std::pair<const QImage *, const QImage *>> themeCheckBoxes() {
    // First is the enabled image, second its disabled copy. With sizes and states both counted
    // from 0, the index is size * 3 + state: small is 1 and checked is 1, so the small checked
    // pair is at 1 * 3 + 1 = 4. Code that finds a pair by index depends on this order, so a new
    // size belongs at the end, with its three states together.
    return {{&zuvGK2Image_checkboxUncheckedRegularIcon, &zuvGK2Image_checkboxUncheckedRegularDisabledIcon},
            {&zuvGK2Image_checkboxCheckedRegularIcon, &zuvGK2Image_checkboxCheckedRegularDisabledIcon},
            {&zuvGK2Image_checkboxMixedRegularIcon, &zuvGK2Image_checkboxMixedRegularDisabledIcon},
            {&zuvGK2Image_checkboxUncheckedSmallIcon, &zuvGK2Image_checkboxUncheckedSmallDisabledIcon},
            {&zuvGK2Image_checkboxCheckedSmallIcon, &zuvGK2Image_checkboxCheckedSmallDisabledIcon},
            {&zuvGK2Image_checkboxMixedSmallIcon, &zuvGK2Image_checkboxMixedSmallDisabledIcon},
            {&zuvGK2Image_checkboxUncheckedMiniIcon, &zuvGK2Image_checkboxUncheckedMiniDisabledIcon},
            {&zuvGK2Image_checkboxCheckedMiniIcon, &zuvGK2Image_checkboxCheckedMiniDisabledIcon},
            {&zuvGK2Image_checkboxMixedMiniIcon, &zuvGK2Image_checkboxMixedMiniDisabledIcon}};
}
