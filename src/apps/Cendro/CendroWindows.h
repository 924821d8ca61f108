// CendroWindows: Cendro's user interface where a display exists. A small main
// window carries the menus (output windows, preview overlays and timecode
// modes, saving a picture, preferences, logs, the debug and legacy menus);
// the floating preview window shows the output; the diagnostics controller
// has its two panels. Alerts are modal message boxes; quitting from the menu
// asks first.
#pragma once

#include "apps/Cendro/CendroAppController.h"
#include "apps/Cendro/DiagnosticsController.h"
#include "apps/Cendro/EnginePreviewView.h"

#include <QMainWindow>
#include <QObject>

#include <array>
#include <atomic>
#include <memory>

class QAction;
class QLabel;
class QMenu;

class CendroWindows : public QObject, public AppControllerWindows {
    Q_OBJECT
  public:
    // Tags of onViewWindow.
    enum WindowTag { DiagnosticsWindow = 0, PreviewWindow = 1, StreamingDiagnosticsWindow = 2 };

    explicit CendroWindows(AppController &controller);
    ~CendroWindows() override;

    // ---- AppControllerWindows ----
    void startEngine(ZUVVantor &engine) override;
    void outputFrame(ZUVFrame &frame) override;
    void renderModeChanged(const std::string &mode) override;
    void channelNameChanged(const std::string &name) override;
    void masterTimecodeOffsetChanged(const std::string &text) override;
    void streamingOutputStarted() override;
    void updateDiagnostics() override;
    void showAlert(const std::string &title, const std::string &text, bool critical,
                   std::function<void()> done) override;
    void engineWillEnd() override;
    void showQuartzConflicts(const std::vector<std::string> &plugIns) override;

    // ---- menu actions ----
    void onViewWindow(int tag);
    void previewSetTimecodeMode(unsigned mode);
    void saveImageAs();
    void showPreferences();
    static void showCurrentLogs();
    static void showHelp();
    void aboutPanel();
    // The active window closed as by its close button.
    static void closeActiveWindow();
    void openSystemProfiler();
    void openLogAnalyzer();
    void debugLoadSchedule(bool replace);
    // The confirmation; the application ends only for "OK".
    void confirmQuit();

    QMainWindow *mainWindow() const { return mainWindow_.get(); }
    EnginePreviewView *previewView() const { return previewView_.get(); }
    DiagnosticsController &diagnostics() { return *diagnostics_; }
    QAction *previewMenuItem() const { return windowItems_[PreviewWindow]; }
    QAction *diagnosticsMenuItem() const { return windowItems_[DiagnosticsWindow]; }
    QAction *streamingDiagnosticsMenuItem() const { return windowItems_[StreamingDiagnosticsWindow]; }
    QMenu *debugMenu() const { return debugMenu_; }
    QMenu *viewMenu() const { return viewMenu_; }

    // The setting "screenshotFolder" (for tests and support): the preview and
    // diagnostics windows open with the engine, side by side, and after
    // kScreenshotPictures pictures of a clip on track "v0" the two windows' pictures from the display and the saved
    // diagnostics are written there ("preview.png", "diagnostics.png", "diagnostics.xml").
    static constexpr const char *kScreenshotFolderKey = "screenshotFolder";
    static constexpr int kScreenshotPictures = 50;
    // The maker's online help page.
    static constexpr const char *kHelpURL = "https://www.quorvane.com/support/cendro";

  protected:
    bool eventFilter(QObject *object, QEvent *event) override;

  private:
    void buildMenus();
    void fitMenuBar();
    // Ends the application's loop, its windows closing without a question.
    void quit();
    void writeScreenshots();

    AppController &controller_;
    ZUVVantor *engine_ = nullptr;
    std::unique_ptr<QMainWindow> mainWindow_;
    std::unique_ptr<EnginePreviewView> previewView_;
    std::unique_ptr<DiagnosticsController> diagnostics_;
    QLabel *status_ = nullptr;
    std::array<QAction *, 3> windowItems_{};
    std::array<QAction *, 3> timecodeModeItems_{};
    QAction *saveImageItem_ = nullptr, *timecodeItem_ = nullptr, *bufferItem_ = nullptr, *audioLevelsItem_ = nullptr;
    QMenu *debugMenu_ = nullptr, *viewMenu_ = nullptr, *windowMenu_ = nullptr;
    std::string screenshotFolder_;
    std::atomic<int> shownPictures_{0};
    std::atomic<bool> clipPlaying_{false};
    bool quitting_ = false;
};
