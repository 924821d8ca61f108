#include "platform/gui/ZUVSheet.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace zuv::gui {

namespace {

// Centres a dialog over the window, kept on the window's screen. Qt does this by itself only for a dialog
// with a parent widget; one without (an alert) would open wherever the window manager puts it, and
// without one at the screen's top left.
void placeOverWindow(QDialog &dialog, const QWidget &window) {
    const QSize size = dialog.isVisible() ? dialog.frameGeometry().size()
                                          : dialog.sizeHint().expandedTo(dialog.minimumSize());
    QPoint at = window.frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
    if (const QScreen *screen = window.screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    }
    dialog.move(at);
}

// Keeps a dialog without a parent widget centred over its window while it takes its size, from before it
// is shown until it is hidden (a dialog may lay itself out again once shown).
class Placer : public QObject {
  public:
    Placer(QDialog &dialog, QWidget &window) : QObject(&dialog), dialog_(dialog), window_(&window) {
        dialog.installEventFilter(this);
        placeOverWindow(dialog, window);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &dialog_) return false;
        if (event->type() == QEvent::Hide) deleteLater();
        else if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && window_)
            placeOverWindow(dialog_, *window_);
        return false;
    }

  private:
    QDialog &dialog_;
    QPointer<QWidget> window_;
};

} // namespace

QWidget *Sheet::windowForModalSheet(QWidget *window) {
    // A sheet is a window-modal dialog whose transient parent is the window it is attached to.
    for (bool found = true; found;) {
        found = false;
        for (QWidget *candidate : QApplication::topLevelWidgets()) {
            if (candidate == window || !candidate->isVisible() || candidate->windowModality() != Qt::WindowModal)
                continue;
            const QWindow *handle = candidate->windowHandle();
            if (handle && window->windowHandle() && handle->transientParent() == window->windowHandle()) {
                window = candidate;
                found = true;
                break;
            }
        }
    }
    return window;
}

void Sheet::open(QDialog &dialog, QWidget *window) {
    dialog.setWindowModality(Qt::WindowModal);
    // The native window exists before it is shown, so that it is shown over its parent.
    dialog.winId();
    QWidget *top = window ? window->window() : nullptr;
    if (top && top->windowHandle()) dialog.windowHandle()->setTransientParent(top->windowHandle());
    if (top && !dialog.parentWidget()) new Placer(dialog, *top); // the dialog owns it
    dialog.open();
}

int Sheet::run(QDialog &dialog, QWidget *window) {
    QPointer<QDialog> guard(&dialog);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    open(dialog, window);
    if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
    return guard ? guard->result() : int(QDialog::Rejected);
}

} // namespace zuv::gui
