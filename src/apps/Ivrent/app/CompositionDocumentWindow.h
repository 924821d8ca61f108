// The window of one composition document: the media library docked at the
// left, the inspector docked at the right, the status bar with the
// library's buttons, and the split view of canvas and timeline, laid out by
// documentWindowLayout. The arrangement is kept under the default
// "windowState" when a window closes (the last one closed wins) and given to
// the next window that opens. The window owns its document and is the
// target of the document's menu commands. Main thread only.
#pragma once

#include "CompositionDocument.h"
#include "DocumentWindowLayout.h"
#include "ZUVGK2DockableView.h"
#include "ZUVValue.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CompositionView;
class InspectorController;
class QFileSystemModel;
class QTreeView;
class QSplitter;
class TimelineView;
class ZoomScrollView;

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
    InspectorController *inspector() const { return inspector_; }
    QFileSystemModel *library() const { return library_; }
    QWidget *libraryView() const { return libraryView_; }
    QWidget *inspectorView() const { return inspectorView_; }
    QWidget *statusBar() const { return statusBar_; }
    QSplitter *contentView() const { return contentView_; }
    ZUVGK2DockableView &libraryDock() const { return *libraryDock_; }
    ZUVGK2DockableView &inspectorDock() const { return *inspectorDock_; }

    // The layout rule over the window's content; skipped while the window is being set up.
    void resizeWithWindow();
    zuv::Value::Dictionary saveWindowState() const;
    void restoreWindowWithState(const zuv::Value::Dictionary &state);
    void dockableViewStatusChanged(ZUVGK2DockableView &view) override;

    // ---- commands ----
    void toggleInspector() { inspectorDock_->toggleVisible(nullptr); }
    void dockInspector() { inspectorDock_->toggleDocked(nullptr); }
    void toggleLibrary() { libraryDock_->toggleVisible(nullptr); }
    void dockLibrary() { libraryDock_->toggleDocked(nullptr); }
    // The status bar's segments: 0 inverts the library's sort, 1 its header's sub-view, 2 reloads it.
    void statusBarButtons(int segment);
    void copy();
    void cut();
    void paste();
    // Paste is offered while the clipboard holds copy forms, a picture or text.
    static bool pasteboardIsValid();
    // The export sheet: a file dialog for a ".qtz" (chooseExportPath answers instead when set).
    void exportQuartzComposition();
    std::function<std::optional<std::string>()> chooseExportPath;

    // Told when the window has closed (after its state was saved).
    std::function<void(CompositionDocumentWindow &)> didClose;

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void initializeViews();

    std::unique_ptr<CompositionDocument> document_;
    zuv::UserDefaults &defaults_;
    bool restoringState_ = true;
    bool closed_ = false;
    QWidget *libraryView_ = nullptr, *inspectorView_ = nullptr, *statusBar_ = nullptr;
    QWidget *libraryHeaderSubView_ = nullptr;
    QSplitter *contentView_ = nullptr;
    ZoomScrollView *canvasScroll_ = nullptr;
    CompositionView *compositionView_ = nullptr;
    TimelineView *timelineView_ = nullptr;
    InspectorController *inspector_ = nullptr;
    QFileSystemModel *library_ = nullptr;
    QTreeView *libraryOutline_ = nullptr;
    bool ascendingSort_ = true;
    std::unique_ptr<ZUVGK2DockableView> libraryDock_, inspectorDock_;
};
