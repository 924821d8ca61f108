/*
 * Builds the kit's editable text widgets: a multi-line view, a variant that withholds its text,
 * and a token field with the cell that prepares its editing. Each widget can be made in code or
 * from a Coder, and holds a scriptable object that awakeFromNib registers and encodeWithCoder
 * archives. Focus drives the token field: gaining it goes through the cell, which sets the field's
 * editing flag and remembers the field, and losing it undoes both. That flag, the enabled state
 * and drawsOwnBackground_ decide whether paintEvent puts the skin's bitmap under the text.
 */
#include "guikit/ZUVTextView.h"

#include "platform/base/ZUVColor.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVValue.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <array>

ZUVTextView::ZUVTextView(QWidget *parent) : QTextEdit(parent), scriptable_(zuvNewScriptable(this)) {
    QFont smooth = font();
    smooth.setStyleStrategy(QFont::StyleStrategy(smooth.styleStrategy() | QFont::NoSubpixelAntialias));
    setFont(smooth);
}

ZUVTextView::ZUVTextView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVTextView(parent) {
    // Replaces the scriptable object that the delegated constructor has just made.
    scriptable_ = zuvDecodeScriptable(coder, this);
    zuv::gui::decodeViewKeys(*this, coder);
    if (coder.containsValue("string")) setPlainText(QString::fromStdString(coder.decodeLocalizedString("string")));
    if (auto color = coder.decodeColor("textColor")) setTextColor(zuv::gui::toQColor(*color));
    if (auto color = coder.decodeColor("insertionPointColor")) insertionPointColor_ = zuv::gui::toQColor(*color);
}

ZUVTextView::~ZUVTextView() = default;

void ZUVTextView::encodeWithCoder(zuv::Value &archive) const {
    zuvEncodeScriptable(*scriptable_, archive);
    archive["textColor"] = zuv::Value(zuv::hexRepresentation(zuv::gui::toColor(textColor())));
    // An unset colour is an invalid QColor; leaving its key out lets decoding keep it unset.
    if (insertionPointColor_.isValid())
        archive["insertionPointColor"] = zuv::Value(zuv::hexRepresentation(zuv::gui::toColor(insertionPointColor_)));
}

void ZUVTextView::awakeFromNib() { scriptable_->registerWithScripter(); }

QColor ZUVTextView::textColor() const { return palette().color(QPalette::Text); }

// Hides QTextEdit's non-virtual setter, which changes only the current character format. The
// palette colours all text that has no colour of its own. A call through a QTextEdit pointer still
// gets Qt's version.
void ZUVTextView::setTextColor(const QColor &color) {
    QPalette colors = palette();
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

void ZUVTextView::setTextContainerInset(const QSizeF &inset) {
    textContainerInset_ = inset;
    // The sign of the width picks the side: 8 gives a left margin of 8 and no right one, -8 the
    // reverse. Fractions are cut off here, while textContainerInset() still returns the value as
    // given.
    const int x = int(inset.width()), y = std::max(0, int(inset.height()));
    setViewportMargins(std::max(0, x), y, std::max(0, -x), y);
}

void ZUVTextView::appendString(const QString &string, bool scroll) {
    // A cursor of its own, so the insertion goes to the end wherever the user's cursor stands.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // The old end is where the inserted text will start.
    const int oldLength = end.position();
    end.insertText(string);
    if (!scroll) return;
    QTextCursor start(document());
    start.setPosition(oldLength);
    const QRect at = cursorRect(start);
    QScrollBar *bar = verticalScrollBar();
    // cursorRect is relative to the viewport, so the overshoot is the distance to scroll: a top of
    // -30 moves the bar from 200 to 170, and a bottom of 320 in a viewport 300 high adds 20. A
    // start already in view causes no scrolling.
    if (at.top() < 0) bar->setValue(bar->value() + at.top());
    else if (at.bottom() > viewport()->height()) bar->setValue(bar->value() + at.bottom() - viewport()->height());
}

// setPlainText also resets the undo history, so the cleared text can't be brought back by undo.
void ZUVTextView::clear() { setPlainText(QString()); }

bool ZUVTextView::isFunctionKey(const QKeyEvent &event) {
    // F1 to F12 in order.
    static constexpr std::array<uint16_t, 12> keys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    // The codes are neither contiguous nor sorted, hence a linear search instead of a range test.
    return std::find(keys.begin(), keys.end(), zuv::gui::virtualKeyCode(event)) != keys.end();
}

void ZUVTextView::keyPressEvent(QKeyEvent *event) {
    if (isFunctionKey(*event)) {
        event->ignore(); // on to the parent
        return;
    }
    QTextEdit::keyPressEvent(event);
}

ZUVSecureTextView::ZUVSecureTextView(QWidget *parent) : ZUVTextView(parent) { setUndoRedoEnabled(false); }

ZUVSecureTextView::ZUVSecureTextView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVTextView(coder, parent) {
    // Repeated here because this path doesn't run the other constructor. Disabling undo also
    // empties the history, after the base class has loaded any archived string.
    setUndoRedoEnabled(false);
}

// QTextEdit's copy, cut and drag take the selection's content from here, so null gives them no
// text.
QMimeData *ZUVSecureTextView::createMimeDataFromSelection() const { return nullptr; }

// ---- the token field ----

ZUVTokenFieldCell::ZUVTokenFieldCell() {
    textColor = ZUVGUIResources::sharedResources().colors().text1();
    font = ZUVGUIResources::sharedResources().fontOfSize("standardtext");
}

QWidget *ZUVTokenFieldCell::zuvSetUpFieldEditorAttributes(QWidget *editor) const {
    if (!editor) return editor;
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, textColor);
    palette.setColor(QPalette::Highlight, ZUVTextFieldCell::zuvTextInsertionMarkerColor());
    palette.setColor(QPalette::HighlightedText, ZUVTextFieldCell::zuvSelectedTextColor());
    // A transparent base and no auto-fill let the field's own background show through the editor.
    palette.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
    if (auto *view = qobject_cast<ZUVTextView *>(editor)) view->setInsertionPointColor(ZUVTextFieldCell::zuvTextInsertionMarkerColor());
    return editor;
}

QRectF ZUVTokenFieldCell::zuvEditWithFrame(const QRectF &frame, QWidget *controlView) {
    auto *field = qobject_cast<ZUVTokenField *>(controlView);
    // Any other control gets its frame back without the inset, and the current editing field stays
    // as it was.
    if (!field) return frame;
    editingField_ = field;
    field->setIsEditing(true);
    return zuvDrawingRectForBounds(frame);
}

void ZUVTokenFieldCell::zuvEndEditing() {
    // The QPointer turns null if the field is destroyed while being edited, and the cast then
    // yields null too.
    if (auto *field = qobject_cast<ZUVTokenField *>(editingField_.data())) field->setIsEditing(false);
    editingField_ = nullptr;
}

ZUVTokenField::ZUVTokenField(QWidget *parent) : zuv::gui::TokenField(parent), ZUVFieldState(static_cast<QWidget &>(*this)) {
    standardSetup();
    scriptable_ = zuvNewScriptable(this);
}

ZUVTokenField::ZUVTokenField(const zuv::gui::Coder &coder, QWidget *parent)
    : zuv::gui::TokenField(parent), ZUVFieldState(static_cast<QWidget &>(*this)) {
    zuv::gui::decodeViewKeys(*this, coder);
    setText(QString::fromStdString(coder.decodeLocalizedString("stringValue")));
    standardSetup();
    // Must follow standardSetup, which sets the flag to true and would overwrite the archived
    // value.
    drawsOwnBackground_ = coder.decodeBool("drawsOwnBackground");
    scriptable_ = zuvDecodeScriptable(coder, this);
}

ZUVTokenField::~ZUVTokenField() = default;

void ZUVTokenField::standardSetup() {
    zuv::guikit::zuvStandardSetup(*this);
    cell_.controlView = this;
    drawsOwnBackground_ = true;
    // Measures the cell's inset on a 100 by 100 sample: the result spans 5 to 95 and 1 to 99,
    // giving margins of 5, 1, 5 and 1. A change to the cell's inset thus carries over to the
    // field.
    const QRectF text = ZUVTokenFieldCell::zuvDrawingRectForBounds(QRectF(0, 0, 100, 100));
    setTextMargins(int(text.left()), int(text.top()), int(100 - text.right()), int(100 - text.bottom()));
}

void ZUVTokenField::encodeWithCoder(zuv::Value &archive) const {
    archive["drawsOwnBackground"] = zuv::Value(drawsOwnBackground_);
    zuvEncodeScriptable(*scriptable_, archive);
}

void ZUVTokenField::awakeFromNib() { scriptable_->registerWithScripter(); }

bool ZUVTokenField::drawsSunkenBackground() const { return drawsOwnBackground_ && (isEditing_ || isEnabled()); }

void ZUVTokenField::paintEvent(QPaintEvent *event) {
    if (drawsSunkenBackground())
        if (const auto &bitmap = ZUVTextField::zuvBackgroundBitmap()) {
            // Scoped so that this painter ends before the base class paints; Qt allows one active
            // painter on a widget at a time.
            QPainter painter(this);
            bitmap->drawInContext(painter, QRectF(rect()));
        }
    zuv::gui::TokenField::paintEvent(event);
}

void ZUVTokenField::focusInEvent(QFocusEvent *event) {
    cell_.zuvEditWithFrame(QRectF(rect()), this);
    zuv::guikit::beginEditingInWindow(*this, cell_);
    zuv::gui::TokenField::focusInEvent(event);
}

void ZUVTokenField::focusOutEvent(QFocusEvent *event) {
    zuv::gui::TokenField::focusOutEvent(event);
    // The base class handles the focus loss while the field still counts as being edited. Dropping
    // the flag can take the background away from a disabled field, hence the repaint.
    cell_.zuvEndEditing();
    update();
}
