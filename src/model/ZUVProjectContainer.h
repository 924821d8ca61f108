// ZUVProjectContainer: a playlist of a day; its children are its tracks. A
// playlist is timed (its own start) or chained (it starts where the one before
// ends); its duration may follow its video clips, and it may loop.
#pragma once

#include "model/ZUVProjectNode.h"

#include <optional>
#include <string>

class FCPXML;
class ZUVProject;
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

    // ---- merge, split and import -------------------------------------------------------------
    // The checks answer false with the operator's message when they refuse.
    bool canMergeAtNode(const ZUVProjectNode::Ptr &clip, std::string *errorMessage) const;
    // A graphic clip on air across the clip's start (action "merge" or "split") refuses.
    bool checkGraphicConflictAtNode(const ZUVProjectNode::Ptr &clip, const std::string &action,
                                    std::string *errorMessage) const;
    // Copies the other playlist's clips in, before the clip of the id (graphics
    // and events from there on move later by the other's duration), else behind
    // the last clip of "v0". The copies made on the track of insertedTrack are
    // collected in inserted.
    void mergeContainer(const ZUVProjectContainer &other, const std::optional<std::string> &insertBefore,
                        std::vector<ZUVProjectNode::Ptr> *inserted, const std::optional<std::string> &insertedTrack);
    bool canSplitAtNode(const ZUVProjectNode::Ptr &clip, const ZUVProjectTimecode *insertDuration,
                        std::string *errorMessage) const;
    // The clip and everything after it go to a new chained playlist " (Split)"
    // with new ids, placed right after this one; answers it.
    Ptr splitAtNode(const ZUVProjectNode::Ptr &clip);
    // A playlist starting now from the first sequence of a Final Cut Pro 7 or X
    // document, not inserted anywhere; none (and a log line) when the document
    // cannot be read. Plays carry in = first frame, out = last frame and their
    // frame count as duration.
    static Ptr containerWithFCPXML(const std::string &path, const std::optional<zuv::Color> &color,
                                   const ZUVProject &project);
    // The same from an edit already read.
    static Ptr containerWithFCPXML(const FCPXML &edit, const std::optional<zuv::Color> &color,
                                   const ZUVProject &project);

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectContainer>(); }
    // A chained follower becomes timed; an auto-duration predecessor derives its duration again.
    void removeFromSchedule() override;

  private:
    std::shared_ptr<ZUVProjectContainer> previousPlaylist() const;
    std::shared_ptr<ZUVProjectContainer> nextPlaylist() const;
};
