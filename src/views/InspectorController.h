// InspectorController: the operator's inspector panel. Three pages, chosen
// with a tab bar: the schedule nodes selected in the timeline or workbench
// (page 0), the infinite graphics on the channel's tracks (page 1) and the
// workflows attached to this workstation (page 2). Each page is a column of
// titled groups of InspectorItem rows. Schedule changes go to the channel
// through the project client and come back as attribute events, which update
// the rows; infinite graphics and workflows are changed here as well. Main
// thread only.
#pragma once

#include "views/InspectorItem.h"
#include "guikit/ZUVButton.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectWorkflow.h"
#include "guikit/ZUVTabView.h"
#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class PlayoutPreviewView;
class ZUVInspectorGroup;
class ZUVInspectorView;
class ZUVProjectClient;
class ZUVTitleView;

namespace zuv {
class UserDefaults;
}

// What the inspector asks of the main window; every message optional.
class ZUV_EXPORT InspectorWindow {
  public:
    virtual ~InspectorWindow();
    virtual void savePlaylistAs(const ZUVProjectNode::Ptr &) {}
    virtual void showCustomInterfaceForNode(const ZUVProjectNode::Ptr &) {}
    // The workflow project to add, or empty when the operator cancels.
    virtual std::string chooseWorkflowProject();
};

class ZUV_EXPORT InspectorController : public QObject,
                                       public ZUVProjectEventObserver,
                                       public ZUVTabViewDelegate,
                                       public InspectorItemDelegate {
    Q_OBJECT
  public:
    using NodeList = std::vector<ZUVProjectNode::Ptr>;
    enum Mode { ScheduleNodes = 0, InfiniteGraphics = 1, Workflows = 2 };

    explicit InspectorController(QObject *parent = nullptr);
    ~InspectorController() override;

    // The views (not owned) and the window's project client; before awakeFromNib.
    void setViews(ZUVInspectorView *inspectorView, ZUVTitleView *titleView, ZUVButton *statusButton,
                  ZUVTabView *tabView);
    void setProjectClient(ZUVProjectClient *project) { project_ = project; }
    // The local preview: it takes the tense and gives the split point; without one splitting is refused.
    void setPreviewView(PlayoutPreviewView *preview);
    void setResources(const ZUVGUIResources *resources) { resources_ = resources; }
    void setWindow(InspectorWindow *window) { window_ = window; }
    // Where the attached workflows are kept ("inspectorState").
    void setUserDefaults(zuv::UserDefaults *defaults) { defaults_ = defaults; }

    // Registers for the project events and restores the workflows.
    void awakeFromNib();
    // Stores the workflows; the main window calls it when the application ends.
    void saveState();

    void updatedInspectedNodes();
    void setTense();
    void setStatusButtonEnabled(bool enabled);
    InspectorItem *itemForAttributeWithKey(std::string_view key) const;
    // Adds a workflow project, starts its daemon and shows it on page 2; false when it cannot be read.
    bool addWorkflowProject(const std::string &path);

    int tense() const { return tense_; }
    int mode() const { return mode_; }
    const std::vector<std::unique_ptr<InspectorItem>> &items() const { return items_; }
    const NodeList &scheduleNodes() const { return scheduleNodes_; }
    const std::vector<ZUVProjectWorkflow::Ptr> &workflowNodes() const { return workflowNodes_; }
    const NodeList &infiniteGraphicNodes() const { return infiniteGraphicNodes_; }
    QString title() const { return title_; }
    ZUVButton *shufflePlaylistButton() const { return shufflePlaylistButton_; }
    bool buttonsEnabled() const { return buttonsEnabled_; }

    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;
    void tabView(ZUVTabView *tabView, ZUVTabButton *selectedTabButton) override;
    void inspectorItem(InspectorItem *item, const ZUVProjectAttribute &changed, const NodeList &nodes,
                       bool isContinuous) override;

  public slots:
    void statusButtonAction(QObject *sender = nullptr);
    void shufflePlaylist(QObject *sender = nullptr);
    void addSyncPoint(QObject *sender = nullptr);
    void removeSyncPoint(QObject *sender = nullptr);
    void saveMetadata(QObject *sender = nullptr);
    void openCustomInterface(QObject *sender = nullptr);

  private:
    void addGroup(ZUVInspectorGroup *&group, const QString &name);
    InspectorItem *addAttributeKey(const std::string &key, const ZUVProjectAttribute::Ptr &attribute,
                                   ZUVInspectorGroup *&group, const QString &name, const NodeList &nodes);
    void addAttributeKey(const std::string &key, ZUVInspectorGroup *&group, const QString &name,
                         bool multiSelectAllowed);
    ZUVButton *addButtonRow(ZUVInspectorGroup *&group, const QString &groupName, const QString &label,
                            const QString &buttonLabel, const char *action);
    void updatedScheduleNodes(ZUVInspectorGroup *&group, bool &statusButtonEnabled, QString &title);
    void updatedInfiniteGraphicNodes(ZUVInspectorGroup *&group, bool &statusButtonEnabled, QString &title);
    void updatedWorkflowNodes(ZUVInspectorGroup *&group, bool &statusButtonEnabled, QString &title);
    void addInfiniteLayerControls(ZUVInspectorGroup *&group);
    // The attribute rows of one node with flags & mask == value, sorted by category.
    std::vector<std::pair<std::string, ZUVProjectAttribute::Ptr>>
    sortedAttributes(const ZUVProjectNode &node, uint32_t mask, uint32_t value) const;
    void rebuildInfiniteGraphics();
    void selectTab(int tag);
    ZUVProjectNode::Ptr singleNode() const;
    bool isInspected(const ZUVProjectNode::Ptr &node) const;
    // Starts the suite's daemon for the workflow's project; once it runs, the
    // workflow reads its ports from it (readPorts) or sends it those it keeps.
    void startWorkflow(const ZUVProjectWorkflow::Ptr &workflow, bool readPorts);
    void revertAllInputPorts(const ZUVProjectNode::Ptr &node);

    QPointer<ZUVInspectorView> inspectorView_;
    QPointer<ZUVTitleView> titleView_;
    QPointer<ZUVButton> statusButton_;
    QPointer<ZUVTabView> tabView_;
    QPointer<ZUVButton> shufflePlaylistButton_;
    QPointer<PlayoutPreviewView> previewView_;
    ZUVProjectClient *project_ = nullptr;
    const ZUVGUIResources *resources_ = nullptr;
    InspectorWindow *window_ = nullptr;
    zuv::UserDefaults *defaults_ = nullptr;
    std::shared_ptr<ZUVProjectEventObserver> registration_;
    // Blocks handed to the main thread by the daemons' clients run only while it is set.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    NodeList scheduleNodes_;
    NodeList infiniteGraphicNodes_;
    std::vector<ZUVProjectWorkflow::Ptr> workflowNodes_;
    std::vector<std::unique_ptr<InspectorItem>> items_;
    QString title_ = QStringLiteral("Inspector");
    int tense_ = 1;
    int mode_ = ScheduleNodes;
    bool updateTense_ = false;
    bool updateItems_ = false;
    bool statusButtonEnabled_ = false;
    bool buttonsEnabled_ = true;
};
