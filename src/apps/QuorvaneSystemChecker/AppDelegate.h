// Quorvane System Checker's window side: at launch it selects the report tab
// ("syscheck"), spins the progress indicator and starts one pass; the report
// grows in the text view as the pass logs, and the indicator stops when it
// ends. Closing the window quits the program.
#pragma once

#include "platform/gui/ZUVGUIApplication.h"
#include "apps/QuorvaneSystemChecker/ZUVSystemChecker.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZUVGK2TextView;

class AppDelegate : public zuv::gui::ApplicationDelegate,
                    public ZUVSystemCheckerDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
  public:
    AppDelegate();
    ~AppDelegate() override;

    // The machine's system profile; by default the platform's (ZUVSystemProfile.h).
    // Tests hand in a prepared one.
    std::function<std::optional<std::string>()> systemProfileSource;
    // Called on the main thread once the indicator stopped.
    std::function<void()> onFinished;

    QWidget *window() const { return window_; }
    QTabWidget *tabs() const { return tabs_; }
    ZUVGK2TextView *systemCheckLogView() const { return systemCheckLog_; }
    QProgressBar *progress() const { return progress_; }
    QPushButton *aboutButton() const { return aboutButton_; }
    // The identifier of the selected tab.
    QString selectedTabIdentifier() const;

    void applicationDidFinishLaunching(zuv::gui::Application &) override { performSystemCheck(); }
    void performSystemCheck();
    void showAbout();

    void systemCheckLog(const std::string &text) override;
    void systemCheckerFinished(ZUVSystemChecker &checker) override;
    std::optional<std::string> systemProfile() override;

  private:
    void windowWillClose();

    QPointer<QWidget> window_;
    QTabWidget *tabs_ = nullptr;
    ZUVGK2TextView *systemCheckLog_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *aboutButton_ = nullptr;
};
