// Borvel's application controller: the defaults it registers, its player
// window (PlayerWindowController) with the channel browser that switches
// channels without a second login, the Delete command that removes nodes
// from the schedule, the playlist imports and refresh, and the picture of the
// window that tests ask for. The start-up, the connect panel, quit and the
// shared menu items are the operator application controller's; Borvel offers
// no log-out, and the state of a player window ended by a lost connection is
// still saved at quit.
#pragma once

#include "shell/OperatorAppController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ImportPlaylistController;
class PlayerWindowController;
class ImportScriptPlaylistController;
class RefreshPlaylistController;

class AppController : public OperatorAppController {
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

    // ---- the player window ----
    void windowControllerWillFinish(CommonWindowController &controller, const std::string &reason) override;
    // ---- the application ----
    void applicationWillTerminate(zuv::gui::Application &) override;

    // ---- menu commands ----
    void deleteSelection() override;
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
    CommonWindowController *makeMainWindowController() override;
    // The strip's channel browser gets the login; the picture is taken when asked for.
    void mainWindowShown(CommonWindowController &controller, ChannelConnectBrowser &browser) override;

  private:
    static void takeScreenshotWhenPlaying(PlayerWindowController &controller, const std::string &file);

    std::unique_ptr<ImportPlaylistController> importPlaylist_;
    std::unique_ptr<ImportScriptPlaylistController> importScript_;
    std::unique_ptr<RefreshPlaylistController> refresh_;
};
