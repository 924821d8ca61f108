// Serves a RunLoop (the main one) inside Qt's event loop: the loop's
// descriptor wakes Qt, and each wake-up runs one zero-length pass of the loop
// in the mode in force. One more pass runs just before Qt sleeps, so the
// loop's timer is armed for that mode: the modal-panel mode while a modal
// window runs, the event-tracking mode while a mouse button is held or a
// pop-up menu is open, else the default mode.
#pragma once

#include "platform/base/zuv_export.h"

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

namespace zuv {
class RunLoop;
}

namespace zuv::gui {

class ZUV_EXPORT RunLoopQtAdapter : public QObject {
    Q_OBJECT
  public:
    // Made on the loop's own thread, which runs Qt's event loop.
    explicit RunLoopQtAdapter(std::shared_ptr<RunLoop> loop, QObject *parent = nullptr);
    ~RunLoopQtAdapter() override;

    // The run-loop mode the program is in now.
    static const std::string &modeInForce();
    // One zero-length pass of the loop in the mode in force.
    void runPass();

  private:
    std::shared_ptr<RunLoop> loop_;
    QSocketNotifier *notifier_;
};

} // namespace zuv::gui
