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
    bool isAutoDuration() const;
    // The pass count ("zuvContainerLoop"; one when missing).
    uint32_t passes() const;

    // Duration times passes.
    ZUVProjectTimecode::Ptr absoluteDuration() const override;
    // The base's, then the same value to every track.
    bool setDuration(const ZUVProjectTimecode::Ptr &duration) override;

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
};
