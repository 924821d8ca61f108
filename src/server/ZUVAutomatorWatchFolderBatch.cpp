/*
 * Keeps a time range and a flag that turns true once a checked node falls in that range, after
 * which further nodes are skipped.
 */
#include "server/ZUVAutomatorWatchFolderBatch.h"

ZUVAutomatorWatchFolderBatch::Ptr ZUVAutomatorWatchFolderBatch::create(ZUVProjectTimecode from, ZUVProjectTimecode to) {
    auto batch = std::make_shared<ZUVAutomatorWatchFolderBatch>();
    batch->from_ = from;
    batch->to_ = to;
    return batch;
}

void ZUVAutomatorWatchFolderBatch::checkUpdateForNode(const ZUVProjectNode &node) {
    if (requestUpdate_) return;
    const ZUVProjectTimecode::Ptr start = node.startTime(), end = node.endTime();
    // The range includes its start but not its end: for 100 to 200, a node ending at 100 counts
    // and one starting at 200 does not.
    if (start && end) requestUpdate_ = end->ticks() >= from_.ticks() && start->ticks() < to_.ticks();
}
