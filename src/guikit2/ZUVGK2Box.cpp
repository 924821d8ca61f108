/*
 * Draws the kit's grouping box and builds its grid of buttons. The box's setters only store a
 * value and ask for a repaint; paintEvent then derives the title and border rectangles afresh from
 * the current size, title position and title font. The matrix creates its buttons once, row by
 * row, and both the file's titles and cellAt rely on that order.
 */
#include "guikit2/ZUVGK2Box.h"

#include "platform/gui/ZUVDrawingAdditions.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

ZUVGK2Box::ZUVGK2Box(QWidget *parent) : ZUVGK2ViewSet<QGroupBox>(parent) {
    lineColor_ = palette().color(QPalette::Mid);
    zuvgk2Setup(zuvGK2NativeBox);
}

// The delegated constructor has already finished the setup, so a key absent from the file keeps
// the member's default value.
ZUVGK2Box::ZUVGK2Box(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2Box(parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    setTitle(QString::fromStdString(coder.decodeLocalizedString("title")));
    if (coder.containsValue("boxType")) setBoxType(int(coder.decodeInteger("boxType")));
    if (coder.containsValue("borderType")) setBorderType(int(coder.decodeInteger("borderType")));
    if (coder.containsValue("titlePosition")) setTitlePosition(int(coder.decodeInteger("titlePosition")));
}

// The light or native path returns early, which leaves the palette's line colour in place and
// titleField_ null; users of titleTextField() must expect null.
void ZUVGK2Box::zuvgk2Setup(bool native) {
    if (native || !zuvGK2IsDark) return;
    ZUVGK2ViewSet<QGroupBox>::zuvgk2Setup(false);
    lineColor_ = zuvGK2Color_boxSeparator;
    titleField_ = std::make_unique<ZUVGK2TextField>();
    titleField_->setLabel(true);
    titleField_->setAlignment(Qt::AlignCenter);
}

void ZUVGK2Box::setBoxType(int type) {
    boxType_ = type;
    update();
}

void ZUVGK2Box::setBorderType(int type) {
    borderType_ = type;
    update();
}

void ZUVGK2Box::setTitlePosition(int position) {
    titlePosition_ = position;
    update();
}

// The strip spans the full width and is the font height rounded up plus 2. With a font height of
// 16.4 it is 19 high; in a box 100 high, positions 1 to 3 put it at y 0 and positions 4 to 6 at y
// 81.
QRectF ZUVGK2Box::titleRect() const {
    if (titlePosition_ == ZUVGK2NoTitle) return QRectF();
    const double height = std::ceil(QFontMetricsF(zuvGK2TextAttributes_boxTitle.font).height()) + 2;
    const bool top = titlePosition_ <= ZUVGK2BelowTop;
    return QRectF(0, top ? 0 : this->height() - height, width(), height);
}

QRectF ZUVGK2Box::borderRect() const { return QRectF(rect()); }

QRectF ZUVGK2Box::skinnedBorderRect() const {
    QRectF border = borderRect();
    // Of the title positions, AtTop alone moves the border: with a 19-high title in a box 100 high
    // it runs from y 19 to 100.
    if (titlePosition_ == ZUVGK2AtTop) border.setTop(titleRect().bottom());
    return border;
}

void ZUVGK2Box::paintEvent(QPaintEvent *event) {
    if (!zuvGK2IsDark || boxType_ >= ZUVGK2BoxSeparator) {
        QGroupBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // A border type outside this range draws no border, yet the title below is still painted.
    if (borderType_ >= ZUVGK2LineBorder && borderType_ <= ZUVGK2GrooveBorder)
        zuvGK2Image_sunkenLightBackground.draw(painter, skinnedBorderRect(), QPainter::CompositionMode_SourceOver,
                                               1.0, true);
    if (titlePosition_ == ZUVGK2NoTitle) return;
    zuv::gui::applyTextAttributes(painter, zuvGK2TextAttributes_boxTitle);
    prepareText(painter);
    painter.drawText(titleRect(), Qt::AlignCenter, title());
}

ZUVGK2Matrix::ZUVGK2Matrix(int rows, int columns, QWidget *parent)
    : ZUVGK2ViewSet<QWidget>(parent), rows_(std::max(rows, 0)), columns_(std::max(columns, 0)) {
    zuvgk2Setup(zuvGK2NativeMatrix);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int row = 0; row < rows_; ++row)
        for (int column = 0; column < columns_; ++column) {
            // The Qt parent owns each button; cells_ holds plain pointers in row-major order for
            // lookup.
            auto *button = new ZUVGK2Button(this);
            grid->addWidget(button, row, column);
            cells_.push_back(button);
        }
}

// Clamping happens on the 64-bit values before the narrowing to int, so a huge or negative count
// in a file ends as 64 or 0.
ZUVGK2Matrix::ZUVGK2Matrix(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVGK2Matrix(int(std::clamp<int64_t>(coder.decodeInteger("numberOfRows"), 0, MaxRowsOrColumns)),
                   int(std::clamp<int64_t>(coder.decodeInteger("numberOfColumns"), 0, MaxRowsOrColumns)), parent) {
    zuv::gk2::decodeViewKeys(*this, coder);
    // "cells": the buttons' titles, row after row.
    if (const zuv::Value *titles = coder.decodeValue("cells"); titles && titles->array()) {
        size_t next = 0;
        for (const zuv::Value &title : *titles->array()) {
            if (next == cells_.size()) break;
            // An entry that is not a string leaves its button's text alone but still uses up the
            // cell, so later titles keep their places; surplus titles are ignored.
            if (const std::string *text = title.string()) cells_[next]->setText(QString::fromStdString(*text));
            ++next;
        }
    }
}

ZUVGK2Button *ZUVGK2Matrix::cellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
    // With 3 columns, row 1 and column 2 give index 5.
    return cells_[size_t(row * columns_ + column)];
}
