// The second widget kit's theme: once per process, at the first use of any
// kit class (and at the latest when the program's event loop starts), it
// decides between the dark skin and the platform look (and for which control
// families), and builds the palette, the paragraph styles, the text
// attributes and every image of the kit. With the dark skin, Qt's own widgets
// take the skin's palette (zuv::gui::Application::setSkinPalette). The globals below keep those for
// the life of the process; nothing changes them after start. The settings
// "zuvgk2IsDark", "zuvgk2NativeDerid" and "zuvgk2NativeDark" are read from the
// program's standard user defaults then (boolean values only; any other value
// counts as absent). The theme is built and read on the main thread.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2NinePartImage.h"
#include "guikit2/ZUVGK2ThreePartImage.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QImage>

#include <array>

class QWidget;
class ZUVGK2Appearance;

// Appearance flags: the dark skin is on; the platform offers the vibrant dark
// appearance; the native appearance is Derid's.
extern ZUV_EXPORT bool zuvGK2IsDark;
extern ZUV_EXPORT bool zuvGK2NativeDark;
extern ZUV_EXPORT bool zuvGK2NativeDerid;
// The control families that draw natively (all set only under the native-dark rule).
extern ZUV_EXPORT bool zuvGK2NativeTable;
extern ZUV_EXPORT bool zuvGK2NativeTextField;
extern ZUV_EXPORT bool zuvGK2NativeSearchField;
extern ZUV_EXPORT bool zuvGK2NativeScroller;
extern ZUV_EXPORT bool zuvGK2NativeSegmentedControl;
extern ZUV_EXPORT bool zuvGK2NativeSlider;
extern ZUV_EXPORT bool zuvGK2NativeStepper;
extern ZUV_EXPORT bool zuvGK2NativeButton;
extern ZUV_EXPORT bool zuvGK2NativeTabView;
extern ZUV_EXPORT bool zuvGK2NativePopUpButton;
extern ZUV_EXPORT bool zuvGK2NativeMenu;
extern ZUV_EXPORT bool zuvGK2NativeComboBox;
extern ZUV_EXPORT bool zuvGK2NativeImageView;
extern ZUV_EXPORT bool zuvGK2NativeDatePicker;
extern ZUV_EXPORT bool zuvGK2NativeLevelIndicator;
extern ZUV_EXPORT bool zuvGK2NativePathControl;
extern ZUV_EXPORT bool zuvGK2NativeSecureTextField;
extern ZUV_EXPORT bool zuvGK2NativeTokenField;
extern ZUV_EXPORT bool zuvGK2NativeScrollView;
extern ZUV_EXPORT bool zuvGK2NativeToolbar;
extern ZUV_EXPORT bool zuvGK2NativeWindow;
extern ZUV_EXPORT bool zuvGK2NativeBox;
extern ZUV_EXPORT bool zuvGK2NativeColorWell;
extern ZUV_EXPORT bool zuvGK2NativeMatrix;
extern ZUV_EXPORT bool zuvGK2NativePopover;
extern ZUV_EXPORT bool zuvGK2NativeProgressIndicator;

// The palette (colours that the theme shares between globals are equal values).
extern ZUV_EXPORT QColor zuvGK2Color_windowBackground;
extern ZUV_EXPORT QColor zuvGK2Color_alternateTableBackground;
extern ZUV_EXPORT QColor zuvGK2Color_primaryTableBackground;
extern ZUV_EXPORT QColor zuvGK2Color_tooltipBackground;
extern ZUV_EXPORT QColor zuvGK2Color_scrollBackground;
extern ZUV_EXPORT QColor zuvGK2Color_scrollOutline;
extern ZUV_EXPORT QColor zuvGK2Color_controlText;
extern ZUV_EXPORT QColor zuvGK2Color_controlDisabledText;
extern ZUV_EXPORT QColor zuvGK2Color_placeholderText;
extern ZUV_EXPORT QColor zuvGK2Color_text1;
extern ZUV_EXPORT QColor zuvGK2Color_text2;
extern ZUV_EXPORT QColor zuvGK2Color_text3;
extern ZUV_EXPORT QColor zuvGK2Color_text4;
extern ZUV_EXPORT QColor zuvGK2Color_textOkay;
extern ZUV_EXPORT QColor zuvGK2Color_textError;
extern ZUV_EXPORT QColor zuvGK2Color_textWarning;
extern ZUV_EXPORT QColor zuvGK2Color_selectedMenuItemText;
extern ZUV_EXPORT QColor zuvGK2Color_textInsertion;
extern ZUV_EXPORT QColor zuvGK2Color_selectedText;
extern ZUV_EXPORT QColor zuvGK2Color_boxSeparator;
extern ZUV_EXPORT QColor zuvGK2Color_levelIndicator1;
extern ZUV_EXPORT QColor zuvGK2Color_levelIndicator2;
extern ZUV_EXPORT QColor zuvGK2Color_levelIndicator3;
extern ZUV_EXPORT QColor zuvGK2Color_levelIndicator4;
extern ZUV_EXPORT QColor zuvGK2Color_highlight;
extern ZUV_EXPORT QColor zuvGK2Color_inactiveHighlight;
// The ring round the control that has the keyboard focus.
extern ZUV_EXPORT QColor zuvGK2Color_keyboardFocus;
extern ZUV_EXPORT QColor zuvGK2Color_rulerBackground;
extern ZUV_EXPORT QColor zuvGK2Color_rulerLabel;
extern ZUV_EXPORT QColor zuvGK2Color_rulerSeparator;
extern ZUV_EXPORT QColor zuvGK2Color_rulerLine;
extern ZUV_EXPORT QColor zuvGK2Color_ctiLine;
extern ZUV_EXPORT QColor zuvGK2Color_chessboardBackground1;
extern ZUV_EXPORT QColor zuvGK2Color_chessboardBackground2;
extern ZUV_EXPORT QColor zuvGK2Color_viewBorderLeft;
extern ZUV_EXPORT QColor zuvGK2Color_viewBorderRight;
extern ZUV_EXPORT QColor zuvGK2Color_viewBorderTop;
extern ZUV_EXPORT QColor zuvGK2Color_viewBorderBottom;
// Background fills 0 to 4.
extern ZUV_EXPORT std::array<QColor, 5> zuvGK2Color_backgrounds;

// Paragraph styles: the default style (word wrapping) with an alignment.
struct ZUVGK2ParagraphStyle {
    Qt::Alignment alignment = Qt::AlignLeft;
    zuv::gui::LineBreak lineBreak = zuv::gui::LineBreak::WordWrapping;
};
extern ZUV_EXPORT ZUVGK2ParagraphStyle zuvGK2ParagraphStyle_Center;
extern ZUV_EXPORT ZUVGK2ParagraphStyle zuvGK2ParagraphStyle_Left;
extern ZUV_EXPORT ZUVGK2ParagraphStyle zuvGK2ParagraphStyle_Right;

// Text attributes.
extern ZUV_EXPORT zuv::gui::TextAttributes zuvGK2TextAttributes_boxTitle;
extern ZUV_EXPORT zuv::gui::TextAttributes zuvGK2TextAttributes_controlLeftText;
extern ZUV_EXPORT zuv::gui::TextAttributes zuvGK2TextAttributes_controlRightText;
extern ZUV_EXPORT zuv::gui::TextAttributes zuvGK2TextAttributes_inspectorLeftText;
extern ZUV_EXPORT zuv::gui::TextAttributes zuvGK2TextAttributes_inspectorRightText;
extern ZUV_EXPORT zuv::gui::TextAttributes zuvGK2TextAttributes_selectedText;

// Nine-part images.
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_roundedBlueButton;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_roundedBlueButtonPressed;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_roundedGrayButton;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_roundedGrayButtonPressed;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_segmentedMiddleButton;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_segmentedMiddleButtonPressed;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_popUpButton;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_sliderHorizontalSlot;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_sliderVerticalSlot;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_splitHorizontalBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_splitVerticalBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_statusBarBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_sunkenBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_sunkenDarkBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_sunkenLightBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_sunkenRoundedBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_sunkenRoundedBlueBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_columnHeader;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_columnHeaderBorderLeft;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_comboBoxBackground;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_timelineElement;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_timelineSelectedElement;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_header;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_headerRed;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_tabLeftSelected;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_tabNormal;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_tabRightSelected;
extern ZUV_EXPORT ZUVGK2NinePartImage zuvGK2Image_tabSelected;
// Three-part images (vertical, caps 3 high).
extern ZUV_EXPORT ZUVGK2ThreePartImage zuvGK2Image_segmentedLeftButton;
extern ZUV_EXPORT ZUVGK2ThreePartImage zuvGK2Image_segmentedLeftButtonPressed;
extern ZUV_EXPORT ZUVGK2ThreePartImage zuvGK2Image_segmentedRightButton;
extern ZUV_EXPORT ZUVGK2ThreePartImage zuvGK2Image_segmentedRightButtonPressed;
extern ZUV_EXPORT ZUVGK2ThreePartImage zuvGK2Image_segmentedButtonSeparator;
// Plain images; each check box has a disabled copy at the disabled fraction 0.6.
extern ZUV_EXPORT QImage zuvGK2Image_arrowClosedIcon;
extern ZUV_EXPORT QImage zuvGK2Image_arrowClosedFlippedIcon;
extern ZUV_EXPORT QImage zuvGK2Image_arrowOpenIcon;
extern ZUV_EXPORT QImage zuvGK2Image_arrowOpenFlippedIcon;
extern ZUV_EXPORT QImage zuvGK2Image_dropDownIcon;
extern ZUV_EXPORT QImage zuvGK2Image_calendarMonthBackground;
extern ZUV_EXPORT QImage zuvGK2Image_calendarMonthSelected;
extern ZUV_EXPORT QImage zuvGK2Image_calendarMonthToday;
extern ZUV_EXPORT QImage zuvGK2Image_comboIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxUncheckedRegularIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxUncheckedRegularDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxCheckedRegularIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxCheckedRegularDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxMixedRegularIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxMixedRegularDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxUncheckedSmallIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxUncheckedSmallDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxCheckedSmallIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxCheckedSmallDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxMixedSmallIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxMixedSmallDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxUncheckedMiniIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxUncheckedMiniDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxCheckedMiniIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxCheckedMiniDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxMixedMiniIcon;
extern ZUV_EXPORT QImage zuvGK2Image_checkboxMixedMiniDisabledIcon;
extern ZUV_EXPORT QImage zuvGK2Image_alphaIcon;
extern ZUV_EXPORT QImage zuvGK2Image_betaIcon;
extern ZUV_EXPORT QImage zuvGK2Image_RCIcon;
extern ZUV_EXPORT QImage zuvGK2Image_horizontalSeparator;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeEditModeFuture;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeEditModePast;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeElapsed;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeLarge;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeMasterTime;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeNextLiveEvent;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeNextSyncPoint;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeRemaining;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeSmall;
extern ZUV_EXPORT QImage zuvGK2Image_timecodeTimeOfDay;
extern ZUV_EXPORT QImage zuvGK2Image_finderColours;
extern ZUV_EXPORT QImage zuvGK2Image_statusLightError;
extern ZUV_EXPORT QImage zuvGK2Image_statusLightPending;
extern ZUV_EXPORT QImage zuvGK2Image_statusLightOK;
extern ZUV_EXPORT QImage zuvGK2Image_statusLightNone;

// A scroller's images: five plain ones, then the knob slot and knob (margins 4).
struct ZUVGK2ScrollerBitmaps {
    QImage backgroundEmpty, background, decrementLine, incrementLine, incrementLineTogether;
    ZUVGK2NinePartImage knobSlot, knob;
};
extern ZUV_EXPORT ZUVGK2ScrollerBitmaps zuvGK2VerticalScrollerBitmaps;
extern ZUV_EXPORT ZUVGK2ScrollerBitmaps zuvGK2HorizontalScrollerBitmaps;

class ZUV_EXPORT ZUVGUIKit2 {
  public:
    // Builds the theme once; later calls return at once. Every kit class calls it before its first object.
    static void enterGUIKit2();

    static bool isDark();
    // Runs the suite's About panel modally (the window is not used).
    static void showAboutPanelForWindow(QWidget *window);
    // Dark skin: the palette's colour; otherwise the native appearance's palette role.
    static QColor controlTextColor();
    static QColor disabledControlTextColor();
    static QColor selectedMenuItemTextColor();
    static QColor selectedMenuItemColor();
    static QColor windowBackgroundColor();
    static QColor rulerBackgroundColor();
    static QColor rulerLabelColor();
    static QColor rulerSeparatorColor();
    static QColor rulerLineColor();
    static QColor alternateTableBackgroundColor();
    static QColor primaryTableBackgroundColor();
    // The ring of the control with the keyboard focus: the kit's colour while
    // dark; none otherwise, where Qt's style draws its own focus frame.
    static QColor keyboardFocusColor();
    // The control shows the keyboard focus in that ring (zuv::gui::installFocusRing).
    static void showKeyboardFocus(QWidget &control);
    // Fill 0 to 4 whatever the skin; above 4 the window background.
    static QColor backgroundColorWithIndex(unsigned index);
    // The palette's colours whatever the skin.
    static QColor ctiLineColor();
    static QColor chessboardBackground1Color();
    static QColor chessboardBackground2Color();
    static QColor levelIndicator1Color();
    static QColor levelIndicator2Color();
    static QColor levelIndicator3Color();
    static QColor levelIndicator4Color();
    // 0-3 text1-text4, 4 okay, 5 error, 6 warning; an invalid colour for any other index.
    static QColor textColorForIndex(int index);

    static const ZUVGK2NinePartImage &timelineElementImage();
    static const ZUVGK2NinePartImage &timelineElementSelectedImage();
    static const QImage &statusLightErrorImage();
    static const QImage &statusLightPendingImage();
    static const QImage &statusLightOKImage();
    static const QImage &statusLightNoneImage();

    // The control text colour, the system font of the size, and the alignment
    // and line break. The colour index is not used (the control text colour serves).
    static zuv::gui::TextAttributes stringAttributesWithSize(double size, unsigned color, Qt::Alignment alignment,
                                                             zuv::gui::LineBreak lineBreak);
    // The small control font, word wrapping; alignment below 0 left, 0 centre, above 0 right.
    static zuv::gui::TextAttributes stringAttributesWithColor(unsigned color, int alignment);

    // The appearance given to natively drawn controls (Derid's: Fusion in the skin's palette, ZUVGK2Appearance.h).
    static const ZUVGK2Appearance &nativeAppearance();

    // The system font size of small controls.
    static constexpr double smallControlFontSize = 11;
};
