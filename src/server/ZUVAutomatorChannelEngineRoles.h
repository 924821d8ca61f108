// ZUVAutomatorChannelEngineRoles: what each engine of a channel is on its
// tracks (master, slave, a slave acting for its master) and which engines a
// track's or the channel's output comes from. Nothing is kept: every answer
// is computed from the channel's track list and engines as they are now.
//
// Threads: any; the lists are copied under the channel's locks.
#pragma once

#include "platform/base/zuv_export.h"
#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorTrack.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomatorChannel;

class ZUV_EXPORT ZUVAutomatorChannelEngineRoles {
  public:
    explicit ZUVAutomatorChannelEngineRoles(const ZUVAutomatorChannel &channel) : channel_(channel) {}
    ZUVAutomatorChannelEngineRoles(const ZUVAutomatorChannelEngineRoles &) = delete;
    ZUVAutomatorChannelEngineRoles &operator=(const ZUVAutomatorChannelEngineRoles &) = delete;

    bool isMasterEngine(const ZUVAutomatorEngine &engine) const;
    bool isSlaveEngine(const ZUVAutomatorEngine &engine) const;
    bool isChannelEngine(const ZUVAutomatorEngine &engine) const;
    bool isSlaveOperatingAsMaster(const ZUVAutomatorEngine &engine) const;
    bool isMasterOrSlaveOperatingAsMaster(const ZUVAutomatorEngine &engine) const;
    bool isMasterOrSlaveOperatingAsMasterEngineOnTrack(const ZUVAutomatorEngine &engine,
                                                       const ZUVAutomatorTrack::Ptr &track) const;
    // The engine that carries the track now: its master, or its slave while
    // that plays and the master does not; none for no track.
    ZUVAutomatorEngine::Ptr operatingEngineOnTrack(const ZUVAutomatorTrack::Ptr &track) const;
    // Whether the engine speaks for the channel's output (the last track's).
    bool speaksForChannel(const ZUVAutomatorEngine &engine) const;
    bool isEngineAssignedToTrack(const ZUVAutomatorEngine &engine, const std::string &prefix) const;
    // The identifiers of the engine's tracks, in reverse track order.
    std::vector<std::string> tracksForAutomatorEngine(const ZUVAutomatorEngine &engine) const;
    // The masters of the tracks with the prefix (all tracks for none), and
    // their slaves in redundancy mode 1 or while playing; each once.
    std::vector<ZUVAutomatorEngine::Ptr>
    allChannelEnginesForTrackPrefix(const std::optional<std::string> &prefix) const;
    // The engine that speaks for the channel's output: the last track's
    // master, or its slave while that plays and the master does not.
    ZUVAutomatorEngine::Ptr primaryEngine() const;
    // YES unless some track's engine has neither this status nor 0 (the
    // slave counts only where the master is missing or has the status).
    bool allEnginesHaveSameStatus(int32_t status) const;

    // The slave acts for a master that is missing or does not play while it plays itself.
    static ZUVAutomatorEngine::Ptr actingEngine(const ZUVAutomatorEngine::Ptr &master,
                                                const ZUVAutomatorEngine::Ptr &slave);

  private:
    const ZUVAutomatorChannel &channel_;
};
