// The operator's workbench panel as a whole: the folder list, the workbench
// outline and the grid, the list/grid switch, the zoom slider, the folder
// buttons, the column menu and the search. The panel is docked in the main
// window, which lays it out with its other views, or shown in a workbench
// window of its own; closing that window docks it again. Each playlist keeps
// its list-or-grid choice as an attribute on the channel, and the panel's
// state is a dictionary the main window saves with its own.
#pragma once

#include "apps/Astrel/ManagerWorkbenchController.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "shell/TextSearchField.h"
#include "guikit/ZUVSegmentedControl.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class ZUVOutlineView;
class ZUVSlider;

class ManagerWBInterfaceController : public QObject,
                                     public ZUVSegmentedControlDelegate,
                                     public TextSearchFieldDelegate,
                                     public PlayoutListNavigation {
    Q_OBJECT
  public:
    static constexpr int64_t kDockTag = 1009, kShowAllColumnsTag = 2030, kHideAllColumnsTag = 2031,
                             kMetadataColumnsTag = 2032;
    static constexpr double kFolderListWidth = 150, kExternalBottom = 34;

    ManagerWBInterfaceController(ZUVProjectClient::Ptr project, ManagerWorkbenchActions *actions,
                                 QWidget *mainContent);
    ~ManagerWBInterfaceController() override;

    QWidget *parentView() const { return parentView_; }
    WorkbenchOutlineView *workbenchOutlineView() const { return outline_; }
    ManagerWorkbenchController *workbenchController() const { return controller_; }
    ManagerWorkbenchGridView *workbenchGridView() const { return grid_; }
    ManagerWorkbenchGridScrollView *workbenchGridViewParent() const { return gridScroll_; }
    ZUVOutlineView *folderOutlineView() const { return folders_; }
    ManagerFolderController *folderController() const { return folderController_; }
    ZUVSegmentedControl *workbenchViewButtons() const { return viewButtons_; }
    ZUVSegmentedControl *externalWorkbenchViewButtons() const { return externalViewButtons_; }
    ZUVSegmentedControl *workbenchFolderButtons() const { return folderButtons_; }
    ZUVSlider *workbenchSlider() const { return slider_; }
    ZUVSlider *externalWorkbenchSlider() const { return externalSlider_; }
    QWidget *externalWorkbench() const { return external_; }
    QMenu *columnsMenu() const { return columnsMenu_; }
    QAction *dockAction() const { return dockAction_; }
    QAction *itemWithTag(int64_t tag) const;

    // Lays the panel out in the rect of the window it is in.
    void setFrame(const QRectF &rect, QWidget *window);
    void resizeExternalWorkbench();
    void workbenchDocked(bool docked);
    bool docked() const;
    void setDocked(bool docked);
    void dockWorkbench() { setDocked(!docked()); }

    unsigned mode() const { return mode_; }
    void setMode(unsigned mode, QObject *sender);
    void verifyFocusNodeMode(const ZUVProjectNode::Ptr &node);
    void zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *clickedSegment, uint64_t withIndex,
                             bool buttonDown) override;
    Q_INVOKABLE void zoomWorkbench(QObject *sender);

    // PlayoutListNavigation: a single selected play moves to its sibling.
    void selectUp() override;
    void selectDown() override;

    void showMetadata(bool show);
    void setWorkbenchColumn(QAction *item, bool state);
    void toggleWorkbenchColumn(QAction *item);
    // A column identifier's menu tag and saved number (its base-36 value).
    static int64_t tagForIdentifier(char identifier);
    static int numberForIdentifier(char identifier);

    zuv::Value::Dictionary saveState() const;
    void restoreState(const zuv::Value::Dictionary &state);

    void searchFieldSetSearch(TextSearchField &field, const std::optional<QString> &search) override;
    void searchFieldDidEnter(TextSearchField &field) override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    ZUVSegmentedControl *makeSegments(QWidget *parent, const QStringList &titles);
    void selectSibling(bool next);

    ZUVProjectClient::Ptr project_;
    ManagerWorkbenchActions *actions_;
    QPointer<QWidget> mainContent_;
    QPointer<QWidget> parentView_, external_;
    ManagerWorkbenchController *controller_ = nullptr;
    ManagerFolderController *folderController_ = nullptr;
    WorkbenchOutlineView *outline_ = nullptr;
    ZUVOutlineView *folders_ = nullptr;
    ManagerWorkbenchGridView *grid_ = nullptr;
    ManagerWorkbenchGridScrollView *gridScroll_ = nullptr;
    ZUVSegmentedControl *viewButtons_ = nullptr, *externalViewButtons_ = nullptr, *folderButtons_ = nullptr,
                        *externalFolderButtons_ = nullptr;
    ZUVSlider *slider_ = nullptr, *externalSlider_ = nullptr;
    QLabel *itemsLabel_ = nullptr;
    QMenu *columnsMenu_ = nullptr;
    QAction *dockAction_ = nullptr;
    unsigned mode_ = 0;
    bool closing_ = false;
};
