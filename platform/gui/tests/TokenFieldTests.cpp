// Token fields: the entries of their text, the plates behind them, and where
// a line edit shows its caret and text (scrolled text included).
#include "platform/gui/ZUVLineEdit.h"
#include "platform/gui/ZUVTokenField.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <set>

using namespace zuv::gui;

namespace {

// Shows the edit in its own window and gives it the focus (the caret then
// shows without blinking).
void focus(QLineEdit &edit) {
    QApplication::setCursorFlashTime(0);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    for (int i = 0; i < 100 && !edit.hasFocus(); ++i) QApplication::processEvents();
    ASSERT_TRUE(edit.hasFocus());
}

// The columns where the two pictures differ.
std::set<int> differingColumns(const QImage &a, const QImage &b) {
    std::set<int> columns;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) columns.insert(x);
    return columns;
}

} // namespace

TEST(TokenField, EntriesAreTheTrimmedNonEmptyPartsBetweenCommas) {
    const struct {
        QString text;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {"", {}},
        {"news", {{0, 4}}},
        {"news, sport", {{0, 4}, {6, 5}}},
        {" a ,, b,", {{1, 1}, {6, 1}}},
        {",,  ,", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::pair<int, int>> ranges;
        for (const auto &range : TokenField::tokenRanges(c.text)) ranges.emplace_back(range.start, range.length);
        EXPECT_EQ(ranges, c.ranges) << c.text.toStdString();
    }
    TokenField field;
    field.setText(" a ,, b,");
    EXPECT_EQ(field.tokens(), (QStringList{"a", "b"}));
    field.setTokens({"studio", "weather"});
    EXPECT_EQ(field.text(), "studio, weather");
}

TEST(TokenField, PlatesSurroundTheirEntriesInOrder) {
    TokenField field;
    field.resize(300, 24);
    field.setTokens({"studio", "weather", "sport"});
    const auto plates = field.plateRects();
    ASSERT_EQ(plates.size(), 3u);
    const auto ranges = TokenField::tokenRanges(field.text());
    for (size_t i = 0; i < plates.size(); ++i) {
        EXPECT_LT(plates[i].left(), lineEditTextX(field, ranges[i].start));
        EXPECT_GT(plates[i].right(), lineEditTextX(field, ranges[i].start + ranges[i].length));
        if (i) {
            EXPECT_LT(plates[i - 1].right(), plates[i].left());
        }
    }
    // The plates are drawn: the field differs from a plain line edit with the same text.
    QLineEdit plain;
    plain.resize(300, 24);
    plain.setText(field.text());
    const QImage withPlates = field.grab().toImage(), without = plain.grab().toImage();
    const QPoint inside = plates[1].toRect().center();
    EXPECT_NE(withPlates.pixel(inside.x(), inside.y() + 1), without.pixel(inside.x(), inside.y() + 1));

    // A password field shows no entries.
    field.setEchoMode(QLineEdit::Password);
    EXPECT_TRUE(field.plateRects().empty());
}

TEST(LineEdit, TheCaretRectIsWhereQtDrawsItsCaret) {
    QLineEdit edit;
    edit.setFrame(false);
    edit.resize(200, 24);
    edit.setText("clip 12");
    edit.setCursorPosition(3);
    const QImage before = edit.grab().toImage();
    focus(edit);
    const QImage focused = edit.grab().toImage();
    const QRect caret = lineEditCaretRect(edit);
    EXPECT_EQ(caret.width(), 1);
    EXPECT_GT(caret.height(), edit.fontMetrics().height() - 2);
    EXPECT_EQ(differingColumns(before, focused), std::set<int>{caret.left()});
    EXPECT_NEAR(lineEditTextX(edit, 3), caret.left(), 1);
}

TEST(LineEdit, TextXFollowsScrolledText) {
    QLineEdit edit;
    edit.setFrame(false);
    edit.resize(60, 24);
    edit.setText("a long clip name that does not fit");
    edit.setCursorPosition(int(edit.text().size()));
    focus(edit);
    edit.grab(); // lays the text out scrolled to the cursor
    const double end = lineEditTextX(edit, int(edit.text().size()));
    EXPECT_NEAR(end, lineEditCaretRect(edit).left(), 1);
    EXPECT_LT(end, 60);
    // The start has scrolled out to the left.
    EXPECT_LT(lineEditTextX(edit, 0), 0);
}
