// The window of one composition document: the media library docked at the
// left (the operator views' library in three tabs, video, graphics and
// playlists, over the preview of the chosen file), the inspector docked at
// the right, the status bar with the library's buttons, and the split view
// of canvas and timeline, laid out by documentWindowLayout. Keys the canvas
// does not take go to the window's key responder, which drives the library's
// preview. The arrangement is kept under the default
// "windowState" when a window closes (the last one closed wins) and given to
// the next window that opens. The window owns its document and is the
// target of the document's menu commands. Main thread only.
#pragma once

#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/app/DocumentWindowLayout.h"
#include "guikit2/ZUVGK2DockableView.h"
#include "platform/base/ZUVValue.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CompositionView;
class LibraryController;
class LibraryOutlineView;
class PlayoutKeyboardDevice;
class PlayoutKeyResponder;
class PlayoutPreviewView;
class QDialog;
class QListWidget;
class QMenu;
class QMenuBar;
class ZUVGK2AlertBase;
class QSplitter;
class TimelineView;
class ZoomScrollView;
class ZUVGK2SegmentedControl;
class ZUVGK2TitleView;
class ZUVGK2Toolbar;
class QAction;

namespace ivrent {
class InspectorController;
}

namespace zuv {
class UserDefaults;
}

class CompositionDocumentWindow : public QWidget, public ZUVGK2DockableViewDelegate {
    Q_OBJECT
  public:
    // The MIME type of copied components: their copy forms as an XML property list.
    static constexpr const char *kComponentPasteboardType = "application/x-quorvane-componentpboardtype";
    static constexpr int kSplitMinimum = 150;
    static constexpr int kSplitMarginBelow = 50;

    CompositionDocumentWindow(std::unique_ptr<CompositionDocument> document, zuv::UserDefaults &defaults);
    ~CompositionDocumentWindow() override;

    CompositionDocument &document() const { return *document_; }
    CompositionView *compositionView() const { return compositionView_; }
    ZoomScrollView *canvasScrollView() const { return canvasScroll_; }
    TimelineView *timelineView() const { return timelineView_; }
    ivrent::InspectorController *inspector() const { return inspector_; }
    LibraryController &library() const { return *library_; }
    LibraryOutlineView *libraryOutline() const { return libraryOutline_; }
    ZUVGK2SegmentedControl *libraryTabs() const { return libraryTabs_; }
    ZUVGK2TitleView *libraryHeader() const { return libraryHeader_; }
    PlayoutPreviewView *libraryPreview() const { return libraryPreview_; }
    PlayoutKeyResponder &keysResponder() const { return *keysResponder_; }
    QWidget *libraryView() const { return libraryView_; }
    QWidget *inspectorView() const { return inspectorView_; }
    QWidget *statusBar() const { return statusBar_; }
    QSplitter *contentView() const { return contentView_; }
    ZUVGK2DockableView &libraryDock() const { return *libraryDock_; }
    ZUVGK2DockableView &inspectorDock() const { return *inspectorDock_; }

    // The first window ever (no saved arrangement) fills the screen's free area.
    void zoomToScreen();
    // Its size where no screen is known.
    static constexpr QSize kUnzoomedSize{1200, 800};

    // The layout rule over the window's content; skipped while the window is being set up.
    void resizeWithWindow();
    zuv::Value::Dictionary saveWindowState() const;
    void restoreWindowWithState(const zuv::Value::Dictionary &state);
    void dockableViewStatusChanged(ZUVGK2DockableView &view) override;

    // ---- the toolbar ----
    // Its identifiers: the ready-made components' (from the list
    // "ToolbarComponents"), then the standard items.
    static std::vector<std::string> toolbarComponentIdentifiers();
    static const std::vector<std::string> &standardToolbarIdentifiers();
    static std::vector<std::string> allToolbarIdentifiers();
    static constexpr const char *kFlexibleSpace = "FlexibleSpace";
    static constexpr const char *kSpace = "Space";
    ZUVGK2Toolbar *toolbar() const { return toolbar_; }
    // The toolbar's item of the identifier (a pull-down's item carries its button as its widget); null for none.
    QAction *toolbarItem(const std::string &identifier) const;
    // The alignment items: tags 0 to 5 align, 6 to 11 distribute, Shift aligns to the component selected first.
    void alignComponents(int tag);

    // ---- commands ----
    void toggleInspector() { inspectorDock_->toggleVisible(nullptr); }
    void dockInspector() { inspectorDock_->toggleDocked(nullptr); }
    void toggleLibrary() { libraryDock_->toggleVisible(nullptr); }
    void dockLibrary() { libraryDock_->toggleDocked(nullptr); }
    // The status bar's segments: 0 inverts the library's sort, 1 its header's sub-view, 2 reloads it.
    void statusBarButtons(int segment);
    // The library's tabs in their order: video, graphics, playlists.
    static constexpr int kLibraryTabs[] = {0, 1, 3};
    void selectLibraryTab(int segment);
    // The tab control's action.
    Q_INVOKABLE void libraryTabChanged(QObject *);
    // The main menu's items with the tags 1000 and 1001 follow the library
    // dock (shown, docked), those with 1002 and 1003 the inspector dock.
    void setMenuItemsWithTags(const QMenu &mainMenu);

    // ---- the library's delegate ----
    // Reveal in Finder (the folder holding the file) and Open (the file itself).
    std::unique_ptr<QMenu> contextMenuForPath(const std::string &path);
    const std::string &contextMenuPath() const { return contextMenuPath_; }
    void revealInFinder();
    void openInDefaultApplication();
    void doubleClickedItemWithPath(const std::string &path);
    // Opens a file or folder with its application (tests answer instead when set).
    std::function<void(const std::string &)> openPath;
    // A point marked in the library's preview goes into the file's metadata,
    // replacing what the metadata held for that key.
    void previewChangedAttributeWithKey(PlayoutPreviewView &preview, const std::string &key);
    void copy();
    void cut();
    void paste();
    // Paste is offered while the clipboard holds copy forms, a picture or text.
    static bool pasteboardIsValid();
    // The export sheet: a file dialog for a ".qtz" (chooseExportPath answers instead when set).
    void exportQuartzComposition();
    std::function<std::optional<std::string>()> chooseExportPath;
    // Exports to the path; a failed export alerts with its reason.
    bool exportQuartzCompositionToPath(const std::string &path);

    // Saves the document into its package; one never saved asks for its
    // package first (saveDocumentAs). done, when given, hears whether it was saved.
    void saveDocument(std::function<void(bool saved)> done = nullptr);
    // Asks for a package in the save panel (chooseSavePath answers at once
    // instead when set) and saves the document there, which becomes its file.
    void saveDocumentAs(std::function<void(bool saved)> done = nullptr);
    std::function<std::optional<std::string>()> chooseSavePath;
    // The save itself: false, with the reason in an alert on the window, when it fails.
    bool saveDocumentToPath(const std::string &path);

    // The image-filter sheet: the runtime's image filters for the first
    // selected component (needs a selection). Choosing one ends it with 1 and
    // adds the filter to that component; cancelling ends it with 0.
    void applyFilter();
    void filterSelected();
    void cancelFilter();
    QDialog *filterSelectionPanel() const { return filterSelectionPanel_; }
    QListWidget *compositionPicker() const { return compositionPicker_; }

    // The resources the composition's inputs name are copied into the package
    // at the next save; an unsaved document is first asked to be saved.
    void embedResources();
    // Answers an alert in place of the sheet when set (tests).
    std::function<int64_t(ZUVGK2AlertBase &)> answerAlert;

    // Closes the window; with changes not yet saved it asks first, as a
    // sheet: "Save" saves (a document never saved asks for its package) and
    // closes once saved, "Don't Save" closes, "Cancel" keeps the window. done,
    // when given, hears whether the window closed.
    void closeAfterAsking(std::function<void(bool closed)> done = nullptr);
    // Closes the window without asking: its changes are given up.
    void closeDiscardingChanges();
    // The question's buttons: Save is the default, Cancel the alternate.
    static constexpr int64_t kSaveAnswer = 1, kCancelAnswer = 0, kDontSaveAnswer = -1;

    // Told when the window has closed (after its state was saved).
    std::function<void(CompositionDocumentWindow &)> didClose;
    bool isClosed() const { return closed_; }

    // The program's menu bar along the top of the window (owned by the window).
    void setMenuBar(QMenuBar *bar);
    QMenuBar *menuBar() const { return menuBar_; }

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

  private:
    void initializeViews();
    void buildLibrary();
    void buildToolbar();
    QAction *makeToolbarItem(const std::string &identifier);
    void open(const std::string &path);
    // The bar (toolbar, menu bar) drawn on the window's dark ground with light text.
    void putOnWindowGround(QWidget &bar) const;
    // An alert on the window (answerAlert answers instead when set).
    void showAlert(const QString &message, const QString &information);
    class PreviewDelegate;
    class KeysDelegate;

    std::unique_ptr<CompositionDocument> document_;
    zuv::UserDefaults &defaults_;
    bool restoringState_ = true;
    // The timeline's height from the saved state, given to the split view once it has its frame.
    int restoredTimelineHeight_ = 0;
    bool closed_ = false;
    // Set once the window may close without asking; asking_ while the question shows.
    bool closeConfirmed_ = false, asking_ = false;
    // Zoomed before it was shown: the window system's frame is taken off once it shows.
    bool zoomPending_ = false;
    QWidget *libraryView_ = nullptr, *inspectorView_ = nullptr, *statusBar_ = nullptr;
    QSplitter *contentView_ = nullptr;
    ZoomScrollView *canvasScroll_ = nullptr;
    CompositionView *compositionView_ = nullptr;
    TimelineView *timelineView_ = nullptr;
    ivrent::InspectorController *inspector_ = nullptr;
    std::unique_ptr<LibraryController> library_;
    ZUVGK2TitleView *libraryHeader_ = nullptr;
    ZUVGK2SegmentedControl *libraryTabs_ = nullptr;
    LibraryOutlineView *libraryOutline_ = nullptr;
    PlayoutPreviewView *libraryPreview_ = nullptr;
    std::string contextMenuPath_;
    std::unique_ptr<PreviewDelegate> previewDelegate_;
    std::unique_ptr<KeysDelegate> keysDelegate_;
    std::unique_ptr<PlayoutKeyResponder> keysResponder_;
    std::unique_ptr<PlayoutKeyboardDevice> keyboardDevice_;
    std::unique_ptr<ZUVGK2DockableView> libraryDock_, inspectorDock_;
    QMenuBar *menuBar_ = nullptr;
    ZUVGK2Toolbar *toolbar_ = nullptr;
    std::map<std::string, QAction *> toolbarItems_;
    QDialog *filterSelectionPanel_ = nullptr;
    QListWidget *compositionPicker_ = nullptr;
    std::vector<std::string> filterNames_;
};
