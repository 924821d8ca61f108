/*
 * Decides, for the plain view, control and cells, between platform behaviour and the kit's look.
 * Cells test their family's flag at the time of each call, while the plain view tests the dark
 * skin when it paints. Text colour passes from the setters to textAttributes, which makes the
 * final choice, and field editors get their colours through one shared function.
 */
#include "guikit2/ZUVGK2OverrideSets.h"

#include <QPaintEvent>

ZUVGK2View::ZUVGK2View(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {}

ZUVGK2View::ZUVGK2View(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
}

void ZUVGK2View::paintEvent(QPaintEvent *event) {
    if (!zuvGK2IsDark) return QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(event->rect(), zuvGK2Color_windowBackground);
}

ZUVGK2Control::ZUVGK2Control(QWidget *parent) : QWidget(parent) {
    ZUVGUIKit2::enterGUIKit2();
    ZUVGUIKit2::showKeyboardFocus(*this);
}

// Keeps the flag's address, not its value, so a later change of the flag shows in the next answer.
// The flag must outlive the cell; a temporary must not be passed.
ZUVGK2CellSet::ZUVGK2CellSet(const bool &nativeFlag) : native_(&nativeFlag) { ZUVGUIKit2::enterGUIKit2(); }

ZUVGK2CellSet::~ZUVGK2CellSet() = default;

void ZUVGK2CellSet::setFocusRingType(int type) {
    if (isNative()) focusRingType_ = type;
}

void ZUVGK2CellSet::setAllowsAppearanceTextEffects(bool allows) {
    if (isNative()) allowsAppearanceTextEffects_ = allows;
}

void ZUVGK2CellSet::setBackgroundStyle(int style) {
    if (isNative()) backgroundStyle_ = style;
}

void ZUVGK2CellSet::setTextColor(const QColor &color) {
    if (!isNative()) textColor_ = color;
}

void ZUVGK2TextColorCellSet::zuvSetTextColor(const QColor &color) {
    // Both stores matter: this one stops textAttributes from putting the kit's colour in, and
    // setTextColor supplies the colour actually drawn. A native cell ignores the second.
    zuvTextColor_ = color;
    setTextColor(color);
}

zuv::gui::TextAttributes ZUVGK2CellSet::textAttributes() const {
    const zuv::gui::Cell &cell = cellSettings();
    zuv::gui::TextAttributes attributes;
    attributes.font = cell.font;
    attributes.alignment = cell.alignment;
    attributes.lineBreak = cell.lineBreakMode;
    attributes.fontSmoothing = fontSmoothing();
    const QPalette &platform = ZUVGUIKit2::nativeAppearance().palette();
    attributes.color = textColor_ ? *textColor_
                                  : platform.color(cell.enabled ? QPalette::Active : QPalette::Disabled,
                                                   QPalette::ButtonText);
    // Replaces the colour chosen above, even one given to setTextColor, unless zuvTextColor
    // answers a colour. A disabled skinned cell without one thus gets the kit's disabled text
    // colour.
    if (!isNative() && !zuvTextColor())
        attributes.color = cell.enabled ? zuvGK2Color_controlText : zuvGK2Color_controlDisabledText;
    return attributes;
}

QWidget *ZUVGK2CellSet::setUpFieldEditorAttributes(QWidget *editor) const {
    if (isNative()) return editor;
    return zuv::gk2::setUpFieldEditor(editor);
}

ZUVGK2InsertionPoint::~ZUVGK2InsertionPoint() = default;

void ZUVGK2InsertionPoint::drawInsertionPoint(QPainter &painter, const QRect &cursorRect, const QColor &color) {
    painter.fillRect(QRect(cursorRect.left(), cursorRect.top(), 1, cursorRect.height()), color);
}

QWidget *zuv::gk2::setUpFieldEditor(QWidget *editor) {
    if (!editor) return editor;
    // Starts from the editor's own palette so that roles not set here keep their colours.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Highlight, zuvGK2TextAttributes_selectedText.background);
    palette.setColor(QPalette::HighlightedText, zuvGK2TextAttributes_selectedText.color);
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
    if (auto *caret = dynamic_cast<ZUVGK2InsertionPoint *>(editor)) caret->setInsertionPointColor(zuvGK2Color_textInsertion);
    return editor;
}

ZUVGK2Cell::ZUVGK2Cell() : ZUVGK2CellSet(zuvGK2NativeDark) {}
