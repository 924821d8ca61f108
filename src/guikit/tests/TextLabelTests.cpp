// The kit's text label: its archive and numbered settings, how the line
// break chooses between drawing from the top and centred, sizing to the text,
// truncation, and the clicks its delegate hears of.
#include "guikit/tests/KitWidgetTesting.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVTextLabel.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace kittest;

namespace {

// The text has to need more than two lines at a width of 120, because two tests expect a wrapped
// or fitted height above twice the font height.
const QString longText = "A caption far too long for the label that shows it, so that it has to wrap or be cut";

// The numbers in the tests rest on the default size: a height of 60 puts the middle at 30, and the
// width of 120 is also the one the text is elided to.
struct Label {
    ZUVTextLabel label;
    explicit Label(QSize size = QSize(120, 60)) { label.resize(size); }
};

} // namespace

TEST(TextLabel, DecodedWithoutTheIntegerKeysIsLeftWordWrappedText1StandardTextWithoutBackground) {
    zuv::Value archive{zuv::Value::Dictionary{}};
    archive["label"] = "Channel";
    ZUVTextLabel label{zuv::gui::Coder(archive)};
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    EXPECT_EQ(label.label(), QString("Channel"));
    EXPECT_EQ(label.alignment(), 0u);
    EXPECT_EQ(label.lineBreak(), 0u);
    EXPECT_EQ(label.background(), 0u);
    const ZUVKitTextStyle &style = label.textAttributes();
    // The style is dereferenced right after this, so a missing one has to end the test here.
    ASSERT_TRUE(style.paragraphStyle());
    EXPECT_EQ(style.paragraphStyle()->alignment, Qt::AlignLeft);
    EXPECT_EQ(style.paragraphStyle()->lineBreak, zuv::gui::LineBreak::WordWrapping);
    ASSERT_TRUE(style.foregroundColor());
    EXPECT_EQ(*style.foregroundColor(), skin.colorWithName("Text1"));
    EXPECT_EQ(style.font(), skin.fontOfSize("standardtext"));

    zuv::Value written{zuv::Value::Dictionary{}};
    label.setTextSize(3);
    label.setBackground(2);
    label.encodeWithCoder(written);
    // Decoding again has to rebuild the attributes from the numbers: text size 3 comes back as the
    // bold font, where the first archive, without that key, gave the plain one.
    ZUVTextLabel again{zuv::gui::Coder(written)};
    EXPECT_EQ(again.textSize(), 3u);
    EXPECT_EQ(again.background(), 2u);
    EXPECT_EQ(again.textAttributes().font(), skin.boldFontOfSize("standardtext"));
}

TEST(TextLabel, SettingsOutsideTheirTablesKeepWhatWasThere) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    Label l;
    const struct {
        unsigned alignment;
        // The cases share one label and depend on their order: 7 is outside the table and expects
        // AlignRight only because 2 came before it.
        Qt::Alignment expected;
    } alignments[] = {{1, Qt::AlignHCenter}, {2, Qt::AlignRight}, {7, Qt::AlignRight}, {0, Qt::AlignLeft}};
    for (const auto &c : alignments) {
        l.label.setAlignment(c.alignment);
        EXPECT_EQ(l.label.textAttributes().paragraphStyle()->alignment, c.expected) << c.alignment;
    }
    const struct {
        unsigned index;
        // The getter returns any index it was given, while the drawn colour changes only for one
        // in the table. So 7 still shows the colour of 4, and 100 that of 6.
        const char *expected;
    } colours[] = {{4, "OnAirText"}, {7, "OnAirText"}, {6, "GapOverText"}, {100, "GapOverText"}, {1, "Text2"}};
    for (const auto &c : colours) {
        l.label.setTextColor(c.index);
        EXPECT_EQ(l.label.textColor(), c.index);
        EXPECT_EQ(*l.label.textAttributes().foregroundColor(), skin.colorWithName(c.expected)) << c.index;
    }
    l.label.setLineBreak(3);
    // The alignments set above have already installed a paragraph style, so 3 reaches it at once;
    // 9 is outside the table and leaves TruncatingHead in place.
    l.label.setLineBreak(9);
    EXPECT_EQ(l.label.textAttributes().paragraphStyle()->lineBreak, zuv::gui::LineBreak::TruncatingHead);
}

TEST(TextLabel, ALineBreakBeforeAnyAlignmentOnlyChoosesTopOrCentredDrawing) {
    Label top, centred;
    for (ZUVTextLabel *label : {&top.label, &centred.label}) label->setLabel("Cue");
    centred.label.setLineBreak(4);
    EXPECT_FALSE(centred.label.textAttributes().paragraphStyle());
    const auto topRows = inkedRows(picture(top.label));
    const auto centredRows = inkedRows(picture(centred.label));
    // A first row of -1 would also pass the check for less than 6, so a picture without ink has to
    // be ruled out first.
    ASSERT_NE(topRows.first, -1);
    EXPECT_LT(topRows.first, 6);
    // The limits 15 and 45 lie equally far from the middle row, 30, so text drawn from the top or
    // the bottom fails one of them.
    EXPECT_GT(centredRows.first, 15);
    EXPECT_LT(centredRows.second, 45);
    // Once an alignment installs a style, the stored mode takes effect.
    centred.label.setAlignment(0);
    EXPECT_EQ(centred.label.textAttributes().paragraphStyle()->lineBreak, zuv::gui::LineBreak::TruncatingTail);
}

TEST(TextLabel, TruncatingTheTailDrawsOneCentredLineCutAtTheEnd) {
    Label cut, shown;
    cut.label.setAlignment(0);
    cut.label.setTextColor(0);
    cut.label.setLineBreak(4);
    cut.label.setLabel(longText);
    // The same line drawn clipped, cut at its end beforehand.
    shown.label.setAlignment(0);
    shown.label.setTextColor(0);
    shown.label.setLineBreak(2);
    const QFontMetricsF metrics(cut.label.textAttributes().font());
    const QString elided = metrics.elidedText(longText, Qt::ElideRight, 120);
    // Without a real cut both labels would hold the same text, and the comparison below would
    // prove nothing about truncation.
    ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
    shown.label.setLabel(elided);
    // The local variable hides the function of the same name from here on, so the calls need the
    // namespace.
    const QImage picture = kittest::picture(cut.label);
    EXPECT_EQ(picture, kittest::picture(shown.label));
    const auto rows = inkedRows(picture);
    EXPECT_LE(rows.second - rows.first, metrics.height());
    // Ink does not fill a line evenly above and below, hence the tolerance of 6 rows around the
    // middle.
    EXPECT_NEAR((rows.first + rows.second) / 2.0, 30, 6);

    // Word wrapping draws several lines from the top.
    cut.label.setLineBreak(0);
    const auto wrapped = inkedRows(kittest::picture(cut.label));
    EXPECT_LT(wrapped.first, 6);
    EXPECT_GT(wrapped.second - wrapped.first, 2 * metrics.height());
}

TEST(TextLabel, SizeToFitWithoutTextGivesHeightZeroAndKeepsTheTopEdge) {
    // The parent is declared before the label and so destroyed after it. In the other order the
    // parent would delete a child that is not on the heap.
    QWidget parent;
    Label l;
    // Bottom-up, the origin moves up by the old height.
    EXPECT_EQ(l.label.frameSizedToFit(QRectF(10, 20, 120, 60)), QRectF(10, 80, 120, 0));
    l.label.setParent(&parent);
    l.label.setGeometry(10, 20, 120, 60);
    l.label.sizeToFit();
    // Widget coordinates count downwards, so here keeping the top edge means that y stays 20.
    EXPECT_EQ(l.label.geometry(), QRect(10, 20, 120, 0));

    l.label.setAlignment(0);
    l.label.setLabel(longText);
    const QRectF fitted = l.label.frameSizedToFit(QRectF(10, 20, 120, 60));
    EXPECT_GT(fitted.height(), 2 * QFontMetricsF(l.label.textAttributes().font()).height());
    EXPECT_DOUBLE_EQ(fitted.y() + fitted.height(), 80);
}

TEST(TextLabel, TheDelegateHearsOfPressAndRelease) {
    struct Delegate : ZUVTextLabelDelegate {
        std::vector<bool> reports;
        void zuvTextLabelClicked(ZUVTextLabel *, bool mouseDown) override { reports.push_back(mouseDown); }
    } delegate;
    Label l;
    // This click comes before there is a delegate, so it must pass without a report; the list
    // below holds only the second click's press and release.
    click(l.label, QPointF(5, 5));
    l.label.setDelegate(&delegate);
    click(l.label, QPointF(5, 5));
    EXPECT_EQ(delegate.reports, (std::vector<bool>{true, false}));
}
