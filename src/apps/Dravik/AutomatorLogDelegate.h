// The channel server's delegate in a headless Dravik: every event the server
// relays becomes a line of the log, where the window would show it. It also
// keeps the window's rule for the engines' diagnostics: a channel whose
// clients ask for them ("enableDiagnostics") has its primary engine send its
// diagnostics and proxy pictures (quality "previewJPEGQuality", every
// "previewSpeed"-th frame), every other engine is told to stop.
#pragma once

#include "server/ZUVAutomator.h"

class AutomatorLogDelegate : public ZUVAutomatorDelegate {
  public:
    void automatorAddedChannel(ZUVAutomator &, const Channel &channel) override;
    void automatorRemovedChannel(ZUVAutomator &, const Channel &channel) override;
    void automatorChannelEngineStatusChanged(ZUVAutomator &, const Channel &channel, const Engine &) override;
    void automatorChannelEngineReceivedBinaryData(ZUVAutomator &, const Channel &channel, const Engine &,
                                                  const std::vector<uint8_t> &data, const std::string &contentType) override;
    void automatorChannelEnginePlayingOnTrack(ZUVAutomator &, const Channel &channel, const Engine &,
                                              const std::optional<std::string> &clip, const std::string &track) override;
    void automatorChannelModeChanged(ZUVAutomator &, const Channel &channel) override;
    void automatorChannelUserConnected(ZUVAutomator &, const Channel &channel, const User &user) override;
    void automatorChannelUserDisconnected(ZUVAutomator &, const Channel &channel, const User &user) override;
    void automatorChannelClientConnected(ZUVAutomator &, const Channel &channel, const Client &) override;
    void automatorChannelClientDisconnected(ZUVAutomator &, const Channel &channel, const Client &) override;
    void automatorChannelTimecodeChanged(ZUVAutomator &, const Channel &) override {} // every frame: too often to log
    void automatorChannelWorkflowLoaded(ZUVAutomator &, const Channel &channel, const Workflow &) override;
    void automatorChannelWorkflowDidChangeRunningState(ZUVAutomator &, const Channel &channel, const Workflow &) override;
    void automatorChannelWorkflowCommunicationChanged(ZUVAutomator &, const Channel &channel) override;
    void automatorChannelWorkflowOmWorkflowOmPortDidChange(ZUVAutomator &, const Channel &channel, const Workflow &,
                                                           const std::shared_ptr<ZUVNKWorkflow> &,
                                                           const std::shared_ptr<ZUVNKWorkflowPort> &) override;
    void automatorChannelWorkflowRemoved(ZUVAutomator &, const Channel &channel, const Workflow &) override;
    void automatorChannelClientDiagnosticsStateChanged(ZUVAutomator &, const Channel &channel, const Client &) override;

    // The diagnostics rule for every channel of the server (main thread); the
    // channel window's selected channel (optional) always gets them.
    static void updateChannelDiagnostics(ZUVAutomator &automator, const ZUVAutomatorChannel *selected = nullptr);
};
