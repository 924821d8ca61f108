// The application controller of the operator programs (Astrel and Borvel):
// the start-up checks and set-up in their fixed order, the connect panel and
// the one main window controller per joined channel, log-out, quit with the
// window state kept, and the application's menu items.
//
// Two phases: the connect panel shown (no main window), and the main window
// shown once a channel is joined. The main window's end (connection lost,
// log-out) brings back the panel with the reason as its status.
//
// The application's items are one set of actions, owned here, that every main
// window the program shows carries in its own menu bar: its File menu gains
// the program's file items, Log Out and Quit; the Edit, Templates and Help
// menus are the application's own, the same menus in every window. A program
// adds its own items in its constructor with addMenuItem.
#pragma once

#include "shell/ChannelConnectController.h"
#include "shell/CommonWindowController.h"
#include "shell/SystemChecker.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/zuv_export.h"

#include <QAction>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT OperatorAppController : public QObject,
                                         public ChannelConnectControllerDelegate,
                                         public CommonWindowControllerDelegate,
                                         public zuv::gui::ApplicationDelegate {
    Q_OBJECT
  public:
    // What differs between the programs besides their hooks.
    struct Program {
        const char *name;     // "Astrel": the restart tool's argument, the menu titles
        const char *appId;    // "astrel": the system checker's and the plug-in host's name
        const char *helpPage; // opened by the Help menu's item
        bool offersLogOut;    // a File menu item that ends the main window
        // Whether the state of a main window that ended (lost connection) is
        // still saved at quit; otherwise only a shown window's state is.
        bool keepsStateOfEndedWindow;
    };

    // The menus the application adds items to.
    enum class Menu { File, Edit, Templates, Help };

    OperatorAppController(const Program &program, zuv::UserDefaults &defaults, std::vector<std::string> arguments);
    ~OperatorAppController() override;

    // The start-up sequence; ends with the connect panel shown, unless the
    // program is ending (terminated()).
    void awakeFromNib();

    const Program &program() const { return program_; }
    zuv::UserDefaults &defaults() const { return defaults_; }
    bool shownMainWindow() const { return shownMainWindow_; }
    bool terminated() const { return terminated_; }
    ChannelConnectController *connectController() const { return connectController_.get(); }

    // Shows the connect panel (with the status, when given). "autoconnect"
    // joins the local channel from the first panel only: a panel brought back
    // after a log-out or a lost connection waits for the user and keeps its
    // reason for them to read.
    void connectWithInitialStatus(const std::optional<std::string> &status);

    // ---- the application's menus ----
    // The items the application adds to a window's File menu, in order.
    QList<QAction *> fileMenuItems() const;
    // The application's own menus, in the order they follow the window's:
    // Edit (after File), then Templates and Help (last).
    QMenu *editMenu() const { return editMenu_.get(); }
    QMenu *templatesMenu() const { return templatesMenu_.get(); }
    QMenu *helpMenu() const { return helpMenu_.get(); }
    QAction *logOutMenuItem() const { return logOutItem_; }
    QAction *quitMenuItem() const { return quitItem_; }
    // Puts the application's menus into the window's menu bar: the File items
    // at the end of the window's File menu (one the window has already, by
    // title, is left out), Edit after File, Templates and Help at the end, and
    // an Alt key on every title.
    void installMenus(QMainWindow &window);

    // ---- the connect controller ----
    void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                 const ZUVNetworkClient::Ptr &client) override;
    void channelConnectDidQuit(ChannelConnectController &controller) override;
    // ---- the main window controller ----
    void windowControllerWillFinish(CommonWindowController &controller, const std::string &reason) override;
    // ---- the application ----
    std::optional<bool> applicationShouldTerminate(zuv::gui::Application &) override;
    void applicationWillTerminate(zuv::gui::Application &) override;

    // ---- menu commands ----
    void cut() {}
    void copy();
    void paste();
    // The program's own Delete command.
    virtual void deleteSelection() = 0;
    void saveAs();
    void aboutPanel();
    void showHelp();
    void logOut();
    void quit() { terminate(); }

  protected:
    // The program's main window controller for a joined channel (made with new; it ends itself).
    virtual CommonWindowController *makeMainWindowController() = 0;
    // The main window is shown and holds the client; the browser that joined is still there.
    virtual void mainWindowShown(CommonWindowController &, ChannelConnectBrowser &) {}
    // After the plug-ins are loaded: the program's own checks of them.
    virtual void checkPlugInConflicts() {}

    // The hooks of the start-up that tests replace.
    virtual std::unique_ptr<SystemChecker> makeSystemChecker() { return SystemChecker::systemChecker(); }
    // Ends the program: the quit questions, then the event loop's end.
    virtual void terminate();
    // The tool that starts the program again ("restart" beside the executable).
    virtual std::string restartToolPath() const;
    // The composition plug-ins and the preview component.
    virtual void loadPlugIns();
    // The plug-in host with its idle timer.
    virtual void initPlugInHost();
    // Keeps the machine awake for the process's life (logged once when it cannot).
    virtual void beginActivity();

    // A program's own item, appended to the menu (File items before Log Out and Quit).
    QAction *addMenuItem(Menu menu, const QString &title, std::function<void()> action,
                         const QKeySequence &shortcut = QKeySequence());
    void addMenuSeparator(Menu menu);
    // Called each time one of the application's menus opens: the items take
    // the state of their actions (a program sets what it adds).
    virtual void updateMenuItems() {}

    void logLine(int level, const std::string &text) const;

  private:
    void retireConnectController();
    QMenu *menu(Menu which);

    Program program_;
    zuv::UserDefaults &defaults_;
    std::vector<std::string> arguments_;
    bool shownMainWindow_ = false;
    bool terminated_ = false;
    int panelsOpened_ = 0;
    std::unique_ptr<ChannelConnectController> connectController_;
    std::vector<std::unique_ptr<ChannelConnectController>> retiredConnectControllers_;
    // The state of the last main window, for the quit.
    std::optional<zuv::Value::Dictionary> lastWindowState_;
    // The File items: the program's, then the session's (Log Out, Quit). A
    // holder menu keeps them; it is never shown.
    std::unique_ptr<QMenu> programFileItems_, sessionFileItems_;
    std::unique_ptr<QMenu> editMenu_, templatesMenu_, helpMenu_;
    QPointer<QAction> logOutItem_, quitItem_;
};
