// CendroDiagnosticsView: the engine's timing view. Its field selects what it
// measures per output frame: 0 the decode stage, 1 the render stage, 2 the
// compression, 3 the output (milliseconds each), 4 the KiB streamed since the
// previous frame.
#pragma once

#include "views/ZUVDiagnosticsView.h"
#include "platform/base/ZUVXMLDocument.h"

class ZUVFrame;

class CendroDiagnosticsView : public ZUVDiagnosticsView {
    Q_OBJECT
  public:
    enum Field : uint32_t { Quicktime = 0, Render = 1, Compress = 2, Output = 3, StreamSize = 4 };

    explicit CendroDiagnosticsView(QWidget *parent = nullptr);

    uint32_t field() const { return field_; }
    // Also sets the field's title.
    void setField(uint32_t field);
    // Output thread: the frame's sample of the field.
    void onOutputFrame(ZUVFrame &frame);
    // The field's element with "maximumTime", "totalTime" and "totalSamples"; null for the stream size.
    zuv::XMLNodePtr encodeToXML() const;

  private:
    uint32_t field_ = Quicktime;
};
