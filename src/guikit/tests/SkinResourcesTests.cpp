// The skin: colours, numbers, texts, element distances, tooltips, time lines,
// insertion markers and bitmaps by name, and the kit's own skin file.
#include "guikit/tests/SkinFixture.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks how the skin answers lookups by name, first against this small skin full of awkward
// entries and later against the one the kit ships. The Skin fixture parses the XML and builds a
// new resources object for each test, with de-CH and fr as languages. Drawing tests paint on a
// black canvas and read single pixels back, so they depend on the colours given here, such as
// yellow for tooltips and blue for drop highlights. Two tests use the shared resources instead and
// depend on the kit's own files.
const char *testSkin = R"(
<Colors>
  <Color name="Orange"><RGB>FF8000</RGB><Alpha>50</Alpha></Color>
  <Color name="Prefixed"><RGB>0x0080ff</RGB><Alpha>100</Alpha></Color>
  <Color name="Hashed"><RGB>#FF8000</RGB><Alpha>100</Alpha></Color>
  <Color name="TooOpaque"><RGB>000000</RGB><Alpha>250</Alpha></Color>
  <Color name="NoAlpha"><RGB>000000</RGB></Color>
  <Color name="TwoRGB"><RGB>000000</RGB><RGB>FFFFFF</RGB><Alpha>100</Alpha></Color>
  <Color name="Twice"><RGB>0000FF</RGB><Alpha>100</Alpha></Color>
  <Color name="Twice"><RGB>FF0000</RGB><Alpha>100</Alpha></Color>
  <Color name="a&quot;]|//Color[@name=&quot;Orange"><RGB>00FF00</RGB><Alpha>100</Alpha></Color>
  <Color name="Text1"><RGB>E0E0E0</RGB><Alpha>100</Alpha></Color>
  <Color name="DropHighlight"><RGB>0000FF</RGB><Alpha>100</Alpha></Color>
  <Color name="TooltipBackground"><RGB>FFFF00</RGB><Alpha>100</Alpha></Color>
  <Color name="CurrentTime"><RGB>FF0000</RGB><Alpha>100</Alpha></Color>
</Colors>
<Numbers>
  <Number name="standardtext">11</Number>
  <Number name="both">12</Number>
  <Number name="plainOnly"> 7.5pt</Number>
  <Number name="notANumber">wide</Number>
  <Number name="double">1</Number><Number name="double">2</Number>
  <Small><Number name="both">9</Number></Small>
</Numbers>
<Strings>
  <de><String name="greeting">Hallo</String></de>
  <fr><String name="greeting">Salut</String><String name="bye">Salut!</String></fr>
  <en><String name="greeting">Hello</String><String name="bye">Bye</String><String name="only">English</String></en>
  <de-CH><String name="swiss">Grüezi</String></de-CH>
</Strings>)";

// The folder is a member declared before the resources object, so it is destroyed after the object
// that reads bitmaps from it.
struct Skin : ::testing::Test {
    SkinFixture fixture;
    std::unique_ptr<ZUVGUIResources> skin;
    void SetUp() override {
        // Written before the bundle is opened, so the test does not depend on when the resources
        // object looks into the folder.
        fixture.addPNG("Play", solid(12, 12, Qt::green));
        skin = std::make_unique<ZUVGUIResources>(SkinFixture::skin(testSkin), fixture.bundle(),
                                                 std::vector<std::string>{"de-CH", "fr"});
    }
    // Opaque black, so a pixel that nothing was drawn on compares equal to Qt::black, alpha
    // included.
    static QImage canvas(int w, int h) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::black);
        return image;
    }
};

} // namespace

TEST_F(Skin, ColoursScanHexadecimalRGBAndPercentAlpha) {
    const QColor orange = skin->colorWithName("Orange");
    ASSERT_TRUE(orange.isValid());
    // QColor keeps 16 bits a component.
    EXPECT_NEAR(orange.redF(), 1, 1e-4);
    // Hexadecimal 80 is 128, so green is 128 / 255, about 0.502. The alpha element is a
    // percentage: 50 becomes 0.5.
    EXPECT_NEAR(orange.greenF(), 128 / 255.0, 1e-4);
    EXPECT_NEAR(orange.blueF(), 0, 1e-4);
    EXPECT_NEAR(orange.alphaF(), 0.5, 1e-4);
    // A leading 0x is skipped and lower-case digits are read: 0080ff gives 0, 128, 255.
    EXPECT_EQ(skin->colorWithName("Prefixed"), QColor(0, 128, 255));
    // 250 percent is limited to fully opaque instead of overflowing.
    EXPECT_EQ(skin->colorWithName("TooOpaque").alpha(), 255);
    EXPECT_EQ(skin->colorWithName("Twice"), QColor(0, 0, 255)); // the first one counts
    // The name is data: quotes in it find exactly that element.
    EXPECT_EQ(skin->colorWithName("a\"]|//Color[@name=\"Orange"), QColor(0, 255, 0));
    // Each name fails for its own reason: a # before the digits, no Alpha, two RGB elements, an
    // unknown name. The last one would reach "Twice" if it were pasted unescaped into a path
    // query, so it must match nothing.
    for (const char *none : {"Hashed", "NoAlpha", "TwoRGB", "NoSuchColour", "Orange\"]|//Color[@name=\"Twice"})
        EXPECT_FALSE(skin->colorWithName(none).isValid()) << none;
    // The nines are markers. A failed lookup has to leave the caller's array alone, while a
    // successful one fills it with alpha at index 3.
    double components[4] = {9, 9, 9, 9};
    EXPECT_FALSE(skin->getColorComponents(components, "Hashed"));
    EXPECT_EQ(components[0], 9);
    EXPECT_TRUE(skin->getColorComponents(components, "Orange"));
    EXPECT_DOUBLE_EQ(components[3], 0.5);
    EXPECT_EQ(skin->colors().text1(), QColor(0xE0, 0xE0, 0xE0));
    // This skin has no Background6, so the accessor gives an invalid colour rather than a
    // substitute.
    EXPECT_FALSE(skin->colors().background6().isValid());
}

TEST_F(Skin, NumbersPreferTheSmallSizeClass) {
    // "both" is 12 directly under Numbers and 9 inside Small; the value in Small wins.
    EXPECT_EQ(skin->numberWithName("both"), 9.0f);
    // The leading space and the unit after the number are ignored. A name missing from Small falls
    // back to the plain list.
    EXPECT_EQ(skin->numberWithName("plainOnly"), 7.5f);
    EXPECT_EQ(skin->numberWithName("notANumber"), std::nullopt);
    // Two numbers of one name give no answer at all, unlike colours, where the first of two
    // counts.
    EXPECT_EQ(skin->numberWithName("double"), std::nullopt);
    EXPECT_EQ(skin->numberWithName("missing"), std::nullopt);
    // Font sizes go through the same lookup, so this is the 9 from Small and not the 12.
    EXPECT_EQ(skin->fontOfSize("both").pixelSize(), 9);
    EXPECT_TRUE(skin->boldFontOfSize("both").bold());
}

TEST_F(Skin, StringsFollowTheLanguageListWithBaseLanguagesAndEnglishLast) {
    // The fixture passes only de-CH and fr; en is appended as the last resort. The base language
    // de does not appear in the list although it is searched.
    EXPECT_EQ(skin->strings().languages(), (std::vector<std::string>{"de-CH", "fr", "en"}));
    EXPECT_EQ(skin->stringWithName("swiss"), "Grüezi"); // de-CH itself
    EXPECT_EQ(skin->stringWithName("greeting"), "Hallo"); // de, the base of de-CH, before fr
    // Neither de-CH nor de has "bye", so fr answers before the search gets to en.
    EXPECT_EQ(skin->stringWithName("bye"), "Salut!");
    EXPECT_EQ(skin->stringWithName("only"), "English");
    EXPECT_EQ(skin->stringWithName("missing"), std::nullopt);
}

TEST(SkinLanguages, FromTheEnvironmentWhenNoLanguagesAreSet) {
    // The environment is looked at only when this default is not set, so with it set the
    // expectations below would not apply.
    if (zuv::UserDefaults::standard().object("AppleLanguages")) GTEST_SKIP() << "AppleLanguages is set";
    // Colons separate the entries and an underscore becomes a hyphen, so fr_CA:de gives fr-CA and
    // de. LANG comes after them with its encoding cut off: pt_BR.UTF-8 gives pt-BR.
    setenv("LANGUAGE", "fr_CA:de", 1);
    setenv("LANG", "pt_BR.UTF-8", 1);
    EXPECT_EQ(ZUVGUIStrings::userLanguages(), (std::vector<std::string>{"fr-CA", "de", "pt-BR", "en"}));
    // An empty LANGUAGE and the C locale add no language, which leaves only the English that ends
    // the list.
    setenv("LANGUAGE", "", 1);
    setenv("LANG", "C", 1);
    EXPECT_EQ(ZUVGUIStrings::userLanguages(), (std::vector<std::string>{"en"}));
    // The environment belongs to the whole process, so these values are removed before another
    // test can read them.
    unsetenv("LANGUAGE");
    unsetenv("LANG");
}

TEST(ElementDistances, SplitTheTotalOrAnswerNone) {
    // One row of input with the sizes expected for it; nullopt stands for a total that cannot be
    // split.
    struct Case {
        unsigned total, count, separator;
        std::optional<std::vector<unsigned>> sizes;
    };
    // For 104, 3 and 2, the two separators take 4 and leave 100, shared as 33, 34 and 33 with the
    // spare point in the middle. For 8, 3 and 4 the separators use up the whole total, and nothing
    // left is refused just like too little.
    const Case cases[] = {
        {100, 3, 0, std::vector<unsigned>{33, 34, 33}},
        {9, 3, 0, std::vector<unsigned>{3, 3, 3}},
        {104, 3, 2, std::vector<unsigned>{33, 34, 33}},
        {10, 3, 4, std::nullopt}, // 2 points left for 3 elements
        {8, 3, 4, std::nullopt},
        {50, 0, 4, std::nullopt}, // no elements: no division by zero
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUVGUIResources::elementDistancesForTotalDistance(c.total, c.count, c.separator), c.sizes)
            << c.total << " over " << c.count << " with " << c.separator;
}

TEST_F(Skin, AClippedTooltipTooNarrowDrawsNothing) {
    // The limit is asked of the skin instead of written here, so the test follows the skin. The
    // first rect is one point below it, the second ten above.
    const double minimum = skin->tooltipClippedMinimum().width();
    QImage image = canvas(200, 40);
    QPainter p(&image);
    const QRectF bubble = skin->drawTooltipText(p, "A long tooltip text", QRectF(10, 5, minimum - 1, 20), 0x122);
    // Ending the painter finishes the drawing before the pixels are read.
    p.end();
    EXPECT_EQ(bubble, QRectF());
    // The whole image is compared, so even a stray pixel of background or text would fail.
    EXPECT_EQ(image, canvas(200, 40));
    // Wide enough, it is cut to the rect and drawn.
    QImage wide = canvas(200, 40);
    QPainter q(&wide);
    const QRectF cut = skin->drawTooltipText(q, "A long tooltip text", QRectF(10, 5, minimum + 10, 20), 0x122);
    q.end();
    EXPECT_EQ(cut.left(), 10);
    // The bubble keeps the full width it was given: it starts at 10 and is minimum + 10 wide. The
    // longer text does not push it further right.
    EXPECT_EQ(cut.right(), 10 + minimum + 10);
    // Sampled just below the top edge, where the background colour shows and not the text.
    EXPECT_EQ(wide.pixelColor(int(cut.center().x()), int(cut.top()) + 1), QColor(Qt::yellow));
}

TEST_F(Skin, ATooltipForANarrowRectPointsAtItFromTheLeft) {
    QImage image = canvas(120, 40);
    QPainter p(&image);
    // The rect is only 12 wide, yet the text is not cut to it: the bubble starts at the rect's
    // left edge, with its pointer further left.
    const QRectF bubble = skin->drawTooltipText(p, "Tip", QRectF(20, 10, 12, 20), 0x20);
    p.end();
    EXPECT_EQ(bubble.left(), 20);
    EXPECT_EQ(image.pixelColor(16, int(bubble.center().y())), QColor(Qt::yellow)); // the pointer
    // x 16 lies on the pointer, between the bubble and x 10, where the canvas is untouched again.
    EXPECT_EQ(image.pixelColor(10, int(bubble.center().y())), QColor(Qt::black));
}

TEST_F(Skin, TimeLinesStrokeInTheirKindsColourOrTheCurrentOne) {
    QImage image = canvas(40, 10);
    QPainter p(&image);
    // This pen is what kind 7 falls back to, having no colour of its own here. Kind 0 ignores it
    // and takes "CurrentTime", which is red.
    p.setPen(Qt::magenta);
    // A y of 2.5 is the centre of pixel row 2, and 6.5 that of row 6, so the samples below read
    // rows 2 and 6.
    skin->drawCTIFrom(p, QPointF(0, 2.5), QPointF(40, 2.5), 7);
    skin->drawCTIFrom(p, QPointF(0, 6.5), QPointF(40, 6.5), 0);
    p.end();
    // Dashes of 2 on and 2 off.
    EXPECT_EQ(image.pixelColor(0, 2), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(1, 2), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(4, 2), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(0, 6), QColor(Qt::red)); // "CurrentTime"
}

TEST_F(Skin, InsertionMarkersRingAndLineInTheDropHighlight) {
    QImage image = canvas(60, 60);
    QPainter p(&image);
    // The last argument picks the direction, true for horizontal and false for vertical. The
    // samples lie 25 of 50 and 20 of 30 along the lines, well away from the rings.
    skin->drawInsertionPointAtPoint(p, QPointF(5, 10), 50, true);
    skin->drawInsertionPointAtPoint(p, QPointF(30, 20), 30, false);
    p.end();
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::blue)); // horizontal line
    // Only 3 pixels from the starting point and still black, so the ring is an outline and the
    // line does not run through it.
    EXPECT_EQ(image.pixelColor(8, 10), QColor(Qt::black)); // inside the ring
    EXPECT_EQ(image.pixelColor(30, 40), QColor(Qt::blue)); // vertical line
}

TEST_F(Skin, BitmapsAreKeptOnlyOnceFound) {
    // A miss must not be remembered, or the image registered on the next line would never be
    // found.
    EXPECT_TRUE(skin->bitmapWithName("ArrivesLater").isNull());
    zuv::gui::setImageName("ArrivesLater", solid(3, 3, Qt::red));
    EXPECT_EQ(skin->bitmapWithName("ArrivesLater").size(), QSize(3, 3));
    // Once found, the bitmap no longer depends on the registered image, so replacing that with an
    // empty one changes nothing.
    zuv::gui::setImageName("ArrivesLater", QImage());
    EXPECT_EQ(skin->bitmapWithName("ArrivesLater").size(), QSize(3, 3)); // kept
    // The kit's bitmaps are the program's named images "ZUV…".
    EXPECT_EQ(zuv::gui::namedImage("ZUVPlay").pixelColor(4, 4), QColor(Qt::green));
}

TEST_F(Skin, GammaTwoColoursComeFromTheProfilesSpace) {
    // The colour space is taken from the shipped skin because the test's own bundle has no
    // profile. Without a valid one the comparisons below would mean nothing, hence the assertion.
    auto shipped = ZUVGUIResources::sharedResources().colors().cinemaHDColorSpace();
    ASSERT_TRUE(shipped.isValid());
    // No skin is passed: colours built from components need only the colour space.
    ZUVGUIColors colors(nullptr, shipped);
    const QColor plain = colors.colorWithRed(0.5, 0.25, 0.75, 1, false);
    const QColor gamma2 = colors.colorWithRed(0.5, 0.25, 0.75, 1, true).toRgb();
    EXPECT_EQ(plain, QColor::fromRgbF(0.5f, 0.25f, 0.75f));
    // The differences of the three channels are summed. Rounding could shift each by about 1, 3 in
    // all, so more than 6 shows a real conversion.
    EXPECT_GT(std::abs(gamma2.red() - plain.red()) + std::abs(gamma2.green() - plain.green()) +
                  std::abs(gamma2.blue() - plain.blue()),
              6);
    // Equal components have to stay neutral through the conversion, within one step of rounding,
    // and the alpha must pass through unchanged.
    const QColor grey = colors.colorWithRed(0.5, 0.5, 0.5, 0.25, true).toRgb();
    EXPECT_NEAR(grey.red(), grey.green(), 1);
    EXPECT_NEAR(grey.green(), grey.blue(), 1);
    EXPECT_NEAR(grey.alphaF(), 0.25, 1e-4);
}

// The kit's own skin defines every name the kit and the schedule model's drawing look up.
TEST(ShippedSkin, DefinesEveryNameTheKitUses) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    for (const char *name :
         {"Background1", "Background2", "Background3", "Background4", "Background5", "Background6", "Text1",
          "Text1Disabled", "Text2", "Text3", "Text4", "DropHighlight", "TooltipBackground", "CurrentTime", "OnAirText",
          "GapUnderText", "GapOverText", "AiredText", "LiveInputText", "TooltipText", "SelectedText", "TextInsertionMarker",
          "GeneralHighlight", "GeneralHighlightInactive", "GridLine", "InspectorSeparator",
          "LargeSegmentedButtonSeparator", "LevelIndicator1", "LevelIndicator2", "LevelIndicator3", "LevelIndicator4",
          "ViewBorderLeft", "ViewBorderRight", "ViewBorderTop", "ViewBorderBottom", "ContainerOutline",
          "ContainerFill", "DefaultContainerColor", "MediaMissingText"})
        EXPECT_TRUE(skin.colorWithName(name).isValid()) << name;
    // Only the presence of a number is checked. An optional is true when it holds a value, so a
    // number of 0 would pass too.
    for (const char *name : {"standardtext", "mediumtext", "alertTitleText", "levelIndicator1", "levelIndicator2",
                             "levelIndicator3", "levelIndicator4"})
        EXPECT_TRUE(skin.numberWithName(name)) << name;
    for (const char *name :
         {"RoundGradientButton", "RoundGradientButtonPressed", "RoundGradientBlueButton",
          "RoundGradientBlueButtonPressed", "LargeButton", "LargeButtonPressed", "LargeRedButton",
          "LargeRedButtonPressed", "ContextButton", "ContextButtonPushed", "Header", "HeaderRed", "Sunken",
          "SunkenRounded", "SunkenLight", "SunkenDark", "HorizontalSeparator", "PopupButton",
          "SegmentedGradientButtonLeft", "SegmentedGradientButtonLeftPressed", "SegmentedGradientButtonMiddle",
          "SegmentedGradientButtonMiddlePressed", "SegmentedGradientButtonRight",
          "SegmentedGradientButtonRightPressed", "SegmentedGradientButtonSeparator", "TransparentButtonDark",
          "TransparentButtonLight", "SliderKnob", "StatusBar", "ScrollerKnob", "ScrollerKnobSlot",
          "HorizontalScrollerKnob", "HorizontalScrollerKnobSlot", "ColumnHeader", "ColumnHeaderWithBorder",
          "TabNormal", "TabSelected", "TabLeftSelected", "TabRightSelected", "LevelIndicatorGradientRed",
          "LevelIndicatorGradientYellow", "LevelIndicatorGradientGreen", "LevelIndicatorGradientSlot",
          "FieldEditorGlow", "FieldEditorGlowInactive"}) {
        auto bitmap = skin.stretchedBitmapWithName(name);
        // A missing bitmap ends the test here, since the lines below dereference it.
        ASSERT_TRUE(bitmap) << name;
        // Asking again must return the same object, not an equal one built anew.
        EXPECT_EQ(skin.stretchedBitmapWithName(name), bitmap) << name; // kept
        for (const auto &layer : bitmap->layers()) {
            EXPECT_FALSE(layer.bitmapImage().isNull()) << name;
            EXPECT_EQ(layer.size(), bitmap->size()) << name; // every layer is cut by the same rects
        }
        // The image has to be wider than both side margins together, or no column is left for the
        // middle pieces. With margins of 4 and 4 that means more than 8.
        EXPECT_GT(bitmap->size().width(), bitmap->margins().left + bitmap->margins().right) << name;
    }
    for (const char *name :
         {"Backwards1", "Backwards2", "Backwards3", "Forwards1", "Forwards2", "Forwards3", "Pause", "Play", "Stop",
          "Eject", "Gear", "StatusLightError", "StatusLightPending", "StatusLightOK", "CheckboxChecked",
          "CheckboxUnchecked", "CheckboxUncheckedDisabled", "ArrowUp", "ArrowDown", "ArrowUpFlipped",
          "ArrowDownFlipped", "DropDownIcon", "ColorWellOverlay", "PanelBackground", "PanelIconOverlayAlpha",
          "PanelIconOverlayBeta", "PanelIconOverlayRC", "AlertErrorIcon", "AlertWarningIcon", "AlertInformationIcon",
          "CalendarMonthBackground", "CalendarMonthSelected", "CalendarMonthToday", "TimecodeLarge", "TimecodeSmall",
          "TimecodeRemaining", "TimecodeElapsed", "TimecodeTimeOfDay", "TimecodeMasterTime", "TimecodeNextSyncPoint",
          "TimecodeNextLiveEvent", "TimecodeEditModeFuture", "TimecodeEditModePast", "TransparentButtonSeparator",
          "ScrollerBackground", "ScrollerBackgroundEmpty", "ScrollerDecrementLine", "ScrollerIncrementLine",
          "ScrollerIncrementLineTogether", "HorizontalScrollerBackground", "HorizontalScrollerBackgroundEmpty",
          "HorizontalScrollerDecrementLine", "HorizontalScrollerIncrementLine",
          "HorizontalScrollerIncrementLineTogether", "PlaylistLoops", "PlaylistTimed", "PlaylistChained",
          "PlaylistLockedIcon"})
        EXPECT_FALSE(skin.bitmapWithName(name).isNull()) << name;
    EXPECT_FALSE(zuv::gui::namedImage("ZUVStatusLightOK").isNull());
    EXPECT_EQ(skin.resizeGripLayer()->anchorPoint(), QPointF(1, 0));
    EXPECT_GT(skin.resizeGripLayer()->bounds().width(), 0);
    EXPECT_EQ(ZUVGUIResources::localizedString("!CANCEL"), "Cancel");
}

TEST(SkinParse, OversizedOrDeepSkinsAreEmpty) {
    // Forty elements nested below the root. The XML is well formed, so only its depth can be the
    // reason for refusing it.
    std::string deep = "<ZUVGUI>";
    for (int i = 0; i < 40; ++i) deep += "<a>";
    for (int i = 0; i < 40; ++i) deep += "</a>";
    deep += "</ZUVGUI>";
    EXPECT_EQ(ZUVGUIResources::parseSkin(deep), nullptr);
    EXPECT_EQ(ZUVGUIResources::parseSkin(std::string(ZUVGUIResources::MaxSkinBytes + 1, ' ')), nullptr);
    // With neither skin nor bundle the object can still be asked for names and answers that it has
    // none.
    const ZUVGUIResources empty(nullptr, nullptr, {});
    EXPECT_FALSE(empty.colorWithName("Text1").isValid());
    EXPECT_EQ(empty.numberWithName("standardtext"), std::nullopt);
}
