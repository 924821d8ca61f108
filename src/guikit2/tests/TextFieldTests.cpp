// The kit's text fields and combo box in their theme situations, each in a
// child process of this program (the theme is built once per process).
#include "ZUVGK2Box.h"
#include "ZUVGK2ImageAndTextCell.h"
#include "ZUVGK2TextField.h"
#include "ZUVGK2TextView.h"
#include "ZUVGK2Window.h"
#include "ZUVThemeChildProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace {

QColor pixel(QWidget &widget, int x, int y) { return widget.grab().toImage().pixelColor(x, y); }

void fieldsDark() {
    ZUVGK2TextField field;
    ASSERT_NE(field.kitCell(), nullptr);
    EXPECT_TRUE(field.zuvDrawsBackground());
    field.setStringValue("clip 1");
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
    const QColor withImage = pixel(field, 60, 12);
    field.setZuvDrawsBackground(false);
    const QColor without = pixel(field, 60, 12);
    EXPECT_NE(withImage, without);
    EXPECT_NEAR(without.red(), zuvGK2Color_windowBackground.red(), 2);
    EXPECT_NEAR(without.green(), zuvGK2Color_windowBackground.green(), 2);

    // A selected row's highlight is gone with zuvNoHighlight.
    EXPECT_EQ(field.kitCell()->highlightColor(QColor(Qt::blue)), QColor(Qt::blue));
    field.kitCell()->zuvNoHighlight = true;
    EXPECT_EQ(field.kitCell()->highlightColor(QColor(Qt::blue)), std::nullopt);

    ZUVGK2ComboBox combo;
    EXPECT_NE(combo.kitCell(), nullptr);
    EXPECT_EQ(combo.alignmentRectForFrame(QRectF(0, 0, 100, 22)), QRectF(0, 0, 100, 24));
    ZUVGK2SearchField search;
    EXPECT_NE(search.kitCell(), nullptr);
}

void fieldsNativeDark() {
    // Native families: Qt's cell, the control untouched; secure field and combo box stay the kit's.
    ZUVGK2TextField field;
    EXPECT_EQ(field.kitCell(), nullptr);
    EXPECT_EQ(typeid(*ZUVGK2TextField::newCellOfCellClass()), typeid(zuv::gui::Cell));
    EXPECT_FALSE(field.zuvDrawsBackground());
    EXPECT_TRUE(field.hasFrame());
    ZUVGK2SearchField search;
    EXPECT_EQ(search.kitCell(), nullptr);
    ZUVGK2SecureTextField secure;
    EXPECT_NE(secure.kitCell(), nullptr);
    ZUVGK2ComboBox combo;
    EXPECT_NE(combo.kitCell(), nullptr);
}

void fieldsLight() {
    ZUVGK2TextField field;
    EXPECT_FALSE(field.zuvDrawsBackground());
    ZUVGK2SecureTextField secure;
    EXPECT_EQ(secure.kitCell(), nullptr);
    ZUVGK2ComboBox combo;
    EXPECT_EQ(combo.kitCell(), nullptr);
    EXPECT_EQ(combo.alignmentRectForFrame(QRectF(0, 0, 100, 22)), QRectF(0, 0, 100, 22));
}

void secureDark() {
    // The typed secret reaches neither the clipboard nor the undo history.
    ZUVGK2SecureTextField secure;
    QApplication::clipboard()->setText("before");
    for (const char c : std::string("pw")) {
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
    EXPECT_EQ(secure.text(), "pw");
    EXPECT_FALSE(secure.dragEnabled());
}

void textViewsDark() {
    ZUVGK2TextView view;
    view.resize(80, 40);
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
    behind.setAutoFillBackground(true);
    auto *clear = new ZUVGK2TextView(&behind);
    clear->resize(80, 40);
    clear->setFrameShape(QFrame::NoFrame);
    clear->setDrawsBackground(false);
    behind.show();
    EXPECT_EQ(pixel(behind, 40, 20), QColor(0, 200, 0));

    // The secure view shows bullets, keeps the secret, and gives nothing away.
    ZUVGK2SecureTextView secure;
    for (const QString c : {"a", "b", "c"}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, c);
        QApplication::sendEvent(&secure, &key);
    }
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&secure, &back);
    EXPECT_EQ(secure.secureText(), "ab");
    EXPECT_EQ(secure.toPlainText(), QString(2, QChar(0x2022)));
    QApplication::clipboard()->setText("before");
    secure.selectAll();
    secure.copy();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&secure, &copy);
    EXPECT_NE(QApplication::clipboard()->text(), "ab");
    EXPECT_FALSE(secure.document()->isUndoAvailable());
}

void textViewsLight() {
    ZUVGK2TextView view;
    view.setBackgroundColor(Qt::red);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::red));
    EXPECT_FALSE(view.insertionPointColor().isValid());
}

void windowsDark() {
    ZUVGK2Window window(0x1);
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
    EXPECT_EQ(window.fieldEditor(false, &field), nullptr);
    EXPECT_EQ(window.fieldEditor(false, &secure), nullptr);
    QWidget *shared = window.fieldEditor(true, &field);
    ASSERT_NE(qobject_cast<ZUVGK2TextView *>(shared), nullptr);
    EXPECT_EQ(window.fieldEditor(true, &other), shared);
    EXPECT_EQ(window.fieldEditor(false, &table), shared);
    EXPECT_TRUE(shared->property("zuvFieldEditor").toBool());
    QWidget *secureEditor = window.fieldEditor(true, &secure);
    EXPECT_NE(qobject_cast<ZUVGK2SecureTextView *>(secureEditor), nullptr);
    EXPECT_NE(secureEditor, shared);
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
    EXPECT_TRUE(panel.isOpaque());
    panel.setSheetParent(nullptr);
    EXPECT_FALSE(panel.isOpaque());
}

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
    EXPECT_EQ(box.skinnedBorderRect().top(), title.bottom());
    const QImage top = box.grab().toImage();
    box.setTitlePosition(ZUVGK2AtBottom);
    EXPECT_EQ(box.skinnedBorderRect(), QRectF(0, 0, 120, 80));
    const QImage bottom = box.grab().toImage();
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
    EXPECT_EQ(box.grab().toImage(), left);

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

void imageAndTextDark() {
    ZUVGK2ImageAndTextCell cell;
    const QRectF frame(10, 20, 200, 20);
    cell.labelColor = Qt::red;
    const auto pill = cell.pillRect(frame);
    ASSERT_TRUE(pill);
    EXPECT_EQ(*pill, frame);
    const QGradientStops stops = cell.pillGradient(*pill).stops();
    EXPECT_EQ(stops.front().second, QColor::fromRgbF(1, 0, 0, 0.13f));
    EXPECT_NEAR(stops.back().second.redF(), 0.4, 0.01);
    EXPECT_NEAR(stops.back().second.alphaF(), 0.13, 0.01);

    cell.image = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    cell.title = "Clip";
    cell.highlighted = true;
    EXPECT_EQ(cell.pillRect(frame)->width(), 16 + QFontMetricsF(cell.font).horizontalAdvance("Clip") + 10);
    cell.ignoreHighlight = true;
    EXPECT_EQ(cell.pillRect(frame)->width(), 200);
    cell.labelColor = Qt::transparent;
    EXPECT_FALSE(cell.pillRect(frame));

    EXPECT_EQ(cell.imageRect(frame), QRectF(13, 22, 16, 16));
    cell.horizontalOffset = 4;
    EXPECT_EQ(cell.imageRect(frame).x(), 17);
    EXPECT_EQ(cell.hitTest(QPointF(15, 25), frame), ZUVGK2ImageAndTextCell::HitContentArea);
    EXPECT_EQ(cell.hitTest(QPointF(100, 25), frame), ZUVGK2ImageAndTextCell::HitNone);
    const ZUVGK2ImageAndTextCell copy = cell;
    EXPECT_EQ(copy.image.constBits(), cell.image.constBits());

    ZUVGK2ImageAndTextCell plain;
    EXPECT_EQ(plain.cellSize(QSizeF(40, 16)), QSizeF(43, 16));
    EXPECT_EQ(plain.textPart(frame).x(), 13);
}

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
                                                                    {"imageAndTextDark", imageAndTextDark}};
    return cases;
}

} // namespace

TEST(TextFieldsChild, DISABLED_Case) {
    const char *name = std::getenv("ZUV_GK2_TEXT_CASE");
    ASSERT_TRUE(name);
    const auto found = childCases().find(name);
    ASSERT_NE(found, childCases().end()) << name;
    ZUVGUIKit2::enterGUIKit2();
    found->second();
}

class TextFields : public ::testing::TestWithParam<std::string> {};

TEST_P(TextFields, InTheirThemeSituation) {
    const std::string &name = GetParam();
    zuv::Value::Dictionary stored;
    if (name.ends_with("Light")) stored = {{"zuvgk2IsDark", false}};
    else if (name.ends_with("NativeDark")) stored = {{"zuvgk2NativeDark", true}, {"zuvgk2NativeDerid", false}};
    zuv::gk2test::expectChildPasses("TextFieldsChild.DISABLED_Case", "ZUV_GK2_TEXT_CASE", name, stored);
}

INSTANTIATE_TEST_SUITE_P(Situations, TextFields,
                         ::testing::Values("fieldsDark", "fieldsNativeDark", "fieldsLight", "secureDark", "textViewsDark",
                                           "textViewsLight", "windowsDark", "windowsNativeDark", "windowsLight", "boxesDark",
                                           "boxesLight", "imageAndTextDark"),
                         [](const auto &info) { return info.param; });
