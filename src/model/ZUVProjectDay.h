// ZUVProjectDay: one calendar day of a show; its children are the day's
// playlists. A day starts at 00:00:00:00 of its date and has no duration.
#pragma once

#include "model/ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectDay : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectDay>;
    // A day for the date of the timecode.
    static Ptr dayForDate(const ZUVProjectTimecode &date);
    static Ptr create() { return dayForDate(*ZUVProjectTimecode::calendarDate()); }
    ZUVProjectDay() : ZUVProjectNode(ZUVProjectNodeTypeDay) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassDay; }

    // Changed since the channel server's store last saved it (not stored, not copied).
    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    using ZUVProjectNode::setDirty;

    using ZUVProjectNode::insertChildNode;
    // A playlist that would start inside the one before it is taken out again
    // (none); one that would run into the next is cut to the gap and one pass.
    ZUVProjectNode::Ptr insertChildNode(ZUVProjectNode::Ptr node, const ZUVProjectNode::Ptr &before,
                                        bool setStartTime) override;
    // Chained playlists follow through their start requests, into the next day too.
    void adjustChainedChildrenStartingWith(const ZUVProjectNode::Ptr &child) override;
    // The next (previous) sibling day, else the project's day one date later (earlier).
    ZUVProjectNode::Ptr absoluteNextNode() const override;
    ZUVProjectNode::Ptr absolutePreviousNode() const override;
    // The time asked for when no playlist covers it, else none.
    ZUVProjectTimecode::Ptr childInsertionTimecodeAtTime(const ZUVProjectTimecode &t,
                                                        const ZUVProjectTimecode &duration) const override;
    // Trims the earlier playlist that runs into this day's first one; that playlist, or none.
    ZUVProjectNode::Ptr validateOverlap();

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectDay>(); }
    void markDirty() override { dirty_ = true; }

  private:
    ZUVProjectNode::Ptr neighbourDay(bool next) const;
    bool dirty_ = false;
};
