// The workbench floating in its own window on the virtual display, joined to
// a recording channel on loopback: the focus playlist's items as grid tiles,
// the selected one with its glow and load icon, the one queued next with the
// ready glow; its screenshot against its reference.
#include "apps/Astrel/webtests/JoinedWindow.h"
#include "model/tests/ModelTestSupport.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <utility>

TEST(WorkbenchScreen, TheFloatingWorkbenchShowsItsGrid) {
    using zuv::webtest::waitFor;
    zuv::test::TempRoots roots;
    modeltest::TC::fps25();
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    auto *window = new ManagerWindowController;
    ASSERT_NO_FATAL_FAILURE(astreltest::joinRecordingChannel(*window, channel));
    const ZUVProjectClient::Ptr &project = window->projectClient();
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    project->setRealTimeContainer(live);
    const ZUVProjectNode::Ptr folder = live->contentsContainer()->firstChildNode();
    std::vector<ZUVProjectNode::Ptr> items;
    for (const char *name : {"Opener", "Interview", "Weather", "Closer"}) {
        auto play = modeltest::clip(name, 60);
        play->removeAttributeForKey(zuvNodeStartKey);
        folder->insertChildNode(play);
        items.push_back(play);
    }
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*items[2], "v0"));
    ManagerWBInterfaceController *panel = window->workbench();
    ASSERT_NE(panel, nullptr);
    project->setFocusNode(folder);
    project->setInspectedNodes({items[1]});
    panel->setMode(1, nullptr);
    panel->setDocked(false);
    ASSERT_FALSE(panel->docked());
    QWidget *external = panel->externalWorkbench();
    external->setGeometry(40, 40, 640, 360);
    ASSERT_TRUE(waitFor([&] { return external->windowHandle() && external->windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitFor([&] { return panel->workbenchGridView()->width() > 400; }));
    EXPECT_EQ(panel->workbenchGridView()->itemsPerRow(), 3); // beside the folder list

    // The window goes if the channel drops the connection: every wait ends then.
    const QPointer<QWidget> alive(external);
    QImage picture, previous;
    ASSERT_TRUE(waitFor([&] {
        if (!alive) return true;
        picture = external->screen()->grabWindow(external->winId()).toImage();
        return !picture.isNull() && picture == std::exchange(previous, picture);
    }));
    ASSERT_TRUE(alive) << "the window closed";
    ASSERT_EQ(picture.size(), QSize(640, 360));
    std::string message;
    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/workbench-floating.png";
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;
    // The tiles' glows: the selected item's and the next item's differ from the plain tile's ground.
    const auto tiles = panel->workbenchGridView()->tiles();
    const QPoint grid = panel->workbenchGridView()->mapTo(external, QPoint(0, 0));
    auto glowAt = [&](size_t tile) {
        const astrel::Frame &t = tiles[tile].thumbnail;
        return picture.pixelColor(grid + QPoint(int(t.x + t.width / 2), int(t.y - 4)));
    };
    EXPECT_NE(glowAt(1), glowAt(0));
    EXPECT_NE(glowAt(2), glowAt(0));
    EXPECT_NE(glowAt(1), glowAt(2));
    panel->setDocked(true);
    EXPECT_TRUE(panel->docked());
    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
