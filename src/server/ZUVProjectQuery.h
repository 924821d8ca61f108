// ZUVProjectQuery: what the engines must have for a time window of a channel's
// stored schedule. The playlists covering the window are collected in order,
// holes between them tiled with copies of the default gap playlist and looping
// playlists unrolled into copies; then each track gets the node XML of its
// clips in the window, cut at their playlist's end and marked for the engines'
// timing rules. Copies are made for every change: the schedule is only read
// (days are loaded on demand). Created, performed once and read on the channel thread.
#pragma once

#include "server/ZUVProjectServer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class ZUVProjectQueryDelegate {
  public:
    virtual ~ZUVProjectQueryDelegate() = default;
    virtual bool isTrackInfinite(const std::string &identifier) = 0;
};

class ZUV_EXPORT ZUVProjectQuery {
  public:
    ZUVProjectQuery(ZUVProjectServer::Ptr project, const ZUVProjectTimecode &from, const ZUVProjectTimecode &to,
                    ZUVProjectNode::Ptr defaultGap, uint32_t timeModel);

    void setDelegate(ZUVProjectQueryDelegate *delegate) { delegate_ = delegate; }
    ZUVProjectQueryDelegate *delegate() const { return delegate_; }
    // The track's selection is exactly these nodes.
    void setDirectNodes(std::vector<ZUVProjectNode::Ptr> nodes, const std::string &track);
    void setIncludeNext(bool flag) { includeNext_ = flag; }

    // Collects the playlists and builds the "playlist" document.
    const zuv::XMLNodePtr &performQuery();
    const zuv::XMLNodePtr &results() const { return results_; }
    const ZUVProjectTimecode &latestTimecodeInQuery() const { return queryLatest_; }
    size_t containerCount() const { return containers_.size(); }
    const std::vector<ZUVProjectNode::Ptr> &containers() const { return containers_; }
    size_t itemCountForTrack(const std::string &track) const { return nodesOnTrack(track).size(); }
    ZUVProjectNode::Ptr firstNodeOnTrack(const std::string &track) const;
    ZUVProjectNode::Ptr lastNodeOnTrack(const std::string &track) const;
    std::vector<ZUVProjectNode::Ptr> nodesOnTrack(const std::string &track) const;
    // Up to where the track's clips may play in the playlist: none for an
    // infinite track and for a playlist ending after the window.
    std::optional<ZUVProjectTimecode> queryEndTimecodeForTrack(const std::string &track,
                                                               const ZUVProjectNode &container) const;

  private:
    void collectContainers();
    std::optional<ZUVProjectTimecode> endBeforeGap(const ZUVProjectNode::Ptr &first, const ZUVProjectNode::Ptr &day);
    void addContainer(const ZUVProjectNode::Ptr &container, std::optional<ZUVProjectTimecode> &previousEnd);
    void fillGap(ZUVProjectTimecode from, const ZUVProjectTimecode &to, ZUVProjectTimecode start, bool clip);
    void queryTrack(const std::string &track, zuv::XMLNode &element);
    void queryLiveTrack(const std::string &track, zuv::XMLNode &element);

    ZUVProjectServer::Ptr project_;
    ZUVProjectTimecode queryFrom_, queryTo_, queryLatest_;
    ZUVProjectNode::Ptr defaultGap_;
    uint32_t timeModel_;
    bool includeNext_ = true;
    ZUVProjectQueryDelegate *delegate_ = nullptr;
    std::map<std::string, std::vector<ZUVProjectNode::Ptr>, std::less<>> directTrackNodes_;
    std::vector<ZUVProjectNode::Ptr> containers_;
    zuv::XMLNodePtr results_;
};
