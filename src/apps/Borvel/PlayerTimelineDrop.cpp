/*
 * Turns the playlist and day files of one drop into requests to the project client. Each file is
 * parsed, checked and given new ids. A day is then sent as an update at once, a playlist that
 * landed on another one is merged or split in at once, and a playlist on free time gets a start
 * and is collected. Collected playlists go out together per day, when the day changes or in
 * finish. The drop time is shared state that placing changes, so the order of the files matters,
 * and finish comes last because it releases the object.
 */
#include "apps/Borvel/PlayerTimelineDrop.h"

#include "shell/CommonWindowController.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Alert.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "model/ZUVProjectContainer.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

namespace {

// The window the drop landed in.
QWidget *dropWindow() {
    // Null when there is no shared window controller; alerts and refresh warnings are then given
    // no window.
    const CommonWindowController *shared = CommonWindowController::sharedWindowController();
    return shared ? shared->window() : nullptr;
}

// The drop's alerts: the title, the message, "Ok"; a sheet of the window, waited for.
void showAlert(const QString &title, const QString &message, uint64_t iconType = 2) {
    ZUVGK2Alert::alertWithMessageText(title, "Ok", QString(), QString(), message, std::string(), iconType)
        ->runSheetModalForWindow(dropWindow());
}

// Works on a copy, so the time passed in keeps its hours. The result serves both to look up a day
// and as the start of a dropped day.
ZUVProjectTimecode dateOf(const ZUVProjectTimecode &time) {
    ZUVProjectTimecode date = time;
    date.zeroTime();
    return date;
}

// Sets the playlist's container type: 1 chained to the previous playlist, 0
// timed. A playlist saved without one gets the index attribute that new
// playlists carry, which the channel and the views read.
void setContainerType(const ZUVProjectNode::Ptr &node, uint32_t type) {
    // The attribute has to exist first, because the request below is made on the attribute itself
    // and not on its key.
    if (!node->attributeForKey(zuvNodeContainerTypeKey))
        node->setAttribute(ZUVProjectAttribute::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, 0),
                           zuvNodeContainerTypeKey);
    node->requestSetAttributeWithInteger(node->attributeForKey(zuvNodeContainerTypeKey), type);
}

} // namespace

int32_t PlayerTimelineDrop::placementRule(uint32_t modifierFlags) {
    using namespace zuv::gui;
    // Modifiers outside these three, such as Shift, are masked away before the comparison. The
    // match is exact, so Option with Command held together gives 0, not 1 or 2.
    switch (modifierFlags & (AlternateKeyMask | ControlKeyMask | CommandKeyMask)) {
    case AlternateKeyMask: return 1;
    case ControlKeyMask: return 3;
    case CommandKeyMask: return 2;
    default: return 0;
    }
}

PlayerTimelineDrop *PlayerTimelineDrop::create(ZUVProjectClient::Ptr project, const ZUVProjectTimecode *timecode,
                                               ZUVProjectNode::Ptr container, bool dropEnd, uint32_t modifierFlags,
                                               const zuv::UserDefaults &defaults) {
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<PlayerTimelineDrop> drop(
        new PlayerTimelineDrop(std::move(project), timecode, std::move(container), dropEnd, modifierFlags, defaults));
    // The object holds itself, which keeps the returned plain pointer valid after this function's
    // own reference is gone. The cycle lasts until finish breaks it.
    drop->self_ = drop;
    return drop.get();
}

// The time is copied because placing playlists changes it, and the caller's must stay as it was.
// The refresh setting is read once here, counts as on when the key is unset, and holds for the
// whole drop.
PlayerTimelineDrop::PlayerTimelineDrop(ZUVProjectClient::Ptr project, const ZUVProjectTimecode *timecode,
                                       ZUVProjectNode::Ptr container, bool dropEnd, uint32_t modifierFlags,
                                       const zuv::UserDefaults &defaults)
    : project_(std::move(project)), timecode_(timecode ? timecode->copy() : nullptr), container_(std::move(container)),
      type_(placementRule(modifierFlags)), modifierFlags_(modifierFlags),
      autoRefresh_(defaults.boolean(kAutoRefreshKey, true)), dropEnd_(dropEnd) {}

// ---- files ----------------------------------------------------------------------------------------------------

ZUVProjectNode::Ptr PlayerTimelineDrop::nodeForFile(const std::string &path) {
    // Preset for the log line below: when the file gives no bytes, the parser never runs and
    // cannot fill in a message.
    std::string error = "the file cannot be read";
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    zuv::XMLNodePtr root = bytes ? zuv::parseXML(*bytes, &error) : nullptr;
    if (!root) {
        ZUVCSLog("XML Error in file %s (%s)", path.c_str(), error.c_str());
        return nullptr;
    }
    ZUVProjectNode::Ptr node;
    // xmeml is the root element of Final Cut Pro XML; any other root is read as saved node XML,
    // and the type of the resulting node decides the path below.
    if (root->name() == "xmeml")
        node = ZUVProjectContainer::containerWithFCPXML(
            path, zuv::gui::toColor(ZUVProjectContainer_GUIAdditions::defaultContainerColor()), *project_);
    else
        node = ZUVProjectNode::nodeFromXML(*root);
    if (!node) return nullptr;
    if (node->type() == ZUVProjectNodeTypeDay) return dayForFile(node);
    if (node->type() == ZUVProjectNodeTypeContainer) return playlistForFile(node);
    return nullptr;
}

ZUVProjectNode::Ptr PlayerTimelineDrop::dayForFile(const ZUVProjectNode::Ptr &day) {
    // No drop time means the drop came in on a playlist's end, where a whole day has no place.
    if (!timecode_) {
        showAlert("Invalid Operation", "You cannot drop an entire day's playlist on an existing playlist.");
        return nullptr;
    }
    const ZUVProjectTimecode date = dateOf(*timecode_);
    // A day may only fill an empty one. The update in addNode is sent under the existing day's
    // uid, so playlists already there would be at stake.
    ZUVProjectNode::Ptr existing = project_->dayNodeForDate(date);
    if (existing && existing->childNodeCount() > 0) {
        showAlert("Invalid Operation",
                  "You cannot drop an entire day's playlist on a day that already has playlists scheduled.\n\nPlease "
                  "delete all of the playlists scheduled for this day first and then repeat the drop.");
        return nullptr;
    }
    // On a live channel the day that is playing out is refused even when it is empty.
    if ((project_->flags() & ZUVProjectClientFlagLive) && project_->playoutTime() &&
        project_->playoutTime()->isSameDay(date)) {
        showAlert("Invalid Operation", "You cannot drop an entire day's playlist for today.\n\nPlease select a day in "
                                       "the future and then repeat the drop.");
        return nullptr;
    }
    if (!existing) return nullptr;
    if (autoRefresh_)
        for (const ZUVProjectNode::Ptr &playlist : day->childNodes())
            RefreshPlaylistController::refreshContainer(playlist, *project_, nullptr, true, warnings_, true);
    day->makeUniqueIDWithSuffix(nullptr, true);
    day->stripPastedAttributesIncludingDescendents(true);
    // Has to follow makeUniqueIDWithSuffix, which would otherwise replace the uid again. With the
    // uid of the existing day, the update request addresses that day instead of an unknown one.
    day->setUid(existing->uid());
    day->setStartTime(std::make_shared<ZUVProjectTimecode>(date));
    return day;
}

ZUVProjectNode::Ptr PlayerTimelineDrop::playlistForFile(const ZUVProjectNode::Ptr &playlist) {
    auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist);
    if (!container) return nullptr;
    // Gives the playlist the project's tracks before the refresh runs over it, since a file may
    // come from a project with other tracks.
    container->addTracksWithIdentifiers(project_->trackIdentifiers());
    if (autoRefresh_)
        RefreshPlaylistController::refreshContainer(container, *project_, nullptr, true, warnings_, true);
    container->stripPastedAttributesIncludingDescendents(true);
    container->makeUniqueIDWithSuffix(nullptr, true);
    return container;
}

// ---- placing --------------------------------------------------------------------------------------------------

bool PlayerTimelineDrop::verifyTime() {
    // The drop time is preferred; without one the end of the target playlist stands in. With
    // neither, or without a playout time, the answer is the alert and false.
    ZUVProjectTimecode::Ptr time = timecode_ ? timecode_ : (container_ ? container_->endTime() : nullptr);
    const ZUVProjectTimecode::Ptr &playout = project_->playoutTime();
    // compareToTimecode is positive when its argument is the later one, so a time equal to the
    // playout time is refused too. The comparisons in placeByRule use the same sign.
    if (time && playout && playout->compareToTimecode(*time) > 0) return true;
    showAlert("Invalid Time", "You cannot drop playlists in the past.");
    return false;
}

ZUVProjectNode::Ptr PlayerTimelineDrop::clipAtDropTime() const {
    auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(container_);
    // Only track v0 is searched, so splits and merges happen at the clips of that track. Null for
    // no container, no such track, no drop time or a gap at that time.
    std::shared_ptr<ZUVProjectTrack> track = container ? container->trackWithIdentifier("v0") : nullptr;
    return track && timecode_ ? track->childNodeAtTime(*timecode_) : nullptr;
}

void PlayerTimelineDrop::addNode(const ZUVProjectNode::Ptr &node) {
    if (!node) return;
    if (node->type() == ZUVProjectNodeTypeDay) {
        // A day bypasses the collected list and leaves the drop time where it is.
        project_->requestUpdateNodes({node});
        return;
    }
    if (container_) dropOnPlaylist(node);
    else placeByRule(node);
    // Moves the drop time to the end of this playlist, so several files line up: one of 30 minutes
    // placed at 10:00 puts the next at 10:30. A playlist's start is set from a copy, so this step
    // does not shift it afterwards.
    if (timecode_ && node->duration()) timecode_->addTimecode(*node->duration());
}

void PlayerTimelineDrop::dropOnPlaylist(const ZUVProjectNode::Ptr &node) {
    auto target = std::dynamic_pointer_cast<ZUVProjectContainer>(container_);
    if (!target) return;
    std::string message;
    // Tests the Command bit alone, unlike placementRule: Option with Command still splits a
    // playlist here, though the placement rule is then 0.
    if (modifierFlags_ & zuv::gui::CommandKeyMask) {
        if (!verifyTime()) return;
        ZUVProjectNode::Ptr clip = clipAtDropTime();
        ZUVProjectTimecode::Ptr duration = node->duration();
        if (clip && target->canSplitAtNode(clip, duration.get(), &message)) {
            // The split is requested first, so that the insert finds the target already ending at
            // the clip.
            project_->requestSplitPlaylist(target, clip);
            project_->requestInsertNode(node, target->parentNode(), target, true, true);
            return;
        }
        showAlert("Invalid Split", QString::fromStdString(message));
        // The refresh warnings gathered so far are dropped, so finish does not report on a
        // playlist that was refused.
        warnings_.clear();
        return;
    }
    if (!verifyTime()) return;
    // A null clip stands for a drop on the end, and also for a drop time at which v0 has no clip.
    ZUVProjectNode::Ptr before = dropEnd_ ? nullptr : clipAtDropTime();
    if (target->canMergeAtNode(before, &message)) {
        project_->requestMergePlaylist(node, target, before);
        return;
    }
    showAlert("Invalid Merge", QString::fromStdString(message));
    warnings_.clear();
}

void PlayerTimelineDrop::placeByRule(const ZUVProjectNode::Ptr &node) {
    if (!timecode_ || !node->startTime()) return;
    ZUVProjectNode::Ptr day = project_->dayNodeForDate(*timecode_);
    bool attached = false;
    switch (type_) {
    // Takes the time of day saved in the file but stays on the day of the drop, so the day is not
    // looked up again.
    case 1: timecode_->takeTimecodeValues(*node->startTime()); break;
    case 2:
        // Takes date and time from the file, so the day found above may be the wrong one and is
        // looked up anew.
        timecode_->takeValues(*node->startTime());
        day = project_->dayNodeForDate(*timecode_);
        break;
    case 3: {
        if (!day) return;
        if (day->childNodeAtTime(*timecode_)) return; // a playlist already covers the drop time
        // The playlist that ends before the drop time: one of the day's, or
        // the last of this drop's own when that ends later.
        ZUVProjectNode::Ptr previous = day->childNodeBeforeTime(*timecode_, true);
        // Collected playlists are not yet among the day's children, so the lookup above cannot
        // find them. With a second file, the last collected one ends exactly at the moved drop
        // time, compares as 0 and becomes the previous playlist, which chains the two.
        if (!nodes_.empty() && day_ == day) {
            ZUVProjectTimecode::Ptr lastEnd = nodes_.back()->endTime();
            ZUVProjectTimecode::Ptr previousEnd = previous ? previous->endTime() : nullptr;
            if (lastEnd && lastEnd->compareToTimecode(*timecode_) >= 0 &&
                (!previousEnd || previousEnd->compareToTimecode(*lastEnd) >= 0))
                previous = nodes_.back();
        }
        if (previous && previous->endTime()) {
            // Closes the gap: with a previous end at 09:50 and a drop at 10:00, the playlist
            // starts at 09:50 and is marked as chained. With no previous playlist it stays timed
            // at the drop time.
            timecode_->takeValues(*previous->endTime());
            attached = true;
        }
        break;
    }
    default: break;
    }
    if (!day) return;
    // The playlist moves with everything in it: each clip keeps its distance from the playlist's start.
    node->setStartTime(timecode_->copy());
    setContainerType(node, attached ? 1 : 0);
    // One insert request covers one day, so what was collected for the old day leaves before the
    // day changes.
    if (day != day_) {
        sendCollected();
        day_ = day;
    }
    // Looked up only for the first playlist of a batch; the whole batch is inserted at this one
    // neighbour.
    if (nodes_.empty()) before_ = day->childNodeAfterTime(*timecode_, false);
    node->makeUniqueIDWithSuffix(nullptr, true);
    nodes_.push_back(node);
}

void PlayerTimelineDrop::sendCollected() {
    // An empty batch sends nothing, so this may be called at each day change and again from
    // finish.
    if (!nodes_.empty() && day_ && !project_->requestInsertNodes(nodes_, day_, before_, false, true))
        CommonWindowController::showInsertPastAlert();
    nodes_.clear();
    before_.reset();
}

bool PlayerTimelineDrop::finish() {
    sendCollected();
    RefreshPlaylistController::showWarnings(warnings_.lines(), dropWindow());
    // Moves the last owning reference into a local, so the members stay valid up to the return and
    // the object is destroyed on leaving. The caller's pointer is dead after this call.
    std::shared_ptr<PlayerTimelineDrop> keep = std::move(self_);
    return true; // the drop object ends with keep
}
