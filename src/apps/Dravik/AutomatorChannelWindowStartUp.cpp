// The channel window's start-up sequence: a first channel asked for, channels given a
// format of this system, engines given a host, and the question before an infinite live
// source goes on air; then every channel started.
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowClients.h"
#include "apps/Dravik/AutomatorChannelWindowFormat.h"
#include "apps/Dravik/AutomatorChannelWindowNewChannel.h"

#include "server/ZUVAutomatorEngine.h"

namespace {

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

AutomatorChannelWindowStartUp::AutomatorChannelWindowStartUp(AutomatorChannelWindowController &window)
    : window_(window) {}

void AutomatorChannelWindowStartUp::checkUpdates() {
    if (window_.automator().channels().empty()) return window_.newChannelSheet().addChannel();
    if (updateChannels() || updateClients() || checkActiveInfiniteLive()) return;
    for (const ZUVAutomator::Channel &channel : window_.automator().channels())
        window_.startChannel(channel);
}

bool AutomatorChannelWindowStartUp::updateChannels() {
    for (const ZUVAutomator::Channel &channel : window_.automator().channels()) {
        if (!channel || !channel->requiresFormat()) continue;
        channel->setRequiresFormat(false);
        window_.formatSheets().beginFormatUpdate(channel);
        return true;
    }
    return false;
}

bool AutomatorChannelWindowStartUp::updateClients() {
    for (const ZUVAutomator::Channel &channel : window_.automator().channels())
        for (const ZUVAutomatorEngine::Ptr &engine :
             channel ? channel->engines() : std::vector<ZUVAutomatorEngine::Ptr>())
            // Each engine is asked once per run, so that cancelling its sheet lets the start-up go on.
            if (engine && engine->hostName().empty() && askedForHost_.insert(engine->uid()).second) {
                window_.clientsTab().configureClient(engine);
                return true;
            }
    return false;
}

bool AutomatorChannelWindowStartUp::checkActiveInfiniteLive() {
    for (const ZUVAutomator::Channel &channel : window_.automator().channels()) {
        if (!channel || channel->checkedInfiniteLive()) continue;
        window_.showAlertSheet(
            "Active infinite live input", "Continue", "End Now",
            QString("The channel \"%1\" has an active Infinite Live Input event on air.\n\nDo you wish to "
                    "continue this event, or end it now?")
                .arg(qs(channel->name())),
            1, [this, channel](int64_t code) { activeInfiniteLiveAlertDidEnd(code, channel); });
        return true;
    }
    return false;
}

void AutomatorChannelWindowStartUp::activeInfiniteLiveAlertDidEnd(int64_t returnCode,
                                                                  const ZUVAutomator::Channel &channel) {
    if (returnCode == 0) channel->endActiveInfiniteLive();
    checkUpdates();
}
