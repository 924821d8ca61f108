// ZUVProjectContainer: a playlist of a day; its children are its tracks. A
// playlist is timed (its own start) or chained (it starts where the one before
// ends); its duration may follow its video clips, and it may loop.
#pragma once

#include "ZUVProjectNode.h"

class ZUVProjectTrack;

class ZUV_EXPORT ZUVProjectContainer : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectContainer>;
    // A playlist starting today at 00:00:00:00 with a zero duration.
    static Ptr create();
    static Ptr container() { return create(); }
    ZUVProjectContainer() : ZUVProjectNode(ZUVProjectNodeTypeContainer) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassContainer; }

    std::shared_ptr<ZUVProjectTrack> trackWithIdentifier(std::string_view identifier) const;
    // Adds the missing tracks, each after the track of the identifier before it;
    // with an "e0" track, event scripts move there from the graphic tracks.
    void addTracksWithIdentifiers(const std::vector<std::string> &identifiers);
    // Sets or clears the lock (flag 0x400) here and below.
    void setLocked(bool locked);
    bool isAutoDuration() const;
    // The pass count ("zuvContainerLoop"; one when missing).
    uint32_t passes() const;

    // Duration times passes.
    ZUVProjectTimecode::Ptr absoluteDuration() const override;
    // The base's, then the same value to every track.
    bool setDuration(const ZUVProjectTimecode::Ptr &duration) override;
    // The base's; a start on another date moves the playlist to that date's day.
    void setStartTime(const ZUVProjectTimecode::Ptr &start) override;
    // The playlists of all days form one sequence in time.
    ZUVProjectNode::Ptr absoluteNextNode() const override;
    ZUVProjectNode::Ptr absolutePreviousNode() const override;

    // The free time before the next timed playlist; none when none follows.
    ZUVProjectTimecode::Ptr nextAvailableGap() const;
    bool canMoveEndTimeBy(const ZUVProjectTimecode &amount) const;
    // The difference between the nominal end and the end of the clips on "v0"
    // (under: the clips end earlier, or there are none); none when they agree.
    ZUVProjectTimecode::Ptr gapIsUnder(bool *under) const;

    // ---- requests --------------------------------------------------------------------------
    bool isLockedForAttribute(const ZUVProjectAttribute &attribute) const override;
    bool requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value) override;
    bool requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value) override;
    bool requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value) override;
    bool requestSetAttributeWithAttribute(const ZUVProjectAttribute::Ptr &attribute,
                                          const ZUVProjectAttribute &source) override;
    // A copy of this playlist arriving from the server: with "refresh" the
    // durations are reconciled; the copy takes this start and pushes the next playlist back.
    void prepareStartTimeFromNode(const ZUVProjectNode::Ptr &incoming, const std::string *action);

    // Derives the duration from the end of the track's last clip (capped at a
    // following timed playlist) through the duration request.
    void autoSetDurationFromTrack(const std::shared_ptr<ZUVProjectTrack> &track);
    void autoSetDuration();
    // Whether a clip of infinite length sits on "v0"; forces auto duration and
    // one pass while one does. False, and nothing done, without auto duration.
    bool checkInfinteDuration();
    // On the graphic and event tracks: clips at or after t move later by the amount ...
    void insertTime(const ZUVProjectTimecode &amount, const ZUVProjectTimecode &t);
    // ... and clips starting in [t, t + amount) go, those after move earlier.
    void deleteTime(const ZUVProjectTimecode &amount, const ZUVProjectTimecode &t);

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectContainer>(); }
    // A chained follower becomes timed; an auto-duration predecessor derives its duration again.
    void removeFromSchedule() override;

  private:
    std::shared_ptr<ZUVProjectContainer> previousPlaylist() const;
    std::shared_ptr<ZUVProjectContainer> nextPlaylist() const;
};
