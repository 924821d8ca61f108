// The application controller of Dravik with its channel window: registered
// settings, the start-up checks, the one channel server of the process and
// its window, termination and the menus' actions. Headless Dravik shares its
// settings and its plug-in host set-up.
#pragma once

#include "server/ZUVAutomator.h"
#include "platform/gui/ZUVGUIApplication.h"

#include <QAction>
#include <QMenuBar>

#include <memory>
#include <string>
#include <vector>

class AutomatorChannelWindowController;

class AutomatorAppController : public zuv::gui::ApplicationDelegate {
  public:
    static constexpr const char *ApplicationName = "Dravik";
    static constexpr const char *HostName = "dravik";
    static constexpr const char *HelpURL = "https://www.quorvane.com/support/dravik";
    // The settings of the window's picture: its file (empty: none), and the
    // status text a channel row begins with when it is taken (empty: at once, and the program ends).
    static constexpr const char *ScreenshotKey = "screenshot";
    static constexpr const char *ScreenshotWhenKey = "screenshotWhen";
    // With "screenshotWhen": the picture also waits for a picture in the summary's preview that is not
    // black and for samples in its render graph.
    static constexpr const char *ScreenshotWithPreviewKey = "screenshotWithPreview";

    // Registers the settings, names the transport's application and sets its logging mask.
    static void initialize();
    // The plug-in host of the process (log levels from the settings); false when it could not be set up.
    static bool initHost();
    // Keeps the machine awake for the life of the process (logged once when it cannot).
    static void beginActivity();
    // The settings folder of the server, mapped under the system root.
    static std::string settingsFolder();

    AutomatorAppController();
    ~AutomatorAppController() override;
    static AutomatorAppController *sharedController();

    // The start-up sequence; false when the program ends instead (its status in exitStatus()).
    bool startUp();
    int exitStatus() const { return exitStatus_; }
    void openChannel(const std::string &path);
    // The program's menus on the window's menu bar, their actions on the window and this controller.
    void addMenus(AutomatorChannelWindowController &window);
    ZUVAutomator *automator() const { return automator_.get(); }
    const std::vector<AutomatorChannelWindowController *> &windows() const { return windows_; }
    QAction *debugMenuItem() const { return debugMenuItem_; }

    void applicationDidFinishLaunching(zuv::gui::Application &) override;
    std::optional<bool> applicationShouldTerminate(zuv::gui::Application &) override;
    void applicationWillTerminate(zuv::gui::Application &) override;

    // ---- menu actions ----
    void aboutPanel();
    void showPreferences();
    void showHelp();
    void showAdvancedHelp();
    void openSystemProfiler();

    // ---- the system checker's call points ----
    // Whether the preferences of the older product name were just moved into place.
    static bool checkLegacyPreferences();
    // The system check and its installs; false when the user declined them.
    static bool performSystemCheck();

  private:
    // Writes the window's picture from the display once a channel row's status
    // begins with the text and shows a time; the program runs on.
    static void takeScreenshotWhenStatus(AutomatorChannelWindowController &window, const QString &status,
                                         const std::string &file, bool withPreview);
    void terminate(int status);
    std::unique_ptr<ZUVAutomator> automator_;
    std::vector<AutomatorChannelWindowController *> windows_;
    QAction *debugMenuItem_ = nullptr;
    int exitStatus_ = 0;
};
