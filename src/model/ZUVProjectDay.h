// ZUVProjectDay: one calendar day of a show; its children are the day's playlists.
#pragma once

#include "ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectDay : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectDay>;
    static Ptr create();
    ZUVProjectDay() : ZUVProjectNode(ZUVProjectNodeTypeDay) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassDay; }

    // Changed since the channel server's store last saved it (not stored, not copied).
    bool dirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    using ZUVProjectNode::setDirty;

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectDay>(); }
    void markDirty() override { dirty_ = true; }

  private:
    bool dirty_ = false;
};
