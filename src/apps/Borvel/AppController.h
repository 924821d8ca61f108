// Borvel's application controller: the defaults it registers, the start-up
// checks and set-up in their fixed order, the connect panel and the one
// player window per connection, the Edit, File and Help commands, the
// playlist imports and refresh, and what happens at quit.
//
// Two phases: the connect panel shown (no player window), and the player
// window shown once a channel is joined. A lost connection brings back the
// panel with the reason as its status.
#pragma once

#include "ChannelConnectController.h"
#include "CommonWindowController.h"
#include "SystemChecker.h"
#include "ZUVGUIApplication.h"
#include "ZUVUserDefaults.h"

#include <QAction>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ImportPlaylistController;
class PlayerWindowController;
class ImportScriptPlaylistController;
class RefreshPlaylistController;

class AppController : public QObject,
                      public ChannelConnectControllerDelegate,
                      public CommonWindowControllerDelegate,
                      public zuv::gui::ApplicationDelegate {
    Q_OBJECT
  public:
    static constexpr const char *kApplicationName = "Borvel";
    static constexpr const char *kHelpPage = "https://www.quorvane.com/support/borvel";
    // A file the player window's picture is written to (for tests), once the
    // strip names a playing clip and the proxy preview shows the engine's
    // picture; the log then says what the strip showed and where the views lie.
    static constexpr const char *kScreenshotKey = "screenshot";

    // The application's registered defaults (27 keys and the metadata server's own).
    static zuv::Value::Dictionary registeredDefaults();
    // Once per process: registers them, sets the channel handshake's id
    // "borvel", the transport's logging mask and the heartbeat time-outs.
    // Answers whether it acted.
    static bool initialize(zuv::UserDefaults &defaults);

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

    void connectWithInitialStatus(const std::optional<std::string> &status);

    // ---- the connect controller ----
    void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                 const ZUVNetworkClient::Ptr &client) override;
    void channelConnectDidQuit(ChannelConnectController &controller) override;
    // ---- the player window ----
    void windowControllerWillFinish(CommonWindowController &controller, const std::string &reason) override;
    // ---- the application ----
    std::optional<bool> applicationShouldTerminate(zuv::gui::Application &) override;
    void applicationWillTerminate(zuv::gui::Application &) override;

    // ---- menu commands ----
    void deleteSelection();
    void cut() {}
    void copy();
    void paste();
    void saveAs();
    void aboutPanel();
    void showHelp();
    void importPlaylist();
    void importScriptPlaylist();
    void updateContainers();
    // The open panel, then importFCPXMLFile.
    void importFCPXML();
    // The document's first sequence as a playlist file in the last playlists
    // folder under the document's own name (an existing file replaced).
    // Answers the written path, or none (logged) when nothing was written.
    static std::optional<std::string> importFCPXMLFile(const std::string &path, const ZUVProject &project);

  protected:
    virtual std::unique_ptr<SystemChecker> makeSystemChecker() { return SystemChecker::systemChecker(); }
    virtual void terminate();
    virtual std::string restartToolPath() const;
    virtual void loadPlugIns();
    virtual void initPlugInHost();
    virtual void beginActivity();

  private:
    void buildMenus();
    void retireConnectController();
    static void takeScreenshotWhenPlaying(PlayerWindowController &controller, const std::string &file);

    zuv::UserDefaults &defaults_;
    std::vector<std::string> arguments_;
    bool shownMainWindow_ = false;
    int panelsOpened_ = 0;
    bool terminated_ = false;
    std::unique_ptr<ChannelConnectController> connectController_;
    std::vector<std::unique_ptr<ChannelConnectController>> retiredConnectControllers_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QAction> graphicTemplateMenuItem_;
    std::unique_ptr<ImportPlaylistController> importPlaylist_;
    std::unique_ptr<ImportScriptPlaylistController> importScript_;
    std::unique_ptr<RefreshPlaylistController> refresh_;
    // The state of the last player window, saved at quit even after its connection was lost.
    std::optional<zuv::Value::Dictionary> lastWindowState_;
    int inhibitor_ = -1; // logind's lock, held until the process ends
};
