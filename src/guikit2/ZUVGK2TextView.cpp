/*
 * Puts the theme's colours and a kit-drawn caret on QTextEdit, and adds a second view that masks
 * what is typed. In the first, insertionPointColor_ decides who draws the caret: paintEvent while
 * the colour is valid, Qt otherwise. In the masked view keyPressEvent parks the typed characters
 * in pending_ and inserts bullets; the contentsChange handler then makes the same edit in secret_,
 * so a position in the document is also an index into the secret.
 */
#include "guikit2/ZUVGK2TextView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>

ZUVGK2TextView::ZUVGK2TextView(QWidget *parent) : ZUVGK2ViewSet<QTextEdit>(parent) { zuvgk2Setup(); }

ZUVGK2TextView::ZUVGK2TextView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2TextView(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    setPlainText(QString::fromStdString(coder.decodeLocalizedString("string")));
    // Without the key the view keeps QTextEdit's default, which is editable.
    if (coder.containsValue("editable")) setReadOnly(!coder.decodeBool("editable"));
}

void ZUVGK2TextView::zuvgk2Setup() {
    // Outside dark mode insertionPointColor_ stays invalid, which leaves the caret to Qt.
    if (!zuvGK2IsDark) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, zuvGK2Color_windowBackground);
    palette.setColor(QPalette::Text, zuvGK2Color_controlText);
    setPalette(palette);
    insertionPointColor_ = zuvGK2Color_textInsertion;
    // Qt's caret is drawn in the text colour: the kit draws its own.
    setCursorWidth(0);
}

void ZUVGK2TextView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    viewport()->setAutoFillBackground(draws);
    if (!draws) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
    } else if (zuvGK2IsDark) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, zuvGK2Color_windowBackground);
        setPalette(palette);
    }
    viewport()->update();
}

void ZUVGK2TextView::setInsertionPointColor(const QColor &color) {
    insertionPointColor_ = color;
    // Width 0 hides Qt's caret so that two never show at once; an invalid colour brings it back
    // one pixel wide, since paintEvent then draws none.
    setCursorWidth(color.isValid() ? 0 : 1);
    viewport()->update();
}

zuv::gui::TextAttributes ZUVGK2TextView::defaultAttributes() {
    zuv::gui::TextAttributes attributes;
    attributes.color = ZUVGUIKit2::controlTextColor();
    return attributes;
}

void ZUVGK2TextView::paintEvent(QPaintEvent *event) {
    QTextEdit::paintEvent(event);
    if (insertionPointColor_.isValid() && hasFocus() && !isReadOnly()) {
        // Opened on the viewport because cursorRect() is in viewport coordinates, and after the
        // base class so that the caret lies over the text.
        QPainter painter(viewport());
        drawInsertionPoint(painter, cursorRect(), insertionPointColor_);
    }
}

ZUVGK2SecureTextView::ZUVGK2SecureTextView(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2SecureTextView(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
}

ZUVGK2SecureTextView::ZUVGK2SecureTextView(QWidget *parent) : ZUVGK2ViewSet<QTextEdit>(parent) {
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    // The document holds bullets; the secret follows each change of it.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        // QString pads with spaces when inserting past its end, so the position is held to the
        // length.
        if (position > secret_.size()) position = int(secret_.size());
        secret_.remove(position, removed);
        // With "xy" stored and "a" typed at 1, the handler gets (1, 0, 1) and makes "xay". A
        // deletion has added 0 and inserts nothing.
        secret_.insert(position, pending_.left(added));
        pending_.clear();
    });
}

void ZUVGK2SecureTextView::keyPressEvent(QKeyEvent *event) {
    if (event == QKeySequence::Copy || event == QKeySequence::Cut || event == QKeySequence::Undo ||
        event == QKeySequence::Redo || event == QKeySequence::Paste) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        // Must be set before insertText: the handler runs inside that call and uses it up.
        pending_ = text;
        textCursor().insertText(QString(text.size(), QChar(0x2022)));
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ZUVGK2SecureTextView::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

// The caller owns the result, so each call makes a new, empty object.
QMimeData *ZUVGK2SecureTextView::createMimeDataFromSelection() const { return new QMimeData; }

bool ZUVGK2SecureTextView::canInsertFromMimeData(const QMimeData *) const { return false; }

void ZUVGK2SecureTextView::insertFromMimeData(const QMimeData *) {}
