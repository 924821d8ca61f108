// Where a line edit shows its text: the caret and the x of any text position,
// in the widget's coordinates, as Qt's own layout puts them (scrolled text
// included). For views that draw over a line edit's text.
#pragma once

#include "platform/base/zuv_export.h"

#include <QRect>

class QLineEdit;

namespace zuv::gui {

// The caret at the cursor position: one point wide, the text line's height.
ZUV_EXPORT QRect lineEditCaretRect(const QLineEdit &edit);
// The x at which the displayed text's position (0 to its length) lies.
ZUV_EXPORT double lineEditTextX(const QLineEdit &edit, int position);

} // namespace zuv::gui
