// The kit's text fields and cells, the token field and the text views: when
// the sunken bitmap is drawn, the text rectangle, archived settings, the
// editors' set-up, appending to a text view and function keys.
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVTableView.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextView.h"
#include "platform/base/ZUVValue.h"
#include "guikit/ZUVWindow.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

zuv::Value dictionary() { return zuv::Value{zuv::Value::Dictionary{}}; }

// A kit field that counts its paints.
class CountingField : public ZUVTextField {
  public:
    using ZUVTextField::ZUVTextField;
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent *event) override {
        ++paints;
        ZUVTextField::paintEvent(event);
    }
};

void beginEditing(QWidget &field) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &in);
}

void endEditing(QWidget &field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &out);
}

} // namespace

TEST(TextField, ANewFieldSitsOnTheSunkenBitmapWhileEditableAndEnabled) {
    CountingField field;
    field.resize(120, 22);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    EXPECT_TRUE(field.isEditable());
    EXPECT_TRUE(field.isEnabled());
    EXPECT_TRUE(field.drawsSunkenBackground());
    // The bitmap is really drawn: the field differs from one that draws none.
    const QImage sunken = field.grab().toImage();
    field.setDrawsOwnBackground(false);
    EXPECT_NE(field.grab().toImage(), sunken);
    field.setDrawsOwnBackground(true);

    field.setEnabled(false);
    EXPECT_FALSE(field.drawsSunkenBackground());
    field.setEnabled(true);
    const int paints = field.paints;
    field.setEditable(false);
    EXPECT_FALSE(field.drawsSunkenBackground());
    EXPECT_GT(field.paints, paints); // redrawn at once, not later
    field.setAlwaysDrawsBackground(true);
    EXPECT_TRUE(field.drawsSunkenBackground());
}

TEST(TextField, TheArchiveDecidesWhetherTheBitmapIsDrawn) {
    zuv::Value archive = dictionary();
    EXPECT_FALSE(ZUVTextField(zuv::gui::Coder(archive)).drawsSunkenBackground());
    archive["drawsOwnBackground"] = zuv::Value(true);
    ZUVTextField decoded{zuv::gui::Coder(archive)};
    EXPECT_TRUE(decoded.drawsSunkenBackground());
    // The field's colour wins over its cell's.
    EXPECT_EQ(decoded.palette().color(QPalette::Text), ZUVGUIResources::sharedResources().colors().text2());
    EXPECT_EQ(decoded.cell().textColor, ZUVGUIResources::sharedResources().colors().text1());
}

TEST(TextField, APlainLineEditAnswersTheDefaultsAndIgnoresTheSetters) {
    QLineEdit plain;
    zuv::gui::Cell cell;
    zuv::guikit::setDrawsOwnBackground(plain, true);
    zuv::guikit::setAlwaysDrawsBackground(plain, true);
    zuv::guikit::setEditing(plain, true);
    zuv::guikit::setHorizontalOffset(cell, 5);
    zuv::guikit::setVerticalAlignment(cell, 3);
    EXPECT_FALSE(zuv::guikit::drawsOwnBackground(plain));
    EXPECT_FALSE(zuv::guikit::alwaysDrawsBackground(plain));
    EXPECT_FALSE(zuv::guikit::isEditing(plain));
    EXPECT_EQ(zuv::guikit::scriptable(plain), nullptr);
    EXPECT_EQ(zuv::guikit::horizontalOffset(cell), 0);
    EXPECT_EQ(zuv::guikit::verticalAlignment(cell), 0);
    EXPECT_EQ(zuv::guikit::editingField(cell), nullptr);
    // A kit field answers its own.
    ZUVTextField field;
    EXPECT_TRUE(zuv::guikit::drawsOwnBackground(field));
    EXPECT_NE(zuv::guikit::scriptable(field), nullptr);
}

TEST(TextFieldCell, TheHorizontalOffsetIsArchivedAsAWholeNumber) {
    ZUVTextFieldCell cell;
    cell.setHorizontalOffset(3.7);
    cell.setVerticalAlignment(3);
    zuv::Value archive = dictionary();
    cell.encodeWithCoder(archive);
    ZUVTextFieldCell decoded{zuv::gui::Coder(archive)};
    EXPECT_EQ(decoded.horizontalOffset(), 3);
    EXPECT_EQ(decoded.verticalAlignment(), 3);
}

TEST(TextFieldCell, TheTextRectangleFollowsTheVerticalAlignmentAndOffset) {
    struct Case {
        int alignment;
        double top;
    } cases[] = {{0, 4.5}, {1, 0}, {2, 4.5}, {3, 9}, {7, 0}};
    for (const Case &c : cases) {
        const QRectF rect = ZUVTextFieldCell::drawingRectForBounds(QRectF(0, 0, 100, 22), 11, c.alignment, 4);
        EXPECT_EQ(rect, QRectF(4, c.top, 96, 22)) << c.alignment;
    }
}

TEST(TextField, AFieldDisabledWhileEditingKeepsTheBitmapUntilEditingEnds) {
    ZUVTextField field;
    beginEditing(field);
    EXPECT_TRUE(field.isEditing());
    EXPECT_EQ(field.cell().editingField(), &field);
    field.setEnabled(false);
    EXPECT_TRUE(field.drawsSunkenBackground());
    endEditing(field);
    EXPECT_FALSE(field.isEditing());
    EXPECT_EQ(field.cell().editingField(), nullptr);
    EXPECT_FALSE(field.drawsSunkenBackground());
}

TEST(TextFieldCell, TheEditorsInsetFollowsTheCellsAlignmentInTheKitsTable) {
    ZUVTableView table;
    QWidget other;
    struct Case {
        QWidget *view;
        Qt::Alignment alignment;
        QSizeF inset;
    } cases[] = {
        {&table, Qt::AlignRight, QSizeF(-4, 0)},
        {&table, Qt::AlignLeft, QSizeF(4, 0)},
        {&table, Qt::AlignHCenter, QSizeF(1, 1)}, // left as it was
        {&other, Qt::AlignRight, QSizeF(0, 0)},
    };
    for (const Case &c : cases) {
        ZUVTextFieldCell cell;
        cell.setHorizontalOffset(4);
        cell.alignment = c.alignment;
        cell.controlView = c.view;
        ZUVTextView editor;
        editor.setTextContainerInset(QSizeF(1, 1));
        EXPECT_EQ(cell.zuvSetUpFieldEditorAttributes(&editor), &editor);
        EXPECT_EQ(editor.textContainerInset(), c.inset) << int(c.alignment);
        EXPECT_EQ(editor.insertionPointColor(), ZUVTextFieldCell::zuvTextInsertionMarkerColor());
        EXPECT_EQ(editor.palette().color(QPalette::HighlightedText), ZUVTextFieldCell::zuvSelectedTextColor());
    }
    // Selecting in the table moves the frame down 2 and takes 2 off its height.
    ZUVTextFieldCell cell;
    EXPECT_EQ(cell.zuvSelectWithFrame(QRectF(0, 10, 50, 20), &table), QRectF(0, 12, 50, 18));
}

TEST(TextField, EditingInAKitWindowTakesTheEditorsColours) {
    ZUVWindow window;
    auto *field = new ZUVTextField(&window);
    window.setCentralWidget(field);
    beginEditing(*field);
    EXPECT_EQ(field->palette().color(QPalette::Highlight), ZUVTextFieldCell::zuvTextInsertionMarkerColor());
    EXPECT_EQ(field->palette().color(QPalette::HighlightedText), ZUVTextFieldCell::zuvSelectedTextColor());
}

TEST(TokenField, TheBitmapNeedsEnabledOrEditingButNotEditable) {
    ZUVTokenField token;
    token.setEnabled(false);
    EXPECT_FALSE(token.drawsSunkenBackground());
    beginEditing(token);
    EXPECT_TRUE(token.drawsSunkenBackground());
    endEditing(token);
    EXPECT_FALSE(token.drawsSunkenBackground());
    token.setEnabled(true);
    token.setReadOnly(true);
    EXPECT_TRUE(token.drawsSunkenBackground());
    EXPECT_EQ(ZUVTokenFieldCell::zuvDrawingRectForBounds(QRectF(0, 0, 100, 22)), QRectF(5, 1, 90, 20));
}

TEST(TextView, AppendingToAnEmptyViewShowsTheStartOfTheText) {
    ZUVTextView view;
    view.resize(160, 60);
    view.show();
    QString lines;
    for (int i = 0; i < 40; ++i) lines += QString("line %1\n").arg(i);
    view.appendString(lines);
    EXPECT_EQ(view.toPlainText(), lines);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);

    // The next append brings its own start into view, scrolled down from the top.
    const int oldLength = int(lines.size());
    view.appendString("more\n" + lines);
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    QTextCursor start(view.document());
    start.setPosition(oldLength);
    const QRect at = view.cursorRect(start);
    EXPECT_GE(at.top(), 0);
    EXPECT_LE(at.bottom(), view.viewport()->height());
    // Without scrolling nothing moves.
    const int value = view.verticalScrollBar()->value();
    view.appendString(lines, false);
    EXPECT_EQ(view.verticalScrollBar()->value(), value);
}

TEST(TextView, ClearingAnEmptyViewLeavesItEmpty) {
    ZUVTextView view;
    view.clear();
    EXPECT_TRUE(view.toPlainText().isEmpty());
    view.appendString("abc");
    view.clear();
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

namespace {
struct KeyLoggingParent : QWidget {
    std::vector<int> keys;
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};
} // namespace

TEST(TextView, FunctionKeysGoToTheParentAndNotIntoTheText) {
    KeyLoggingParent parent;
    for (ZUVTextView *view : {new ZUVTextView(&parent), static_cast<ZUVTextView *>(new ZUVSecureTextView(&parent))}) {
        parent.keys.clear();
        for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &press);
        }
        EXPECT_EQ(parent.keys.size(), 12u);
        QKeyEvent f13(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier);
        EXPECT_FALSE(ZUVTextView::isFunctionKey(f13));
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QCoreApplication::sendEvent(view, &letter);
        EXPECT_EQ(view->toPlainText(), "a");
        EXPECT_EQ(parent.keys.size(), 12u);
    }
}

TEST(TextView, AnArchiveWithoutTextColourKeepsTheColourQtGave) {
    const QColor qtColour = QTextEdit().palette().color(QPalette::Text);
    zuv::Value archive = dictionary();
    EXPECT_EQ(ZUVTextView(zuv::gui::Coder(archive)).textColor(), qtColour);
    archive["textColor"] = zuv::Value("#ff000080");
    const QColor decoded = ZUVTextView(zuv::gui::Coder(archive)).textColor();
    EXPECT_EQ(decoded.red(), 255);
    EXPECT_EQ(decoded.green(), 0);
    // And back out.
    ZUVTextView view{zuv::gui::Coder(archive)};
    zuv::Value written = dictionary();
    view.encodeWithCoder(written);
    EXPECT_EQ(*written.find("textColor")->string(), "#ff000080");
}
