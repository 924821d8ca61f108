#include "apps/Dravik/AutomatorEngineDiagnosticsView.h"

void AutomatorEngineStreamDiagnosticsView::addSample(uint32_t bytes) {
    uint64_t previous;
    {
        std::lock_guard guard(lock_);
        previous = previousSample_;
        previousSample_ = bytes;
    }
    // A count that went back (a restarted output) gives the wrapped difference's low 32 bits, as the engine's.
    ZUVDiagnosticsView::addSample(uint32_t((int64_t(bytes) - int64_t(previous)) >> 10));
}
