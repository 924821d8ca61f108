/*
 * Makes the text controls and the cells that draw their backgrounds. Each control picks its cell
 * through newCellOfCellClass and hands it to the shared set-up, and the cell's class then steers
 * the rest: a kit cell means kit painting, a platform cell means Qt's look. Constructors that take
 * a coder first run the plain constructor, so decoded keys are applied over the finished set-up.
 */
#include "guikit2/ZUVGK2TextField.h"

#include "guikit2/ZUVGK2Additions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <map>

ZUVGK2TextFieldCell::ZUVGK2TextFieldCell() : ZUVGK2TextFieldCell(zuvGK2NativeTextField) {}

ZUVGK2TextFieldCell::ZUVGK2TextFieldCell(const bool &nativeFlag) : ZUVGK2TextColorCellSet(nativeFlag) {
    if (isNative()) return;
    setTextColor(zuvGK2Color_controlText);
    bezeled = true;
}

const ZUVGK2NinePartImage *ZUVGK2TextFieldCell::backgroundImage() { return &zuvGK2Image_sunkenBackground; }

void ZUVGK2TextFieldCell::drawBezeledBackground(QPainter &painter, const QRectF &frame,
                                                bool controlDrawsBackground) const {
    if (isNative() || !controlDrawsBackground) return;
    // The virtual call picks the image of the actual cell class, which the static backgroundImage
    // could not do from here. A combo box cell answers null and so draws nothing in this method.
    if (const ZUVGK2NinePartImage *image = familyBackgroundImage())
        image->draw(painter, frame, QPainter::CompositionMode_SourceOver, zuv::gk2::zuvgk2BackgroundAlpha(*this),
                    true);
}

ZUVGK2SecureTextFieldCell::ZUVGK2SecureTextFieldCell() : ZUVGK2TextFieldCell(zuvGK2NativeSecureTextField) {}
const ZUVGK2NinePartImage *ZUVGK2SecureTextFieldCell::backgroundImage() {
    return &zuvGK2Image_sunkenRoundedBackground;
}

ZUVGK2SearchFieldCell::ZUVGK2SearchFieldCell() : ZUVGK2TextFieldCell(zuvGK2NativeSearchField) {}
const ZUVGK2NinePartImage *ZUVGK2SearchFieldCell::backgroundImage() { return &zuvGK2Image_sunkenRoundedBackground; }

ZUVGK2TokenFieldCell::ZUVGK2TokenFieldCell() : ZUVGK2TextFieldCell(zuvGK2NativeTokenField) {}

ZUVGK2ComboBoxCell::ZUVGK2ComboBoxCell() : ZUVGK2TextFieldCell(zuvGK2NativeComboBox) {}

void ZUVGK2ComboBoxCell::drawWithFrame(QPainter &painter, const QRectF &frame, const QRectF &buttonRect) const {
    if (isNative()) return;
    const double alpha = zuv::gk2::zuvgk2BackgroundAlpha(*this);
    if (bezeled || bordered)
        zuvGK2Image_comboBoxBackground.draw(painter, frame, QPainter::CompositionMode_SourceOver, alpha, true);
    // The icon is drawn even for a cell without bezel or border. Its size is in points: a 20 by 12
    // pixel image at ratio 2 counts as 10 by 6, and centred on (90, 12) it starts at (85, 9).
    const QImage &icon = zuvGK2Image_comboIcon;
    if (icon.isNull()) return;
    const QSizeF size = icon.deviceIndependentSize();
    painter.drawImage(QRectF(buttonRect.center() - QPointF(size.width() / 2, size.height() / 2), size), icon);
}

namespace {

// The cell classes: the platform's when the family flag says so.
template <class KitCell>
std::unique_ptr<zuv::gui::Cell> cellFor(bool native) {
    ZUVGUIKit2::enterGUIKit2();
    // A platform cell is no ZUVGK2TextFieldCell, so kitCell() then answers null, which is how the
    // controls recognise Qt's look.
    if (native) return std::make_unique<zuv::gui::Cell>();
    return std::make_unique<KitCell>();
}

// A style that draws no caret of its own, over the style of the same name.
class CaretlessStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

QStyle *zuv::gk2::caretlessStyle(QStyle *current) {
    // Returning a caretless style unchanged keeps proxies from being stacked on one another.
    if (dynamic_cast<CaretlessStyle *>(current)) return current;
    // One per style, living as long as the Application.
    static std::map<QString, QPointer<QStyle>> styles;
    const QString name = current ? current->name() : QString();
    QPointer<QStyle> &style = styles[name];
    // The pointer turns null once the style has been deleted, and a new one is then made. A name
    // the factory doesn't know gets a proxy over the default style. Widgets don't own their style,
    // so the application is made its parent.
    if (!style) {
        style = QStyleFactory::keys().contains(name, Qt::CaseInsensitive) ? new CaretlessStyle(name)
                                                                           : new CaretlessStyle();
        style->setParent(qApp);
    }
    return style;
}

ZUVGK2TextField::ZUVGK2TextField(QWidget *parent)
    : ZUVGK2TextField(newCellOfCellClass(), parent) {}

ZUVGK2TextField::ZUVGK2TextField(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2TextField(parent) {
    decodeFieldKeys(coder);
    // A missing "editable" key doesn't make a label, and a read-only field with a bezel stays a
    // field. This runs after the field keys, so a label loses its background even if they asked
    // for one.
    if (coder.containsValue("editable") && !coder.decodeBool("editable") && !coder.decodeBool("bezeled") &&
        !coder.decodeBool("bordered"))
        setLabel(true);
}

ZUVGK2TextField::ZUVGK2TextField(std::unique_ptr<zuv::gui::Cell> cell, QWidget *parent)
    : ZUVGK2LineEditSet<QLineEdit>(parent) {
    zuvgk2FieldSetup(std::move(cell));
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2TextField::newCellOfCellClass() {
    // The flag is evaluated as an argument, before cellFor's own call to enterGUIKit2, so the call
    // is needed here too.
    ZUVGUIKit2::enterGUIKit2();
    return cellFor<ZUVGK2TextFieldCell>(zuvGK2NativeTextField);
}

void ZUVGK2TextField::setLabel(bool label) {
    setReadOnly(label);
    // For a field, a kit cell while dark gets the sunken background and no Qt frame; otherwise it
    // is the reverse. A label gets neither.
    setFrame(!label && !(kitCell() && zuvGK2IsDark));
    setZuvDrawsBackground(!label && zuvGK2IsDark && kitCell());
    cell().editable = !label;
    cell().bezeled = !label;
}

void ZUVGK2TextField::mousePressEvent(QMouseEvent *event) {
    emit zuvTextFieldClicked(this, true);
    QLineEdit::mousePressEvent(event);
}

void ZUVGK2TextField::mouseReleaseEvent(QMouseEvent *event) {
    emit zuvTextFieldClicked(this, false);
    QLineEdit::mouseReleaseEvent(event);
}

ZUVGK2SecureTextField::ZUVGK2SecureTextField(QWidget *parent)
    : ZUVGK2TextField(newCellOfCellClass(), parent) {
    setEchoMode(QLineEdit::Password);
    setDragEnabled(false);
    cell().allowsUndo = false;
}

ZUVGK2SecureTextField::ZUVGK2SecureTextField(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2SecureTextField(parent) {
    decodeFieldKeys(coder);
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2SecureTextField::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    // The dark flag chooses the class here, while the kit cell itself is built with
    // zuvGK2NativeSecureTextField.
    return cellFor<ZUVGK2SecureTextFieldCell>(!zuvGK2IsDark);
}

void ZUVGK2SecureTextField::keyPressEvent(QKeyEvent *event) {
    // Nothing leaves the field and nothing is undone back into it.
    if (event == QKeySequence::Copy || event == QKeySequence::Cut || event == QKeySequence::Undo ||
        event == QKeySequence::Redo) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    // Each edit leaves no history to undo.
    if (isUndoAvailable()) {
        // setText clears the undo history but moves the cursor to the end, so the position is put
        // back: a letter typed at 2 in a text of four leaves it at 3, not 5. Signals are blocked
        // because the key press has already announced the change.
        const QString current = text();
        const int cursor = cursorPosition();
        blockSignals(true);
        setText(current);
        setCursorPosition(cursor);
        blockSignals(false);
    }
}

void ZUVGK2SecureTextField::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

ZUVGK2SearchField::ZUVGK2SearchField(QWidget *parent)
    : ZUVGK2TextField(newCellOfCellClass(), parent) {
    setClearButtonEnabled(true);
    addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
}

ZUVGK2SearchField::ZUVGK2SearchField(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2SearchField(parent) {
    decodeFieldKeys(coder);
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2SearchField::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    return cellFor<ZUVGK2SearchFieldCell>(zuvGK2NativeSearchField);
}

ZUVGK2TokenField::ZUVGK2TokenField(QWidget *parent) : ZUVGK2LineEditSet<zuv::gui::TokenField>(parent) {
    // This field derives from another Qt base than ZUVGK2TextField, so it runs the field set-up
    // itself.
    zuvgk2FieldSetup(newCellOfCellClass());
}

ZUVGK2TokenField::ZUVGK2TokenField(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2TokenField(parent) {
    decodeFieldKeys(coder);
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2TokenField::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    return cellFor<ZUVGK2TokenFieldCell>(zuvGK2NativeTokenField);
}

ZUVGK2ComboBox::ZUVGK2ComboBox(QWidget *parent) : ZUVGK2TextControlSet<QComboBox>(parent) {
    setEditable(true);
    zuvgk2TextSetup(newCellOfCellClass());
    // With a platform cell the line edit that setEditable made stays in place.
    if (!kitCell()) return;
    // The text is edited in a kit field (with the kit's caret) over the combo box's own background.
    auto *field = new ZUVGK2TextField(this);
    field->setZuvDrawsBackground(false);
    field->setFrame(false);
    setLineEdit(field);
    // The text set-up has already given the combo box the kit's colours and a transparent base;
    // the field takes them over so that the background behind it shows.
    field->setPalette(palette());
}

ZUVGK2ComboBox::ZUVGK2ComboBox(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2ComboBox(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    // Entries that aren't strings are skipped. Adding the first item to an empty combo box selects
    // it, so "stringValue" is applied afterwards to have the last word; without that key the first
    // item's text stays.
    if (const zuv::Value *items = coder.decodeValue("items"); items && items->array())
        for (const zuv::Value &item : *items->array())
            if (const std::string *title = item.string()) addItem(QString::fromStdString(*title));
    if (coder.containsValue("stringValue"))
        setCurrentText(QString::fromStdString(coder.decodeLocalizedString("stringValue")));
}

std::unique_ptr<zuv::gui::Cell> ZUVGK2ComboBox::newCellOfCellClass() {
    ZUVGUIKit2::enterGUIKit2();
    return cellFor<ZUVGK2ComboBoxCell>(!zuvGK2IsDark);
}

QRectF ZUVGK2ComboBox::alignmentRectForFrame(const QRectF &frame) const {
    if (!zuvGK2IsDark) return frame;
    return frame.adjusted(0, 0, 0, 2);
}

void ZUVGK2ComboBox::paintEvent(QPaintEvent *event) {
    auto *kit = dynamic_cast<ZUVGK2ComboBoxCell *>(kitCell());
    if (!kit) {
        QComboBox::paintEvent(event);
        return;
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style in use places the arrow, and the kit centres its icon in that rectangle.
    const QRectF button = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    QPainter painter(this);
    kit->drawWithFrame(painter, rect(), button);
    // The line edit draws the text over the kit's background and button.
}
