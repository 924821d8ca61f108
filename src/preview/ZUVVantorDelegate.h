// ZUVVantorDelegate: what an output engine asks of its application, and
// ZUVOutputFrameSource, an engine in this process whose output frames a view
// takes by becoming its delegate. They live beside the frame and the script
// graphic they hand over, so a program that is only handed an engine (the
// operator client's live view) needs neither the engine's headers nor its
// library.
#pragma once

#include "preview/ZUVFrame.h"
#include "preview/ZUVScriptGraphic.h"

#include <cstdint>
#include <string>

// What the engine asks of its application.
class ZUVVantorDelegate {
  public:
    virtual ~ZUVVantorDelegate() = default;
    // Quit ("quit") or quit to be started again ("restart", restart rules).
    virtual void requestTerminateWithRestart(bool restart) = 0;
    virtual void onOptionsChanged() {}
    virtual void onChannelNameChanged(const std::string &) {}
    virtual void onMasterTimecodeOffsetChanged(int32_t) {}
    // "Play", "Pause" or "Stop".
    virtual void onRenderModeChanged(const std::string &) {}
    // Around the output of each frame (before: YES, after: NO).
    virtual void onOutputFrame(ZUVFrame *, bool) {}
    virtual void onStreamingOutputStarted() {}
    // A script graphic of the engine failed to compile or run: the graphic
    // answers errorDescription, errorLineNumber and errorFilename. Any thread.
    virtual void logScriptError(const ZUVScriptGraphic &) {}
};

// The engine as its delegate sees it: one delegate at a time, nil for none.
class ZUVOutputFrameSource {
  public:
    virtual ~ZUVOutputFrameSource() = default;
    virtual ZUVVantorDelegate *delegate() const = 0;
    virtual void setDelegate(ZUVVantorDelegate *delegate) = 0;
};
