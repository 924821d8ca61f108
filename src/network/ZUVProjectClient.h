// ZUVProjectClient: the operator's mirror of one channel's schedule. It is a
// project whose days, playlists and plays are copies of what the channel
// server stores; every edit leaves as a request on the channel connection and
// the mirror changes only when the server answers. Main thread only.
//
// The client keeps four state bits of its own in the node flags word:
// follow-playout, live, past-editing and frozen-playout.
#pragma once

#include "network/ZUVNetworkClient.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectNodePlayingContext.h"

#include <mutex>

struct ZUVMovieAttributes;
class ZUVThumbnailCache;

namespace zuv {
class UserDefaults;
}

enum : uint32_t {
    ZUVProjectClientFlagFollowPlayout = 0x1000, // the schedule time moves with the playout time
    ZUVProjectClientFlagLive = 0x2000,          // heartbeats arrive; the playout time is authoritative
    ZUVProjectClientFlagPastEditing = 0x4000,   // edits before the playout time are allowed
    ZUVProjectClientFlagFrozenPlayout = 0x8000, // status messages leave the playout time alone
};

class ZUV_EXPORT ZUVProjectClient : public ZUVProject, public ZUVNetworkClientDelegate {
  public:
    using Ptr = std::shared_ptr<ZUVProjectClient>;
    using NodeList = std::vector<ZUVProjectNode::Ptr>;

    static Ptr create();
    ZUVProjectClient();
    ~ZUVProjectClient() override;

    // ---- fields --------------------------------------------------------------------------------
    void setNetClient(ZUVNetworkClient::Ptr client) { netClient_ = std::move(client); }
    const ZUVNetworkClient::Ptr &netClient() const { return netClient_; }
    // The thumbnail cache the application gives the client: playing contexts
    // take their pictures from it, and it forgets the nodes the client drops.
    void setThumbnails(std::shared_ptr<ZUVThumbnailCache> cache) { thumbnails_ = std::move(cache); }
    const std::shared_ptr<ZUVThumbnailCache> &thumbnails() const { return thumbnails_; }
    // Where the hold times of next actions are read ("holdCueTime", "holdPlayTime").
    void setUserDefaults(zuv::UserDefaults *defaults) { defaults_ = defaults; }
    const ZUVProjectTimecode::Ptr &playoutTime() const { return playoutTime_; }
    const ZUVProjectTimecode::Ptr &scheduleTime() const { return scheduleTime_; }
    const ZUVProjectTimecode::Ptr &syncPointLookahead() const { return syncPointLookahead_; }
    const NodeList &inspectedNodes() const { return inspectedNodes_; }
    const std::string &inspectedTrack() const { return inspectedTrack_; }
    void setInspectedTrack(std::string track) { inspectedTrack_ = std::move(track); }
    const std::string &pendingSelect() const { return pendingSelect_; }
    void setPendingSelect(std::string uid) { pendingSelect_ = std::move(uid); }
    const ZUVProjectNode::Ptr &focusNode() const { return focusNode_; }
    // The next play with a sync point after the schedule time; read and set whole from any thread.
    ZUVProjectNode::Ptr syncPointNode() const;
    void setSyncPointNode(ZUVProjectNode::Ptr node);
    const ZUVProjectNode::Ptr &lastInspectedNode() const { return lastInspectedNode_; }
    // One per track of the channel and, last, one for the playlists.
    const std::vector<ZUVProjectNodePlayingContext::Ptr> &playingContext() const { return playingContext_; }
    ZUVProjectNodePlayingContext::Ptr playingContextForTrack(const std::string &trackId) const;
    uint32_t videoTracks() const { return videoTracks_; }
    uint32_t graphicTracks() const { return graphicTracks_; }
    uint32_t eventTracks() const { return eventTracks_; }
    uint32_t audioTracks() const { return audioTracks_; }

    // The login name of the user running the client ("from" of requests).
    static std::string loginName();

    // ---- time validation ---------------------------------------------------------------------------
    // Whether an edit at that time is allowed against the block and playout times.
    bool validateTime(const ZUVProjectTimecode &time) const;

    // ---- requests ----------------------------------------------------------------------------------
    void requestScheduleForDay(const ZUVProjectTimecode &day);
    // False (and nothing sent) when validation refuses the insertion.
    bool requestInsertNodes(const NodeList &nodes, const ZUVProjectNode::Ptr &parent,
                            const ZUVProjectNode::Ptr &before, bool setStartTime, bool validateStartTime);
    bool requestInsertNode(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &parent,
                           const ZUVProjectNode::Ptr &before, bool setStartTime, bool validateStartTime);
    void requestUpdateNodes(const NodeList &nodes, const std::optional<std::string> &action = std::nullopt);
    void requestPulseInputPortWithKey(const std::string &key, const NodeList &nodes);
    void requestChangedAttribute(const ZUVProjectAttribute &attribute, const std::string &key, const NodeList &nodes,
                                 bool isContinuous);
    void requestChangedAttributeInfiniteGraphicOnTrack(const ZUVProjectAttribute &attribute, const std::string &key,
                                                       const std::string &trackId);
    void requestRemoveAttributeWithKey(const std::string &key, const ZUVProjectNode::Ptr &node);
    void requestDeleteNodes(const NodeList &nodes);
    void requestWarnings();
    void requestRealTimeContainer(const ZUVProjectNode::Ptr &container);
    void requestMergePlaylist(const ZUVProjectNode::Ptr &playlist, const ZUVProjectNode::Ptr &target,
                              const ZUVProjectNode::Ptr &before);
    void requestSplitPlaylist(const ZUVProjectNode::Ptr &playlist, const ZUVProjectNode::Ptr &node);
    void requestSplitNode(const ZUVProjectNode::Ptr &node, const ZUVProjectTimecode &at);
    void requestReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder, const ZUVProjectNode::Ptr &node);
    // Only for a track with a playing context, which takes the colour (none when clear).
    void requestAutoHideColour(const zuv::Color &colour, const std::string &trackId);
    // Hold times for next actions 6, 7 and 8; any other code removes them.
    void requestUpdateNextAction(uint32_t nextAction, const NodeList &nodes);
    // Compares the attribute under the key of a node and of a freshly read one
    // and brings the node's up to date (locally or by request); true when changed.
    bool requestUpdateForChangedAttributeWithKey(const std::string &key, const ZUVProjectNode::Ptr &oldNode,
                                                 const ZUVProjectNode &newNode, bool localChanges, bool changeValues);
    void cutFocusNodes() {}
    // The selected nodes (or the focus node) as a "requestPaste" document on
    // the general pasteboard; in live playout mode without their start and
    // stop-frame times.
    void copyFocusNodes();
    // Sends the pasteboard's nodes into the focus node after the last selected
    // node of the inspected track, or at its end; dropped when that place is
    // already at or before the playout time.
    void pasteFocusNodes();
    static constexpr const char *kPasteboardType = "ZUVProjectNodesPasteboardType";
    // Writes the node's XML document to the file (replacing it safely).
    bool saveNode(const ZUVProjectNode &node, const std::string &path) const;

    // ---- times, selection and playing contexts ---------------------------------------------------------
    void setScheduleTime(const ZUVProjectTimecode &time, bool byUserAction);
    void scheduleTimeChanged(bool byUserAction, bool dayChanged);
    void playoutTimeChanged();
    // The application's frame timer: while live, the playout time runs on by one frame.
    void tick();
    // The day node for the date; when missing and asked to, its schedule is requested.
    using ZUVProject::dayNodeForDate;
    ZUVProjectNode::Ptr dayNodeForDate(const ZUVProjectTimecode &date, bool requestIfDoesNotExist);
    bool editingPast() const;
    ZUVProjectNode::Ptr today() const { return dayNodeForDate(*scheduleTime_); }
    // The later of the schedule and playout times.
    const ZUVProjectTimecode::Ptr &stateTime() const;
    void setFocusNode(const ZUVProjectNode::Ptr &node);
    void setInspectedNodes(const NodeList &nodes);
    void addInspectedNode(const ZUVProjectNode::Ptr &node);
    void removeInspectedNode(const ZUVProjectNode::Ptr &node);
    bool isInspectedNode(const ZUVProjectNode::Ptr &node) const;
    // Toggles the node in a selection that holds the focus; else selects it alone.
    void multiSelectNode(const ZUVProjectNode::Ptr &node);
    // Adds every node from the last inspected one to this one, in schedule order.
    void rangeSelectNode(const ZUVProjectNode::Ptr &node);
    // Announces the nodes to select and moves the schedule time to the earliest playlist among them.
    void selectAndScheduleNodes(const NodeList &nodes);
    // After a reply replaced or inserted the subtree: contexts, focus and selection follow it.
    void updatedNode(const ZUVProjectNode::Ptr &node);
    // The node in the updated subtree with the node's uid, or none.
    static ZUVProjectNode::Ptr updatedNodeForNode(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &update);
    // The nodes' days, each once, in first-seen order.
    static NodeList uniqueDaysForNodes(const NodeList &nodes);
    // Adds the nodes that may be deleted now; true when one of them is already on air.
    bool filterDeletableNodesFrom(const NodeList &nodes, NodeList &deletable) const;
    void updatePlayingContextAtTime(const ZUVProjectTimecode &time);
    void updatePlayingContext() { updatePlayingContextAtTime(*scheduleTime_); }
    void updateRealtimePlayingContext();
    // Comma-separated track identifiers.
    void setTracksVisible(const std::string &identifiers, bool visible);
    void updateSyncPointNode(const ZUVProjectNode::Ptr &changed);
    static bool checkSyncPoint(const ZUVProjectNode &node);
    // Reads the movies of the plays again (live folders: their contents) and
    // brings the plays' format attributes up to date, locally or by request.
    void updateRealtimeMetadata(const NodeList &nodes, bool locally);
    // A growing file changed: in live playout mode the live plays of that file
    // ask for its new length and growing state.
    void updateFile(const std::string &path, const ZUVMovieAttributes &attributes);

    // ---- the channel connection ----------------------------------------------------------------------
    void networkClientIsReady(const ClientPtr &client) override;
    void networkClientReceivedString(const ClientPtr &client, const std::string &text) override;
    void networkClientReceivedHeartbeatAtTimecode(const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
                                                  const std::optional<std::string> &extendedInformation) override;

  private:
    // A text message, or an XML document once the format has arrived.
    void handleMessage(const std::string &text);
    void handleDocument(const zuv::XMLNode &document);
    void formatArrived(const std::string &format);
    void tracksArrived(const zuv::XMLNode &document);
    void blockTimeArrived(const std::string &time);
    void rerequestFrom(const std::string &time);
    void nodesArrived(const zuv::XMLNode &document);
    void insertArrived(const zuv::XMLNode &document);
    void updateArrived(const zuv::XMLNode &document);
    void attributeArrived(const zuv::XMLNode &document);
    void attributeRemoved(const zuv::XMLNode &document);
    void deleteArrived(const zuv::XMLNode &document);
    void nodePlaying(const zuv::XMLNode &document);
    void realTimeContainerArrived(const zuv::XMLNode &document);
    void splitArrived(const zuv::XMLNode &document, bool playlist);
    void placeholderReplaced(const zuv::XMLNode &document);
    void mergeArrived(const zuv::XMLNode &document);
    void writeDocument(const zuv::XMLNode &root);
    void writeText(const std::string &text);
    bool hasFlag(uint32_t bit) const { return (flags() & bit) != 0; }
    void setFlag(uint32_t bit, bool on) { setFlags(on ? flags() | bit : flags() & ~bit); }

    NodeList inspectedNodes_;
    std::string inspectedTrack_;
    std::string pendingSelect_;
    ZUVProjectTimecode::Ptr playoutTime_;
    ZUVProjectTimecode::Ptr scheduleTime_;
    ZUVProjectTimecode::Ptr syncPointLookahead_;
    mutable std::mutex syncPointMutex_;
    ZUVProjectNode::Ptr syncPointNode_; // under syncPointMutex_
    ZUVProjectNode::Ptr focusNode_;
    ZUVProjectNode::Ptr lastInspectedNode_;
    ZUVNetworkClient::Ptr netClient_;
    std::shared_ptr<ZUVThumbnailCache> thumbnails_;
    zuv::UserDefaults *defaults_ = nullptr;
    std::vector<ZUVProjectNodePlayingContext::Ptr> playingContext_;
    uint32_t videoTracks_ = 0, graphicTracks_ = 0, eventTracks_ = 0, audioTracks_ = 0;
    // The metadata notification reaches the client on the main thread through
    // this handle, which dies with the client.
    std::shared_ptr<ZUVProjectClient *> self_;
    uint64_t metadataObserver_ = 0;
};
