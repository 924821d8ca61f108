// The main window joined to a recording channel on loopback, as the window
// tests on the virtual display start: the channel answers the format and one
// video track "v0"; and the window shown wide on the display.
#pragma once

#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "network/ZUVNetworkClient.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"

#include <QMainWindow>
#include <QWindow>
#include <gtest/gtest.h>

namespace astreltest {

inline void joinRecordingChannel(ManagerWindowController &window, devicestest::RecordingChannel &channel) {
    using zuv::webtest::waitFor;
    auto net = ZUVNetworkClient::clientWithName("Studio 1", "127.0.0.1", channel.port(), nullptr);
    // The test channel sends no heartbeats: a slow run must not lose the connection.
    net->setHeartbeatDisconnectTimeout(0);
    window.setNetClient(net);
    net->connect();
    ASSERT_TRUE(waitFor([&] { return channel.stream && channel.received.size() >= 6; }));
    channel.stream->writeString("retRequestFormat HD 1080i25");
    channel.stream->writeString("<retRequestTracks><track><identifier>v0</identifier><name>v0</name>"
                                "<visible>1</visible></track></retRequestTracks>");
    ASSERT_TRUE(waitFor([&] { return window.connectedChannel().has_value(); }));
}

// The joined window shown at the top left of the 1920 wide display, its
// content 1920 × 1000, the "On Air" pane shown: false when it never appears.
inline bool showWide(ManagerWindowController &window) {
    QMainWindow *main = window.window();
    if (window.liveDock()->status() == 1) window.toggleLive();
    main->move(0, 0);
    main->show();
    main->centralWidget()->setFixedSize(1920, 1000);
    main->adjustSize();
    return zuv::webtest::waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); });
}

} // namespace astreltest
