#include "platform/gui/ZUVRunLoopQtAdapter.h"

#include "platform/base/RunLoop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>

namespace zuv::gui {

RunLoopQtAdapter::RunLoopQtAdapter(std::shared_ptr<RunLoop> loop, QObject *parent)
    : QObject(parent), loop_(std::move(loop)),
      notifier_(new QSocketNotifier(loop_->fileDescriptor(), QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &RunLoopQtAdapter::runPass);
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &RunLoopQtAdapter::runPass);
    // Work that arrived before Qt's loop started is served by its first pass.
    loop_->wakeUp();
}

RunLoopQtAdapter::~RunLoopQtAdapter() = default;

const std::string &RunLoopQtAdapter::modeInForce() {
    if (QApplication::activeModalWidget()) return RunLoop::ModalPanelMode;
    if (QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget())
        return RunLoop::EventTrackingMode;
    return RunLoop::DefaultMode;
}

void RunLoopQtAdapter::runPass() { loop_->run(modeInForce(), 0); }

} // namespace zuv::gui
