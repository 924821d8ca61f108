// ZUVAutomatorChannelWatchFolder: scans, batches and the placing of playlists.
//
// A file leaves the folder only once its content is held elsewhere: copied
// to the backup folder and flushed, or, without a backup folder, its playlist
// placed. Otherwise it is renamed "<name>.rejected" (scans read only "xml").
#include "server/ZUVAutomatorChannelWatchFolder.h"

#include "server/ZUVAutomatorChannel.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TC = ZUVProjectTimecode;
// Counts the days looked at, the first one included.
constexpr int kChainedSearchDays = 6;

// The birth time where the file system keeps one, else the modification time; none when unreadable.
std::optional<double> creationTime(const std::string &path) {
    // AT_SYMLINK_NOFOLLOW reads a link's own times. A file system without birth times leaves
    // STATX_BTIME out of stx_mask and the call still succeeds, so the mask decides, not the return
    // value.
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    const statx_timestamp &time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// Counted from the same epoch as the file times, so that scan can subtract the two to get an age;
// a monotonic clock would not do.
double wallClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The text after the last dot, case kept: "day.xml" gives "xml", "day.xml.rejected" gives
// "rejected" and "day.XML" gives "XML", so scan takes the first alone. A name without a dot gives
// an empty string.
std::string extensionOf(const std::string &name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Writes a new file (never replacing one) and flushes it to disk; errno set on failure.
bool writeNewFile(const std::string &path, std::string_view bytes) {
    // O_EXCL makes a name in use fail with EEXIST, a link included; loadFile waits for that error
    // to try the next name.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        // One write may take fewer bytes than asked, so the rest is offered again; an interrupted
        // call is repeated.
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) bytes.remove_prefix(size_t(written));
    }
    // Flushed before success is reported, because loadFile deletes the source file on the strength
    // of it.
    ok = ok && fsync(fd) == 0;
    // close and unlink may change errno, which loadFile reads to tell a taken name from a real
    // failure.
    const int saved = errno;
    close(fd);
    if (!ok) {
        // A partial copy would pass for a backup and keep its name occupied.
        unlink(path.c_str());
        errno = saved;
    }
    return ok;
}

bool before(const TC &a, const TC &b) {
    return a.ticks() < b.ticks();
}

std::string timeText(const TC::Ptr &time) {
    return time ? time->debugDescription() : "(none)";
}

} // namespace

void ZUVAutomatorChannelWatchFolder::start() {
    const std::optional<std::string> &folder = channel_.watchFolder();
    if (!folder) return;
    // Ends an earlier timer first, so that a second start does not leave two running.
    stop();
    std::error_code error;
    if (!fs::is_directory(*folder, error)) return;
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // Held to at least 0.1 seconds: a setting of 0 would otherwise have the timer fire without
    // pause.
    const double interval = std::max(0.1, defaults.real("watchFolderInterval", 5.0));
    waitGrow_ = defaults.real("watchFolderGrow", 5.0);
    // The scan changes the stored schedule, which only the channel thread touches.
    timer_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow(), interval, [this](zuv::RunLoopTimer &) {
        channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleWatchFolder,
                                         [this] { scan(); });
    });
    // The timer belongs to the run loop of the thread that calls start, and its first firing is
    // due at once.
    zuv::RunLoop::current()->addTimer(timer_, zuv::RunLoop::DefaultMode);
    ZUVCSLog("Starting watch folder for %s with interval %0.1f and grow timeout %0.1f", folder->c_str(),
             interval, waitGrow_);
}

// Ends the timer alone; a scan already handed to the channel thread still runs.
void ZUVAutomatorChannelWatchFolder::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// Scans without waiting for the timer. The file checks in scan, the waiting time included, hold
// here too.
void ZUVAutomatorChannelWatchFolder::update() {
    channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleWatchFolder, [this] { scan(); });
}

bool ZUVAutomatorChannelWatchFolder::compareFiles(const std::string &folder, const std::string &a,
                                                  const std::string &b) {
    const std::optional<double> first = creationTime(folder + "/" + a),
                                second = creationTime(folder + "/" + b);
    // A file without a readable time sorts first and two such files count as equal, which keeps
    // this a valid sort order. Scan passes over those files later.
    if (!first || !second) return !first && second;
    return *first < *second;
}

// ---- one scan ----

void ZUVAutomatorChannelWatchFolder::scan() {
    // The folder may have been unset between the request and this run.
    if (!channel_.watchFolder()) return;
    const std::string folder = *channel_.watchFolder();
    ZUVAutomatorWatchFolderBatch::Ptr batch = beginBatch();
    ZUVCSLog("Start watch folder at %s", batch->from().debugDescription().c_str());

    // The names are gathered before the work starts, since the loop below removes and renames
    // entries of the same directory. An unreadable folder gives an empty list.
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename());
    // Oldest first, so that a playlist chained after another from the same scan finds it already
    // placed. Equal times keep the directory's order.
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string &a, const std::string &b) { return compareFiles(folder, a, b); });
    std::string listing;
    for (const std::string &name : names)
        listing += (listing.empty() ? "" : ", ") + name;
    ZUVCSLog("Watch folder contents (%s)", listing.c_str());

    // One time for the whole scan. A file created after this has a negative age and falls under
    // the waiting time below.
    const double now = wallClockNow();
    for (const std::string &name : names) {
        if (extensionOf(name) != "xml") continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        const std::optional<double> created = creationTime(path);
        // lstat does not follow links, so a link is passed over like a directory; so is a file
        // that has gone since the listing.
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !created) continue;
        ZUVCSLog("Watch folder file %s, size %llu, last modified %.0f (%0.1f seconds ago)", name.c_str(),
                 static_cast<unsigned long long>(info.st_size), *created, now - *created);
        // Ends the loop instead of passing over the file, so that newer files do not overtake it.
        // What was placed before still reaches endBatch.
        if (info.st_size == 0) {
            ZUVCSLog("Watch folder file has zero bytes, stopping...");
            break;
        }
        // With a waiting time of 5 seconds and files aged 12, 3 and 1, the first is handled and
        // the other two are left for a later scan.
        if (now - *created < waitGrow_) {
            ZUVCSLog("Watch folder recently modified, stopping...");
            break;
        }
        const std::optional<std::string> data = loadFile(path);
        // Nothing to reject here: the file could not be read, or loadFile has set it aside after a
        // failed backup.
        if (!data) continue;
        std::string parseError;
        const zuv::XMLNodePtr document = zuv::parseXML(*data, &parseError);
        if (!document) {
            ZUVCSLog("XML Error in file %s (%s)", path.c_str(), parseError.c_str());
            rejectFile(path, "it is no XML document");
            continue;
        }
        // Recorded before the placing, so the history also shows playlists that are then refused.
        // Text that is no XML does not get this far.
        channel_.recordHistoryItem(zuv::Value(zuv::Value::Data(data->begin(), data->end())), "watch", name);
        const Placement placed = placePlaylist(*document, path, *batch);
        // The file is still there when no backup folder is set or when loadFile could not remove
        // it; the test keeps a file already gone from being logged as an error.
        if (placed == Placement::Placed) {
            // Without a backup the placed playlist is what holds the content now.
            if (fs::exists(fs::symlink_status(path, error)) && !fs::remove(path, error))
                ZUVCSLog("Could not remove file %s from watch folder with error %s", name.c_str(),
                         error.message().c_str());
        } else {
            // Refused and Failed are treated alike here and differ in the logged reason.
            rejectFile(path, placed == Placement::Refused ? "its playlist was refused"
                                                          : "its playlist could not be placed");
        }
    }
    endBatch(*batch);
}

void ZUVAutomatorChannelWatchFolder::rejectFile(const std::string &path, const char *reason) {
    std::error_code error;
    // symlink_status looks at the entry itself, so a dangling link still counts as present.
    if (!fs::exists(fs::symlink_status(path, error))) return; // backed up and gone already
    fs::rename(path, path + ".rejected", error);
    if (error)
        ZUVCSLogLevel(kZUVLogError, "Could not set aside watch folder file %s (%s): %s", path.c_str(), reason,
                      error.message().c_str());
    else
        ZUVCSLogLevel(kZUVLogWarning, "Watch folder file %s kept as %s.rejected: %s", path.c_str(),
                      path.c_str(), reason);
}

// Returns the playlist's text, which scan parses. With a backup folder set, content is returned
// once the copy is on disk; after that the original is removed. Without one the file stays until
// scan has placed the playlist.
std::optional<std::string> ZUVAutomatorChannelWatchFolder::loadFile(const std::string &path) {
    std::optional<std::string> content;
    if (loader_) content = loader_(path);
    // Without a loader, or when it gives nothing, the file is read as it is.
    if (!content) content = zuv::readFileBytes(path);
    if (!content) return std::nullopt;
    const std::optional<std::string> &backup = channel_.watchFolderBackup();
    if (!backup) return content;

    const fs::path file(path);
    const std::string stem = file.stem(), extension = file.extension();
    // The backup gets the file's own bytes, not the loader's result, which may differ. If they
    // cannot be read, the loop does not run and the file is rejected.
    const std::optional<std::string> original = zuv::readFileBytes(path);
    std::string target = *backup + "/" + file.filename().string();
    bool copied = false;
    // The plain name comes first, then numbered ones from 2: "day.xml", "day-2.xml", "day-3.xml".
    for (int number = 2; original && number < 100000; number++) {
        if (writeNewFile(target, *original)) {
            copied = true;
            break;
        }
        // Another name helps against a taken one alone; a full disk or a missing folder would fail
        // again.
        if (errno != EEXIST) break;
        target = *backup + "/" + stem + "-" + std::to_string(number) + extension;
    }
    if (!copied) {
        ZUVCSLog("Could not backup file %s from watch folder to %s with error %s", file.filename().c_str(),
                 target.c_str(), std::strerror(errno));
        rejectFile(path, "its backup copy could not be written");
        return std::nullopt;
    }
    ZUVCSLog("Watch folder backup %s", target.c_str());
    std::error_code error;
    // A failure here is logged and no more: the content is backed up, and scan deals with a file
    // still present after placing.
    if (!fs::remove(path, error))
        ZUVCSLog("Could not remove file %s from watch folder with error %s", file.filename().c_str(),
                 error.message().c_str());
    return content;
}

// ---- batches ----

ZUVAutomatorWatchFolderBatch::Ptr ZUVAutomatorChannelWatchFolder::beginBatch() {
    // Starts at the channel's time, or at the clock's when it has none, and ends later by the
    // look-ahead: from 10:00 with two hours it ends at 12:00. Without a look-ahead both ends are
    // the same.
    const TC::Ptr current = channel_.currentTime();
    const TC from = current ? *current : TC::withDate(ZUVAbsoluteTimeGetCurrent());
    TC to = from;
    if (const std::optional<std::string> &lookAhead = channel_.scheduleLookAhead())
        to.addTimecode(TC::withString(*lookAhead));
    return ZUVAutomatorWatchFolderBatch::create(from, to);
}

// Gathers a scan's changes, so that the clients get at most one insert and one update message
// however many files there were. The resend comes first and the save last, once for both lists.
void ZUVAutomatorChannelWatchFolder::endBatch(ZUVAutomatorWatchFolderBatch &batch) {
    std::vector<ZUVProjectNode::Ptr> &added = batch.added();
    std::vector<ZUVProjectNode::Ptr> &updated = batch.updated();
    ZUVCSLog("Watch folder batch request update %i with added %zu update %zu", int(batch.requestUpdate()),
             added.size(), updated.size());
    if (batch.requestUpdate()) channel_.scheduleResend();
    if (!added.empty()) {
        std::stable_sort(added.begin(), added.end(),
                         [](const ZUVProjectNode::Ptr &a, const ZUVProjectNode::Ptr &b) {
                             // Start times can be read without a check: playlists without one are
                             // refused before they are placed.
                             return before(*a->startTime(), *b->startTime());
                         });
        zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestInsert");
        // Walks the sorted list backwards, so starts at 08:00, 09:00 and 10:00 are written 10:00
        // first.
        for (auto node = added.rbegin(); node != added.rend(); ++node) {
            zuv::XMLNodePtr element = (*node)->encodeToXMLWithFlags(ZUVProjectXMLEncodeLinks);
            element->setAttribute("exists", "F");
            reply->addChild(element);
        }
        channel_.writeStringToClients(zuv::XMLDocumentString(*reply));
    }
    if (!updated.empty()) {
        zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestUpdate");
        for (const ZUVProjectNode::Ptr &node : updated)
            reply->addChild(node->encodeToXMLWithFlags(ZUVProjectXMLEncodeLinks));
        channel_.writeStringToClients(zuv::XMLDocumentString(*reply));
    }
    if ((!added.empty() || !updated.empty()) && channel_.project()) channel_.project()->saveDirty(false);
}

// ---- placing one playlist ----

bool ZUVAutomatorChannelWatchFolder::handle(const zuv::XMLNode &document, const std::string &path,
                                            ZUVAutomatorWatchFolderBatch &batch) {
    // A refused playlist counts as handled, so false means that no place could be found. The file
    // itself is left alone; scan is what removes or rejects it.
    return placePlaylist(document, path, batch) != Placement::Failed;
}

ZUVAutomatorChannelWatchFolder::Placement
ZUVAutomatorChannelWatchFolder::placePlaylist(const zuv::XMLNode &document, const std::string &path,
                                              ZUVAutomatorWatchFolderBatch &batch) {
    // The cast gives null for a node that is no container, and that is refused with the rest.
    const auto incoming =
        std::dynamic_pointer_cast<ZUVProjectContainer>(ZUVProjectNode::nodeFromXML(document));
    // The placing methods use the project, the start and the duration without testing them again.
    // A chained playlist needs a start here too, although it is replaced later.
    if (!incoming || !channel_.project() || !incoming->startTime() || !incoming->duration())
        return Placement::Refused;
    // Must come before the placing, which measures the duration against gaps and neighbours.
    if (channel_.checkPlaylistDurations() && incoming->isAutoDuration()) incoming->autoSetDuration();
    const std::string *target = document.attribute("chainedAfter");
    // With "chainedAfter" the target sets the start; without it the playlist's own start does.
    const Placement placed =
        target ? placeChainedPlaylist(incoming, *target, path, batch) : placeTimedPlaylist(incoming, batch);
    if (placed == Placement::Placed) batch.checkUpdateForNode(*incoming);
    return placed;
}

ZUVAutomatorChannelWatchFolder::Placement
ZUVAutomatorChannelWatchFolder::placeChainedPlaylist(const std::shared_ptr<ZUVProjectContainer> &incoming,
                                                     const std::string &targetID, const std::string &path,
                                                     ZUVAutomatorWatchFolderBatch &batch) {
    ZUVCSLog("Watch folder playlist %s chained after %s", incoming->uid().c_str(), targetID.c_str());
    TC date = TC::withDate(ZUVAbsoluteTimeGetCurrent());
    ZUVProjectNode::Ptr day = channel_.project()->dayNodeForDate(date, false);
    if (!day) return Placement::Failed;
    // Begins a day back when there is an earlier day node, as the target may have started before
    // midnight. The date moves along, so that the steps below continue from it.
    if (const ZUVProjectNode::Ptr previous = day->previousNode()) {
        day = previous;
        date.subtractDays(1);
    }
    ZUVProjectNode::Ptr target;
    // Starting a day back, the six days run from yesterday to four days ahead; otherwise from
    // today to five ahead. A day without a node is stepped over.
    for (int searched = 0; searched < kChainedSearchDays && !target; searched++) {
        if (searched > 0) {
            date.addDays(1);
            day = channel_.project()->dayNodeForDate(date, false);
        }
        if (day) target = day->childNodeWithId(targetID);
    }
    // A target that is no container ends up null as well and is reported as not found.
    const auto targetList = std::dynamic_pointer_cast<ZUVProjectContainer>(target);
    if (!targetList) {
        ZUVCSLog(
            "Failed to find chained after playlist with ID %s for incoming playlist with ID %s in file %s",
            targetID.c_str(), incoming->uid().c_str(), path.c_str());
        return Placement::Failed;
    }
    const ZUVProjectNode::Ptr following = targetList->nextNode();
    // The same uid right behind the target means this playlist was placed before: it is replaced,
    // not inserted a second time.
    const ZUVProjectNode::Ptr existing =
        following && following->uid() == incoming->uid() ? following : nullptr;
    // The room still to be found: the whole length for a new playlist, the growth alone for a
    // replacement. An existing 30 minutes against 45 needs 15 more; against 20 it needs none, and
    // the gap is not looked at.
    TC::Ptr needed = incoming->duration();
    if (existing) {
        const TC::Ptr existingLength = existing->duration();
        needed = before(*existingLength, *incoming->duration())
                     ? TC::timecodeSubtracting(*existingLength, *incoming->duration(), true)
                     : nullptr;
    }
    if (needed) {
        // No gap value means no limit, and the duration stays. A gap of zero fails the placing.
        if (const TC::Ptr gap = targetList->nextAvailableGap()) {
            if (gap->framesSinceMidnight() == 0) {
                ZUVCSLog("No gap available for playlist with ID %s in file %s", incoming->uid().c_str(),
                         path.c_str());
                return Placement::Failed;
            }
            // Cuts the playlist to what fits. With a gap of 10 minutes a new one of 45 becomes 10;
            // one replacing 30 minutes becomes 40, as the old length is free again.
            if (before(*gap, *needed)) {
                TC length = *gap;
                if (existing) length.addTimecode(*existing->duration());
                incoming->setDuration(length.copy());
            }
        }
    }
    // Replaces the start given in the file, so that the playlist begins where the target ends.
    incoming->setStartTime(targetList->endTime());
    incoming->setAttribute(ZUVProjectAttribute::integerAttribute(1, 0), zuvNodeContainerTypeKey);
    incoming->setFlags(incoming->flags() | ZUVProjectNodeFlagChained);
    if (existing) {
        const ZUVProjectNode::Ptr existingDay = existing->parentNode();
        existingDay->replaceChildNode(existing, incoming);
        // After the replacement, as the new length can move the chained playlists behind it.
        existingDay->adjustChainedChildrenStartingWith(incoming);
        std::vector<ZUVProjectNode::Ptr> &updated = batch.updated();
        // Two replacements in one day list that day once. The day is listed, not the playlist,
        // because its later children may have moved too.
        if (std::find(updated.begin(), updated.end(), existingDay) == updated.end())
            updated.push_back(existingDay);
        return Placement::Placed;
    }
    // Found from the new start, which may lie on a later day than the target.
    const ZUVProjectNode::Ptr startDay = channel_.project()->dayNodeForDate(*incoming->startTime(), true);
    if (!startDay) return Placement::Failed;
    ZUVProjectNode::Ptr next = targetList->absoluteNextNode();
    // The playlist to insert before must be a child of the start day. If it is not, a target in
    // that same day was its last child, so there is none to insert before; otherwise the day's
    // first child is taken.
    if (next && next->parent() != startDay.get())
        next = startDay.get() == targetList->parent() ? nullptr : startDay->firstChildNode();
    startDay->insertChildNode(incoming, next, false);
    batch.added().push_back(incoming);
    return Placement::Placed;
}

ZUVAutomatorChannelWatchFolder::Placement
ZUVAutomatorChannelWatchFolder::placeTimedPlaylist(const std::shared_ptr<ZUVProjectContainer> &incoming,
                                                   ZUVAutomatorWatchFolderBatch &batch) {
    const TC start = *incoming->startTime();
    const ZUVProjectNode::Ptr day = channel_.project()->dayNodeForDate(start, true);
    if (!day) return Placement::Refused;
    ZUVProjectNode::Ptr atStart, previous, next;
    // With children at 08:00, 10:00 and 12:00, a start of 11:00 gives 10:00 as previous and 12:00
    // as next. Previous is overwritten by later matches, while next and atStart keep their first.
    for (const ZUVProjectNode::Ptr &playlist : day->childNodes()) {
        const TC::Ptr begins = playlist->startTime();
        if (!begins) continue;
        if (begins->ticks() == start.ticks() && !atStart)
            atStart = playlist;
        else if (before(*begins, start))
            previous = playlist;
        else if (before(start, *begins) && !next)
            next = playlist;
    }
    const TC::Ptr end = incoming->endTime();
    if (!atStart) {
        ZUVCSLog("Watch folder playlist %s at %s does not overlap another playlist", incoming->uid().c_str(),
                 start.debugDescription().c_str());
        // Touching is allowed: a previous playlist ending at 11:00 does not stand in the way of a
        // start at 11:00. An overlap is refused, not cut, and the end is compared with the next
        // start in the same way.
        if (previous && before(start, *previous->endTime())) {
            ZUVCSLog("Watch folder overlaps previous %s at %s", previous->uid().c_str(),
                     timeText(previous->startTime()).c_str());
            return Placement::Refused;
        }
        if (next && before(*next->startTime(), *end)) {
            ZUVCSLog("Watch folder overlaps next %s at %s", next->uid().c_str(),
                     timeText(next->startTime()).c_str());
            return Placement::Refused;
        }
        day->insertChildNode(incoming, next, false);
        batch.added().push_back(incoming);
        return Placement::Placed;
    }
    ZUVCSLog("Watch folder playlist %s at %s overlaps %s at %s", incoming->uid().c_str(),
             start.debugDescription().c_str(), atStart->uid().c_str(),
             timeText(atStart->startTime()).c_str());
    // The same start with another uid is a different playlist, which must not be overwritten.
    if (atStart->uid() != incoming->uid()) return Placement::Refused;
    const ZUVProjectNode::Ptr following = atStart->nextNode();
    // A replacement is cut where the following playlist begins: from 10:00 with two hours and a
    // neighbour at 11:30 it keeps 1:30.
    if (following && before(*following->startTime(), *end))
        incoming->setDuration(TC::timecodeSubtracting(start, *following->startTime(), true));
    day->replaceChildNode(atStart, incoming);
    // Lists the playlist itself, since its neighbours keep their times here.
    batch.updated().push_back(incoming);
    return Placement::Placed;
}
