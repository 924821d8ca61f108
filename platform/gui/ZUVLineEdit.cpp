#include "platform/gui/ZUVLineEdit.h"

#include <QLineEdit>
#include <QTextLayout>

#include <algorithm>

namespace zuv::gui {

namespace {

// Qt's cursor rectangle of a line edit starts this far left of the caret and
// is one point taller than the text line.
constexpr int CursorRectInset = 5;

double layoutX(const QLineEdit &edit, int position) {
    QTextLayout layout(edit.displayText(), edit.font());
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(edit.layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return 0;
    return line.cursorToX(std::clamp(position, 0, int(edit.displayText().size())));
}

QRect cursorRect(const QLineEdit &edit) { return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect(); }

} // namespace

QRect lineEditCaretRect(const QLineEdit &edit) {
    const QRect rect = cursorRect(edit);
    return QRect(rect.left() + CursorRectInset, rect.top(), 1, std::max(rect.height() - 1, 1));
}

double lineEditTextX(const QLineEdit &edit, int position) {
    // The caret's x less its layout x is where the text line starts after scrolling.
    const double origin = lineEditCaretRect(edit).left() - layoutX(edit, edit.cursorPosition());
    return origin + layoutX(edit, position);
}

} // namespace zuv::gui
