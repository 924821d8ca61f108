// Borvel's main window, one per channel connection: the now/next strip with
// the previews of what plays (the playing movie, the thumbnails of the
// playing and the next node, the engine's proxy pictures), the timeline of
// the playing day, the calendar of days with its header and date picker,
// the workbench pane, and the library and inspector docks. It follows the
// schedule through the event bus: the calendar's date, which preview shows,
// the selected track, the channel's connection and format. Every edit is a
// request of the project client.
#pragma once

#include "shell/CommonWindowController.h"
#include "views/ProjectTimelineBaseView.h"
#include "views/ProxyPreviewView.h"
#include "model/ZUVProjectEvent.h"
#include "guikit/ZUVDatePicker.h"
#include "guikit2/ZUVGK2DockableView.h"
#include "guikit/ZUVSegmentedControl.h"

#include <QPointer>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class InspectorController;
class InspectorWindow;
class LibraryController;
class PlayerControlController;
class PlayerMovieView;
class PlayerPreferencesController;
class PlayerThumbnailView;
class PlayerTimeline;
class PlayerWorkbenchController;
class PlayerWorkbenchOutlineView;
class PlayoutKeyboardDevice;
class PlayoutShuttlePro2Device;
class QTimer;
class SchedulingView;
class TextSearchFieldDelegate;
class ZUVTitleView;

namespace borvel {
// The panes of the window below the top strip, top-down in the content.
struct PlayerLayoutInput {
    int width = 0, height = 0;
    double timelineHeight = 0;
    bool libraryDocked = true, inspectorDocked = true;
};
struct PlayerLayout {
    QRect top, timeline, library, inspector, statusBar, calendarHeader, workbench;
};
PlayerLayout layoutPlayerWindow(const PlayerLayoutInput &input);
} // namespace borvel

class PlayerWindowController : public CommonWindowController,
                               public ZUVGK2DockableViewDelegate,
                               public ZUVSegmentedControlDelegate,
                               public ZUVDatePickerDelegate,
                               public ProxyPreviewViewDelegate,
                               public ProjectTimelineWindowController {
    Q_OBJECT
  public:
    static constexpr uint32_t kEventCategories = 861;
    static constexpr int kTopHeight = 219;
    static constexpr int64_t kInspectorDockTag = 1000, kLibraryDockTag = 1002, kHiddenLayersTag = 1013,
                             kHiddenLayerBaseTag = 2100;
    static constexpr const char *kMetadataPath = "/Library/Application Support/Quorvane/Borvel/metadata.xml";
    static constexpr const char *kSplitPlaylistTitle = "Split playlist here";

    PlayerWindowController();
    ~PlayerWindowController() override;
    static PlayerWindowController *sharedPlayerWindowController();

    // ---- parts ----
    PlayerControlController *playerControlController() const { return playerControlController_; }
    PlayerTimeline *timelineView() const { return timelineView_; }
    SchedulingView *schedulingView() const { return schedulingView_; }
    PlayerMovieView *playingMovieView() const { return playingMovieView_; }
    PlayerThumbnailView *playingMovieThumbnailView() const { return playingMovieThumbnailView_; }
    PlayerThumbnailView *nextMoveThumbnailView() const { return nextMoveThumbnailView_; }
    ProxyPreviewView *proxyPreview() const { return proxyPreview_; }
    ZUVSegmentedControl *calendarSegmentedControl() const { return calendarSegmentedControl_; }
    ZUVTitleView *calendarHeader() const { return calendarHeader_; }
    ZUVDatePicker *datePickerView() const { return datePickerView_; }
    // The workbench's pane: a plain container the workbench goes into.
    QWidget *workbenchView() const { return workbenchView_; }
    PlayerWorkbenchController *workbenchController() const { return workbenchController_; }
    PlayerWorkbenchOutlineView *workbenchOutlineView() const { return workbenchOutline_; }
    ZUVSegmentedControl *workbenchSegmentedControl() const { return workbenchSegmentedControl_; }
    // The menu of the workbench's columns (items tagged as the workbench reads them).
    QMenu *workbenchColumnsMenu() const { return workbenchColumnsMenu_; }
    ZUVGK2DockableView *libraryDock() const { return libraryDock_; }
    ZUVGK2DockableView *inspectorDock() const { return inspectorDock_; }
    LibraryController *libraryController() const { return library_.get(); }
    InspectorController *inspector() const { return inspector_.get(); }
    QWidget *statusBar() const { return statusBar_; }
    const borvel::PlayerLayout &lastLayout() const { return lastLayout_; }

    const std::string &playingTrack() const { return playingTrack_; }
    void setPlayingTrack(const std::string &track) { playingTrack_ = track; }
    bool timelineLivePreview() const { return timelineLivePreview_; }

    // ---- actions ----
    PlayerPreferencesController *showPreferences();
    void updatedPreferencesDidShowPreview(bool showPreview) override;
    void zuvDatePicker(ZUVDatePicker *picker, const zuv::gui::MonthGrid::Date &selectedDate) override;
    void zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *segment, uint64_t index,
                             bool buttonDown) override;
    void dockableViewStatusChanged(ZUVGK2DockableView &dock) override;
    void layerHiddenStatusChanged(const ZUVProjectNodePlayingContext::Ptr &) override;
    void setTimelineHeight(double height) override;
    void resizeComponents();
    void proxyPreviewViewReceivedFrame(ProxyPreviewView &view) override;
    void proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &view) override;
    void receivedProxyBinaryData(const std::vector<uint8_t> &data, const std::string &contentType) override;
    bool wantsProxyPreview() const override { return proxyPreview_ && proxyPreview_->wantsProxyPreview(); }
    zuv::Value::Dictionary saveWindowState() const override;
    void restoreWindowState(const zuv::Value::Dictionary &state) override;
    QMenu *contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) override;
    void splitPlaylist();
    // Shows all, hides all, or toggles the metadata or one column, by the item's tag.
    void toggleWorkbenchColumn(QAction &item);
    void doubleClickedLibraryItem(const std::vector<std::string> &selectedPaths);
    // The movie (YES) or, without it, the proxy preview or the thumbnail.
    void setPreviewVideo(bool video);
    void applicationWillTerminate() override;

    void zuvProjectEventOccured(const ZUVProjectEvent &event);
    void timecodeTick();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildWindow();
    void buildMenus();
    void buildTop(QWidget *top);
    void buildCalendar(QWidget *content);
    void buildWorkbench(QWidget *pane);
    void buildLibrary(QWidget *pane);
    void buildInspector(QWidget *pane);
    void choosePreviewForEvent(int type);
    void showScheduleDate(const ZUVProjectTimecode &date);
    void moveScheduleDays(int days);

    std::shared_ptr<ZUVProjectEventObserver> registration_;
    QWidget *content_ = nullptr, *top_ = nullptr, *statusBar_ = nullptr, *workbenchView_ = nullptr,
            *projectTimelineView_ = nullptr, *previewArea_ = nullptr;
    ZUVTitleView *calendarHeader_ = nullptr, *playingMovieTitle_ = nullptr;
    ZUVSegmentedControl *calendarSegmentedControl_ = nullptr;
    ZUVDatePicker *datePickerView_ = nullptr;
    PlayerControlController *playerControlController_ = nullptr;
    PlayerTimeline *timelineView_ = nullptr;
    PlayerWorkbenchController *workbenchController_ = nullptr;
    PlayerWorkbenchOutlineView *workbenchOutline_ = nullptr;
    ZUVSegmentedControl *workbenchSegmentedControl_ = nullptr;
    QMenu *workbenchColumnsMenu_ = nullptr;
    SchedulingView *schedulingView_ = nullptr;
    PlayerMovieView *playingMovieView_ = nullptr;
    PlayerThumbnailView *playingMovieThumbnailView_ = nullptr, *nextMoveThumbnailView_ = nullptr;
    QPointer<ProxyPreviewView> proxyPreview_;
    ZUVGK2DockableView *libraryDock_ = nullptr, *inspectorDock_ = nullptr;
    std::unique_ptr<LibraryController> library_;
    std::unique_ptr<InspectorController> inspector_;
    std::unique_ptr<PlayoutShuttlePro2Device> shuttleDevice_;
    std::unique_ptr<PlayoutKeyboardDevice> keyboardDevice_;
    QTimer *timecodeTimer_ = nullptr;
    borvel::PlayerLayout lastLayout_;
    std::string playingTrack_ = "v0";
    double timelineHeight_ = 120;
    bool timelineLivePreview_ = true, restoringState_ = false;
};
