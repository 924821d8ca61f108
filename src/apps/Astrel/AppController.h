// Astrel's application controller: the defaults it registers, the start-up
// checks and set-up in their fixed order, the connect panel and the one main
// window controller per joined channel, the Edit, File and Help commands,
// and what happens at quit.
//
// Two phases: the connect panel shown (no main window), and the main window
// shown once a channel is joined. The main window's end (connection lost,
// log-out) brings back the panel with the reason as its status.
#pragma once

#include "ChannelConnectController.h"
#include "CommonWindowController.h"
#include "SystemChecker.h"
#include "ZUVGUIApplication.h"
#include "ZUVUserDefaults.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenuBar>

class AppController : public QObject,
                      public ChannelConnectControllerDelegate,
                      public CommonWindowControllerDelegate,
                      public zuv::gui::ApplicationDelegate,
                      public PlayoutKeySender {
    Q_OBJECT
  public:
    static constexpr const char *kApplicationName = "Astrel";
    static constexpr const char *kHelpPage = "https://www.quorvane.com/support/astrel";

    // The application's registered defaults (38 keys, the metadata server's two added).
    static zuv::Value::Dictionary registeredDefaults();
    // Registers them with the defaults, sets the channel handshake's id
    // "astrel" and the transport's logging mask.
    static void initialize(zuv::UserDefaults &defaults);

    AppController(zuv::UserDefaults &defaults, std::vector<std::string> arguments);
    ~AppController() override;

    // The start-up sequence; ends with the connect panel shown, unless the
    // program is ending (terminated()).
    void awakeFromNib();

    bool shownMainWindow() const { return shownMainWindow_; }
    bool terminated() const { return terminated_; }
    ChannelConnectController *connectController() const { return connectController_.get(); }
    QMenuBar *menuBar() const { return menuBar_; }
    QAction *graphicTemplateMenuItem() const { return graphicTemplateMenuItem_; }
    QAction *templateChooserMenuItem() const { return templateChooserMenuItem_; }
    QAction *importEdgeProjectMenuItem() const { return importEdgeProjectMenuItem_; }

    // Shows the connect panel (with the status, when given).
    void connectWithInitialStatus(const std::optional<std::string> &status);

    // ---- the connect controller ----
    void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                 const ZUVNetworkClient::Ptr &client) override;
    void channelConnectDidQuit(ChannelConnectController &controller) override;
    // ---- the main window controller ----
    void windowControllerWillFinish(CommonWindowController &controller, const std::string &reason) override;
    // ---- the application ----
    std::optional<bool> applicationShouldTerminate(zuv::gui::Application &) override;
    void applicationWillTerminate(zuv::gui::Application &) override;
    void applicationDidBecomeActive();

    // ---- menu commands ----
    void deleteSelection();
    void cut() {}
    void copy();
    void paste();
    void aboutPanel();
    void showHelp();
    void showSystemPreferences();
    void logOut();
    // The main window's template chooser; nothing without a main window.
    void openTemplateChooser();
    void importEdgeProject();

  protected:
    // The hooks of the start-up that tests replace.
    virtual std::unique_ptr<SystemChecker> makeSystemChecker() { return SystemChecker::systemChecker(); }
    // Ends the program: the quit questions, then the event loop's end.
    virtual void terminate();
    // The tool that starts the program again ("restart" beside the executable).
    virtual std::string restartToolPath() const;
    // Steps 6 and 7: the composition plug-ins and the preview component.
    virtual void loadPlugIns();
    // Steps 10 to 12: the plug-in host with its idle timer, script profiling.
    virtual void initPlugInHost();
    // Step 5: the idle-sleep inhibitor for the process's life.
    virtual void beginActivity();

  private:
    void buildMenus();
    void retireConnectController();

    zuv::UserDefaults &defaults_;
    std::vector<std::string> arguments_;
    bool shownMainWindow_ = false;
    bool terminated_ = false;
    std::unique_ptr<ChannelConnectController> connectController_;
    std::vector<std::unique_ptr<ChannelConnectController>> retiredConnectControllers_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QAction> graphicTemplateMenuItem_, templateChooserMenuItem_, importEdgeProjectMenuItem_;
    int inhibitor_ = -1; // logind's lock, held until the process ends
};
