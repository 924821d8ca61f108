/*
 * Holds the theme's flags, colours, text attributes and artwork as globals and fills them in one
 * pass, in enterGUIKit2. That pass reads the stored settings first, then loads images, sets
 * colours and finally builds the attributes that copy those colours. The accessors enter it on
 * their way, so the first caller builds the theme and later ones only read it. Code that reads a
 * global directly needs an earlier entry. Some colours switch to the native palette in the light
 * skin; the globals themselves hold the same colours in both.
 */
#include "guikit2/ZUVGUIKit2.h"

#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Appearance.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVKeyboardFocus.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QPalette>

#include <optional>

// False only until entry: without a stored setting enterGUIKit2 turns it on, so reading it too
// early gives the light answer.
bool zuvGK2IsDark = false;
// Tells whether the platform offers the vibrant dark appearance. The stored setting
// zuvgk2NativeDark does not change it; that setting decides the per-control flags below.
bool zuvGK2NativeDark = false;
bool zuvGK2NativeDerid = false;
// From here to zuvGK2NativeProgressIndicator the flags are set together by enterGUIKit2. A new
// control's flag also has to join the list there, or it stays false when the native look is
// chosen.
bool zuvGK2NativeTable = false;
bool zuvGK2NativeTextField = false;
bool zuvGK2NativeSearchField = false;
bool zuvGK2NativeScroller = false;
bool zuvGK2NativeSegmentedControl = false;
bool zuvGK2NativeSlider = false;
bool zuvGK2NativeStepper = false;
bool zuvGK2NativeButton = false;
bool zuvGK2NativeTabView = false;
bool zuvGK2NativePopUpButton = false;
bool zuvGK2NativeMenu = false;
bool zuvGK2NativeComboBox = false;
bool zuvGK2NativeImageView = false;
bool zuvGK2NativeDatePicker = false;
bool zuvGK2NativeLevelIndicator = false;
bool zuvGK2NativePathControl = false;
bool zuvGK2NativeSecureTextField = false;
bool zuvGK2NativeTokenField = false;
bool zuvGK2NativeScrollView = false;
bool zuvGK2NativeToolbar = false;
// While this is set, ZUVGK2WindowSet::isSkinned() is false, so windows hand out none of the kit's
// field editors.
bool zuvGK2NativeWindow = false;
bool zuvGK2NativeBox = false;
bool zuvGK2NativeColorWell = false;
bool zuvGK2NativeMatrix = false;
bool zuvGK2NativePopover = false;
bool zuvGK2NativeProgressIndicator = false;
// A default QColor is invalid, and these stay so until enterGUIKit2 assigns them.
QColor zuvGK2Color_windowBackground;
QColor zuvGK2Color_alternateTableBackground;
QColor zuvGK2Color_primaryTableBackground;
QColor zuvGK2Color_tooltipBackground;
QColor zuvGK2Color_scrollBackground;
QColor zuvGK2Color_scrollOutline;
QColor zuvGK2Color_controlText;
QColor zuvGK2Color_controlDisabledText;
QColor zuvGK2Color_placeholderText;
QColor zuvGK2Color_text1;
QColor zuvGK2Color_text2;
QColor zuvGK2Color_text3;
QColor zuvGK2Color_text4;
QColor zuvGK2Color_textOkay;
QColor zuvGK2Color_textError;
QColor zuvGK2Color_textWarning;
QColor zuvGK2Color_selectedMenuItemText;
QColor zuvGK2Color_textInsertion;
QColor zuvGK2Color_selectedText;
QColor zuvGK2Color_boxSeparator;
QColor zuvGK2Color_levelIndicator1;
QColor zuvGK2Color_levelIndicator2;
QColor zuvGK2Color_levelIndicator3;
QColor zuvGK2Color_levelIndicator4;
QColor zuvGK2Color_highlight;
QColor zuvGK2Color_inactiveHighlight;
QColor zuvGK2Color_keyboardFocus;
QColor zuvGK2Color_rulerBackground;
QColor zuvGK2Color_rulerLabel;
QColor zuvGK2Color_rulerSeparator;
QColor zuvGK2Color_rulerLine;
QColor zuvGK2Color_ctiLine;
QColor zuvGK2Color_chessboardBackground1;
QColor zuvGK2Color_chessboardBackground2;
QColor zuvGK2Color_viewBorderLeft;
QColor zuvGK2Color_viewBorderRight;
QColor zuvGK2Color_viewBorderTop;
QColor zuvGK2Color_viewBorderBottom;
// The array's size is also the bound that backgroundColorWithIndex checks.
std::array<QColor, 5> zuvGK2Color_backgrounds;
ZUVGK2ParagraphStyle zuvGK2ParagraphStyle_Center, zuvGK2ParagraphStyle_Left, zuvGK2ParagraphStyle_Right;
zuv::gui::TextAttributes zuvGK2TextAttributes_boxTitle;
zuv::gui::TextAttributes zuvGK2TextAttributes_controlLeftText;
zuv::gui::TextAttributes zuvGK2TextAttributes_controlRightText;
zuv::gui::TextAttributes zuvGK2TextAttributes_inspectorLeftText;
zuv::gui::TextAttributes zuvGK2TextAttributes_inspectorRightText;
zuv::gui::TextAttributes zuvGK2TextAttributes_selectedText;
// These objects are constructed during static initialization. enterGUIKit2 must therefore not be
// called from another static initializer, where a constructor running later could put the empty
// image back while gEntered stays true.
ZUVGK2NinePartImage zuvGK2Image_roundedBlueButton;
ZUVGK2NinePartImage zuvGK2Image_roundedBlueButtonPressed;
ZUVGK2NinePartImage zuvGK2Image_roundedGrayButton;
ZUVGK2NinePartImage zuvGK2Image_roundedGrayButtonPressed;
ZUVGK2NinePartImage zuvGK2Image_segmentedMiddleButton;
ZUVGK2NinePartImage zuvGK2Image_segmentedMiddleButtonPressed;
ZUVGK2NinePartImage zuvGK2Image_popUpButton;
ZUVGK2NinePartImage zuvGK2Image_sliderHorizontalSlot;
ZUVGK2NinePartImage zuvGK2Image_sliderVerticalSlot;
ZUVGK2NinePartImage zuvGK2Image_splitHorizontalBackground;
ZUVGK2NinePartImage zuvGK2Image_splitVerticalBackground;
ZUVGK2NinePartImage zuvGK2Image_statusBarBackground;
ZUVGK2NinePartImage zuvGK2Image_sunkenBackground;
ZUVGK2NinePartImage zuvGK2Image_sunkenDarkBackground;
ZUVGK2NinePartImage zuvGK2Image_sunkenLightBackground;
ZUVGK2NinePartImage zuvGK2Image_sunkenRoundedBackground;
ZUVGK2NinePartImage zuvGK2Image_sunkenRoundedBlueBackground;
ZUVGK2NinePartImage zuvGK2Image_columnHeader;
ZUVGK2NinePartImage zuvGK2Image_columnHeaderBorderLeft;
ZUVGK2NinePartImage zuvGK2Image_comboBoxBackground;
ZUVGK2NinePartImage zuvGK2Image_timelineElement;
ZUVGK2NinePartImage zuvGK2Image_timelineSelectedElement;
ZUVGK2NinePartImage zuvGK2Image_header;
ZUVGK2NinePartImage zuvGK2Image_headerRed;
ZUVGK2NinePartImage zuvGK2Image_tabLeftSelected;
ZUVGK2NinePartImage zuvGK2Image_tabNormal;
ZUVGK2NinePartImage zuvGK2Image_tabRightSelected;
ZUVGK2NinePartImage zuvGK2Image_tabSelected;
ZUVGK2ThreePartImage zuvGK2Image_segmentedLeftButton;
ZUVGK2ThreePartImage zuvGK2Image_segmentedLeftButtonPressed;
ZUVGK2ThreePartImage zuvGK2Image_segmentedRightButton;
ZUVGK2ThreePartImage zuvGK2Image_segmentedRightButtonPressed;
ZUVGK2ThreePartImage zuvGK2Image_segmentedButtonSeparator;
QImage zuvGK2Image_arrowClosedIcon;
QImage zuvGK2Image_arrowClosedFlippedIcon;
QImage zuvGK2Image_arrowOpenIcon;
QImage zuvGK2Image_arrowOpenFlippedIcon;
QImage zuvGK2Image_dropDownIcon;
QImage zuvGK2Image_calendarMonthBackground;
QImage zuvGK2Image_calendarMonthSelected;
QImage zuvGK2Image_calendarMonthToday;
QImage zuvGK2Image_comboIcon;
QImage zuvGK2Image_checkboxUncheckedRegularIcon;
QImage zuvGK2Image_checkboxUncheckedRegularDisabledIcon;
QImage zuvGK2Image_checkboxCheckedRegularIcon;
QImage zuvGK2Image_checkboxCheckedRegularDisabledIcon;
QImage zuvGK2Image_checkboxMixedRegularIcon;
QImage zuvGK2Image_checkboxMixedRegularDisabledIcon;
QImage zuvGK2Image_checkboxUncheckedSmallIcon;
QImage zuvGK2Image_checkboxUncheckedSmallDisabledIcon;
QImage zuvGK2Image_checkboxCheckedSmallIcon;
QImage zuvGK2Image_checkboxCheckedSmallDisabledIcon;
QImage zuvGK2Image_checkboxMixedSmallIcon;
QImage zuvGK2Image_checkboxMixedSmallDisabledIcon;
QImage zuvGK2Image_checkboxUncheckedMiniIcon;
QImage zuvGK2Image_checkboxUncheckedMiniDisabledIcon;
QImage zuvGK2Image_checkboxCheckedMiniIcon;
QImage zuvGK2Image_checkboxCheckedMiniDisabledIcon;
QImage zuvGK2Image_checkboxMixedMiniIcon;
QImage zuvGK2Image_checkboxMixedMiniDisabledIcon;
QImage zuvGK2Image_alphaIcon;
QImage zuvGK2Image_betaIcon;
QImage zuvGK2Image_RCIcon;
// Its height is also a layout measure: the title view reserves that much above a scrolled
// sub-view.
QImage zuvGK2Image_horizontalSeparator;
QImage zuvGK2Image_timecodeEditModeFuture;
QImage zuvGK2Image_timecodeEditModePast;
QImage zuvGK2Image_timecodeElapsed;
QImage zuvGK2Image_timecodeLarge;
QImage zuvGK2Image_timecodeMasterTime;
QImage zuvGK2Image_timecodeNextLiveEvent;
QImage zuvGK2Image_timecodeNextSyncPoint;
QImage zuvGK2Image_timecodeRemaining;
QImage zuvGK2Image_timecodeSmall;
QImage zuvGK2Image_timecodeTimeOfDay;
QImage zuvGK2Image_finderColours;
QImage zuvGK2Image_statusLightError;
QImage zuvGK2Image_statusLightPending;
QImage zuvGK2Image_statusLightOK;
QImage zuvGK2Image_statusLightNone;
ZUVGK2ScrollerBitmaps zuvGK2VerticalScrollerBitmaps, zuvGK2HorizontalScrollerBitmaps;

namespace {

using zuv::gk2::namedGK2Image;

// Applied to the enabled checkbox images to make their disabled versions.
constexpr double kDisabledFraction = 0.6;

// A calibrated grey or RGB colour, kept exactly as the theme stores it.
QColor white(double level, double alpha) { return QColor::fromRgbF(float(level), float(level), float(level), float(alpha)); }
// Takes no alpha, so colours made here are opaque; translucent ones come from white().
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }

// A stored setting counts only when it is a boolean.
std::optional<bool> booleanDefault(const char *key) {
    auto value = zuv::UserDefaults::standard().object(key);
    // A missing key and a value of another kind give the same empty result, which leaves the
    // default to the caller's value_or.
    if (!value || !value->isBool()) return std::nullopt;
    return value->toBool();
}

// Both scroller sets share one naming scheme: the prefix "Horizontal" loads
// "HorizontalScrollerKnob.png" and its siblings. A renamed bitmap therefore has to be renamed in
// both sets.
ZUVGK2ScrollerBitmaps scrollerBitmaps(const std::string &prefix) {
    ZUVGK2ScrollerBitmaps b;
    b.backgroundEmpty = namedGK2Image(prefix + "ScrollerBackgroundEmpty.png");
    b.background = namedGK2Image(prefix + "ScrollerBackground.png");
    b.decrementLine = namedGK2Image(prefix + "ScrollerDecrementLine.png");
    b.incrementLine = namedGK2Image(prefix + "ScrollerIncrementLine.png");
    b.incrementLineTogether = namedGK2Image(prefix + "ScrollerIncrementLineTogether.png");
    b.knobSlot = ZUVGK2NinePartImage(prefix + "ScrollerKnobSlot.png", 4, 4, 4, 4);
    b.knob = ZUVGK2NinePartImage(prefix + "ScrollerKnob.png", 4, 4, 4, 4);
    return b;
}

zuv::gui::TextAttributes smallTextAttributes(const QColor &color, const ZUVGK2ParagraphStyle &style) {
    zuv::gui::TextAttributes attributes;
    attributes.font = QFont(zuv::gui::Application::UIFontFamily);
    // Pixel sizes are whole numbers, so a fraction in the constant would be cut off, not rounded.
    attributes.font.setPixelSize(int(ZUVGUIKit2::smallControlFontSize));
    attributes.color = color;
    // Copied by value, so the paragraph style must have its alignment before this is called.
    attributes.alignment = style.alignment;
    attributes.lineBreak = style.lineBreak;
    return attributes;
}

// Goes through nativeAppearance(), which enters the kit, so it can be called before anything else
// has.
QPalette platformPalette() { return ZUVGUIKit2::nativeAppearance().palette(); }

// Constant-initialized, so it is already false when dynamic initializers start to run.
bool gEntered = false;

// A program's event loop starts with the theme built at the latest: windows
// that use no kit class (and the menus, scroll bars and panels Qt draws in
// them) show the skin too.
[[maybe_unused]] const bool gSkinStartAdded = (zuv::gui::Application::addSkinStart(&ZUVGUIKit2::enterGUIKit2), true);

} // namespace

void ZUVGUIKit2::enterGUIKit2() {
    if (gEntered) return;
    // Set before the work, not after it: textColorForIndex, called further down, enters again and
    // would otherwise recurse without end. The price is that anything called from here on sees a
    // partly built theme, so the order of the steps below matters.
    gEntered = true;

    // This platform has the vibrant dark appearance but no Mavericks one.
    zuvGK2NativeDark = ZUVGK2Appearance::hasVibrantDarkAppearance();
    // Dark unless a boolean false is stored.
    zuvGK2IsDark = booleanDefault("zuvgk2IsDark").value_or(true);
    zuvGK2NativeDerid = booleanDefault("zuvgk2NativeDerid").value_or(false);
    // Overrides the stored setting read just above, so a stored false has no effect on a platform
    // without that appearance.
    if (!ZUVGK2Appearance::hasMavericksAppearance()) zuvGK2NativeDerid = true;

    // Three things must hold: the dark skin, a platform with the vibrant appearance and a stored
    // true. Without the setting the kit's own drawing stays on, and in the light skin the flags
    // stay false whatever is stored.
    if (zuvGK2IsDark && zuvGK2NativeDark && booleanDefault("zuvgk2NativeDark").value_or(false)) {
        for (bool *flag : {
                 &zuvGK2NativeTable,
                 &zuvGK2NativeTextField,
                 &zuvGK2NativeSearchField,
                 &zuvGK2NativeScroller,
                 &zuvGK2NativeSegmentedControl,
                 &zuvGK2NativeSlider,
                 &zuvGK2NativeStepper,
                 &zuvGK2NativeButton,
                 &zuvGK2NativeTabView,
                 &zuvGK2NativePopUpButton,
                 &zuvGK2NativeMenu,
                 &zuvGK2NativeComboBox,
                 &zuvGK2NativeImageView,
                 &zuvGK2NativeDatePicker,
                 &zuvGK2NativeLevelIndicator,
                 &zuvGK2NativePathControl,
                 &zuvGK2NativeSecureTextField,
                 &zuvGK2NativeTokenField,
                 &zuvGK2NativeScrollView,
                 &zuvGK2NativeToolbar,
                 &zuvGK2NativeWindow,
                 &zuvGK2NativeBox,
                 &zuvGK2NativeColorWell,
                 &zuvGK2NativeMatrix,
                 &zuvGK2NativePopover,
                 &zuvGK2NativeProgressIndicator})
            *flag = true;
    }

    // Needed before the text attributes at the end, which copy these alignments. The line break
    // keeps the struct's own default.
    zuvGK2ParagraphStyle_Center.alignment = Qt::AlignHCenter;
    zuvGK2ParagraphStyle_Left.alignment = Qt::AlignLeft;
    zuvGK2ParagraphStyle_Right.alignment = Qt::AlignRight;

    zuvGK2VerticalScrollerBitmaps = scrollerBitmaps("");
    zuvGK2HorizontalScrollerBitmaps = scrollerBitmaps("Horizontal");

    // The artwork is loaded whichever skin is active; among the images, only the arrows are picked
    // by skin.
    zuvGK2Image_roundedBlueButton = ZUVGK2NinePartImage("RoundGradientBlueButton.png", 4, 4, 4, 4);
    zuvGK2Image_roundedBlueButtonPressed = ZUVGK2NinePartImage("RoundGradientBlueButtonPressed.png", 4, 4, 4, 4);
    zuvGK2Image_roundedGrayButton = ZUVGK2NinePartImage("RoundGradientButton.png", 4, 4, 4, 4);
    zuvGK2Image_roundedGrayButtonPressed = ZUVGK2NinePartImage("RoundGradientButtonPressed.png", 4, 4, 4, 4);
    zuvGK2Image_segmentedMiddleButton = ZUVGK2NinePartImage("SegmentedGradientButtonMiddle.png", 1, 1, 3, 3);
    zuvGK2Image_segmentedMiddleButtonPressed = ZUVGK2NinePartImage("SegmentedGradientButtonMiddlePressed.png", 1, 1, 3, 3);
    zuvGK2Image_popUpButton = ZUVGK2NinePartImage("PopUpButton.png", 3, 3, 3, 3);
    // Both slider slots reuse the pop-up button's artwork with other margins, so a change to that
    // file shows in sliders too.
    zuvGK2Image_sliderHorizontalSlot = ZUVGK2NinePartImage("PopUpButton.png", 3, 3, 2, 2);
    zuvGK2Image_sliderVerticalSlot = ZUVGK2NinePartImage("PopUpButton.png", 3, 3, 2, 2);
    zuvGK2Image_splitHorizontalBackground = ZUVGK2NinePartImage("SplitHorizontal.png", 2, 2, 2, 2);
    zuvGK2Image_splitVerticalBackground = ZUVGK2NinePartImage("SplitVertical.png", 2, 2, 2, 2);
    zuvGK2Image_statusBarBackground = ZUVGK2NinePartImage("StatusBar.png", 2, 2, 2, 2);
    zuvGK2Image_sunkenBackground = ZUVGK2NinePartImage("Sunken.png", 5, 5, 5, 5);
    zuvGK2Image_sunkenDarkBackground = ZUVGK2NinePartImage("SunkenDark.png", 7, 7, 7, 7);
    zuvGK2Image_sunkenLightBackground = ZUVGK2NinePartImage("SunkenLight.png", 6, 6, 6, 6);
    zuvGK2Image_sunkenRoundedBackground = ZUVGK2NinePartImage("SunkenRounded.png", 10, 10, 10, 10);
    zuvGK2Image_sunkenRoundedBlueBackground = ZUVGK2NinePartImage("SunkenRoundedBlue.png", 10, 10, 10, 10);
    zuvGK2Image_columnHeader = ZUVGK2NinePartImage("ColumnHeader.png", 2, 2, 2, 2);
    zuvGK2Image_columnHeaderBorderLeft = ZUVGK2NinePartImage("ColumnHeaderBorderLeft.png", 2, 2, 2, 2);
    zuvGK2Image_comboBoxBackground = ZUVGK2NinePartImage("ComboBox.png", 1, 9, 10, 10);
    zuvGK2Image_timelineElement = ZUVGK2NinePartImage("TimelineElement.png", 3, 3, 1, 1);
    zuvGK2Image_timelineSelectedElement = ZUVGK2NinePartImage("TimelineElementSelected.png", 3, 3, 1, 1);
    // The height of this image sets ZUVGK2TitleView::headerHeight(), and with it the room that
    // title views keep free in their layout, even for the red header or none. Artwork of another
    // height moves the sub-views.
    zuvGK2Image_header = ZUVGK2NinePartImage("Header.png", 3, 3, 3, 3);
    zuvGK2Image_headerRed = ZUVGK2NinePartImage("HeaderRed.png", 3, 3, 3, 3);
    zuvGK2Image_tabLeftSelected = ZUVGK2NinePartImage("TabLeftSelected.png", 18, 0, 0, 0);
    zuvGK2Image_tabNormal = ZUVGK2NinePartImage("TabNormal.png", 0, 0, 0, 0);
    zuvGK2Image_tabRightSelected = ZUVGK2NinePartImage("TabRightSelected.png", 0, 18, 0, 0);
    zuvGK2Image_tabSelected = ZUVGK2NinePartImage("TabSelected.png", 18, 18, 0, 0);
    zuvGK2Image_segmentedLeftButton = ZUVGK2ThreePartImage("SegmentedGradientButtonLeft.png", 3, 3, true);
    zuvGK2Image_segmentedLeftButtonPressed = ZUVGK2ThreePartImage("SegmentedGradientButtonLeftPressed.png", 3, 3, true);
    zuvGK2Image_segmentedRightButton = ZUVGK2ThreePartImage("SegmentedGradientButtonRight.png", 3, 3, true);
    zuvGK2Image_segmentedRightButtonPressed = ZUVGK2ThreePartImage("SegmentedGradientButtonRightPressed.png", 3, 3, true);
    zuvGK2Image_segmentedButtonSeparator = ZUVGK2ThreePartImage("SegmentedGradientButtonSeparator.png", 3, 3, true);

    // Arrows by skin: the flipped variants are separate images (Qt draws every image upright).
    const char *closed = zuvGK2IsDark ? "ArrowClosed.png" : "ArrowClosedLight.png";
    const char *open = zuvGK2IsDark ? "ArrowOpen.png" : "ArrowOpenLight.png";
    zuvGK2Image_arrowClosedIcon = namedGK2Image(closed);
    // The flipped icons load the same files as the plain ones, so new artwork reaches both.
    zuvGK2Image_arrowClosedFlippedIcon = namedGK2Image(closed);
    zuvGK2Image_arrowOpenIcon = namedGK2Image(open);
    zuvGK2Image_arrowOpenFlippedIcon = namedGK2Image(open);
    zuvGK2Image_dropDownIcon = namedGK2Image("DropDownIcon.png");
    zuvGK2Image_calendarMonthBackground = namedGK2Image("CalendarMonthBackground.png");
    zuvGK2Image_calendarMonthSelected = namedGK2Image("CalendarMonthSelected.png");
    zuvGK2Image_calendarMonthToday = namedGK2Image("CalendarMonthToday.png");
    zuvGK2Image_comboIcon = namedGK2Image("ComboIcon.png");
    zuvGK2Image_checkboxUncheckedRegularIcon = namedGK2Image("CheckboxUncheckedRegular.png");
    // Derived from the icon loaded on the line before, so each enabled icon must be loaded ahead
    // of its disabled one. Reversed, the fraction would be applied to an empty image. The same
    // pairing holds for the other sizes and states below.
    zuvGK2Image_checkboxUncheckedRegularDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxUncheckedRegularIcon, kDisabledFraction);
    zuvGK2Image_checkboxCheckedRegularIcon = namedGK2Image("CheckboxCheckedRegular.png");
    zuvGK2Image_checkboxCheckedRegularDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxCheckedRegularIcon, kDisabledFraction);
    zuvGK2Image_checkboxMixedRegularIcon = namedGK2Image("CheckboxMixedRegular.png");
    zuvGK2Image_checkboxMixedRegularDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxMixedRegularIcon, kDisabledFraction);
    zuvGK2Image_checkboxUncheckedSmallIcon = namedGK2Image("CheckboxUncheckedSmall.png");
    zuvGK2Image_checkboxUncheckedSmallDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxUncheckedSmallIcon, kDisabledFraction);
    zuvGK2Image_checkboxCheckedSmallIcon = namedGK2Image("CheckboxCheckedSmall.png");
    zuvGK2Image_checkboxCheckedSmallDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxCheckedSmallIcon, kDisabledFraction);
    zuvGK2Image_checkboxMixedSmallIcon = namedGK2Image("CheckboxMixedSmall.png");
    zuvGK2Image_checkboxMixedSmallDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxMixedSmallIcon, kDisabledFraction);
    zuvGK2Image_checkboxUncheckedMiniIcon = namedGK2Image("CheckboxUncheckedMini.png");
    zuvGK2Image_checkboxUncheckedMiniDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxUncheckedMiniIcon, kDisabledFraction);
    zuvGK2Image_checkboxCheckedMiniIcon = namedGK2Image("CheckboxCheckedMini.png");
    zuvGK2Image_checkboxCheckedMiniDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxCheckedMiniIcon, kDisabledFraction);
    zuvGK2Image_checkboxMixedMiniIcon = namedGK2Image("CheckboxMixedMini.png");
    zuvGK2Image_checkboxMixedMiniDisabledIcon = zuv::gk2::imageWithFraction(zuvGK2Image_checkboxMixedMiniIcon, kDisabledFraction);
    zuvGK2Image_alphaIcon = namedGK2Image("PanelIconOverlayAlpha.png");
    zuvGK2Image_betaIcon = namedGK2Image("PanelIconOverlayBeta.png");
    zuvGK2Image_RCIcon = namedGK2Image("PanelIconOverlayRC.png");
    zuvGK2Image_horizontalSeparator = namedGK2Image("HorizontalSeparator.png");
    zuvGK2Image_timecodeEditModeFuture = namedGK2Image("TimecodeEditModeFuture.png");
    zuvGK2Image_timecodeEditModePast = namedGK2Image("TimecodeEditModePast.png");
    zuvGK2Image_timecodeElapsed = namedGK2Image("TimecodeElapsed.png");
    zuvGK2Image_timecodeLarge = namedGK2Image("TimecodeLarge.png");
    zuvGK2Image_timecodeMasterTime = namedGK2Image("TimecodeMasterTime.png");
    zuvGK2Image_timecodeNextLiveEvent = namedGK2Image("TimecodeNextLiveEvent.png");
    zuvGK2Image_timecodeNextSyncPoint = namedGK2Image("TimecodeNextSyncPoint.png");
    zuvGK2Image_timecodeRemaining = namedGK2Image("TimecodeRemaining.png");
    zuvGK2Image_timecodeSmall = namedGK2Image("TimecodeSmall.png");
    zuvGK2Image_timecodeTimeOfDay = namedGK2Image("TimecodeTimeOfDay.png");
    zuvGK2Image_finderColours = namedGK2Image("FinderColours.png");

    zuvGK2Image_statusLightError = namedGK2Image("NSStatusUnavailable.png");
    zuvGK2Image_statusLightPending = namedGK2Image("NSStatusPartiallyAvailable.png");
    zuvGK2Image_statusLightOK = namedGK2Image("NSStatusAvailable.png");
    zuvGK2Image_statusLightNone = namedGK2Image("NSStatusNone.png");

    // Levels are fractions of full white: 0.1608 times 255 is about 41, so this is the grey 41,
    // 41, 41.
    zuvGK2Color_windowBackground = white(0.1608, 1);
    zuvGK2Color_alternateTableBackground = white(0.1451, 1);
    zuvGK2Color_primaryTableBackground = white(0.1294, 1);
    zuvGK2Color_tooltipBackground = white(0.1294, 1);
    // A copy of the value at this moment. The window background must already be assigned, and
    // changing it later does not carry over; the same goes for the other colours set from a colour
    // below.
    zuvGK2Color_scrollBackground = zuvGK2Color_windowBackground;
    zuvGK2Color_scrollOutline = zuvGK2Color_primaryTableBackground;
    zuvGK2Color_controlText = white(0.8549, 1);
    // The same grey as the control text, about 218 of 255, told apart by alpha alone: 0.3 for
    // disabled text here and 0.7 for the placeholder. How they look thus depends on what lies
    // beneath.
    zuvGK2Color_controlDisabledText = white(0.8549, 0.3);
    zuvGK2Color_placeholderText = white(0.8549, 0.7);
    zuvGK2Color_text1 = white(0.8549, 1);
    zuvGK2Color_text2 = white(0.5294, 1);
    zuvGK2Color_text3 = white(0.3137, 1);
    zuvGK2Color_text4 = white(0.251, 1);
    zuvGK2Color_textOkay = rgb(0.2157, 0.6471, 0.1255);
    zuvGK2Color_textError = rgb(1.0, 0.1922, 0.1922);
    zuvGK2Color_textWarning = rgb(0.7176, 0.6941, 0.2235);
    zuvGK2Color_selectedMenuItemText = zuvGK2Color_controlText;
    // Also serves as the background of selected text, assigned further down, so the two change
    // together. It is about 80 of 255, against 144 for the selected text on it.
    zuvGK2Color_textInsertion = white(0.3137, 1);
    zuvGK2Color_selectedText = white(0.5647, 1);
    zuvGK2Color_boxSeparator = white(0.3137, 1);
    // The four levels run from green through yellow-green and yellow to red.
    zuvGK2Color_levelIndicator1 = rgb(0, 0.5, 0);
    zuvGK2Color_levelIndicator2 = rgb(0.5, 0.75294, 0);
    zuvGK2Color_levelIndicator3 = rgb(1, 1, 0);
    zuvGK2Color_levelIndicator4 = rgb(0.666666, 0.070588, 0.090196);
    zuvGK2Color_highlight = rgb(0.113725, 0.192157, 0.262745);
    // Grey where the active highlight is blue, at about 58 of 255.
    zuvGK2Color_inactiveHighlight = white(0.22745, 1);
    // The selection's hue, light enough to read on every background fill.
    zuvGK2Color_keyboardFocus = rgb(0.3647, 0.6118, 0.8627);
    zuvGK2Color_rulerBackground = zuvGK2Color_alternateTableBackground;
    // Label, separator and line share one translucent grey, so the ruler's background shows
    // through them.
    zuvGK2Color_rulerLabel = white(0.8549, 0.8);
    zuvGK2Color_rulerSeparator = white(0.8549, 0.8);
    zuvGK2Color_rulerLine = white(0.8549, 0.8);
    zuvGK2Color_ctiLine = rgb(0.5451, 0.92549, 0.93333);
    // The two squares are close, about 66 and 74 of 255, which keeps the pattern faint.
    zuvGK2Color_chessboardBackground1 = white(0.2588, 1);
    zuvGK2Color_chessboardBackground2 = white(0.29, 1);
    zuvGK2Color_viewBorderLeft = white(0.1176, 1);
    // The other three sides copy the left one, so editing that single value recolours the whole
    // border.
    zuvGK2Color_viewBorderRight = zuvGK2Color_viewBorderLeft;
    zuvGK2Color_viewBorderTop = zuvGK2Color_viewBorderLeft;
    zuvGK2Color_viewBorderBottom = zuvGK2Color_viewBorderLeft;
    // About 41, 37, 33, 29 and 27 of 255, each darker than the one before. The first three repeat
    // the window, alternate table and primary table backgrounds as separate literals, so a change
    // to one of those has to be made here as well.
    zuvGK2Color_backgrounds = {white(0.1608, 1), white(0.1451, 1), white(0.1294, 1), white(0.1137, 1), white(0.1059, 1)};

    // Only the two colours are set; font, alignment and line break keep the struct's defaults.
    zuvGK2TextAttributes_selectedText.color = zuvGK2Color_selectedText;
    zuvGK2TextAttributes_selectedText.background = zuvGK2Color_textInsertion;
    // textColorForIndex enters the kit again here and returns at once because gEntered is set. It
    // reads the text colours assigned above, so these lines cannot move ahead of them.
    zuvGK2TextAttributes_boxTitle = smallTextAttributes(textColorForIndex(0), zuvGK2ParagraphStyle_Center);
    zuvGK2TextAttributes_controlLeftText = smallTextAttributes(textColorForIndex(0), zuvGK2ParagraphStyle_Left);
    zuvGK2TextAttributes_controlRightText = smallTextAttributes(textColorForIndex(0), zuvGK2ParagraphStyle_Right);
    zuvGK2TextAttributes_inspectorLeftText = smallTextAttributes(textColorForIndex(0), zuvGK2ParagraphStyle_Left);
    // Index 1 is the dimmer text colour, about 135 of 255, where the inspector's left text has
    // 218.
    zuvGK2TextAttributes_inspectorRightText = smallTextAttributes(textColorForIndex(1), zuvGK2ParagraphStyle_Right);

    // Qt's own widgets (menus, scroll bars, tool tips, the file panel) take the dark skin's palette.
    if (zuvGK2IsDark) zuv::gui::Application::setSkinPalette(ZUVGK2Appearance::vibrantDark().palette());
}

bool ZUVGUIKit2::isDark() {
    // Entering first matters: before that the flag is false and would pass for the light skin.
    enterGUIKit2();
    return zuvGK2IsDark;
}

namespace {
// The dark colour has to come in as a reference. The argument is bound before isDark() builds the
// theme and read after it; passed by value, the first call would copy a colour that is still
// invalid.
QColor darkOr(const QColor &dark, QPalette::ColorGroup group, QPalette::ColorRole role) {
    return ZUVGUIKit2::isDark() ? dark : platformPalette().color(group, role);
}
} // namespace

// The light skin answers with an invalid QColor, so a caller has to test isValid() before painting
// with it.
QColor ZUVGUIKit2::keyboardFocusColor() { return isDark() ? zuvGK2Color_keyboardFocus : QColor(); }

// Hands over the function and not a colour, so a control can be registered before the theme
// exists; the function builds it when called.
void ZUVGUIKit2::showKeyboardFocus(QWidget &control) { zuv::gui::installFocusRing(control, &keyboardFocusColor); }

QColor ZUVGUIKit2::controlTextColor() { return darkOr(zuvGK2Color_controlText, QPalette::Active, QPalette::ButtonText); }
QColor ZUVGUIKit2::disabledControlTextColor() {
    // In the light skin this is the same role as the control text, taken from the palette's
    // Disabled group.
    return darkOr(zuvGK2Color_controlDisabledText, QPalette::Disabled, QPalette::ButtonText);
}
QColor ZUVGUIKit2::selectedMenuItemTextColor() {
    return darkOr(zuvGK2Color_selectedMenuItemText, QPalette::Active, QPalette::HighlightedText);
}
QColor ZUVGUIKit2::selectedMenuItemColor() { return darkOr(zuvGK2Color_highlight, QPalette::Active, QPalette::Highlight); }
QColor ZUVGUIKit2::windowBackgroundColor() { return darkOr(zuvGK2Color_windowBackground, QPalette::Active, QPalette::Window); }
// The skins follow different models here: the dark value is the alternate table background, while
// the light one is the palette's Base, the role that primaryTableBackgroundColor() uses.
QColor ZUVGUIKit2::rulerBackgroundColor() { return darkOr(zuvGK2Color_rulerBackground, QPalette::Active, QPalette::Base); }
QColor ZUVGUIKit2::rulerLabelColor() { return darkOr(zuvGK2Color_rulerLabel, QPalette::Active, QPalette::ButtonText); }
QColor ZUVGUIKit2::rulerSeparatorColor() { return darkOr(zuvGK2Color_rulerSeparator, QPalette::Active, QPalette::ButtonText); }
QColor ZUVGUIKit2::rulerLineColor() { return darkOr(zuvGK2Color_rulerLine, QPalette::Active, QPalette::ButtonText); }
QColor ZUVGUIKit2::alternateTableBackgroundColor() {
    return darkOr(zuvGK2Color_alternateTableBackground, QPalette::Active, QPalette::AlternateBase);
}
QColor ZUVGUIKit2::primaryTableBackgroundColor() {
    return darkOr(zuvGK2Color_primaryTableBackground, QPalette::Active, QPalette::Base);
}

QColor ZUVGUIKit2::backgroundColorWithIndex(unsigned index) {
    enterGUIKit2();
    // Indexes 0 to 4 are in range and anything above falls back to the window background. A
    // caller's -1 arrives as a very large unsigned number and takes the fallback too. The light
    // skin gets these dark greys as well, since no palette is consulted.
    return index < zuvGK2Color_backgrounds.size() ? zuvGK2Color_backgrounds[index] : zuvGK2Color_windowBackground;
}

// Accessors of theme globals that answer the same whatever the skin.
#define ZUVGK2_THEME_GLOBAL(type, method, global) \
    type ZUVGUIKit2::method() {                     \
        enterGUIKit2();                             \
        return global;                              \
    }
// Each use expands to one accessor that enters the kit before it returns. The image accessors
// return a reference to the global itself, which lasts as long as the program, so callers need no
// copy. The macro is undefined after the last use.
ZUVGK2_THEME_GLOBAL(QColor, ctiLineColor, zuvGK2Color_ctiLine)
ZUVGK2_THEME_GLOBAL(QColor, chessboardBackground1Color, zuvGK2Color_chessboardBackground1)
ZUVGK2_THEME_GLOBAL(QColor, chessboardBackground2Color, zuvGK2Color_chessboardBackground2)
ZUVGK2_THEME_GLOBAL(QColor, levelIndicator1Color, zuvGK2Color_levelIndicator1)
ZUVGK2_THEME_GLOBAL(QColor, levelIndicator2Color, zuvGK2Color_levelIndicator2)
ZUVGK2_THEME_GLOBAL(QColor, levelIndicator3Color, zuvGK2Color_levelIndicator3)
ZUVGK2_THEME_GLOBAL(QColor, levelIndicator4Color, zuvGK2Color_levelIndicator4)
ZUVGK2_THEME_GLOBAL(const ZUVGK2NinePartImage &, timelineElementImage, zuvGK2Image_timelineElement)
ZUVGK2_THEME_GLOBAL(const ZUVGK2NinePartImage &, timelineElementSelectedImage, zuvGK2Image_timelineSelectedElement)
ZUVGK2_THEME_GLOBAL(const QImage &, statusLightErrorImage, zuvGK2Image_statusLightError)
ZUVGK2_THEME_GLOBAL(const QImage &, statusLightPendingImage, zuvGK2Image_statusLightPending)
ZUVGK2_THEME_GLOBAL(const QImage &, statusLightOKImage, zuvGK2Image_statusLightOK)
ZUVGK2_THEME_GLOBAL(const QImage &, statusLightNoneImage, zuvGK2Image_statusLightNone)
#undef ZUVGK2_THEME_GLOBAL

QColor ZUVGUIKit2::textColorForIndex(int index) {
    // Returns at once when the call comes from enterGUIKit2 itself, which uses this function for
    // its text attributes.
    enterGUIKit2();
    switch (index) {
    case 0: return zuvGK2Color_text1;
    case 1: return zuvGK2Color_text2;
    case 2: return zuvGK2Color_text3;
    case 3: return zuvGK2Color_text4;
    case 4: return zuvGK2Color_textOkay;
    case 5: return zuvGK2Color_textError;
    case 6: return zuvGK2Color_textWarning;
    // An unknown index, negative ones included, gives an invalid colour; there is no fallback as
    // in backgroundColorWithIndex.
    default: return {};
    }
}


zuv::gui::TextAttributes ZUVGUIKit2::stringAttributesWithSize(double size, unsigned, Qt::Alignment alignment,
                                                              zuv::gui::LineBreak lineBreak) {
    zuv::gui::TextAttributes attributes;
    // Follows the skin: the theme's grey when dark, the native palette's button text when light.
    // The shared attributes built in enterGUIKit2 hold a fixed theme colour instead.
    attributes.color = controlTextColor();
    attributes.font = QFont(zuv::gui::Application::UIFontFamily);
    // The fraction is cut, so 11.9 gives 11. QFont takes only pixel sizes above zero, so the size
    // must be at least 1.
    attributes.font.setPixelSize(int(size));
    attributes.alignment = alignment;
    attributes.lineBreak = lineBreak;
    return attributes;
}

zuv::gui::TextAttributes ZUVGUIKit2::stringAttributesWithColor(unsigned color, int alignment) {
    // Only the sign counts: -1 is left, 0 centred and 1 right, and -5 is left as well.
    const Qt::Alignment mapped = alignment < 0 ? Qt::AlignLeft : alignment == 0 ? Qt::AlignHCenter : Qt::AlignRight;
    // The line break is read from a default-constructed paragraph style, so it follows that
    // struct's default and not a copy written here.
    return stringAttributesWithSize(smallControlFontSize, color, mapped, ZUVGK2ParagraphStyle{}.lineBreak);
}

const ZUVGK2Appearance &ZUVGUIKit2::nativeAppearance() {
    // This platform has no Mavericks appearance, so the Derid one always serves.
    enterGUIKit2();
    // The light answers of darkOr come from this appearance's palette, by way of
    // platformPalette().
    return ZUVGK2Appearance::derid();
}
