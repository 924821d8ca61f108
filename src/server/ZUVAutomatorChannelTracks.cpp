// The channel's tracks, users, repositories and modes.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"

#include <algorithm>

namespace {

// The valid indexes, each once, from the last down.
std::vector<size_t> descendingIndexes(std::vector<size_t> indexes, size_t count) {
    // With a count of 4, {1, 7, 3, 1} loses the 7, sorts to {3, 1, 1} and ends as {3, 1}. Sorting
    // must come before unique, which drops equal neighbours alone. Going down lets the callers
    // erase one by one: an erase moves just the items behind it, whose indexes are done with.
    std::erase_if(indexes, [count](size_t index) { return index >= count; });
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

} // namespace

// Counts by the start of the identifier, so "v" takes in "v0" as well as "v12".
size_t ZUVAutomatorChannel::countOfTracksIfType(const std::string &prefix) const {
    const std::vector<ZUVAutomatorTrack::Ptr> tracks = trackList();
    return size_t(std::count_if(tracks.begin(), tracks.end(), [&](const ZUVAutomatorTrack::Ptr &track) {
        return track->identifier().starts_with(prefix);
    }));
}

ZUVAutomatorTrack::Ptr ZUVAutomatorChannel::trackWithIdentifier(const std::string &identifier) const {
    for (const ZUVAutomatorTrack::Ptr &track : trackList())
        if (track->identifier() == identifier) return track;
    return nullptr;
}

// An unknown track answers false, the same as a track without an infinite graphic.
bool ZUVAutomatorChannel::isTrackInfinite(const std::string &identifier) const {
    std::lock_guard guard(tracksMutex_);
    for (const ZUVAutomatorTrack::Ptr &track : tracks_)
        if (track->identifier() == identifier) return track->infiniteGraphic().has_value();
    return false;
}

// Gives the project the track order as it now stands. The names are passed by reference, so this
// relies on readOnScheduleThread returning after the block has run. The callers let go of
// tracksMutex_ first; waiting with it held would block both threads if the channel thread wanted
// it.
void ZUVAutomatorChannel::tracksChanged() {
    std::vector<std::string> identifiers;
    for (const ZUVAutomatorTrack::Ptr &track : tracks_) identifiers.push_back(track->identifier());
    readOnScheduleThread([this, &identifiers] { if (project_) project_->setTrackIdentifiers(identifiers); });
}

// Takes the lowest free number: with "v0" and "v2" present, prefix "v" and type "Video" give "v1",
// titled "Video 2", as titles count from one.
ZUVAutomatorTrack::Ptr ZUVAutomatorChannel::insertTrackWithPrefix(const std::string &prefix, const std::string &type) {
    long number = 0;
    while (trackWithIdentifier(prefix + std::to_string(number))) number++;
    auto firstOfKind = std::find_if(tracks_.begin(), tracks_.end(), [&](const ZUVAutomatorTrack::Ptr &track) {
        return track->identifier().starts_with(prefix);
    });
    auto track = ZUVAutomatorTrack::initWithIdentifier(prefix + std::to_string(number), type + " " + std::to_string(number + 1));
    // A new track goes in front of the first one with its prefix. The first of a kind goes to the
    // end for "v" and to the front for other prefixes.
    auto position = firstOfKind != tracks_.end() ? firstOfKind : prefix == "v" ? tracks_.end() : tracks_.begin();
    {
        std::lock_guard guard(tracksMutex_);
        tracks_.insert(position, track);
    }
    tracksChanged();
    return track;
}

// Allows one event track: null when an identifier starting with "e" exists. The new track goes
// before the first video track, or to the end when there is none, as find_if then returns end().
ZUVAutomatorTrack::Ptr ZUVAutomatorChannel::addEventTrack() {
    if (countOfTracksIfType("e") > 0) return nullptr;
    auto firstVideo = std::find_if(tracks_.begin(), tracks_.end(), [](const ZUVAutomatorTrack::Ptr &track) {
        return track->identifier().starts_with("v");
    });
    auto track = ZUVAutomatorTrack::initWithIdentifier("e0", "Event");
    {
        std::lock_guard guard(tracksMutex_);
        tracks_.insert(firstVideo, track);
    }
    tracksChanged();
    return track;
}

void ZUVAutomatorChannel::removeTracksAtIndexes(std::vector<size_t> indexes) {
    std::vector<std::string> removed;
    {
        std::lock_guard guard(tracksMutex_);
        for (size_t index : descendingIndexes(std::move(indexes), tracks_.size())) {
            // The name is taken before the erase and put in front, so that the downward walk still
            // yields list order: removing 2 and 0 from g0, v0, v1 gives {g0, v1}.
            removed.insert(removed.begin(), tracks_[index]->identifier());
            tracks_.erase(tracks_.begin() + std::ptrdiff_t(index));
        }
    }
    // No valid index: the project is left alone.
    if (removed.empty()) return;
    readOnScheduleThread([this, &removed] { if (project_) project_->removeTracks(removed); });
    tracksChanged();
}

// Swaps the track with the one behind it in the list. The last track and one that is not in the
// list stay as they are.
void ZUVAutomatorChannel::moveTrackDown(const ZUVAutomatorTrack::Ptr &track) {
    auto found = std::find(tracks_.begin(), tracks_.end(), track);
    if (found == tracks_.end() || found + 1 == tracks_.end()) return;
    {
        std::lock_guard guard(tracksMutex_);
        std::iter_swap(found, found + 1);
    }
    tracksChanged();
}

void ZUVAutomatorChannel::moveTrackUp(const ZUVAutomatorTrack::Ptr &track) {
    auto found = std::find(tracks_.begin(), tracks_.end(), track);
    // The first track has nothing in front of it to swap with.
    if (found == tracks_.end() || found == tracks_.begin()) return;
    {
        std::lock_guard guard(tracksMutex_);
        std::iter_swap(found, found - 1);
    }
    tracksChanged();
}

void ZUVAutomatorChannel::trackHasInfiniteGraphic(const ZUVAutomatorTrack::Ptr &track, const std::optional<std::string> &path) {
    // Set before the engines are told, as they are handed the track itself.
    track->setInfiniteGraphic(path);
    // On air the track's engines take the change at once; others get it with their configuration.
    if (mode_ == 3)
        for (const std::optional<std::string> &uid : {track->masterUID(), track->slaveUID()})
            if (const ZUVAutomatorEngine::Ptr engine = findEngine(uid)) engine->updateInfiniteTrack(*track);
    if (path) return;
    // Without an infinite graphic the auto-hide colour goes too, on the track and in the project,
    // so that the two agree.
    track->setAutoHideColour(std::nullopt);
    readOnScheduleThread([this, &track] { if (project_) project_->setAutoHideColourForTrack(std::nullopt, track->identifier()); });
}

// The comma-separated names start at index. For "v0,v1" the first comma is at 2, giving "v0"; the
// next search finds none and is cut to the size 5, giving "v1", and start becomes 6, which ends
// the loop. An unknown name is skipped. The command goes on to the network service whole,
// whichever names matched.
void ZUVAutomatorChannel::setTracksFromIndexVisible(const std::string &command, size_t index, bool visible) {
    const std::string list = index < command.size() ? command.substr(index) : std::string();
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (const ZUVAutomatorTrack::Ptr track = trackWithIdentifier(list.substr(start, comma - start)))
            track->setVisible(visible);
        start = comma + 1;
    }
    if (const ZUVNetworkServer::Ptr service = netService()) service->writeString(command);
}

void ZUVAutomatorChannel::setMode(int32_t mode) {
    // Setting the same mode again neither resends the schedule nor tells the automator.
    if (mode == mode_) return;
    if (mode == 3) performOnScheduleThread(WorkItem::ScheduleResend, [this] { scheduleResend(); });
    mode_ = mode;
    if (automator_) automator_->channelModeChanged(shared_from_this());
}

// Mode 0 takes the slave off the tracks; going back to another mode does not restore it.
void ZUVAutomatorChannel::setRedundancyMode(int32_t mode) {
    redundancyMode_ = mode;
    if (mode == 0)
        for (const ZUVAutomatorTrack::Ptr &track : tracks_) track->setSlaveUID(std::nullopt);
}

void ZUVAutomatorChannel::removeUser(const ZUVAutomatorUser::Ptr &user) { std::erase(users_, user); }

void ZUVAutomatorChannel::removeUsersAtIndexes(std::vector<size_t> indexes) {
    // Highest index first, so that the remaining indexes still fit the shortened list.
    for (size_t index : descendingIndexes(std::move(indexes), users_.size()))
        users_.erase(users_.begin() + std::ptrdiff_t(index));
}

void ZUVAutomatorChannel::removeRepositoriesAtIndexes(std::vector<size_t> indexes) {
    std::lock_guard guard(repositoriesMutex_);
    for (size_t index : descendingIndexes(std::move(indexes), repositories_.size()))
        repositories_.erase(repositories_.begin() + std::ptrdiff_t(index));
}

ZUVAutomatorUser::Ptr ZUVAutomatorChannel::userWithUID(const std::string &uid) const {
    for (const ZUVAutomatorUser::Ptr &user : users_)
        if (user->uid() == uid) return user;
    return nullptr;
}
