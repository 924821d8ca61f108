/*
 * Finds the comma-separated entries in a line edit's plain text and paints a plate over each.
 * tokenRanges is the single parser: tokens() cuts the entries out with it and plateRects() turns
 * its ranges into pixels on every paint. No token list is stored, so the plates cannot drift from
 * the text.
 */
#include "platform/gui/ZUVTokenField.h"

#include "platform/gui/ZUVLineEdit.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zuv::gui {

namespace {
// Room a plate leaves around its entry's text.
constexpr double PlatePadding = 3;
} // namespace

TokenField::TokenField(QWidget *parent) : QLineEdit(parent) {
    // Room for the plates' ends.
    setTextMargins(int(PlatePadding), 0, int(PlatePadding), 0);
}

// Each pass handles the stretch up to the next comma or the text's end and trims it by moving both
// ends inwards. For "ab, cd," it yields {0, 2} and {4, 2}; the last pass starts at 7, the text's
// length, finds nothing and ends the loop.
std::vector<TokenField::TokenRange> TokenField::tokenRanges(const QString &text) {
    std::vector<TokenRange> ranges;
    int start = 0;
    while (start <= text.size()) {
        int end = int(text.indexOf(QChar(TokenSeparator), start));
        if (end < 0) end = int(text.size());
        int first = start, last = end;
        while (first < last && text.at(first).isSpace()) ++first;
        while (last > first && text.at(last - 1).isSpace()) --last;
        if (last > first) ranges.push_back({first, last - first});
        start = end + 1;
    }
    return ranges;
}

QStringList TokenField::tokens() const {
    QStringList list;
    const QString current = text();
    for (const TokenRange &range : tokenRanges(current)) list << current.mid(range.start, range.length);
    return list;
}

// tokens() gives back the same list only if no entry is empty, contains a comma or has outer
// spaces.
void TokenField::setTokens(const QStringList &tokens) { setText(tokens.join(QStringLiteral(", "))); }

std::vector<QRectF> TokenField::plateRects() const {
    std::vector<QRectF> plates;
    // A password field shows no entries.
    if (echoMode() != QLineEdit::Normal) return plates;
    const QRect line = lineEditCaretRect(*this);
    for (const TokenRange &range : tokenRanges(displayText())) {
        const double left = lineEditTextX(*this, range.start);
        const double right = lineEditTextX(*this, range.start + range.length);
        // Text from x 10 to 30 gets a plate from 7 to 33.
        plates.emplace_back(left - PlatePadding, line.top() - 1, right - left + 2 * PlatePadding, line.height() + 2);
    }
    return plates;
}

void TokenField::paintEvent(QPaintEvent *event) {
    // Qt's panel fills the field's base, so the plates go over the text, see-through.
    QLineEdit::paintEvent(event);
    // Created only after the base class has painted, since a widget takes one active painter at a
    // time.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // Plates of text scrolled out of sight would otherwise cover the frame.
    painter.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this));
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QRectF &plate : plateRects()) drawPlate(painter, plate);
}

void TokenField::drawPlate(QPainter &painter, const QRectF &plate) const {
    QColor fill = palette().color(QPalette::Highlight);
    QColor border = fill;
    fill.setAlphaF(0.25f);
    border.setAlphaF(0.8f);
    QPainterPath path;
    // The half-pixel inset centres the one-pixel outline on pixels, keeping it sharp and inside
    // the plate.
    path.addRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), plate.height() / 2, plate.height() / 2);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

} // namespace zuv::gui
