// PlayerTimelineDrop: one drop of playlist files (playlists and whole days
// saved as node XML, or Final Cut Pro XML sequences) turned into insert,
// merge, split or update requests of the channel's project client. The view
// that received the drop creates it, feeds it every path (nodeForFile, then
// addNode with what that gave) and calls finish once, in which the drop
// object ends itself: callers never delete it. Main thread only.
#pragma once

#include "apps/Borvel/RefreshPlaylistController.h"
#include "network/ZUVProjectClient.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zuv {
class UserDefaults;
}

class PlayerTimelineDrop {
  public:
    static constexpr const char *kAutoRefreshKey = "autoRefreshPlaylists";

    // The placement rule of the modifier keys held at the drop (platform
    // modifier bits): Option alone 1, Control alone 3, Command alone 2, anything else 0.
    static int32_t placementRule(uint32_t modifierFlags);

    // The drop object, alive until finish. timecode: the drop time (none on a
    // playlist's end); container: the playlist the drop landed on (or none);
    // modifierFlags: the platform modifier bits held at the drop.
    static PlayerTimelineDrop *create(ZUVProjectClient::Ptr project, const ZUVProjectTimecode *timecode,
                                      ZUVProjectNode::Ptr container, bool dropEnd, uint32_t modifierFlags,
                                      const zuv::UserDefaults &defaults);

    // A playlist or day node ready to insert, or none (an unreadable file is logged and skipped).
    ZUVProjectNode::Ptr nodeForFile(const std::string &path);
    // Places one node, or sends the request for it.
    void addNode(const ZUVProjectNode::Ptr &node);
    // Whether the drop time (or the end of the target playlist) lies after
    // the playout time; otherwise the "Invalid Time" alert and false.
    bool verifyTime();
    // Sends what was collected, shows the refresh warnings and ends the drop object.
    bool finish();

    int32_t type() const { return type_; }
    bool autoRefresh() const { return autoRefresh_; }
    const ZUVProjectTimecode::Ptr &timecode() const { return timecode_; }
    const ZUVProjectClient::NodeList &nodes() const { return nodes_; }
    std::vector<std::string> warnings() const { return warnings_.lines(); }

  private:
    PlayerTimelineDrop(ZUVProjectClient::Ptr project, const ZUVProjectTimecode *timecode, ZUVProjectNode::Ptr container,
                       bool dropEnd, uint32_t modifierFlags, const zuv::UserDefaults &defaults);
    ZUVProjectNode::Ptr dayForFile(const ZUVProjectNode::Ptr &day);
    ZUVProjectNode::Ptr playlistForFile(const ZUVProjectNode::Ptr &playlist);
    void dropOnPlaylist(const ZUVProjectNode::Ptr &node);
    void placeByRule(const ZUVProjectNode::Ptr &node);
    // Sends the collected playlists as one insert; the alert when the channel's times refuse it.
    void sendCollected();
    ZUVProjectNode::Ptr clipAtDropTime() const;

    std::shared_ptr<PlayerTimelineDrop> self_; // held until finish
    ZUVProjectClient::Ptr project_;
    ZUVProjectTimecode::Ptr timecode_;
    ZUVProjectNode::Ptr day_;
    ZUVProjectNode::Ptr before_;
    ZUVProjectNode::Ptr container_;
    ZUVProjectClient::NodeList nodes_;
    RefreshWarnings warnings_;
    int32_t type_ = 0;
    uint32_t modifierFlags_ = 0;
    bool autoRefresh_ = true;
    bool dropEnd_ = false;
};
