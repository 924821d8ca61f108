// The inspector docked in the main window, on a virtual display: with a
// queued clip of the red label selected, the window's screenshot shows the
// red swatch of the colour well ringed as the chosen one, and the pane
// matches its reference picture.
#include "apps/Astrel/webtests/JoinedWindow.h"
#include "model/tests/ModelTestSupport.h"
#include "views/InspectorController.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "guikit/ZUVColorWell.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/ZUVLabelSwatches.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>

// Joins the window to a recording channel, gives its project a fixed time and one queued clip, and
// selects that clip so that the inspector builds its items. The screen is then grabbed until the
// clip's swatch has its colour and its ring. Swatch positions come from the colour well's own
// geometry, mapped into the window, and the checks after the wait all read the last grab.
TEST(InspectorScreen, TheSelectedClipsLabelColourShowsInTheDockedInspector) {
    using zuv::webtest::waitFor;
    zuv::test::TempRoots roots;
    modeltest::TC::fps25();
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    auto *window = new ManagerWindowController;
    // An assertion that fails inside the helper only leaves the helper; this macro ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(astreltest::joinRecordingChannel(*window, channel));
    const ZUVProjectClient::Ptr &project = window->projectClient();
    // With a fixed time and date, what the window shows does not depend on when the test runs.
    ZUVProjectTimecode now = ZUVProjectTimecode::withString("10:00:00:00");
    now.takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    project->playoutTime()->takeValues(now);
    project->setScheduleTime(now, false);
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    project->setRealTimeContainer(live);
    // A queued clip of the red label.
    const auto &labels = ZUVColorWell::finderLabels();
    // The label's index also picks its colour, so both lists must be in the same order.
    const size_t red = size_t(std::find(labels.begin(), labels.end(), "Red") - labels.begin());
    ASSERT_LT(red, ZUVColorWell::finderColors().size());
    auto play = modeltest::clip("Opener", 3600);
    play->removeAttributeForKey(zuvNodeStartKey);
    play->setAttribute(ZUVProjectAttribute::colorAttribute(ZUVColorWell::finderColors()[red], 0), zuvNodeColorKey);
    // The clip goes into the contents first; the schedule then gets a node that refers to it.
    live->contentsContainer()->firstChildNode()->insertChildNode(play);
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0"));

    QMainWindow *main = window->window();
    main->move(0, 0);
    main->show();
    // The size is fixed because the pane is compared pixel by pixel with a stored picture.
    main->centralWidget()->setFixedSize(1920, 1000);
    main->adjustSize();
    ASSERT_TRUE(waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    QWidget *pane = window->pane("inspector");
    // Waits for the layout, since positions taken from a pane that has no size yet would be wrong.
    ASSERT_TRUE(waitFor([&] { return pane->isVisible() && pane->width() > 100 && pane->height() > 300; }));

    project->setInspectedNodes({play});
    InspectorItem *colour = window->inspector()->itemForAttributeWithKey(zuvNodeColorKey);
    ASSERT_NE(colour, nullptr);
    auto *well = qobject_cast<ZUVColorWell *>(colour->control());
    ASSERT_NE(well, nullptr);
    ASSERT_TRUE(waitFor([&] { return well->isVisible(); }));

    // Each swatch's frame in the window.
    const auto swatches = zuv::gui::LabelSwatches::rects(QRectF(well->rect()), ZUVColorWell::finderColors().size(),
                                                         well->spacing());
    // Shared by reference with the functions below, so ringed() judges the latest grab and needs
    // one to have been made.
    QImage picture;
    auto swatchIn = [&](size_t index) {
        return QRect(well->mapTo(main, swatches[index].toRect().topLeft()), swatches[index].toRect().size());
    };
    // Each channel is compared by itself: with a tolerance of 3, a red of 249 is near 252 and 248
    // is not.
    auto near = [](QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    // The ring runs through the swatch frame's left edge; the fill begins two points further in.
    auto ringed = [&](size_t index) {
        // Compares the pixel on the left edge with the one two pixels outside. A difference above
        // 30 in one channel is enough: 90 against 50 counts as a ring, 70 against 50 does not.
        const QRect r = swatchIn(index);
        const int y = r.center().y();
        return !near(picture.pixelColor(r.left(), y), picture.pixelColor(r.left() - 2, y), 30);
    };
    const QColor redLabel = zuv::gui::toQColor(ZUVColorWell::finderColors()[red]);
    // The window goes when the channel, which sends no heartbeats, is given up for lost.
    const QPointer<QWidget> open(well);
    const bool shown = waitFor([&] {
        if (!open) return false;
        picture = main->screen()->grabWindow(main->winId()).toImage();
        return !picture.isNull() && near(picture.pixelColor(swatchIn(red).center()), redLabel, 3) && ringed(red);
    });
    ASSERT_TRUE(open) << "the window closed before the swatch showed";
    EXPECT_TRUE(shown) << picture.pixelColor(swatchIn(red).center()).name().toStdString();
    // The wait compared with the palette's own red; these fixed numbers also catch a change of the
    // palette itself.
    EXPECT_TRUE(near(picture.pixelColor(swatchIn(red).center()), QColor(252, 102, 97), 3));
    // Exactly one ring may show, so a ring on a neighbour fails even when the red one is right.
    for (size_t i = 0; i < swatches.size(); ++i)
        if (i != red) EXPECT_FALSE(ringed(i)) << "swatch " << i << " is not the clip's";

    // The pane as the operator sees it.
    const QRect paneFrame(pane->mapTo(main, QPoint(0, 0)), pane->size());
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture.copy(paneFrame),
                                            std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/inspector.png",
                                            &message))
        << message;

    // The channel is a local of this test, so the window is closed and its posted deletion carried
    // out while the channel still exists.
    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
