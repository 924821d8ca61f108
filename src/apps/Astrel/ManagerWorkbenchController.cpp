/*
 * Feeds two linked views from the project client: the workbench outline lists the children of the
 * focus node, and the folder list shows the children of the live container's contents. Selecting
 * one folder row sets the focus node, and focus changes come back as project events that make both
 * lists refresh. Drops are turned into nodes or container paths here, while loading is left to the
 * actions interface, whose pointer may be null. The folder list keeps no nodes of its own and
 * looks each row up in the node tree. The last part forwards the actions to the window and its key
 * responder.
 */
#include "apps/Astrel/ManagerWorkbenchController.h"

#include "apps/Astrel/ManagerWindowController.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectRTContainer.h"
#include "platform/base/ZUVPropertyList.h"

#include <QAbstractItemView>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>

// Each modifier is tested on its own, so combinations add up: Ctrl+Shift gives
// kPlayoutModifierCommand | kPlayoutModifierShift. Modifiers without a bit here, such as the
// keypad one, are dropped.
uint32_t playoutModifierFlags(Qt::KeyboardModifiers modifiers) {
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= kPlayoutModifierShift;
    if (modifiers & Qt::AltModifier) flags |= kPlayoutModifierOption;
    if (modifiers & Qt::MetaModifier) flags |= kPlayoutModifierControl;
    if (modifiers & Qt::ControlModifier) flags |= kPlayoutModifierCommand;
    return flags;
}

// Gives an empty list when the data does not parse or its root is not an array, so callers need no
// error path. Array entries that are not strings are skipped and the order of the others is kept.
std::vector<std::string> libraryContainerPaths(const QMimeData &data) {
    std::vector<std::string> paths;
    const auto list = zuv::parsePropertyList(data.data(WorkbenchController::LibraryContainerPasteboardType).toStdString());
    if (list && list->array())
        for (const zuv::Value &path : *list->array())
            if (path.isString()) paths.push_back(path.toString());
    return paths;
}

namespace {

// Both tests are needed, because a container may be of another class. Null gives false, so callers
// can pass the node of an empty item.
bool isLiveContainer(const ZUVProjectNode *node) {
    return node && node->type() == ZUVProjectNodeTypeContainer && node->classType() == ZUVProjectNodeClassRTContainer;
}

// A missing attribute counts as false, the same as one that is set to false.
bool boolAttribute(const ZUVProjectNode &node, const char *key) {
    const ZUVProjectAttribute::Ptr value = node.attributeForKey(key);
    return value && value->boolValue();
}

// The target rectangle is larger than the image on purpose: drawWorkbenchIcon() insets it by 5 on
// every side, so (-4, -4, 26, 26) leaves a 16 by 16 glyph at (1, 1) inside the 18 by 18 image.
QImage iconImage(char kind, const QColor &colour) {
    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawWorkbenchIcon(painter, QRectF(-4, -4, 26, 26), kind, colour);
    return image;
}

} // namespace

// ---- the workbench outline's controller -----------------------------------------------------------------

ManagerWorkbenchController::ManagerWorkbenchController(ZUVProjectClient::Ptr project, ManagerWorkbenchActions *actions,
                                                       QObject *parent)
    : WorkbenchController(std::move(project), parent), actions_(actions) {}

// The base set-up runs first, so the two event keys are appended to the attribute list as the base
// leaves it and the flag below has the last word.
void ManagerWorkbenchController::awakeFromNib() {
    WorkbenchController::awakeFromNib();
    interestingAttributes_.push_back(zuvNodeStartEventKey);
    interestingAttributes_.push_back(zuvNodeEndEventKey);
    setDraggedItemsStartTime_ = false;
}

// An empty item stands for the outline's root, which is the focus node. A gap has no children, and
// a negative index gives an empty item instead of wrapping to a huge size_t.
WorkbenchItem ManagerWorkbenchController::childOfItem(int index, const WorkbenchItem &item) const {
    const ZUVProjectNode::Ptr parent = !item ? project()->focusNode() : item.gap ? nullptr : item.node;
    if (!parent || parent->type() != ZUVProjectNodeTypeContainer || index < 0) return {};
    return {parent->childNode(size_t(index)), nullptr};
}

// Below the root only live containers report children. This must agree with isItemExpandable(), or
// a row would offer to open with nothing in it, or hide children it counts.
int ManagerWorkbenchController::numberOfChildrenOfItem(const WorkbenchItem &item) const {
    if (!item) return project()->focusNode() ? int(project()->focusNode()->childNodeCount()) : 0;
    return isLiveContainer(item.node.get()) ? int(item.node->childNodeCount()) : 0;
}

bool ManagerWorkbenchController::isItemExpandable(const WorkbenchItem &item) const {
    return isLiveContainer(item.node.get());
}

// The lock comes before any live status, so a locked item shows the lock even while it is queued
// or playing. Without a live container an item counts as not scheduled, and then only a selected
// one gets a picture, the empty ring. The node must not be null; cellData() has tested it before
// calling.
QImage ManagerWorkbenchController::statusIcon(const ZUVProjectNode::Ptr &node, bool selected) const {
    if (node->isLocked()) return iconImage('k', text3_);
    const auto &live = project()->realTimeContainer();
    switch (live ? live->statusForNode(*node) : ZUVLiveNodeStatusNotScheduled) {
    case ZUVLiveNodeStatusNotScheduled: return selected ? iconImage('l', text1_) : QImage();
    case ZUVLiveNodeStatusQueued: return iconImage('r', text1_);
    case ZUVLiveNodeStatusNext:
    case ZUVLiveNodeStatusPaused: return iconImage('p', text1_);
    case ZUVLiveNodeStatusPlaying: return iconImage('n', onAirText_);
    case ZUVLiveNodeStatusStopFrame: return iconImage('p', gapUnderText_);
    default: return {};
    }
}

// Answers by role first and column second: the font holds for every column, the picture only for
// '6', the background only for 'B', and the text colour for every column but '6'. An invalid
// QVariant leaves the view at its default.
QVariant ManagerWorkbenchController::cellData(const std::string &identifier, const WorkbenchItem &item, int role) const {
    if (item.gap || !item.node) return {};
    const ZUVProjectNode &node = *item.node;
    if (role == Qt::FontRole) return boolAttribute(node, zuvNodeGrowingKey) ? italicFont_ : defaultFont_;
    if (identifier == "6" && role == Qt::DecorationRole) {
        const bool selected = std::find(project()->inspectedNodes().begin(), project()->inspectedNodes().end(),
                                        item.node) != project()->inspectedNodes().end();
        const QImage icon = statusIcon(item.node, selected);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    if (identifier == "B" && role == Qt::BackgroundRole) {
        const ZUVProjectAttribute::Ptr colour = node.attributeForKey(zuvNodeColorKey);
        // The attribute may be absent or hold something that is not a colour; both leave the
        // background unset.
        if (const auto c = colour ? colour->colorValue() : std::nullopt)
            return QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha));
        return {};
    }
    if (role != Qt::ForegroundRole || identifier == "6") return {};
    // The warning colours apply to movies only, told by the node type together with the text that
    // column '7' shows. Changing that column's wording would switch the warnings off.
    const bool movie = node.type() == ZUVProjectNodeTypePlay && stringValue("7", item) == "Movie";
    std::optional<QColor> mark;
    if (movie && identifier == "G") mark = codecColourForNode(node);
    if (movie && identifier == "H") mark = aspectRatioColourForNode(node);
    if (movie && identifier == "I") mark = frameRateColourForNode(node);
    // A warning wins over the grey of a locked item, so a locked movie with a codec mark still
    // shows the mark in column 'G'. The other columns of that row stay grey.
    return mark ? *mark : node.isLocked() ? text3_ : text1_;
}

std::optional<std::string> ManagerWorkbenchController::dropTrackIdentifier() {
    return actions_ ? actions_->dropTrackIdentifier() : std::nullopt;
}

// Null means that nothing may be dropped here: a gap, an item that is no container, or a container
// whose lock attribute is set. An empty item resolves to the focus node, as in childOfItem().
ZUVProjectNode::Ptr ManagerWorkbenchController::droppingContainerFromItem(const WorkbenchItem &item) const {
    ZUVProjectNode::Ptr container = !item ? project()->focusNode() : item.gap ? nullptr : item.node;
    if (!container || container->type() != ZUVProjectNodeTypeContainer) return nullptr;
    return boolAttribute(*container, zuvNodeContainerLockedKey) ? nullptr : container;
}

void ManagerWorkbenchController::setParentInsertBefore(ZUVProjectNode::Ptr &parent, ZUVProjectNode::Ptr &before,
                                                       const ZUVProjectNode::Ptr &node,
                                                       const ZUVProjectNode::Ptr &container, int index,
                                                       ZUVProjectAttributeReader *reader,
                                                       ZUVProjectClient::NodeList *nodes) {
    // The node is made ready for live use only when the caller also passes a list, as the
    // preparation is handed that list to work with.
    if (node && nodes) node->prepareForLiveFromReader(reader, false, ZUVProjectNode::kDefaultNextActionOfKind, nodes);
    parent = container;
    // A negative index stands for a drop on the container itself and leaves `before` null. Index 2
    // names the container's third child as the node to insert in front of.
    before = container && index >= 0 ? container->childNode(size_t(index)) : nullptr;
}

void ManagerWorkbenchController::nodesFromFiles(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &,
                                                const ZUVProjectNode::Ptr &, int, ZUVProjectClient::NodeList &nodes) {
    // The target container and position play no part in reading the files; without actions the
    // caller's list stays as it was.
    if (actions_) actions_->addNodesFromArray(paths, nodes);
}

bool ManagerWorkbenchController::acceptDrop(const QMimeData &data, const WorkbenchItem &item, int childIndex) {
    // Only library containers are handled here, because the window has to load them from their
    // paths. Every other kind of drag goes through the base class, which can call back into the
    // overrides above.
    if (!data.hasFormat(LibraryContainerPasteboardType)) return WorkbenchController::acceptDrop(data, item, childIndex);
    const ZUVProjectNode::Ptr container = droppingContainerFromItem(item);
    if (!container || !actions_) return false;
    actions_->addContainersFromArray(libraryContainerPaths(data), container,
                                     childIndex < 0 ? nullptr : container->childNode(size_t(childIndex)));
    return true;
}

void ManagerWorkbenchController::doubleClickedNode(const ZUVProjectNode::Ptr &node) {
    if (actions_) actions_->doubleClickedNode(node);
}

bool ManagerWorkbenchController::mouseDownOnColumn(const std::string &identifier, const WorkbenchItem &item,
                                                   Qt::KeyboardModifiers modifiers) {
    // Only a press on the status picture of a row with a node is passed on. The result is the key
    // responder's answer, and false for every other press.
    if (identifier != "6" || !item.node || !actions_) return false;
    return actions_->clickedMultiSelectionNode(item.node, modifiers);
}

void ManagerWorkbenchController::showInsertPastAlert() {
    if (actions_) actions_->showInsertPastAlert();
}

QMenu *ManagerWorkbenchController::contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) {
    return actions_ ? actions_->contextMenuForPath(path, node) : nullptr;
}

void ManagerWorkbenchController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    // The root's children are those of the focus node, so a new focus node replaces the whole
    // list. The visible nodes are updated before the base class handles the event.
    if (event.type() == ZUVProjectEventFocusNodeChanged) updateVisibleNodes();
    WorkbenchController::zuvProjectEventOccured(event);
}

// ---- the folder list ----------------------------------------------------------------------------------------

class ManagerFolderController::Observer : public ZUVProjectEventObserver {
  public:
    explicit Observer(ManagerFolderController *controller) : controller_(controller) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (controller_) controller_->zuvProjectEventOccured(event);
    }
    // Becomes null when the controller is destroyed, so an event that still reaches the observer
    // afterwards is dropped.
    QPointer<ManagerFolderController> controller_;
};

ManagerFolderController::ManagerFolderController(ZUVProjectClient::Ptr project, ManagerWorkbenchActions *actions,
                                                 QObject *parent)
    : QAbstractItemModel(parent), project_(std::move(project)), actions_(actions),
      observer_(std::make_shared<Observer>(this)) {
    // Registered once all members are set, because an event may call into the controller from then
    // on and reads project_ and actions_.
    ZUVProjectEvent::registerForEvents(observer_, kEventCategories);
}

ManagerFolderController::~ManagerFolderController() {
    // The registration is found by the observer's address, so this has to happen while observer_
    // still holds the object.
    ZUVProjectEvent::deregisterForEvents(observer_.get());
}

// Expects a view that is not null. The view is held through a QPointer and stays owned by its
// creator, so the other methods test it before use.
void ManagerFolderController::setOutlineView(QAbstractItemView *view) {
    outlineView_ = view;
    // Has to come before the connection below: setModel() gives the view a new selection model,
    // and a connection to the earlier one would never fire for this list.
    view->setModel(this);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DropOnly);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { outlineViewSelectionDidChange(); });
    // Needed besides the selection signal, which stays silent when the clicked row is already
    // selected and does not tell the column.
    QObject::connect(view, &QAbstractItemView::clicked, this,
                     [this](const QModelIndex &index) { clickedItem(index.row(), index.column()); });
}

ZUVProjectNode::Ptr ManagerFolderController::contents() const {
    const auto &live = project_->realTimeContainer();
    return live ? live->contentsContainer() : nullptr;
}

ZUVProjectNode::Ptr ManagerFolderController::itemForRow(int row) const {
    const ZUVProjectNode::Ptr folder = contents();
    return folder && row >= 0 ? folder->childNode(size_t(row)) : nullptr;
}

// Only direct children of the folder have a row. The parent is compared first, so an item inside a
// playlist gives -1 instead of being looked up in the wrong container.
int ManagerFolderController::rowForNode(const ZUVProjectNode::Ptr &node) const {
    const ZUVProjectNode::Ptr folder = contents();
    if (!folder || !node || node->parent() != folder.get()) return -1;
    return int(folder->indexOfChildNode(*node));
}

// The lock is tested first, so a locked live folder shows the lock and not the triangle.
QImage ManagerFolderController::iconForNode(const ZUVProjectNode &node) const {
    const QColor colour = ZUVGUIResources::sharedResources().colorWithName("Text1");
    if (node.type() == ZUVProjectNodeTypeContainer && boolAttribute(node, zuvNodeContainerLockedKey))
        return iconImage('k', colour);
    if (node.type() == ZUVProjectNodeTypeContainer && boolAttribute(node, zuvNodeLiveFolderTypeKey))
        return iconImage('p', colour);
    return {};
}

void ManagerFolderController::outlineViewSelectionDidChange() {
    // reload() and the event handler set selecting_ while they change the selection themselves.
    // Without this test their change would be taken for the operator's and would set the focus
    // node again.
    if (selecting_ || !outlineView_) return;
    // Qt counts a row here only when all its columns are selected, which is why the selections
    // made in code use the Rows flag.
    const QModelIndexList rows = outlineView_->selectionModel()->selectedRows(0);
    if (rows.size() == 1) {
        const ZUVProjectNode::Ptr item = itemForRow(rows.front().row());
        project_->setFocusNode(item);
        project_->setInspectedNodes(item ? ZUVProjectClient::NodeList{item} : ZUVProjectClient::NodeList{});
    } else {
        // With no row or several rows selected there is no single playlist to show, so the focus
        // and the inspection are both cleared.
        project_->setFocusNode(nullptr);
        project_->setInspectedNodes({});
    }
}

void ManagerFolderController::clickedItem(int row, int column) {
    const ZUVProjectNode::Ptr item = itemForRow(row);
    if (!item) return;
    // The return comes even without actions, so a click on a live folder's icon never falls
    // through to the focus change below.
    if (column == 1 && boolAttribute(*item, zuvNodeLiveFolderTypeKey)) {
        if (actions_) actions_->loadFolder(item);
        return;
    }
    project_->setFocusNode(item);
    project_->setInspectedNodes({item});
}

// Expects the row the drag was dropped on, whose node becomes the target container. The kinds are
// tried in order, so a drag that carries both URLs and another format is treated as files.
// Containers from the library return early because the window inserts them itself; the other two
// kinds collect nodes for the shared insert at the end.
bool ManagerFolderController::acceptDrop(const QMimeData &data, int row) {
    const ZUVProjectNode::Ptr folder = itemForRow(row);
    if (!folder || !actions_) return false;
    ZUVProjectClient::NodeList nodes;
    if (data.hasUrls()) {
        std::vector<std::string> files;
        for (const QUrl &url : data.urls())
            if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
        actions_->addNodesFromArray(files, nodes);
    } else if (data.hasFormat(WorkbenchController::PasteboardType)) {
        auto *outline = workbench_ ? workbench_->outlineView() : nullptr;
        // The drag carries row numbers, not nodes, so they are resolved against what the workbench
        // outline shows at the time of the drop. Containers and rows without a node are left out:
        // rows 3 and 4 with a container in row 4 give one node.
        for (int dragged : WorkbenchController::rowsFromPasteboardData(data.data(WorkbenchController::PasteboardType))) {
            const WorkbenchItem item = outline ? workbench_->itemForIndex(outline->indexForRow(dragged)) : WorkbenchItem{};
            if (item.node && item.node->type() != ZUVProjectNodeTypeContainer) nodes.push_back(item.node);
        }
    } else if (data.hasFormat(WorkbenchController::LibraryContainerPasteboardType)) {
        actions_->addContainersFromArray(libraryContainerPaths(data), folder, nullptr);
        return true;
    } else {
        return false;
    }
    project_->requestInsertNodes(nodes, folder, nullptr, true, false);
    return true;
}

void ManagerFolderController::reload() {
    // Stays set across both the reset and the new selection, so neither reaches the project as a
    // choice by the operator.
    selecting_ = true;
    beginResetModel();
    endResetModel();
    if (outlineView_ && project_->focusNode()) {
        // The model reset has cleared the view's selection, so the focus node's row is selected
        // again. A focus node outside this folder gives -1 and leaves nothing selected.
        const int row = rowForNode(project_->focusNode());
        if (row >= 0) outlineView_->selectionModel()->select(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    selecting_ = false;
}

void ManagerFolderController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    case ZUVProjectEventFocusNodeChanged: {
        int row = rowForNode(event.node());
        if (row < 0) {
            reload();
            row = rowForNode(event.node());
        }
        if (!outlineView_ || row < 0) break;
        const QModelIndexList selected = outlineView_->selectionModel()->selectedRows(0);
        // The row is often selected already, because the operator's own choice in this list caused
        // the event. Leaving it alone avoids a needless second selection.
        if (selected.size() == 1 && selected.front().row() == row) break;
        selecting_ = true;
        outlineView_->selectionModel()->select(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selecting_ = false;
        break;
    }
    case ZUVProjectEventNodeInserted:
        // When the live container itself arrives, its first playlist gets the focus, if there is
        // one. This comes before reload(), which then selects that playlist's row.
        if (event.node() && event.node() == project_->realTimeContainer() && contents() && contents()->firstChildNode())
            project_->setFocusNode(contents()->firstChildNode());
        reload();
        break;
    case ZUVProjectEventInspectedNodesChanged:
    case ZUVProjectEventNodeDeleted:
    case ZUVProjectEventNodeUpdated:
    case ZUVProjectEventMultiNodeInsertingEnds: reload(); break;
    case ZUVProjectEventAttributeChanged: {
        const std::string key = event.string().value_or("");
        // Name, folder type and lock are what a row's text and icon are made from. Other attribute
        // changes skip the reset.
        if (key == zuvNodeNameKey || key == zuvNodeLiveFolderTypeKey || key == zuvNodeContainerLockedKey) reload();
        break;
    }
    default: break;
    }
}

// The list is flat, so a valid parent has no children. The index carries only row and column, and
// the node is fetched by itemForRow() on each use, so no index holds a pointer to a deleted node.
QModelIndex ManagerFolderController::index(int row, int column, const QModelIndex &parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column > 1) return {};
    return createIndex(row, column);
}

int ManagerFolderController::rowCount(const QModelIndex &parent) const {
    const ZUVProjectNode::Ptr folder = contents();
    return parent.isValid() || !folder ? 0 : int(folder->childNodeCount());
}

QVariant ManagerFolderController::data(const QModelIndex &index, int role) const {
    // An invalid index has row -1, for which itemForRow() gives null.
    const ZUVProjectNode::Ptr item = itemForRow(index.row());
    if (!item) return {};
    if (index.column() == 0 && role == Qt::DisplayRole) return QString::fromStdString(item->name().value_or(""));
    if (index.column() == 1 && role == Qt::DecorationRole) {
        const QImage icon = iconForNode(*item);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return {};
}

Qt::ItemFlags ManagerFolderController::flags(const QModelIndex &index) const {
    // Drops are enabled on rows only; the empty area below them has no flags, as a drop needs a
    // playlist to go into.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled : Qt::NoItemFlags;
}

QStringList ManagerFolderController::mimeTypes() const {
    return {WorkbenchController::FileNamesPasteboardType, WorkbenchController::PasteboardType,
            WorkbenchController::LibraryContainerPasteboardType};
}

bool ManagerFolderController::canDropMimeData(const QMimeData *, Qt::DropAction, int row, int,
                                              const QModelIndex &parent) const {
    // Qt reports a drop onto an item as row -1 with that item as the parent, and a drop between
    // items as a row of 0 or more. Dropping on the third playlist thus arrives as row -1 with
    // parent.row() 2.
    return row < 0 && parent.isValid();
}

bool ManagerFolderController::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                           const QModelIndex &parent) {
    // The position test is made again because it protects parent.row(), which acceptDrop() takes
    // as the target row.
    return data && row < 0 && parent.isValid() && acceptDrop(*data, parent.row());
}

// ---- the main window's side --------------------------------------------------------------------------------

bool ManagerWindowWorkbenchActions::clickedMultiSelectionNode(const ZUVProjectNode::Ptr &node,
                                                              Qt::KeyboardModifiers modifiers) {
    // The window may have no key responder yet or any more; the click then counts as not handled.
    // The keyboard state is translated because the responder has its own modifier bits.
    PlayoutKeyResponder *keys = window_.keysResponder();
    return keys && keys->clickedMultiSelectionNode(node, playoutModifierFlags(modifiers));
}

void ManagerWindowWorkbenchActions::loadFolder(const ZUVProjectNode::Ptr &folder) {
    if (PlayoutKeyResponder *keys = window_.keysResponder()) keys->loadFolder(folder);
}

void ManagerWindowWorkbenchActions::doubleClickedNode(const ZUVProjectNode::Ptr &node) {
    window_.doubleClickedNode(node);
}

void ManagerWindowWorkbenchActions::addContainersFromArray(const std::vector<std::string> &paths,
                                                           const ZUVProjectNode::Ptr &parent,
                                                           const ZUVProjectNode::Ptr &before) {
    window_.addContainersFromArray(paths, parent, before);
}

void ManagerWindowWorkbenchActions::addNodesFromArray(const std::vector<std::string> &paths,
                                                      ZUVProjectClient::NodeList &nodes) {
    window_.addNodesFromArray(paths, nodes);
}

std::optional<std::string> ManagerWindowWorkbenchActions::dropTrackIdentifier() {
    return window_.dropTrackIdentifier();
}

QMenu *ManagerWindowWorkbenchActions::contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) {
    return window_.contextMenuForPath(path, node);
}

void ManagerWindowWorkbenchActions::showInsertPastAlert() {
    ManagerWindowController::showInsertPastAlert();
}

void ManagerWindowWorkbenchActions::newFolder() {
    window_.newFolder();
}

void ManagerWindowWorkbenchActions::resizeComponents() {
    window_.resizeComponents();
}
