/*
 * Reorders sub-views one stacking step at a time, and finds, scrolls and watches the scroll area
 * around a view. Every reordering goes through the index lookup, which reads the order afresh, so
 * no position is remembered between steps. The watcher holds one pair of scroll bar connections
 * and replaces it when the enclosing area changes.
 */
#include "platform/gui/ZUVInspectorViews.h"

#include "platform/gui/ZUVKeyViewLoop.h"

#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace zuv::gui {

int64_t indexOfSubview(const QWidget &parent, const QWidget *view) {
    const std::vector<QWidget *> views = subviewsOf(parent);
    const auto found = std::find(views.begin(), views.end(), view);
    return found == views.end() ? SubviewNotFound : int64_t(found - views.begin());
}

// stackUnder puts a view just before another one in the order.
bool moveSubviewUp(QWidget &parent, QWidget *view) {
    const std::vector<QWidget *> views = subviewsOf(parent);
    const int64_t index = indexOfSubview(parent, view);
    if (index == SubviewNotFound || index == 0) return false;
    view->stackUnder(views[size_t(index) - 1]);
    return true;
}

bool moveSubviewDown(QWidget &parent, QWidget *view) {
    const std::vector<QWidget *> views = subviewsOf(parent);
    const int64_t index = indexOfSubview(parent, view);
    if (index == SubviewNotFound || size_t(index) + 1 >= views.size()) return false;
    // Putting the next view under this one moves this one a place on: a, b, c becomes a, c, b when
    // b moves.
    views[size_t(index) + 1]->stackUnder(view);
    return true;
}

void moveSubviewTo(QWidget &parent, QWidget *view, uint64_t index) {
    if (indexOfSubview(parent, view) == SubviewNotFound) return;
    // The view was found, so the list is not empty and size() - 1 cannot wrap.
    const uint64_t target = std::min<uint64_t>(index, subviewsOf(parent).size() - 1);
    // The index is read again after each step, and a move that fails ends the loop. At most one of
    // the two loops moves anything.
    while (uint64_t(indexOfSubview(parent, view)) > target && moveSubviewUp(parent, view)) {
    }
    while (uint64_t(indexOfSubview(parent, view)) < target && moveSubviewDown(parent, view)) {
    }
}

QScrollArea *enclosingScrollArea(const QWidget &view) {
    // Starts at the parent, so a view that is itself a scroll area does not find itself.
    for (QWidget *up = view.parentWidget(); up; up = up->parentWidget())
        if (auto *scrollArea = qobject_cast<QScrollArea *>(up)) return scrollArea;
    return nullptr;
}

void scrollEnclosingScrollArea(const QWidget &view, int x, int y) {
    if (QScrollArea *scrollArea = enclosingScrollArea(view)) {
        // Qt clamps the value to the bar's range.
        scrollArea->horizontalScrollBar()->setValue(x);
        scrollArea->verticalScrollBar()->setValue(y);
    }
}

ScrollWatcher::~ScrollWatcher() { stop(); }

void ScrollWatcher::stop() {
    QObject::disconnect(horizontal_);
    QObject::disconnect(vertical_);
    watched_ = nullptr;
}

void ScrollWatcher::watch(QWidget *view, const std::function<void()> &scrolled) {
    QScrollArea *scrollArea = enclosingScrollArea(*view);
    // In the same area the earlier connections stay, along with the function given then; the new
    // one is not used.
    if (scrollArea == watched_) return;
    stop();
    watched_ = scrollArea;
    if (!scrollArea) return;
    horizontal_ = QObject::connect(scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, view, scrolled);
    vertical_ = QObject::connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, view, scrolled);
}

} // namespace zuv::gui
