// ZUVAutomatorWatchFolderBatch: the playlists one watch-folder scan (or one
// history replay) placed in the stored schedule: those added, those that
// replaced others, and whether any of them lies in the look-ahead range the
// engines already hold.
#pragma once

#include "model/ZUVProjectNode.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <vector>

class ZUV_EXPORT ZUVAutomatorWatchFolderBatch {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorWatchFolderBatch>;
    static Ptr create(ZUVProjectTimecode from, ZUVProjectTimecode to);

    const ZUVProjectTimecode &from() const { return from_; }
    void setFrom(const ZUVProjectTimecode &from) { from_ = from; }
    const ZUVProjectTimecode &to() const { return to_; }
    void setTo(const ZUVProjectTimecode &to) { to_ = to; }
    std::vector<ZUVProjectNode::Ptr> &added() { return added_; }
    std::vector<ZUVProjectNode::Ptr> &updated() { return updated_; }
    bool requestUpdate() const { return requestUpdate_; }
    void setRequestUpdate(bool flag) { requestUpdate_ = flag; }

    // Sets requestUpdate when the node ends at or after from and starts before to; it then stays set.
    void checkUpdateForNode(const ZUVProjectNode &node);

  private:
    ZUVProjectTimecode from_, to_;
    std::vector<ZUVProjectNode::Ptr> added_, updated_;
    bool requestUpdate_ = false;
};
