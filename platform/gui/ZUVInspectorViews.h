// What both widget kits' inspectors do with Qt's widgets: their groups'
// order among the sub-views (Qt keeps sub-views in stacking order), scrolling
// the scroll area around the inspector, and hearing when it scrolls.
#pragma once

#include "platform/base/zuv_export.h"

#include <QMetaObject>
#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <limits>

class QWidget;

namespace zuv::gui {

constexpr int64_t SubviewNotFound = std::numeric_limits<int64_t>::max();

// The view's index among the parent's sub-views; SubviewNotFound for one that is not there.
ZUV_EXPORT int64_t indexOfSubview(const QWidget &parent, const QWidget *view);
// One place up (towards index 0) or down; false, and nothing moved, at either end or for a stranger.
ZUV_EXPORT bool moveSubviewUp(QWidget &parent, QWidget *view);
ZUV_EXPORT bool moveSubviewDown(QWidget &parent, QWidget *view);
// One place at a time towards the index, stopping at the last place; a stranger stays out.
ZUV_EXPORT void moveSubviewTo(QWidget &parent, QWidget *view, uint64_t index);

// The nearest scroll area around the view; null when there is none.
ZUV_EXPORT QScrollArea *enclosingScrollArea(const QWidget &view);
// Scrolls the enclosing scroll area so that the point comes to its top-left corner.
ZUV_EXPORT void scrollEnclosingScrollArea(const QWidget &view, int x, int y);

// Tells its function whenever the scroll area around a view scrolls. Watch
// again when the view may have moved to another scroll area.
class ZUV_EXPORT ScrollWatcher {
  public:
    ScrollWatcher() = default;
    ScrollWatcher(const ScrollWatcher &) = delete;
    ScrollWatcher &operator=(const ScrollWatcher &) = delete;
    ~ScrollWatcher();
    // The function is tied to the view: it is not called once the view is gone.
    void watch(QWidget *view, const std::function<void()> &scrolled);

  private:
    void stop();
    QPointer<QScrollArea> watched_;
    QMetaObject::Connection horizontal_, vertical_;
};

} // namespace zuv::gui
