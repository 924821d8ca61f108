// The operator client's main window controller. Created with new when a
// channel is joined; it deletes itself when its window ends.
//
// The window holds the panes of the operator's views (timeline, workbench,
// the local preview and the channel's output, library, inspector and control
// bar), placed by the layout pass: the library and the inspector, and the
// two previews, are docks that can float in panels of their own; the
// timecode display shows in the channel's output pane or in its own panel.
// The window's arrangement is kept as a state dictionary across runs. The
// controller follows the channel through the event bus (connection, format,
// clock, diagnostics, selection) and brings library files, dropped
// playlists and workbench items into the running show. It keeps
// the show documents: the live show of the channel can be started afresh,
// saved to and opened from an XML file, reverted, and reached again through
// the recent-documents menu; the window title names the document and the
// channel. Every change of the live show is a request to the channel server.
#pragma once

#include "shell/CommonControlController.h"
#include "shell/CommonWindowController.h"
#include "views/InspectorController.h"
#include "views/LibraryController.h"
#include "apps/Astrel/ManagerTimeline.h"
#include "apps/Astrel/ManagerWindowLayout.h"
#include "views/PlayoutPreviewView.h"
#include "views/ProxyPreviewView.h"
#include "shell/TextSearchField.h"
#include "guikit2/ZUVGK2DockableView.h"
#include "guikit/ZUVTimecodeView.h"

#include <QPointer>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

class ManagerLiveView;
class ManagerPreferencesController;
class ManagerWBInterfaceController;
class ManagerWindowWorkbenchActions;
class PlayoutKeyboardDevice;
class PlayoutKeyboardEvents;
class PlayoutMIDIMackieDevice;
class PlayoutShuttlePro2Device;
class PlayoutEuMCTransportDevice;
class PlayoutVDCPDevice;
class ZUVTitleView;
class ZUVOutputFrameSource;
class TemplateChooserController;
class ImportEdgeController;
namespace zuv {
class UserDefaults;
}

class ManagerWindowController : public CommonWindowController,
                                public ZUVGK2DockableViewDelegate,
                                public ZUVTimecodeViewDelegate,
                                public ProxyPreviewViewDelegate,
                                public ProjectTimelineWindowController {
    Q_OBJECT
  public:
    // Menu tags: the recent-documents item (its submenu's last item, the
    // command that clears the list, stays), the hidden-layers item and the
    // first tag of the hidden-layers items.
    static constexpr int64_t kRecentDocumentsTag = 1050;
    static constexpr int64_t kHiddenLayersTag = 1060;
    static constexpr int64_t kHiddenLayerBaseTag = 2100;
    static constexpr size_t kMaximumRecentItems = 10;
    // The channel's metadata sets, read when the file exists.
    static constexpr const char *kMetadataPath = "/Library/Application Support/Quorvane/Astrel/metadata.xml";
    // The event categories the window handles: focus and inspection, schedule
    // time, node tree, attributes, window and channel.
    static constexpr uint32_t kEventCategories = 0x335;
    // Main menu tags of the docks (each binds its tag and the next), the
    // timecode, the timeline and its static ruler.
    // The height of the library's bar under its outline.
    static constexpr int kLibraryBarHeight = 24;
    static constexpr int64_t kInspectorDockTag = 1000, kLibraryDockTag = 1002, kShowTimecodeTag = 1004,
                             kPreviewDockTag = 1005, kLiveDockTag = 1007, kDockedTimecodeTag = 1010,
                             kShowTimelineTag = 1011, kStaticRulerTag = 1014;
    // The smallest preview or live pane, and the timeline's height until its view sets one.
    static constexpr int kPreviewMinimumWidth = 324, kPreviewMinimumHeight = 182;
    static constexpr double kDefaultTimelineHeight = 120;
    // The smallest timecode panel: its digits stay legible.
    static constexpr int kTimecodePanelMinimumWidth = 160, kTimecodePanelMinimumHeight = 48;

    ManagerWindowController();
    ~ManagerWindowController() override;
    // The shared instance when it is a manager window controller.
    static ManagerWindowController *sharedManagerWindowController();

    // The panes the layout places, by name ("timeline", "workbench",
    // "preview", "live", "library", "inspector", "statusBar"); the control
    // bar's status area is "controlBar".
    QWidget *pane(const std::string &name) const;
    static const std::vector<std::string> &paneNames();
    // The live schedule's timeline, in the timeline pane; half an hour across at first.
    ManagerTimeline *timeline() const { return timeline_; }
    static constexpr double kTimelineZoom = 96;
    // The timeline's zoom slider, under its track titles: a scale from two days
    // across (1) to about a minute across, half an hour across in its middle.
    ZUVSlider *timelineSlider() const { return timelineSlider_; }
    static constexpr const char *kTimelineZoomSections = "1,12,96,480,2880";
    // The inspector of the selected nodes, in the inspector pane.
    InspectorController *inspector() const { return inspector_.get(); }
    // The library browser in the library pane: its tab bar, search field and outline, whose
    // double click brings the selected files into the focused folder.
    LibraryController *library() const { return library_.get(); }
    LibraryOutlineView *libraryView() const { return library_ ? library_->libraryView() : nullptr; }
    ZUVTabView *libraryTabs() const { return libraryTabs_; }
    // The workbench panel in the workbench pane (or floating in its own window).
    ManagerWBInterfaceController *workbench() const { return workbench_.get(); }
    TextSearchField *librarySearchField() const { return librarySearchField_; }

    // ---- layout ----
    ZUVGK2DockableView *libraryDock() const { return libraryDock_; }
    ZUVGK2DockableView *inspectorDock() const { return inspectorDock_; }
    ZUVGK2DockableView *previewDock() const { return previewDock_; }
    ZUVGK2DockableView *liveDock() const { return liveDock_; }
    ZUVTitleView *titleView() const { return titleView_; }
    QWidget *statusBar() const { return statusBar_; }
    CommonControlController *controlController() const { return controlController_; }
    // The layout pass over the content's size and the docks; nothing while a state is restored.
    void resizeComponents();
    const astrel::Layout &lastLayout() const { return lastLayout_; }
    // The timeline's view asks for a new height.
    void setTimelineHeight(double height) override;
    double timelineHeight() const { return timelineHeight_; }
    void updateControlTitles();
    void dockableViewStatusChanged(ZUVGK2DockableView &dock) override;
    bool liveLeft() const { return liveLeft_; }

    // ---- timeline ----
    void showTimeline(bool show);
    bool timelineShown() const { return timelineShown_; }
    void toogleTimeline();
    void setTimelineStaticRuler(bool staticRuler);
    bool timelineStaticRuler() const { return staticRuler_; }
    void toggleStaticTimeline() { setTimelineStaticRuler(!staticRuler_); }
    void layerHiddenStatusChanged(const ZUVProjectNodePlayingContext::Ptr &context) override;

    // ---- timecode display ----
    void showTimecode(bool show);
    bool timecodeShown() const { return showTimecode_; }
    void toggleTimecode() { showTimecode(!showTimecode_); }
    void setDockedTimecode(bool docked);
    bool dockedTimecode() const { return dockedTimecode_; }
    void dockTimecode() { setDockedTimecode(!dockedTimecode_); }
    ZUVTimecodeView *mainTimecode() const { return mainTimecode_; }
    QWidget *timecodePanel() const { return timecodePanel_; }
    void timecodeViewModeChanged(ZUVTimecodeView *view) override;
    // A click in the channel's output pane cycles the display's mode.
    void proxyPreviewMouseDown();

    // ---- docks (menu actions) ----
    void dockPreview() { previewDock_->toggleDocked(nullptr); }
    void dockLive() { liveDock_->toggleDocked(nullptr); }
    void togglePreview() { previewDock_->toggleVisible(nullptr); }
    void toggleLive() { liveDock_->toggleVisible(nullptr); }

    // ---- preferences ----
    void updatedPreferencesDidShowPreview(bool showPreview) override;

    // The window's state, kept in the defaults under "windowState" at quit.
    zuv::Value::Dictionary saveWindowState() const override;
    void restoreWindowState(const zuv::Value::Dictionary &state) override;

    // ---- devices ----
    // The serial settings of the VDCP device from the defaults: "vdcpParity"
    // 0 odd, 1 even, 2 none.
    struct VDCPSettings {
        std::string serialPath;
        int baudRate = 0, dataBits = 0, stopBits = 0;
        bool parityEnabled = false, parityOdd = false;
    };
    static VDCPSettings vdcpSettings(const zuv::UserDefaults &defaults);
    PlayoutKeyboardDevice *keyboardDevice() const { return keyboardDevice_.get(); }
    // Whether the window is one of the operator's: the main window, a floating
    // dock's panel or the timecode display's panel (their keys are the keyboard device's).
    bool isOperatorWindow(const QWidget *window) const;
    PlayoutVDCPDevice *vdcpDevice() const { return vdcpDevice_.get(); }

    // ---- events ----
    void zuvProjectEventOccured(const ZUVProjectEvent &event);
    // The schedule time ticked: the display, the output pane's text and the devices follow.
    void updateTimecodeDisplay();
    // The channel's format has come: the clock starts at one tick per frame.
    void startClock();
    const QTimer *timecodeTimer() const { return timecodeTimer_; }
    // One frame of the clock: the project client's tick.
    void timecodeTick();
    // The buffer level handed to the channel's output pane.
    float bufferStatus() const { return bufferStatus_; }
    // The text handed to the channel's output pane with every tick.
    const std::string &proxyTimecode() const { return proxyTimecode_; }
    // The channel's engine, once its heartbeats came, no longer sends them
    // (the status bar's OFFLINE): the output pane shows it, its countdown held.
    bool engineLost() const { return engineLost_; }

    // ---- library and workbench actions ----
    // The selected library files (folders left out) under the focus node, at its end.
    void doubleClickedLibraryItem(const std::vector<std::string> &selectedPaths);
    void addNodeFromReader(const ZUVProjectNode::Ptr &node, ZUVProjectAttributeReader *reader,
                           ZUVProjectClient::NodeList &nodes) override;
    std::optional<std::string> dropTrackIdentifier() override;
    // Dropped playlists (node XML, or Final Cut Pro 7 and X documents) as live
    // items, gaps keeping the graphics at their times.
    void addContainersFromArray(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &parent,
                                const ZUVProjectNode::Ptr &before);
    // The items addContainersFromArray inserts for one container.
    ZUVProjectClient::NodeList liveItemsForContainer(const ZUVProjectNode::Ptr &container);
    // Loads the node into the live schedule by "workbenchDoubleClickAction" (0 nothing, 1 load, 2 cue, 3 play).
    void doubleClickedNode(const ZUVProjectNode::Ptr &node);
    // Copies of the inspected movies playing at the speed.
    void duplicateSlowMotion(uint32_t speed);
    // "loadResource" for the context menu's node.
    void reloadGraphic();
    // Script graphics not on air in the folder, recursively, are reloaded.
    void reloadScriptGraphicsForFolder(const ZUVProjectNode::Ptr &node);
    QMenu *contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) override;
    // The context menu's "Refresh": the library's file asks for its metadata again.
    void refresh() override;
    void applicationWillTerminate() override;

    // The inherited step, then the live show request (the most recent
    // document's show when loadMostRecent is set).
    void networkClientIsReady(const ClientPtr &client) override;
    bool loadMostRecent() const { return loadMostRecent_; }
    void setLoadMostRecent(bool load) { loadMostRecent_ = load; }
    const std::optional<std::string> &connectedChannel() const { return connectedChannel_; }

    // ---- show documents ----
    // With confirmation and a show that is not empty, the operator is asked
    // first ("Cancel" answers false). Then the live show is emptied.
    bool newDocumentWithConfirmation(bool confirmation, const std::string &actionMessage);
    void newDocument();
    void newFolder();
    void openDocument();
    // The show of the file replaces the live show after the operator's
    // confirmation; false when the file is no show document or the operator cancelled.
    bool openDocumentWithPath(const std::string &path, const std::string &actionMessage = "Open Show");
    void revertDocumentToSaved();
    // False (after the operator is told) while items are on air.
    bool validateSave();
    void saveDocument();
    void saveDocumentAs();

    const std::optional<std::string> &documentPath() const { return documentPath_; }
    void setDocumentPath(const std::optional<std::string> &path);
    void updateWindowTitle();

    const std::vector<std::string> &recentItems() const { return recentItems_; }
    void updateRecentItemsWithFile(const std::string &path);
    void populateRecentItems();
    void clearRecentDocuments();

    // The preferences sheet on the window; it ends itself.
    ManagerPreferencesController *showPreferences();
    // The template chooser in its own window, created on first use, shown
    // and made key (the install check and the folder tree follow).
    TemplateChooserController *openTemplateChooser();
    TemplateChooserController *templateChooser() const { return templateChooser_.get(); }
    // The animation import window, made on first use.
    ImportEdgeController *importEdgeProject();
    ImportEdgeController *importEdgeController() const { return importEdge_.get(); }

    // ---- the channel's output ----
    // The proxy preview in the "live" pane: the engine's pictures relayed by
    // the channel, or a capture device.
    ProxyPreviewView *proxyPreview() const { return proxyPreview_; }
    PlayoutPreviewView *playoutPreview() const { return playoutPreview_; }
    bool wantsProxyPreview() const override { return proxyPreview_ && proxyPreview_->wantsProxyPreview(); }
    void receivedProxyBinaryData(const std::vector<uint8_t> &data, const std::string &contentType) override;
    void proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &view) override;
    void proxyPreviewViewMouseDownWithEvent(ProxyPreviewView &, QMouseEvent *) override { proxyPreviewMouseDown(); }
    // The live view in the same pane: the local capture device chosen in the
    // preferences, or an output engine in this process (Astrel starts none:
    // the channel's engines run in Cendro, whose pictures reach the proxy
    // preview), shows there in place of the proxy preview; without either the
    // pane goes back to the proxy preview. It takes the same displays as the
    // proxy preview, and a click in it cycles the timecode display's mode.
    ManagerLiveView *liveView() const { return liveView_; }
    void showLiveEngine(ZUVOutputFrameSource *engine);
    // A local capture device is on air in the pane.
    bool captureOnAir() const;

    // ---- events of the channel ----
    void channelConnected(const std::string &name);
    void channelDisconnected();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    class EventObserver;
    void buildWindow();
    void buildMenus();
    void buildDevices();
    void setMappings();
    void setItemState(int64_t tag, bool on) const;
    void channelFormat();
    void buildTimeline(QWidget *pane);
    void buildInspector(QWidget *pane);
    void buildLibrary(QWidget *pane);
    void buildWorkbench(QWidget *pane);
    // The live view takes the capture device of the preferences, unless it shows an engine.
    void takeLocalCapture(bool showPreview);
    // The pane shows the live view while it has a source, else the proxy preview.
    void showLiveSource();
    // The engine's state from the project client's live flag, as the status bar reads it.
    void updateEngineState();

    ZUVGK2DockableView *libraryDock_ = nullptr, *inspectorDock_ = nullptr, *previewDock_ = nullptr,
                       *liveDock_ = nullptr;
    QWidget *content_ = nullptr, *statusBar_ = nullptr;
    ZUVTitleView *titleView_ = nullptr;
    CommonControlController *controlController_ = nullptr;
    QPointer<QWidget> timecodePanel_;
    ZUVTimecodeView *mainTimecode_ = nullptr;
    QTimer *timecodeTimer_ = nullptr;
    astrel::Layout lastLayout_;
    double timelineHeight_ = kDefaultTimelineHeight;
    bool timelineShown_ = true, staticRuler_ = false, showTimecode_ = false, dockedTimecode_ = false;
    bool liveLeft_ = false, restoringState_ = false, engineSeen_ = false, engineLost_ = false;
    float bufferStatus_ = 0;
    std::string proxyTimecode_;
    std::unique_ptr<PlayoutKeyboardDevice> keyboardDevice_;
    // The key events of the operator's windows to the keyboard device (ends before it).
    std::unique_ptr<PlayoutKeyboardEvents> keyboardEvents_;
    std::unique_ptr<PlayoutMIDIMackieDevice> midiDevice_;
    std::unique_ptr<PlayoutShuttlePro2Device> shuttleDevice_;
    std::unique_ptr<PlayoutEuMCTransportDevice> euconDevice_;
    std::unique_ptr<PlayoutVDCPDevice> vdcpDevice_;

    std::shared_ptr<EventObserver> observer_;
    QPointer<ProxyPreviewView> proxyPreview_;
    ManagerLiveView *liveView_ = nullptr; // a child of the live pane
    ZUVOutputFrameSource *liveEngine_ = nullptr; // the engine the live view shows, if any
    QPointer<PlayoutPreviewView> playoutPreview_;
    QPointer<ManagerTimeline> timeline_;
    QPointer<ZUVSlider> timelineSlider_;
    std::unique_ptr<TemplateChooserController> templateChooser_;
    std::unique_ptr<ImportEdgeController> importEdge_;
    std::unique_ptr<InspectorController> inspector_;
    std::unique_ptr<LibraryController> library_;
    std::unique_ptr<ManagerWindowWorkbenchActions> workbenchActions_;
    std::unique_ptr<ManagerWBInterfaceController> workbench_;
    QPointer<ZUVTabView> libraryTabs_;
    QPointer<TextSearchField> librarySearchField_;
    std::optional<std::string> documentPath_;
    std::optional<std::string> connectedChannel_;
    bool loadMostRecent_ = false;
    std::vector<std::string> recentItems_;
};
