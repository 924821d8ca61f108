// Astrel's controller as the tests drive it.
#pragma once

#include "apps/Astrel/AstrelAppController.h"
#include "shell/testsupport/SystemCheckerTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

// Presses the button with the title in the next modal window that shows (a
// question of the main window, answered as the operator would). The timer
// belongs to the application: its deleteLater, posted inside the modal's own
// loop, is not always reached again before the test program ends.
inline void pressInNextModal(const QString &title) {
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, title] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) return;
        for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
            if (button->text() == title && button->isVisible()) {
                timer->stop();
                timer->deleteLater();
                button->click();
                return;
            }
    });
    timer->start();
}

// Astrel's controller with the start-up's outside effects recorded: the
// checker is the test's, the restart tool a stand-in, and the plug-in steps
// and the end of the program are only counted.
class TestAppController : public AppController {
  public:
    using AppController::AppController;
    std::function<std::unique_ptr<SystemChecker>()> checker = [] {
        return std::make_unique<TestSystemChecker>();
    };
    std::string restartTool;
    int plugInLoads = 0, hostInits = 0, terminations = 0;

  protected:
    std::unique_ptr<SystemChecker> makeSystemChecker() override { return checker(); }
    std::string restartToolPath() const override { return restartTool; }
    void loadPlugIns() override { ++plugInLoads; }
    void initPlugInHost() override { ++hostInits; }
    void beginActivity() override {}
    void terminate() override {
        ++terminations;
        AppController::terminate();
    }
};
