// The operator's keyboard in Astrel's main window as a real window on a
// virtual display, on the road's live channel: keys pressed through the
// window system's entry reach the keyboard device and the key responder.
// Ctrl (Load) with F1 loads the clicked workbench clip onto the first video
// track without playing it; F1 alone plays the track's next clip on Cendro.
#include "apps/Astrel/roadtests/AstrelRoad.h"
#include "apps/Astrel/ManagerWorkbenchController.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"

#include <gtest/gtest.h>

using astrelroad::AstrelRoad;
using astrelroad::runUntil;

TEST_F(AstrelRoad, CtrlF1LoadsTheClickedClipAndF1PlaysTheNextClipOnTheEngine) {
    QMainWindow *main = joinOnScreen({{"first", "testsrc2", 2}, {"second", "rgbtestsrc", 2}});
    ASSERT_NE(main, nullptr);
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = window->projectClient();
    const auto live = [&] { return project->realTimeContainer(); };

    // The first clip queued on v0 (next); the second in the same folder, not loaded.
    const std::vector<ZUVProjectNode::Ptr> queued = queueClips(window, {clips[0]});
    ASSERT_EQ(queued.size(), 1u);
    const ZUVProjectNode::Ptr first = queued[0];
    const ZUVProjectNode::Ptr folder = first->parent()->shared_from_this();
    project->setFocusNode(folder);
    window->doubleClickedLibraryItem({clips[1]});
    ASSERT_TRUE(runUntil([&] { return folder->childNodeCount() == 2; }, kStartupSeconds));
    const ZUVProjectNode::Ptr second = folder->childNodes()[0] == first ? folder->childNodes()[1] : folder->childNodes()[0];
    ASSERT_EQ(live()->statusForNode(*second), ZUVLiveNodeStatusNotScheduled);

    // The operator clicks the second clip in the workbench's list: selected, the list has the keys.
    ASSERT_TRUE(zuv::guitest::activate(main));
    ManagerWBInterfaceController *workbench = window->workbench();
    workbench->setMode(0, nullptr);
    WorkbenchOutlineView *outline = workbench->workbenchOutlineView();
    ManagerWorkbenchController *controller = workbench->workbenchController();
    ASSERT_TRUE(runUntil([&] { return controller->indexForNode(second.get(), 0).isValid(); }, kStartupSeconds));
    const QModelIndex row = controller->indexForNode(second.get(), controller->columnForIdentifier("1"));
    outline->scrollTo(row);
    zuv::guitest::click(outline->viewport(), outline->visualRect(row).center());
    ASSERT_TRUE(runUntil([&] { return project->inspectedNodes() == ZUVProjectClient::NodeList{second}; }, 5))
        << "the click did not select the second clip";

    // Ctrl+F1: Load held with Play Video 1 loads the selection onto v0, behind the first, and plays nothing.
    zuv::guitest::pressKey(Qt::Key_F1, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return live()->scheduledNodeForNode(*second) != nullptr; }, kStartupSeconds))
        << "Ctrl+F1 did not load the selected clip";
    EXPECT_EQ(live()->scheduledNodeForNode(*second)->trackIdentifier(), "v0");
    EXPECT_EQ(live()->statusForNode(*second), ZUVLiveNodeStatusQueued);
    EXPECT_EQ(live()->statusForNode(*first), ZUVLiveNodeStatusNext);
    for (const char *clip : {"Starting first at ", "Starting second at "})
        EXPECT_EQ(zuv::demo::test::engineLog().find(clip), std::string::npos) << "Ctrl+F1 played a clip";

    // F1: Play Video 1 plays the track's next clip; Cendro starts it and the channel reports it playing.
    const std::string firstEntry = entryOf(window, first);
    ASSERT_TRUE(playUntilPlaying(window, *first, firstEntry, [] { zuv::guitest::pressKey(Qt::Key_F1); }))
        << "F1 did not play the next clip";
    EXPECT_TRUE(runUntil([&] { return zuv::demo::test::engineLog().find("Starting first at ") != std::string::npos; }, kStartupSeconds))
        << "Cendro logged no start of the clip";
    EXPECT_EQ(zuv::demo::test::engineLog().find("Starting second at "), std::string::npos) << "the queued clip was played at once";
}
