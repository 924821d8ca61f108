// The platform's shared colour panel: one panel for the whole program, not
// native, that works for one widget at a time. A widget opens it with its
// colour and a function that takes every colour chosen in the panel; the
// panel then belongs to that widget until another one opens it. A widget that
// goes away while it owns the panel closes it. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include <QColor>

#include <functional>

class QColorDialog;
class QWidget;

namespace zuv::gui {

class ZUV_EXPORT ColorPanel {
  public:
    // The one panel (made at the first use).
    static QColorDialog *shared();
    // The widget the panel works for; null when none.
    static QWidget *owner();
    // The panel shows the colour (without reporting it), works for the owner
    // from now on, and comes to the front.
    static void open(QWidget *owner, const QColor &color, std::function<void(const QColor &)> colorChanged);
    // When the widget owns the panel: the panel stops reporting to it, is
    // closed, and has no owner any more. Otherwise nothing.
    static void release(QWidget *owner);
};

} // namespace zuv::gui
