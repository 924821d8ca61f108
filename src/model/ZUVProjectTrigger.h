// ZUVProjectTrigger: one stop frame of a graphic play, placed under the play.
// "zuvStopFrameTime" holds first the stop frame's place in the media, then,
// once the play has laid its triggers out, the hold time at this stop frame.
#pragma once

#include "model/ZUVProjectNode.h"

class ZUV_EXPORT ZUVProjectTrigger : public ZUVProjectNode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectTrigger>;
    // Start today at 00:00:00:00, no duration, the stop frame time read-only.
    static Ptr triggerAtTimecode(const ZUVProjectTimecode &stopFrameTime);
    static Ptr create() { return triggerAtTimecode(ZUVProjectTimecode()); }
    ZUVProjectTrigger() : ZUVProjectNode(ZUVProjectNodeTypeTrigger) {}
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassTrigger; }

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectTrigger>(); }
};
