/*
 * Turns the server's events into log lines and keeps the engines' diagnostics in step with the
 * clients that are connected. The callbacks write through logEvent; those for an engine's status
 * and for a client's arrival, departure or diagnostics change also queue updateChannelDiagnostics
 * on the main run loop. That pass reads the settings and all the channels afresh, so the event
 * hands it nothing but the server. A loaded workflow that asks to be configured first is started
 * from its callback.
 */
#include "apps/Dravik/AutomatorLogDelegate.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>

namespace {

// A null channel is logged as "?", and the space before the detail is left out when the detail is
// empty. A channel named "A" with event "mode" and detail "2" gives "Channel A: mode 2".
void logEvent(const ZUVAutomatorDelegate::Channel &channel, const char *event, const std::string &detail = "") {
    ZUVCSLog("Channel %s: %s%s%s", channel ? channel->name().c_str() : "?", event, detail.empty() ? "" : " ", detail.c_str());
}

// The delegate is told on the channels' threads: the rule runs on the main thread.
void scheduleDiagnosticsUpdate(ZUVAutomator &automator) {
    // The server is captured by reference, so it must still exist when the main run loop gets to
    // the queued call. No selected channel is passed, which leaves the client count as the sole
    // reason to enable diagnostics.
    zuv::RunLoop::main()->performAsync([&automator] { AutomatorLogDelegate::updateChannelDiagnostics(automator); });
}

} // namespace

// The selected channel is compared by address and never dereferenced; null matches no channel,
// because null entries are skipped first. Both branches are applied on each pass without asking
// for the previous state, so a changed quality or speed reaches channels that were enabled before.
void AutomatorLogDelegate::updateChannelDiagnostics(ZUVAutomator &automator, const ZUVAutomatorChannel *selected) {
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // Clamped as a signed 64-bit number before narrowing: a stored -5 becomes 0 and 250 becomes
    // 100. Narrowed first, -5 would turn into 4294967291 and end up as 100.
    const auto quality = uint32_t(std::clamp<int64_t>(defaults.integer("previewJPEGQuality", 75), 0, 100));
    // The upper bound keeps large settings from wrapping in the cast: 5000000000 becomes
    // 2147483647, where the cast alone would give 705032704. An absent setting counts as 1, and 0
    // is passed on as it is.
    const auto speed = uint32_t(std::clamp<int64_t>(defaults.integer("previewSpeed", 1), 0, INT32_MAX));
    for (const ZUVAutomator::Channel &channel : automator.channels()) {
        if (!channel) continue;
        if (channel.get() == selected || channel->connectedClients() > 0)
            channel->enableDiagnosticsWithQuality(quality, speed);
        else
            channel->disableDiagnostics();
    }
}

void AutomatorLogDelegate::automatorAddedChannel(ZUVAutomator &, const Channel &channel) { logEvent(channel, "added"); }
void AutomatorLogDelegate::automatorRemovedChannel(ZUVAutomator &, const Channel &channel) { logEvent(channel, "removed"); }
void AutomatorLogDelegate::automatorChannelEngineStatusChanged(ZUVAutomator &automator, const Channel &channel,
                                                               const Engine &) {
    logEvent(channel, "engine status changed");
    scheduleDiagnosticsUpdate(automator); // the primary engine may be another now
}
void AutomatorLogDelegate::automatorChannelEngineReceivedBinaryData(ZUVAutomator &, const Channel &channel, const Engine &,
                                                                    const std::vector<uint8_t> &data,
                                                                    const std::string &contentType) {
    // The diagnostics and proxy pictures come several times a frame while a
    // client wants them: too often to log.
    if (contentType == "configuration") logEvent(channel, "engine sent", std::to_string(data.size()) + " bytes of " + contentType);
}
// A track without a clip is logged as a gap: track "V1" gives "track V1 playing gap". A clip that
// is present but has an empty name is not a gap and leaves the end of the line blank.
void AutomatorLogDelegate::automatorChannelEnginePlayingOnTrack(ZUVAutomator &, const Channel &channel, const Engine &,
                                                                const std::optional<std::string> &clip,
                                                                const std::string &track) {
    logEvent(channel, "track", track + " playing " + clip.value_or("gap"));
}
void AutomatorLogDelegate::automatorChannelModeChanged(ZUVAutomator &, const Channel &channel) {
    logEvent(channel, "mode", std::to_string(channel->mode()));
}
// A null user still gets its line, just without a name.
void AutomatorLogDelegate::automatorChannelUserConnected(ZUVAutomator &, const Channel &channel, const User &user) {
    logEvent(channel, "user connected", user ? user->name() : "");
}
void AutomatorLogDelegate::automatorChannelUserDisconnected(ZUVAutomator &, const Channel &channel, const User &user) {
    logEvent(channel, "user disconnected", user ? user->name() : "");
}
void AutomatorLogDelegate::automatorChannelClientConnected(ZUVAutomator &automator, const Channel &channel,
                                                           const Client &) {
    logEvent(channel, "client connected");
    // The clients are counted when the queued pass runs, not here, so several connections in a row
    // end in the same state whatever the number of passes.
    scheduleDiagnosticsUpdate(automator);
}
void AutomatorLogDelegate::automatorChannelClientDisconnected(ZUVAutomator &automator, const Channel &channel,
                                                              const Client &) {
    logEvent(channel, "client disconnected");
    // Diagnostics stop for this channel if its client count has reached 0 by the time the pass
    // runs; with other clients left they are enabled again with the current settings.
    scheduleDiagnosticsUpdate(automator);
}
// Without a window nobody configures a workflow that asks for it: it starts
// with the values it has, as after an unchanged configuration.
void AutomatorLogDelegate::automatorChannelWorkflowLoaded(ZUVAutomator &, const Channel &channel, const Workflow &workflow) {
    logEvent(channel, "workflow loaded", workflow ? workflow->name() : "");
    if (workflow && workflow->configureOnStart()) {
        // Clears the one flag and keeps the others, before the start, so the workflow no longer
        // carries the request once it runs. If the flag were bit 4, flags of 5 would become 1.
        workflow->setFlags(workflow->flags() & ~uint32_t(ZUVAutomatorWorkflow::ConfigureOnStart));
        workflow->start();
    }
}
void AutomatorLogDelegate::automatorChannelWorkflowDidChangeRunningState(ZUVAutomator &, const Channel &channel,
                                                                         const Workflow &) {
    logEvent(channel, "workflow running state changed");
}
void AutomatorLogDelegate::automatorChannelWorkflowCommunicationChanged(ZUVAutomator &, const Channel &channel) {
    logEvent(channel, "workflow port", std::to_string(channel->workflowPort()));
}
void AutomatorLogDelegate::automatorChannelWorkflowOmWorkflowOmPortDidChange(ZUVAutomator &, const Channel &channel,
                                                                             const Workflow &,
                                                                             const std::shared_ptr<ZUVNKWorkflow> &,
                                                                             const std::shared_ptr<ZUVNKWorkflowPort> &) {
    logEvent(channel, "workflow port value changed");
}
void AutomatorLogDelegate::automatorChannelWorkflowRemoved(ZUVAutomator &, const Channel &channel, const Workflow &) {
    logEvent(channel, "workflow removed");
}
void AutomatorLogDelegate::automatorChannelClientDiagnosticsStateChanged(ZUVAutomator &automator, const Channel &channel,
                                                                         const Client &) {
    logEvent(channel, "client diagnostics changed");
    scheduleDiagnosticsUpdate(automator);
}
