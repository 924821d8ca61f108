// ZUVAutomatorChannelEngineRoles: the engines' roles, from the tracks.
#include "server/ZUVAutomatorChannelEngineRoles.h"

#include "server/ZUVAutomatorChannel.h"

#include <algorithm>

// A playing master wins even when the slave plays too. When neither plays the answer is the
// master, which may be null: with no master and a slave that is merely ready, the caller gets null
// and must test for it.
ZUVAutomatorEngine::Ptr ZUVAutomatorChannelEngineRoles::actingEngine(const ZUVAutomatorEngine::Ptr &master,
                                                                     const ZUVAutomatorEngine::Ptr &slave) {
    const bool slaveActs = slave && slave->status() == ZUVAutomatorEngine::Playing &&
                           (!master || master->status() != ZUVAutomatorEngine::Playing);
    return slaveActs ? slave : master;
}

bool ZUVAutomatorChannelEngineRoles::isMasterEngine(const ZUVAutomatorEngine &engine) const {
    // Engines are matched to tracks by uid, not by pointer. The loop runs over a copy of the track
    // list, so the channel's track lock is not held while the tracks are asked.
    for (const ZUVAutomatorTrack::Ptr &track : channel_.trackList())
        if (track->masterUID() == engine.uid()) return true;
    return false;
}

bool ZUVAutomatorChannelEngineRoles::isSlaveEngine(const ZUVAutomatorEngine &engine) const {
    for (const ZUVAutomatorTrack::Ptr &track : channel_.trackList())
        if (track->slaveUID() == engine.uid()) return true;
    return false;
}

bool ZUVAutomatorChannelEngineRoles::isChannelEngine(const ZUVAutomatorEngine &engine) const {
    // Compares addresses, unlike the track tests: another object with the same uid is not an
    // engine of this channel.
    for (const ZUVAutomatorEngine::Ptr &candidate : channel_.engineList())
        if (candidate.get() == &engine) return true;
    return false;
}

bool ZUVAutomatorChannelEngineRoles::isSlaveOperatingAsMaster(const ZUVAutomatorEngine &engine) const {
    for (const ZUVAutomatorTrack::Ptr &track : channel_.trackList()) {
        if (track->slaveUID() != engine.uid()) continue;
        const ZUVAutomatorEngine::Ptr master = channel_.findEngine(track->masterUID());
        // The master must be found and not be playing; a track whose master uid leads to no engine
        // does not count here, though actingEngine would let a playing slave act there. The
        // slave's own status is not asked. One such track is enough, so the search goes on after a
        // track whose master plays.
        if (master && master->status() != ZUVAutomatorEngine::Playing) return true;
    }
    return false;
}

bool ZUVAutomatorChannelEngineRoles::isMasterOrSlaveOperatingAsMaster(
    const ZUVAutomatorEngine &engine) const {
    return isMasterEngine(engine) || isSlaveOperatingAsMaster(engine);
}

bool ZUVAutomatorChannelEngineRoles::isMasterOrSlaveOperatingAsMasterEngineOnTrack(
    const ZUVAutomatorEngine &engine, const ZUVAutomatorTrack::Ptr &track) const {
    if (!track) return false;
    // The track's master qualifies whatever its status; the slave has to pass the same master test
    // as in isSlaveOperatingAsMaster, but for this track alone.
    if (track->masterUID() == engine.uid()) return true;
    if (track->slaveUID() != engine.uid()) return false;
    const ZUVAutomatorEngine::Ptr master = channel_.findEngine(track->masterUID());
    return master && master->status() != ZUVAutomatorEngine::Playing;
}

ZUVAutomatorEngine::Ptr
ZUVAutomatorChannelEngineRoles::operatingEngineOnTrack(const ZUVAutomatorTrack::Ptr &track) const {
    if (!track) return nullptr;
    return actingEngine(channel_.findEngine(track->masterUID()), channel_.findEngine(track->slaveUID()));
}

bool ZUVAutomatorChannelEngineRoles::speaksForChannel(const ZUVAutomatorEngine &engine) const {
    const std::vector<ZUVAutomatorTrack::Ptr> tracks = channel_.trackList();
    // The empty test must come first, since back() on an empty vector is undefined. A channel
    // without tracks has no speaker.
    return !tracks.empty() && isMasterOrSlaveOperatingAsMasterEngineOnTrack(engine, tracks.back());
}

bool ZUVAutomatorChannelEngineRoles::isEngineAssignedToTrack(const ZUVAutomatorEngine &engine,
                                                             const std::string &prefix) const {
    // The prefix may be a whole identifier or its start: "v" finds "v0", and an empty prefix
    // matches any track the engine is on.
    for (const ZUVAutomatorTrack::Ptr &track : channel_.trackList())
        if (track->identifier().starts_with(prefix) &&
            (track->masterUID() == engine.uid() || track->slaveUID() == engine.uid()))
            return true;
    return false;
}

std::vector<std::string>
ZUVAutomatorChannelEngineRoles::tracksForAutomatorEngine(const ZUVAutomatorEngine &engine) const {
    const std::vector<ZUVAutomatorTrack::Ptr> tracks = channel_.trackList();
    std::vector<std::string> identifiers;
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track)
        if ((*track)->masterUID() == engine.uid() || (*track)->slaveUID() == engine.uid())
            identifiers.push_back((*track)->identifier());
    return identifiers;
}

std::vector<ZUVAutomatorEngine::Ptr> ZUVAutomatorChannelEngineRoles::allChannelEnginesForTrackPrefix(
    const std::optional<std::string> &prefix) const {
    std::vector<ZUVAutomatorEngine::Ptr> found;
    // Drops missing engines and repeats, so an engine that serves several tracks keeps the place
    // of its first one.
    auto add = [&found](const ZUVAutomatorEngine::Ptr &engine) {
        if (engine && std::find(found.begin(), found.end(), engine) == found.end()) found.push_back(engine);
    };
    for (const ZUVAutomatorTrack::Ptr &track : channel_.trackList()) {
        if (prefix && !track->identifier().starts_with(*prefix)) continue;
        add(channel_.findEngine(track->masterUID()));
        const ZUVAutomatorEngine::Ptr slave = channel_.findEngine(track->slaveUID());
        if (slave && (channel_.redundancyMode() == 1 || slave->status() == ZUVAutomatorEngine::Playing))
            add(slave);
    }
    return found;
}

ZUVAutomatorEngine::Ptr ZUVAutomatorChannelEngineRoles::primaryEngine() const {
    ZUVAutomatorEngine::Ptr master, slave;
    const std::vector<ZUVAutomatorTrack::Ptr> tracks = channel_.trackList();
    // Master and slave are looked up separately, from the last track backwards, and may come from
    // different tracks. If the last track has a master but no slave, the slave of the nearest
    // earlier track that has one is paired with that master.
    for (auto track = tracks.rbegin(); track != tracks.rend() && !(master && slave); ++track) {
        if (!master) master = channel_.findEngine((*track)->masterUID());
        if (!slave) slave = channel_.findEngine((*track)->slaveUID());
    }
    return actingEngine(master, slave);
}

bool ZUVAutomatorChannelEngineRoles::allEnginesHaveSameStatus(int32_t status) const {
    // A missing or disconnected engine never counts as different, so a channel without tracks or
    // connected engines answers true.
    auto differs = [status](const ZUVAutomatorEngine::Ptr &engine) {
        return engine && engine->status() != status && engine->status() != ZUVAutomatorEngine::Disconnected;
    };
    for (const ZUVAutomatorTrack::Ptr &track : channel_.trackList()) {
        const ZUVAutomatorEngine::Ptr master = channel_.findEngine(track->masterUID());
        if (differs(master)) return false;
        // A disconnected master passes the test above, but its slave is then not examined: asked
        // for Playing, a disconnected master with a slave that is merely ready does not make the
        // answer false.
        if ((!master || master->status() == status) && differs(channel_.findEngine(track->slaveUID())))
            return false;
    }
    return true;
}
