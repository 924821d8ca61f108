// The operator's workbench lists the items of one playlist at a time.
// ManagerFolderController feeds the folder list: the live container's
// playlists (live folders); selecting one makes it the project client's
// focus node, whose items ManagerWorkbenchController lists in the workbench
// outline with live status icons, colour labels and warning colours.
#pragma once

#include "apps/Astrel/ManagerWorkbenchGridView.h"
#include "views/WorkbenchController.h"

#include <QAbstractItemModel>
#include <QImage>

class ManagerWorkbenchController : public WorkbenchController {
    Q_OBJECT
  public:
    ManagerWorkbenchController(ZUVProjectClient::Ptr project, ManagerWorkbenchActions *actions,
                               QObject *parent = nullptr);
    void awakeFromNib() override;

    WorkbenchItem childOfItem(int index, const WorkbenchItem &item) const override;
    int numberOfChildrenOfItem(const WorkbenchItem &item) const override;
    bool isItemExpandable(const WorkbenchItem &item) const override;
    QVariant cellData(const std::string &identifier, const WorkbenchItem &item, int role) const override;
    // The status picture of column '6' (null for none).
    QImage statusIcon(const ZUVProjectNode::Ptr &node, bool selected) const;
    std::optional<std::string> dropTrackIdentifier() override;
    ZUVProjectNode::Ptr droppingContainerFromItem(const WorkbenchItem &item) const override;
    void setParentInsertBefore(ZUVProjectNode::Ptr &parent, ZUVProjectNode::Ptr &before, const ZUVProjectNode::Ptr &node,
                               const ZUVProjectNode::Ptr &container, int index, ZUVProjectAttributeReader *reader,
                               ZUVProjectClient::NodeList *nodes) override;
    void nodesFromFiles(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &container,
                        const ZUVProjectNode::Ptr &before, int index, ZUVProjectClient::NodeList &nodes) override;
    bool acceptDrop(const QMimeData &data, const WorkbenchItem &item, int childIndex) override;
    void doubleClickedNode(const ZUVProjectNode::Ptr &node) override;
    bool mouseDownOnColumn(const std::string &identifier, const WorkbenchItem &item,
                           Qt::KeyboardModifiers modifiers) override;
    void showInsertPastAlert() override;
    QMenu *contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) override;
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

  private:
    ManagerWorkbenchActions *actions_;
};

// The folder list: one column "1" (name) and one "2" (icon).
class ManagerFolderController : public QAbstractItemModel {
    Q_OBJECT
  public:
    // Focus and inspection, node tree, attributes.
    static constexpr uint32_t kEventCategories = 49;
    ManagerFolderController(ZUVProjectClient::Ptr project, ManagerWorkbenchActions *actions, QObject *parent = nullptr);
    ~ManagerFolderController() override;
    void setOutlineView(QAbstractItemView *view);
    QAbstractItemView *outlineView() const { return outlineView_; }

    ZUVProjectNode::Ptr contents() const;
    ZUVProjectNode::Ptr itemForRow(int row) const;
    int rowForNode(const ZUVProjectNode::Ptr &node) const;
    // The folder's icon: locked, playlist or none.
    QImage iconForNode(const ZUVProjectNode &node) const;
    void outlineViewSelectionDidChange();
    // A click: in the column at index 1 on a live folder it loads the folder; otherwise it focuses the item.
    void clickedItem(int row, int column);
    bool acceptDrop(const QMimeData &data, int row);
    void zuvProjectEventOccured(const ZUVProjectEvent &event);
    void reload();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    // The workbench outline whose rows a workbench drag names.
    void setWorkbench(WorkbenchController *workbench) { workbench_ = workbench; }

  private:
    class Observer;
    ZUVProjectClient::Ptr project_;
    ManagerWorkbenchActions *actions_;
    std::shared_ptr<Observer> observer_;
    QPointer<QAbstractItemView> outlineView_;
    QPointer<WorkbenchController> workbench_;
    bool selecting_ = false;
};

// The main window's side of the workbench's views.
class ManagerWindowController;
class ManagerWindowWorkbenchActions : public ManagerWorkbenchActions {
  public:
    explicit ManagerWindowWorkbenchActions(ManagerWindowController &window) : window_(window) {}
    bool clickedMultiSelectionNode(const ZUVProjectNode::Ptr &node, Qt::KeyboardModifiers modifiers) override;
    void loadFolder(const ZUVProjectNode::Ptr &folder) override;
    void doubleClickedNode(const ZUVProjectNode::Ptr &node) override;
    void addContainersFromArray(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &parent,
                                const ZUVProjectNode::Ptr &before) override;
    void addNodesFromArray(const std::vector<std::string> &paths, ZUVProjectClient::NodeList &nodes) override;
    std::optional<std::string> dropTrackIdentifier() override;
    QMenu *contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) override;
    void showInsertPastAlert() override;
    void newFolder() override;
    void resizeComponents() override;

  private:
    ManagerWindowController &window_;
};

// The operator's key responder's modifier bits for the keyboard's modifiers (Command is Control here).
uint32_t playoutModifierFlags(Qt::KeyboardModifiers modifiers);
// The paths of a library drag's property list.
std::vector<std::string> libraryContainerPaths(const QMimeData &data);
