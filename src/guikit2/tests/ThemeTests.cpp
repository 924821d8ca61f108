// The theme, built once per process: each set of defaults is tried in a child
// process of this program that runs only the theme check for that case.
#include "guikit2/ZUVGK2Appearance.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "guikit2/ZUVGUIKit2.h"
#include "guikit2/tests/ZUVThemeChildProcess.h"
#include "guikit2/gallery/ZUVThemeImageLists.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace {

// Addresses rather than values, so one list can be read after the theme has been started and reads
// the flags as they stand at that moment. The array size has to match the number of entries: a
// larger size would leave null pointers at the end, which familyFlagsSet() would then dereference.
std::array<bool *, 26> familyFlags() {
    return {&zuvGK2NativeTable,          &zuvGK2NativeTextField,      &zuvGK2NativeSearchField,
            &zuvGK2NativeScroller,       &zuvGK2NativeSegmentedControl, &zuvGK2NativeSlider,
            &zuvGK2NativeStepper,        &zuvGK2NativeButton,         &zuvGK2NativeTabView,
            &zuvGK2NativePopUpButton,    &zuvGK2NativeMenu,           &zuvGK2NativeComboBox,
            &zuvGK2NativeImageView,      &zuvGK2NativeDatePicker,     &zuvGK2NativeLevelIndicator,
            &zuvGK2NativePathControl,    &zuvGK2NativeSecureTextField, &zuvGK2NativeTokenField,
            &zuvGK2NativeScrollView,     &zuvGK2NativeToolbar,        &zuvGK2NativeWindow,
            &zuvGK2NativeBox,            &zuvGK2NativeColorWell,      &zuvGK2NativeMatrix,
            &zuvGK2NativePopover,        &zuvGK2NativeProgressIndicator};
}

// A bool promotes to 0 or 1, so the sum is the number of flags that are on: 0 when every family is
// off, 26 when every one is on.
int familyFlagsSet() {
    int count = 0;
    for (bool *flag : familyFlags()) count += *flag;
    return count;
}

// One row of the test table. The name is used three times: as the value handed to the child in the
// environment, as the key DISABLED_Case picks its check by, and as the suffix of the generated
// test name. It must therefore be unique and use only characters GoogleTest accepts in a test
// name.
struct ThemeCase {
    const char *name;
    zuv::Value::Dictionary stored;                  // booleans in the preferences file
    std::vector<std::string> arguments;             // "-key value" pairs (strings)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ThemeCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ThemeCase &c, std::ostream *os) { *os << c.name; }

// Built on the first call, so the table is ready whenever the suite instantiation below asks for
// it. A new row also needs a branch in DISABLED_Case, or its child ends in "unknown case".
const std::vector<ThemeCase> &themeCases() {
    static const std::vector<ThemeCase> cases{
        {"none", {}, {}},
        {"light", {{"zuvgk2IsDark", false}, {"zuvgk2NativeDark", true}}, {}},
        {"nativeDark", {{"zuvgk2NativeDark", true}, {"zuvgk2NativeDerid", false}}, {}},
        // A setting given as text on the command line is not a boolean: it does not count.
        {"textSetting", {}, {"-zuvgk2IsDark", "NO", "-zuvgk2NativeDark", "YES"}},
    };
    return cases;
}

// Called for both the default dark case and the light one, so these colours must not change with
// the skin. Index 5 is compared with the global, which checkLight() shows to differ from
// windowBackgroundColor() under the light skin.
void expectDarkPaletteWhateverTheSkin() {
    EXPECT_EQ(ZUVGUIKit2::backgroundColorWithIndex(0), QColor::fromRgbF(0.1608f, 0.1608f, 0.1608f, 1));
    EXPECT_EQ(ZUVGUIKit2::backgroundColorWithIndex(4), QColor::fromRgbF(0.1059f, 0.1059f, 0.1059f, 1));
    EXPECT_EQ(ZUVGUIKit2::backgroundColorWithIndex(5), zuvGK2Color_windowBackground);
    EXPECT_EQ(ZUVGUIKit2::ctiLineColor(), QColor::fromRgbF(0.5451f, 0.92549f, 0.93333f, 1));
    EXPECT_EQ(ZUVGUIKit2::chessboardBackground1Color(), QColor::fromRgbF(0.2588f, 0.2588f, 0.2588f, 1));
    EXPECT_EQ(ZUVGUIKit2::chessboardBackground2Color(), QColor::fromRgbF(0.29f, 0.29f, 0.29f, 1));
    EXPECT_EQ(ZUVGUIKit2::levelIndicator1Color(), QColor::fromRgbF(0, 0.5f, 0, 1));
    EXPECT_EQ(ZUVGUIKit2::levelIndicator4Color(), QColor::fromRgbF(0.666666f, 0.070588f, 0.090196f, 1));
}

// The expectations are non-fatal, so a single run reports every missing image. The index in a
// message counts from zero in list order: "plain image 9" is zuvGK2Image_alphaIcon.
void expectEveryImage() {
    const QImage *plain[] = {
        &zuvGK2Image_arrowClosedIcon, &zuvGK2Image_arrowClosedFlippedIcon, &zuvGK2Image_arrowOpenIcon,
        &zuvGK2Image_arrowOpenFlippedIcon, &zuvGK2Image_dropDownIcon, &zuvGK2Image_calendarMonthBackground,
        &zuvGK2Image_calendarMonthSelected, &zuvGK2Image_calendarMonthToday, &zuvGK2Image_comboIcon,
        &zuvGK2Image_alphaIcon,
        &zuvGK2Image_betaIcon, &zuvGK2Image_RCIcon, &zuvGK2Image_horizontalSeparator,
        &zuvGK2Image_timecodeEditModeFuture, &zuvGK2Image_timecodeEditModePast, &zuvGK2Image_timecodeElapsed,
        &zuvGK2Image_timecodeLarge, &zuvGK2Image_timecodeMasterTime, &zuvGK2Image_timecodeNextLiveEvent,
        &zuvGK2Image_timecodeNextSyncPoint, &zuvGK2Image_timecodeRemaining, &zuvGK2Image_timecodeSmall,
        &zuvGK2Image_timecodeTimeOfDay, &zuvGK2Image_finderColours, &zuvGK2Image_statusLightError,
        &zuvGK2Image_statusLightPending, &zuvGK2Image_statusLightOK, &zuvGK2Image_statusLightNone};
    for (size_t i = 0; i < std::size(plain); ++i) EXPECT_FALSE(plain[i]->isNull()) << "plain image " << i;
    for (const auto &[normal, disabled] : themeCheckBoxes()) {
        EXPECT_FALSE(normal->isNull());
        EXPECT_FALSE(disabled->isNull());
    }
    const auto nine = themeNinePartImages();
    for (size_t i = 0; i < nine.size(); ++i) {
        EXPECT_FALSE(nine[i]->isNull()) << "nine-part image " << i;
        // Every piece the margins leave room for is there.
        const auto m = nine[i]->margins();
        // Equality passes: with left and right margins of 5, a width of 10 leaves no centre column
        // but the side pieces still do not overlap, while a width of 9 fails.
        EXPECT_GE(nine[i]->size().width(), m.left + m.right) << "nine-part image " << i;
        EXPECT_GE(nine[i]->size().height(), m.top + m.bottom) << "nine-part image " << i;
    }
    const auto three = themeThreePartImages();
    for (size_t i = 0; i < three.size(); ++i) {
        EXPECT_FALSE(three[i]->top().isNull()) << "three-part image " << i;
        EXPECT_FALSE(three[i]->mid().isNull()) << "three-part image " << i;
        EXPECT_FALSE(three[i]->low().isNull()) << "three-part image " << i;
    }
    for (const auto *record : {&zuvGK2VerticalScrollerBitmaps, &zuvGK2HorizontalScrollerBitmaps})
        for (const QImage *image : {&record->backgroundEmpty, &record->background, &record->decrementLine,
                                    &record->incrementLine, &record->incrementLineTogether})
            EXPECT_FALSE(image->isNull());
}

// Nothing stored and no arguments, so these are the built-in defaults. The block that changes the
// settings has to stay last, after everything that describes the first start.
void checkNone() {
    EXPECT_TRUE(zuvGK2IsDark);
    EXPECT_TRUE(ZUVGUIKit2::isDark());
    EXPECT_TRUE(zuvGK2NativeDark);
    EXPECT_TRUE(zuvGK2NativeDerid); // no Mavericks appearance here
    EXPECT_EQ(familyFlagsSet(), 0);
    EXPECT_EQ(ZUVGUIKit2::controlTextColor(), zuvGK2Color_controlText);
    EXPECT_EQ(ZUVGUIKit2::windowBackgroundColor(), QColor::fromRgbF(0.1608f, 0.1608f, 0.1608f, 1));
    EXPECT_EQ(ZUVGUIKit2::selectedMenuItemColor(), zuvGK2Color_highlight);
    // Compared with a tolerance because QColor keeps alpha as a 16-bit integer: 0.3 comes back off
    // by up to half a step, about 0.000008, well inside 0.0001.
    EXPECT_NEAR(zuvGK2Color_controlDisabledText.alphaF(), 0.3, 1e-4);
    EXPECT_EQ(zuvGK2Color_scrollOutline, zuvGK2Color_primaryTableBackground);
    EXPECT_EQ(zuvGK2TextAttributes_inspectorRightText.color, zuvGK2Color_text2);
    EXPECT_EQ(zuvGK2TextAttributes_boxTitle.alignment, Qt::AlignHCenter);
    EXPECT_EQ(zuvGK2TextAttributes_selectedText.background, zuvGK2Color_textInsertion);
    EXPECT_EQ(ZUVGUIKit2::textColorForIndex(5), zuvGK2Color_textError);
    // Indexes outside the known range, above or below, give an invalid QColor rather than a
    // fallback colour.
    EXPECT_FALSE(ZUVGUIKit2::textColorForIndex(7).isValid());
    EXPECT_FALSE(ZUVGUIKit2::textColorForIndex(-1).isValid());
    // The sign of the second argument picks the alignment: -3 gives left, 0 centre and 2 right.
    EXPECT_EQ(ZUVGUIKit2::stringAttributesWithColor(0, -3).alignment, Qt::AlignLeft);
    EXPECT_EQ(ZUVGUIKit2::stringAttributesWithColor(0, 0).alignment, Qt::AlignHCenter);
    EXPECT_EQ(ZUVGUIKit2::stringAttributesWithColor(0, 2).alignment, Qt::AlignRight);
    EXPECT_EQ(ZUVGUIKit2::stringAttributesWithColor(0, 2).lineBreak, zuv::gui::LineBreak::WordWrapping);
    expectDarkPaletteWhateverTheSkin();
    expectEveryImage();
    // A second start reads nothing again: changed settings wait for the next process.
    const QColor before = zuvGK2Color_windowBackground;
    // Both values are the opposite of those in force. Reading zuvgk2IsDark again would turn the
    // skin light; reading only zuvgk2NativeDark again would raise the flag count from 0 to 26.
    zuv::UserDefaults::standard().set("zuvgk2IsDark", false);
    zuv::UserDefaults::standard().set("zuvgk2NativeDark", true);
    ZUVGUIKit2::enterGUIKit2();
    EXPECT_TRUE(zuvGK2IsDark);
    EXPECT_EQ(familyFlagsSet(), 0);
    EXPECT_EQ(zuvGK2Color_windowBackground, before);
}

void checkLight() {
    EXPECT_FALSE(ZUVGUIKit2::isDark());
    EXPECT_EQ(familyFlagsSet(), 0); // native dark needs the dark skin
    // Under the light skin the colour getters are expected to answer from this palette, while the
    // zuvGK2Color_ globals are not what they return.
    const QPalette platform = ZUVGUIKit2::nativeAppearance().palette();
    EXPECT_EQ(ZUVGUIKit2::controlTextColor(), platform.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(ZUVGUIKit2::disabledControlTextColor(), platform.color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_EQ(ZUVGUIKit2::selectedMenuItemTextColor(), platform.color(QPalette::Active, QPalette::HighlightedText));
    EXPECT_EQ(ZUVGUIKit2::selectedMenuItemColor(), platform.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(ZUVGUIKit2::windowBackgroundColor(), platform.color(QPalette::Active, QPalette::Window));
    EXPECT_EQ(ZUVGUIKit2::rulerBackgroundColor(), platform.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ZUVGUIKit2::rulerLabelColor(), platform.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(ZUVGUIKit2::alternateTableBackgroundColor(), platform.color(QPalette::Active, QPalette::AlternateBase));
    EXPECT_EQ(ZUVGUIKit2::primaryTableBackgroundColor(), platform.color(QPalette::Active, QPalette::Base));
    EXPECT_NE(ZUVGUIKit2::windowBackgroundColor(), zuvGK2Color_windowBackground);
    EXPECT_EQ(ZUVGUIKit2::stringAttributesWithColor(0, 0).color, platform.color(QPalette::Active, QPalette::ButtonText));
    expectDarkPaletteWhateverTheSkin();
    // The light skin's arrows are the dark ones' counterparts, not the same artwork.
    EXPECT_FALSE(zuvGK2Image_arrowClosedIcon.isNull());
    // One pixel stands for the whole picture, so both images must be at least 4 wide and 5 high
    // for (3, 4) to lie inside them.
    EXPECT_NE(zuvGK2Image_arrowClosedIcon.pixel(3, 4), zuv::gk2::namedGK2Image("ArrowClosed.png").pixel(3, 4));
}

// The case stores no zuvgk2IsDark, so the dark skin comes from the default, and zuvgk2NativeDark
// then switches on every family. It also stores zuvgk2NativeDerid as false, yet the flag must read
// true.
void checkNativeDark() {
    EXPECT_TRUE(ZUVGUIKit2::isDark());
    EXPECT_EQ(familyFlagsSet(), 26);
    EXPECT_TRUE(zuvGK2NativeDerid); // forced: no Mavericks appearance
}

// If the text counted, "NO" would make the skin light, and "YES" on its own would set all 26
// flags. The result has to match the defaults instead.
void checkTextSetting() {
    EXPECT_TRUE(ZUVGUIKit2::isDark());
    EXPECT_EQ(familyFlagsSet(), 0);
}

} // namespace

// Runs in a child process only (see below): the case comes from the environment.
TEST(ThemeChild, DISABLED_Case) {
    const char *name = std::getenv("ZUV_GK2_THEME_CASE");
    // Fatal on purpose: it returns before a null pointer can reach the std::string constructor.
    ASSERT_TRUE(name);
    const std::string which = name;
    // Has to come before the checks, which look at the state this call leaves behind. checkNone()
    // calls it a second time to show that nothing changes.
    ZUVGUIKit2::enterGUIKit2();
    if (which == "none") checkNone();
    else if (which == "light") checkLight();
    else if (which == "nativeDark") checkNativeDark();
    else if (which == "textSetting") checkTextSetting();
    else FAIL() << "unknown case " << which;
}

class Theme : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(Theme, BuiltOnceFromTheProgramsDefaults) {
    const ThemeCase &c = GetParam();
    // The first two strings must match the test name and the getenv() key above exactly. The
    // stored values and arguments belong to the child, so each case starts from its own settings
    // and the parent's theme state plays no part.
    zuv::gk2test::expectChildPasses("ThemeChild.DISABLED_Case", "ZUV_GK2_THEME_CASE", c.name, c.stored, c.arguments);
}

// The lambda replaces the numeric suffix with the case name, giving
// Defaults/Theme.BuiltOnceFromTheProgramsDefaults/light, for example.
INSTANTIATE_TEST_SUITE_P(Defaults, Theme, ::testing::ValuesIn(themeCases()),
                         [](const auto &info) { return std::string(info.param.name); });
