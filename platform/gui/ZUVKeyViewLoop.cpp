/*
 * Walks a widget tree and chains the widgets that pass the caller's test with
 * QWidget::setTabOrder. Two pointers passed by reference through the recursion carry the end and
 * the start of the chain across branches, so linkKeyViewLoop can join the ends once the walk is
 * over.
 */
#include "platform/gui/ZUVKeyViewLoop.h"

#include "platform/gui/ZUVInterfaceFile.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QWidget>

namespace zuv::gui {

std::vector<QWidget *> subviewsOf(const QWidget &view) {
    std::vector<QWidget *> subviews;
    // children() also holds layouts and helper objects, which the cast drops. A dialog parented to
    // the view is a window, so it and its whole subtree stay out of the loop.
    for (QObject *child : view.children())
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow()) subviews.push_back(widget);
    return subviews;
}

bool isPlatformControl(const QWidget *view) {
    return dynamic_cast<const ActionSender *>(view) || qobject_cast<const QLineEdit *>(view) ||
           qobject_cast<const QAbstractButton *>(view) || qobject_cast<const QAbstractSlider *>(view);
}

void updateKeyView(QWidget *view, QWidget *&previousKeyView, QWidget *&firstKeyView, const KeyViewTest &isKeyView) {
    if (isKeyView(view)) {
        if (previousKeyView) QWidget::setTabOrder(previousKeyView, view);
        previousKeyView = view;
        if (!firstKeyView) firstKeyView = view;
    }
    for (QWidget *subview : subviewsOf(*view)) updateKeyView(subview, previousKeyView, firstKeyView, isKeyView);
}

QWidget *linkKeyViewLoop(QWidget *root, const KeyViewTest &isKeyView, bool select) {
    QWidget *previous = nullptr, *first = nullptr;
    updateKeyView(root, previous, first, isKeyView);
    if (!first) return nullptr;
    // A single key view is not made to follow itself.
    if (previous != first) QWidget::setTabOrder(previous, first);
    if (select) first->setFocus(Qt::TabFocusReason);
    return first;
}

} // namespace zuv::gui
