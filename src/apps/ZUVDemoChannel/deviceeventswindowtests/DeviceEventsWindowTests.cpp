// The device-events window on the offscreen platform, on a real channel: a
// Dravik child process whose channel configuration lists a router and a GPI
// box, reached through a project client logged in on loopback. The recorder
// editor against the network tests' ingest application on loopback.
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "preview/gui/DeviceEventsEmvarController.h"
#include "preview/gui/DeviceEventsGPIOutController.h"
#include "preview/gui/DeviceEventsVideoRouterController.h"
#include "preview/gui/DeviceEventsWindowController.h"
#include "network/tests/support/FakeIngestApplication.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "network/ZUVProjectClient.h"

#include <QApplication>
#include <QLabel>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zuv::demo;
using zuv::demo::test::binary;

namespace {

// Runs Qt's loop, which serves the main run loop while it waits, until done
// or the time is up; objects let go with deleteLater go as they would in the
// application's loop.
bool waitUntil(const std::function<bool()> &done, double seconds = 20) {
    // The result tells whether done held before the time was up, so a wait that has to succeed
    // stands inside ASSERT_TRUE or EXPECT_TRUE.
    return zuv::guitest::runEventsUntil(done, seconds);
}

// The shown alert window whose texts include the message, or none.
QWidget *shownAlert(const QString &message) {
    // Of several matching windows the first is taken; the null for none lets a test state that no
    // alert is up.
    const std::vector<QWidget *> shown = zuv::guitest::shownWindowsWithLabel(message);
    return shown.empty() ? nullptr : shown.front();
}

// Clicks the alert's button with the title.
bool answerAlert(const QString &message, const QString &button) {
    return zuv::guitest::answerWindowWithLabel(message, button);
}

// These identities go into the channel's configuration and again into the script lines the tests
// expect, so both sides change together.
const char kRouterUID[] = "8C1E2B9A-4E4B-4C0E-9A51-2F6A7D0C1B11";
const char kGPIUID[] = "3D0F4A52-77B1-4E6D-8E1F-6B2C9A8D4E22";

// Each test gets its own server process, logged-in client and window. SetUp ends only when both
// device views are there, so the tests can use router() and gpi() at once.
class DeviceEventsWindowTest : public ::testing::Test {
  protected:
    // A failed ASSERT skips the test's body but not TearDown, which therefore has to cope with a
    // window that was never made.
    void SetUp() override {
        std::string error;
        ChannelSetup setup;
        setup.port = freeLoopbackPort();
        setup.masterPort = freeLoopbackPort();
        // The pair of settings that the demo's --live mode uses too; it goes with the "astrel"
        // login below.
        setup.channelType = 1;
        setup.operatorClient = true;
        setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
        const std::optional<std::string> bundle = createChannel(setup, &error);
        ASSERT_TRUE(bundle) << error;
        // The devices have to be in the configuration before the server starts, as nothing later
        // in the fixture hands them over.
        ASSERT_TRUE(listDevices(*bundle + "/config.xml"));
        ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
            << error;
        // A started process is not yet a listening one: the client connects only once the port
        // answers.
        ASSERT_TRUE(waitUntil([&] { return acceptsConnections(setup.port); }, 60));
        client = std::make_unique<ChannelClient>(setup.port, setup.userName, "astrel");
        client->connect();
        // The window is made on the client's project, so the login has to be complete first.
        ASSERT_TRUE(waitUntil([&] { return client->ready(); }, 60)) << "not logged in";
        parent.resize(800, 600);
        parent.show();
        window = DeviceEventsWindowController::initWithModalWindow(&parent, *client->project());
        ASSERT_TRUE(window);
        // Taken before the event loop runs again and the devices arrive, so that the layout test
        // can measure how much their views add.
        initialHeight = window->window()->height();
        // The pointer is tested on each pass because it turns null if the window is deleted during
        // the wait.
        ASSERT_TRUE(waitUntil([&] { return window && window->deviceViews().size() == 2; })) << "no devices arrived";
    }
    // Taken down in the reverse of the order it was set up: the window was made on the client's
    // project, and the client talks to the server. After a SetUp that failed early the window is
    // null and the wait holds at once.
    void TearDown() override {
        if (window) window->cancel();
        EXPECT_TRUE(waitUntil([&] { return !window; }, 5)) << "the window outlived its sheet";
        client.reset();
        dravik.end();
    }

    // The channel's outside equipment: a Videohub router and a USB GPI box.
    static bool listDevices(const std::string &config) {
        // A file that cannot be read gives a null root just as unreadable XML does, so one test
        // covers both.
        const std::optional<std::string> bytes = zuv::readFileBytes(config);
        const zuv::XMLNodePtr root = bytes ? zuv::parseXML(*bytes) : nullptr;
        if (!root) return false;
        // The template's own event list goes, so that the two settings below are the only devices
        // and SetUp can wait for exactly two views.
        root->removeChildElementsWithName("events");
        const zuv::XMLNodePtr events = zuv::XMLNode::element("events");
        // The order here is the order of the device views: router() takes view 0 and gpi() view 1.
        // Protocols 5 and 4 are the ones for which EditorsByProtocol expects a router and a GPI
        // editor.
        for (const auto &[protocol, communication, uid, more] :
             {std::tuple{5, 3, kRouterUID, "<ipAddress>10.0.0.2</ipAddress><ipPort>9990</ipPort>"},
              std::tuple{4, 2, kGPIUID, ""}}) {
            const zuv::XMLNodePtr setting = zuv::parseXML("<deviceSetting protocol=\"" + std::to_string(protocol) +
                                                          "\" communication=\"" + std::to_string(communication) +
                                                          "\" uid=\"" + uid + "\">" + more + "</deviceSetting>");
            if (!setting) return false;
            events->addChild(setting);
        }
        root->addChild(events);
        return zuv::replaceFileContents(config, zuv::XMLDocumentString(*root));
    }

    // The casts are to references and the index goes through at(), so a missing view or one of
    // another type throws and fails the test instead of yielding a null pointer.
    DeviceEventsVideoRouterController &router() {
        return dynamic_cast<DeviceEventsVideoRouterController &>(*window->deviceViews().at(0));
    }
    DeviceEventsGPIOutController &gpi() { return dynamic_cast<DeviceEventsGPIOutController &>(*window->deviceViews().at(1)); }

    // The router's switch from input 3 to output 5 and the GPI box's output 1 set high, added by their buttons.
    void addRouterAndGPIEvents() {
        // The fields count from 1 while the saved script counts from 0: input 3 and output 5
        // become switchVideo(2, 4, ...), and GPI output 1 becomes setOutput(0).
        router().inputField()->setText("3");
        router().outputField()->setText("5");
        router().createButton()->click();
        gpi().indexField()->setText("1");
        gpi().typePopup()->selectItemAtIndex(ZUVGPIOutEvent::kTriggerLevelHigh);
        gpi().createButton()->click();
        // ASSERT needs a function returning void, and when it fails it leaves this helper only,
        // not the test that called it.
        ASSERT_EQ(window->deviceEvents().size(), 2u);
    }
    // Goes through the name field and the button as a user would. The click returns while an alert
    // may still be showing, so the caller looks for either the preset file or the alert.
    void saveAs(const QString &name) {
        window->presetName()->setText(name);
        window->createPresetButton()->click();
    }
    // The file name comes with its extension, which tells the kinds of preset apart: a script is
    // looked for as .js.
    static std::string preset(const std::string &file) { return ZUVDeviceEventsFolder() + "/" + file; }

    // Members are destroyed in reverse order, so the temporary roots, declared first, outlast the
    // child process, the client and the parent widget.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ChildProcess dravik;
    std::unique_ptr<ChannelClient> client;
    QWidget parent;
    // Owns nothing: it turns null when the window object is deleted, which is how TearDown sees
    // that the window is gone.
    QPointer<DeviceEventsWindowController> window;
    int initialHeight = 0;
};

// Input 3 and output 5 of addRouterAndGPIEvents, counted from 0.
const std::string kRouterLine = std::string("devices[\"") + kRouterUID + "\"].switchVideo(2, 4, false);";
const std::string kGPILine = std::string("devices[\"") + kGPIUID + "\"].setOutput(0);";

} // namespace

// Worked through with a router view 100 high and a GPI view 60 high: the GPI view stands at 12 +
// 100 + 12 + 12 = 136, the lines at 0, 124 and 208, and the window grows by 100 + 60 + 68 = 228.
TEST_F(DeviceEventsWindowTest, EditorsStandStackedWithSeparatorsAndTheWindowGrowsByThem) {
    const QWidget *routerView = router().view();
    const QWidget *gpiView = gpi().view();
    EXPECT_EQ(routerView->pos(), QPoint(148, 12));
    EXPECT_EQ(gpiView->pos(), QPoint(148, 12 + routerView->height() + 12 + 12));
    EXPECT_EQ(window->window()->height(), initialHeight + routerView->height() + gpiView->height() + 68);
    EXPECT_EQ(router().deviceTitle()->text(), "Blackmagic Videohub - Ethernet 10.0.0.2:9990");
    EXPECT_EQ(gpi().deviceTitle()->text(), "UsbGpio GPI OUT - UsbGpio Plus");
    // Three separator lines from 148 points to the right edge, at every step.
    std::vector<int> lines;
    // Labels are QFrames too, so the search keeps to direct children and then picks the lines by
    // height, left edge and width.
    for (const QFrame *line : window->deviceView()->findChildren<QFrame *>(Qt::FindDirectChildrenOnly))
        if (line->height() == 1 && line->x() == 148 && line->width() == window->deviceView()->width() - 148)
            lines.push_back(line->y());
    // The positions are compared unsorted, so the lines also have to be the view's children in
    // order from top to bottom.
    EXPECT_EQ(lines, (std::vector<int>{0, 12 + routerView->height() + 12, 12 + routerView->height() + 12 + 12 +
                                                                              gpiView->height() + 12}));
    EXPECT_TRUE(window->presetName()->isEnabled());
    EXPECT_TRUE(window->createPresetButton()->isEnabled());
    // A router hides the transition: it only cuts.
    EXPECT_TRUE(router().autoTransitionCheckbox()->isHidden());
    // A router's output can be chosen, unlike a switcher's, which is fixed to its program.
    EXPECT_TRUE(router().outputField()->isEnabled());
}

TEST_F(DeviceEventsWindowTest, ARouterAndAGPIEventSaveAScriptPresetOfTwoLines) {
    addRouterAndGPIEvents();
    // Rows follow the order in which the events were added: the router's is row 0, the GPI box's
    // row 1.
    EXPECT_EQ(window->objectValue(ZUVGK2TableColumn("event"), 0).toString(), "Route input #3 to output #5");
    EXPECT_EQ(window->objectValue(ZUVGK2TableColumn("protocol"), 1).toString(), "UsbGpio GPI OUT");
    EXPECT_EQ(window->objectValue(ZUVGK2TableColumn("device"), 1).toString(), "UsbGpio Plus");
    saveAs("Studio Cut");
    // The lines are joined by CR LF with none after the last, so a preset of one event is just its
    // line.
    EXPECT_EQ(zuv::readFileBytes(preset("Studio Cut.js")), kRouterLine + "\r\n" + kGPILine);
    // A successful save empties the list and its table, so whatever is saved next starts from
    // nothing.
    EXPECT_TRUE(window->deviceEvents().empty());
    EXPECT_EQ(window->deviceEventsTable()->model()->rowCount(), 0);
}

TEST_F(DeviceEventsWindowTest, AWorkflowRouterEventCannotJoinScriptEvents) {
    addRouterAndGPIEvents();
    // The fixture lists no device of protocol 10, so no button in the window can make this event;
    // it is handed straight to the method the editors report to, with no sender.
    window->viewControllerAddEvent(
        nullptr, ZUVVideoRouterEvent::videoRouterEventForSetting(
                     ZUVEventDeviceSetting::ethernetDeviceSettingWithProtocol(10, "10.0.0.9", 4000), 1, 2, false));
    saveAs("Mixed");
    EXPECT_TRUE(answerAlert("Mixed Events", "Ok"));
    // Both extensions are checked, since the refusal must leave neither a script nor an XML preset
    // behind.
    EXPECT_FALSE(zuv::readFileBytes(preset("Mixed.js")));
    EXPECT_FALSE(zuv::readFileBytes(preset("Mixed.xml")));
    // A refused save keeps all the events, so the user can remove the odd one and try again.
    EXPECT_EQ(window->deviceEvents().size(), 3u);
}

TEST_F(DeviceEventsWindowTest, SavingTwiceUnderOneNameAsksAndCancelKeepsTheOldPreset) {
    addRouterAndGPIEvents();
    saveAs("Opener");
    const std::optional<std::string> first = zuv::readFileBytes(preset("Opener.js"));
    ASSERT_EQ(first, kRouterLine + "\r\n" + kGPILine);

    // The first save emptied the list, so one event is added anew. The fields still hold 3 and 5,
    // which is why the preset saved at the end is the router line alone.
    router().createButton()->click();
    saveAs("Opener");
    ASSERT_TRUE(answerAlert("Overwrite Preset?", "Cancel"));
    EXPECT_EQ(zuv::readFileBytes(preset("Opener.js")), first);
    // Cancel keeps the event as well as the old file, so the next attempt needs nothing added.
    EXPECT_EQ(window->deviceEvents().size(), 1u);

    saveAs("Opener");
    ASSERT_TRUE(answerAlert("Overwrite Preset?", "Yes"));
    // The new preset replaces the old one rather than being appended: one line is left of the
    // former two.
    EXPECT_EQ(zuv::readFileBytes(preset("Opener.js")), kRouterLine);
}

TEST_F(DeviceEventsWindowTest, ANameThatLeavesTheEventsFolderIsRefused) {
    addRouterAndGPIEvents();
    for (const QString name : {"../Escaped", ".", "..", "a/b", ""}) {
        saveAs(name);
        // Each refusal puts up its own alert, which is answered before the next name is tried, so
        // that every name has to raise one.
        EXPECT_TRUE(answerAlert("Could not save preset", "Ok")) << name.toStdString();
    }
    EXPECT_EQ(window->deviceEvents().size(), 2u);
    EXPECT_FALSE(zuv::readFileBytes(ZUVDeviceEventsFolder() + "/../Escaped.js"));
    // The file that the name "." would give once ".js" is added.
    EXPECT_FALSE(zuv::readFileBytes(ZUVDeviceEventsFolder() + "/..js"));
}

TEST_F(DeviceEventsWindowTest, DeletingTheSelectedRowsRemovesExactlyThoseEvents) {
    addRouterAndGPIEvents();
    // Another input makes the third event differ from the first, with the GPI event between them.
    router().inputField()->setText("7");
    router().createButton()->click();
    ASSERT_EQ(window->deviceEvents().size(), 3u);
    // The event object itself is held, so the check below is for the same object and not merely an
    // equal one.
    const ZUVEventDevice::Ptr kept = window->deviceEvents()[1];
    ZUVGK2TableView *table = window->deviceEventsTable();
    // Select without Clear adds to the selection, so rows 0 and 2 end up selected together. With a
    // gap between them, removing row 0 moves the other from index 2 to 1, and a deletion that went
    // by stale indexes would be caught here.
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->deleteItemsInTableView(table);
    ASSERT_EQ(window->deviceEvents().size(), 1u);
    EXPECT_EQ(window->deviceEvents()[0], kept);
    EXPECT_EQ(table->model()->rowCount(), 1);
}

// ---- editors on their own ------------------------------------------------------------------------------

TEST(DeviceEventsEditors, ASwitcherShowsItsProgramOutputAndOffersTheTransition) {
    DeviceEventsVideoRouterController editor;
    editor.setSetting(ZUVEventDeviceSetting::blackmagicATEMDeviceSettingWithIPAddress("10.0.0.3"));
    // Called for its effect and not its result: the view is asked for before any of its fields are
    // used.
    editor.view();
    EXPECT_FALSE(editor.outputField()->isEnabled());
    EXPECT_EQ(editor.outputField()->text(), "Program");
    EXPECT_FALSE(editor.autoTransitionCheckbox()->isHidden());
    editor.inputField()->setText("4");
    editor.autoTransitionCheckbox()->setState(zuv::gui::CellState::On);
    // Takes the window's place as the receiver of new events and keeps the last one for the
    // checks.
    struct Catch : DeviceEventsViewControllerDelegate {
        void viewControllerAddEvent(DeviceEventsViewController *, ZUVEventDevice::Ptr e) override { event = e; }
        ZUVEventDevice::Ptr event;
    } delegate;
    editor.setDelegate(&delegate);
    editor.createButton()->click();
    ASSERT_TRUE(delegate.event);
    // The ticked box makes it a transition, and the description counts inputs from 1 as the field
    // does.
    EXPECT_EQ(delegate.event->description(), "Transition to input #4");
}

TEST(DeviceEventsEditors, EditorsByProtocol) {
    // Protocol 12 is included to show that a number without an editor yields null and not some
    // default editor.
    for (int32_t protocol = 0; protocol <= 12; ++protocol) {
        const auto editor = DeviceEventsViewController::editorForProtocol(protocol);
        // The null test comes first; "?" would mark an editor of a type this test does not know,
        // which matches no expected value.
        const char *kind = !editor                                                            ? "none"
                           : dynamic_cast<DeviceEventsGPIOutController *>(editor.get())       ? "gpi"
                           : dynamic_cast<DeviceEventsEmvarController *>(editor.get())        ? "recorder"
                           : dynamic_cast<DeviceEventsVideoRouterController *>(editor.get()) ? "router"
                                                                                              : "?";
        const char *expected = protocol == 4 || protocol == 8 ? "gpi"
                               : protocol == 11              ? "recorder"
                               : protocol == 12              ? "none"
                                                             : "router";
        EXPECT_STREQ(kind, expected) << protocol;
    }
}

class RecorderEditorTest : public ::testing::Test {
  protected:
    // The port is the test's choice: the ingest application's for a recorder that answers, an
    // unused one for a recorder that cannot be reached.
    void open(uint16_t port) {
        editor = std::make_unique<DeviceEventsEmvarController>();
        editor->setSetting(ZUVEventDeviceSetting::ethernetDeviceSettingWithProtocol(11, "127.0.0.1", port));
        editor->view();
    }
    void TearDown() override {
        editor.reset();
        // The condition never holds, so this simply runs the loop for a tenth of a second, letting
        // objects released with deleteLater go while the ingest application still exists.
        waitUntil([] { return false; }, 0.1);
    }
    zuv::test::FakeIngestApplication ingest;
    std::unique_ptr<DeviceEventsEmvarController> editor;
};

TEST_F(RecorderEditorTest, AReservedRecorderFillsTheThreePopUps) {
    // Set before the editor opens its connection, because the lock request carries this name as
    // its channel, as checked below.
    ZUVNetworkStream::setAppID("astrel");
    ASSERT_TRUE(ingest.started());
    open(ingest.port());
    // Counts of exactly one also catch a list that is asked for twice. On failure the message
    // shows what did arrive.
    ASSERT_TRUE(waitUntil([&] { return ingest.requestsNamed("requestNamingConventions").size() == 1 &&
                                       ingest.requestsNamed("requestSettingFileNames").size() == 1 &&
                                       ingest.requestsNamed("requestDestinationSettingFileNames").size() == 1; }))
        << ingest.requests.size() << " requests, the first " << (ingest.requests.empty() ? "" : ingest.requests[0]->XMLString());
    EXPECT_EQ(*ingest.requestsNamed("requestLock").at(0)->attribute("channel"), "astrel");
    // The ingest application answers only when told to, so the test decides when each list
    // arrives. The counts of 2, 2 and 1 awaited below come from these three replies.
    ingest.reply("<namingConventions><namingConventionName>News</namingConventionName>"
                 "<namingConventionName>Sport</namingConventionName></namingConventions>");
    ingest.reply("<retRequestSettingFileNames><preset>HD</preset><preset>SD</preset></retRequestSettingFileNames>");
    ingest.reply("<destinationPresets><preset>Archive</preset></destinationPresets>");
    ASSERT_TRUE(waitUntil([&] { return editor->namingPopUp()->numberOfItems() == 2 &&
                                       editor->capturePopUp()->numberOfItems() == 2 &&
                                       editor->destinationPopUp()->numberOfItems() == 1; }));
    EXPECT_EQ(editor->namingPopUp()->titleOfSelectedItem(), "News");
    EXPECT_EQ(editor->capturePopUp()->titleOfSelectedItem(), "HD");
    // The first of each is loaded: the convention asked for, the presets loaded in the recorder.
    ASSERT_TRUE(waitUntil([&] { return ingest.requestsNamed("requestNamingConvention").size() == 1 &&
                                       ingest.requestsNamed("requestLoadCapturePreset").size() == 1 &&
                                       ingest.requestsNamed("requestLoadDestinationPreset").size() == 1; }))
        << [&] { std::string all; for (const auto &r : ingest.requests) all += r->name() + " "; return all; }();
    EXPECT_TRUE(editor->unavailableLabel()->isHidden());
    EXPECT_TRUE(editor->createButton()->isEnabled());
}

TEST_F(RecorderEditorTest, AnUnreachableRecorderShowsTheUnavailableMarks) {
    // A port that was just found free has nobody listening on it, so the connection fails.
    open(freeLoopbackPort());
    // Only the label is waited for; the icon, the button and the pop-ups have to be in their final
    // state by then.
    ASSERT_TRUE(waitUntil([&] { return !editor->unavailableLabel()->isHidden(); }));
    EXPECT_FALSE(editor->unavailableIcon()->isHidden());
    EXPECT_FALSE(editor->createButton()->isEnabled());
    for (const ZUVGK2PopUpButton *popUp : {editor->namingPopUp(), editor->capturePopUp(), editor->destinationPopUp(),
                                           editor->typePopUp()})
        EXPECT_FALSE(popUp->isEnabled());
}

TEST(DeviceEventsWindowWithoutDevices, AChannelWithoutDevicesSaysSoAndKeepsSavingOff) {
    zuv::test::TempRoots roots;
    QWidget parent;
    parent.show();
    // This client never connects: the channel's replies are sent as project events by the test
    // itself, so no server is needed.
    const ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    QPointer<DeviceEventsWindowController> window = DeviceEventsWindowController::initWithModalWindow(&parent, *project);
    ASSERT_TRUE(window);
    // An unreadable reply is ignored; a list without devices is answered with the alert.
    ZUVProjectEvent::sendChannelEventsEvent("<events><deviceSetting");
    // Checked before the valid list is sent, since that one does bring up the alert.
    EXPECT_FALSE(shownAlert("No Devices"));
    // Well-formed and not empty, but its one entry is an event and not a deviceSetting, so it
    // counts as a list without devices.
    ZUVProjectEvent::sendChannelEventsEvent("<events><event><name>GPI</name></event></events>");
    EXPECT_TRUE(answerAlert("No Devices", "Ok"));
    EXPECT_TRUE(window->deviceViews().empty());
    EXPECT_FALSE(window->presetName()->isEnabled());
    EXPECT_FALSE(window->createPresetButton()->isEnabled());
    window->cancel();
    // The pointer turning null shows that cancel leads to the window's deletion even when no
    // device was ever shown.
    EXPECT_TRUE(waitUntil([&] { return !window; }, 5));
}
