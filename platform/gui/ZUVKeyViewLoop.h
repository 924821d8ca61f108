// The keyboard loop of a view tree, apart from any one kit: the views a kit
// counts as key views, found depth first from a root (a view before its
// sub-views, sub-views in order, hidden ones too), each made to follow the
// previous one in Qt's tab order, and the last one led back to the first.
// Also the direct sub-views of a widget in their order. Main thread only.
#pragma once

#include "platform/base/zuv_export.h"

#include <functional>
#include <vector>

class QWidget;

namespace zuv::gui {

using KeyViewTest = std::function<bool(const QWidget *)>;

// The widget's children that are views (not windows), in Qt's order.
ZUV_EXPORT std::vector<QWidget *> subviewsOf(const QWidget &view);

// Whether the view is a control of the platform's kind: anything that sends
// actions, a line edit, a button or a slider.
ZUV_EXPORT bool isPlatformControl(const QWidget *view);

// One step of the walk: the view, when it is a key view, follows the previous
// one and becomes the previous; the first one found is kept. Then its sub-views.
ZUV_EXPORT void updateKeyView(QWidget *view, QWidget *&previousKeyView, QWidget *&firstKeyView,
                              const KeyViewTest &isKeyView);

// The whole walk from the root; with more than one key view the last leads
// back to the first. With select the first one takes the focus. Answers the
// first key view (null when there is none).
ZUV_EXPORT QWidget *linkKeyViewLoop(QWidget *root, const KeyViewTest &isKeyView, bool select);

} // namespace zuv::gui
