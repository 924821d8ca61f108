/*
 * Moves one widget between a host window and a floating panel and keeps a status number, two menu
 * items and a delegate in step with it. toggleDocked() and toggleVisible() move or show the
 * widgets and then call setStatus(), which informs the delegate and the menu. Closing an open
 * panel is the exception: there the status changes in eventFilter(), which hears of the panel only
 * after awakeFromNib() has installed it. restoreState() reaches a saved status through the same
 * two toggles. The widgets are held by QPointer, so one that is destroyed elsewhere reads as null.
 */
#include "guikit2/ZUVGK2DockableView.h"

#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVInterfaceFile.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>

#include <mutex>

ZUVGK2DockableViewDelegate::~ZUVGK2DockableViewDelegate() = default;

namespace {
bool isFloating(int status) { return status == ZUVGK2DockableView::FloatingOpen || status == ZUVGK2DockableView::FloatingClosed; }
bool isShown(int status) { return status == ZUVGK2DockableView::DockedShown || status == ZUVGK2DockableView::FloatingOpen; }

// Called before a pane changes windows or its panel closes, so the focused editor gets its
// focus-out event while still in its old place.
void clearFocusIn(QWidget *window) {
    if (!window) return;
    if (QWidget *focus = window->focusWidget()) focus->clearFocus();
}

// A frame kept within the available area of the screen it mostly lies on.
QRect withinScreen(QRect frame) {
    // A frame whose centre lies on no screen goes to the primary one.
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return frame;
    const QRect area = screen->availableGeometry();
    // Shrinking comes first, because std::clamp needs a lower bound no greater than the upper one.
    // QRect::right() is left + width - 1, hence the + 1: on an area from 0 and 1920 wide, a frame
    // 400 wide at 1800 moves to 1919 + 1 - 400 = 1520.
    frame.setSize(frame.size().boundedTo(area.size()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() + 1 - frame.height()));
    return frame;
}

// The variable exists only so that the class is registered during static initialisation, before an
// interface file asks for it by name.
[[maybe_unused]] const bool registered = [] {
    using zuv::gui::ClassRegistry;
    // Wraps a setter for the registry: an object of another class is ignored, and a destination
    // that is no widget sets the outlet to null.
    auto outlet = [](void (ZUVGK2DockableView::*set)(QWidget *)) -> ClassRegistry::OutletSetter {
        return [set](QObject *self, QObject *destination) {
            if (auto *d = qobject_cast<ZUVGK2DockableView *>(self)) (d->*set)(qobject_cast<QWidget *>(destination));
        };
    };
    ClassRegistry::shared().registerClass(
        "ZUVGK2DockableView", [](const zuv::gui::Coder &) -> QObject * { return new ZUVGK2DockableView; },
        {{"view", outlet(&ZUVGK2DockableView::setView)},
         {"window", outlet(&ZUVGK2DockableView::setWindow)},
         {"panel", outlet(&ZUVGK2DockableView::setPanel)},
         {"parentView", outlet(&ZUVGK2DockableView::setParentView)}});
    return true;
}();
} // namespace

ZUVGK2DockableView::ZUVGK2DockableView(QObject *parent) : QObject(parent) { ZUVGUIKit2::enterGUIKit2(); }

ZUVGK2DockableView::ZUVGK2DockableView(QWidget *view, QWidget *window, QWidget *panel, QWidget *parentView)
    : view_(view), window_(window), panel_(panel), parentView_(parentView) {
    ZUVGUIKit2::enterGUIKit2();
    awakeFromNib();
}

ZUVGK2DockableView::~ZUVGK2DockableView() {
    if (panel_) panel_->removeEventFilter(this);
}

void ZUVGK2DockableView::awakeFromNib() {
    // panelDelegate_ also tells that the filter is installed, so a second call does nothing.
    // Without a panel the call has no effect and can be repeated once one is set.
    if (!panel_ || panelDelegate_) return;
    panel_->installEventFilter(this);
    panelDelegate_ = true;
}

void ZUVGK2DockableView::setMenuItemsWithTag(const QMenu &mainMenu, int64_t tag) {
    visibleMenuItem_ = zuv::gk2::itemAtAnyLevelWithTag(mainMenu, tag);
    dockedMenuItem_ = zuv::gk2::itemAtAnyLevelWithTag(mainMenu, tag + 1);
    // An action shows a check mark only when it is checkable, so this precedes updateMenuItems().
    for (QAction *item : {visibleMenuItem_.data(), dockedMenuItem_.data()})
        if (item) item->setCheckable(true);
    updateMenuItems();
}

// Rewrites both items from status_, which also corrects the check mark a checkable action flips by
// itself when clicked. In status 3, for example, both are unchecked and the docked item is
// disabled.
void ZUVGK2DockableView::updateMenuItems() {
    if (visibleMenuItem_) visibleMenuItem_->setChecked(isShown(status_));
    if (dockedMenuItem_) {
        dockedMenuItem_->setChecked(!isFloating(status_));
        dockedMenuItem_->setEnabled(status_ == DockedShown || status_ == FloatingOpen);
    }
}

// Moves no widget; callers do that first. The delegate already reads the new status, while the
// menu items follow after it returns. Setting the same value again still informs the delegate.
void ZUVGK2DockableView::setStatus(int status) {
    status_ = status;
    if (delegate_) delegate_->dockableViewStatusChanged(*this);
    updateMenuItems();
}

QWidget *ZUVGK2DockableView::dockedParent() const {
    if (parentView_) return parentView_;
    if (auto *main = qobject_cast<QMainWindow *>(window_.data()); main && main->centralWidget())
        return main->centralWidget();
    return window_;
}

// Leaves status_ to the caller. The size limits of an earlier undocking are lifted first, since
// they would restrict setGeometry().
void ZUVGK2DockableView::undockWithFrame(const QRect &frame, bool show) {
    if (!panel_ || !view_) return;
    panel_->setMinimumSize(0, 0);
    panel_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    panel_->setGeometry(frame);
    aspect_ = QSize();
    if (resizeMode_ == KeepAspectRatio) {
        aspect_ = frame.size();
        if (minSize_.width() > 0 || minSize_.height() > 0) panel_->setMinimumSize(minSize_);
    } else if (resizeMode_ == KeepWidth) {
        // Equal minimum and maximum widths leave only the height free. The minimum also applies at
        // once: a pane of 300 × 80 gets a panel of 300 × 100.
        panel_->setMinimumSize(frame.width(), 100);
        panel_->setMaximumSize(frame.width(), 4096);
    }
    clearFocusIn(window_);
    view_->setParent(panel_);
    // setParent() hides a widget, so it has to be shown again.
    view_->show();
    // When toggleDocked() calls this, the status is still docked and eventFilter() ignores the
    // panel's resizing, so the pane is fitted here.
    resize();
    if (show) {
        panel_->show();
        panel_->raise();
    }
}

void ZUVGK2DockableView::toggleDocked(QObject *) {
    switch (status_) {
    case DockedShown: {
        if (!view_) return;
        // The pane's own place on the screen, so the panel's content opens exactly over it.
        const QRect frame(view_->mapToGlobal(QPoint(0, 0)), view_->size());
        undockWithFrame(frame, true);
        setStatus(FloatingOpen);
        return;
    }
    case DockedHidden:
        return;
    case FloatingOpen:
    case FloatingClosed: {
        // Remembered before the status changes: an open panel docks as shown, a closed one as
        // hidden.
        const bool wasOpen = status_ == FloatingOpen;
        if (wasOpen && panel_) {
            clearFocusIn(panel_);
            panelDelegate_ = false; // this closing does not make the status 3
            panel_->close();
        }
        clearFocusIn(panel_);
        if (view_) {
            // Read before setParent() and applied again after it, so the pane keeps the size it
            // had in the panel.
            const QRect kept = view_->geometry();
            view_->setParent(dockedParent());
            view_->setGeometry(kept);
            view_->setVisible(wasOpen);
        }
        setStatus(wasOpen ? DockedShown : DockedHidden);
        panelDelegate_ = true;
        return;
    }
    }
}

void ZUVGK2DockableView::toggleVisible(QObject *) {
    switch (status_) {
    case DockedShown:
        if (view_) view_->hide();
        setStatus(DockedHidden);
        return;
    case DockedHidden:
        if (view_) view_->show();
        setStatus(DockedShown);
        return;
    case FloatingOpen:
        // Nothing else sets the status here, so this relies on the event filter being installed
        // and panelDelegate_ being true.
        if (panel_) panel_->close(); // the panel's closing makes the status 3
        return;
    case FloatingClosed:
        if (panel_) {
            panel_->show();
            panel_->raise();
        }
        setStatus(FloatingOpen);
        return;
    }
}

void ZUVGK2DockableView::close() {
    if (status_ == FloatingOpen && panel_) panel_->close();
}

void ZUVGK2DockableView::resize() {
    if (view_ && panel_) view_->setGeometry(panel_->rect());
}

// The width leads: undocked at 400 × 300 and dragged to 600 wide, the panel becomes 600 × 450. The
// minimum size wins over the ratio. Resizing the panel sends another resize event into
// eventFilter(), and fitting_ stops that from coming back in here.
void ZUVGK2DockableView::keepAspectRatio() {
    if (!panel_ || aspect_.isEmpty() || fitting_) return;
    const QSize now = panel_->size();
    const QSize wanted = aspect_.scaled(now.width(), QWIDGETSIZE_MAX, Qt::KeepAspectRatio);
    if (wanted == now) return;
    fitting_ = true;
    panel_->resize(wanted.expandedTo(panel_->minimumSize()));
    fitting_ = false;
}

bool ZUVGK2DockableView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == panel_ && panelDelegate_) {
        if (event->type() == QEvent::Resize && isFloating(status_)) {
            // The ratio is settled before the pane is fitted, so the pane ends at the panel's
            // final size.
            if (resizeMode_ == KeepAspectRatio) keepAspectRatio();
            resize();
        } else if (event->type() == QEvent::Close && status_ == FloatingOpen) {
            setStatus(FloatingClosed);
        }
    }
    return QObject::eventFilter(watched, event);
}

zuv::Value::Dictionary ZUVGK2DockableView::saveState() const {
    zuv::Value::Dictionary state{{"status", zuv::Value(status_)}};
    if (isFloating(status_) && panel_)
        state["panelRect"] = zuv::Value(zuv::gui::stringFromRect(QRectF(panel_->geometry())));
    return state;
}

void ZUVGK2DockableView::restoreState(const zuv::Value::Dictionary &state) {
    auto it = state.find("status");
    if (it == state.end() || !it->second.isNumber()) return;
    const int64_t target = it->second.toInteger();
    // An unknown status such as 4 is ignored. With the status already reached, the saved frame is
    // not applied either.
    if (target < DockedShown || target > FloatingClosed || target == status_) return;
    // Floating and shown are handled as two separate switches, docking first because
    // toggleDocked() does nothing for a hidden docked pane. From 0 to 3 the path is 0, 2, then 3;
    // from 2 to 1 it is 2, 0, then 1.
    if (isFloating(int(target)) != isFloating(status_)) {
        toggleDocked(dockedMenuItem_);
        if (isFloating(int(target)) && panel_) {
            auto rect = state.find("panelRect");
            std::optional<QRectF> frame;
            if (rect != state.end() && rect->second.isString()) frame = zuv::gui::rectFromString(rect->second.toString());
            // The status is floating by now, so the resize event this causes also fits the pane.
            if (frame && !frame->isEmpty()) panel_->setGeometry(withinScreen(frame->toRect()));
            panel_->update();
        }
    }
    if (isShown(int(target)) != isShown(status_)) toggleVisible(visibleMenuItem_);
}

void ZUVGK2DockableView::setBackgroundColour() {
    if (!panel_) return;
    QPalette p = panel_->palette();
    p.setColor(QPalette::Window, ZUVGUIKit2::windowBackgroundColor());
    panel_->setPalette(p);
    panel_->setAutoFillBackground(true);
}
