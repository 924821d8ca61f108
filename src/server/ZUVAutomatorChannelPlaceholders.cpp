// ZUVAutomatorChannelPlaceholders: the playing-status check, placeholders and the default gap playlist.
#include "server/ZUVAutomatorChannelPlaceholders.h"

#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"

#include <filesystem>

namespace {

using TC = ZUVProjectTimecode;

// How far ahead of the channel's time placeholders are looked for.
constexpr double kPlaceholderWindowSeconds = 4 * 3600;
// Compared with a play's status and written back to it by scheduleVerifyPlayingStatus.
constexpr int32_t kPlayStatusFinished = 4;
// A play of a gap-filling copy: a query mark and the gap bit.
constexpr uint32_t kGapPlayFlags = 0x40 | 0x100;

// Goes by the first letter alone and is case-sensitive: "v1" is a video track, "V1" and "a1" are
// not.
bool isVideoTrack(const std::string &identifier) {
    return identifier.starts_with('v');
}

// A path that cannot be checked because of an error counts as missing; nothing is thrown.
bool exists(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The play's value of the attribute, whatever number type it is stored as.
int64_t numberOf(const ZUVProjectAttribute &attribute) {
    // Index attributes keep their number apart from integer ones, so the type decides which getter
    // is asked.
    return attribute.type() == ZUVProjectAttributeTypeIndex ? int64_t(attribute.indexValue())
                                                            : attribute.integerValue();
}

std::string describe(const TC::Ptr &time) {
    return time ? time->debugDescription() : "(null)";
}

} // namespace

// ---- the playing-status check
// -------------------------------------------------------------------------------

void ZUVAutomatorChannelPlaceholders::scheduleVerifyPlayingStatus() {
    // Works in two steps: plays of the current day that ended without being marked finished are
    // marked by requests, then the clip on air is determined and reported. Without a current time
    // neither happens.
    const TC::Ptr now = channel_.currentTime();
    if (!now) return;
    std::vector<ZUVProjectNode::Ptr> ended;
    if (const ZUVProjectNode::Ptr day = channel_.project()->dayNodeForDate(*now, false))
        for (const ZUVProjectNode::Ptr &container : day->childNodes())
            for (const ZUVProjectNode::Ptr &track : container->childNodes())
                for (const ZUVProjectNode::Ptr &play : track->childNodes()) {
                    const TC::Ptr end = play->endTime();
                    const ZUVProjectAttribute::Ptr status = play->attributeForKey(zuvNodePlayStatusKey);
                    // Strictly before now: a play ending at tick 500 is left alone at 500 and
                    // collected from 501 on. Plays without an end time or a status attribute are
                    // passed over.
                    if (end && status && end->ticks() < now->ticks() &&
                        numberOf(*status) != kPlayStatusFinished)
                        ended.push_back(play);
                }
    // Marked one by one after the walk: each request may change the day under it.
    for (const ZUVProjectNode::Ptr &play : ended) {
        // Looked up again instead of kept from the walk, since a request for an earlier play may
        // have changed or removed it.
        const ZUVProjectAttribute::Ptr status = play->attributeForKey(zuvNodePlayStatusKey);
        if (!status) continue;
        // The change is made on a copy; the play itself is to change through the request, not
        // here.
        const ZUVProjectAttribute::Ptr finished = status->copy();
        // The setter must match the attribute's type, as in numberOf.
        if (finished->type() == ZUVProjectAttributeTypeIndex)
            finished->setIndexValue(uint32_t(kPlayStatusFinished));
        else
            finished->setIntegerValue(kPlayStatusFinished);
        const zuv::XMLNodePtr document =
            ZUVProject::xmlForChangedAttribute(*finished, zuvNodePlayStatusKey, {play}, false);
        // Issued in the name of the script user, with no client stream given.
        channel_.scheduleRequest(ZUVAutomatorRequest::requestWithNetService(
            channel_.netService(), nullptr, ZUVAutomatorChannel::scriptUser(), document));
    }

    ZUVAutomatorTrack::Ptr track;
    // Two results: track stays null only if the channel has no video track, while onAir is also
    // null when nothing plays at that time.
    const ZUVProjectNode::Ptr onAir = videoNodeAtTime(*now, &track);
    if (!track) return;
    const std::optional<std::string> clip = onAir ? onAir->name() : std::nullopt;
    // An empty clip is passed on too, so a gap replaces the name of the clip before it.
    channel_.status().setCurrentClip(clip);
    const std::weak_ptr<ZUVAutomatorChannel> weak = channel_.weak_from_this();
    // The automator is told on the main thread, later than this call. The weak pointer lets the
    // channel go in the meantime, and the track's identifier is copied for the same reason.
    zuv::RunLoop::main()->performAsync([weak, clip, identifier = track->identifier()] {
        const ZUVAutomatorChannel::Ptr channel = weak.lock();
        if (channel && channel->automator())
            channel->automator()->channelEnginePlayingOnTrack(channel, nullptr, clip, identifier);
    });
}

// Finds what the last video track of the channel's list plays at the given time. The track is
// handed out before the lookup, so the caller gets it even when the result is null; without a
// video track it is left untouched.
ZUVProjectNode::Ptr ZUVAutomatorChannelPlaceholders::videoNodeAtTime(const TC &time,
                                                                     ZUVAutomatorTrack::Ptr *track) const {
    ZUVAutomatorTrack::Ptr video;
    const std::vector<ZUVAutomatorTrack::Ptr> tracks = channel_.trackList();
    // Walks backwards and stops at the first hit: of "v1", "a1", "v2" it takes "v2".
    for (auto each = tracks.rbegin(); each != tracks.rend() && !video; ++each)
        if (isVideoTrack((*each)->identifier())) video = *each;
    if (!video) return nullptr;
    if (track) *track = video;
    const auto container =
        std::dynamic_pointer_cast<ZUVProjectContainer>(channel_.project()->containerNodeAtTime(time));
    // Either the container or its lane for this track may be missing at that time; both cases give
    // null, as a gap does.
    const auto lane = container ? container->trackWithIdentifier(video->identifier()) : nullptr;
    return lane ? lane->childNodeAtTime(time) : nullptr;
}

// ---- placeholders
// -------------------------------------------------------------------------------------------

void ZUVAutomatorChannelPlaceholders::scheduleCheckPlaceholders() {
    // Called from another thread, it queues itself and returns, so the query and the search below
    // run on the schedule thread only.
    if (!channel_.isOnScheduleThread()) {
        channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleCheckPlaceholders,
                                         [this] { scheduleCheckPlaceholders(); });
        return;
    }
    const TC::Ptr now = channel_.currentTime();
    if (!now) return;
    // The window moves with the channel's time: at 10:00 it reaches to 14:00, and placeholders
    // further ahead wait for a later check.
    const std::unique_ptr<ZUVProjectQuery> query = channel_.performScheduleQuery(
        *now, *TC::timecodeAdding(TC::withSeconds(kPlaceholderWindowSeconds), *now));
    if (!query->results()) return;

    std::vector<std::string> videoTracks;
    const std::vector<ZUVAutomatorTrack::Ptr> tracks = channel_.trackList();
    // Last track first, the same direction as in videoNodeAtTime.
    for (auto each = tracks.rbegin(); each != tracks.rend(); ++each)
        if (isVideoTrack((*each)->identifier())) videoTracks.push_back((*each)->identifier());
    std::vector<std::string> folders;
    // The folders keep the order of the repository list, which decides between files of the same
    // name below.
    for (const ZUVAutomatorRepository::Ptr &repository : channel_.repositoryList())
        if (repository->type() == ZUVAutomatorRepository::Video) folders.push_back(repository->path());

    for (const std::string &identifier : videoTracks)
        for (const zuv::XMLNodePtr &lane : query->results()->elementsForName("track")) {
            const std::string *id = lane->attribute("id");
            if (!id || *id != identifier) continue;
            for (const zuv::XMLNodePtr &element : lane->children()) {
                if (!element->isElement()) continue;
                // The query returns XML, so each element is turned into a node first; whatever is
                // no play or no placeholder is dropped.
                const auto play =
                    std::dynamic_pointer_cast<ZUVProjectPlay>(ZUVProjectNode::nodeFromXML(*element));
                if (!play || play->resourceType() != ZUVProjectResourcePlaceholder) continue;
                std::string path = play->name().value_or("");
                // A relative name is tried in each video folder and the first hit wins: "clip.mov"
                // with folders "/a" and "/b" gives "/a/clip.mov" if that exists, even if "/b" has
                // one too. An absolute name skips the search.
                if (!path.starts_with('/'))
                    for (const std::string &folder : folders) {
                        const std::string candidate = (std::filesystem::path(folder) / path).string();
                        if (exists(candidate)) {
                            path = candidate;
                            break;
                        }
                    }
                // Drops names no folder could resolve, and absolute ones whose file is not there
                // yet; they stay placeholders until a later check.
                if (!path.starts_with('/') || !exists(path)) continue;
                ZUVCSLog("Found file %s for placeholder at %s", path.c_str(),
                         describe(play->startTime()).c_str());
                const std::weak_ptr<ZUVAutomatorChannel> weak = channel_.weak_from_this();
                // The replacement is prepared on the main thread; scheduleReplacePlaceholder then
                // returns to the schedule thread to send its request.
                zuv::RunLoop::main()->performAsync([weak, play, path] {
                    if (const ZUVAutomatorChannel::Ptr channel = weak.lock())
                        channel->placeholders().scheduleReplacePlaceholder(play, path);
                });
            }
        }
}

// Builds a play from the file and asks by request for it to take the placeholder's place. Each
// early return leaves the placeholder in the schedule, so a later check can find it again.
void ZUVAutomatorChannelPlaceholders::scheduleReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder,
                                                                 const std::string &path) {
    if (!placeholder) return;
    const std::unique_ptr<ZUVProjectAttributeReader> reader =
        channel_.project()->readerForFile(path, nullptr);
    if (!reader) {
        ZUVCSLog("Could not create reader for placeholder with file %s", path.c_str());
        return;
    }
    const std::shared_ptr<ZUVProjectPlay> node = ZUVProject::nodeWithReader(reader.get(), std::string("v"));
    if (!node) {
        ZUVCSLog("Could not create node for placeholder with file %s", path.c_str());
        return;
    }
    // A file still being written would give a play with a length that is not final.
    if (node->isGrowing()) {
        ZUVCSLog("Placeholder for file %s appears to still be growing, ignoring for now", path.c_str());
        return;
    }
    ZUVCSLog("Sending request to replace placeholder");
    zuv::XMLNodePtr document = zuv::XMLNode::element("requestReplacePlaceholder");
    // The id names the placeholder to be replaced; the child element is the new play.
    document->setAttribute("id", placeholder->uid());
    document->addChild(node->encodeToXML());
    const ZUVAutomatorRequest::Ptr request = ZUVAutomatorRequest::requestWithNetService(
        channel_.netService(), nullptr, ZUVAutomatorChannel::scriptUser(), zuv::XMLDocumentString(*document));
    channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleSendRequest,
                                     [this, request] { channel_.scheduleSendRequest(request); });
}

// ---- the default gap playlist
// -------------------------------------------------------------------------------

void ZUVAutomatorChannelPlaceholders::setDefaultGapPlaylistPath(const std::optional<std::string> &path) {
    if (!path) {
        channel_.defaultGapPlaylistPath_.reset();
        std::lock_guard lock(gapPlaylistMutex_);
        defaultGapPlaylist_.reset();
        return;
    }
    // A file that cannot be read or parsed, or whose root is no container, ends in the return
    // below, with the former playlist and path still in force.
    const std::optional<std::string> bytes = zuv::readFileBytes(*path);
    const zuv::XMLNodePtr root = bytes ? zuv::parseXML(*bytes) : nullptr;
    const ZUVProjectNode::Ptr node = root ? ZUVProjectNode::nodeFromXML(*root) : nullptr;
    const auto playlist = std::dynamic_pointer_cast<ZUVProjectContainer>(node);
    if (!playlist) return;
    // Done before the playlist is stored, so that a thread calling defaultGapPlaylist() never gets
    // one whose plays are not yet prepared.
    initialiseDefaultPlaylistNode(playlist);
    channel_.defaultGapPlaylistPath_ = path;
    {
        std::lock_guard lock(gapPlaylistMutex_);
        defaultGapPlaylist_ = playlist;
    }
    if (channel_.mode() == 3)
        channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleResend,
                                         [this] { channel_.scheduleResend(); });
}

// Returns a shared pointer, so a caller keeps its playlist even if another one is set meanwhile.
std::shared_ptr<ZUVProjectContainer> ZUVAutomatorChannelPlaceholders::defaultGapPlaylist() const {
    std::lock_guard lock(gapPlaylistMutex_);
    return defaultGapPlaylist_;
}

// Walks the whole tree, since plays can lie at any depth. Only plays are changed; other nodes are
// just passed through.
void ZUVAutomatorChannelPlaceholders::initialiseDefaultPlaylistNode(const ZUVProjectNode::Ptr &node) {
    if (!node) return;
    if (node->type() == ZUVProjectNodeTypePlay) {
        // Adds the bits and keeps those already set: 0x1 becomes 0x141.
        node->setFlags(node->flags() | kGapPlayFlags);
        // A gap copy must have an end, so an infinite length is switched off; a play without the
        // attribute is not given one.
        if (const ZUVProjectAttribute::Ptr infinite = node->attributeForKey(zuvNodeInfiniteLengthKey))
            infinite->setBoolValue(false);
    }
    for (const ZUVProjectNode::Ptr &child : node->childNodes())
        initialiseDefaultPlaylistNode(child);
}
