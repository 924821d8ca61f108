// The summary's timing graphs: the diagnostics view with its line on the
// left, and the streaming view, whose samples are running byte counts turned
// into the KiB written since the previous count.
#pragma once

#include "views/ZUVDiagnosticsView.h"

class AutomatorEngineDiagnosticsView : public ZUVDiagnosticsView {
    Q_OBJECT
  public:
    using ZUVDiagnosticsView::ZUVDiagnosticsView;
    Qt::Alignment textAlignment() const override { return Qt::AlignLeft; }
};

class AutomatorEngineStreamDiagnosticsView : public AutomatorEngineDiagnosticsView {
    Q_OBJECT
  public:
    using AutomatorEngineDiagnosticsView::AutomatorEngineDiagnosticsView;
    // The running 32-bit byte count; the graph gets the increase in KiB (rounded down).
    void addSample(uint32_t bytes);
};
