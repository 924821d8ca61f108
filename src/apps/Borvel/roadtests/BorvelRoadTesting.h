// What the views' road tests share: waiting on the main run loop with Qt's
// events handled, a channel whose schedule is edited tomorrow, and a channel
// on the air that Borvel's preferences name.
#pragma once

#include "network/ChannelConnectBrowser.h"
#include "shell/CommonWindowController.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "network/ZUVConnectPanelChannel.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <functional>
#include <memory>

namespace borvelroad {

// Runs the main loop and Qt's events until done answers true or the seconds pass.
inline bool runUntil(const std::function<bool()> &done, double seconds = 60) {
    return zuv::demo::runMainUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        seconds);
}

// A channel of Dravik without engines, the playout client's schedule time
// tomorrow at 10:00 (ahead of any playout time) with tomorrow's day loaded, and
// a second client whose mirror shows what the channel stored.
class TomorrowRoad : public zuv::demo::test::ChannelRoadTest {
  protected:
    using TC = ZUVProjectTimecode;

    void SetUp() override {
        ChannelRoadTest::SetUp();
        if (IsSkipped()) return;
        const zuv::demo::ChannelSetup made = setup(zuv::demo::freeLoopbackPort());
        startChannel(made);
        if (HasFatalFailure()) return;
        mirror = std::make_unique<zuv::demo::ChannelClient>(made.port, made.userName);
        mirror->connect();
        ASSERT_TRUE(runUntil([&] { return mirror->ready(); }));
        tomorrow = *TC::calendarDate();
        tomorrow.addDays(1);
        ZUVProjectClient &client = project();
        client.setFlags(client.flags() & ~uint32_t(ZUVProjectClientFlagFollowPlayout));
        client.setScheduleTime(*at("10:00:00:00"), false);
        ASSERT_TRUE(runUntil([&] {
            return client.dayNodeForDate(tomorrow, true) && mirror->project()->dayNodeForDate(tomorrow, true);
        }));
    }
    void TearDown() override {
        mirror.reset();
        ChannelRoadTest::TearDown();
    }

    ZUVProjectClient &project() { return *client->project(); }
    TC::Ptr at(const char *time) const { return TC::timecodeCombiningDate(tomorrow, *TC::timecodeWithString(time)); }

    // The shared window controller reads the dropped files.
    class DropWindowController : public CommonWindowController {
      public:
        DropWindowController() : CommonWindowController(new QMainWindow) {}
    };
    DropWindowController windows;
    std::unique_ptr<zuv::demo::ChannelClient> mirror;
    TC tomorrow;
};

// A channel of Dravik and Cendro on the air on loopback.
class OnAirRoad : public zuv::demo::test::ChannelRoadTest {
  protected:
    // The engine (its card's pictures shown to the inspector, when given),
    // the channel (its setup adjusted first, when asked) and the air; a fatal
    // failure when one fails.
    zuv::demo::ChannelSetup startOnAir(const std::function<void(zuv::demo::ChannelSetup &)> &adjust = {},
                                       zuv::demo::FrameCounter::Inspector inspect = {}) {
        const uint16_t enginePort = zuv::demo::freeLoopbackPort();
        startEngine(engines[0], enginePort, roots.userRoot(), std::move(inspect));
        if (HasFatalFailure()) return {};
        zuv::demo::ChannelSetup made = setup(enginePort);
        if (adjust) adjust(made);
        startChannel(made);
        if (HasFatalFailure()) return made;
        waitForAir();
        return made;
    }
    // Borvel's preferences in the test's folder, naming the channel.
    std::unique_ptr<zuv::UserDefaults> preferencesNaming(const zuv::demo::ChannelSetup &made) {
        auto defaults = std::make_unique<zuv::UserDefaults>("Borvel", folder.file("Borvel.plist"));
        defaults->set(ChannelConnectBrowser::kFixChannelsKey,
                      zuv::Value(zuv::Value::Array{ZUVConnectPanelChannel::create("Road", "127.0.0.1", made.port, true)
                                                       ->dictionaryRepresentation()}));
        return defaults;
    }
};

} // namespace borvelroad
