// The Delete command against a channel server on loopback that records every
// message: a scheduled item is skipped on its track (when it plays) and
// dequeued, unscheduled items in locked containers are left alone. Back in
// Astrel, the show's script graphics that are not on air are loaded again.
#include "model/tests/ModelTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "apps/Astrel/testsupport/AstrelTesting.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "apps/Astrel/testsupport/JoinedChannel.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace modeltest;

namespace {

class DeleteCommand : public astreltest::WindowOnRecordingChannel {
  protected:
    DeleteCommand() {
        join({"v0", "g0", "g1", "g2"});
        live = ZUVProjectRTContainer::realTimeContainerWithContents();
        project()->setRealTimeContainer(live);
        folder = live->contentsContainer()->firstChildNode();
        consumed = channel.received.size();
    }

    ZUVProjectPlay::Ptr item(const std::string &name, bool playing,
                             ZUVProjectResourceType type = ZUVProjectResourceComposition) {
        auto play = clip(name, 10, type);
        play->removeAttributeForKey(zuvNodeStartKey);
        if (playing) play->setAttribute(A::timecodeAttribute(at("10:00:00:00"), 0), zuvNodeStartKey);
        folder->insertChildNode(play);
        return play;
    }
    // The roots of the documents and the plain messages received since the last
    // call, without the project client's own periodic warnings request and the workbench's mode.
    std::vector<std::string> sent() {
        // A marker of this call's own: an earlier call's is already the last message.
        const std::string marker = "marker " + std::to_string(++markers);
        net->writeString(marker);
        EXPECT_TRUE(zuv::test::runMainUntil([&] { return channel.received.back() == marker; }));
        std::vector<std::string> out;
        for (size_t i = consumed; i + 1 < channel.received.size(); ++i) {
            zuv::XMLNodePtr doc = zuv::parseXML(channel.received[i]);
            if (doc && doc->name() == "requestWarnings") continue;
            // The workbench keeps its list-or-grid mode on the playlist in focus.
            if (doc && doc->name() == "requestAttribute" &&
                channel.received[i].find(zuvNodeInterfaceMode) != std::string::npos)
                continue;
            out.push_back(doc ? "<" + doc->name() + "> " + doc->stringValue() : channel.received[i]);
        }
        consumed = channel.received.size();
        return out;
    }

    ZUVProjectRTContainer::Ptr live;
    ZUVProjectNode::Ptr folder;
    size_t consumed = 0;
    int markers = 0;
};

} // namespace

TEST_F(DeleteCommand, APlayingItemOnG2IsSkippedFirstThenDequeuedAndStaysInTheShow) {
    auto playing = item("Lower Third", true);
    auto entry = ZUVProjectRTNode::realTimeNodeReferencing(*playing, "g2");
    live->scheduleContainer()->insertChildNode(entry);
    project()->setInspectedNodes({playing});

    TestAppController controller(defaults, {});
    controller.deleteSelection();
    EXPECT_EQ(sent(), (std::vector<std::string>{"skiptrack g2", "<requestDelete> " + entry->uid()}));
    EXPECT_EQ(playing->parent(), folder.get()); // the item itself stays
}

TEST_F(DeleteCommand, AQueuedItemIsDequeuedWithoutAQuestion) {
    auto queued = item("Opener", false);
    auto entry = ZUVProjectRTNode::realTimeNodeReferencing(*queued, "v0");
    live->scheduleContainer()->insertChildNode(entry);
    project()->setInspectedNodes({queued});
    TestAppController controller(defaults, {});
    controller.deleteSelection();
    EXPECT_EQ(sent(), std::vector<std::string>{"<requestDelete> " + entry->uid()});
}

TEST_F(DeleteCommand, UnscheduledItemsInALockedContainerAreLeftAlone) {
    auto first = item("Opener", false), second = item("Closer", false);
    folder->setAttribute(A::boolAttribute(true, 0), zuvNodeContainerLockedKey);
    project()->setInspectedNodes({first, second});
    TestAppController controller(defaults, {});
    controller.deleteSelection(); // no question is asked: nothing could be deleted
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

// The same live show for the return to Astrel: with "autoReloadScriptGraphics"
// the script graphics of the show that are not on air are loaded again.
using ScriptGraphicsReload = DeleteCommand;

TEST_F(ScriptGraphicsReload, BackInAstrelTheScriptGraphicsNotOnAirAreLoadedAgain) {
    auto idle = item("Clock", false, ZUVProjectResourceScriptGraphic);
    auto queued = item("Ticker", false, ZUVProjectResourceScriptGraphic);
    auto onAir = item("Lower Third", true, ZUVProjectResourceScriptGraphic);
    item("Opener", false); // not a script graphic
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*queued, "g0"));
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*onAir, "g1"));
    const std::vector<std::string> reloads{"loadResource " + idle->uid(), "loadResource " + queued->uid()};
    TestAppController controller(defaults, {});

    // The desktop's word that the program became active again (the offscreen
    // platform of these tests never leaves the active state by itself).
    const auto becomeActive = [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); };
    becomeActive();
    EXPECT_EQ(sent(), std::vector<std::string>{}) << "without the setting";
    defaults.set("autoReloadScriptGraphics", true);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(sent(), std::vector<std::string>{}) << "when it leaves";
    becomeActive();
    EXPECT_EQ(sent(), reloads);
}
