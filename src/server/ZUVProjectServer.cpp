/*
 * Holds the schedule as a tree of days kept in one XML file each, plus a live container in a file
 * of its own. dayNodeForDate finds a day in the tree, loads it from its file or, on request, makes
 * it. saveDirty writes the units marked dirty and keeps the mark when the schedule file could not
 * be written, so the next save tries again. The edit methods change nodes and return XML elements
 * describing what they did, while unblockTimeAt ends a held item at a given time and shifts the
 * playlists after it.
 */
#include "server/ZUVProjectServer.h"

#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/base/ZUVStringHelpers.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;
using TC = ZUVProjectTimecode;

namespace {

std::optional<std::string> pathInFolder(const std::optional<std::string> &folder, const std::string &name) {
    if (!folder) return std::nullopt;
    return *folder + "/" + name + ".xml";
}

bool dirtyUnit(const ZUVProjectNode &node) {
    if (const auto *day = dynamic_cast<const ZUVProjectDay *>(&node)) return day->dirty();
    if (const auto *live = dynamic_cast<const ZUVProjectRTContainer *>(&node)) return live->dirty();
    return false;
}

void clearDirtyUnit(ZUVProjectNode &node) {
    if (auto *day = dynamic_cast<ZUVProjectDay *>(&node)) day->setDirty(false);
    if (auto *live = dynamic_cast<ZUVProjectRTContainer *>(&node)) live->setDirty(false);
}

std::string nowStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &tm);
    return text;
}

ZUVProjectNode::Ptr parseNode(const std::string &bytes) {
    const zuv::XMLNodePtr root = zuv::parseXML(bytes);
    return root ? ZUVProjectNode::nodeFromXML(*root) : nullptr;
}

// The flags of the attribute under the key, so a rewritten value keeps them.
uint32_t flagsForKey(const ZUVProjectNode &node, std::string_view key, uint32_t fallback) {
    const ZUVProjectAttribute::Ptr attribute = node.attributeForKey(key);
    return attribute ? attribute->flags() : fallback;
}

} // namespace

ZUVProjectServer::Ptr ZUVProjectServer::initWithPath(std::string schedulesPath) {
    return std::make_shared<ZUVProjectServer>(std::move(schedulesPath));
}

// ---- folders and file names --------------------------------------------------------------------

std::string ZUVProjectServer::nameForDate(const TC &date) {
    // day() and month() count from zero, so values 0 and 11 give a name beginning 1-12-. Stored
    // files are found by this exact form, without leading zeros; changing it would leave existing
    // days unfound.
    return std::to_string(date.day() + 1) + "-" + std::to_string(date.month() + 1) + "-" + std::to_string(date.year());
}

std::optional<std::string> ZUVProjectServer::schedulePathForName(const std::string &name) const {
    return pathInFolder(schedulesPath_.empty() ? std::nullopt : std::optional(schedulesPath_), name);
}
std::optional<std::string> ZUVProjectServer::backupPathForName(const std::string &name) const {
    return pathInFolder(backupPath_, name);
}
std::optional<std::string> ZUVProjectServer::historyPathForName(const std::string &name) const {
    return pathInFolder(historyPath_, name);
}
std::optional<std::string> ZUVProjectServer::schedulePathForDate(const TC &date) const {
    return schedulePathForName(nameForDate(date));
}
std::optional<std::string> ZUVProjectServer::backupPathForDate(const TC &date) const {
    return backupPathForName(nameForDate(date));
}
std::optional<std::string> ZUVProjectServer::historyPathForDate(const TC &date) const {
    return historyPathForName(nameForDate(date));
}

// ---- loading -----------------------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectServer::loadNodeAtPath(const std::string &path) {
    // A file that is absent or cannot be read gives null at once; the .bak copy is tried only when
    // the file was read but did not parse.
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) return nullptr;
    if (ZUVProjectNode::Ptr node = parseNode(*bytes)) return node;
    // Keep the unreadable file for the operator and never let a later save
    // overwrite it; fall back on the copy the last good save left.
    const std::string aside = path + ".unreadable-" + nowStamp();
    // With the bad file moved away, writeNode finds no previous version at the path, so the next
    // save leaves the good .bak as it is.
    std::error_code error;
    fs::rename(path, aside, error);
    if (error)
        ZUVCSLogLevel(kZUVLogError, "Could not read schedule file %s and could not move it aside: %s", path.c_str(),
                      error.message().c_str());
    else
        ZUVCSLogLevel(kZUVLogError, "Could not read schedule file %s; moved it to %s", path.c_str(), aside.c_str());
    const std::optional<std::string> backup = zuv::readFileBytes(path + ".bak");
    ZUVProjectNode::Ptr node = backup ? parseNode(*backup) : nullptr;
    if (node) ZUVCSLogLevel(kZUVLogError, "Read the previous version %s.bak in its place", path.c_str());
    return node;
}

void ZUVProjectServer::preload() {
    const std::optional<std::string> path = schedulePathForName("live");
    ZUVProjectNode::Ptr node = path ? loadNodeAtPath(*path) : nullptr;
    setRealTimeContainer(std::dynamic_pointer_cast<ZUVProjectRTContainer>(node));
}

void ZUVProjectServer::insertDay(const ZUVProjectNode::Ptr &day, const TC &date) {
    // Events are off because taking a day into the tree is no edit. The place is found by looking
    // for the day after the date, which keeps the days in the date order that dropDaysBefore
    // relies on.
    ZUVProjectEvent::disableEventCategories(ZUVProjectEventCategoryAll);
    insertChildNode(day, childNodeAfterTime(date, false), false);
    ZUVProjectEvent::enableEventCategories(ZUVProjectEventCategoryAll);
}

ZUVProjectNode::Ptr ZUVProjectServer::loadStoredDay(const TC &date) {
    const std::optional<std::string> path = schedulePathForDate(date);
    ZUVProjectNode::Ptr day = path ? loadNodeAtPath(*path) : nullptr;
    if (!day) return nullptr;
    const TC::Ptr start = day->startTime();
    if (day->type() != ZUVProjectNodeTypeDay || !start || !start->isSameDay(date)) {
        ZUVCSLogLevel(kZUVLogError, "Schedule file %s holds no day of its date; ignored", path->c_str());
        return nullptr;
    }
    insertDay(day, date);
    return day;
}

// Reading through a const project can thus load a stored day into the tree, though it does not
// create one.
ZUVProjectNode::Ptr ZUVProjectServer::dayNodeForDate(const TC &date) const {
    // The model asks through a const root; the store is never const itself.
    return const_cast<ZUVProjectServer *>(this)->dayNodeForDate(date, false);
}

ZUVProjectNode::Ptr ZUVProjectServer::dayNodeForDate(const TC &date, bool createIfDoesNotExist) {
    // A time of day alone, or a date that is none, names no day: none is loaded, made or stored.
    if (!date.hasValidDate()) {
        if (createIfDoesNotExist) ZUVCSLog("No day made for %s: it has no valid date", date.debugDescription().c_str());
        return nullptr;
    }
    // The qualified call looks among the days already in the tree. Calling dayNodeForDate(date)
    // unqualified would pick the overload above, which calls back here, and for an absent day that
    // would not end.
    if (ZUVProjectNode::Ptr day = ZUVProject::dayNodeForDate(date)) return day;
    if (ZUVProjectNode::Ptr day = loadStoredDay(date)) {
        if (!disableDelegate_ && delegate_) delegate_->projectLoadedDayNode(*this, day);
        return day;
    }
    if (!createIfDoesNotExist) return nullptr;
    ZUVProjectNode::Ptr day = ZUVProjectDay::dayForDate(date);
    // A day offered to a client keeps the id the client knows.
    TC midnight = date;
    midnight.zeroTime();
    // The match is by day, so the time in date does not matter, and the offer is erased once used,
    // because the day is in the tree from now on.
    for (auto offered = offeredDays_.begin(); offered != offeredDays_.end(); ++offered)
        if (offered->date.isSameDay(midnight)) {
            day->setUid(offered->uid);
            offeredDays_.erase(offered);
            break;
        }
    insertDay(day, date);
    // The delegate hears of the day after it is in the tree and before the history copy is
    // written, so changes it makes here are in that copy. A failed history write is just logged.
    if (!disableDelegate_ && delegate_) delegate_->projectCreatedDayNode(*this, day);
    if (const std::optional<std::string> history = historyPathForDate(date)) {
        std::string error;
        if (!writeNode(*day, *history, &error))
            ZUVCSLogLevel(kZUVLogError, "Could not write the history copy %s: %s", history->c_str(), error.c_str());
    }
    return day;
}

// Gives the client a day to look at without putting a new one into the tree or on disk. The id of
// the unmade day is remembered by date, so asking twice gives the same id, and madeOfferedDay can
// later make the day under it.
ZUVProjectNode::Ptr ZUVProjectServer::dayForClient(const TC &date) {
    if (ZUVProjectNode::Ptr day = dayNodeForDate(date, false)) return day;
    if (!date.hasValidDate()) return nullptr;
    ZUVProjectNode::Ptr day = ZUVProjectDay::dayForDate(date);
    TC midnight = date;
    midnight.zeroTime();
    for (const OfferedDay &offered : offeredDays_)
        if (offered.date.isSameDay(midnight)) {
            day->setUid(offered.uid);
            return day;
        }
    offeredDays_.push_back({midnight, day->uid()});
    // The oldest offer goes once more than kOfferedDays are held; madeOfferedDay then answers null
    // for its id.
    if (offeredDays_.size() > kOfferedDays) offeredDays_.pop_front();
    return day;
}

ZUVProjectNode::Ptr ZUVProjectServer::madeOfferedDay(const std::string &id) {
    for (const OfferedDay &offered : offeredDays_)
        if (offered.uid == id) {
            // The date is copied because dayNodeForDate erases this very entry, which would leave
            // a reference to it dangling; returning at once also keeps the loop off the changed
            // list.
            const TC date = offered.date;
            return dayNodeForDate(date, true);
        }
    return nullptr;
}

void ZUVProjectServer::loadScheduleAfter(const ZUVProjectNode::Ptr &node) {
    // Loads the days following the node's day, one after another, up to the first that is missing.
    // With the 3rd, 4th and 6th stored, starting on the 3rd brings in the 4th and stops at the
    // 5th. unblockTimeAt calls it so that its walks along absoluteNextNode reach the stored
    // playlists.
    const ZUVProjectNode::Ptr day = node ? node->enclosingNodeOfType(ZUVProjectNodeTypeDay) : nullptr;
    const TC::Ptr start = day ? day->startTime() : nullptr;
    if (!start) return;
    TC date = *start;
    do date.addDays(1);
    while (dayNodeForDate(date, false));
}

size_t ZUVProjectServer::dropDaysBefore(const TC &date) {
    TC midnight = date;
    midnight.zeroTime();
    // Saving comes first so that no unsaved edit leaves memory: a day whose write failed is still
    // dirty and is kept below, while later ones can still go.
    saveDirty(true);
    size_t dropped = 0;
    // Leaving memory is no edit of the schedule: no event tells anyone.
    ZUVProjectEvent::disableEventCategories(ZUVProjectEventCategoryAll);
    for (ZUVProjectNode::Ptr day = firstChildNode(); day;) {
        const TC::Ptr start = day->startTime();
        if (!start || start->ticks() >= midnight.ticks()) break; // the days are in date order
        ZUVProjectNode::Ptr next = day->nextNode();
        if (start->hasValidDate() && !dirtyUnit(*day)) {
            removeChild(day);
            ++dropped;
        }
        day = std::move(next);
    }
    ZUVProjectEvent::enableEventCategories(ZUVProjectEventCategoryAll);
    return dropped;
}

// ---- saving --------------------------------------------------------------------------------------------

bool ZUVProjectServer::writeNode(const ZUVProjectNode &node, const std::string &path, std::string *error) const {
    const std::string data = zuv::XMLDocumentString(*node.encodeToXML());
    // The version being replaced stays as "<name>.bak", a name that is no schedule file.
    if (const std::optional<std::string> previous = zuv::readFileBytes(path); previous && *previous != data) {
        std::string backupError;
        if (!zuv::replaceFileContents(path + ".bak", *previous, &backupError))
            ZUVCSLogLevel(kZUVLogError, "Could not keep the previous version of %s: %s", path.c_str(),
                          backupError.c_str());
    }
    return zuv::replaceFileContents(path, data, error);
}

bool ZUVProjectServer::saveDirty(bool onlyDirty) {
    // The first error of the schedule files becomes the outcome; backup errors are logged and
    // change neither the result nor the dirty marks.
    std::optional<std::string> failure;
    for (ZUVProjectNode::Ptr day = firstChildNode(); day; day = day->nextNode()) {
        if (onlyDirty && !dirtyUnit(*day)) continue;
        const TC::Ptr start = day->startTime();
        if (!start) continue;
        const std::string when = start->debugDescription();
        if (!start->hasValidDate()) {
            ZUVCSLogLevel(kZUVLogError, "Day playlist %s at %s has no valid date and is not saved", day->uid().c_str(),
                          when.c_str());
            continue;
        }
        bool written = true;
        std::string error;
        if (const std::optional<std::string> path = schedulePathForDate(*start); path && !writeNode(*day, *path, &error)) {
            written = false;
            if (!failure) failure = error;
            ZUVCSLogLevel(kZUVLogError, "Could not save day playlist %s at %s with error %s", day->uid().c_str(),
                          when.c_str(), error.c_str());
        } else if (path) {
            // The log analyzer counts the saved days by this line.
            ZUVCSLog("Saved day playlist %s at %s", day->uid().c_str(), when.c_str());
        }
        if (const std::optional<std::string> path = backupPathForDate(*start); path && !writeNode(*day, *path, &error))
            ZUVCSLogLevel(kZUVLogError, "Could not save day playlist backup %s at %s with error %s", day->uid().c_str(),
                          when.c_str(), error.c_str());
        if (written) clearDirtyUnit(*day);
    }
    const std::shared_ptr<ZUVProjectRTContainer> &live = realTimeContainer();
    if (live && live->dirty()) {
        bool written = true;
        const std::optional<std::string> paths[] = {schedulePathForName("live"), backupPathForName("live")};
        for (const std::optional<std::string> &path : paths) {
            std::string error;
            if (!path || writeNode(*live, *path, &error)) continue;
            if (&path == &paths[0]) {
                written = false;
                if (!failure) failure = error;
            }
            ZUVCSLogLevel(kZUVLogError, "Could not save the live folder at %s with error %s", path->c_str(),
                          error.c_str());
        }
        if (written) live->setDirty(false);
    }
    // Either kind of save writes every change still unsaved: its outcome is the schedule's.
    noteSaved(failure);
    return !failure;
}

void ZUVProjectServer::noteSaved(const std::optional<std::string> &failure) {
    // Just the changes of state are reported: three failed saves and then a good one give one
    // error and one notice. The stored reason still follows the latest failure, so unsavedWarning
    // shows the current one.
    if (failure && !unsavedReason_) {
        const std::string line = "The schedule could not be saved (" + *failure +
                                 "); the changes are kept and saved again when they can be";
        ZUVCSLogLevel(kZUVLogError, "%s", line.c_str());
        zuv::systemlog::echoToStandardError(kZUVLogError, g_app_name, line);
    } else if (!failure && unsavedReason_) {
        ZUVCSLogLevel(kZUVLogNotice, "The schedule is saved again");
        zuv::systemlog::echoToStandardError(kZUVLogNotice, g_app_name, "The schedule is saved again");
    }
    unsavedReason_ = failure;
}

std::optional<std::string> ZUVProjectServer::unsavedWarning() const {
    if (!unsavedReason_) return std::nullopt;
    return "Schedule not saved: " + *unsavedReason_;
}

// ---- deleting -------------------------------------------------------------------------------------------

void ZUVProjectServer::deleteSchedulesAtPath(const std::optional<std::string> &folder) {
    // Files are moved into a new subfolder rather than erased. Their names are gathered before the
    // first move, because changing a directory while iterating over it leaves open what the
    // iterator returns. Copies ending in .bak and files set aside as unreadable do not have the
    // .xml extension and stay where they are.
    if (!folder) return;
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        const std::string extension = zuv::lowercased(it->path().extension().string());
        std::error_code typeError;
        if (extension == ".xml" && it->is_regular_file(typeError)) files.push_back(it->path());
    }
    if (files.empty()) return;
    fs::path target;
    for (int i = 1;; ++i) {
        target = fs::path(*folder) / ("Deleted_" + std::to_string(i));
        std::error_code existsError;
        if (!fs::exists(target, existsError) && !existsError) break;
    }
    fs::create_directory(target, error);
    for (const fs::path &file : files) {
        // If the folder could not be made, its error is carried into every move, so each file
        // stays in place and is logged.
        std::error_code moveError = error;
        if (!moveError) fs::rename(file, target / file.filename(), moveError);
        if (moveError)
            ZUVCSLogLevel(kZUVLogError, "Could not remove schedule file at path %s due to error %s", file.c_str(),
                          moveError.message().c_str());
    }
}

void ZUVProjectServer::deleteSchedules() {
    while (ZUVProjectNode::Ptr day = firstChildNode()) removeChild(day);
    // The days left the tree first, so no later save writes them back from memory. The history
    // folder is not touched.
    deleteSchedulesAtPath(schedulesPath_.empty() ? std::nullopt : std::optional(schedulesPath_));
    deleteSchedulesAtPath(backupPath_);
}

void ZUVProjectServer::removeRealtimeSchedule() {
    // These files are erased, not moved aside as in deleteSchedules, and errors are ignored.
    // Without the container, queries go back to the day schedule.
    for (const std::optional<std::string> &path : {schedulePathForName("live"), backupPathForName("live")}) {
        std::error_code ignored;
        if (path) fs::remove(*path, ignored);
    }
    setRealTimeContainer(nullptr);
}

void ZUVProjectServer::removeTracks(const std::vector<std::string> &identifiers) {
    if (realTimeContainer()) realTimeContainer()->removeTracks(identifiers);
}

// ---- edit primitives -------------------------------------------------------------------------------------

zuv::XMLNodePtr ZUVProjectServer::removeNode(const ZUVProjectNode::Ptr &node) {
    zuv::XMLNodePtr element = zuv::XMLNode::element("retRequestDelete");
    element->addChild(zuv::XMLNode::element("id", node->uid()));
    node->remove();
    return element;
}

zuv::XMLNodePtr ZUVProjectServer::removeAttributeForKeyForNode(const std::string &key, const ZUVProjectNode::Ptr &node) {
    node->removeAttributeForKey(key);
    zuv::XMLNodePtr element = zuv::XMLNode::element("retRequestRemoveAttribute");
    element->setAttribute("key", key);
    element->setAttribute("node", node->uid());
    return element;
}

zuv::XMLNodePtr ZUVProjectServer::updateAttribute(const ZUVProjectAttribute::Ptr &attribute, const std::string &key,
                                                  const ZUVProjectNode::Ptr &node) {
    node->setAttribute(attribute, key);
    zuv::XMLNodePtr element = zuv::XMLNode::element("retRequestAttribute");
    element->addChild(zuv::XMLNode::element("node", node->uid()));
    element->setAttribute("continuous", "F");
    element->setAttribute("success", "T");
    element->addChild(attribute->encodeToXMLWithKey(key, 0));
    return element;
}

zuv::XMLNodePtr ZUVProjectServer::setNodePlayingStatus(const ZUVProjectNode::Ptr &node, int32_t status) {
    return updateAttribute(ZUVProjectAttribute::integerAttribute(status, 9), zuvNodePlayStatusKey, node);
}

ZUVProjectNode::Ptr ZUVProjectServer::ensureGapForNode(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &parent,
                                                       std::vector<zuv::XMLNodePtr> &roots) {
    // Makes room in parent for the node's time span and returns the first node after that span, or
    // null when nothing follows or the node has no times. Each removal or change adds its element
    // to roots, in the order done.
    const TC::Ptr start = node->startTime();
    const TC::Ptr end = node->endTime();
    if (!start || !end) return nullptr;
    auto timecode = [](const TC::Ptr &value, uint32_t flags) { return ZUVProjectAttribute::timecodeAttribute(value, flags); };

    ZUVProjectNode::Ptr child = parent->firstChildNode();
    for (; child; child = child->nextNode()) {
        const TC::Ptr childStart = child->startTime();
        if (childStart && childStart->ticks() >= start->ticks()) break;
    }
    ZUVProjectNode::Ptr predecessor, result;
    if (!child) {
        // Nothing starts at or after the node's start, so the one that may run into it is the
        // parent's last child or, in an empty parent, the last child of the node before the
        // parent.
        predecessor = parent->lastChildNode();
        if (!predecessor) {
            const ZUVProjectNode::Ptr before = parent->absolutePreviousNode();
            predecessor = before ? before->lastChildNode() : nullptr;
        }
    } else {
        predecessor = child->absolutePreviousNode();
        const TC::Ptr childStart = child->startTime();
        if (childStart->ticks() >= end->ticks()) {
            result = child;
        } else {
            // Nodes lying within the span are removed up to the first that ends after it, which
            // loses its head. For a span of 10:00 to 10:30, a node from 10:05 to 10:20 goes, and
            // one from 10:20 to 10:50 is cut by ten minutes: duration 20 minutes, start 10:30. The
            // node itself may already be in the parent, so its uid is passed over.
            for (ZUVProjectNode::Ptr here = child; here;) {
                const TC::Ptr hereStart = here->startTime();
                const TC::Ptr hereEnd = here->endTime();
                if (hereStart && hereEnd && hereEnd->ticks() > end->ticks()) {
                    if (hereStart->ticks() < end->ticks() && here->uid() != node->uid()) {
                        const TC::Ptr cut = TC::timecodeSubtracting(*hereStart, *end, true);
                        const TC::Ptr duration = here->duration() ? here->duration()->copy() : TC::create();
                        duration->subtractTimecode(*cut);
                        const TC::Ptr moved = hereStart->copy();
                        moved->addTimecode(*cut);
                        roots.push_back(updateAttribute(timecode(duration, flagsForKey(*here, zuvNodeDurationKey, 0)),
                                                        zuvNodeDurationKey, here));
                        roots.push_back(updateAttribute(timecode(moved, flagsForKey(*here, zuvNodeStartKey, 0)),
                                                        zuvNodeStartKey, here));
                    }
                    result = here;
                    break;
                }
                const ZUVProjectNode::Ptr next = here->absoluteNextNode();
                if (here->uid() != node->uid()) roots.push_back(removeNode(here));
                here = next;
            }
        }
    }
    if (predecessor) {
        const TC::Ptr predecessorStart = predecessor->startTime();
        const TC::Ptr predecessorEnd = predecessor->endTime();
        // An earlier node reaching into the span is ended at its start: with the span at 10:00,
        // 09:50 to 10:10 becomes ten minutes long. If it also ran past the span's end, that
        // remainder is not kept as a node of its own.
        if (predecessorStart && predecessorEnd && predecessorEnd->ticks() > start->ticks()) {
            const TC::Ptr duration = TC::timecodeSubtracting(*predecessorStart, *start, true);
            roots.push_back(updateAttribute(timecode(duration, flagsForKey(*predecessor, zuvNodeDurationKey, 0)),
                                            zuvNodeDurationKey, predecessor));
        }
    }
    return result;
}

// ---- auto-hide colours and rescheduling --------------------------------------------------------------------

void ZUVProjectServer::prepareForPlay(const ZUVProjectNode::Ptr &play) {
    // Gives the play a true attribute for each track whose auto-hide colour equals its own, with
    // the track's identifier appended to the key. Tracks may share a colour, so several can be
    // set; a play without a colour is unchanged.
    const ZUVProjectAttribute::Ptr attribute = play->attributeForKey(zuvNodeColorKey);
    const std::optional<zuv::Color> colour = attribute ? attribute->colorValue() : std::nullopt;
    if (!colour) return;
    for (const auto &[track, trackColour] : autoHideColours_)
        if (trackColour == *colour)
            play->setAttribute(ZUVProjectAttribute::boolAttribute(true, 4),
                               std::string(zuvNodeInfiniteTrackControl) + track);
}

void ZUVProjectServer::setAutoHideColourForTrack(std::optional<zuv::Color> colour, const std::string &track) {
    if (colour)
        autoHideColours_[track] = *colour;
    else
        autoHideColours_.erase(track);
}

std::optional<zuv::Color> ZUVProjectServer::autoHideColourForTrack(const std::string &track) const {
    const auto found = autoHideColours_.find(track);
    return found == autoHideColours_.end() ? std::nullopt : std::optional(found->second);
}

bool ZUVProjectServer::canRescheduleContainer(const ZUVProjectNode &container, bool *isTimed) const {
    // A missing type reads as index 0, which counts as timed. Such playlists are held in place
    // under time model 1; isTimed is filled in even when the answer is false.
    const ZUVProjectAttribute::Ptr type = container.attributeForKey(zuvNodeContainerTypeKey);
    const bool timed = (type ? type->indexValue() : 0) == 0;
    if (isTimed) *isTimed = timed;
    return !(timed && timeModel_ == 1);
}

// ---- releasing a block -----------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kHoldingDurationFlag = 0x20;

// Moves a timed playlist's start by the amount, later or earlier, dates included.
void moveStart(const ZUVProjectNode::Ptr &container, const TC &amount, bool later) {
    // Works on a copy and sets it through the start attribute, so a playlist without one stays
    // put. Taking ten minutes from 00:05 gives 23:55 of the day before.
    const ZUVProjectAttribute::Ptr start = container->attributeForKey(zuvNodeStartKey);
    const TC::Ptr value = container->startTime();
    if (!start || !value) return;
    const TC::Ptr moved = value->copy();
    if (later) moved->addTimecode(amount);
    else moved->subtractTimecodeIncludingDays(amount);
    container->requestSetAttributeWithObject(start, moved);
}

} // namespace

bool ZUVProjectServer::unblockTimeAt(const TC &time) {
    // Releases the block at time: the item it held is adjusted to end there and the schedule after
    // it follows, or, with nothing playing, the next playlists are brought forward. False means no
    // item or playlist could be adjusted.
    const TC::Ptr block = blockTimecode();
    TC reference = time;
    if (block) {
        reference = *block;
        // The block stands at the held item's end, where the next one may begin; one frame earlier
        // lies inside the item itself.
        reference.tickDown();
    }
    bool answer = true;
    if (const ZUVProjectNode::Ptr container = containerNodeAtTime(reference)) {
        loadScheduleAfter(container);
        const auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(container);
        const auto video = list ? list->trackWithIdentifier("v0") : nullptr;
        ZUVProjectNode::Ptr item = video ? video->childNodeAtTime(reference) : nullptr;
        if (!item) item = container;
        const ZUVProjectAttribute::Ptr duration = item->attributeForKey(zuvNodeDurationKey);
        const TC::Ptr length = item->duration();
        const TC::Ptr itemEnd = item->endTime();
        const TC end = block ? *block : (itemEnd ? *itemEnd : time);
        if (!duration || !length) {
            answer = false;
        } else if (time.ticks() < end.ticks()) {
            // Ended early: the item is shortened and the timed playlists after it move earlier.
            const TC::Ptr early = TC::timecodeSubtracting(time, end, true);
            // For an item from 10:00 to 10:30 released at 10:20, early is ten minutes: the
            // scheduled duration keeps 30 minutes, the duration becomes 20, and a timed playlist
            // at 11:00 moves to 10:50.
            item->setAttribute(ZUVProjectAttribute::timecodeAttribute(length->copy(), 1), zuvNodeScheduledDurationKey);
            const TC::Ptr shorter = length->copy();
            shorter->subtractTimecode(*early);
            item->requestSetAttributeWithObject(duration, shorter);
            bool timed = false;
            // Untimed playlists are passed over without a new start; under time model 1 the first
            // timed one ends the walk, so nothing after it moves.
            for (ZUVProjectNode::Ptr next = container->absoluteNextNode(); next && canRescheduleContainer(*next, &timed);
                 next = next->absoluteNextNode())
                if (timed) moveStart(next, *early, false);
        } else if (const TC::Ptr late = TC::timecodeSubtracting(end, time, true); late->framesSinceMidnight() != 0 || !late->isDuration()) {
            // Reached when the release comes after the end; one exactly at the end changes no
            // durations and still answers true. Under time model 1 the starts stay fixed and just
            // the actual durations are written.
            if (timeModel_ == 1) {
                item->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeAdding(*length, *late), 1),
                                   zuvNodeActualDurationKey);
                // What the overrun covered gets zero, and the first item ending after time gets
                // what is left. With the end at 10:30 and the release at 10:50, an item from 10:30
                // to 10:40 gets zero and one from 10:40 to 11:10 gets 20 minutes.
                for (ZUVProjectNode::Ptr next = item->absoluteNextNode(); next; next = next->absoluteNextNode()) {
                    const TC::Ptr nextEnd = next->endTime();
                    if (nextEnd && time.ticks() < nextEnd->ticks()) {
                        next->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeSubtracting(time, *nextEnd, true), 1),
                                           zuvNodeActualDurationKey);
                        break;
                    }
                    next->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::create(), 1), zuvNodeActualDurationKey);
                }
            } else if (timeModel_ == 0) {
                std::vector<ZUVProjectNode::Ptr> following;
                for (ZUVProjectNode::Ptr next = container->absoluteNextNode(); next; next = next->absoluteNextNode())
                    following.push_back(next);
                // From the last one back, so no playlist is moved onto the next one's old place.
                for (auto it = following.rbegin(); it != following.rend(); ++it) {
                    const ZUVProjectAttribute::Ptr type = (*it)->attributeForKey(zuvNodeContainerTypeKey);
                    if ((type ? type->indexValue() : 0) == 0) moveStart(*it, *late, true);
                }
                item->setAttribute(ZUVProjectAttribute::timecodeAttribute(length->copy(), 1), zuvNodeScheduledDurationKey);
                // The item grows after the later timed playlists have made room, and the flag is
                // up just for this one change.
                item->setFlags(item->flags() | kHoldingDurationFlag);
                item->requestSetAttributeWithObject(duration, TC::timecodeAdding(*length, *late));
                item->setFlags(item->flags() & ~kHoldingDurationFlag);
            }
        }
    } else {
        // The search covers the reference day alone, so with no later playlist on it, or with a
        // timed one first under time model 1, the answer is false.
        const ZUVProjectNode::Ptr day = dayNodeForDate(reference, false);
        const ZUVProjectNode::Ptr first = day ? day->childNodeAfterTime(reference, true) : nullptr;
        const TC::Ptr firstStart = first ? first->startTime() : nullptr;
        if (!firstStart || !canRescheduleContainer(*first, nullptr)) {
            answer = false;
        } else {
            // Nothing was playing: the next playlists come forward to the time.
            loadScheduleAfter(first);
            // For time 10:00 and a first playlist at 10:15 the gap is 15 minutes, and the timed
            // ones after it move by the same amount, keeping their spacing. Going from first to
            // last, each moves into time the one before has left.
            const TC::Ptr gap = TC::timecodeSubtracting(time, *firstStart, true);
            bool timed = false;
            for (ZUVProjectNode::Ptr next = first; next && canRescheduleContainer(*next, &timed); next = next->absoluteNextNode())
                if (timed) moveStart(next, *gap, false);
        }
    }
    // The block is lifted in every case, including when the answer is false.
    setBlockTimecode(nullptr);
    return answer;
}
