// ZUVProjectNodePlayingContext: follows one output track while the schedule
// plays: the node on air (or the one coming), the time elapsed and remaining
// (or the wait before it), whether it has overrun, and the node that follows.
// Its owner drives it from the playout clock; changes go on the event bus.
// Used from the model's thread only.
#pragma once

#include "platform/base/ZUVColor.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "model/ZUVProjectNode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <memory>
#include <optional>
#include <string>

struct ZUVThumbnail;

class ZUVProject;

class ZUV_EXPORT ZUVProjectNodePlayingContext {
  public:
    using Ptr = std::shared_ptr<ZUVProjectNodePlayingContext>;
    using TC = ZUVProjectTimecode;

    // Both times zero, everything else empty.
    ZUVProjectNodePlayingContext();
    ZUVProjectNodePlayingContext(const std::string &trackIdentifier, std::string name,
                                 std::optional<std::string> infiniteGraphic, bool visible,
                                 std::optional<zuv::Color> autoHideColour, ZUVProject *project);
    ~ZUVProjectNodePlayingContext();
    ZUVProjectNodePlayingContext(const ZUVProjectNodePlayingContext &) = delete;
    ZUVProjectNodePlayingContext &operator=(const ZUVProjectNodePlayingContext &) = delete;

    // From the single children "identifier", "name", "infiniteGraphic",
    // "visible" and "autoHideColour" of a track description.
    static Ptr nodePlayingContextWithXML(const zuv::XMLNode &element, ZUVProject *project);
    // The pseudo-track "c" that follows the playlists themselves.
    static Ptr nodePlayingContextForContainersWithProject(ZUVProject *project);

    // ---- playing ------------------------------------------------------------------------------
    void setNode(const ZUVProjectNode::Ptr &node, const TC &now);
    void updateWithParentNode(const ZUVProjectNode::Ptr &parent, const TC &now);
    // One step of the playout clock.
    void updateAtCurrentTime(const TC &now);
    // A fresh copy of the current node (same id) replaces it.
    void updatedNode(const ZUVProjectNode::Ptr &node);
    // The current node once it has started; none before.
    ZUVProjectNode::Ptr node() const;
    // Replaces the node without event or time update.
    void setNode(ZUVProjectNode::Ptr node) { node_ = std::move(node); }
    ZUVProjectNode::Ptr nextNode();
    ZUVProjectNode::Ptr internalNextNode() const;
    const ZUVProjectNode::Ptr &lastNextNode() const { return lastNextNode_; }
    // The name of node / nextNode; without one "Gap" on video tracks and the pseudo-track, else empty.
    std::string nodeName() const;
    std::string nextNodeName();
    // "+ " while over, else "- ", then the remaining time.
    std::string remainingTimeText() const;

    // ---- identity ------------------------------------------------------------------------------
    const std::string &trackIdentifier() const { return trackIdentifier_; }
    // Keeps the identifier and derives the short label ("v0" "V", "g3" "4", "e" "EV", "a" "A", "c" "PL").
    void setTrackIdentifier(const std::string &identifier);
    const std::string &readableIdentifier() const { return readableIdentifier_; }

    // ---- plain accessors -----------------------------------------------------------------------
    ZUVProject *project() const { return project_; }
    void setProject(ZUVProject *project) { project_ = project; }
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    bool infinite() const { return infinite_; }
    void setInfinite(bool infinite) { infinite_ = infinite; }
    bool locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isOver() const { return isOver_; }
    void setIsOver(bool over) { isOver_ = over; }
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    int32_t status() const { return status_; }
    void setStatus(int32_t status) { status_ = status; }
    const std::string &name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::optional<std::string> &infiniteGraphic() const { return infiniteGraphic_; }
    void setInfiniteGraphic(std::optional<std::string> name) { infiniteGraphic_ = std::move(name); }
    const TC::Ptr &pausedTime() const { return pausedTime_; }
    void setPausedTime(TC::Ptr time) { pausedTime_ = std::move(time); }
    const std::optional<zuv::Color> &autoHideInfiniteGraphicColour() const { return autoHideColour_; }
    void setAutoHideInfiniteGraphicColour(std::optional<zuv::Color> colour) { autoHideColour_ = std::move(colour); }
    // The node's picture from the thumbnail cache, held while set.
    const std::shared_ptr<const ZUVThumbnail> &thumbnail() const { return thumbnail_; }
    void setThumbnail(std::shared_ptr<const ZUVThumbnail> thumbnail) { thumbnail_ = std::move(thumbnail); }
    // Durations; the objects change in place.
    const TC::Ptr &elapsedTime() const { return elapsedTime_; }
    const TC::Ptr &remainingTime() const { return remainingTime_; }
    const TC::Ptr &loopUntil() const { return loopUntil_; }
    const TC::Ptr &loopNext() const { return loopNext_; }

    // Bit 0 of flags: the current node has started.
    static constexpr uint32_t kStarted = 0x1;

  private:
    bool isVideoOrPlaylistTrack() const;
    bool isPseudoTrack() const { return trackIdentifier_ == "c"; }
    void setOver(bool over);

    ZUVProject *project_ = nullptr;
    bool infinite_ = false;
    bool locked_ = false;
    bool hidden_ = false;
    bool isOver_ = false;
    bool visible_ = false;
    std::string name_;
    std::string trackIdentifier_;
    std::string readableIdentifier_;
    std::optional<std::string> infiniteGraphic_;
    uint32_t flags_ = 0;
    ZUVProjectNode::Ptr node_;
    ZUVProjectNode::Ptr lastNextNode_;
    TC::Ptr elapsedTime_;
    TC::Ptr remainingTime_;
    TC::Ptr loopUntil_;
    TC::Ptr loopNext_;
    TC::Ptr pausedTime_;
    std::optional<zuv::Color> autoHideColour_;
    int32_t status_ = 0;
    std::shared_ptr<const ZUVThumbnail> thumbnail_;
};
