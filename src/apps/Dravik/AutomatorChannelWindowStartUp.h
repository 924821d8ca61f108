// The channel window's start-up sequence: a first channel asked for, channels given a
// format of this system, engines given a host, and the question before an infinite live
// source goes on air; then every channel started.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>

#include <set>
#include <string>

class AutomatorChannelWindowStartUp : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowStartUp(AutomatorChannelWindowController &window);

    // ---- the start-up sequence ----
    void checkUpdates();
    bool updateChannels();
    bool updateClients();
    bool checkActiveInfiniteLive();
    void activeInfiniteLiveAlertDidEnd(int64_t returnCode, const ZUVAutomator::Channel &channel);

  private:
    AutomatorChannelWindowController &window_;
    // The engines without host whose sheet the start-up has opened.
    std::set<std::string> askedForHost_;
};
