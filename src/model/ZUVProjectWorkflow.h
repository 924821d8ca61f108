// ZUVProjectWorkflow: a play whose content is a workflow project run by a
// workflow daemon; stored exactly like a play.
#pragma once

#include "ZUVProjectPlay.h"

class ZUV_EXPORT ZUVProjectWorkflow : public ZUVProjectPlay {
  public:
    using Ptr = std::shared_ptr<ZUVProjectWorkflow>;
    static Ptr create();
    ZUVProjectWorkflow() = default;
    ZUVProjectNodeClassType classType() const override { return ZUVProjectNodeClassWorkflow; }

  protected:
    ZUVProjectNode::Ptr makeEmptyCopy() const override { return std::make_shared<ZUVProjectWorkflow>(); }
};
