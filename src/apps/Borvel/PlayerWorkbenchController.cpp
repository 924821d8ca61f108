/*
 * Shows the schedule as an outline, either the day's playlists with their nodes or the nodes of
 * the focused playlist, and turns edits and drops there into requests of the project client. The
 * controller answers the tree's questions for children, counts and colours from one visible track
 * of each playlist, and adds a gap row at the end of each playlist in the day's tree. Project
 * events decide whether the rows are rebuilt, merely repainted or scrolled to the playing node. A
 * flag ties scrolling to playout: user scrolling or selecting clears it, and a schedule time sync
 * sets it again. The outline view paints the playlist boxes behind the rows and reports scrolling
 * back to the controller.
 */
#include "apps/Borvel/PlayerWorkbenchController.h"

#include "shell/CommonWindowController.h"
#include "apps/Borvel/PlayerTimelineDrop.h"
#include "apps/Borvel/SchedulingView.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2Additions.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "model/ZUVProjectContainer.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "guikit/ZUVTableView.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using TC = ZUVProjectTimecode;

// Gives nullopt both when the attribute is missing and when its value is no colour, so callers can
// chain a fallback with value_or.
std::optional<QColor> colourForKey(const ZUVProjectNode &node, const char *key) {
    const ZUVProjectAttribute::Ptr value = node.attributeForKey(key);
    const std::optional<zuv::Color> colour = value ? value->colorValue() : std::nullopt;
    if (!colour) return std::nullopt;
    return zuv::gui::toQColor(*colour);
}

// Accepts null and answers false for it, so callers can pass a missing node or an item that holds
// a gap without a check.
bool isPlaylist(const ZUVProjectNode *node) {
    return node && node->type() == ZUVProjectNodeTypeContainer;
}

// The first time lies before the second.
bool before(const TC &a, const TC &b) {
    // The comparison is positive when its argument is the later time, the reverse of the usual
    // sign. With a at 10:00 and b at 11:00 the result is above zero and a counts as before b;
    // equal times are not before each other.
    return a.compareToTimecode(b) > 0;
}

// True for equal times as well, which makes an end time exclusive: a node ending at 10:00 is over
// when the reference reaches 10:00.
bool notBefore(const TC &a, const TC &b) {
    return !before(a, b);
}

} // namespace

PlayerWorkbenchController::PlayerWorkbenchController(ZUVProjectClient::Ptr project, CommonWindowController *window,
                                                     QObject *parent)
    : WorkbenchController(std::move(project), parent), window_(window) {}

// The window pointer may be null; each use checks it. The mode and the drag flags are set before
// the base class wakes, and the stored column widths are applied after it. A width of zero or less
// leaves the column as it is.
void PlayerWorkbenchController::awakeFromNib() {
    mode_ = TodaysPlaylists;
    gaps_.clear();
    adjustChildrenForDragAndDrop_ = 1;
    setStartTime_ = true;
    validateStartTime_ = true;
    WorkbenchController::awakeFromNib();
    if (outlineView())
        for (size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].width > 0) outlineView()->setColumnWidth(int(i), columns_[i].width);
}

// ---- mode, sync and clicks ------------------------------------------------------------------------------

void PlayerWorkbenchController::zuvSegmentedControl(ZUVSegmentedControl *, ZUVSegmentedCell *, uint64_t index,
                                                    bool buttonDown) {
    // Acts on the press and ignores the release, so one click switches the mode once.
    if (!buttonDown) return;
    // The segment's index is taken as the mode itself, so the order of the segments must match the
    // values of the modes.
    mode_ = int(index);
    adjustChildrenForDragAndDrop_ = index != 0 ? 1 : 0;
    // The selected rows belong to the tree of the old mode, so the selection goes before the rows
    // are rebuilt.
    if (outlineView()) outlineView()->clearSelection();
    updateVisibleNodes();
}

void PlayerWorkbenchController::scrollViewScrolledByUserAction() {
    // From here on newly playing nodes no longer scroll the outline, until a schedule time sync
    // sets the flag again.
    playoutSync_ = false;
}

void PlayerWorkbenchController::userSelectedItems() {
    playoutSync_ = false;
}

void PlayerWorkbenchController::updateVisibleNodes() {
    // The gaps and the remembered last child belong to the old rows. They are dropped before the
    // base call, so that a child lookup made during it cannot be answered with a node that has
    // since been moved or removed.
    gaps_.clear();
    lastRequestedParent_ = lastReturnedChild_ = nullptr;
    lastRequestedIndex_ = -1;
    WorkbenchController::updateVisibleNodes();
}

void PlayerWorkbenchController::doubleClickedNode(const ZUVProjectNode::Ptr &node) {
    // A node without a start time, or no node at all, leaves the schedule time alone; the warnings
    // are still requested and the sync point node is still cleared.
    if (const TC::Ptr start = node ? node->startTime() : nullptr) project()->setScheduleTime(*start, true);
    project()->requestWarnings();
    project()->updateSyncPointNode(nullptr);
}

// ---- columns and state ----------------------------------------------------------------------------------

int PlayerWorkbenchController::columnNumber(const std::string &identifier) {
    // Maps the first character to a number: '0' to '9' give 0 to 9 and 'A' gives 65 - 55 = 10, so
    // 'G' is 16. Further characters are ignored, which is why callers that need a real column also
    // check that the identifier has length one.
    if (identifier.empty()) return -1;
    const char c = identifier[0];
    if (c >= '0' && c <= '9') return c - '0';
    return c - 55;
}

std::string PlayerWorkbenchController::columnIdentifierForTag(int64_t tag) {
    // Tag 2003 gives 2003 - 1952 = 51, the character '3'; tag 2010 gives 2010 - 1945 = 65, the
    // character 'A'. The numbering follows columnNumber, so a change to one needs the same change
    // in the other.
    return std::string(1, char(tag >= 2000 && tag <= 2009 ? tag - 1952 : tag - 1945));
}

bool PlayerWorkbenchController::isColumnVisible(const std::string &identifier) const {
    // A negative column means that no column has this identifier; it then counts as not visible.
    const int column = columnForIdentifier(identifier);
    return column >= 0 && outlineView() && !outlineView()->isColumnHidden(column);
}

void PlayerWorkbenchController::setColumnVisible(const std::string &identifier, bool visible) {
    const int column = columnForIdentifier(identifier);
    if (column >= 0 && outlineView()) outlineView()->setColumnHidden(column, !visible);
}

void PlayerWorkbenchController::showMetadata(bool show) {
    // The menu item is optional here. Without it the columns below still change, but saveState
    // will store the metadata as off, since it reads the item's check mark.
    if (QAction *item = columnsMenu_ ? zuv::gk2::itemAtAnyLevelWithTag(*columnsMenu_, kMetadataTag) : nullptr) {
        item->setCheckable(true);
        item->setChecked(show);
    }
    // The metadata columns are found by a key made from each field's label, not by a menu tag, so
    // they follow the fields the project has at the moment of the call.
    for (const ZUVProjectMetadata::Ptr &field : project()->metadata())
        setColumnVisible(ZUVProjectMetadata::keyForLabel(field->label()), show);
}

void PlayerWorkbenchController::setWorkbenchColumn(QAction &item, bool state) {
    // A check mark needs a checkable action, so this comes before setChecked.
    item.setCheckable(true);
    item.setChecked(state);
    setColumnVisible(columnIdentifierForTag(zuv::gk2::tag(item)), state);
}

void PlayerWorkbenchController::toggleWorkbenchColumn(QAction &item) {
    const int64_t tag = zuv::gk2::tag(item);
    if (tag == kShowAllColumnsTag || tag == kHideAllColumnsTag) {
        const bool show = tag == kShowAllColumnsTag;
        if (!columnsMenu_) return;
        // Goes through the top level of the menu only. The two commands themselves and separators
        // are skipped, the metadata item stands for all its columns, and items with tags below the
        // column base are left untouched.
        for (QAction *each : columnsMenu_->actions()) {
            const int64_t other = zuv::gk2::tag(*each);
            if (each->isSeparator() || other == kShowAllColumnsTag || other == kHideAllColumnsTag) continue;
            if (other == kMetadataTag) showMetadata(show);
            else if (other >= kColumnTagBase) setWorkbenchColumn(*each, show);
        }
    } else if (tag == kMetadataTag) {
        showMetadata(!item.isChecked());
    } else {
        setWorkbenchColumn(item, !item.isChecked());
    }
}

zuv::Value::Dictionary PlayerWorkbenchController::saveState() const {
    zuv::Value::Dictionary state;
    QAction *metadata = columnsMenu_ ? zuv::gk2::itemAtAnyLevelWithTag(*columnsMenu_, kMetadataTag) : nullptr;
    state["metadata"] = zuv::Value(metadata && metadata->isChecked());
    zuv::Value::Array columns;
    for (const Column &column : columns_) {
        const int number = columnNumber(column.identifier);
        // Saves a column only if its identifier is a single character and the menu has an item for
        // it, the same test restoreState makes. Metadata columns with longer keys are covered by
        // the one metadata flag.
        if (column.identifier.size() != 1 || number < 0 || !columnsMenu_ ||
            !zuv::gk2::itemAtAnyLevelWithTag(*columnsMenu_, kColumnTagBase + number))
            continue;
        if (isColumnVisible(column.identifier)) columns.push_back(zuv::Value(int64_t(number)));
    }
    state["columns"] = zuv::Value(std::move(columns));
    return state;
}

void PlayerWorkbenchController::restoreState(const zuv::Value::Dictionary &state) {
    // Entries that are not integers are ignored. A column with a menu item that is not listed gets
    // hidden, so a state without "columns" hides each of them.
    std::set<int64_t> listed;
    if (const auto it = state.find("columns"); it != state.end() && it->second.array())
        for (const zuv::Value &number : *it->second.array())
            if (number.isInteger()) listed.insert(number.toInteger());
    for (const Column &column : columns_) {
        const int number = columnNumber(column.identifier);
        QAction *item = column.identifier.size() == 1 && number >= 0 && columnsMenu_
                            ? zuv::gk2::itemAtAnyLevelWithTag(*columnsMenu_, kColumnTagBase + number)
                            : nullptr;
        if (item) setWorkbenchColumn(*item, listed.count(number) > 0);
    }
    // An absent key leaves the metadata columns as they are, unlike an absent "columns".
    if (const auto it = state.find("metadata"); it != state.end()) showMetadata(it->second.toBool());
}

// ---- the tree -----------------------------------------------------------------------------------------

ZUVProjectNode::Ptr PlayerWorkbenchController::trackOf(const ZUVProjectNode::Ptr &playlist) const {
    // The children shown are those of the playlist's visible track, not of the playlist node
    // itself. Null comes back for a node that is no container; the callers treat a null track as
    // an empty one.
    const auto *container = dynamic_cast<const ZUVProjectContainer *>(playlist.get());
    if (!container) return nullptr;
    return container->trackWithIdentifier(visibleTrack_);
}

int PlayerWorkbenchController::playNodesOfParent(const ZUVProjectNode::Ptr &parent) const {
    const ZUVProjectNode::Ptr track = trackOf(parent);
    return track ? int(track->childNodeCount()) : 0;
}

WorkbenchItem PlayerWorkbenchController::playNodeOfParent(const ZUVProjectNode::Ptr &parent, int index) const {
    ZUVProjectNode::Ptr child;
    // Remembers the last answer, as a tree is mostly read in order: the same index returns the
    // same child, and the next index takes one step to the sibling instead of a fresh lookup.
    // After a null answer the memory is unusable and the track is asked again.
    if (parent == lastRequestedParent_ && index == lastRequestedIndex_ && lastReturnedChild_) {
        child = lastReturnedChild_;
    } else if (parent == lastRequestedParent_ && index == lastRequestedIndex_ + 1 && lastReturnedChild_) {
        child = lastReturnedChild_->nextNode();
    } else if (const ZUVProjectNode::Ptr track = trackOf(parent); track && index >= 0) {
        child = track->childNode(size_t(index));
    }
    lastRequestedParent_ = parent;
    lastRequestedIndex_ = index;
    lastReturnedChild_ = child;
    if (child) return {child, nullptr};
    // An index inside the track that still gave no child yields an empty item. At or past the end
    // it yields the gap: with three nodes, indexes 0 to 2 are nodes and 3 is the gap.
    if (!parent || index < playNodesOfParent(parent)) return {};
    // One gap object is kept per playlist uid until the next rebuild, so repeated questions for
    // the same row return the same object.
    WorkbenchGap::Ptr &gap = gaps_[parent->uid()];
    if (!gap) gap = WorkbenchGap::workbenchGapForContainer(parent);
    return {nullptr, gap};
}

WorkbenchItem PlayerWorkbenchController::childOfItem(int index, const WorkbenchItem &item) const {
    if (index < 0) return {};
    if (!item) {
        if (mode_ == TodaysPlaylists) {
            // Without a schedule time there is no day to show, and the tree is empty.
            const ZUVProjectNode::Ptr day = project()->scheduleTime() ? project()->today() : nullptr;
            return {day ? day->childNode(size_t(index)) : nullptr, nullptr};
        }
        if (mode_ == FocusedPlaylist) {
            const ZUVProjectNode::Ptr &focus = project()->focusNode();
            // Stopping at the node count keeps playNodeOfParent from answering with a gap, so the
            // focused playlist shows nodes alone.
            if (!isPlaylist(focus.get()) || index >= playNodesOfParent(focus)) return {};
            return playNodeOfParent(focus, index);
        }
        return {};
    }
    // Only playlists have children, and only in the day's tree; in the focused mode the nodes
    // already stand at the root.
    if (mode_ == TodaysPlaylists && !item.gap && isPlaylist(item.node.get())) return playNodeOfParent(item.node, index);
    return {};
}

int PlayerWorkbenchController::numberOfChildrenOfItem(const WorkbenchItem &item) const {
    if (!item) {
        if (mode_ == TodaysPlaylists) {
            const ZUVProjectNode::Ptr day = project()->scheduleTime() ? project()->today() : nullptr;
            return day ? int(day->childNodeCount()) : 0;
        }
        if (mode_ == FocusedPlaylist) {
            const ZUVProjectNode::Ptr &focus = project()->focusNode();
            return isPlaylist(focus.get()) ? playNodesOfParent(focus) : 0;
        }
        return 0;
    }
    // The extra child is the gap row, and childOfItem answers for it. A playlist without the
    // visible track therefore still has one child. Both methods must agree on this count.
    if (mode_ == TodaysPlaylists && !item.gap && isPlaylist(item.node.get())) return playNodesOfParent(item.node) + 1;
    return 0;
}

bool PlayerWorkbenchController::shouldSelectItem(const WorkbenchItem &item) const {
    return item && !item.gap;
}

TC::Ptr PlayerWorkbenchController::referenceTime() const {
    const TC::Ptr &state = project()->stateTime();
    const TC::Ptr block = project()->blockTimecode();
    // Once the state time reaches the block time, the reference is held one tick before the block.
    // A node that ends exactly at the block then still has its end ahead and does not turn into an
    // aired one. Before the block the state time is returned as it is, and it may be null.
    if (state && block && notBefore(*state, *block)) {
        TC::Ptr before = block->copy();
        before->tickDown();
        return before;
    }
    return state;
}

QColor PlayerWorkbenchController::textColour(const std::string &identifier, const WorkbenchItem &item) const {
    if (item.gap) return gapUnderText_;
    const ZUVProjectNode &node = *item.node;
    QColor colour = colourForKey(node, zuvNodeTextColorKey).value_or(text1_);
    const TC::Ptr reference = referenceTime();
    const char column = identifier.empty() ? 0 : identifier[0];
    if (isPlaylist(&node)) {
        // The name column returns before the aired test below, so a playlist's name keeps its
        // colour after it has aired, while its other cells change.
        if (column == '1' && identifier.size() == 1) {
            if (project()->focusNode().get() == &node) return containerFill_;
            return colourForKey(node, zuvNodeColorKey).value_or(colour);
        }
        const TC::Ptr end = node.endTime();
        if (end && reference && notBefore(*reference, *end)) return airedText_;
        return colour;
    }
    // The node's direct parent is usually the track, so the walk goes up until it meets the
    // playlist; it ends with null if there is none.
    const ZUVProjectNode *playlist = node.parent();
    while (playlist && !isPlaylist(playlist)) playlist = playlist->parent();
    const TC::Ptr start = startTimeForNode(node), end = endTimeForNode(node);
    const TC::Ptr playlistEnd = playlist ? playlist->endTime() : nullptr;
    bool aired = false;
    // The tests run from strongest to weakest: starting at or after the playlist's end, then
    // running over it, then the recorded play status, and last the reference time. For a playlist
    // ending at 12:00, a node from 12:00 on gets the first colour and one from 11:50 to 12:10 the
    // second.
    if (start && playlistEnd && notBefore(*start, *playlistEnd)) {
        colour = gapUnderText_;
    } else if (start && end && playlistEnd && before(*playlistEnd, *end)) {
        colour = gapOverText_;
    } else if (const ZUVProjectAttribute::Ptr status = node.attributeForKey(zuvNodePlayStatusKey)) {
        // Other values leave the colour alone, and the clock is not consulted either once a status
        // exists.
        const int32_t value = status->integerValue();
        if (value == 0 || value == 4) colour = airedText_, aired = true;
        else if (value >= 1 && value <= 3) colour = onAirText_;
    } else if (end && reference && before(*reference, *end)) {
        // The end lies ahead, so the node is on air if it has already started; otherwise it keeps
        // its own colour.
        if (start && notBefore(*reference, *start)) colour = onAirText_;
    } else if (end && reference) {
        const ZUVProjectAttribute::Ptr loop = playlist ? playlist->attributeForKey(zuvNodeContainerLoopKey) : nullptr;
        const TC::Ptr duration = playlist ? playlist->duration() : nullptr;
        // In a looping playlist a node whose end has passed may come round again, so it counts as
        // aired only if it ended before the last pass began. With an end at 12:00 and a duration
        // of one hour that pass starts at 11:00: a node ending at 10:30 is aired, one ending at
        // 11:20 is not.
        if (loop && loop->integerValue() >= 2 && playlistEnd && duration) {
            TC lastPass = *playlistEnd;
            lastPass.subtractTimecodeIncludingDays(*duration);
            if (before(*end, lastPass)) colour = airedText_, aired = true;
        } else {
            colour = airedText_, aired = true;
        }
    }
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(&node);
    // The format marks replace even the on-air and overrun colours in their three columns. Aired
    // rows are excluded, so they stay in one colour across.
    if (!aired && play && play->resourceType() == 0 && identifier.size() == 1) {
        std::optional<QColor> mark;
        if (column == 'G') mark = codecColourForNode(node);
        else if (column == 'H') mark = aspectRatioColourForNode(node);
        else if (column == 'I') mark = frameRateColourForNode(node);
        if (mark) colour = *mark;
    }
    return colour;
}

QVariant PlayerWorkbenchController::cellData(const std::string &identifier, const WorkbenchItem &item, int role) const {
    if (!item) return {};
    switch (role) {
    case Qt::ForegroundRole: return textColour(identifier, item);
    case Qt::FontRole: return item.node && item.node->isGrowing() ? italicFont_ : defaultFont_;
    case Qt::BackgroundRole:
        // Only the label column gets a background. Its alpha is forced to full, so a translucent
        // label colour still shows as a solid cell.
        if (identifier == "B" && item.node)
            if (const std::optional<QColor> label = colourForKey(*item.node, zuvNodeColorKey)) {
                QColor opaque = *label;
                opaque.setAlphaF(1.0);
                return opaque;
            }
        return {};
    default: return {};
    }
}

// ---- drag and drop --------------------------------------------------------------------------------------

QMimeData *PlayerWorkbenchController::mimeData(const QModelIndexList &indexes) const {
    std::vector<WorkbenchItem> items;
    std::set<const void *> seen;
    bool playlist = false;
    for (const QModelIndex &index : indexes) {
        const WorkbenchItem item = itemForIndex(index);
        // A selected row can supply one index per column; the item's key keeps it from being added
        // more than once.
        if (!item || !seen.insert(item.key()).second) continue;
        items.push_back(item);
        playlist = playlist || isPlaylist(item.node.get());
    }
    // Without a playlist among the items the base class builds the data. With one, any second item
    // makes the drag impossible and null is returned, so a mix of playlists and nodes cannot leave
    // together.
    if (!playlist) return WorkbenchController::mimeData(indexes);
    // A playlist leaves alone, as its node XML.
    if (items.size() != 1) return nullptr;
    auto *data = new QMimeData;
    data->setData(ScheduleContainerPasteboardType,
                  QByteArray::fromStdString(zuv::XMLDocumentString(*items.front().node->encodeToXML())));
    return data;
}

ZUVProjectNode::Ptr PlayerWorkbenchController::droppingContainerFromItem(const WorkbenchItem &item) const {
    // Nothing can be dropped while the visible track is infinite. Otherwise the day's tree takes
    // drops on a playlist's own row as parent, and the focused mode takes them at the root, where
    // the focused playlist is the parent.
    if (infiniteTrack_) return nullptr;
    if (mode_ == TodaysPlaylists) return !item.gap && isPlaylist(item.node.get()) ? item.node : nullptr;
    if (mode_ == FocusedPlaylist && !item) {
        const ZUVProjectNode::Ptr &focus = project()->focusNode();
        return isPlaylist(focus.get()) ? focus : nullptr;
    }
    return nullptr;
}

bool PlayerWorkbenchController::acceptDrop(const QMimeData &data, const WorkbenchItem &item, int childIndex) {
    if (!data.hasFormat(LibraryContainerPasteboardType)) return WorkbenchController::acceptDrop(data, item, childIndex);
    const ZUVProjectNode::Ptr playlist = droppingContainerFromItem(item);
    if (!playlist) return false;
    const ZUVProjectNode::Ptr track = trackOf(playlist);
    // The drop takes its time from the node now at the index. Dropping on the playlist itself (a
    // negative index), or where there is no such node, passes no time along.
    const ZUVProjectNode::Ptr at = track && childIndex >= 0 ? track->childNode(size_t(childIndex)) : nullptr;
    const TC::Ptr time = at ? at->startTime() : nullptr;
    const zuv::UserDefaults &defaults = defaults_ ? *defaults_ : zuv::UserDefaults::standard();
    PlayerTimelineDrop *drop =
        PlayerTimelineDrop::create(project(), time.get(), playlist, false,
                                   zuv::gui::modifierFlags(QGuiApplication::keyboardModifiers()), defaults);
    for (const std::string &path : SchedulingView::libraryPaths(data))
        if (const ZUVProjectNode::Ptr node = drop->nodeForFile(path)) drop->addNode(node);
    drop->finish();
    return true;
}

void PlayerWorkbenchController::setParentInsertBefore(ZUVProjectNode::Ptr &parent, ZUVProjectNode::Ptr &before,
                                                      const ZUVProjectNode::Ptr &node,
                                                      const ZUVProjectNode::Ptr &container, int index,
                                                      ZUVProjectAttributeReader *, ZUVProjectClient::NodeList *nodes) {
    if (node && nodes) nodes->push_back(node);
    // The playlist's visible track, before the item at the index; files dropped on a track other than "v0" go to its end.
    const ZUVProjectNode::Ptr track = trackOf(container);
    // A given node is judged by the visible track now. Files arrive here without a node and use
    // the flag that nodesFromFiles recorded, so that call has to come first.
    const bool append = node ? visibleTrack_ != "v0" : appendDroppedFiles_;
    parent = track;
    before = track && index >= 0 && !append ? track->childNode(size_t(index)) : nullptr;
}

void PlayerWorkbenchController::nodesFromFiles(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &,
                                               const ZUVProjectNode::Ptr &, int, ZUVProjectClient::NodeList &nodes) {
    // Recorded at the time of the drop, before the window makes the nodes, and set even when there
    // is no window to make them.
    appendDroppedFiles_ = visibleTrack_ != "v0";
    if (window_) window_->addNodesFromArray(paths, nodes);
}

void PlayerWorkbenchController::showInsertPastAlert() {
    CommonWindowController::showInsertPastAlert();
}

bool PlayerWorkbenchController::shouldReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder,
                                                         const ZUVProjectNode::Ptr &with) {
    return window_ ? window_->shouldReplacePlaceholder(placeholder, with) : false;
}

QMenu *PlayerWorkbenchController::contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) {
    return window_ ? window_->contextMenuForPath(path, node) : nullptr;
}

// ---- events -----------------------------------------------------------------------------------------------

void PlayerWorkbenchController::scrollPlayingNodeIntoView() {
    // Uses the playing context of the visible track, so playout on other tracks does not move the
    // outline.
    const auto context = project()->playingContextForTrack(visibleTrack_);
    if (const ZUVProjectNode::Ptr node = context ? context->node() : nullptr) ensureNodeIsVisible(node);
}

void PlayerWorkbenchController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    const auto redraw = [this] {
        if (outlineView()) outlineView()->viewport()->update();
    };
    switch (event.type()) {
    case ZUVProjectEventFocusNodeChanged:
        // In the day's tree a new focus changes nothing but the colour of the playlist names, so a
        // repaint is enough. In the focused mode the focus is the root of the tree and the rows
        // must be rebuilt.
        if (mode_ == TodaysPlaylists) redraw();
        else if (mode_ == FocusedPlaylist) updateVisibleNodes();
        return;
    case ZUVProjectEventInspectedNodesChanged:
        WorkbenchController::zuvProjectEventOccured(event);
        // The playlist boxes are drawn differently for inspected playlists, which needs a repaint
        // beyond what the base class does with the event.
        redraw();
        return;
    case ZUVProjectEventScheduleDayChanged:
        if (mode_ == FocusedPlaylist || mode_ == TodaysPlaylists) updateVisibleNodes();
        return;
    case ZUVProjectEventScheduleTimeSynced:
        playoutSync_ = true;
        scrollPlayingNodeIntoView();
        return;
    case ZUVProjectEventNodePlaying: {
        // An event without a track name is compared as an empty string, so it does not pass for a
        // named visible track.
        if (event.string().value_or("") != visibleTrack_) return;
        const uint32_t flags = project()->flags();
        // Scrolls only while the user has not taken over, the project is live, and it either
        // follows playout or is editing the past. The repaint below happens regardless, as the
        // on-air colours have changed.
        if (playoutSync_ && (flags & ZUVProjectClientFlagLive) &&
            ((flags & ZUVProjectClientFlagFollowPlayout) || project()->editingPast()))
            if (event.node()) ensureNodeIsVisible(event.node());
        redraw();
        return;
    }
    case ZUVProjectEventNodeInserted:
    case ZUVProjectEventNodeUpdated:
        // While several edits are locked together no rebuild is made for each single node.
        if (!multiLocked_ && (mode_ == FocusedPlaylist || mode_ == TodaysPlaylists)) updateVisibleNodes();
        return;
    case ZUVProjectEventTrackSelectedEnds: {
        if (mode_ != FocusedPlaylist && mode_ != TodaysPlaylists) return;
        // An empty or missing track name keeps the current track, though the selection is cleared
        // and the rows are rebuilt all the same. A track without a playing context counts as not
        // infinite.
        if (const std::optional<std::string> track = event.string(); track && !track->empty()) {
            visibleTrack_ = *track;
            const auto context = project()->playingContextForTrack(visibleTrack_);
            infiniteTrack_ = context && context->infinite();
        }
        if (outlineView()) outlineView()->clearSelection();
        updateVisibleNodes();
        return;
    }
    default: WorkbenchController::zuvProjectEventOccured(event); return;
    }
}

// ---- the outline ----------------------------------------------------------------------------------------

PlayerWorkbenchOutlineView::PlayerWorkbenchOutlineView(PlayerWorkbenchController *controller, QWidget *parent)
    : WorkbenchOutlineView(controller, parent), controller_(controller) {
    // Without decoration and indentation the nodes start at the same left edge as their playlist;
    // the boxes behind the rows show what belongs together.
    setRootIsDecorated(false);
    setIndentation(0);
    // The knob and the arrows moved by the user; scrolling to the playing node does not count.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int) { controller_->scrollViewScrolledByUserAction(); });
}

void PlayerWorkbenchOutlineView::paintEvent(QPaintEvent *event) {
    const QRectF clip = QRectF(event->rect());
    {
        // This painter lives in its own scope because Qt allows one active painter per device, and
        // the tree's paintEvent opens another on the same viewport. Background, rows and drop
        // marks are painted in that order, so the marks end up on top.
        QPainter painter(viewport());
        drawBackgroundInClipRect(painter, clip);
    }
    QTreeView::paintEvent(event);
    QPainter painter(viewport());
    // A negative row means that no drop is under way. For a drop before the first row the upper
    // neighbour is passed as -1.
    if (dropRow_ >= 0) {
        if (dropOnRow_) zuvDrawDropHighlightOnRow(*this, painter, dropRow_);
        else zuvDrawDropHighlightBetweenRows(*this, painter, dropRow_ - 1, dropRow_);
    }
    zuvDrawRect(*this, painter, clip);
}

void PlayerWorkbenchOutlineView::drawBackgroundInClipRect(QPainter &painter, const QRectF &clip) {
    zuvDrawBackgroundInClipRect(*this, painter, clip);
    const int nameColumn = controller_->columnForIdentifier("1");
    if (nameColumn < 0 || isColumnHidden(nameColumn)) return;
    QRectF name(columnViewportPosition(nameColumn), 0, columnWidth(nameColumn), viewport()->height());
    // The inset of 4.5 puts the edges on half pixels, where a line one pixel wide stays sharp. A
    // column at 30 with width 200 gives a box from 34.5 to 225.5.
    name = QRectF(std::floor(name.x()), 0, std::ceil(name.width()), name.height()).adjusted(4.5, 0, -4.5, 0);
    const std::vector<WorkbenchItem> rows = controller_->visibleItems();
    const std::vector<int> selected = selectedRows();
    ZUVProjectNode::Ptr open;
    int openRow = -1;
    for (int row = 0; row < int(rows.size()); ++row) {
        const WorkbenchItem &item = rows[size_t(row)];
        // The binary search relies on selectedRows returning the rows in ascending order.
        if (item.node && std::binary_search(selected.begin(), selected.end(), row))
            painter.fillRect(zuvRectOfRow(*this, row), zuvRowSelectedColor());
        if (item.node && item.node->type() == ZUVProjectNodeTypeContainer) {
            // A playlist's box runs to the row before the next playlist and is drawn when that one
            // is met; the last is drawn after the loop. With playlists in rows 0 and 4 of seven
            // rows, the boxes cover 0 to 3 and 4 to 6. Gap rows have no node and so stay inside.
            if (open) drawContainerBackground(painter, open, openRow, row - 1, name);
            open = item.node;
            openRow = row;
        }
    }
    if (open) drawContainerBackground(painter, open, openRow, int(rows.size()) - 1, name);
}

void PlayerWorkbenchOutlineView::drawContainerBackground(QPainter &painter, const ZUVProjectNode::Ptr &playlist,
                                                         int firstRow, int lastRow, const QRectF &nameRect) {
    const auto *container = dynamic_cast<const ZUVProjectContainer *>(playlist.get());
    const QRectF first = zuvRectOfRow(*this, firstRow), last = zuvRectOfRow(*this, lastRow);
    if (!container || first.isNull() || last.isNull()) return;
    // The top edge sits on a half pixel as the sides do, and the bottom stops one pixel short,
    // leaving space before the next box. A box without height is not drawn.
    const double top = std::floor(first.top()) + 0.5, bottom = last.bottom() - 1;
    if (bottom <= top) return;
    ZUVContainerDrawingView view;
    view.painter = &painter;
    view.rowHeight = ZUVTableSet::rowHeight();
    view.height = viewport()->height();
    const auto &inspected = controller_->project()->inspectedNodes();
    // Selected here means inspected in the project, not selected in this outline. It sets the
    // lowest bit of the drawing flags.
    const bool selected = std::find(inspected.begin(), inspected.end(), playlist) != inspected.end();
    ZUVProjectContainer_GUIAdditions::drawInView(*container, view, QRectF(nameRect.x(), top, nameRect.width(), bottom - top),
                                                 selected ? 0x7Fu : 0x7Eu);
}

void PlayerWorkbenchOutlineView::selectAll() {
    const std::vector<WorkbenchItem> rows = controller_->visibleItems();
    const std::vector<int> selected = selectedRows();
    const auto isPlaylistRow = [&](int row) {
        return row >= 0 && row < int(rows.size()) && rows[size_t(row)].node &&
               rows[size_t(row)].node->type() == ZUVProjectNodeTypeContainer;
    };
    std::vector<int> chosen;
    // One selected playlist is enough to extend the selection to all playlist rows and drop any
    // selected nodes. Otherwise each selected node extends to its siblings.
    if (std::any_of(selected.begin(), selected.end(), isPlaylistRow)) {
        for (int row = 0; row < int(rows.size()); ++row)
            if (isPlaylistRow(row)) chosen.push_back(row);
    } else {
        std::set<int> extended;
        for (int row : selected) {
            const WorkbenchItem &item = rows[size_t(row)];
            if (!item.node) continue;
            const ZUVProjectNode *parent = item.node->parent();
            if (!parent) continue;
            // The item's row less its place among its siblings, as many rows as they are.
            const int first = row - int(parent->indexOfChildNode(*item.node));
            // A node in row 5 that is third in its track has its first sibling in row 5 - 2 = 3;
            // with four siblings of its type the rows 3 to 6 are taken. This relies on siblings
            // standing in consecutive rows. The set merges the overlap when several nodes of one
            // track are selected.
            const int count = int(parent->childNodesOfType(item.node->type()).size());
            for (int each = first; each < first + count; ++each) extended.insert(each);
        }
        for (int row : extended)
            if (row >= 0 && row < int(rows.size()) && !rows[size_t(row)].gap) chosen.push_back(row);
    }
    selectRows(chosen);
}

void PlayerWorkbenchOutlineView::wheelEvent(QWheelEvent *event) {
    // Called before the base class handles the wheel, so following playout ends even when the list
    // is already at its end and cannot move.
    controller_->scrollViewScrolledByUserAction();
    WorkbenchOutlineView::wheelEvent(event);
}
