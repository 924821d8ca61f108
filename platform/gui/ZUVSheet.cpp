#include "platform/gui/ZUVSheet.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWindow>

namespace zuv::gui {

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
    if (window && window->window()->windowHandle())
        dialog.windowHandle()->setTransientParent(window->window()->windowHandle());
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
