// Menu titles on Linux: every top-level title of a window's menu bar carries
// its own Alt key (the '&' before a letter), so each menu opens from the
// keyboard; and a title read as the user reads it, without the '&'.
#pragma once

#include "platform/base/zuv_export.h"

#include <QString>

class QMenuBar;

namespace zuv::gui {

// The title without its mnemonic's '&' (a doubled "&&" stays one '&').
ZUV_EXPORT QString readableMenuTitle(const QString &title);

// Gives each shown top-level title of the bar a mnemonic no other title of
// the bar uses: a title's own mnemonic is kept while no earlier title has
// its letter; otherwise the first free letter of its words' initials, then
// of the rest of its letters. A title without any free letter keeps none.
ZUV_EXPORT void giveMenuTitlesMnemonics(QMenuBar &bar);

} // namespace zuv::gui
