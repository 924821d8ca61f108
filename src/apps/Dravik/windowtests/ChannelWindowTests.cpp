// The channel window on Qt's offscreen platform over real channel bundles in
// a temporary settings folder, with test engines on loopback reporting their
// statuses: the channel statuses, the start-up sequence, the server's events,
// the tables and their delete command, the lock and expert mode.
#include "apps/Dravik/AutomatorChannelWindowClient.h"
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowFormat.h"
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowSuperUser.h"
#include "apps/Dravik/AutomatorChannelWindowEngines.h"
#include "apps/Dravik/AutomatorChannelWindowGeneral.h"
#include "apps/Dravik/AutomatorChannelWindowNewChannel.h"
#include "apps/Dravik/AutomatorChannelWindowClients.h"
#include "apps/Dravik/AutomatorChannelWindowSummary.h"
#include "apps/Dravik/AutomatorPreferencesController.h"
#include "apps/Dravik/AutomatorSound.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "server/tests/support/ChannelPeers.h"
#include "server/tests/support/LoopbackSockets.h"
#include "network/ChannelConnectBrowser.h"
#include "network/ZUVNetworkStream.h"
#include "model/ZUVProjectResource.h"
#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorRepository.h"
#include "server/ZUVAutomatorTrack.h"
#include "server/ZUVAutomatorWorkflow.h"
#include "platform/base/ZUVAuthorization.h"
#include "platform/base/ZUVProcess.h"
#include "platform/base/ZUVBundle.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2TimecodeField.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using servertest::TestEngine;

namespace {

using zuv::guitest::runEventsUntil;

// Events are processed while waiting, so timers, sockets and queued signals keep working. The
// result is false if the condition is still unmet after the given seconds, and callers wrap it in
// an assertion or use an impossible condition as a plain pause.
bool waitUntil(const std::function<bool()> &done, double seconds = 20) {
    return runEventsUntil(done, seconds);
}

// The shown alert windows whose labels include the message (the channel
// window's own labels, such as its status texts, are not alerts).
std::vector<QWidget *> shownAlerts(const QString &message) {
    // The helper returns any shown window that has such a label, and the channel window can be
    // among them.
    std::vector<QWidget *> alerts = zuv::guitest::shownWindowsWithLabel(message);
    // "Engine configuration error" is both an alert's message and a status text in the channel
    // table. Without this filter the main window would count as an alert, and a test that expects
    // exactly one or none would fail.
    std::erase_if(alerts,
                  [](QWidget *w) { return qobject_cast<AutomatorChannelWindowController *>(w) != nullptr; });
    return alerts;
}

// The texts of an alert's labels, joined.
QString alertTexts(QWidget *alert) {
    // The search for labels is recursive, so the message and the longer explanation both end up in
    // the text. Each label ends with a newline, so a passage can be matched with contains() only
    // if it lies within one label.
    QString texts;
    for (const QLabel *label : alert->findChildren<QLabel *>())
        texts += label->text() + "\n";
    return texts;
}

// Clicks the alert's button with the title.
bool answerAlert(const QString &message, const QString &button) {
    // This free function cannot reach the fixture's window member, so it looks the channel window
    // up among the top-level widgets. The pointer stays null when no channel window is open.
    QWidget *channelWindow = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<AutomatorChannelWindowController *>(w)) channelWindow = w;
    return zuv::guitest::answerWindowWithLabel(message, button, channelWindow);
}

// The number of different colours in the picture (one for a blank one).
int colourCount(const QImage &picture) {
    // Each distinct pixel value is kept once in a set, so the cost grows with the picture's area.
    // That is fine for a grabbed button. A picture without pixels gives 0.
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

// No alert of any kind appears within a short while.
bool noAlertAppears(const QString &message) {
    // The condition cannot come true, so the full 0.3 seconds pass with events being processed. An
    // alert that is opened from a queued event has that long to appear. Only windows with this
    // message are then looked for.
    waitUntil([] { return false; }, 0.3);
    return shownAlerts(message).empty();
}

// A stand-in "pkcheck" first on PATH for the whole program: it records its
// arguments in "asked" and exits with the number in "answer". Audio goes to
// the null device.
const zuv::test::TempFolder &polkit() {
    // Both statics are set up once, at the first call, and in this order because the installation
    // uses the folder. The changes to the environment last for the rest of the process, so a test
    // must not expect the original PATH afterwards.
    static const zuv::test::TempFolder folder;
    static const bool installed = [] {
        // The script can run as another user (see askAsOrdinaryUser), who must be able to create
        // and append to "asked" in this folder.
        chmod(folder.path().c_str(), 0777);
        // Each call appends one line with its arguments, then the script ends with the number read
        // from "answer". With "1" in that file the script exits with 1, which counts as a refusal;
        // "0" grants. The answer is read at call time, so a test can change it between two
        // requests.
        zuv::test::writeFile(folder.file("pkcheck"), "#!/bin/sh\necho \"$@\" >> '" + folder.file("asked") +
                                                         "'\nexit $(cat '" + folder.file("answer") + "')\n");
        chmod(folder.file("pkcheck").c_str(), 0755);
        // The folder goes in front so that this pkcheck is found before an installed one. The old
        // entries must remain, since the script itself needs "cat". If PATH is unset, the usual
        // system folders take its place.
        const char *path = std::getenv("PATH");
        setenv("PATH", (folder.path() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        // The window's sounds play on the null audio device.
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
        return true;
    }();
    (void)installed;
    return folder;
}

// The superuser has the right without asking: as the superuser the window's
// question is asked as "nobody" (started through setpriv, since this process
// has many threads and a fork of it must exec at once), for that process.
bool askAsOrdinaryUser() {
    // An ordinary user goes through the product's own request, which finds the script through
    // PATH.
    if (geteuid() != 0) return ZUVAuthorization::obtainAdministratorRight();
    // The shell replaces $$ with its own process number, and "exec" then turns that same process
    // into pkcheck. The number passed with --process therefore names a process that runs as the
    // ordinary user. Without "exec" the shell would stay as the parent and pkcheck would get a
    // different number.
    const std::string question = "exec '" + polkit().file("pkcheck") + "' --action-id " +
                                 ZUVAuthorization::kAdministratorAction +
                                 " --process $$ --allow-user-interaction";
    // 65534 is given as both user and group, and the supplementary groups are dropped so that none
    // of the superuser's remain. The request counts as granted when the exit status is 0, as for
    // pkcheck itself.
    return zuv::runProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
                            question}) == 0;
}

// A click on a segment of the control, with the modifier keys held.
void clickSegment(ZUVGK2SegmentedControl &control, int segment, Qt::KeyboardModifiers modifiers = {}) {
    // The point is the middle of the segment in the control's own coordinates, so the click hits
    // it whatever the segments' widths are. sendEvent delivers at once, and the control's handlers
    // have run when this function returns. Only work they put off needs waitUntil.
    const QPointF at = control.rectForSegment(segment, QRectF(control.rect())).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, control.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      modifiers);
    QCoreApplication::sendEvent(&control, &press);
    // The release reports no button as still held, as a real one does, while the press reports the
    // left button in both places.
    QMouseEvent release(QEvent::MouseButtonRelease, at, control.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QCoreApplication::sendEvent(&control, &release);
}

using dravikwindowtest::engineClient;
using dravikwindowtest::track;

// Each test first writes its channel bundles with makeChannel, then calls open(), which builds the
// server over the folder and shows the window. Engines and channel ports are not started by
// open(); tests that need them call startUp().checkUpdates(). Most commands also need unlock()
// first, because the window opens locked.
class ChannelWindowTest : public ::testing::Test {
  protected:
    std::string settings() const { return dravikwindowtest::settingsFolder(roots); }
    // The second text is XML put into the channel's configuration, such as clients, tracks or
    // users, and an empty one gives a channel without any. A failed ASSERT here leaves this
    // helper, not the calling test, which carries on with the bundle missing.
    void makeChannel(const std::string &name, const std::string &more) {
        ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, name, more));
    }
    // Every test starts with requests granted and an empty record, whatever the test before it
    // left in the shared folder.
    void SetUp() override { answerPolkit(0); }
    // The record is removed together with the new answer, so polkitAsked() tells of the requests
    // made since the last call. A test that wants to read the record must not call unlock() in
    // between, since that comes through here too.
    void answerPolkit(int status) {
        ASSERT_TRUE(zuv::test::writeFile(polkit().file("answer"), std::to_string(status) + "\n"));
        std::remove(polkit().file("asked").c_str());
    }
    std::string polkitAsked() const { return zuv::test::readFile(polkit().file("asked")); }
    // The server over the settings folder and its window, shown.
    void open() {
        // The window keeps working on this server, so the server is made first and must outlive
        // it. The channels of the folder can be looked up as soon as the constructor returns.
        automator = std::make_unique<ZUVAutomator>(settings());
        window = std::make_unique<AutomatorChannelWindowController>(*automator);
        // The window's request is replaced before it is shown, and so before a click can start
        // one. Run as the superuser, the default would be granted without asking and the refusal
        // could not be tested.
        window->administratorRight = askAsOrdinaryUser;
        window->show();
    }
    // Unlocks through the administrator request, which polkit grants.
    void unlock() {
        // This overrides a refusal set earlier in the test and empties the record of requests.
        answerPolkit(0);
        // The click only starts the request. The right arrives later through the event loop, hence
        // the wait, which fails the test after 20 seconds.
        clickSegment(window->toolbarAuthorize(), 0);
        ASSERT_TRUE(waitUntil([&] { return window->authorized(); }, 20));
    }
    // This needs an unlocked window, because the same segment starts an administrator request when
    // the window is locked. Locking takes effect within the click, so there is nothing to wait
    // for.
    void lock() {
        clickSegment(window->toolbarAuthorize(), 0);
        ASSERT_FALSE(window->authorized());
    }
    // A test that stops at a failed assertion can leave alerts and sheets open. They are closed
    // first, so that the next test does not find them among the shown windows.
    void TearDown() override {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget != window.get() && widget->isVisible()) widget->close();
        // The window goes before the server it refers to. The server is null if the test ended
        // before open() or has already taken both down itself, as the test of the proposed folders
        // does.
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    // Names are compared exactly, so "Existing" and "existing" are two channels. The result is
    // null if there is no such channel, and most tests use it without a check because they have
    // just created the channel.
    ZUVAutomator::Channel channel(const std::string &name) const {
        for (const ZUVAutomator::Channel &candidate : automator->channels())
            if (candidate->name() == name) return candidate;
        return nullptr;
    }
    // The rows of the channel table follow the server's list, so the index in that list is the
    // row. The result is null for an unknown name. Don't keep the pointer: the table may remake
    // its cells on a reload.
    AutomatorTablePopupCellView *statusCell(const std::string &name) const {
        const auto &channels = automator->channels();
        for (size_t row = 0; row < channels.size(); ++row)
            if (channels[row]->name() == name)
                return window->cellView(window->channelTable(), "statustext", int(row));
        return nullptr;
    }
    // Waits until the channel's status cell shows the text.
    bool statusShows(const std::string &name, const QString &text, double seconds = 20) {
        // The cell is looked up afresh at each turn, because it can be replaced or still be
        // missing while events run. The text must match in full, so a status with a running time
        // needs a different check.
        return waitUntil([&] { return statusCell(name) && statusCell(name)->text() == text; }, seconds);
    }

    // Two tests share this body and differ in the button they press. It is a member so that it can
    // use the fixture's protected helpers.
    void answerInfiniteLive(const QString &answer);

    // Members are destroyed in the reverse order, so the folders outlive both the server and the
    // window that work in them.
    zuv::test::TempRoots roots;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
};

} // namespace

// Both engines reply "nackChannel", which means that they refuse this channel, not that their
// set-up is wrong. The two channels differ in the role the track gives the engine: "M" stands in
// the master element and "S" in the slave element. The text and the red colour are the same for
// both, and only the picture tells them apart.
TEST_F(ChannelWindowTest, AFailingEngineShowsOnTheChannelByItsRole) {
    TestEngine refusingMaster, refusingSlave, brokenMaster;
    refusingMaster.configurationRefusal = refusingSlave.configurationRefusal = "nackChannel busy";
    brokenMaster.configurationRefusal = "nackConfig No video device found";
    makeChannel("Master", "<clients>" + engineClient("M", "Main", refusingMaster.port()) + "</clients>" +
                              track("v0", "<master>M</master>"));
    // Redundancy is switched on here so that the slave entry of the track counts.
    makeChannel("Slave", "<redundancyMode>1</redundancyMode><clients>" +
                             engineClient("S", "Spare", refusingSlave.port()) + "</clients>" +
                             track("v0", "<slave>S</slave>"));
    open();
    // This runs the window's start-up sequence, which starts the channels. Before it the engines
    // have not been contacted, and no status would arrive.
    window->startUp().checkUpdates();
    ASSERT_TRUE(statusShows("Master", "Engine not available"));
    ASSERT_TRUE(statusShows("Slave", "Engine not available"));
    EXPECT_EQ(channel("Master")->engines().at(0)->status(), ZUVAutomatorEngine::ChannelRefused);
    for (const char *name : {"Master", "Slave"})
        EXPECT_EQ(statusCell(name)->textColor(), QColor(255, 0, 0)) << name;
    // A master shows the caution icon, a slave only the red light.
    EXPECT_EQ(statusCell("Master")->image(), AutomatorChannelWindowImages::errorIcon());
    EXPECT_EQ(statusCell("Slave")->image(),
              AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError));
    EXPECT_FALSE(AutomatorChannelWindowImages::errorIcon().isNull());
    // The caution icon and the lights have one size, so a status can change from one to the other
    // without the cell's picture changing its dimensions.
    EXPECT_EQ(AutomatorChannelWindowImages::errorIcon().size(),
              AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError).size());
    EXPECT_TRUE(
        shownAlerts("Engine configuration error").empty()); // refusing the channel is no configuration error
}

// Three ways to have no time: no engine at all, a channel marked offline, and an engine that plays
// but sends no heartbeat. The first counts as an error and gets the red light, the second gets no
// picture, and the third is fine and shows dashes in place of the time.
TEST_F(ChannelWindowTest, ChannelsWithoutEnginesOfflineAndPlayingWithoutTime) {
    TestEngine engine;
    engine.heartbeats = TestEngine::Heartbeats::Never; // no time reaches the channel
    makeChannel("Bare", "");
    makeChannel("Copy", "<isOffline>T</isOffline>");
    makeChannel("OnAir", "<clients>" + engineClient("E", "Engine", engine.port()) + "</clients>" +
                             track("v0", "<master>E</master>"));
    open();
    window->startUp().checkUpdates();
    EXPECT_TRUE(statusShows("Bare", "No engines"));
    EXPECT_EQ(statusCell("Bare")->image(),
              AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError));
    EXPECT_TRUE(statusShows("Copy", "Offline"));
    EXPECT_TRUE(statusCell("Copy")->image().isNull());
    ASSERT_TRUE(statusShows("OnAir", "Playing --:--:--"));
    EXPECT_EQ(statusCell("OnAir")->image(),
              AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightOK));
    // The first channel that is not offline is selected; its engine is the summary's.
    EXPECT_EQ(window->selectedChannel(), channel("Bare"));
    // "Bare" is the first row, so the selected row and the selected channel agree. "Copy" would be
    // passed over because it is offline.
    EXPECT_EQ(window->channelTable().selectedRowIndexes(), std::vector<int>{0});
}

// The status function is static and needs no engine, so the modes are set by hand and the start-up
// sequence is left out.
TEST_F(ChannelWindowTest, StatusTextsOfEveryMode) {
    makeChannel("Any", "");
    open();
    ZUVAutomatorChannel &any = *channel("Any");
    // The arguments are hours, minutes, seconds and frames. The status texts leave the frames out,
    // so 1, 2, 3, 4 appears as 01:02:03.
    any.setCurrentTime(ZUVProjectTimecode::timecodeWithHours(1, 2, 3, 4));
    struct Case {
        int32_t mode;
        bool withTimecode;
        QString text;
        AutomatorChannelWindowImages::Light light;
    };
    // The time is added for modes 2 and 3 only, and only if asked for. Modes 1, 4 and 5 all read
    // "Stopped" even though a timecode was asked for and the channel has one.
    const Case cases[] = {
        {2, true, "Paused 01:02:03", AutomatorChannelWindowImages::LightPending},
        {2, false, "Paused", AutomatorChannelWindowImages::LightPending},
        {3, true, "Playing 01:02:03", AutomatorChannelWindowImages::LightOK},
        {3, false, "Playing", AutomatorChannelWindowImages::LightOK},
        {1, true, "Stopped", AutomatorChannelWindowImages::LightError},
        {4, true, "Stopped", AutomatorChannelWindowImages::LightError},
        {5, true, "Stopped", AutomatorChannelWindowImages::LightError},
    };
    for (const Case &c : cases) {
        any.setMode(c.mode);
        // A new picture for each case, so that a call that sets none cannot pass with the one left
        // from the case before.
        QImage icon;
        EXPECT_EQ(AutomatorChannelWindowController::statusForChannel(&any, &icon, nullptr, c.withTimecode),
                  c.text)
            << c.mode;
        EXPECT_EQ(icon, AutomatorChannelWindowImages::statusLight(c.light)) << c.mode;
    }
    // A mode without a text gives an empty string, and so does a null channel. These calls also
    // show that both output pointers may be null.
    any.setMode(6);
    EXPECT_EQ(AutomatorChannelWindowController::statusForChannel(&any, nullptr, nullptr, true), "");
    EXPECT_EQ(AutomatorChannelWindowController::statusForChannel(nullptr, nullptr, nullptr, true), "");
    // The timecode function does not depend on playing: in mode 0 it still formats the channel's
    // current time.
    any.setMode(0);
    EXPECT_EQ(AutomatorChannelWindowController::timecodeForChannel(&any), "01:02:03");
}

// With nothing in the settings folder the start-up sequence ends in the sheet for a new channel.
// The tables that depend on a selected channel must cope with having none and report zero rows.
TEST_F(ChannelWindowTest, AServerWithoutChannelsSelectsNoneAndEveryTableIsEmptyAndOpensTheNewChannelSheet) {
    open();
    window->startUp().checkUpdates();
    EXPECT_TRUE(window->newChannelSheet().newChannelPanel().panel->isVisible());
    EXPECT_FALSE(window->selectedChannel());
    EXPECT_FALSE(window->summaryTab().selectedEngine());
    // All the tables are checked in one loop, and the object name in the message tells which of
    // them failed.
    for (AutomatorTable *table : {&window->channelTable(), &window->tracksTable(),
                                  &window->channelUsersTable(), &window->channelRepositoryTable(),
                                  &window->clientsTab().clientRegisteredTable(), &window->decodingTable()})
        EXPECT_EQ(table->numberOfRows(), 0) << table->objectName().toStdString();
    EXPECT_EQ(window->workflowsOutline().outlineModel().rowCount(), 0);
}

// One channel starts with an engine whose set-up fails, and a second such engine is added while
// the first one's alert is still open.
TEST_F(ChannelWindowTest, AConfigurationErrorIsAnAlertOnlyWithoutAnOpenSheet) {
    TestEngine broken, laterBroken;
    // The word "nackConfig" marks a fault in the engine's own set-up. The rest of the reply is the
    // engine's explanation, and the alert shows it without that first word.
    broken.configurationRefusal = laterBroken.configurationRefusal = "nackConfig No video device found";
    makeChannel("First", "<clients>" + engineClient("B", "Studio A", broken.port()) + "</clients>" +
                             track("v0", "<master>B</master>"));
    open();
    window->startUp().checkUpdates();
    ASSERT_TRUE(statusShows("First", "Engine configuration error"));
    ASSERT_TRUE(waitUntil([] { return !shownAlerts("Engine configuration error").empty(); }, 10));
    // While an alert is open it is itself the window that a further sheet would attach to. With
    // none open the channel window is returned, as the last check of this test shows.
    EXPECT_EQ(window->windowForModalSheet(), shownAlerts("Engine configuration error").front());
    EXPECT_TRUE(
        alertTexts(shownAlerts("Engine configuration error").front())
            .contains("The engine \"Studio A\" reported the following error:\n\nNo video device found"));
    EXPECT_EQ(statusCell("First")->image(), AutomatorChannelWindowImages::errorIcon());

    // With that sheet still open a second engine's error brings no second alert.
    ZUVAutomatorEngine::Ptr engine =
        ZUVAutomatorEngine::initWithHostName("127.0.0.1", laterBroken.port(), "Studio B", 0);
    // The start-up sequence is over, so the new engine must be added to the channel and started by
    // hand.
    channel("First")->addClient(engine);
    engine->start();
    // The error must have arrived before the pause starts. Otherwise the count below could be
    // taken before the second error was reported, and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return engine->status() == ZUVAutomatorEngine::ConfigurationError; }));
    waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(shownAlerts("Engine configuration error").size(), 1u);
    ASSERT_TRUE(answerAlert("Engine configuration error", "Ok"));
    EXPECT_EQ(window->windowForModalSheet(), window.get());
}

// An active infinite live input is asked about once, before the channels start.
void ChannelWindowTest::answerInfiniteLive(const QString &answer) {
    // A blockTimecode element in the configuration is what makes the live input count as active.
    // The channel needs no engine for the question to be asked.
    makeChannel("Live", "<blockTimecode><tc>1</tc></blockTimecode>");
    open();
    window->startUp().checkUpdates();
    ASSERT_TRUE(waitUntil([] { return !shownAlerts("Active infinite live input").empty(); }, 5));
    EXPECT_TRUE(alertTexts(shownAlerts("Active infinite live input").front())
                    .contains("The channel \"Live\" has an active Infinite Live Input event on air."));
    // A channel that has started listens on its port, so a connection attempt shows from outside
    // whether it runs. A negative descriptor means that nobody is listening.
    const auto port = uint16_t(channel("Live")->port());
    EXPECT_LT(servertest::connectToLoopback(port), 0); // not started while asking
    ASSERT_TRUE(answerAlert("Active infinite live input", answer));
    // "End Now" removes the stored timecode and "Continue" leaves it alone. Both go on to start
    // the channel.
    EXPECT_EQ(channel("Live")->hasBlockTimecode(), answer == "Continue");
    // There is no wait between the answer and this attempt, so the channels must be started while
    // the answer is being handled.
    const int fd = servertest::connectToLoopback(port);
    EXPECT_GE(fd, 0); // started after the answer
    if (fd >= 0) close(fd);
    EXPECT_TRUE(noAlertAppears("Active infinite live input"));
}

TEST_F(ChannelWindowTest, EndNowEndsTheInfiniteLiveInputThenStartsTheChannels) {
    answerInfiniteLive("End Now");
}

TEST_F(ChannelWindowTest, ContinueOnlyStartsTheChannels) {
    answerInfiniteLive("Continue");
}

// The command is called on the table directly, so the table itself must check the lock and the
// selection and not rely on a disabled menu item.
TEST_F(ChannelWindowTest, DeleteAsksOnlyWhenUnlockedAndSomethingIsSelected) {
    makeChannel("Tracks", track("v0") + track("g0") + track("a0"));
    open();
    AutomatorTable &tracks = window->tracksTable();
    ASSERT_EQ(tracks.numberOfRows(), 3);
    // A row can be selected while the window is locked, so the lock alone keeps the command from
    // asking here.
    tracks.selectRowIndexes({0}, false);
    tracks.deleteItems(); // locked
    EXPECT_TRUE(noAlertAppears("Remove layer from channel"));
    unlock();
    tracks.selectRowIndexes({}, false);
    tracks.deleteItems(); // nothing selected
    EXPECT_TRUE(noAlertAppears("Remove layer from channel"));

    tracks.selectRowIndexes({1}, false);
    tracks.deleteItems();
    ASSERT_TRUE(answerAlert("Remove layer from channel", "Cancel"));
    EXPECT_EQ(channel("Tracks")->tracks().size(), 3u);
    // The title depends on the number of rows: one gives "Remove layer", two give "Remove layers".
    // Rows 0 and 2 of v0, g0, a0 go together and g0 stays. Both numbers refer to the list before
    // the removal, so taking out row 0 must not shift the second one.
    tracks.selectRowIndexes({0, 2}, false);
    tracks.deleteItems();
    ASSERT_TRUE(answerAlert("Remove layers from channel", "Remove"));
    ASSERT_EQ(channel("Tracks")->tracks().size(), 1u);
    EXPECT_EQ(channel("Tracks")->tracks().front()->identifier(), "g0");
    EXPECT_EQ(tracks.numberOfRows(), 1);
    // The Delete key is the same command.
    tracks.selectRowIndexes({0}, false);
    // The event carries Key_Backspace and goes straight to the table, so the keyboard focus plays
    // no part. One row is left by now, hence the title in the singular.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&tracks, &key);
    EXPECT_TRUE(answerAlert("Remove layer from channel", "Cancel"));
}

// One playing channel in the selection blocks the whole command, and the idle one selected with it
// stays as well.
TEST_F(ChannelWindowTest, PlayingChannelsAreNotDeleted) {
    makeChannel("Idle", "");
    makeChannel("OnAir", "");
    open();
    unlock();
    // Mode 3 is the playing one. Setting it directly spares the test an engine.
    channel("OnAir")->setMode(3);
    window->channelTable().selectRowIndexes({0, 1}, false);
    window->channelTable().deleteItems();
    ASSERT_TRUE(waitUntil([] { return !shownAlerts("Cannot delete playing channels").empty(); }, 5));
    EXPECT_TRUE(alertTexts(shownAlerts("Cannot delete playing channels").front())
                    .contains("You have selected one or more channels that are currently playing out."));
    ASSERT_TRUE(answerAlert("Cannot delete playing channels", "Ok"));
    EXPECT_EQ(automator->channels().size(), 2u);

    // An idle channel goes, and the table follows the server.
    channel("OnAir")->setMode(0);
    // The order of the channels is not assumed. There are two of them, so if "Idle" is not the
    // first it is in row 1.
    const int idleRow = automator->channels().front()->name() == "Idle" ? 0 : 1;
    window->channelTable().selectRowIndexes({idleRow}, false);
    window->channelTable().deleteItems();
    ASSERT_TRUE(answerAlert("Remove channel", "Remove"));
    ASSERT_EQ(automator->channels().size(), 1u);
    EXPECT_EQ(window->channelTable().numberOfRows(), 1);
    // The selected channel has just been removed, so the window must move the selection to one
    // that still exists.
    EXPECT_EQ(window->selectedChannel(), channel("OnAir"));
}

// U1 has no password element and U2 has one, so the caution picture must appear on the first
// button and not on the second.
TEST_F(ChannelWindowTest, UserRowsShowAMissingPasswordAndTheirControlsFindTheirRow) {
    makeChannel("Users",
                "<users><user><uid>U1</uid><name>open</name></user>"
                "<user><uid>U2</uid><name>closed</name><password>0123456789abcdef0123456789abcdef01234567"
                "</password></user></users>");
    open();
    AutomatorTable &users = window->channelUsersTable();
    ASSERT_EQ(users.numberOfRows(), 2);
    // The button is fetched from its cell at each use, because a reload of the table can replace
    // the cell.
    const auto configure = [&](int row) { return window->cellView(users, "configure", row)->button(); };
    EXPECT_EQ(configure(0)->property("image").value<QImage>(), AutomatorChannelWindowImages::cautionImage());
    EXPECT_TRUE(configure(1)->property("image").value<QImage>().isNull());
    // Both buttons are drawn, the one of the user with a password too: their title and their bezel.
    for (int row : {0, 1}) {
        QPushButton *button = configure(row);
        EXPECT_TRUE(button->isVisibleTo(window->cellView(users, "configure", row))) << row;
        EXPECT_EQ(button->text(), "Password…") << row;
        EXPECT_EQ(button->width(), configure(0)->width()) << row;
        // A button that was not painted, or just filled with one colour, gives very few colours.
        // Text and a bezel give more than four, so the check does not depend on the exact look.
        EXPECT_GT(colourCount(button->grab().toImage()), 4) << row;
    }
    // The handlers get only the control that was used and find the user through the row that
    // contains it. This must work for the button and for the pop-up alike.
    EXPECT_EQ(window->userForSender(configure(1)), channel("Users")->users().at(1));
    EXPECT_EQ(window->userForSender(window->cellView(users, "rights", 0)->popupButton()),
              channel("Users")->users().at(0));
    // A control that sits in no row has no user, and the lookup must give null for it.
    QPushButton stray;
    EXPECT_FALSE(window->userForSender(&stray));
    EXPECT_EQ(window->channelForSender(window->cellView(window->channelTable(), "format", 0)->popupButton()),
              channel("Users"));
}

// The lock changes the enabled state by remaking the cells, and the selection has to survive two
// such changes. Rows 0 and 2 are chosen with a gap, so a selection restored as one range would
// show.
TEST_F(ChannelWindowTest, ATableDisabledAndEnabledAgainKeepsItsSelection) {
    makeChannel("Tracks", track("v0") + track("v1") + track("g0"));
    open();
    unlock();
    AutomatorTable &tracks = window->tracksTable();
    tracks.selectRowIndexes({0, 2}, false);
    // This pointer is valid until the lock click only, since the cells are then remade. The checks
    // after it fetch the pop-up again.
    QComboBox *before = window->cellView(tracks, "master", 0)->popupButton();
    EXPECT_TRUE(before->isEnabled());
    lock();
    EXPECT_FALSE(window->cellView(tracks, "master", 0)->popupButton()->isEnabled()); // remade disabled
    unlock();
    EXPECT_EQ(tracks.selectedRowIndexes(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(window->cellView(tracks, "master", 0)->popupButton()->isEnabled());
}

// v0 is in row 0 and g0 in row 1. The cell for the infinite graphic exists in both rows, but only
// the graphic track's cell holds a file pop-up, and for the other the lookup gives null.
TEST_F(ChannelWindowTest, TrackCellsByKindAndRedundancy) {
    makeChannel("Tracks", "<redundancyMode>0</redundancyMode>" + track("v0") + track("g0") + track("a0"));
    open();
    AutomatorTable &tracks = window->tracksTable();
    EXPECT_FALSE(window->cellView(tracks, "infinite", 0)->pathPopupIfAny()); // only graphic tracks
    ASSERT_TRUE(window->cellView(tracks, "infinite", 1)->pathPopupIfAny());
    // With redundancy mode 0 the slave pop-up shows a fixed text and stays disabled. The window is
    // locked here as well, so the text is what tells the mode.
    QComboBox *slave = window->cellView(tracks, "slave", 0)->popupButton();
    EXPECT_EQ(slave->currentText(), "No redundancy");
    EXPECT_FALSE(slave->isEnabled());
}

// An empty title stands for a separator. The shorter list has 6 + 5 + 11 = 22 formats and 3
// separators, 25 entries. The separators fall at 6, at 6 + 1 + 5 = 12 and at 12 + 1 + 11 = 24. The
// full list adds 16 more entries behind the same 25, so the positions in the shorter list hold in
// both.
TEST_F(ChannelWindowTest, TheFormatMenuHoldsSDAndHDInThreeGroupsThenUHDAnd4K) {
    const std::vector<QString> all = AutomatorChannelWindowFormat::formatMenuTitles(true);
    const std::vector<QString> sdAndHD = AutomatorChannelWindowFormat::formatMenuTitles(false);
    ASSERT_EQ(sdAndHD.size(), 25u);
    EXPECT_EQ(std::count(sdAndHD.begin(), sdAndHD.end(), QString()), 3);
    EXPECT_EQ(sdAndHD[6], QString());  // after the six SD formats
    EXPECT_EQ(sdAndHD[12], QString()); // after the five 720 formats
    EXPECT_EQ(sdAndHD[24], QString()); // after the eleven 1080 formats
    EXPECT_EQ(sdAndHD[13], "HD 1080i25");
    EXPECT_EQ(all.size(), 41u);
    EXPECT_EQ(all[25], "UHD p23.98");
    EXPECT_EQ(std::vector<QString>(all.begin(), all.begin() + 25), sdAndHD);

    // The setting is given as if on the command line, and before open(), because the window must
    // find it there when it fills its menu.
    zuv::UserDefaults::standard().setArguments({"-enable4K", "NO"});
    open();
    EXPECT_EQ(window->formatSheets().formatMenu().actions().size(), 25);
    // The standard defaults are shared by the whole process, so the override must be taken back or
    // later tests would run with it.
    zuv::UserDefaults::standard().setArguments({});
}

// An item stands either for a client or for a group. With a client it takes the client's name
// whatever the type; without one it gets the heading of the type. The type 3 has no heading and
// gives an empty name, not an error.
TEST(ChannelWindowClient, NamesItsClientOrTheGroupOfItsType) {
    const ZUVAutomatorClient::Ptr client = ZUVAutomatorClient::initWithHostName("host", 5509, "Studio", 1);
    EXPECT_EQ(AutomatorChannelWindowClient::windowClientWithClient(client, 0)->name(), "Studio");
    EXPECT_EQ(AutomatorChannelWindowClient::windowClientWithClient(client, 0)->client(), client);
    const std::pair<uint32_t, std::string> headings[] = {
        {0, "Engines - cendro"}, {1, "Interfaces - borvel"}, {2, "Interfaces - astrel"}, {3, ""}};
    for (const auto &[type, name] : headings) {
        const AutomatorChannelWindowClient::Ptr item =
            AutomatorChannelWindowClient::windowClientWithClient(nullptr, type);
        EXPECT_EQ(item->name(), name) << type;
        EXPECT_EQ(item->type(), type);
    }
}

// The settings live in a file of their own, so the real preferences are left alone. Each check
// builds a new UserDefaults over that file and so reads what was stored, not what the first object
// still holds in memory.
TEST(AutomatorPreferences, TheCheckBoxWritesUseBonjourOnlyWhenClicked) {
    zuv::test::TempFolder folder;
    const std::string file = folder.file("Dravik.plist");
    zuv::UserDefaults defaults("Dravik", file);
    const char *key = AutomatorPreferencesController::UseBonjourKey;
    {
        // Opening and closing the panel must not write the shown value. An unset key and a stored
        // "false" look the same in the check box but not in the file.
        AutomatorPreferencesController preferences(defaults);
        EXPECT_FALSE(preferences.useBonjour().isChecked());
        preferences.show();
        preferences.close();
    }
    EXPECT_FALSE(zuv::UserDefaults("Dravik", file).object(key)); // untouched: still unset
    {
        AutomatorPreferencesController preferences(defaults);
        preferences.useBonjour().click();
    }
    EXPECT_TRUE(zuv::UserDefaults("Dravik", file).boolean(key)); // stored in the file
    AutomatorPreferencesController again(defaults);
    EXPECT_TRUE(again.useBonjour().isChecked());
    // The file is read while this controller is still alive, so the click itself must write it.
    // The fallback for the last check is true, so a false result can only come from a stored
    // value.
    again.useBonjour().click();
    EXPECT_FALSE(zuv::UserDefaults("Dravik", file).boolean(key, true));
}

// The first workflow is added with no flags and the second as deletable, in this order, so the
// rows are 0 and 1.
TEST_F(ChannelWindowTest, WorkflowsDeleteOnlyWhenEverySelectedOneMayGo) {
    makeChannel("Flows", "");
    open();
    unlock();
    // Daemons that do not answer: their workflows know their port but do not run.
    const ZUVAutomatorChannel::Ptr flows = channel("Flows");
    // The port is kept because the connection text must name it. Nothing listens there, which
    // leaves the workflow pending with the matching light.
    const int port = servertest::freeLoopbackPort();
    flows->channelWorkflows().addWorkflowWithRemoteHost("127.0.0.1", port, 0);
    flows->channelWorkflows().addWorkflowWithRemoteHost("127.0.0.1", servertest::freeLoopbackPort(),
                                                        ZUVAutomatorWorkflow::Deletable);
    // The workflows were added to the channel directly, not through the window. The channel is
    // selected again so that the outline shows them.
    window->selectChannel(flows, true);
    AutomatorOutline &outline = window->workflowsOutline();
    ASSERT_EQ(outline.outlineModel().rowCount(), 2);
    const auto *connection = qobject_cast<AutomatorTablePopupCellView *>(
        outline.viewForItemColumn(flows->channelWorkflows().workflows().at(0).get(), "connection"));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->text(), QString("Connected on port %1").arg(port));
    EXPECT_EQ(connection->image(),
              AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightPending));

    // The selection holds a workflow that may not go, so the whole command is refused and the
    // deletable one stays too.
    outline.selectAll();
    outline.deleteItems();
    ASSERT_TRUE(answerAlert("Cannot remove workflow", "Ok"));
    EXPECT_EQ(flows->channelWorkflows().workflows().size(), 2u);
    // Only the second row, the deletable one, is selected now. ClearAndSelect drops the rest of
    // the earlier selection, which would bring the refusal again.
    outline.selectionModel()->select(outline.outlineModel().index(1, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline.deleteItems();
    ASSERT_TRUE(answerAlert("Remove workflow from channel", "Remove"));
    ASSERT_EQ(flows->channelWorkflows().workflows().size(), 1u);
    EXPECT_FALSE(flows->channelWorkflows().workflows().front()->deletable());
    EXPECT_EQ(outline.outlineModel().rowCount(), 1);
}

// ---- the lock and expert mode ----

namespace {

// The enabled state of every control the lock governs, in a fixed order.
std::vector<bool> lockedControls(const AutomatorChannelWindowController &window) {
    // The order is part of the contract: channels, users, tracks, repositories, decoding,
    // registered clients, workflows, and last the expert segment of the toolbar. The tests compare
    // with literal lists of eight values, so a control added or moved here must be changed there
    // as well.
    return {window.channelTable().isEnabled(),     window.channelUsersTable().isEnabled(),
            window.tracksTable().isEnabled(),      window.channelRepositoryTable().isEnabled(),
            window.decodingTable().isEnabled(),    window.clientsTab().clientRegisteredTable().isEnabled(),
            window.workflowsOutline().isEnabled(), window.toolbarAuthorize().segment(1).enabled};
}

// The title must match exactly. The result is null if the panel has no such button, and the
// callers click it without a check, so a renamed button ends the test hard.
QPushButton *panelButton(const QWidget *panel, const QString &title) {
    for (QPushButton *button : panel->findChildren<QPushButton *>())
        if (button->text() == title) return button;
    return nullptr;
}

QPushButton *sheetButton(const AutomatorChannelWindowController &window, const QString &title) {
    return panelButton(&window.superUserSheet().toolbarSuperUserPanel(), title);
}

} // namespace

// The window is unlocked in the two possible ways, and the state of the eight controls is recorded
// after the first and compared after the second. The fixture's unlock() is not used, because it
// would hide the sheet and the waiting state that are checked here.
TEST_F(ChannelWindowTest, TheSuperUserPasswordUnlocksTheSameControlsAsAGrantedAdministratorRequest) {
    makeChannel("Tracks", track("v0") + track("g0"));
    open();
    ZUVGK2SegmentedControl &authorize = window->toolbarAuthorize();
    EXPECT_FALSE(window->authorized());
    EXPECT_EQ(lockedControls(*window), std::vector<bool>(8, false));

    // Shift-Option opens the sheet instead of asking the system.
    clickSegment(authorize, 0, Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_TRUE(window->superUserSheet().toolbarSuperUserPanel().isVisible());
    EXPECT_EQ(zuv::guitest::unusableButtons(&window->superUserSheet().toolbarSuperUserPanel()),
              QStringList());
    EXPECT_FALSE(authorize.isSelected(0));
    // The text is one letter short of the right one, so a comparison of beginnings would let it
    // pass.
    window->superUserSheet().toolbarSuperUserPassword().setText("plumvak");
    sheetButton(*window, "OK")->click();
    EXPECT_TRUE(
        window->superUserSheet().toolbarSuperUserPanel().isVisible()); // a wrong password keeps it open
    EXPECT_FALSE(window->authorized());
    window->superUserSheet().toolbarSuperUserPassword().setText("plumvake");
    sheetButton(*window, "OK")->click();
    EXPECT_FALSE(window->superUserSheet().toolbarSuperUserPanel().isVisible());
    EXPECT_TRUE(window->superUserSheet().toolbarSuperUserPassword().text().isEmpty()); // not kept
    ASSERT_TRUE(window->authorized());
    EXPECT_TRUE(authorize.isSelected(0));
    // Kept for the comparison with the administrator request further down.
    const std::vector<bool> bySuperUser = lockedControls(*window);
    EXPECT_EQ(bySuperUser, std::vector<bool>(8, true));
    // The sheet must work without a request to the system, and the record is still empty from
    // SetUp.
    EXPECT_TRUE(polkitAsked().empty());
    // Unlocking plays the bundle's "lockOpening" on the audio output, locking "lockClosing".
    std::vector<int16_t> opening;
    double rate = 0;
    ASSERT_TRUE(AutomatorSound::readWave(zuv::Bundle::main()->pathForResource("lockOpening", "wav"), &opening, &rate));
    // The wave must have some length. With an empty one the comparison of the played frames below
    // would hold before anything was played.
    EXPECT_GT(opening.size(), 1000u);
    EXPECT_EQ(AutomatorSound::lastPlayed(), "lockOpening");
    // The sound runs on while events are processed, so the count is polled until it reaches the
    // number of values read from the file.
    EXPECT_TRUE(waitUntil([&] { return AutomatorSound::framesPlayed() == opening.size(); }, 10));

    lock();
    EXPECT_EQ(AutomatorSound::lastPlayed(), "lockClosing");
    EXPECT_FALSE(authorize.isSelected(0));
    EXPECT_EQ(lockedControls(*window), std::vector<bool>(8, false));
    // "Cancel" on the sheet leaves it locked.
    clickSegment(authorize, 0, Qt::ShiftModifier | Qt::AltModifier);
    // The right password is typed before "Cancel", so it is the button that decides and not the
    // text.
    window->superUserSheet().toolbarSuperUserPassword().setText("plumvake");
    sheetButton(*window, "Cancel")->click();
    EXPECT_FALSE(window->superUserSheet().toolbarSuperUserPanel().isVisible());
    EXPECT_FALSE(window->authorized());

    // A plain click asks polkit; the lock segment waits disabled for the answer.
    clickSegment(authorize, 0);
    // The request runs while the event loop goes on. The segment is disabled in the meantime, so a
    // second click cannot start another request.
    EXPECT_FALSE(authorize.segment(0).enabled);
    ASSERT_TRUE(waitUntil([&] { return window->authorized(); }));
    EXPECT_TRUE(authorize.segment(0).enabled);
    EXPECT_TRUE(authorize.isSelected(0));
    EXPECT_EQ(lockedControls(*window), bySuperUser);
    EXPECT_NE(polkitAsked().find("--action-id org.freedesktop.policykit.exec --process "), std::string::npos);
    EXPECT_NE(polkitAsked().find(" --allow-user-interaction"), std::string::npos);
}

TEST_F(ChannelWindowTest, ARefusedRequestLeavesTheWindowLockedWithTheLockEnabledAndDeselected) {
    makeChannel("Tracks", track("v0"));
    open();
    // A number other than 0 makes the script refuse. The window must treat that as an answer and
    // not go on waiting.
    answerPolkit(1);
    ZUVGK2SegmentedControl &authorize = window->toolbarAuthorize();
    clickSegment(authorize, 0);
    EXPECT_FALSE(authorize.segment(0).enabled);
    // The segment is enabled again when the answer has arrived. Waiting for authorized() would not
    // help here, since it stays false from beginning to end.
    ASSERT_TRUE(waitUntil([&] { return authorize.segment(0).enabled; }));
    // The window would also be locked if nobody had been asked, so the record must show that the
    // request was made.
    EXPECT_FALSE(polkitAsked().empty());
    EXPECT_FALSE(window->authorized());
    EXPECT_FALSE(authorize.isSelected(0));
    EXPECT_EQ(lockedControls(*window), std::vector<bool>(8, false));
}

// Without a channel the tracks, repositories and decoding tables stay disabled even when unlocked.
// The other five entries of lockedControls are enabled, the workflows outline among them.
TEST_F(ChannelWindowTest, UnlockedWithoutAChannelOnlyTheChannelAndUserControlsAndTheExpertSwitchAreEnabled) {
    open();
    unlock();
    // The registered clients' table follows the lock alone (it has no rows without a channel).
    EXPECT_EQ(lockedControls(*window), (std::vector<bool>{true, true, false, false, false, true, true, true}));
}

TEST_F(ChannelWindowTest, TheExpertSwitchShowsAndHidesTheFiveExpertTabsInTheirPlaces) {
    makeChannel("Tracks", track("v0"));
    open();
    ZUVGK2SegmentedControl &authorize = window->toolbarAuthorize();
    // The tabs hidden in plain mode do not sit at the end: "events" comes between "format" and
    // "users", and the others after "users". Showing them must therefore insert at the right place
    // and not append.
    const std::vector<QString> plain = {"tracks", "repositories", "format", "users"};
    const std::vector<QString> all = {"tracks",     "repositories", "format",    "events", "users",
                                      "interfaces", "advanced",     "workflows", "mos"};
    EXPECT_EQ(window->shownTabIdentifiers(), plain);
    EXPECT_FALSE(authorize.segment(1).enabled); // only while unlocked
    unlock();

    // Selecting the switch asks first. With "No" the segment, which the click has just selected,
    // must be deselected again.
    clickSegment(authorize, 1);
    ASSERT_TRUE(answerAlert("Expert user", "No"));
    EXPECT_FALSE(authorize.isSelected(1));
    EXPECT_EQ(window->shownTabIdentifiers(), plain);

    clickSegment(authorize, 1);
    ASSERT_TRUE(answerAlert("Expert user", "Yes"));
    EXPECT_TRUE(window->expertUser());
    EXPECT_EQ(window->shownTabIdentifiers(), all);
    // Index 2 is "format" in both lists, with the title "Decoding". It is made the current tab so
    // that hiding the expert tabs happens with a tab in use that stays.
    window->settingsTabs().setCurrentIndex(2);

    clickSegment(authorize, 1); // deselecting asks nothing
    EXPECT_FALSE(window->expertUser());
    EXPECT_EQ(window->shownTabIdentifiers(), plain);
    EXPECT_EQ(window->settingsTabs().tabText(2), "Decoding");
    EXPECT_TRUE(noAlertAppears("Expert user"));

    // Locking keeps expert mode and its tabs.
    clickSegment(authorize, 1);
    ASSERT_TRUE(answerAlert("Expert user", "Yes"));
    // Locking disables the expert segment but does not switch the mode off. Index 5 in the full
    // list is "interfaces", whose title is "Clients".
    lock();
    EXPECT_EQ(window->shownTabIdentifiers(), all);
    EXPECT_EQ(window->settingsTabs().tabText(5), "Clients");
}

// What is stored and compared is the SHA-256 digest of the typed text, not the text. Upper and
// lower case and a trailing space matter, and an empty field does not unlock.
TEST(ChannelWindowSuperUser, ThePasswordIsComparedThroughTheDigestSetting) {
    EXPECT_EQ(AutomatorChannelWindowSuperUser::DefaultSuperUserPasswordDigest,
              QCryptographicHash::hash("plumvake", QCryptographicHash::Sha256).toHex());
    const std::pair<QString, bool> defaults[] = {
        {"plumvake", true}, {"Plumvake", false}, {"plumvake ", false}, {"", false}};
    for (const auto &[typed, unlocks] : defaults)
        EXPECT_EQ(AutomatorChannelWindowSuperUser::isSuperUserPassword(typed), unlocks)
            << typed.toStdString();
    // The digest is written in capital letters here, so a setting must work in either case of its
    // hexadecimal digits.
    const std::string other = QCryptographicHash::hash("s3cret", QCryptographicHash::Sha256).toHex().toUpper().toStdString();
    // The setting replaces the built-in digest and does not add to it, so the default password
    // stops working while it is set. It is taken back at the end because later tests share these
    // defaults.
    zuv::UserDefaults::standard().setArguments(
        {std::string("-") + AutomatorChannelWindowSuperUser::SuperUserPasswordDigestKey, other});
    EXPECT_TRUE(AutomatorChannelWindowSuperUser::isSuperUserPassword("s3cret"));
    EXPECT_FALSE(AutomatorChannelWindowSuperUser::isSuperUserPassword("plumvake"));
    zuv::UserDefaults::standard().setArguments({});
}

// ---- the engine menus ----

namespace {

// The titles a menu offers (its hidden items left out).
std::vector<QString> offeredEngines(const QComboBox &popup) {
    // Tag 1 marks the items that stand for engines. Commands have negative tags and other items
    // are skipped. Two engines with one name give two equal titles here, so the list is not a set.
    std::vector<QString> titles;
    for (int i = 0; i < popup.count(); ++i)
        if (AutomatorChannelWindowEngines::engineMenuTag(popup, i) == 1 &&
            !AutomatorChannelWindowEngines::engineMenuItemHidden(popup, i))
            titles.push_back(popup.itemText(i));
    return titles;
}

std::vector<int> offeredCommands(const QComboBox &popup) {
    // Tags are collected in menu order, so the expected lists check the order of the commands as
    // well as their presence.
    std::vector<int> tags;
    for (int i = 0; i < popup.count(); ++i) {
        const int tag = AutomatorChannelWindowEngines::engineMenuTag(popup, i);
        if (tag < 0 && !AutomatorChannelWindowEngines::engineMenuItemHidden(popup, i)) tags.push_back(tag);
    }
    return tags;
}

// Chooses the item as the user does.
void choose(QComboBox &popup, int index) {
    // Setting the index from the program does not emit activated(), which QComboBox keeps for the
    // user's choices. The handlers listen for that signal, so it is emitted here by hand.
    popup.setCurrentIndex(index);
    emit popup.activated(index);
}

} // namespace

// One engine really plays and three share a port on which nobody listens. T1 and T2 have the same
// name and can be told apart only by their identifier.
TEST_F(ChannelWindowTest, EngineMenusOfferEachEngineInOneRoleAndTheCommandsItsStatusAllows) {
    TestEngine playing;
    const uint16_t nowhere = servertest::freeLoopbackPort();
    makeChannel("Engines", "<redundancyMode>1</redundancyMode><clients>" + engineClient("P", "Main", playing.port()) +
                               engineClient("D", "Spare", nowhere) + engineClient("T1", "Twin", nowhere) +
                               engineClient("T2", "Twin", nowhere) + "</clients>" +
                               track("v0", "<master>P</master><slave>D</slave>") + track("g0"));
    open();
    window->startUp().checkUpdates();
    const ZUVAutomator::Channel engines = channel("Engines");
    // Playing alone is not enough: the properties arrive separately, and the command that shows
    // them is expected in the menu below.
    ASSERT_TRUE(waitUntil([&] {
        return engines->engines().at(0)->status() == ZUVAutomatorEngine::Playing &&
               engines->engines().at(0)->hasProperties();
    }));
    unlock();
    using W = AutomatorChannelWindowEngines;
    // Every choice can remake the table's cells, so the pop-up is fetched anew at each use and
    // must not be kept in a variable.
    const auto popup = [&](const char *column, int row) {
        return window->cellView(window->tracksTable(), column, row)->popupButton();
    };
    // The master menu leaves out the slave engine, the slave menu the master engine.
    EXPECT_EQ(offeredEngines(*popup("master", 0)), (std::vector<QString>{"Main", "Twin", "Twin"}));
    EXPECT_EQ(offeredEngines(*popup("slave", 0)), (std::vector<QString>{"Spare", "Twin", "Twin"}));
    EXPECT_EQ(popup("master", 0)->currentText(), "Main");
    // Playing: quit and properties; disconnected and never configured: delete only.
    EXPECT_EQ(offeredCommands(*popup("master", 0)),
              (std::vector<int>{W::NewEngine, W::ConfigureEngine, W::RemoveEngineFromTrack, W::QuitEngine,
                                W::RemoveEngineFromRole, W::EngineProperties}));
    EXPECT_EQ(offeredCommands(*popup("slave", 0)), (std::vector<int>{W::NewEngine, W::ConfigureEngine, W::DeleteEngine,
                                                                     W::RemoveEngineFromTrack,
                                                                     W::RemoveEngineFromRole}));
    // No engine: only the new-engine command.
    EXPECT_EQ(popup("master", 1)->currentIndex(), 0);
    EXPECT_EQ(offeredCommands(*popup("master", 1)), std::vector<int>{W::NewEngine});

    // Of two engines with one name, the first in channel order is bound, and saved.
    choose(*popup("master", 1), popup("master", 1)->findText("Twin") + 1);
    EXPECT_EQ(engines->tracks().at(1)->masterUID(), std::optional<std::string>("T1"));
    EXPECT_NE(zuv::test::readFile(engines->path() + "/config.xml").find("<master>T1</master>"), std::string::npos);
    EXPECT_EQ(popup("master", 1)->currentText(), "Twin");
    // Bound as a master it is no longer offered as a slave.
    EXPECT_EQ(offeredEngines(*popup("slave", 0)), (std::vector<QString>{"Spare", "Twin"}));

    // Delete asks first; "Cancel" keeps the engine, "Delete" takes it off the channel and every track.
    choose(*popup("slave", 0), popup("slave", 0)->findData(W::DeleteEngine, Qt::UserRole + 1));
    ASSERT_TRUE(answerAlert("Delete engine", "Cancel"));
    EXPECT_EQ(engines->engines().size(), 4u);
    choose(*popup("slave", 0), popup("slave", 0)->findData(W::DeleteEngine, Qt::UserRole + 1));
    ASSERT_TRUE(answerAlert("Delete engine", "Delete"));
    // Four engines become three. The track that had the deleted one as slave loses the reference,
    // and its menu goes back to the entry at index 0, which stands for no engine.
    EXPECT_EQ(engines->engines().size(), 3u);
    EXPECT_FALSE(engines->tracks().at(0)->slaveUID());
    EXPECT_EQ(popup("slave", 0)->currentIndex(), 0);
}

// ---- the general settings ----

TEST_F(ChannelWindowTest, ARestartTurnedOnKeepsItsValueAndOnlyAZeroBecomesItsDefault) {
    makeChannel("Restarts", "<restartEngineMasterDrift>0</restartEngineMasterDrift>"
                            "<restartEngineReconnects>0</restartEngineReconnects>");
    open();
    const ZUVAutomator::Channel restarts = channel("Restarts");
    QCheckBox &drift = window->generalTab().restartDriftEnable();
    EXPECT_FALSE(drift.isEnabled()); // locked
    unlock();
    EXPECT_FALSE(drift.isChecked());
    EXPECT_FALSE(window->generalTab().restartDriftField().isEnabled());

    drift.click();
    EXPECT_EQ(restarts->restartEngineMasterDrift(), 5);
    EXPECT_EQ(window->generalTab().restartDriftField().text(), "5");
    EXPECT_TRUE(window->generalTab().restartDriftField().isEnabled());
    // setText does not emit editingFinished(), which a real edit ends with, so it is emitted by
    // hand for the value to reach the channel.
    window->generalTab().restartDriftField().setText("12");
    emit window->generalTab().restartDriftField().editingFinished();
    EXPECT_EQ(restarts->restartEngineMasterDrift(), 12);
    // Turned on a second time: the typed value stays.
    drift.setChecked(true);
    window->generalTab().restartChanged(&drift);
    EXPECT_EQ(restarts->restartEngineMasterDrift(), 12);
    // Switching off writes 0 over the 12, so the typed value is lost and the next click brings the
    // default of 5 again.
    drift.click(); // off
    EXPECT_EQ(restarts->restartEngineMasterDrift(), 0);
    EXPECT_FALSE(window->generalTab().restartDriftField().isEnabled());
    drift.click();
    EXPECT_EQ(restarts->restartEngineMasterDrift(), 5);

    window->generalTab().restartReconnectEnable().click();
    EXPECT_EQ(restarts->restartEngineReconnects(), 3);
    EXPECT_EQ(window->generalTab().restartReconnectField().text(), "3");
}

// As with the restarts, the value 0 is the "off" state. Entering zero in the field must therefore
// clear the check box and disable both controls.
TEST_F(ChannelWindowTest, AMasterOffsetOfZeroSwitchesTheOffsetOff) {
    makeChannel("Offset", "<masterTimecodeOffset>-50</masterTimecodeOffset>");
    open();
    unlock();
    const ZUVAutomator::Channel offset = channel("Offset");
    ZUVGK2TimecodeField &field = window->generalTab().masterTimecodeOffsetField();
    QComboBox &sign = window->generalTab().masterTimecodeOffsetPopup();
    // A negative offset shows as its absolute value with the sign on tag 1 (25 frames a second here).
    EXPECT_TRUE(window->generalTab().masterTimecodeOffsetEnable().isChecked());
    // 50 frames at 25 a second are 2 seconds and 0 frames.
    EXPECT_EQ(field.stringValue(), "00:00:02:00");
    EXPECT_EQ(sign.currentData().toInt(), 1);
    EXPECT_TRUE(field.isEnabled());

    field.setHoursMinutesSecondsFrames(0, 0, 0, 0);
    field.sendAction();
    EXPECT_EQ(offset->frameOffset(), 0);
    EXPECT_FALSE(window->generalTab().masterTimecodeOffsetEnable().isChecked());
    EXPECT_FALSE(field.isEnabled());
    EXPECT_FALSE(sign.isEnabled());
    // The opening bracket after the 0 makes the match cover the whole number. The file is read
    // right after the action, so the change must be saved at once.
    EXPECT_NE(zuv::test::readFile(offset->path() + "/config.xml").find("<masterTimecodeOffset>0<"),
              std::string::npos);

    window->generalTab().masterTimecodeOffsetEnable().click();
    EXPECT_TRUE(field.isEnabled());
    // 1 second and 5 frames are 25 + 5 = 30 frames. The sign is put on tag 0 before the action is
    // sent, because the field's action reads both controls.
    field.setHoursMinutesSecondsFrames(0, 0, 1, 5);
    sign.setCurrentIndex(sign.findData(0));
    field.sendAction();
    EXPECT_EQ(offset->frameOffset(), 30);
    // Changing the sign alone is enough to store the value again, with the field unchanged: 30
    // becomes -30.
    sign.setCurrentIndex(sign.findData(1));
    emit sign.activated(sign.currentIndex());
    EXPECT_EQ(offset->frameOffset(), -30);
    EXPECT_NE(zuv::test::readFile(offset->path() + "/config.xml").find("<masterTimecodeOffset>-30<"),
              std::string::npos);
}

// Cancelling the file chooser is not a "leave as it is" here: it removes the graphic. The
// auto-hide colour depends on the graphic and must go with it, or the file would keep a colour
// with nothing to use it for.
TEST_F(ChannelWindowTest, TheInfiniteGraphicChooserSetsTheGraphicAndCancellingRemovesItWithItsAutoHideColour) {
    makeChannel("Graphic", track("v0") + track("g0"));
    open();
    const ZUVAutomator::Channel graphic = channel("Graphic");
    const ZUVAutomatorTrack::Ptr g0 = graphic->tracks().at(1);
    zuv::test::TempFolder folder;
    const std::string logo = folder.file("logo.qtz");
    ASSERT_TRUE(zuv::test::writeFile(logo, "composition"));
    unlock();
    AutomatorTable &tracks = window->tracksTable();
    std::optional<std::string> answer = logo; // the file chosen; none cancels
    QString filter;
    // The hook takes the place of the file dialog for all pop-ups in the process. It holds
    // references to this test's variables, so changing "answer" later changes its reply, and it
    // must be removed before the test ends.
    zuv::gui::PopUpButton::setOpenPanelHook([&](QFileDialog &panel) {
        filter = panel.nameFilters().join(";");
        if (!answer) return int(QDialog::Rejected);
        panel.selectFile(QString::fromStdString(*answer));
        return int(QDialog::Accepted);
    });
    window->enginesMenus().channelSelectInfiniteGraphic(window->cellView(tracks, "infinite", 1)->pathPopup());
    EXPECT_EQ(filter, "*.composition *.jscomposition *.qtz *.jpg *.png");
    EXPECT_EQ(g0->infiniteGraphic(), std::optional<std::string>(logo));
    // The pop-up shows the last part of the path, while the track keeps the whole path.
    EXPECT_EQ(window->cellView(tracks, "infinite", 1)->pathPopup()->titleOfSelectedItem(), "logo.qtz");
    EXPECT_TRUE(window->cellView(tracks, "color", 1)->popupButton()->isEnabled());
    // A colour is set so that its removal can be seen below. Without it the last check of the
    // colour would hold from the start.
    g0->setAutoHideColour(ZUVGK2ColorWell::finderColors().at(2));

    answer.reset();
    window->enginesMenus().channelSelectInfiniteGraphic(window->cellView(tracks, "infinite", 1)->pathPopup());
    zuv::gui::PopUpButton::setOpenPanelHook(nullptr);
    EXPECT_FALSE(g0->infiniteGraphic());
    EXPECT_FALSE(g0->autoHideColour());
    EXPECT_EQ(window->cellView(tracks, "infinite", 1)->pathPopup()->titleOfSelectedItem(), "None");
    EXPECT_FALSE(window->cellView(tracks, "color", 1)->popupButton()->isEnabled());
    EXPECT_EQ(zuv::test::readFile(graphic->path() + "/config.xml").find("logo.qtz"), std::string::npos);
}

// ---- new channels and restored ones ----

namespace {

// The connection is closed at once, so the channel sees no more than a brief visitor.
bool accepts(uint16_t port) {
    const int fd = servertest::connectToLoopback(port);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

} // namespace

// The sheet is taken through its refusals first and then through one accepted name, and the
// programs that local mode starts are replaced by scripts that write down their call.
TEST_F(ChannelWindowTest, ANewChannelIsCheckedThenCreatedStartedListedAndSelectedAndLocalModeStartsItsPrograms) {
    makeChannel("Existing", "");
    // Stand-ins of the suite's programs that record how they were started.
    zuv::test::TempFolder apps;
    for (const char *name : {"Cendro", "Borvel", "Astrel"}) {
        // Each script adds one line made of its name, a colon and its arguments, such as
        // "Borvel:autoconnect". All of them write to one file.
        ASSERT_TRUE(zuv::test::writeFile(apps.file(name), std::string("#!/bin/sh\necho \"") + name + ":$*\" >> '" +
                                                               apps.file("started") + "'\n"));
        chmod(apps.file(name).c_str(), 0755);
    }
    // The variable points the window to the folder with the scripts. It must be set before the
    // sheet is confirmed, since that is when the programs are started.
    setenv("ZUV_APPLICATIONS_ROOT", apps.path().c_str(), 1);
    open();
    unlock();
    window->newChannelSheet().addChannel();
    const AutomatorChannelWindowNewChannel::NewChannelPanel &sheet =
        window->newChannelSheet().newChannelPanel();
    ASSERT_TRUE(sheet.panel->isVisible());
    EXPECT_TRUE(sheet.localMode->isChecked());
    EXPECT_EQ(sheet.masterIP->text(), "localhost");
    EXPECT_EQ(sheet.masterPort->text(), "5509");
    EXPECT_FALSE(sheet.masterIP->isEnabled());
    // Local mode fixes host and port, so the fields are disabled while it is on. Switching it off
    // and on again must keep what they hold.
    sheet.localMode->click(); // off: host and port open, with their values
    EXPECT_TRUE(sheet.masterPort->isEnabled());
    EXPECT_EQ(sheet.masterIP->text(), "localhost");
    sheet.localMode->click();

    // An empty name, a name in use and a name that would lead out of the settings folder each have
    // their own alert. The sheet stays open after each, so the user can correct the name.
    const std::pair<QString, QString> refused[] = {
        {"", "No channel name"}, {"Existing", "Channel name already exists"}, {"../Elsewhere", "Invalid channel name"}};
    for (const auto &[name, alert] : refused) {
        sheet.name->setText(name);
        panelButton(sheet.panel, "OK")->click();
        ASSERT_TRUE(answerAlert(alert, "Ok")) << name.toStdString();
        EXPECT_TRUE(sheet.panel->isVisible());
    }
    EXPECT_FALSE(std::filesystem::exists(settings() + "/../Elsewhere.zuvchannel"));

    sheet.name->setText("existing"); // names differ in case
    panelButton(sheet.panel, "OK")->click();
    EXPECT_FALSE(sheet.panel->isVisible());
    const ZUVAutomator::Channel created = channel("existing");
    ASSERT_TRUE(created);
    EXPECT_EQ(window->selectedChannel(), created);
    EXPECT_EQ(window->channelTable().numberOfRows(), 2);
    EXPECT_TRUE(accepts(uint16_t(created->port()))); // started
    // The programs run as processes of their own and write when they get to it, so the file is
    // polled. "Cendro:" directly before the newline means that it was started without arguments.
    ASSERT_TRUE(waitUntil([&] {
        const std::string started = zuv::test::readFile(apps.file("started"));
        return started.find("Cendro:\n") != std::string::npos && started.find("Borvel:autoconnect\n") != std::string::npos;
    }));
    // The other two have been seen in the file by now, and the third must not be there.
    EXPECT_EQ(zuv::test::readFile(apps.file("started")).find("Astrel"), std::string::npos);
    unsetenv("ZUV_APPLICATIONS_ROOT");
}

// A channel made in the sheet for an engine on another computer plays: the template's tracks each have
// the engine as master, and the port stored is the one its row shows.
TEST_F(ChannelWindowTest, ANewChannelForAnEngineElsewhereHasTheDefaultTracksOnItPlaysAndStoresItsPort) {
    TestEngine engine;
    open();
    unlock();
    window->newChannelSheet().addChannel();
    const AutomatorChannelWindowNewChannel::NewChannelPanel &sheet =
        window->newChannelSheet().newChannelPanel();
    // With local mode off, host and port can be filled in and no local program is started.
    sheet.localMode->click(); // off
    sheet.masterIP->setText("127.0.0.1");
    sheet.masterPort->setText(QString::number(engine.port()));
    sheet.name->setText("Remote");
    panelButton(sheet.panel, "OK")->click();
    const ZUVAutomator::Channel created = channel("Remote");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->engines().size(), 1u);
    const ZUVAutomatorEngine::Ptr master = created->engines()[0];
    // The sheet has no field for the engine's name, so the name is made from the host and the
    // port.
    EXPECT_EQ(master->name(), "127.0.0.1:" + std::to_string(engine.port()));
    std::vector<std::string> identifiers;
    for (const ZUVAutomatorTrack::Ptr &each : created->tracks()) {
        identifiers.push_back(each->identifier());
        EXPECT_EQ(each->masterUID(), std::optional<std::string>(master->uid())) << each->identifier();
    }
    EXPECT_EQ(identifiers, (std::vector<std::string>{"g3", "g2", "g1", "g0", "e0", "v0", "a0"}));
    // The time after the word changes with the heartbeats, so only the beginning of the text is
    // compared. The message gives the last text seen, or "no row" if the table has none.
    ASSERT_TRUE(waitUntil([&] { return statusCell("Remote") && statusCell("Remote")->text().startsWith("Playing"); }))
        << (statusCell("Remote") ? statusCell("Remote")->text().toStdString() : "no row");

    const QString shownPort = window->cellView(window->channelTable(), "port", 0)->text();
    EXPECT_EQ(shownPort, QString::number(created->port()));
    // The file is compared with the port shown in the row, so a port that was picked at creation
    // but not saved would show here.
    const std::string stored = zuv::test::readFile(created->path() + "/config.xml");
    EXPECT_NE(stored.find("<tcpport>" + shownPort.toStdString() + "</tcpport>"), std::string::npos) << stored;
}

TEST_F(ChannelWindowTest, RestoreCopiesOnlyPlainChannelFoldersWhoseNamesAreFree) {
    makeChannel("Kept", "");
    // The contents are kept to compare them after the restore, since a copy over an existing
    // channel could go unnoticed in the list of names.
    const std::string kept = zuv::test::readFile(settings() + "/Kept.zuvchannel/config.xml");
    zuv::test::TempFolder saved, elsewhere;
    // The format and the port differ from what "Kept" has, so an overwritten file cannot look the
    // same. Both saved folders name one port, which is no conflict because just one of them is
    // restored.
    const std::string other = "<channel><format>HD 720p50</format><tcpport>" +
                              std::to_string(servertest::freeLoopbackPort()) + "</tcpport></channel>";
    ASSERT_TRUE(zuv::test::writeFile(saved.file("Kept.zuvchannel/config.xml"), other));
    ASSERT_TRUE(zuv::test::writeFile(saved.file("Restored.zuvchannel/config.xml"), other));
    // A plain file and a symbolic link both carry the right extension. Neither may be restored, so
    // the name alone must not decide.
    ASSERT_TRUE(zuv::test::writeFile(saved.file("notes.zuvchannel"), "a file"));
    ASSERT_TRUE(zuv::test::writeFile(elsewhere.file("Linked.zuvchannel/config.xml"), other));
    ASSERT_EQ(symlink(elsewhere.file("Linked.zuvchannel").c_str(), saved.file("Linked.zuvchannel").c_str()), 0);
    open();
    unlock();
    window->newChannelSheet().restoreChannelsFromPath(saved.path());
    std::vector<std::string> names;
    for (const ZUVAutomator::Channel &each : automator->channels())
        names.push_back(each->name());
    // Sorted, because the order in which the server lists restored channels is not what is tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kept", "Restored"}));
    EXPECT_EQ(zuv::test::readFile(settings() + "/Kept.zuvchannel/config.xml"), kept);
    EXPECT_FALSE(std::filesystem::exists(settings() + "/Linked.zuvchannel"));
    EXPECT_FALSE(std::filesystem::exists(settings() + "/notes.zuvchannel"));
    ASSERT_TRUE(channel("Restored"));
    // A restored channel is started as well, not just listed.
    EXPECT_TRUE(accepts(uint16_t(channel("Restored")->port())));
    EXPECT_EQ(window->selectedChannel(), automator->channels().front());
    EXPECT_EQ(window->channelTable().numberOfRows(), 2);
}

// ---- what the window reports and how ----

// An alert goes on its window, centred over it, wherever the window is on the screen.
TEST_F(ChannelWindowTest, AnAlertOpensOverItsWindow) {
    makeChannel("Any", "");
    open();
    const QRect placed(120, 90, 640, 520); // on the test screen (800 × 800), away from its top left
    window->setGeometry(placed);
    // The window system may apply a new geometry later, and an alert opened before that would be
    // centred over the old place.
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == placed; }));
    // An empty second title gives an alert with one button, and no handler is needed for the
    // answer.
    window->showAlertSheet("Where am I", "Ok", QString(), "Over the window.", 0, nullptr);
    const std::vector<QWidget *> alerts = shownAlerts("Where am I");
    ASSERT_EQ(alerts.size(), 1u);
    // The frames are compared, not the inner areas, so that window borders count on both sides.
    const QRect alert = alerts.front()->frameGeometry(), over = window->frameGeometry();
    EXPECT_TRUE(over.contains(alert)) << alert.x() << "," << alert.y() << " " << alert.width() << "x" << alert.height();
    // Two pixels allow for the rounding when the difference of the two sizes is odd.
    EXPECT_LE(std::abs(alert.center().x() - over.center().x()), 2);
    EXPECT_LE(std::abs(alert.center().y() - over.center().y()), 2);
    ASSERT_TRUE(answerAlert("Where am I", "Ok"));
}

// While a channel plays its format cannot change: the row's format pop-up and its sheet's button are
// disabled and look it (the flat button's title dimmed), and a click on the button opens nothing.
TEST_F(ChannelWindowTest, APlayingChannelsFormatControlsAreDisabledAndLookIt) {
    TestEngine engine;
    engine.heartbeats = TestEngine::Heartbeats::Never; // the status then stays "Playing --:--:--"
    makeChannel("Idle", "");
    makeChannel("OnAir", "<clients>" + engineClient("E", "Engine", engine.port()) + "</clients>" +
                             track("v0", "<master>E</master>"));
    open();
    unlock();
    window->startUp().checkUpdates();
    ASSERT_TRUE(statusShows("OnAir", "Playing --:--:--"));
    // Looked up by name and fetched again at each use, as in statusCell, but for the "format"
    // column. The cast in the last line gives both returns the same type, which the lambda needs.
    const auto cell = [&](const std::string &name) {
        const auto &channels = automator->channels();
        for (size_t row = 0; row < channels.size(); ++row)
            if (channels[row]->name() == name) return window->cellView(window->channelTable(), "format", int(row));
        return static_cast<AutomatorTablePopupCellView *>(nullptr);
    };
    ASSERT_TRUE(cell("Idle") && cell("OnAir"));
    EXPECT_TRUE(cell("Idle")->popupButton()->isEnabled());
    EXPECT_TRUE(cell("Idle")->button()->isEnabled());
    EXPECT_FALSE(cell("OnAir")->popupButton()->isEnabled());
    EXPECT_FALSE(cell("OnAir")->button()->isEnabled());
    // The pictures are compared because a flat button can be disabled and still be drawn like an
    // enabled one. The check needs only a difference and does not fix the look.
    EXPECT_NE(cell("OnAir")->button()->grab().toImage(), cell("Idle")->button()->grab().toImage())
        << "the disabled button looks like the enabled one";
    QDialog *sheet = nullptr;
    // Mouse events are sent instead of calling the button's handler, so that the widget's own
    // check for being disabled is part of the test.
    const auto click = [](QPushButton *button) {
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(button, &release);
    };
    const auto shownFormatSheet = [&] {
        // The sheet is found by its object name and may not exist until it is first opened, so
        // null counts as not shown.
        sheet = window->findChild<QDialog *>("channelFormatPanel");
        return sheet && sheet->isVisible();
    };
    click(cell("OnAir")->button());
    // The wait must run out: it gives a sheet opened from a queued event the time to appear before
    // its absence is accepted. The idle channel's button then shows that the same kind of click
    // does open it.
    EXPECT_FALSE(waitUntil(shownFormatSheet, 0.3));
    click(cell("Idle")->button());
    ASSERT_TRUE(waitUntil(shownFormatSheet, 5)) << "the enabled button opens the sheet";
    sheet->reject();
}

namespace {

// Sets an environment variable for the life of the object.
struct ScopedEnvironment {
    ScopedEnvironment(const char *name, const std::string &value) : name_(name) {
        // The old value is copied at once, because the pointer from getenv may become invalid when
        // the variable is set. If the variable did not exist, old_ stays empty, which is different
        // from an existing variable with an empty value.
        if (const char *old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // The variable goes back to its old value, or is removed if it did not exist before. This also
    // happens when a failed assertion leaves the test early.
    ~ScopedEnvironment() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char *name_;
    std::optional<std::string> old_;
};

} // namespace

// The sheet proposes the user's folders of the desktop where they exist, else folders the new channel's
// bundle gets: every folder of the new channel exists, and nobody is told of a missing one.
TEST_F(ChannelWindowTest, TheFoldersANewChannelIsProposedExist) {
    struct Case {
        const char *what;
        bool userFolders;
    } cases[] = {{"with the desktop's folders", true}, {"without them", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zuv::test::TempFolder home;
        // Both variables are needed so that the real user's folder settings are not read. They are
        // declared after the folder and are therefore restored before it is deleted.
        const ScopedEnvironment homeVariable("HOME", home.path()),
            config("XDG_CONFIG_HOME", home.file(".config"));
        if (c.userFolders) {
            // The file maps each kind of folder to one below $HOME, with names unlike the usual
            // ones. A proposal of "Clips" can then only come from reading this file.
            ASSERT_TRUE(zuv::test::writeFile(home.file(".config/user-dirs.dirs"),
                                             "XDG_VIDEOS_DIR=\"$HOME/Clips\"\nXDG_PICTURES_DIR=\"$HOME/Stills\"\n"
                                             "XDG_MUSIC_DIR=\"$HOME/Sound\"\n"));
            for (const char *folder : {"Clips", "Stills", "Sound"})
                std::filesystem::create_directories(home.file(folder));
        }
        open();
        unlock();
        window->newChannelSheet().addChannel();
        const AutomatorChannelWindowNewChannel::NewChannelPanel &sheet = window->newChannelSheet().newChannelPanel();
        sheet.localMode->click(); // off, without an engine: nothing else is started
        sheet.masterIP->clear();
        // The settings folder is the same in both rounds and keeps the first channel, so the
        // second needs another name.
        const std::string name = c.userFolders ? "Desktop" : "Bare";
        sheet.name->setText(QString::fromStdString(name));
        panelButton(sheet.panel, "OK")->click();
        const ZUVAutomator::Channel created = channel(name);
        ASSERT_TRUE(created);
        // The type is the key, so five entries mean five different kinds of folder. Each must
        // exist as a directory, including those that have no counterpart on the desktop.
        std::map<int32_t, std::string> folders;
        for (const ZUVAutomatorRepository::Ptr &repository : created->repositories()) {
            EXPECT_TRUE(std::filesystem::is_directory(repository->path())) << repository->path();
            folders[repository->type()] = repository->path();
        }
        EXPECT_EQ(folders.size(), 5u);
        const std::string inBundle = created->path() + "/";
        // With the desktop's file the user's folder is taken; without it, a folder inside the
        // channel's own bundle.
        EXPECT_EQ(folders[ZUVAutomatorRepository::Video], c.userFolders ? home.file("Clips") : inBundle + "Video");
        EXPECT_EQ(folders[ZUVAutomatorRepository::Graphic], c.userFolders ? home.file("Stills") : inBundle + "Graphics");
        EXPECT_EQ(folders[ZUVAutomatorRepository::Audio], c.userFolders ? home.file("Sound") : inBundle + "Audio");
        EXPECT_TRUE(created->missingRepositoryFolders().empty());
        EXPECT_TRUE(noAlertAppears("Invalid Repository"));
        // The same order as in TearDown: the window, then the server. This must be done before the
        // next round opens another pair, and while the variables of this round still hold.
        window.reset();
        automator->cleanUp();
        automator.reset();
    }
}

namespace {

// A client program's log-in as the operator and scheduling clients make it, recording whether it got in.
struct ConnectingClient : ChannelConnectBrowserDelegate {
    // The delegate is set before the connection is started, so that the log-in cannot be missed.
    // The user is the one that the test's channel lists, without a password there.
    explicit ConnectingClient(uint16_t port) : browser(zuv::UserDefaults::standard()) {
        ChannelConnectBrowser::registerConnectionDefaults(zuv::UserDefaults::standard());
        browser.setDelegate(this);
        browser.setUser("anna");
        browser.connectToFixChannel(ZUVConnectPanelChannel::create("Media", "127.0.0.1", port, true));
    }
    // The connection is ended when the object goes, so one round of a test leaves no client logged
    // in for the next. If the log-in failed there is nothing to end.
    ~ConnectingClient() override {
        if (client) client->cleanUp();
    }
    // The client is taken over from the browser and kept here. That the member is set is what the
    // test waits for, so a log-in that fails shows as a null pointer after the wait.
    void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &, const ZUVNetworkClient::Ptr &c) override {
        client = browser.takeNetClient();
        (void)c;
    }
    ChannelConnectBrowser browser;
    ZUVNetworkClient::Ptr client;
};

} // namespace

// A channel's folder missing on this computer is reported once, by an alert of the window; the clients
// logging in are not given it, so they have nothing to warn of. A folder gone while the channel runs is
// reported as the next client logs in, once.
TEST_F(ChannelWindowTest, AMissingRepositoryIsReportedOnceHereAndNotGivenToTheClients) {
    zuv::test::TempFolder media;
    // The first folder is named but not created, and the second one exists until the test removes
    // it halfway.
    const std::string missing = media.file("gone"), graphics = media.file("graphics");
    std::filesystem::create_directories(graphics);
    makeChannel("Media", "<users><user><uid>U1</uid><name>anna</name><rights>1</rights></user></users>"
                         "<repositories><videoRepository>" + missing + "</videoRepository><graphicRepository>" +
                             graphics + "</graphicRepository></repositories>");
    open();
    // This process logs in as the scheduling client does.
    const std::string appID = ZUVNetworkStream::appID().value_or("generic");
    // The identifier is shared by the whole process, so the object below puts it back, also when
    // an assertion ends the test early.
    ZUVNetworkStream::setAppID("borvel");
    struct RestoreAppID {
        std::string id;
        ~RestoreAppID() { ZUVNetworkStream::setAppID(id); }
    } restore{appID};
    window->startUp().checkUpdates();
    std::vector<QWidget *> alerts = shownAlerts("Invalid Repository");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alertTexts(alerts.front()).contains(QString::fromStdString(missing)));
    EXPECT_FALSE(alertTexts(alerts.front()).contains(QString::fromStdString(graphics)));
    ASSERT_TRUE(answerAlert("Invalid Repository", "Ok"));

    const uint16_t port = uint16_t(channel("Media")->port());
    // The check inside is an EXPECT, because an ASSERT may not be used in a function that returns
    // a value. The test therefore goes on after a failed log-in and reports it by this message.
    const auto logIn = [&] {
        auto client = std::make_unique<ConnectingClient>(port);
        EXPECT_TRUE(waitUntil([&] { return client->client != nullptr; })) << "the client did not get in";
        return client;
    };
    // Two clients in turn: a missing folder that was already reported must not be reported again
    // for either of them. The client object ends with each round and logs out.
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<ConnectingClient> client = logIn();
        // What the client's window warns of: the folders it was given that it cannot reach.
        EXPECT_TRUE(ZUVProjectResource::unreachableRepositories().empty()) << round;
        // The existing folder is handed over, which shows that the empty video list comes from
        // leaving out the missing folder and not from a client that received nothing.
        EXPECT_EQ(ZUVProjectResource::graphicRepositories(), std::vector<std::string>{graphics}) << round;
        EXPECT_TRUE(ZUVProjectResource::videoRepositories().empty()) << round;
        EXPECT_TRUE(noAlertAppears("Invalid Repository")) << round;
    }

    // The folder is empty, so a plain remove is enough. The channel keeps running and is not told.
    std::filesystem::remove(graphics);
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<ConnectingClient> client = logIn();
        EXPECT_TRUE(ZUVProjectResource::unreachableRepositories().empty()) << round;
        EXPECT_TRUE(ZUVProjectResource::graphicRepositories().empty()) << round;
        // The first log-in after the removal brings an alert that names the newly missing folder
        // and not the one reported at start-up. The second log-in finds both already reported and
        // brings none.
        if (round == 0) {
            ASSERT_TRUE(waitUntil([] { return !shownAlerts("Invalid Repository").empty(); }, 5));
            alerts = shownAlerts("Invalid Repository");
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_TRUE(alertTexts(alerts.front()).contains(QString::fromStdString(graphics)));
            EXPECT_FALSE(alertTexts(alerts.front()).contains(QString::fromStdString(missing)));
            ASSERT_TRUE(answerAlert("Invalid Repository", "Ok"));
        } else {
            EXPECT_TRUE(noAlertAppears("Invalid Repository"));
        }
    }
}
