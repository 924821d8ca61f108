// A delegate of the channel server that answers every event with nothing;
// tests override what they watch.
#pragma once

#include "server/ZUVAutomator.h"

namespace servertest {

// Every handler has an empty body, so a test derives from this class and overrides just the events
// it watches, while the rest pass without effect. Each is marked override, so a signature that
// changes in the base interface stops the build here instead of leaving a handler that is no
// longer called.
class NullAutomatorDelegate : public ZUVAutomatorDelegate {
  public:
    void automatorAddedChannel(ZUVAutomator &, const Channel &) override {}
    void automatorRemovedChannel(ZUVAutomator &, const Channel &) override {}
    void automatorChannelEngineStatusChanged(ZUVAutomator &, const Channel &, const Engine &) override {}
    void automatorChannelEngineReceivedBinaryData(ZUVAutomator &, const Channel &, const Engine &,
                                                  const std::vector<uint8_t> &, const std::string &) override {}
    // The first string may be absent, so an override has to test the optional before reading it;
    // the second is always present.
    void automatorChannelEnginePlayingOnTrack(ZUVAutomator &, const Channel &, const Engine &,
                                              const std::optional<std::string> &, const std::string &) override {}
    void automatorChannelModeChanged(ZUVAutomator &, const Channel &) override {}
    void automatorChannelUserConnected(ZUVAutomator &, const Channel &, const User &) override {}
    void automatorChannelUserDisconnected(ZUVAutomator &, const Channel &, const User &) override {}
    void automatorChannelClientConnected(ZUVAutomator &, const Channel &, const Client &) override {}
    void automatorChannelClientDisconnected(ZUVAutomator &, const Channel &, const Client &) override {}
    void automatorChannelTimecodeChanged(ZUVAutomator &, const Channel &) override {}
    void automatorChannelWorkflowLoaded(ZUVAutomator &, const Channel &, const Workflow &) override {}
    void automatorChannelWorkflowDidChangeRunningState(ZUVAutomator &, const Channel &, const Workflow &) override {}
    void automatorChannelWorkflowCommunicationChanged(ZUVAutomator &, const Channel &) override {}
    // The shared pointers arrive by const reference. An override that keeps one of these objects
    // after the call has to copy the pointer, which then shares ownership.
    void automatorChannelWorkflowOmWorkflowOmPortDidChange(ZUVAutomator &, const Channel &, const Workflow &,
                                                           const std::shared_ptr<ZUVNKWorkflow> &,
                                                           const std::shared_ptr<ZUVNKWorkflowPort> &) override {}
    void automatorChannelWorkflowRemoved(ZUVAutomator &, const Channel &, const Workflow &) override {}
    void automatorChannelClientDiagnosticsStateChanged(ZUVAutomator &, const Channel &, const Client &) override {}
};

} // namespace servertest
