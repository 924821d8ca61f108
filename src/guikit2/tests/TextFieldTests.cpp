// The kit's text fields and combo box in their theme situations, each in a
// child process of this program (the theme is built once per process).
#include "guikit2/ZUVGK2Box.h"
#include "guikit2/ZUVGK2ImageAndTextCell.h"
#include "guikit2/ZUVGK2ImageCell.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2TextView.h"
#include "guikit2/ZUVGK2Window.h"
#include "guikit2/tests/ZUVGK2TestEvents.h"
#include "guikit2/tests/ZUVThemeChildProcess.h"
#include "platform/gui/ZUVKeyboardFocus.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace {

// grab() renders the widget into a picture, so the widget need not be visible on a screen.
QColor pixel(QWidget &widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

using zuv::gk2test::giveFocus;

// Checks what the kit's dark theme adds to a plain field: its cell, the numbered text colours, the
// sunken background and the choice to draw no highlight.
void fieldsDark() {
    ZUVGK2TextField field;
    ASSERT_NE(field.kitCell(), nullptr);
    EXPECT_TRUE(field.zuvDrawsBackground());
    field.setStringValue("clip 1");
    // The cast selects the overload for C strings. A null pointer clears the field just as an
    // empty string would.
    field.setStringValue(static_cast<const char *>(nullptr));
    EXPECT_EQ(field.stringValue(), "");

    // 5 is the error colour; 9 has none: stored and answered, nothing changes.
    field.setZuvTextColor(5);
    EXPECT_EQ(field.kitCell()->zuvTextColor(), zuvGK2Color_textError);
    EXPECT_EQ(field.palette().color(QPalette::Text), zuvGK2Color_textError);
    field.setZuvTextColor(9);
    EXPECT_EQ(field.zuvTextColor(), 9);
    EXPECT_EQ(field.palette().color(QPalette::Text), zuvGK2Color_textError);

    // Without the background the sunken image is not drawn (the window shows).
    field.resize(120, 24);
    // The middle of the empty field, where neither text nor an edge gets in the way of the
    // background.
    const QColor withImage = pixel(field, 60, 12);
    field.setZuvDrawsBackground(false);
    const QColor without = pixel(field, 60, 12);
    EXPECT_NE(withImage, without);
    EXPECT_NEAR(without.red(), zuvGK2Color_windowBackground.red(), 2);
    EXPECT_NEAR(without.green(), zuvGK2Color_windowBackground.green(), 2);

    // A selected row's highlight is gone with zuvNoHighlight.
    EXPECT_EQ(field.kitCell()->highlightColor(QColor(Qt::blue)), QColor(Qt::blue));
    field.kitCell()->zuvNoHighlight = true;
    // The cell hands back the colour it was offered, or no colour at all once highlighting is off;
    // an empty optional means nothing is to be filled.
    EXPECT_EQ(field.kitCell()->highlightColor(QColor(Qt::blue)), std::nullopt);

    ZUVGK2ComboBox combo;
    EXPECT_NE(combo.kitCell(), nullptr);
    // The combo box asks for 2 points more height than its frame, 24 for 22. In the light theme
    // the same frame comes back unchanged.
    EXPECT_EQ(combo.alignmentRectForFrame(QRectF(0, 0, 100, 22)), QRectF(0, 0, 100, 24));
    // Its text is edited with the kit's caret, without a second background.
    auto *comboField = qobject_cast<ZUVGK2TextField *>(combo.lineEdit());
    ASSERT_NE(comboField, nullptr);
    EXPECT_EQ(comboField->insertionPointColor(), zuvGK2Color_textInsertion);
    EXPECT_FALSE(comboField->zuvDrawsBackground());
    ZUVGK2SearchField search;
    EXPECT_NE(search.kitCell(), nullptr);
}

void fieldsNativeDark() {
    // Native families: Qt's cell, the control untouched; secure field and combo box stay the kit's.
    ZUVGK2TextField field;
    EXPECT_EQ(field.kitCell(), nullptr);
    // typeid on the object itself compares the exact class, so a cell merely derived from Cell
    // would fail here.
    EXPECT_EQ(typeid(*ZUVGK2TextField::newCellOfCellClass()), typeid(zuv::gui::Cell));
    EXPECT_FALSE(field.zuvDrawsBackground());
    EXPECT_TRUE(field.hasFrame());
    ZUVGK2SearchField search;
    EXPECT_EQ(search.kitCell(), nullptr);
    ZUVGK2TokenField token;
    EXPECT_EQ(token.kitCell(), nullptr);
    // An invalid colour stands for having no caret of the kit's own.
    EXPECT_FALSE(token.insertionPointColor().isValid());
    ZUVGK2SecureTextField secure;
    EXPECT_NE(secure.kitCell(), nullptr);
    ZUVGK2ComboBox combo;
    EXPECT_NE(combo.kitCell(), nullptr);
}

// In the light theme the fields fall back to Qt's look. The secure field and the combo box have no
// kit cell here either, although they keep theirs in the native dark situation.
void fieldsLight() {
    ZUVGK2TextField field;
    EXPECT_FALSE(field.zuvDrawsBackground());
    // Qt's caret stays.
    EXPECT_FALSE(field.insertionPointColor().isValid());
    // In the dark theme the kit sets this width to 0 to suppress Qt's caret, as editingDark
    // checks. Here it must stay above 0 or the field would show no caret.
    EXPECT_GT(field.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &field), 0);
    ZUVGK2SecureTextField secure;
    EXPECT_EQ(secure.kitCell(), nullptr);
    ZUVGK2ComboBox combo;
    EXPECT_EQ(combo.kitCell(), nullptr);
    EXPECT_EQ(qobject_cast<ZUVGK2TextField *>(combo.lineEdit()), nullptr);
    EXPECT_EQ(combo.alignmentRectForFrame(QRectF(0, 0, 100, 22)), QRectF(0, 0, 100, 22));
}

// Types a secret and tries the ways it could leave the field: copy, cut, undo and dragging the
// selection.
void secureDark() {
    // The typed secret reaches neither the clipboard nor the undo history.
    ZUVGK2SecureTextField secure;
    // A known text is put there first, so any write by the field would show up as a change.
    QApplication::clipboard()->setText("before");
    for (const char c : std::string("pw")) {
        // The key code stays Key_A for both characters; what is typed comes from the event's text,
        // first "p" and then "w".
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(&secure, &key);
    }
    EXPECT_EQ(secure.text(), "pw");
    EXPECT_FALSE(secure.isUndoAvailable());
    secure.selectAll();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&secure, &copy);
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QApplication::sendEvent(&secure, &cut);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    // The refused cut must also leave the text in place, not just keep it from the clipboard.
    EXPECT_EQ(secure.text(), "pw");
    EXPECT_FALSE(secure.dragEnabled());
}

void textViewsDark() {
    ZUVGK2TextView view;
    view.resize(80, 40);
    // The theme decides the background: red is requested and the window's colour stays.
    view.setBackgroundColor(Qt::red);
    EXPECT_EQ(view.backgroundColor(), zuvGK2Color_windowBackground);
    EXPECT_EQ(view.insertionPointColor(), zuvGK2Color_textInsertion);
    EXPECT_EQ(view.palette().color(QPalette::Text), zuvGK2Color_controlText);
    EXPECT_EQ(ZUVGK2TextView::defaultAttributes().color, ZUVGUIKit2::controlTextColor());
    const QColor drawn = pixel(view, 40, 20);
    EXPECT_NEAR(drawn.red(), zuvGK2Color_windowBackground.red(), 2);
    // Without its background the parent shows through.
    QWidget behind;
    behind.resize(80, 40);
    QPalette palette = behind.palette();
    palette.setColor(QPalette::Window, QColor(0, 200, 0));
    behind.setPalette(palette);
    // Makes the parent paint its green itself, so that colour can appear wherever the view on top
    // draws nothing.
    behind.setAutoFillBackground(true);
    auto *clear = new ZUVGK2TextView(&behind);
    clear->resize(80, 40);
    clear->setFrameShape(QFrame::NoFrame);
    clear->setDrawsBackground(false);
    behind.show();
    // Grabbing the parent draws its children too. The view's frame was switched off above, and an
    // exact green at the centre means the view painted nothing there.
    EXPECT_EQ(pixel(behind, 40, 20), QColor(0, 200, 0));

    // The secure view shows bullets, keeps the secret, and gives nothing away.
    ZUVGK2SecureTextView secure;
    for (const QString c : {"a", "b", "c"}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, c);
        QApplication::sendEvent(&secure, &key);
    }
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&secure, &back);
    // The secret and the shown bullets must be edited in step: three characters and one Backspace
    // leave "ab" and two bullets.
    EXPECT_EQ(secure.secureText(), "ab");
    EXPECT_EQ(secure.toPlainText(), QString(2, QChar(0x2022)));
    QApplication::clipboard()->setText("before");
    secure.selectAll();
    secure.copy();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&secure, &copy);
    // Only the secret is ruled out here. The selection consists of bullets, so those may well be
    // what was copied.
    EXPECT_NE(QApplication::clipboard()->text(), "ab");
    EXPECT_FALSE(secure.document()->isUndoAvailable());
}

// With the light theme the view takes the background it is given and has no caret colour of its
// own.
void textViewsLight() {
    ZUVGK2TextView view;
    view.setBackgroundColor(Qt::red);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::red));
    EXPECT_FALSE(view.insertionPointColor().isValid());
}

void windowsDark() {
    ZUVGK2Window window(0x1);
    // The dark window adds the bit 0x100 to the mask it was given, so 0x1 becomes 0x101.
    EXPECT_EQ(window.styleMask(), 0x101u);
    EXPECT_TRUE(window.hasDarkShadow());
    EXPECT_TRUE(window.isDarkWindow());
    EXPECT_EQ(window.palette().color(QPalette::Window), zuvGK2Color_windowBackground);
    const ZUVGK2Appearance *before = window.appearance();
    window.setAppearance(ZUVGK2Appearance::derid());
    EXPECT_EQ(window.appearance(), before);

    // No editor until asked with create on; then one for every field and table.
    ZUVGK2TextField field, other;
    ZUVGK2SecureTextField secure;
    QTableView table;
    QObject plain;
    // With create off the window answers null while no editor exists. Once one has been made, the
    // same question returns it, as the table shows below.
    EXPECT_EQ(window.fieldEditor(false, &field), nullptr);
    EXPECT_EQ(window.fieldEditor(false, &secure), nullptr);
    QWidget *shared = window.fieldEditor(true, &field);
    ASSERT_NE(qobject_cast<ZUVGK2TextView *>(shared), nullptr);
    // The editor is shared: a second field gets the very same widget, so it must not be treated as
    // belonging to one field.
    EXPECT_EQ(window.fieldEditor(true, &other), shared);
    EXPECT_EQ(window.fieldEditor(false, &table), shared);
    EXPECT_TRUE(shared->property("zuvFieldEditor").toBool());
    // A secure field is kept apart from the shared editor and gets one of the secure class.
    QWidget *secureEditor = window.fieldEditor(true, &secure);
    EXPECT_NE(qobject_cast<ZUVGK2SecureTextView *>(secureEditor), nullptr);
    EXPECT_NE(secureEditor, shared);
    // An object that is neither a field nor a table still gets an editor, but a separate one
    // without the field editor mark.
    QWidget *nonField = window.fieldEditor(true, &plain);
    EXPECT_NE(nonField, shared);
    EXPECT_FALSE(nonField->property("zuvFieldEditor").toBool());

    // A field beginning to edit takes the editor's selection colours.
    window.beginEditing(&other);
    EXPECT_EQ(other.palette().color(QPalette::Highlight), zuvGK2TextAttributes_selectedText.background);
    EXPECT_EQ(other.palette().color(QPalette::HighlightedText), zuvGK2TextAttributes_selectedText.color);

    // Native dark is on here: no title cell.
    EXPECT_EQ(window.customTitleCell(), nullptr);

    ZUVGK2Panel panel;
    EXPECT_EQ(panel.styleMask(), 0x110u);
    EXPECT_FALSE(panel.isModal());
    EXPECT_FALSE(panel.isOpaque());
    panel.setSheetParent(&window);
    // A panel is opaque as long as it has a sheet parent. Taking the parent away must bring back
    // the translucent state, so both directions are checked.
    EXPECT_TRUE(panel.isOpaque());
    panel.setSheetParent(nullptr);
    EXPECT_FALSE(panel.isOpaque());
}

// With native windows the kit steps back: no bit is added to the mask and no editor is made even
// when create is on.
void windowsNativeDark() {
    // Windows native: the vibrant dark appearance, the mask kept, Qt's editors and title.
    ZUVGK2Window window(0x1);
    EXPECT_EQ(window.styleMask(), 0x1u);
    EXPECT_EQ(window.appearance(), &ZUVGK2Appearance::vibrantDark());
    EXPECT_FALSE(window.hasDarkShadow());
    ZUVGK2TextField field;
    EXPECT_EQ(window.fieldEditor(true, &field), nullptr);
    EXPECT_EQ(window.customTitleCell(), nullptr);
}

void windowsLight() {
    ZUVGK2Window window(0x7);
    EXPECT_EQ(window.styleMask(), 0x7u);
    EXPECT_EQ(window.appearance(), nullptr);
    // The light window ignores an appearance set on it, so the answer stays null and the window
    // does not count as dark.
    window.setAppearance(ZUVGK2Appearance::vibrantDark());
    EXPECT_EQ(window.appearance(), nullptr);
    EXPECT_FALSE(window.isDarkWindow());
    ZUVGK2TextField field;
    EXPECT_EQ(window.fieldEditor(true, &field), nullptr);
}

void boxesDark() {
    ZUVGK2Box box;
    box.resize(120, 80);
    box.setTitle("Input");
    ASSERT_NE(box.titleTextField(), nullptr);
    EXPECT_EQ(box.lineColor(), zuvGK2Color_boxSeparator);
    // Title on the top line: the border starts at the title's lower edge.
    const QRectF title = box.titleRect();
    EXPECT_GT(title.height(), 0);
    // QRectF::bottom() is the true lower edge, y plus height, unlike the integer QRect. The two
    // values can therefore be compared without a correction of 1.
    EXPECT_EQ(box.skinnedBorderRect().top(), title.bottom());
    const QImage top = box.grab().toImage();
    box.setTitlePosition(ZUVGK2AtBottom);
    // With the title at the bottom the border takes the whole box, 120 by 80.
    EXPECT_EQ(box.skinnedBorderRect(), QRectF(0, 0, 120, 80));
    const QImage bottom = box.grab().toImage();
    // A picture without a border serves as the reference for the band check. The line border is
    // put back afterwards because the alignment check below draws the box again.
    box.setBorderType(ZUVGK2NoBorder);
    const QImage none = box.grab().toImage();
    box.setBorderType(ZUVGK2LineBorder);
    // In the title band's left columns the border shows only with the title at the bottom.
    const auto bandDiffers = [&](const QImage &image) {
        for (int y = 0; y < int(title.bottom()); ++y)
            for (int x = 0; x < 8; ++x)
                if (image.pixel(x, y) != none.pixel(x, y)) return true;
        return false;
    };
    EXPECT_FALSE(bandDiffers(top));
    EXPECT_TRUE(bandDiffers(bottom));

    // Centred whatever the box's own alignment.
    box.setTitlePosition(ZUVGK2AtTop);
    box.setAlignment(Qt::AlignLeft);
    const QImage left = box.grab().toImage();
    box.setAlignment(Qt::AlignRight);
    // Both alignments must give the same picture, pixel for pixel, because the title ignores them.
    EXPECT_EQ(box.grab().toImage(), left);

    // Two rows and three columns, so (1, 2) is the last cell. One row past the end and a negative
    // column both answer null.
    ZUVGK2Matrix matrix(2, 3);
    EXPECT_NE(matrix.cellAt(1, 2), nullptr);
    EXPECT_EQ(matrix.cellAt(2, 0), nullptr);
    EXPECT_EQ(matrix.cellAt(0, -1), nullptr);
}

void boxesLight() {
    ZUVGK2Box box;
    EXPECT_EQ(box.titleTextField(), nullptr);
    EXPECT_EQ(box.lineColor(), box.palette().color(QPalette::Mid));
}

// Checks the cell's geometry with plain numbers first and then the same cell in a list, where the
// delegate paints rows and opens the editor.
void imageAndTextDark() {
    ZUVGK2ImageAndTextCell cell;
    const QRectF frame(10, 20, 200, 20);
    cell.labelColor = Qt::red;
    const auto pill = cell.pillRect(frame);
    ASSERT_TRUE(pill);
    EXPECT_EQ(*pill, frame);
    const QGradientStops stops = cell.pillGradient(*pill).stops();
    // The gradient begins with the label colour at an alpha of 0.13 and ends darker at the same
    // alpha: a red of 1 goes down to 0.4.
    EXPECT_EQ(stops.front().second, QColor::fromRgbF(1, 0, 0, 0.13f));
    EXPECT_NEAR(stops.back().second.redF(), 0.4, 0.01);
    EXPECT_NEAR(stops.back().second.alphaF(), 0.13, 0.01);

    cell.image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    cell.title = "Clip";
    cell.highlighted = true;
    // On a highlighted row the pill shrinks to its contents. With a title 24 wide it is 16 + 24 +
    // 10 = 50 instead of 200.
    EXPECT_EQ(cell.pillRect(frame)->width(), 16 + QFontMetricsF(cell.font).horizontalAdvance("Clip") + 10);
    cell.ignoreHighlight = true;
    EXPECT_EQ(cell.pillRect(frame)->width(), 200);
    // A fully transparent label colour means no label, so there is no pill at all.
    cell.labelColor = Qt::transparent;
    EXPECT_FALSE(cell.pillRect(frame));

    // 3 points in from the left edge, 10 + 3 = 13, and centred vertically: 20 + (20 - 16) / 2 =
    // 22.
    EXPECT_EQ(cell.imageRect(frame), QRectF(13, 22, 16, 16));
    cell.horizontalOffset = 4;
    EXPECT_EQ(cell.imageRect(frame).x(), 17);
    EXPECT_EQ(cell.hitTest(QPointF(15, 25), frame), ZUVGK2ImageAndTextCell::HitContentArea);
    EXPECT_EQ(cell.hitTest(QPointF(100, 25), frame), ZUVGK2ImageAndTextCell::HitNone);
    const ZUVGK2ImageAndTextCell copy = cell;
    // constBits() reads without detaching, so equal addresses prove that the copied cell shares
    // the picture's data. bits() could have made a copy of its own.
    EXPECT_EQ(copy.image.constBits(), cell.image.constBits());

    ZUVGK2ImageAndTextCell plain;
    // Without an image only the 3 point margin is added: 40 becomes 43, and the text of a frame at
    // x 10 starts at 13.
    EXPECT_EQ(plain.cellSize(QSizeF(40, 16)), QSizeF(43, 16));
    EXPECT_EQ(plain.textPart(frame).x(), 13);

    // Selecting edits in the text part.
    ZUVGK2TextField editor;
    editor.setText("Clip");
    cell.selectWithFrame(frame, &editor, 1, 2);
    // The editor starts at 10 + 3 + 16 = 29 and is 181 wide, so it still ends at the frame's right
    // edge, 210. The horizontal offset of 4 set above does not move it.
    EXPECT_EQ(editor.geometry(), QRect(29, 20, 181, 20));
    // Start 1 and length 2 in "Clip" select "li".
    EXPECT_EQ(editor.selectedText(), "li");

    // In a list: the title is edited in a kit field beside the image.
    QStandardItemModel model;
    auto *item = new QStandardItem("Opener");
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::white);
    item->setData(icon, Qt::DecorationRole);
    model.appendRow(item);
    model.appendRow(new QStandardItem("Weather"));
    // The list is declared after the model and so is destroyed before it. The delegate is a child
    // of the list and goes with it.
    QListView list;
    auto *delegate = new ZUVGK2ImageAndTextDelegate(&list);
    list.setItemDelegate(delegate);
    list.setModel(&model);
    list.resize(200, 100);
    list.show();
    const QModelIndex first = model.index(0, 0);
    const QRect row = list.visualRect(first);
    // Rows fill the whole viewport, so the list's width less its frame on both sides is left.
    EXPECT_EQ(row.width(), 200 - 2 * list.frameWidth());
    list.edit(first);
    // The delegate's editor is created as a child of the viewport, which is where an item view
    // expects it.
    auto *field = list.viewport()->findChild<ZUVGK2TextField *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->geometry().left(), row.left() + 16 + 3);
    EXPECT_EQ(field->geometry().right(), row.right());
    EXPECT_EQ(field->text(), "Opener");
    // Without an image the size is 3 points wider than the title.
    EXPECT_NEAR(delegate->sizeHint(QStyleOptionViewItem(), model.index(1, 0)).width(),
                QFontMetricsF(QFont()).horizontalAdvance("Weather") + 3, 1);

    // A selected row shows the highlight unless the cell draws none.
    const QModelIndex second = model.index(1, 0);
    list.selectionModel()->select(second, QItemSelectionModel::ClearAndSelect);
    const QRect selectedRow = list.visualRect(second);
    // A point close to the row's right edge, well past the short title, so that it shows the row's
    // fill and not a letter.
    const QPoint probe(selectedRow.right() - 2, selectedRow.center().y());
    const QColor highlight = list.palette().color(QPalette::Highlight);
    EXPECT_EQ(list.viewport()->grab().toImage().pixelColor(probe), highlight);
    delegate->zuvNoHighlight = true;
    // The flag needs no update call here because grab() paints the rows anew.
    EXPECT_NE(list.viewport()->grab().toImage().pixelColor(probe), highlight);
}


// A token field has its own cell class and draws the sunken background, but it is edited in place
// and never through one of the window's editors.
void tokensDark() {
    ZUVGK2TokenField token;
    ASSERT_NE(token.kitCell(), nullptr);
    EXPECT_EQ(typeid(*token.kitCell()), typeid(ZUVGK2TokenFieldCell));
    EXPECT_EQ(token.kitCell()->familyBackgroundImage(), &zuvGK2Image_sunkenBackground);
    EXPECT_TRUE(token.zuvDrawsBackground());
    token.setTokens({"news", "sport"});
    EXPECT_EQ(token.tokens(), (QStringList{"news", "sport"}));

    // A token field gets no kit editor; a secure field never the shared one.
    ZUVGK2Window window;
    ZUVGK2TextField field;
    ZUVGK2SecureTextField secure;
    EXPECT_EQ(window.fieldEditor(true, &token), nullptr);
    QWidget *shared = window.fieldEditor(true, &field);
    ASSERT_NE(shared, nullptr);
    // Asked again once the shared editor exists, to show that the token field is not handed that
    // one either.
    EXPECT_EQ(window.fieldEditor(true, &token), nullptr);
    EXPECT_NE(window.fieldEditor(true, &secure), shared);

    // Editing in place, it takes the editor's choices and keeps its numbered colour.
    token.setZuvTextColor(5);
    window.beginEditing(&token);
    EXPECT_EQ(token.palette().color(QPalette::Highlight), zuvGK2TextAttributes_selectedText.background);
    // Taking over the editor's selection colours must not overwrite the text colour chosen by
    // number before editing began.
    EXPECT_EQ(token.palette().color(QPalette::Text), zuvGK2Color_textError);
    EXPECT_EQ(token.insertionPointColor(), zuvGK2Color_textInsertion);
}

void editingDark() {
    ZUVGK2Window window;
    auto *page = new QWidget;
    window.setCentralWidget(page);
    auto *field = new ZUVGK2TextField(page);
    field->setGeometry(10, 10, 160, 24);
    field->setText("clip 12");
    auto *other = new ZUVGK2TextField(page);
    other->setGeometry(10, 40, 160, 24);

    // The kit's caret replaces Qt's.
    EXPECT_EQ(field->insertionPointColor(), zuvGK2Color_textInsertion);
    // Qt's caret gets a width of 0, so it is not drawn beside the kit's.
    EXPECT_EQ(field->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, field), 0);
    giveFocus(*other);
    // The cursor is placed before either picture is taken, so the two differ by focus alone and
    // not by cursor position.
    field->setCursorPosition(3);
    EXPECT_FALSE(field->showsInsertionPoint());
    const QImage unfocused = field->grab().toImage();
    giveFocus(*field);
    ASSERT_TRUE(field->showsInsertionPoint());
    const QImage focused = field->grab().toImage();
    // Inside the keyboard focus ring only the caret's column changes, to the insertion colour.
    QImage ring(focused.size(), QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        // Draws the ring by itself as a mask. Its colour does not matter, since only the alpha is
        // read later to leave the ring's pixels out of the comparison.
        zuv::gui::drawFocusRing(painter, QRectF(ring.rect()), Qt::black);
    }
    EXPECT_EQ(focused.pixel(focused.width() / 2, 0), ZUVGUIKit2::keyboardFocusColor().rgba());
    const QRect caret = field->insertionPointRect();
    // Gathers every column that changed outside the ring. The result has to be exactly one column,
    // the caret's left, so a wider caret or any other repainting fails.
    std::set<int> columns;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (qAlpha(ring.pixel(x, y)) == 0 && focused.pixel(x, y) != unfocused.pixel(x, y)) {
                columns.insert(x);
                EXPECT_EQ(focused.pixel(x, y), zuvGK2Color_textInsertion.rgba()) << x << "," << y;
            }
    EXPECT_EQ(columns, std::set<int>{caret.left()});
    field->setLabel(true);
    // A label shows no caret even though it still has the focus.
    EXPECT_FALSE(field->showsInsertionPoint());
    field->setLabel(false);

    // Clicks are told before Qt handles them: the press has not moved the cursor yet.
    field->setCursorPosition(7);
    // Each entry holds whether the button went down and where the cursor was at that moment. The
    // text "clip 12" has 7 characters, so the press reports 7; by the release Qt has moved the
    // cursor to 0.
    std::vector<std::pair<bool, int>> told;
    QObject::connect(field, &ZUVGK2TextField::zuvTextFieldClicked, [&](ZUVGK2TextField *sender, bool down) {
        EXPECT_EQ(sender, field);
        told.emplace_back(down, sender->cursorPosition());
    });
    zuv::gk2test::click(*field, QPointF(1, 12));
    EXPECT_EQ(told, (std::vector<std::pair<bool, int>>{{true, 7}, {false, 0}}));
    EXPECT_EQ(field->cursorPosition(), 0);
}

// How many pixels the frame style draws into an empty picture, and the alpha of the most opaque.
std::pair<int, int> framePixels(const ZUVGK2ImageCell &cell, int style, bool *handled) {
    // Starting from full transparency, any pixel with an alpha above 0 was drawn by the frame.
    QImage picture(60, 40, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    *handled = cell.drawBorderStyleWithRect(painter, QRectF(0, 0, 60, 40), style);
    // Painting has to be finished before the pixels are read.
    painter.end();
    int count = 0, alpha = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (const int a = qAlpha(picture.pixel(x, y))) {
                ++count;
                alpha = std::max(alpha, a);
            }
    // A style that draws nothing gives a count of 0 and an alpha of 0, which the handled flag
    // tells apart from a style the cell left to others.
    return {count, alpha};
}

// In the dark theme the cell takes charge of every style listed, also of those for which it draws
// nothing, so no other frame appears in their place.
void imageCellDark() {
    ZUVGK2ImageCell cell;
    EXPECT_EQ(cell.backgroundStyle(), ZUVGK2BackgroundStyleDark);
    for (const auto &[style, draws] : std::vector<std::pair<int, bool>>{{ZUVGK2ImageFrameNone, false},
                                                                         {ZUVGK2ImageFramePhoto, false},
                                                                         {ZUVGK2ImageFrameGrayBezel, true},
                                                                         {ZUVGK2ImageFrameGroove, true},
                                                                         {ZUVGK2ImageFrameButton, false}}) {
        bool handled = false;
        EXPECT_EQ(framePixels(cell, style, &handled).first > 0, draws) << style;
        EXPECT_TRUE(handled);
    }
    // A disabled cell draws the frame at the disabled alpha.
    bool handled = false;
    const int enabledAlpha = framePixels(cell, ZUVGK2ImageFrameGroove, &handled).second;
    cell.enabled = false;
    const int disabledAlpha = framePixels(cell, ZUVGK2ImageFrameGroove, &handled).second;
    // A fully opaque frame of 255 would come out at 153. The tolerance of 3 covers rounding in the
    // blending.
    EXPECT_NEAR(disabledAlpha, enabledAlpha * 0.6, 3);
}

void imageCellLight() {
    // The view keeps Qt's frame: the cell draws none.
    ZUVGK2ImageCell cell;
    // Set to true beforehand, so the check passes only if the cell really reports false.
    bool handled = true;
    EXPECT_EQ(framePixels(cell, ZUVGK2ImageFrameGroove, &handled).first, 0);
    EXPECT_FALSE(handled);
}

// Builds each control from decoded keys, as an interface description would supply them, and
// compares it with what the setters give in the other cases.
void interfaceDark() {
    using Dictionary = zuv::Value::Dictionary;
    using Array = zuv::Value::Array;
    const auto decoded = [](const Dictionary &keys) { return zuv::Value(keys); };

    const zuv::Value fieldKeys = decoded({{"frame", Array{10, 20, 120, 24}},
                                          {"stringValue", "clip"},
                                          {"placeholderString", "name"},
                                          {"zuvTextColor", 5}});
    // The braces are needed: with parentheses the line would declare a function that takes a
    // Coder.
    ZUVGK2TextField field{zuv::gui::Coder(fieldKeys)};
    EXPECT_EQ(field.geometry(), QRect(10, 20, 120, 24));
    EXPECT_EQ(field.text(), "clip");
    EXPECT_EQ(field.placeholderText(), "name");
    EXPECT_EQ(field.palette().color(QPalette::Text), zuvGK2Color_textError);
    EXPECT_TRUE(field.zuvDrawsBackground());

    // Not editable and without bezel or border: a label; with a bezel only read-only.
    const zuv::Value labelKeys = decoded({{"stringValue", "Label"}, {"editable", false}, {"enabled", false}});
    // Two conditions make a label, not being editable and having neither bezel nor border. Only
    // then is the background dropped; the bezeled field below keeps it and is merely read-only.
    ZUVGK2TextField label{zuv::gui::Coder(labelKeys)};
    EXPECT_TRUE(label.isReadOnly());
    EXPECT_FALSE(label.zuvDrawsBackground());
    EXPECT_FALSE(label.isEnabled());
    const zuv::Value readOnlyKeys = decoded({{"editable", false}, {"bezeled", true}});
    ZUVGK2TextField readOnly{zuv::gui::Coder(readOnlyKeys)};
    EXPECT_TRUE(readOnly.isReadOnly());
    EXPECT_TRUE(readOnly.zuvDrawsBackground());

    const zuv::Value secretKeys = decoded({{"stringValue", "pw"}});
    ZUVGK2SecureTextField secure{zuv::gui::Coder(secretKeys)};
    EXPECT_EQ(secure.text(), "pw");
    EXPECT_EQ(secure.echoMode(), QLineEdit::Password);
    ZUVGK2SearchField search{zuv::gui::Coder(secretKeys)};
    EXPECT_EQ(search.text(), "pw");
    const zuv::Value tokenKeys = decoded({{"stringValue", "news, sport"}});
    ZUVGK2TokenField token{zuv::gui::Coder(tokenKeys)};
    // The string is split at the comma and the blank after it does not become part of the second
    // token.
    EXPECT_EQ(token.tokens(), (QStringList{"news", "sport"}));
    EXPECT_NE(token.kitCell(), nullptr);

    const zuv::Value comboKeys = decoded({{"items", Array{"Studio A", 7, "Studio B"}}, {"stringValue", "Studio B"}});
    ZUVGK2ComboBox combo{zuv::gui::Coder(comboKeys)};
    // The 7 among the items is not a string and is left out, so two entries remain.
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentText(), "Studio B");

    const zuv::Value viewKeys = decoded({{"string", "notes"}, {"editable", false}});
    ZUVGK2TextView view{zuv::gui::Coder(viewKeys)};
    EXPECT_EQ(view.toPlainText(), "notes");
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.insertionPointColor(), zuvGK2Color_textInsertion);
    ZUVGK2SecureTextView secureView{zuv::gui::Coder(viewKeys)};
    // Given the same keys as the plain view, the secure one does not take its text from them.
    EXPECT_EQ(secureView.toPlainText(), "");

    const zuv::Value boxKeys = decoded({{"title", "Output"}, {"titlePosition", 5}, {"borderType", 0}, {"boxType", 1}});
    ZUVGK2Box box{zuv::gui::Coder(boxKeys)};
    EXPECT_EQ(box.title(), "Output");
    // The stored numbers map to the kit's constants: title position 5 to the bottom, border type 0
    // to none and box type 1 to secondary.
    EXPECT_EQ(box.titlePosition(), ZUVGK2AtBottom);
    EXPECT_EQ(box.borderType(), ZUVGK2NoBorder);
    EXPECT_EQ(box.boxType(), ZUVGK2BoxSecondary);
    EXPECT_EQ(box.lineColor(), zuvGK2Color_boxSeparator);

    // A matrix's titles fill row after row; its size is capped.
    const zuv::Value matrixKeys = decoded({{"numberOfRows", 2}, {"numberOfColumns", 2}, {"cells", Array{"a", "b", "c"}}});
    ZUVGK2Matrix matrix{zuv::gui::Coder(matrixKeys)};
    ASSERT_NE(matrix.cellAt(1, 1), nullptr);
    // Row by row, "a" and "b" fill the first row and "c" starts the second. The fourth cell exists
    // all the same, with an empty text.
    EXPECT_EQ(matrix.cellAt(1, 0)->text(), "c");
    EXPECT_EQ(matrix.cellAt(1, 1)->text(), "");
    const zuv::Value hugeKeys = decoded({{"numberOfRows", 100000}, {"numberOfColumns", -3}});
    ZUVGK2Matrix huge{zuv::gui::Coder(hugeKeys)};
    // Sizes from the keys are brought into range, so 100000 rows stop at the maximum and -3
    // columns become 0.
    EXPECT_EQ(huge.numberOfRows(), ZUVGK2Matrix::MaxRowsOrColumns);
    EXPECT_EQ(huge.numberOfColumns(), 0);

    const zuv::Value windowKeys = decoded({{"styleMask", 1}, {"title", "Rundown"}});
    ZUVGK2Window window{zuv::gui::Coder(windowKeys)};
    EXPECT_EQ(window.styleMask(), 0x101u);
    EXPECT_EQ(window.windowTitle(), "Rundown");
    const zuv::Value panelKeys = decoded({{"title", "Inspector"}});
    ZUVGK2Panel panel{zuv::gui::Coder(panelKeys)};
    // No style mask is among the keys, so the panel keeps the one it has by default.
    EXPECT_EQ(panel.styleMask(), 0x110u);
    EXPECT_EQ(panel.windowTitle(), "Inspector");
}

// Built once on first use and looked up by name. The ending of a name is significant, because the
// parent test derives the stored settings from it.
const std::map<std::string, std::function<void()>> &childCases() {
    static const std::map<std::string, std::function<void()>> cases{{"fieldsDark", fieldsDark},
                                                                    {"fieldsNativeDark", fieldsNativeDark},
                                                                    {"fieldsLight", fieldsLight},
                                                                    {"secureDark", secureDark},
                                                                    {"textViewsDark", textViewsDark},
                                                                    {"textViewsLight", textViewsLight},
                                                                    {"windowsDark", windowsDark},
                                                                    {"windowsNativeDark", windowsNativeDark},
                                                                    {"windowsLight", windowsLight},
                                                                    {"boxesDark", boxesDark},
                                                                    {"boxesLight", boxesLight},
                                                                    {"imageAndTextDark", imageAndTextDark},
                                                                    {"tokensDark", tokensDark},
                                                                    {"editingDark", editingDark},
                                                                    {"imageCellDark", imageCellDark},
                                                                    {"imageCellLight", imageCellLight},
                                                                    {"interfaceDark", interfaceDark}};
    return cases;
}

} // namespace

// Skipped in a normal run because of its prefix. In the child it reads the case's name, enters the
// kit and only then runs the case, which relies on the theme being there.
TEST(TextFieldsChild, DISABLED_Case) {
    const char *name = std::getenv("ZUV_GK2_TEXT_CASE");
    // Must come before the lookup, which builds a string from the pointer and could not take null.
    ASSERT_TRUE(name);
    const auto found = childCases().find(name);
    ASSERT_NE(found, childCases().end()) << name;
    ZUVGUIKit2::enterGUIKit2();
    found->second();
}

// Holds no state; the parameter is the name of the case to run in a child.
class TextFields : public ::testing::TestWithParam<std::string> {};

TEST_P(TextFields, InTheirThemeSituation) {
    const std::string &name = GetParam();
    zuv::Value::Dictionary stored;
    // "fieldsLight" turns the dark theme off and "fieldsNativeDark" asks for native controls. A
    // name such as "boxesDark" matches neither ending, so its child gets an empty set of stored
    // values.
    if (name.ends_with("Light")) stored = {{"zuvgk2IsDark", false}};
    else if (name.ends_with("NativeDark")) stored = {{"zuvgk2NativeDark", true}, {"zuvgk2NativeDerid", false}};
    // The test name and the variable must agree with the child test above, or the child would not
    // find its case.
    zuv::gk2test::expectChildPasses("TextFieldsChild.DISABLED_Case", "ZUV_GK2_TEXT_CASE", name, stored);
}

// Every name needs an entry in childCases() as well; the child fails on one it does not know. The
// names also become test suffixes, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Situations, TextFields,
                         ::testing::Values("fieldsDark", "fieldsNativeDark", "fieldsLight", "secureDark", "textViewsDark",
                                           "textViewsLight", "windowsDark", "windowsNativeDark", "windowsLight", "boxesDark",
                                           "boxesLight", "imageAndTextDark", "tokensDark", "editingDark",
                                           "imageCellDark", "imageCellLight", "interfaceDark"),
                         [](const auto &info) { return info.param; });
