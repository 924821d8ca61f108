/*
 * Presents a project's nodes, and the gaps between them, as a tree model, and supplies the outline
 * widget that shows it. The model asks childOfItem and numberOfChildrenOfItem for rows, and
 * remembers each row it hands out in entries_, from which parents and items are looked up again.
 * Project events lead to a full reload, a repaint or a redraw of one row. Selection runs both ways
 * between the outline and the project's inspected nodes, and blockUpdate_ keeps one direction from
 * setting off the other. Drags carry visible row numbers, which are turned back into nodes at the
 * drop. The outline must be attached before row numbers mean anything, and awakeFromNib must run
 * before events arrive.
 */
#include "views/WorkbenchController.h"

#include "views/ProjectTimelineTracks.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "platform/base/ZUVPropertyList.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/gui/ZUVFileViewer.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVStringHelpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QHeaderView>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// A missing time becomes empty text, which data() turns into an empty cell.
std::string timeText(const ZUVProjectTimecode::Ptr &time) {
    return time ? time->description() : std::string();
}

std::string format(const char *pattern, long long value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// Returns null for a null node, another node type or a failed cast, so callers need a single test.
// The const is dropped because the class is also handed out by non-const pointer.
ZUVProjectPlay *asPlay(const ZUVProjectNode *node) {
    return node && node->type() == ZUVProjectNodeTypePlay
               ? dynamic_cast<ZUVProjectPlay *>(const_cast<ZUVProjectNode *>(node))
               : nullptr;
}

// Type 0 is the entry "Movie" in the kind table of stringValue.
bool isMovie(const ZUVProjectNode &node) {
    const ZUVProjectPlay *play = asPlay(&node);
    return play && play->resourceType() == 0;
}

// The number an attribute holds: the movie reader stores the format marks
// (aspect ratio, frame rate, field order) and the next action as indexes,
// sizes and counts as integers. None for an attribute of another type.
std::optional<int64_t> numberOf(const ZUVProjectAttribute::Ptr &value) {
    if (!value) return std::nullopt;
    if (value->type() == ZUVProjectAttributeTypeIndex) return int64_t(value->indexValue());
    if (value->type() == ZUVProjectAttributeTypeInteger) return value->integerValue();
    return std::nullopt;
}

// An empty part is found in any text, so updateSearch tests for an empty search before it calls
// this.
bool containsCaseInsensitive(const std::string &text, const std::string &part) {
    return zuv::lowercased(text).find(zuv::lowercased(part)) != std::string::npos;
}

} // namespace

// ---- the gap row ---------------------------------------------------------------------------------------

WorkbenchGap::Ptr WorkbenchGap::workbenchGapForContainer(ZUVProjectNode::Ptr container) {
    return std::make_shared<WorkbenchGap>(std::move(container));
}

// gapIsUnder returns the gap's length and writes the flag through its argument; here only the flag
// matters. A node that is no container counts as not under.
bool WorkbenchGap::gapUnder() const {
    const auto *container = dynamic_cast<const ZUVProjectContainer *>(container_.get());
    bool under = false;
    if (container) container->gapIsUnder(&under);
    return under;
}

std::string WorkbenchGap::attributeForColumn(char column) const {
    const auto *container = dynamic_cast<const ZUVProjectContainer *>(container_.get());
    // A gap has text in the duration column alone; the other columns of its row stay blank.
    if (column != '4' || !container) return {};
    bool under = false;
    return timeText(container->gapIsUnder(&under));
}

// ---- the controller -------------------------------------------------------------------------------------

class WorkbenchController::Observer : public ZUVProjectEventObserver {
  public:
    explicit Observer(WorkbenchController *controller) : controller_(controller) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (controller_) controller_->zuvProjectEventOccured(event);
    }
    // The guarded pointer becomes null when the controller is destroyed, and an event that still
    // reaches the observer then does nothing.
    QPointer<WorkbenchController> controller_;
};

WorkbenchController::WorkbenchController(ZUVProjectClient::Ptr project, QObject *parent)
    : QAbstractItemModel(parent), project_(std::move(project)) {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    containerFill_ = skin.colorWithName("ContainerFill");
    onAirText_ = skin.colorWithName("OnAirText");
    airedText_ = skin.colorWithName("AiredText");
    gapOverText_ = skin.colorWithName("GapOverText");
    gapUnderText_ = skin.colorWithName("GapUnderText");
    text1_ = skin.colorWithName("Text1");
    text3_ = skin.colorWithName("Text3");
    defaultFont_ = QApplication::font();
    italicFont_ = defaultFont_;
    italicFont_.setItalic(true);
    // Changes to these attributes repaint the outline; awakeFromNib adds the keys of editable
    // metadata fields. A new column that draws from another attribute needs its key here, or its
    // cells stay stale until something else repaints them.
    for (const char *key :
         {zuvNodeDurationKey, zuvNodeStartKey, zuvNodePausedKey, zuvNodeTextColorKey, zuvNodeNextActionKey,
          zuvNodeTrackKey, zuvNodeSyncPointKey, zuvNodeInvertFieldsKey, zuvNodeAspectRatioKey,
          zuvNode4to3in16to9ConversionKey, zuvNode4to3in4to3ConversionKey, zuvNode16to9in4to3ConversionKey,
          zuvNode16to9in16to9ConversionKey, zuvNodeFieldOrderKey, zuvNodeFrameRateKey, zuvNodePlayStatusKey,
          zuvNodeGrowingKey, zuvNodeNameKey, zuvNodeContainerLockedKey, zuvNodeColorKey})
        interestingAttributes_.push_back(key);
    // The standard columns: status, colour label, thumbnail, name, times, duration, kind and the technical marks.
    static const std::vector<Column> standard = {
        {"6", "", 22},      {"B", "", 16},         {"0", "", 40},           {"1", "Name", 200},
        {"2", "Start", 90}, {"3", "End", 90},      {"4", "Duration", 90},   {"5", "", 20},
        {"7", "Kind", 80},  {"8", "Next", 80},     {"9", "Track", 60},      {"A", "", 20},
        {"C", "G1", 30},    {"D", "G2", 30},       {"E", "G3", 30},         {"F", "G4", 30},
        {"G", "Codec", 60}, {"H", "Aspect", 50},   {"I", "Rate", 50},       {"J", "Size", 80},
        {"K", "Audio", 40}};
    // A one-character identifier selects a built-in case in stringValue or imageForColumn; a
    // longer one is taken as an attribute key. The characters are therefore fixed, while titles
    // and widths can change freely.
    columns_ = standard;
}

WorkbenchController::~WorkbenchController() {
    // The observer is null if awakeFromNib did not run, and then there is nothing to deregister.
    if (observer_) ZUVProjectEvent::deregisterForEvents(observer_.get());
}

void WorkbenchController::awakeFromNib() {
    // Registration happens once, but the metadata columns below are appended on each call, so one
    // call per controller is expected.
    if (!observer_) {
        observer_ = std::make_shared<Observer>(this);
        ZUVProjectEvent::registerForEvents(observer_, kEventCategories);
    }
    // The number of columns changes here, so the work is wrapped in a model reset and the
    // remembered rows are dropped with it.
    beginResetModel();
    for (const ZUVProjectMetadata::Ptr &field : project_->metadata()) {
        columns_.push_back({ZUVProjectMetadata::keyForLabel(field->label()), field->label(), std::max(0, field->width())});
        if (field->editable()) interestingAttributes_.push_back(ZUVProjectMetadata::keyForLabel(field->label()));
    }
    entries_.clear();
    endResetModel();
    // A size of zero or less leaves the application font. The row height follows the font: an
    // ascent of 11.6 and a descent of 3.1 round to 15, and 4 more make 19.
    if (const auto size = zuv::UserDefaults::standard().real("workbenchFontSize"); size > 0) {
        defaultFont_.setPointSizeF(size);
        italicFont_.setPointSizeF(size);
        if (outlineView_) {
            outlineView_->setFont(defaultFont_);
            const QFontMetricsF metrics(defaultFont_);
            outlineView_->setRowHeight(std::round(metrics.ascent() + metrics.descent()) + 4);
        }
    }
    updateVisibleNodes();
    showInfiniteTracks();
}

// ---- hooks -------------------------------------------------------------------------------------------------

WorkbenchItem WorkbenchController::childOfItem(int, const WorkbenchItem &) const {
    // On their own, this empty item and the zero count below give a model without rows.
    return {};
}

int WorkbenchController::numberOfChildrenOfItem(const WorkbenchItem &) const {
    return 0;
}

bool WorkbenchController::isItemExpandable(const WorkbenchItem &item) const {
    // A gap row does not open, even if its item also carries a node.
    return item.node && !item.gap && item.node->type() == ZUVProjectNodeTypeContainer;
}

void WorkbenchController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    switch (event.type()) {
    // The list arrives as std::any elements. The pointer form of any_cast gives null for an
    // element of another type, which is skipped instead of throwing.
    case ZUVProjectEventInspectedNodesChanged: {
        ZUVProjectClient::NodeList nodes;
        if (event.array())
            for (const std::any &element : *event.array())
                if (auto node = std::any_cast<ZUVProjectNode::Ptr>(&element)) nodes.push_back(*node);
        updateInspectedNodes(nodes);
        break;
    }
    case ZUVProjectEventScheduleDayChanged: updateVisibleNodes(); break;
    case ZUVProjectEventNodeInserted:
    case ZUVProjectEventNodeUpdated:
    case ZUVProjectEventNodeDeleted:
        // Inside a multi-node change the single events are ignored, so a hundred insertions cost
        // one reload at the end instead of a hundred.
        if (!multiLocked_) updateVisibleNodes();
        break;
    case ZUVProjectEventMultiNodeInsertingBegins:
    case ZUVProjectEventMultiNodeDeletingBegins: multiLocked_ = true; break;
    case ZUVProjectEventMultiNodeInsertingEnds:
    case ZUVProjectEventMultiNodeDeletingEnds:
        // The flag is cleared first, so later single events count again. The reload resets the
        // view and loses its selection, so the inspected nodes are selected again afterwards.
        multiLocked_ = false;
        updateVisibleNodes();
        updateInspectedNodes(project_->inspectedNodes());
        break;
    case ZUVProjectEventAttributeChanged:
    case ZUVProjectEventAttributeRemoved: {
        // An attribute change repaints cells without reloading rows. The prefix test covers the
        // keys of the infinite tracks, which end in a track name and so are not in the list.
        const std::string key = event.string().value_or("");
        if (std::find(interestingAttributes_.begin(), interestingAttributes_.end(), key) !=
                interestingAttributes_.end() ||
            key.starts_with(zuvNodeInfiniteTrackControl))
            if (outlineView_) outlineView_->viewport()->update();
        break;
    }
    case ZUVProjectEventThumbnailLoaded:
    case ZUVProjectEventStopFrameReached:
    case ZUVProjectEventStopFrameReleased: invalidateNode(event.node()); break;
    case ZUVProjectEventChannelConnected: showInfiniteTracks(); break;
    default: break;
    }
}

void WorkbenchController::updateVisibleNodes() {
    // The previous value is restored rather than false, so a caller that had already blocked
    // updates stays blocked. Selection changes during the reload are thereby not taken for the
    // user's.
    const bool blocked = blockUpdate_;
    blockUpdate_ = true;
    reloadData();
    blockUpdate_ = blocked;
    int count = 0;
    // Counts the rows the outline has open: children of a collapsed container are left out, as are
    // gaps.
    for (const WorkbenchItem &item : visibleItems())
        if (!item.gap) ++count;
    setStatusText(format("%lld items", count), false);
}

void WorkbenchController::reloadData() {
    // Indexes point to keys in entries_, so the map may be emptied only inside the reset, when the
    // view gives up its old indexes. Everything is expanded afterwards, so rows the user had
    // collapsed open again.
    beginResetModel();
    entries_.clear();
    endResetModel();
    if (outlineView_) outlineView_->expandEverything();
}

// ---- rows ----------------------------------------------------------------------------------------------------

const WorkbenchController::Entry *WorkbenchController::entryFor(const void *key) const {
    // The key is compared as an address and not dereferenced, so an index from before a reload
    // yields null instead of touching a node that may be gone.
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

QModelIndex WorkbenchController::makeIndex(const WorkbenchItem &item, const void *parent, int row, int column) const {
    if (!item) return {};
    // Handing out an index also records where the item sits; parent() and itemForIndex depend on
    // that record. There is one entry per key, so a later request for the same item replaces its
    // row and parent.
    Entry &entry = entries_[item.key()];
    entry.item = item;
    entry.parent = parent;
    entry.row = row;
    return createIndex(row, column, const_cast<void *>(item.key()));
}

WorkbenchItem WorkbenchController::itemForIndex(const QModelIndex &index) const {
    // An invalid index and an unknown key both give an empty item. The hooks take an empty item as
    // the root, so callers that must tell the two apart test the index as well.
    if (!index.isValid()) return {};
    const Entry *entry = entryFor(index.internalPointer());
    return entry ? entry->item : WorkbenchItem{};
}

QModelIndex WorkbenchController::indexForNode(const ZUVProjectNode *node, int column) const {
    // Finds a node only after index() has been asked for its row since the last reload; for others
    // the result is an invalid index.
    const Entry *entry = node ? entryFor(node) : nullptr;
    return entry ? createIndex(entry->row, column, const_cast<void *>(entry->item.key())) : QModelIndex();
}

void WorkbenchController::collectVisible(const QModelIndex &parent, std::vector<WorkbenchItem> &out) const {
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, 0, parent);
        out.push_back(itemForIndex(child));
        // Goes depth first with a parent before its children, which is the order of rows on
        // screen. Without an outline every row counts as expanded.
        if (!outlineView_ || outlineView_->isExpanded(child)) collectVisible(child, out);
    }
}

std::vector<WorkbenchItem> WorkbenchController::visibleItems() const {
    std::vector<WorkbenchItem> out;
    collectVisible({}, out);
    return out;
}

std::vector<ZUVProjectNode::Ptr> WorkbenchController::selectedNodes() const {
    std::vector<ZUVProjectNode::Ptr> nodes;
    if (!outlineView_) return nodes;
    // Rows come sorted from the outline, so the nodes are in top-to-bottom order; rows without a
    // node are left out.
    for (int row : outlineView_->selectedRows())
        if (WorkbenchItem item = itemForIndex(outlineView_->indexForRow(row)); item.node) nodes.push_back(item.node);
    return nodes;
}

void WorkbenchController::invalidateNode(const ZUVProjectNode::Ptr &node) {
    // A node without a known row gives an invalid index and nothing is redrawn; otherwise the
    // whole row is, from the first column to the last.
    const QModelIndex first = indexForNode(node.get(), 0);
    if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

void WorkbenchController::updateInspectedNodes(const ZUVProjectClient::NodeList &nodes) {
    if (!outlineView_) return;
    std::vector<int> rows;
    ZUVProjectTimecode::Ptr total = ZUVProjectTimecode::create();
    for (const ZUVProjectNode::Ptr &node : nodes) {
        if (!node) continue;
        const int row = outlineView_->rowForIndex(indexForNode(node.get()));
        if (row >= 0) rows.push_back(row);
        if (const ZUVProjectTimecode::Ptr duration = node->duration())
            total = ZUVProjectTimecode::timecodeAdding(*total, *duration);
    }
    // selectRows ends in outlineViewSelectionDidChange, which would write the selection back to
    // the project. The block stops that loop and is put back to its earlier state at the end.
    const bool blocked = blockUpdate_;
    blockUpdate_ = true;
    if (!rows.empty()) {
        outlineView_->selectRows(rows);
        // A single container is scrolled by ensureNodeIsVisible; any other selection scrolls to
        // the row of the first node found, in the order of the list.
        if (rows.size() == 1 && nodes.front() && nodes.front()->type() == ZUVProjectNodeTypeContainer)
            ensureNodeIsVisible(nodes.front());
        else
            outlineView_->scrollTo(outlineView_->indexForRow(rows.front()));
        // snprintf cuts the text to the buffer, so a long duration cannot overrun it.
        char text[160];
        std::snprintf(text, sizeof text, "%i selected with duration %s", int(rows.size()),
                      total->description().c_str());
        setStatusText(text, true);
    } else {
        outlineView_->clearSelection();
        setStatusText("", true);
    }
    blockUpdate_ = blocked;
}

void WorkbenchController::ensureNodeIsVisible(const ZUVProjectNode::Ptr &node) {
    if (!outlineView_) return;
    const int row = outlineView_->rowForIndex(indexForNode(node.get()));
    if (row < 0) return;
    const int rows = int(visibleItems().size());
    int first = outlineView_->rowForIndex(outlineView_->indexAt(QPoint(1, 1)));
    // No row at the top corner, as in an empty outline, counts as the first row.
    if (first < 0) first = 0;
    // The size hint is negative when there is no row, so at least 1 is used to keep the division
    // below valid.
    const int rowHeight = std::max(1, outlineView_->sizeHintForRow(0));
    const int shownRows = std::max(1, outlineView_->viewport()->height() / rowHeight);
    int target = std::max(row - 2, 0);
    if (target <= first) target = std::min(target + shownRows - 1, rows - 1);
    outlineView_->scrollTo(outlineView_->indexForRow(target));
}

void WorkbenchController::outlineViewSelectionDidChange() {
    // Selections made by the controller itself arrive here too and are ignored while blockUpdate_
    // is set.
    if (blockUpdate_ || !outlineView_) return;
    std::vector<WorkbenchItem> selected;
    for (int row : outlineView_->selectedRows()) selected.push_back(itemForIndex(outlineView_->indexForRow(row)));
    // With fewer than two rows the type filter is lifted. The first node's type then becomes the
    // filter for extending the selection: after a click on a play, adding a container row leaves
    // that container out of the inspected nodes.
    if (selected.size() < 2) selectedNodeType_ = -1;
    ZUVProjectClient::NodeList rest;
    for (const WorkbenchItem &item : selected) {
        if (!item.node) continue;
        if (selectedNodeType_ >= 0 && item.node->type() != selectedNodeType_) continue;
        rest.push_back(item.node);
    }
    // The project is told even when the list is empty, so clearing the selection also clears the
    // inspected nodes.
    project_->setInspectedNodes(rest);
    if (!rest.empty()) {
        selectedNodeType_ = rest.front()->type();
        userSelectedItems();
    } else {
        selectedNodeType_ = -1;
    }
}

// ---- columns and cells ----------------------------------------------------------------------------------

int WorkbenchController::columnForIdentifier(const std::string &identifier) const {
    // Returns the position of the first match, or -1, which callers must test before using it as a
    // column.
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].identifier == identifier) return int(i);
    return -1;
}

std::string WorkbenchController::stringValue(const std::string &identifier, const WorkbenchItem &item) const {
    if (identifier.empty() || !item) return {};
    // The item may be a gap, so this test has to come before the node is dereferenced.
    if (item.gap) return item.gap->attributeForColumn(identifier[0]);
    const ZUVProjectNode &node = *item.node;
    // Longer identifiers are the keys of metadata fields, shown as their plain string value.
    if (identifier.size() > 1) {
        const ZUVProjectAttribute::Ptr value = node.attributeForKey(identifier);
        return value ? value->stringValue().value_or("") : std::string();
    }
    const ZUVProjectPlay *play = asPlay(&node);
    auto integer = [&](const char *key) { return numberOf(node.attributeForKey(key)); };
    switch (identifier[0]) {
    case '1': return node.name().value_or("");
    case '2': return timeText(startTimeForNode(node));
    case '3': return timeText(endTimeForNode(node));
    case '4': {
        const ZUVProjectTimecode::Ptr duration = node.absoluteDuration();
        if (!duration) return {};
        // Durations of a day or more carry the number of days in front: one day and two hours get
        // the prefix "1 ".
        return duration->day() > 0 ? duration->descriptionWithPrefix(format("%lld ", duration->day()))
                                   : duration->description();
    }
    case '6': {
        // There may be no real-time container, which counts as status 0. Statuses 0 and 1 leave
        // the cell blank; 2 shows as "2".
        const auto &live = project_->realTimeContainer();
        const uint32_t queue = live ? live->queueStatusForNode(node) : 0;
        return queue >= 2 ? format("%llu", queue) : std::string();
    }
    case '7': {
        static const char *const kinds[] = {"Movie", "Graphic", "Live Input", "Image", "Graphic Movie",
                                            "Gap", "Event Script", "Graphic Script", "Graphic Movie",
                                            "Placeholder", "Audio", "Workflow Event", "emvar Event"};
        // The table holds 13 names for types 0 to 12, so this limit must grow with it.
        if (!play || play->resourceType() > 12) return {};
        return kinds[play->resourceType()];
    }
    case '8': {
        const auto action = integer(zuvNodeNextActionKey);
        // The stored number is used as an index, so it is checked at both ends; a value outside
        // the list leaves the cell blank.
        const auto &names = ZUVProjectPlay::nextActionNames();
        return action && *action >= 0 && size_t(*action) < names.size() ? names[size_t(*action)] : std::string();
    }
    case '9': {
        const ZUVProjectAttribute::Ptr track = node.attributeForKey(zuvNodeTrackKey);
        const std::string id = track ? track->stringValue().value_or("") : std::string();
        // The attribute holds a track's ID while the column shows its name. A missing attribute or
        // an unknown track gives an empty cell.
        const auto context = id.empty() ? nullptr : project_->playingContextForTrack(id);
        return context ? context->name() : std::string();
    }
    case 'C':
    case 'D':
    case 'E':
    case 'F': {
        // The column letter gives the track: 'E' - 'C' is 2, so the key ends in "g2". A true value
        // shows "-"; a false or missing one shows "On".
        const std::string key =
            std::string(zuvNodeInfiniteTrackControl) + "g" + std::to_string(identifier[0] - 'C');
        const ZUVProjectAttribute::Ptr value = node.attributeForKey(key);
        return value && value->boolValue() ? "-" : "On";
    }
    case 'G': {
        if (!isMovie(node)) return {};
        // A stored codec text wins over the code. Otherwise the four bytes of the code are read
        // from the highest down: 0x61766331 gives "avc1". With neither, the cell shows "?".
        if (const ZUVProjectAttribute::Ptr text = node.attributeForKey(zuvNodeCodecStringKey))
            if (text->stringValue()) return *text->stringValue();
        if (const auto codec = integer(zuvNodeCodecKey)) {
            const auto value = uint32_t(*codec);
            return {char(value >> 24), char(value >> 16 & 0xFF), char(value >> 8 & 0xFF), char(value & 0xFF)};
        }
        return "?";
    }
    case 'H': {
        if (!isMovie(node)) return {};
        const auto aspect = integer(zuvNodeAspectRatioKey);
        // An empty optional equals neither number, so a missing attribute also ends at "?".
        return aspect == 1 ? "4:3" : aspect == 2 ? "16:9" : "?";
    }
    case 'I': {
        if (!isMovie(node)) return {};
        static const char *const rates[] = {"23.98", "24", "25", "29.97", "30", "50", "59.94", "60", "Unknown"};
        // The table has nine entries, and indexes 0 to 8 are accepted to match it.
        const auto rate = integer(zuvNodeFrameRateKey);
        return rate && *rate >= 0 && *rate <= 8 ? rates[*rate] : "?";
    }
    case 'J': {
        if (!isMovie(node)) return {};
        // Both sides are needed; one alone shows "?" rather than half a size.
        const auto width = integer(zuvNodeDisplayWidthKey), height = integer(zuvNodeDisplayHeightKey);
        if (!width || !height) return "?";
        return std::to_string(*width) + "x" + std::to_string(*height);
    }
    case 'K': {
        if (!play) return {};
        // Unlike the other technical columns this one covers plays of every kind; a missing count
        // shows "-".
        const auto tracks = integer(zuvNodeAudioTracksKey);
        return tracks ? std::to_string(*tracks) : "-";
    }
    default: return {};
    }
}

QImage WorkbenchController::imageForColumn(const std::string &identifier, const WorkbenchItem &item) const {
    // Metadata columns have longer identifiers and no picture, and neither has a row without a
    // node.
    if (identifier.size() != 1 || !item.node) return {};
    const auto &thumbnails = project_->thumbnails();
    switch (identifier[0]) {
    case '0':
        // The cache may be absent or not hold the picture yet. The cell is then empty, and the
        // thumbnail-loaded event redraws the row later.
        if (thumbnails)
            if (ZUVThumbnailPtr thumbnail = thumbnails->thumbnailForNode(item.node)) return thumbnailPicture(*thumbnail);
        return {};
    case '5':
        if (thumbnails)
            if (ZUVThumbnailPtr icon = thumbnails->iconForNode(item.node)) return thumbnailPicture(*icon);
        return {};
    case 'A': {
        ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
        // A scheduled or actual duration takes precedence, so the warning hides the sync point
        // icon when a node has both.
        if (item.node->attributeForKey(zuvNodeScheduledDurationKey) ||
            item.node->attributeForKey(zuvNodeActualDurationKey))
            return skin.bitmapWithName("WorkbenchWarningAlert");
        if (item.node->attributeForKey(zuvNodeSyncPointKey)) return skin.bitmapWithName("WorkbenchSyncPointIcon");
        return {};
    }
    default: return {};
    }
}

std::optional<QColor> WorkbenchController::codecColourForNode(const ZUVProjectNode &node) const {
    // Compares the node's field order with the project's. A different order gets the under colour,
    // or the over colour when the node inverts its fields. A matching order gets the under colour
    // if inverted, otherwise none. A node without a field order is not judged.
    const ZUVProjectAttribute::Ptr order = node.attributeForKey(zuvNodeFieldOrderKey);
    if (!order) return std::nullopt;
    const ZUVProjectAttribute::Ptr invert = node.attributeForKey(zuvNodeInvertFieldsKey);
    const bool inverted = invert && invert->boolValue();
    if (order->indexValue() != project_->interlaceMode()) return inverted ? gapOverText_ : gapUnderText_;
    if (inverted) return gapUnderText_;
    return std::nullopt;
}

std::optional<QColor> WorkbenchController::frameRateColourForNode(const ZUVProjectNode &node) const {
    const ZUVProjectAttribute::Ptr rate = node.attributeForKey(zuvNodeFrameRateKey);
    // A node without a frame rate attribute gets no colour, the same as one that matches the
    // current rate.
    if (rate && rate->indexValue() != ZUVProjectTimecode::currentFrameRate()) return gapUnderText_;
    return std::nullopt;
}

std::optional<QColor> WorkbenchController::aspectRatioColourForNode(const ZUVProjectNode &node) const {
    const ZUVProjectAttribute::Ptr aspectAttribute = node.attributeForKey(zuvNodeAspectRatioKey);
    const uint32_t aspect = aspectAttribute ? aspectAttribute->indexValue() : 0;
    // Three answers are possible: yes, no and not set. The project's default applies only when the
    // node does not set the key, so an explicit 0 on the node overrides an active default.
    auto byKey = [&](const char *key) -> std::optional<bool> {
        const ZUVProjectAttribute::Ptr value = node.attributeForKey(key);
        if (!value) return std::nullopt;
        return value->integerValue() != 0;
    };
    const bool wide = project_->is16to9Mode();
    // Zero also stands for a missing attribute, so a node of unknown shape is marked.
    if (aspect == 0) return gapUnderText_;
    if (aspect == 2) {
        // The shapes match here, so the row stays plain unless the node itself asks for a
        // conversion.
        if (wide) return byKey(zuvNode16to9in16to9ConversionKey).value_or(false) ? std::optional(gapOverText_) : std::nullopt;
        // The shapes differ, so there is always a colour: over if a conversion applies, under if
        // not. For a 16:9 node in a 4:3 project without its own setting, an active project
        // conversion gives the over colour.
        const auto conversion = byKey(zuvNode16to9in4to3ConversionKey);
        const bool over = conversion ? *conversion : project_->is16to9ConversionActive();
        return over ? gapOverText_ : gapUnderText_;
    }
    if (aspect == 1) {
        // Mirrors the 16:9 case with the roles of the project modes exchanged.
        if (!wide) return byKey(zuvNode4to3in4to3ConversionKey).value_or(false) ? std::optional(gapOverText_) : std::nullopt;
        const auto conversion = byKey(zuvNode4to3in16to9ConversionKey);
        const bool over = conversion ? *conversion : project_->is4to3ConversionActive();
        return over ? gapOverText_ : gapUnderText_;
    }
    return std::nullopt;
}

ZUVProjectTimecode::Ptr WorkbenchController::startOffsetForNode(const ZUVProjectNode &node) const {
    // Works out how far a looping playlist has moved past its planned times. The nearest enclosing
    // container counts; outer ones are not looked at.
    const ZUVProjectNode *playlist = node.parent();
    while (playlist && playlist->type() != ZUVProjectNodeTypeContainer) playlist = playlist->parent();
    if (!playlist) return nullptr;
    const ZUVProjectAttribute::Ptr loop = playlist->attributeForKey(zuvNodeContainerLoopKey);
    const int32_t passes = loop ? loop->integerValue() : 0;
    const ZUVProjectTimecode::Ptr start = playlist->startTime(), duration = playlist->duration();
    const ZUVProjectTimecode::Ptr &now = project_->playoutTime();
    // One pass or fewer means no loop, and without a start, duration or playout time nothing can
    // be computed; null tells the callers to use the planned time.
    if (passes <= 1 || !start || !duration || !now) return nullptr;
    ZUVProjectTimecode::Ptr end = ZUVProjectTimecode::timecodeAdding(*start, *duration);
    // During the first pass the planned times still hold.
    if (now->compareToTimecode(*end) < 0) return nullptr;
    ZUVProjectTimecode::Ptr offset = ZUVProjectTimecode::create();
    // For a start of 10:00, a duration of 10 minutes, 3 passes and a playout time of 10:25, the
    // end moves to 10:20 and then 10:30, so the offset is 20 minutes. The limit on pass keeps the
    // offset at the last pass once the loop has run out.
    for (int32_t pass = 1; pass < passes && now->compareToTimecode(*end) >= 0; ++pass) {
        end = ZUVProjectTimecode::timecodeAdding(*end, *duration);
        offset = ZUVProjectTimecode::timecodeAdding(*offset, *duration);
    }
    return offset;
}

ZUVProjectTimecode::Ptr WorkbenchController::startTimeForNode(const ZUVProjectNode &node) const {
    const ZUVProjectTimecode::Ptr start = node.startTime();
    // Only plays move with the loop; a container shows its planned times. A missing start stays
    // null whatever the offset.
    const ZUVProjectTimecode::Ptr offset = node.type() == ZUVProjectNodeTypePlay ? startOffsetForNode(node) : nullptr;
    return offset && start ? ZUVProjectTimecode::timecodeAdding(*start, *offset) : start;
}

ZUVProjectTimecode::Ptr WorkbenchController::endTimeForNode(const ZUVProjectNode &node) const {
    const ZUVProjectTimecode::Ptr end = node.endTime();
    // The same offset is used as for the start, so a row's start and end move together.
    const ZUVProjectTimecode::Ptr offset = node.type() == ZUVProjectNodeTypePlay ? startOffsetForNode(node) : nullptr;
    return offset && end ? ZUVProjectTimecode::timecodeAdding(*end, *offset) : end;
}

void WorkbenchController::showInfiniteTracks() {
    if (!outlineView_) return;
    for (int track = 0; track < 4; ++track) {
        // Tracks 0 to 3 belong to columns 'C' to 'F' and to the contexts "g0" to "g3".
        const int column = columnForIdentifier(std::string(1, char('C' + track)));
        if (column < 0) continue;
        const auto context = project_->playingContextForTrack("g" + std::to_string(track));
        // A track with no context, or one that is not infinite, has its column hidden; a new
        // channel connection runs this again.
        outlineView_->setColumnHidden(column, !(context && context->infinite()));
    }
}

// ---- status and search ----------------------------------------------------------------------------------

void WorkbenchController::setStatusText(const std::string &text, bool fromInspected) {
    (fromInspected ? inspectedStatusText_ : statusText_) = text;
    // Both labels show the same text, chosen from the two kept ones. The pointers are guarded, so
    // a label its window has deleted is skipped.
    for (QLabel *label : {itemsLabel_.data(), secondaryItemsLabel_.data()})
        if (label) label->setText(QString::fromStdString(shownStatusText()));
}

// A status line draws in the skin's first text colour, as the rows do: the panes under it are the skin's.
void WorkbenchController::takeStatusLine(QPointer<QLabel> &field, QLabel *label) {
    field = label;
    if (!label) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, text1_);
    label->setPalette(palette);
}

void WorkbenchController::setItemsLabel(QLabel *label) { takeStatusLine(itemsLabel_, label); }

void WorkbenchController::setSecondaryItemsLabel(QLabel *label) { takeStatusLine(secondaryItemsLabel_, label); }

QLabel *WorkbenchController::itemsLabel() const {
    return itemsLabel_;
}

void WorkbenchController::setSearch(const std::string &text) {
    searchText_ = text;
    updateSearch();
}

void WorkbenchController::updateSearch() {
    ZUVProjectClient::NodeList found;
    // An empty search leaves the list empty and so clears the inspected nodes instead of matching
    // every play. Plays inside a collapsed container are not found, since only visible rows are
    // searched.
    if (!searchText_.empty())
        for (const WorkbenchItem &item : visibleItems())
            if (item.node && item.node->type() == ZUVProjectNodeTypePlay &&
                containsCaseInsensitive(item.node->name().value_or(""), searchText_))
                found.push_back(item.node);
    project_->setInspectedNodes(found);
}

// ---- drops -----------------------------------------------------------------------------------------------

QByteArray WorkbenchController::rowsPasteboardData(const std::vector<int> &rows) {
    zuv::Value::Array list;
    // The numbers are rows of the outline at the time of the drag, not identities of nodes, so
    // they hold only as long as no rows are added, removed or collapsed.
    for (int row : rows) list.push_back(zuv::Value(int64_t(row)));
    return QByteArray::fromStdString(zuv::writeXMLPropertyList(zuv::Value(list)).value_or(""));
}

std::vector<int> WorkbenchController::rowsFromPasteboardData(const QByteArray &data) {
    std::vector<int> rows;
    const std::optional<zuv::Value> list = zuv::parsePropertyList(data.toStdString());
    // Data that does not parse, or is no array, gives an empty list; elements that are not
    // integers are skipped.
    if (list && list->array())
        for (const zuv::Value &row : *list->array())
            if (row.isInteger()) rows.push_back(int(row.toInteger()));
    return rows;
}

Qt::DropAction WorkbenchController::validateDrop(const QMimeData &data, const WorkbenchItem &item,
                                                 int &childIndex) const {
    const ZUVProjectPlay *play = asPlay(item.node.get());
    // Type 9 is the placeholder in the kind table. A drop onto it replaces it, so the index stays
    // negative, which is how acceptDrop recognises the case.
    if (childIndex < 0 && play && play->resourceType() == 9) return Qt::CopyAction;
    const ZUVProjectNode::Ptr container = droppingContainerFromItem(item);
    if (!container) return Qt::IgnoreAction;
    // With 5 children and an adjustment of 1 the last allowed position is 4: an index of -1 is
    // rewritten to 4 for the caller, and 5 is refused.
    const int count = numberOfChildrenOfItem(item) - adjustChildrenForDragAndDrop_;
    if (childIndex < 0) childIndex = count;
    else if (childIndex > count) return Qt::IgnoreAction;
    (void)data;
    return Qt::MoveAction;
}

bool WorkbenchController::acceptDrop(const QMimeData &data, const WorkbenchItem &item, int childIndex) {
    std::vector<std::string> files;
    // Links to anything but local files are passed over, so a drop of web addresses alone counts
    // as one without files.
    for (const QUrl &url : data.urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    const ZUVProjectPlay *play = asPlay(item.node.get());
    if (childIndex < 0 && play && play->resourceType() == 9) {
        // A placeholder takes files only. Anything else dropped on it is reported as handled and
        // changes nothing.
        if (files.empty()) return true;
        ZUVProjectClient::NodeList nodes;
        nodesFromFiles(files, nullptr, nullptr, -1, nodes);
        // Replacement needs exactly one node from the files; several files that make several nodes
        // leave the placeholder as it is.
        if (nodes.size() == 1 && shouldReplacePlaceholder(item.node, nodes.front()))
            project_->requestReplacePlaceholder(item.node, nodes.front());
        return true;
    }
    const ZUVProjectNode::Ptr container = droppingContainerFromItem(item);
    if (!container) return false;
    ZUVProjectClient::NodeList nodes;
    ZUVProjectNode::Ptr parent, before;
    bool startTimes = setStartTime_;
    // Files are looked at before rows, so data that holds both is treated as files.
    if (!files.empty()) {
        nodesFromFiles(files, container, item.node, childIndex, nodes);
        if (nodes.empty()) return true;
        setParentInsertBefore(parent, before, nullptr, container, childIndex, nullptr, nullptr);
    } else if (data.hasFormat(PasteboardType)) {
        // Row numbers can be turned back into nodes only through the outline they came from.
        if (!outlineView_) return false;
        for (int row : rowsFromPasteboardData(data.data(PasteboardType))) {
            // Containers and rows without a node are dropped from the list here, so dragging a
            // playlist row moves nothing.
            const WorkbenchItem dragged = itemForIndex(outlineView_->indexForRow(row));
            if (dragged.node && dragged.node->type() != ZUVProjectNodeTypeContainer) nodes.push_back(dragged.node);
        }
        setParentInsertBefore(parent, before, nullptr, container, childIndex, nullptr, nullptr);
        // The node to insert before is itself being dragged, so there would be no fixed place to
        // insert at; the drop ends without a change.
        if (before && std::find(nodes.begin(), nodes.end(), before) != nodes.end()) return true;
        // Moved rows follow their own start time setting, separate from the one for new files.
        startTimes = setDraggedItemsStartTime_;
    } else {
        return false;
    }
    if (nodes.empty()) return true;
    // Without a parent from setParentInsertBefore the drop container is used. A refused request
    // shows the alert and reports the drop as failed.
    if (!project_->requestInsertNodes(nodes, parent ? parent : container, before, startTimes, validateStartTime_)) {
        showInsertPastAlert();
        return false;
    }
    return true;
}

// ---- the model ----------------------------------------------------------------------------------------------

QModelIndex WorkbenchController::index(int row, int column, const QModelIndex &parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    const WorkbenchItem parentItem = itemForIndex(parent);
    // An empty item would be taken as the root, so an outdated parent index must be turned away
    // here or it would get the top-level rows as children.
    if (parent.isValid() && !parentItem) return {};
    // A row past the end is not tested here: an empty child makes makeIndex return an invalid
    // index.
    return makeIndex(childOfItem(row, parentItem), parent.isValid() ? parentItem.key() : nullptr, row, column);
}

QModelIndex WorkbenchController::parent(const QModelIndex &child) const {
    const Entry *entry = child.isValid() ? entryFor(child.internalPointer()) : nullptr;
    // A null parent key marks a top-level row.
    if (!entry || !entry->parent) return {};
    const Entry *parentEntry = entryFor(entry->parent);
    // Parents are given in column 0, the only column with children here. Their row comes from
    // their own entry, recorded when the view asked for the parent before its children.
    return parentEntry ? createIndex(parentEntry->row, 0, const_cast<void *>(entry->parent)) : QModelIndex();
}

int WorkbenchController::rowCount(const QModelIndex &parent) const {
    // By Qt convention only the first column has children; answering for others would repeat the
    // subtree.
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return numberOfChildrenOfItem({});
    const WorkbenchItem item = itemForIndex(parent);
    return item && !item.gap ? numberOfChildrenOfItem(item) : 0;
}

int WorkbenchController::columnCount(const QModelIndex &) const {
    return int(columns_.size());
}

bool WorkbenchController::hasChildren(const QModelIndex &parent) const {
    if (!parent.isValid()) return rowCount() > 0;
    const WorkbenchItem item = itemForIndex(parent);
    // A container without rows reports no children, so the outline draws no arrow for it.
    return item && !item.gap && isItemExpandable(item) && rowCount(parent) > 0;
}

QVariant WorkbenchController::data(const QModelIndex &index, int role) const {
    const WorkbenchItem item = itemForIndex(index);
    if (!item || index.column() >= columnCount()) return {};
    const std::string &identifier = columns_[size_t(index.column())].identifier;
    // cellData is asked first for any role, and a valid answer from it replaces the standard one.
    if (QVariant special = cellData(identifier, item, role); special.isValid()) return special;
    switch (role) {
    case Qt::DisplayRole: {
        const std::string text = stringValue(identifier, item);
        // Empty text is returned as no value at all.
        return text.empty() ? QVariant() : QVariant(QString::fromStdString(text));
    }
    case Qt::DecorationRole: {
        const QImage image = imageForColumn(identifier, item);
        return image.isNull() ? QVariant() : QVariant(image);
    }
    case IdentifierRole: return QString::fromStdString(identifier);
    default: return {};
    }
}

QVariant WorkbenchController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(columns_[size_t(section)].title);
    if (role == IdentifierRole) return QString::fromStdString(columns_[size_t(section)].identifier);
    return {};
}

Qt::ItemFlags WorkbenchController::flags(const QModelIndex &index) const {
    const WorkbenchItem item = itemForIndex(index);
    // The empty area below the rows gives no item; it still takes drops, which then go to the
    // root.
    if (!item) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (shouldSelectItem(item)) flags |= Qt::ItemIsSelectable;
    // Rows without a node cannot be dragged; startDrag relies on this flag to leave them out.
    if (item.node) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList WorkbenchController::mimeTypes() const {
    return {PasteboardType, FileNamesPasteboardType, LibraryContainerPasteboardType};
}

QMimeData *WorkbenchController::mimeData(const QModelIndexList &indexes) const {
    std::vector<int> rows;
    // Qt passes one index per cell, so taking column 0 alone lists each row once.
    for (const QModelIndex &index : indexes)
        if (index.column() == 0 && outlineView_) rows.push_back(outlineView_->rowForIndex(index));
    // Selection order depends on how the user clicked; sorting keeps the dragged nodes in their
    // order on screen.
    std::sort(rows.begin(), rows.end());
    auto *mime = new QMimeData;
    mime->setData(PasteboardType, rowsPasteboardData(rows));
    return mime;
}

bool WorkbenchController::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                          const QModelIndex &parent) const {
    // validateDrop may rewrite the index, so it works on a copy while the drag is still moving.
    int childIndex = row;
    return data && validateDrop(*data, itemForIndex(parent), childIndex) != Qt::IgnoreAction;
}

bool WorkbenchController::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                       const QModelIndex &parent) {
    const WorkbenchItem item = itemForIndex(parent);
    int childIndex = row;
    // Checked once more at the drop, also because this call turns a negative index into the end
    // position that acceptDrop needs.
    if (!data || validateDrop(*data, item, childIndex) == Qt::IgnoreAction) return false;
    // A drop onto a placeholder keeps its index; a drop onto a playlist goes to its end.
    const ZUVProjectPlay *play = asPlay(item.node.get());
    return acceptDrop(*data, item, play && play->resourceType() == 9 && row < 0 ? -1 : childIndex);
}

// ---- the outline --------------------------------------------------------------------------------------------

WorkbenchOutlineView::WorkbenchOutlineView(WorkbenchController *controller, QWidget *parent)
    : ZUVOutlineView(parent), controller_(controller) {
    setModel(controller);
    // The controller needs the outline for row numbers, selection and scrolling; methods that use
    // it return early or skip that step before this call.
    controller->setOutlineView(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setRootIsDecorated(true);
}

int WorkbenchOutlineView::rowForIndex(const QModelIndex &index) const {
    if (!index.isValid()) return -1;
    // Rows are numbered as they appear on screen by walking down from the top. A row inside a
    // collapsed parent is not met and gives -1. The cost grows with the number of rows, so avoid
    // calling this for every row of a long list.
    const QModelIndex first = index.siblingAtColumn(0);
    int row = 0;
    for (QModelIndex at = model()->index(0, 0); at.isValid(); at = indexBelow(at), ++row)
        if (at == first) return row;
    return -1;
}

QModelIndex WorkbenchOutlineView::indexForRow(int row) const {
    if (row < 0 || !model()) return {};
    QModelIndex at = model()->index(0, 0);
    // Stepping below the last row gives an invalid index, which ends the loop, so a row past the
    // end is returned as invalid.
    for (int i = 0; i < row && at.isValid(); ++i) at = indexBelow(at);
    return at;
}

std::vector<int> WorkbenchOutlineView::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    // Lists rows whose cells are all selected, which selectRows ensures by selecting from the
    // first column to the last.
    for (const QModelIndex &index : selectionModel()->selectedRows(0)) rows.push_back(rowForIndex(index));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void WorkbenchOutlineView::selectRows(const std::vector<int> &rows) {
    QItemSelection selection;
    for (int row : rows) {
        const QModelIndex index = indexForRow(row);
        if (index.isValid()) selection.select(index, index.siblingAtColumn(model()->columnCount(index.parent()) - 1));
    }
    // All rows go in as one selection, so the controller hears of one change, not one per row. An
    // empty list clears the selection.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void WorkbenchOutlineView::moveSelection(int step) {
    const std::vector<int> rows = selectedRows();
    // With several rows selected, or none, there is no clear starting point and the selection
    // stays as it is.
    if (rows.size() != 1) return;
    for (QModelIndex at = indexForRow(rows.front()); at.isValid();) {
        at = step < 0 ? indexAbove(at) : indexBelow(at);
        // Rows that may not be selected are stepped over. If none follows before the edge, the
        // loop ends with the old selection in place.
        if (at.isValid() && controller_->shouldSelectItem(controller_->itemForIndex(at))) {
            selectRows({rowForIndex(at)});
            scrollTo(at);
            return;
        }
    }
}

void WorkbenchOutlineView::selectUp() {
    moveSelection(-1);
}

void WorkbenchOutlineView::selectDown() {
    moveSelection(1);
}

std::vector<std::string> WorkbenchOutlineView::quickLookPaths(WorkbenchItem *first) const {
    std::vector<std::string> paths;
    for (int row : selectedRows()) {
        const WorkbenchItem item = controller_->itemForIndex(indexForRow(row));
        if (const auto *play = dynamic_cast<const ZUVProjectPlay *>(item.node.get()))
            if (auto file = play->resourceFile()) {
                // The first item with a file is remembered, not the first selected row; the
                // preview starts from its thumbnail.
                if (first && paths.empty()) *first = item;
                paths.push_back(*file);
            }
    }
    return paths;
}

void WorkbenchOutlineView::expandEverything() {
    expandAll();
}

void WorkbenchOutlineView::keyPressEvent(QKeyEvent *event) {
    // Space does not reach the base class or the forward view.
    if (event->key() == Qt::Key_Space) {
        toggleQuickLook();
        return;
    }
    // On macOS Qt reports the Command key as this modifier. Only the topmost selected row is
    // revealed, and the key is used up even when that row has no file.
    if (event->key() == Qt::Key_R && (event->modifiers() & Qt::ControlModifier)) {
        const std::vector<int> rows = selectedRows();
        const WorkbenchItem item = rows.empty() ? WorkbenchItem{} : controller_->itemForIndex(indexForRow(rows.front()));
        if (const auto *play = dynamic_cast<const ZUVProjectPlay *>(item.node.get()))
            if (auto file = play->resourceFile()) zuv::gui::revealInFileViewer(*file);
        return;
    }
    // Other keys go to both the forward view and the outline, while the plain up and down keys
    // move the selection here alone.
    if (keyForwardView_ && event->key() != Qt::Key_Up && event->key() != Qt::Key_Down)
        QApplication::sendEvent(keyForwardView_, event);
    ZUVOutlineView::keyPressEvent(event);
}

QImage WorkbenchOutlineView::dragImageForRows(const std::vector<int> &rows) const {
    const int thumbnails = controller_->columnForIdentifier("0");
    const bool thumbnailsHidden = thumbnails >= 0 && isColumnHidden(thumbnails);
    const int extra = thumbnailsHidden ? columnWidth(thumbnails) : 0;
    std::vector<QRect> cells;
    int height = 0, width = 0;
    for (int row : rows) {
        const QModelIndex index = indexForRow(row);
        if (!index.isValid()) continue;
        const QRect cell = visualRect(index);
        // The line ends at the viewport's edge or at the last column, whichever comes first,
        // allowing for horizontal scrolling. Columns 500 wide scrolled by 100 give 400 in a
        // viewport of 600.
        const QRect line(0, cell.y(), std::min(viewport()->width(), header()->length() - header()->offset()), cell.height());
        cells.push_back(line);
        height += line.height();
        width = std::max(width, line.width());
    }
    // At least one pixel each way, so the painter gets a valid image even when no row is left.
    QImage image(std::max(width + extra, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.75);
    int y = 0;
    size_t at = 0;
    for (int row : rows) {
        const QModelIndex index = indexForRow(row);
        // Must skip the same rows as the first loop, because cells holds lines for valid rows only
        // and is read in step.
        if (!index.isValid()) continue;
        const QRect &line = cells[at++];
        if (thumbnailsHidden) {
            const QImage thumbnail = controller_->imageForColumn("0", controller_->itemForIndex(index));
            if (!thumbnail.isNull())
                painter.drawImage(QRect(0, y, extra, line.height()),
                                  thumbnail.scaled(extra, line.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        painter.drawPixmap(extra, y, viewport()->grab(line));
        y += line.height();
    }
    return image;
}

void WorkbenchOutlineView::startDrag(Qt::DropActions supportedActions) {
    if (!selectionModel()) return;
    // Rows of nodes only (gap rows are not dragged).
    QModelIndexList dragged;
    std::vector<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows(0))
        if (controller_->flags(index) & Qt::ItemIsDragEnabled) {
            dragged.push_back(index);
            rows.push_back(rowForIndex(index));
        }
    if (dragged.isEmpty()) return;
    // The selection model gives no screen order, so the rows are sorted for the picture to match
    // the outline.
    std::sort(rows.begin(), rows.end());
    QMimeData *data = controller_->mimeData(dragged);
    if (!data) return;
    auto *drag = new QDrag(this);
    // The drag object takes ownership of the data, so it is not deleted here.
    drag->setMimeData(data);
    const QImage image = dragImageForRows(rows);
    drag->setPixmap(QPixmap::fromImage(image));
    drag->setHotSpot(QPoint(0, 0));
    // Returns when the drop has ended; until then events, including project changes, may still be
    // handled.
    drag->exec(supportedActions, defaultDropAction());
}

void WorkbenchOutlineView::toggleQuickLook() {
    ZUVPreviewPanel::sharedPreviewPanel()->toggleFor(this, !selectedRows().empty());
}

QRect WorkbenchOutlineView::sourceRectForItem(const WorkbenchItem &item) const {
    const int column = controller_->columnForIdentifier("0");
    // Without a thumbnail column the rectangle is taken from column 0. A node with no known row
    // gives an empty rectangle.
    const QModelIndex index = item.node ? controller_->indexForNode(item.node.get(), std::max(column, 0)) : QModelIndex();
    if (!index.isValid()) return {};
    QRect cell = visualRect(index);
    if (column >= 0) cell.setWidth(columnWidth(column));
    // The panel is a window of its own and needs screen coordinates.
    return QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

void WorkbenchOutlineView::collectPreviewItems(std::vector<QUrl> &items, QRect &sourceRect) {
    WorkbenchItem first;
    for (const std::string &file : quickLookPaths(&first)) items.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
    // sourceRect keeps the caller's value when no selected item has a file.
    if (first) sourceRect = sourceRectForItem(first);
}

void WorkbenchOutlineView::keyReleaseEvent(QKeyEvent *event) {
    if (keyForwardView_) QApplication::sendEvent(keyForwardView_, event);
    ZUVOutlineView::keyReleaseEvent(event);
}

void WorkbenchOutlineView::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    const int column = columnAt(at.x());
    const WorkbenchItem item = controller_->itemForIndex(indexAt(at));
    // The controller may use up a click on certain columns. The base class is then skipped, so
    // such a click leaves the selection alone. columnAt gives -1 to the right of the last column.
    if (item && column >= 0 && size_t(column) < controller_->columns().size() &&
        controller_->mouseDownOnColumn(controller_->columns()[size_t(column)].identifier, item, event->modifiers())) {
        event->accept();
        return;
    }
    ZUVOutlineView::mousePressEvent(event);
}

void WorkbenchOutlineView::mouseReleaseEvent(QMouseEvent *event) {
    // The base class goes first, so the selection is settled by the time the controller hears of
    // the click.
    ZUVOutlineView::mouseReleaseEvent(event);
    const WorkbenchItem item = controller_->itemForIndex(indexAt(event->position().toPoint()));
    if (item.node) controller_->clickedNode(item.node);
}

void WorkbenchOutlineView::mouseDoubleClickEvent(QMouseEvent *event) {
    const WorkbenchItem item = controller_->itemForIndex(indexAt(event->position().toPoint()));
    // For a node the base class is not called, so a double click on a container does not expand or
    // collapse it.
    if (item.node) controller_->doubleClickedNode(item.node);
    else ZUVOutlineView::mouseDoubleClickEvent(event);
}

void WorkbenchOutlineView::contextMenuEvent(QContextMenuEvent *event) {
    const WorkbenchItem item = controller_->itemForIndex(indexAt(event->pos()));
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(item.node.get());
    const std::optional<std::string> file = play ? play->resourceFile() : std::nullopt;
    // Containers, gaps and plays without a file have no menu.
    if (!file) return;
    // exec returns after the menu has closed. The menu belongs to this method from here on and is
    // deleted, so contextMenuForPath must return a new one each time.
    if (QMenu *menu = controller_->contextMenuForPath(*file, item.node)) {
        menu->exec(event->globalPos());
        delete menu;
    }
}

void WorkbenchOutlineView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) {
    // Qt updates the view first; the controller then reads the finished selection, or ignores the
    // call while it is changing the rows itself.
    ZUVOutlineView::selectionChanged(selected, deselected);
    controller_->outlineViewSelectionDidChange();
}
