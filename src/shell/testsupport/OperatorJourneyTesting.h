// What the journeys of the operator programs share: the program's own event
// loop run with the journey's steps as its first event, as long as the
// program runs, so that a quit the user asks for ends the loop as it ends the
// program's.
#pragma once

#include "platform/gui/ZUVGUIApplication.h"
#include "shell/OperatorAppController.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace operatortest {

// The loop's result, or -1 when the steps left the program running or it did
// not end within the seconds.
inline int runProgram(const OperatorAppController &controller, const std::function<void()> &steps,
                      double seconds) {
    zuv::gui::Application *application = zuv::gui::Application::shared();
    QTimer::singleShot(0, application, [&] {
        steps();
        if (!controller.terminated()) QCoreApplication::exit(-1);
    });
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(-1);
    });
    watchdog.start(int(seconds * 1000));
    const int result = application->exec();
    return timedOut ? -1 : result;
}

} // namespace operatortest
