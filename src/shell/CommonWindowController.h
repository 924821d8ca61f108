// The base of the operator programs' main window controller: the connection
// to the channel (the network client and the project client that mirrors its
// schedule), the keys responder that turns device keys into playout commands,
// the GPI-in device, the hidden-layers menu, the context menu of library
// items, the window-layout presets, the custom web interfaces of graphic nodes
// with their web server, and the window's end. There is at most one at a time, reached through
// sharedWindowController(). It ends itself through closeAndReconnect: the
// window closes, the connection objects go, the delegate hears the reason and
// the controller is deleted once control is back in the event loop.
#pragma once

#include "shell/CustomInterfaceController.h"
#include "preview/devices/PlayoutGpiInDevice.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "network/ZUVNetworkClient.h"
#include "network/ZUVProjectClient.h"
#include "platform/base/ZUVValue.h"
#include "model/ZUVProjectAttributeReader.h"
#include "platform/base/zuv_export.h"

#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SimpleHTTPServer;
class InspectorController;
class InspectorWindow;
class LibraryController;
class LibraryOutlineView;
class PlayoutPreviewView;
class TextSearchField;
class TextSearchFieldDelegate;
class ZUVTabView;

class CommonWindowController;

class ZUV_EXPORT CommonWindowControllerDelegate {
  public:
    virtual ~CommonWindowControllerDelegate();
    // The window has closed and the controller is about to go.
    virtual void windowControllerWillFinish(CommonWindowController &controller,
                                            const std::string &reason) = 0;
};

class ZUV_EXPORT CommonWindowController : public QObject,
                                          public ZUVNetworkClientDelegate,
                                          public PlayoutKeyResponderDelegate,
                                          public CustomInterfaceDelegate {
    Q_OBJECT
  public:
    // The custom interfaces' web server: its port, and the setting naming the
    // address it listens on (the loopback address when unset).
    static constexpr uint32_t kCustomInterfacePort = 5000;
    static constexpr const char *kCustomInterfaceBindAddressKey = "customInterfaceBindAddress";
    // The message that asks the channel for its diagnostics, sent this long after the preview shows.
    static constexpr double kEnableDiagnosticsDelay = 2.0;

    // The reasons the window ends with.
    static constexpr const char *kConnectionLostReason = "Connection to dravik lost, please re-try";
    static constexpr const char *kLoggedOutReason = "User logged out";

    // The instance, or nullptr when none exists.
    static CommonWindowController *sharedWindowController();
    ~CommonWindowController() override;

    QMainWindow *window() const { return window_; }
    const ZUVProjectClient::Ptr &projectClient() const { return project_; }
    const ZUVNetworkClient::Ptr &networkClient() const { return netClient_; }
    PlayoutKeyResponder *keysResponder() const { return keysResponder_.get(); }
    void setDelegate(CommonWindowControllerDelegate *delegate) { delegate_ = delegate; }
    CommonWindowControllerDelegate *delegate() const { return delegate_; }

    // Drops the client set before (disconnected, with the channel-disconnected
    // event); a new client is handed to the project client and told ready at
    // once (it is logged in already).
    void setNetClient(ZUVNetworkClient::Ptr client);
    // Closes the window, drops the connection and tells the delegate the reason.
    void closeAndReconnect(const std::string &reason);
    // Stops the tick, drops the event registrations and the connection objects.
    void cleanUp();
    // At the program's end.
    virtual void applicationWillTerminate() {}

    // ---- window set-up ----
    // The base's part of loading the window: zoomed to its screen's free
    // area, first responder, full-screen primary, the GPI-in device from
    // "gpiInKeymap" ("device" 0 the USB box, 1 the Ethernet box), and the
    // shared workflow-daemon client created on a detached thread when
    // "sharedOmdalDaemon" is set.
    void awakeFromNib();
    PlayoutGpiInDevice *usbGpioDevice() const { return usbGpioDevice_.get(); }
    PlayoutGpiInDevice *eBoxDevice() const { return eBoxDevice_.get(); }
    // The thread body: asks for the shared workflow-daemon client and drops it.
    static void kickOmdalDaemon();

    // The submenu of the item with the tag at any level of the window's menu bar, or none.
    QMenu *menuWithTag(int64_t tag) const;

    // ---- hidden layers ----
    // Fills the menu found by the tag with the content layers of the running
    // show: one item per content-track playing context, tagged base tag + the
    // context's index.
    void updateHiddenLayersMenuWithTag(int64_t menuTag, int64_t itemBaseTag);
    int64_t hiddenLayerBaseTag() const { return hiddenLayerBaseTag_; }
    void toggleLayerHidden(QAction &item);
    // A context's hidden flag changed (the subclass lays the timeline out again).
    virtual void layerHiddenStatusChanged(const ZUVProjectNodePlayingContext::Ptr &) {}

    // ---- context menu of library and workbench items ----
    // "Reveal in Finder", "Open" and, for a library file (no node), "Refresh".
    // The caller owns the menu.
    virtual QMenu *contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node);
    const std::string &contextMenuPath() const { return contextMenuPath_; }
    ZUVProjectNode::Ptr contextMenuNode() const { return contextMenuNode_.lock(); }
    void revealInFinder();
    void openInDefaultApplication();
    virtual void refresh() {}

    // ---- window state and layout presets ----
    virtual zuv::Value::Dictionary saveWindowState() const { return {}; }
    virtual void restoreWindowState(const zuv::Value::Dictionary &) {}
    // Once per controller: the state saved under "windowState", when there is one.
    void restoreDefaultWindowState();
    bool restoredWindowState() const { return restoredWindowState_; }
    // The save panel, then writeWindowLayout.
    void saveWindowLayout();
    bool writeWindowLayout(const std::string &path) const;
    // The open panel, then readWindowLayout.
    void restoreWindowLayout();
    bool readWindowLayout(const std::string &path);
    // The layout shipped as the resource "<program> StandardLayout.plist",
    // after the operator's confirmation.
    void resetWindowLayout();
    // The path of the shipped layout; empty when there is none.
    virtual std::string standardLayoutPath() const;

    // ---- preferences ----
    // The preview was switched: "enableDiagnostics" after 2 seconds when it
    // shows, "disableDiagnostics" at once otherwise; thumbnails follow "enableThumbnails".
    virtual void updatedPreferencesDidShowPreview(bool showPreview);
    virtual bool wantsProxyPreview() const { return false; }

    // ---- window ----
    void windowDidResize();

    // ---- custom web interfaces ----
    // The panel of a graphic play with an interface folder (a new one or the
    // one already open, brought to the front); none for other nodes.
    CustomInterfaceController *showCustomInterfaceForNode(const ZUVProjectNode::Ptr &node);
    void removeCustomInterfaceForNode(const ZUVProjectNode::Ptr &node);
    const std::vector<QPointer<CustomInterfaceController>> &customInterfaces() const { return customInterfaces_; }
    SimpleHTTPServer *customInterfaceServer() const { return customInterfaceServer_.get(); }
    // The port the server is made with (tests use 0, the system's choice).
    void setCustomInterfacePort(uint32_t port) { customInterfacePort_ = port; }
    void customInterfaceRequestChangedAttribute(CustomInterfaceController &panel, const ZUVProjectAttribute &attribute,
                                                const std::string &key) override;
    void customInterfaceSendTrigger(CustomInterfaceController &panel) override;

    // ---- media drops, playlist export and repositories ----
    // Told when a drop would land in the past.
    static void showInsertPastAlert();
    // Asked before a placeholder is replaced: never one on air or in the
    // past; one of the same duration at once; otherwise the operator decides.
    bool shouldReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder, const ZUVProjectNode::Ptr &replacement);
    // The reader's own alert, when it has one, is shown and answers false.
    bool checkReaderValid(ZUVProjectAttributeReader &reader);
    // Files to nodes, in order: missing paths and files without a (valid)
    // reader are skipped, graphic packages read as one file, other folders
    // entered (hidden entries left out) in listing order.
    void addNodesFromArray(const std::vector<std::string> &paths, ZUVProjectClient::NodeList &nodes);
    // The last step of a file's node: here it is appended.
    virtual void addNodeFromReader(const ZUVProjectNode::Ptr &node, ZUVProjectAttributeReader *reader,
                                   ZUVProjectClient::NodeList &nodes);
    // The track prefix of dropped files; none lets the reader decide.
    virtual std::optional<std::string> dropTrackIdentifier() { return std::nullopt; }

    // The save panel for the focus playlist, then savePlaylistToPath.
    void savePlaylistAs();
    // The chosen path loses its extension; plain text goes to ".txt" (through
    // a temporary file, a failure logged), node XML to ".xml". False when nothing was written.
    bool savePlaylistToPath(const std::string &chosenPath, bool plainText);
    // The playlist's track "v0" as plain text, its dates in the locale's short style.
    static std::string plainTextPlaylist(const ZUVProjectNode &playlist);
    static std::string csvFieldForString(const std::string &text, bool withComma);

    // The open panel for one folder, then addRepository.
    enum class RepositoryKind { Video, Graphic, Playlist };
    void addVideoRepository();
    void addGraphicRepository();
    void addPlaylistRepository();
    // Registers the folder here, tells the library (the notification
    // "addedVideoRepository", "addedGraphicRepository" or
    // "addedPlaylistRepository") and sends the command with the path to the channel.
    void addRepository(RepositoryKind kind, const std::string &path);
    // One alert listing the repositories that could not be reached, when there are any.
    void checkUnreachableRepositories();
    // The alert's informative text for the paths.
    static std::string unreachableRepositoriesText(const std::vector<std::string> &paths);
    void chooseRepository(RepositoryKind kind);

    // ---- PlayoutKeyResponderDelegate ----
    ZUVProjectClient *project() override { return project_.get(); }
    ZUVNetworkClient *netClient() override { return netClient_.get(); }

    // ---- ZUVNetworkClientDelegate ----
    void networkClientReceivedString(const ClientPtr &client, const std::string &text) override;
    void
    networkClientReceivedHeartbeatAtTimecode(const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
                                             const std::optional<std::string> &extendedInformation) override;
    void networkClientIsReady(const ClientPtr &client) override;
    // Proxy frames and diagnostics records go to the proxy preview.
    bool wantsBinaryData() const override { return true; }
    void networkClientReceivedBinaryData(const ClientPtr &client, const std::vector<uint8_t> &data,
                                         const std::string &contentType) override;

    // ---- proxy preview ----
    // A binary block for the proxy preview (the subclass has the view).
    virtual void receivedProxyBinaryData(const std::vector<uint8_t> &, const std::string &) {}
    // The CPU temperature of a system diagnostics record (68 bytes: flags,
    // counters, ..., the temperature at byte 60), when its flags have bit 2.
    static std::optional<uint32_t> cpuTemperatureOfSystemDiagnostics(const uint8_t *record, size_t size);
    // The preview's system record arrived: a channel-diagnostics event "temp"
    // with the CPU temperature, when the record has one.
    void proxyPreviewReceivedSystemDiagnostics(const uint8_t *record, size_t size);
    void networkClientWasTerminated(const ClientPtr &client, bool willReconnect) override;

  protected:
    // Makes the shared instance, the project client and the window.
    explicit CommonWindowController(QMainWindow *window);

    // ---- the panes both main windows have ----
    // Calls place now and whenever the widget is resized.
    static void followResize(QWidget *pane, std::function<void()> place);
    // The inspector's pane: its title, the tab bar of its pages (Nodes,
    // Graphics, Workflows), its rows in a scroll view and the status button
    // below, following the pane's size; the controller on those views with
    // the window's project, the preview (when the window has one), the window
    // and the standard defaults, awake.
    std::unique_ptr<InspectorController> makeInspectorPane(QWidget *pane, PlayoutPreviewView *preview = nullptr);
    // The library's pane: the tab bar of its repositories (without Events
    // when the events folder is missing), the search field and the outline,
    // which leaves barHeight at the pane's foot, following the pane's size.
    // The tabs and the field tell the library.
    struct LibraryPane {
        ZUVTabView *tabs = nullptr;
        TextSearchField *search = nullptr;
        LibraryOutlineView *outline = nullptr;
    };
    LibraryPane makeLibraryPane(QWidget *pane, LibraryController &library, int barHeight = 0);

  private:
    class ServerDelegate;
    std::unique_ptr<InspectorWindow> inspectorWindow_;
    std::unique_ptr<TextSearchFieldDelegate> librarySearch_;

    QPointer<QMainWindow> window_;
    ZUVProjectClient::Ptr project_;
    ZUVNetworkClient::Ptr netClient_;
    std::unique_ptr<PlayoutKeyResponder> keysResponder_;
    CommonWindowControllerDelegate *delegate_ = nullptr;
    bool finishing_ = false;
    std::unique_ptr<PlayoutGpiInDevice> usbGpioDevice_, eBoxDevice_;
    int64_t hiddenLayerBaseTag_ = 0;
    std::string contextMenuPath_;
    std::weak_ptr<ZUVProjectNode> contextMenuNode_;
    bool restoredWindowState_ = false;
    std::vector<QPointer<CustomInterfaceController>> customInterfaces_;
    std::shared_ptr<ServerDelegate> serverDelegate_;
    std::unique_ptr<SimpleHTTPServer> customInterfaceServer_;
    uint32_t customInterfacePort_ = kCustomInterfacePort;
};
