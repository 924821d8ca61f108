// The channel window's sheets on Qt's offscreen platform over real channel
// bundles in a temporary settings folder, with test engines on loopback that
// record what they receive: the format sheet's proxy size, format changes and
// the frame-rate sheet, decoding strategies, users' passwords and copies, and
// repository folders.
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowToolbar.h"
#include "apps/Dravik/AutomatorChannelWindowRepositories.h"
#include "apps/Dravik/AutomatorChannelWindowEngines.h"
#include "apps/Dravik/AutomatorChannelWindowFormat.h"
#include "apps/Dravik/AutomatorChannelWindowNewChannel.h"
#include "apps/Dravik/AutomatorChannelWindowEngineProperties.h"
#include "apps/Dravik/AutomatorChannelWindowUsers.h"
#include "apps/Dravik/AutomatorChannelWindowClients.h"
#include "apps/Dravik/AutomatorChannelWindowWorkflows.h"
#include "apps/Dravik/AutomatorChannelWindowPlaylists.h"
#include "apps/Dravik/AutomatorChannelWindowEvents.h"
#include "server/tests/support/ChannelPeers.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorRepository.h"
#include "server/ZUVAutomatorTrack.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "preview/deviceevents/ZUVEventDeviceSetting.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "model/ZUVProjectTimecode.h"
#include "network/ZUVStringDigest.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

using servertest::TestEngine;
using zuv::guitest::runEventsUntil;

namespace {

using dravikwindowtest::engineClient;
using dravikwindowtest::track;

// Clicks the alert's button with the title.
bool answerAlert(const QString &message, const QString &button) {
    // Looks the channel window up among the top-level widgets, since this free function has no
    // fixture to ask. The loop does not stop at the first match, so with several such windows the
    // last one is passed on, and with none the helper gets null.
    QWidget *channelWindow = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<AutomatorChannelWindowController *>(w)) channelWindow = w;
    return zuv::guitest::answerWindowWithLabel(message, button, channelWindow);
}

// Whether a picture of the window shows the image (as the window scaled it).
bool windowShowsImage(const QWidget &window, const QImage &image) {
    // The question is whether one label holds exactly the pixels the image gives at that label's
    // size. A label without a pixmap, or a null image, is passed over, so an image that failed to
    // load gives false instead of matching an empty label.
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        const QPixmap shown = label->pixmap();
        if (shown.isNull() || image.isNull()) continue;
        // The image is scaled to the size of the pixmap already in the label, then sent through a
        // QPixmap and back. Both sides have then been through the same pixel format, without which
        // the exact comparison could fail on equal pictures.
        const QImage expected =
            QPixmap::fromImage(image.scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)).toImage();
        if (shown.toImage() == expected) return true;
    }
    return false;
}

// The sheet's button with the title.
QPushButton *sheetButton(const QDialog &sheet, const QString &title) {
    // Matches the whole title, case included, and gives the first hit or null. The tests pass the
    // result straight to a sheet's handler as the button pressed, so that handler runs without a
    // click. A misspelt title therefore reaches it as null.
    for (QPushButton *button : sheet.findChildren<QPushButton *>())
        if (button->text() == title) return button;
    return nullptr;
}

// A test writes its bundles with makeChannel, then calls open, which builds the automator over
// that settings folder and the window over the automator. From there it calls the window's
// handlers directly or emits the signals a user's choice would send, and compares three things:
// the sheet, the channel in memory and the stored config.xml.
class ChannelWindowSheetsTest : public ::testing::Test {
  protected:
    // Has to run before open, because the automator is given the settings folder when it is built.
    // The assertion leaves only this helper: after a failure the test body still goes on, already
    // marked as failed.
    void makeChannel(const std::string &name, const std::string &more) {
        ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, name, more));
    }
    // The server and its window, shown and unlocked by a granted request.
    void open() {
        // Set before the automator is built, and with overwriting on, so a value inherited from
        // the shell does not win over the virtual devices.
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
        automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
        window = std::make_unique<AutomatorChannelWindowController>(*automator);
        // Both hooks are in place before the window is shown. This one grants the administrator's
        // right that the click on the lock below leads to, so no system question comes up.
        window->administratorRight = [] { return true; };
        // Stands in for running the file dialog. It reads the answer when a panel opens, not now,
        // so a test can set it halfway through. The title is recorded before the decision, so
        // cancelled panels leave theirs too.
        window->runOpenPanel = [this](QFileDialog &panel) {
            panelTitles.push_back(panel.windowTitle());
            if (!answer) return int(QDialog::Rejected);
            panel.selectFile(QString::fromStdString(*answer));
            return int(QDialog::Accepted);
        };
        window->show();
        // The lock is segment 0 of a segmented control, so the click goes to the middle of that
        // segment rather than of the whole control. The press names the left button as held and
        // the release names none, as a real click does. sendEvent delivers both before it returns.
        ZUVGK2SegmentedControl &lock = window->toolbarAuthorize();
        const QPointF at = lock.rectForSegment(0, QRectF(lock.rect())).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, lock.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&lock, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, lock.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&lock, &release);
        // The unlocking is waited for while events run, because it need not be finished when the
        // two mouse events have been delivered. Without it the later steps of a test could meet a
        // window that is still locked.
        ASSERT_TRUE(runEventsUntil([&] { return window->authorized(); }, 20));
    }
    // Hides what a failed test may have left open, such as an alert or a sheet, so it does not
    // reach into the next test. The window goes before the automator because it was built on a
    // reference to it. The automator is null if the test never got as far as open.
    void TearDown() override {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget != window.get() && widget->isVisible()) widget->hide();
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    // Gives null for an unknown name. Most callers dereference the result at once, so the name
    // must be one that was passed to makeChannel.
    ZUVAutomator::Channel channel(const std::string &name) const {
        for (const ZUVAutomator::Channel &candidate : automator->channels())
            if (candidate->name() == name) return candidate;
        return nullptr;
    }
    // The row is the channel's index in the automator's list, which holds only as long as the
    // channel table shows the channels in that same order. An unknown name gives -1.
    int rowOf(const std::string &name) const {
        const auto &channels = automator->channels();
        for (size_t row = 0; row < channels.size(); ++row)
            if (channels[row]->name() == name) return int(row);
        return -1;
    }
    // Finds the cell anew by the channel's present row. Callers use it straight away and do not
    // keep it across steps that may reload the table.
    AutomatorTablePopupCellView *formatCell(const std::string &name) const {
        return window->cellView(window->channelTable(), "format", rowOf(name));
    }
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand once the index is set. A format missing from the pop-up makes findText
    // return -1, which the assertion catches before anything is emitted.
    void chooseFormat(const std::string &name, const QString &format) {
        QComboBox *popup = formatCell(name)->popupButton();
        popup->setCurrentIndex(popup->findText(format));
        ASSERT_GE(popup->currentIndex(), 0);
        emit popup->activated(popup->currentIndex());
    }
    // Checks that the selection has reached the window, since the tabs' handlers used afterwards
    // work on the selected channel. A name without a row fails here and not in some later step.
    void selectChannel(const std::string &name) {
        window->channelTable().selectRow(rowOf(name));
        ASSERT_EQ(window->selectedChannel(), channel(name));
    }
    // Reads the file from disk on each call, so a test can tell a change that was stored from one
    // that is so far only in memory.
    std::string config(const std::string &name) const {
        return zuv::test::readFile(channel(name)->path() + "/config.xml");
    }

    // Members are destroyed in reverse order, so the declaration order is part of the design: the
    // temporary folders outlive the automator, and the automator outlives the window that refers
    // to it.
    zuv::test::TempRoots roots;
    // An existing folder for the open panel to choose, apart from the settings folder that holds
    // the bundles.
    zuv::test::TempFolder folder;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
    std::optional<std::string> answer; // what the open panels choose; none cancels
    std::vector<QString> panelTitles;
};

// ---- format ----

TEST_F(ChannelWindowSheetsTest, ProxySizeKeepsWidthsEvenAndFollowsTheFormatsAspect) {
    // The engines get ports 1 and 2, where this test starts no peer. The sheet needs an engine in
    // the channel, not a connected one.
    makeChannel("Wide", "<clients>" + engineClient("E", "Engine", 1) + "</clients>" + track("v0", "<master>E</master>"));
    makeChannel("Narrow", "<clients>" + engineClient("F", "Engine", 2) + "</clients>" + track("v0", "<master>F</master>"));
    open();
    channel("Narrow")->setFormat("SD PAL");
    // Widths are brought to an even number: 721 becomes 720. With the aspect kept, 16:9 gives 720
    // × 9 / 16 = 405, and in the 4:3 format a typed height of 405 gives 405 × 4 / 3 = 540. In the
    // first case the aspect is not kept, so the height stays 202 instead of becoming 405.
    struct Case {
        std::string channel;
        bool preserve;
        bool widthEdited;
        QString typed;
        QString width, height;
    } cases[] = {
        {"Wide", false, true, "721", "720", "202"},
        {"Wide", true, true, "721", "720", "405"},
        {"Narrow", true, false, "405", "540", "405"},
    };
    // Held by reference, so the fields read below are those the sheet has after it was opened,
    // although this line runs before the first opening.
    const auto &f = window->formatSheets().channelFormatPanel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel + " " + c.typed.toStdString());
        window->formatSheets().configureChannelFormat(formatCell(c.channel)->button());
        ASSERT_TRUE(f.panel->isVisible());
        // Compared with the engine, not with a fixed number, because the cases build on each
        // other: the second one opens with the 720 that the first one applied.
        EXPECT_EQ(f.proxyWidth->text(), QString::number(channel(c.channel)->engines()[0]->proxyWidth()));
        EXPECT_TRUE(f.proxyWidth->isEnabled());
        f.proxyPreserveAspect->setChecked(c.preserve);
        QLineEdit *field = c.widthEdited ? f.proxyWidth : f.proxyHeight;
        field->setText(c.typed);
        // setText does not report a finished edit, so the handler is called by hand. It is given
        // the edited field, which tells it which side was typed and which one is to be derived.
        window->formatSheets().changeChannelProxySize(field);
        EXPECT_EQ(f.proxyWidth->text(), c.width);
        EXPECT_EQ(f.proxyHeight->text(), c.height);
        window->formatSheets().applyChannelFormat(sheetButton(*f.panel, "OK"));
        EXPECT_FALSE(f.panel->isVisible());
        EXPECT_EQ(channel(c.channel)->engines()[0]->proxyWidth(), c.width.toInt());
        EXPECT_EQ(channel(c.channel)->engines()[0]->proxyHeight(), c.height.toInt());
    }
    // The 4:3 format enables only the 4:3 conversions.
    EXPECT_TRUE(f.aspect4to3in4to3->isEnabled());
    EXPECT_FALSE(f.aspect16to9in16to9->isEnabled());
}

// Without an engine there is no proxy size to edit, yet the rest of the sheet must still work.
// Cancel is tried first on purpose: after OK the new values would be stored, and a Cancel pass
// could no longer show that nothing had changed.
TEST_F(ChannelWindowSheetsTest, FormatSheetWithoutEnginesAppliesItsOtherValuesAndCancelKeepsThem) {
    makeChannel("Bare", "");
    open();
    const auto &f = window->formatSheets().channelFormatPanel();
    window->formatSheets().configureChannelFormat(formatCell("Bare")->button());
    EXPECT_FALSE(f.proxyWidth->isEnabled());
    // The starting value is read, not assumed, so that its opposite is a real change whatever the
    // default is.
    const bool scaling = channel("Bare")->interlacedAwareScaling();
    for (const QString button : {"Cancel", "OK"}) {
        window->formatSheets().configureChannelFormat(formatCell("Bare")->button());
        // Chosen by the item's data and not by its position, so the order of the pop-up does not
        // matter.
        f.graphicEngine->setCurrentIndex(f.graphicEngine->findData(1));
        f.interlacedAwareScaling->setChecked(!scaling);
        window->formatSheets().applyChannelFormat(sheetButton(*f.panel, button));
        const bool applied = button == "OK";
        EXPECT_EQ(channel("Bare")->graphicEngine(), applied ? 1 : 0);
        EXPECT_EQ(channel("Bare")->interlacedAwareScaling(), applied ? !scaling : scaling);
        // The comparison works both ways: after Cancel the element must be absent from the file,
        // after OK it must be there.
        EXPECT_EQ(config("Bare").find("<graphicEngine>1</graphicEngine>") != std::string::npos, applied);
    }
}

// Both channels start in HD 1080i25. Going to 1080p25 keeps the rate and touches one channel.
// Going to 720p50 changes the rate, which the channels share, so it needs a confirmation and then
// moves both.
TEST_F(ChannelWindowSheetsTest, AFormatOfTheSameRateAppliesAtOnceAnotherRateAsksForEveryChannel) {
    makeChannel("One", "");
    makeChannel("Two", "");
    open();
    chooseFormat("One", "HD 1080p25");
    EXPECT_EQ(channel("One")->format(), "HD 1080p25");
    EXPECT_EQ(channel("Two")->format(), "HD 1080i25");
    EXPECT_NE(config("One").find("HD 1080p25"), std::string::npos);
    EXPECT_FALSE(window->formatSheets().updateChannelFrameRateWindow().isVisible());

    // Cancel comes first so that the second pass starts from unchanged formats. It also proves
    // that the pop-up, which already showed the new choice, goes back to the format the channel
    // still has.
    for (const QString button : {"Cancel", "Change"}) {
        chooseFormat("Two", "HD 720p50");
        ASSERT_TRUE(window->formatSheets().updateChannelFrameRateWindow().isVisible());
        window->formatSheets().changeChannelFormat(
            sheetButton(window->formatSheets().updateChannelFrameRateWindow(), button));
        EXPECT_FALSE(window->formatSheets().updateChannelFrameRateWindow().isVisible());
        const bool changed = button == "Change";
        EXPECT_EQ(channel("One")->format(), changed ? "HD 720p50" : "HD 1080p25");
        EXPECT_EQ(channel("Two")->format(), changed ? "HD 720p50" : "HD 1080i25");
        EXPECT_EQ(formatCell("Two")->popupButton()->currentText(), changed ? "HD 720p50" : "HD 1080i25");
    }
    // The rate is read through a static call and belongs to no single channel, so it is checked
    // once, after the confirmed change.
    EXPECT_EQ(ZUVProjectTimecode::currentFrameRate(), 5u);
    EXPECT_NE(config("One").find("HD 720p50"), std::string::npos);
}

// Follows a chain of two sheets: the start-up asks for the missing format, the answer has another
// frame rate, and so a second question lies on top of the first. Only the second answer closes
// both and lets the start-up carry on.
TEST_F(ChannelWindowSheetsTest, AChannelThatNeedsItsFormatIsAskedOnceAtStartUp) {
    makeChannel("Needs", "");
    makeChannel("Other", "");
    open();
    channel("Needs")->setRequiresFormat(true);
    window->startUp().checkUpdates();
    QDialog &sheet = window->formatSheets().updateChannelFormatWindow();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(window->formatSheets().updateChannelFormatName().text(), "Needs");
    // The flag is already down while the sheet is still unanswered. That is what limits the
    // question to one time, even if the sheet is never confirmed.
    EXPECT_FALSE(channel("Needs")->requiresFormat());
    window->formatSheets().updateChannelFormatPopup().setCurrentText("HD 720p50");
    // The same handler serves the format sheet and the frame-rate sheet. It is told them apart by
    // the button it is given, so the button must come from the sheet that is meant.
    window->formatSheets().changeChannelFormat(sheetButton(sheet, "OK"));
    // Another frame rate: the frame-rate sheet on top; confirming ends both.
    ASSERT_TRUE(window->formatSheets().updateChannelFrameRateWindow().isVisible());
    EXPECT_TRUE(sheet.isVisible());
    window->formatSheets().changeChannelFormat(
        sheetButton(window->formatSheets().updateChannelFrameRateWindow(), "Change"));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(channel("Other")->format(), "HD 720p50");
    // The start-up goes on: the channels start.
    EXPECT_TRUE(channel("Needs")->netService());
    EXPECT_TRUE(channel("Other")->netService());
}

// ---- decoding ----

TEST_F(ChannelWindowSheetsTest, ADecodingStrategyIsStoredAndReachesTheEngine) {
    // The peer is made before the bundle because its port is written into it. As a local of the
    // test body it is gone before TearDown closes the window.
    TestEngine engine;
    makeChannel("Decode", "<clients>" + engineClient("E", "Engine", engine.port()) + "</clients>" +
                              track("v0", "<master>E</master>"));
    open();
    selectChannel("Decode");
    // The table's row is taken to be the codec's index in the channel's list. It stays -1 when the
    // codec is missing, which the assertion catches before the row is used as an index.
    int row = -1;
    const auto &codecs = channel("Decode")->decodeStrategies().decodeCodecs();
    for (size_t i = 0; i < codecs.size(); ++i)
        if (codecs[i].name == "H.264") row = int(i);
    ASSERT_GE(row, 0);
    AutomatorTablePopupCellView *cell = window->cellView(window->decodingTable(), "strategy", row);
    ASSERT_NE(cell, nullptr);
    // Looks for the item whose data is strategy 0, which need not be the item at position 0.
    cell->popupButton()->setCurrentIndex(cell->popupButton()->findData(0));
    emit cell->popupButton()->activated(cell->popupButton()->currentIndex());
    EXPECT_EQ(channel("Decode")->decodeStrategies().decodeCodecs()[size_t(row)].strategy, 0);
    // The next codec must keep its strategy 2, which shows that the choice changed one row and not
    // the whole table. This needs the changed codec not to be the last in the list.
    EXPECT_EQ(channel("Decode")->decodeStrategies().decodeCodecs()[size_t(row) + 1].strategy, 2);
    EXPECT_NE(config("Decode").find("name=\"H.264\" strategy=\"0\""), std::string::npos) << config("Decode");

    // The configuration list the engine is sent carries it.
    window->startUp().checkUpdates();
    ASSERT_TRUE(engine.waitForPrefix("decodeStrategies "));
    // Waiting first makes sure there is at least one such line, otherwise the loop would pass
    // without checking anything. The engine is contacted after the choice was made, so each list
    // it got has to carry the new value, along with the untouched strategies of other codecs.
    for (const std::string &line : engine.received)
        if (line.starts_with("decodeStrategies ")) {
            EXPECT_NE(line.find("name=\"H.264\" strategy=\"0\""), std::string::npos) << line;
            EXPECT_NE(line.find("strategy=\"2\""), std::string::npos) << line;
        }
}

// ---- users ----

class UserSheetTest : public ChannelWindowSheetsTest {
  protected:
    // Gives the three cases the user tests need. In the first channel row 0 has no password and
    // row 1 has one, and the tests rely on these positions. The second channel holds the uid U2
    // under another name, and the third has no users at all.
    void openUsers() {
        makeChannel("Users", "<users><user><uid>U1</uid><name>anna</name><rights>1</rights></user>"
                             "<user><uid>U2</uid><name>Bob</name><rights>1</rights><password>" +
                                 sha1Digest("secret") + "</password></user></users>");
        makeChannel("Copy", "<users><user><uid>U2</uid><name>Robert</name><rights>0</rights></user></users>");
        makeChannel("Empty", "");
        open();
        selectChannel("Users");
    }
    // Opens the sheet through the button in the user's own row, because that button is how the
    // handler learns which user is meant.
    void configure(int row) {
        window->userSheet().configureUser(
            window->cellView(window->channelUsersTable(), "configure", row)->button());
        ASSERT_TRUE(sheet().isVisible());
    }
    QDialog &sheet() const { return *window->userSheet().userConfigurationPanel().panel; }
    // Returns without waiting for the sheet to close: with some entries a question is up
    // afterwards, which the test then has to answer.
    void ok() { window->userSheet().configureUserOk(sheetButton(sheet(), "OK")); }
};

// Two empty fields mean different things. For a user without a password there is nothing to lose
// and the sheet just closes. For a user with one they would remove it, so the sheet asks first.
TEST_F(UserSheetTest, EmptyFieldsKeepNoPasswordOrAskBeforeClearingOne) {
    openUsers();
    const auto &u = window->userSheet().userConfigurationPanel();
    const ZUVAutomatorUser::Ptr anna = channel("Users")->users()[0], bob = channel("Users")->users()[1];
    configure(0);
    // isVisibleTo asks whether the label would show if the sheet did. It thus reports the sheet's
    // own choice to show or hide it, whatever is on screen.
    EXPECT_TRUE(u.warningLabel->isVisibleTo(&sheet()));
    ok();
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_FALSE(anna->password());

    configure(1);
    EXPECT_FALSE(u.warningLabel->isVisibleTo(&sheet()));
    ok();
    ASSERT_TRUE(answerAlert("Clear password", "No"));
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_EQ(bob->password(), sha1Digest("secret"));
    // After No the same sheet is still open with its fields empty, so it is confirmed again
    // without being reopened.
    ok();
    ASSERT_TRUE(answerAlert("Clear password", "Yes"));
    EXPECT_FALSE(sheet().isVisible());
    // No value at all is expected, which is not the same as the digest of an empty text.
    EXPECT_FALSE(bob->password());
}

// Takes a password the whole way: typed, compared with its repetition, stored as a digest, and
// then used by a client that logs in over the network.
TEST_F(UserSheetTest, APasswordIsStoredAsItsDigestAndLogsTheUserIn) {
    openUsers();
    const auto &u = window->userSheet().userConfigurationPanel();
    const ZUVAutomatorUser::Ptr anna = channel("Users")->users()[0];
    configure(0);
    EXPECT_EQ(u.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(u.verifyPassword->echoMode(), QLineEdit::Password);
    // Mismatched texts keep the sheet open and store nothing.
    u.password->setText("one");
    u.verifyPassword->setText("two");
    ok();
    ASSERT_TRUE(answerAlert("Set password", "Ok"));
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_FALSE(anna->password());
    // Typed in the plain field while shown, compared as typed.
    u.password->setText("open sesame");
    // The text was typed while hidden, and the click swaps the hidden field for the plain one. The
    // text has to move over with it, because from then on the plain field is the one compared with
    // the repetition.
    u.showPassword->click();
    EXPECT_TRUE(u.passwordPlain->isVisibleTo(&sheet()));
    EXPECT_FALSE(u.password->isVisibleTo(&sheet()));
    EXPECT_EQ(u.passwordPlain->text(), "open sesame");
    u.verifyPassword->setText("open sesame");
    ok();
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_EQ(anna->password(), sha1Digest("open sesame"));
    // Nothing typed stays in the sheet.
    EXPECT_TRUE(u.passwordPlain->text().isEmpty());
    EXPECT_TRUE(u.verifyPassword->text().isEmpty());

    // The channel answers on its port only once the start-up has run, so this comes before the
    // client connects.
    window->startUp().checkUpdates();
    ASSERT_TRUE(channel("Users")->netService());
    servertest::RawClient client(uint16_t(channel("Users")->port()), "borvel");
    EXPECT_EQ(client.ask("user anna"), "passwordRequired");
    // The client sends the digest and never the typed text, so the login works only if the stored
    // value is the very same digest.
    EXPECT_EQ(client.ask("password " + sha1Digest("open sesame")), "authorized");
}

// Adding a user changes the channel in memory but writes nothing. The row's next change, here of
// the rights from 1 to 0, stores the channel and the new user along with it.
TEST_F(UserSheetTest, ANewUserIsSavedOnlyWithItsRowsNextChange) {
    openUsers();
    window->userSheet().addUser();
    ASSERT_EQ(channel("Users")->users().size(), 3u);
    EXPECT_EQ(channel("Users")->users()[2]->name(), "New User");
    EXPECT_EQ(channel("Users")->users()[2]->rights(), 1);
    EXPECT_EQ(config("Users").find("New User"), std::string::npos);
    QComboBox *rights = window->cellView(window->channelUsersTable(), "rights", 2)->popupButton();
    rights->setCurrentIndex(0);
    emit rights->activated(0);
    EXPECT_EQ(channel("Users")->users()[2]->rights(), 0);
    EXPECT_NE(config("Users").find("New User"), std::string::npos);
}

// The uid decides whether a channel already has the user, not the name. The second channel keeps
// its Robert because he holds U2, the empty one gets Bob with his password digest, and the source
// channel does not get him twice.
TEST_F(UserSheetTest, CopyingAUserSkipsChannelsHoldingItsUid) {
    openUsers();
    // userAddAllChannels takes no argument and works on the user the sheet was last opened for.
    // The sheet is therefore opened for row 1 first, and cancelling it does not forget that user.
    configure(1);
    window->userSheet().configureUserOk(sheetButton(sheet(), "Cancel"));
    window->userSheet().userAddAllChannels();
    ASSERT_EQ(channel("Copy")->users().size(), 1u);
    EXPECT_EQ(channel("Copy")->users()[0]->name(), "Robert");
    ASSERT_EQ(channel("Empty")->users().size(), 1u);
    EXPECT_EQ(channel("Empty")->users()[0]->uid(), "U2");
    EXPECT_EQ(channel("Empty")->users()[0]->name(), "Bob");
    EXPECT_EQ(channel("Empty")->users()[0]->password(), sha1Digest("secret"));
    EXPECT_NE(config("Empty").find("U2"), std::string::npos);
    EXPECT_EQ(channel("Users")->users().size(), 2u);
}

// ---- engines ----

TEST_F(ChannelWindowSheetsTest, AnEngineWithoutHostIsConfiguredAtStartUpAndStoredAsShown) {
    // The client has a port but no host, which is what makes the start-up open the sheet. The
    // stored 7000 is not kept: the sheet shows port 0, and OK stores what is shown.
    makeChannel("Hostless", "<clients><client><uid>H</uid><name>Nameless</name><clientType>0</clientType>"
                           "<port>7000</port></client></clients>" + track("v0", "<master>H</master>"));
    open();
    window->startUp().checkUpdates();
    const auto &e = window->clientsTab().clientConfigurationPanel();
    // The sheet's pointer is tested before use, as it may be null until the sheet has been opened
    // once.
    ASSERT_TRUE(e.engine && e.engine->isVisible());
    EXPECT_EQ(e.host->text(), "Bonjour");
    EXPECT_EQ(e.port->text(), "0");
    EXPECT_TRUE(e.hostWarning->isVisibleTo(e.engine));
    // The mode applies to an engine that is being added, and this one already belongs to the
    // channel, so the row stays hidden.
    EXPECT_FALSE(e.applyMode->isVisibleTo(e.engine));
    EXPECT_EQ(e.streamingPassword->echoMode(), QLineEdit::Password);
    // A scheme typed is replaced by the stream's own.
    e.streaming->setChecked(true);
    // setChecked emits toggled but not clicked, so the update a real click would bring is called
    // by hand.
    window->clientsTab().updateStreamingOutput();
    // The text contains the scheme separator twice. Only the part up to the first one is the
    // scheme and is replaced. The second belongs to the path and must survive.
    e.destination->setText("http://example.invalid/live://x");
    e.streamingPassword->setText("stream secret");
    window->clientsTab().configureClientOk(sheetButton(*e.engine, "OK"));
    EXPECT_FALSE(e.engine->isVisible());
    EXPECT_TRUE(e.streamingPassword->text().isEmpty());
    const ZUVAutomatorEngine::Ptr engine = channel("Hostless")->engines()[0];
    EXPECT_EQ(engine->hostName(), "Bonjour");
    EXPECT_EQ(engine->port(), 0u);
    EXPECT_TRUE(engine->streamingOutput());
    EXPECT_EQ(engine->streaming().destination, "rtmp://example.invalid/live://x");
    EXPECT_EQ(engine->streaming().password, "stream secret");
    // The two cases without a scheme come back as they were: no text stays no text, and a plain
    // text is unchanged.
    EXPECT_EQ(AutomatorChannelWindowClients::stringByRemovingURLSchema(std::nullopt), std::nullopt);
    EXPECT_EQ(AutomatorChannelWindowClients::stringByRemovingURLSchema("plain"), "plain");
}

// The engine sheet shows all of itself on a 1280 × 800 screen (its window is 680 points high); where its
// screen is smaller it stays inside it and scrolls up and down to every control.
TEST_F(ChannelWindowSheetsTest, TheEngineSheetFitsItsScreenAndScrollsOnlyWhenItMust) {
    makeChannel("Sheet", "<clients>" + engineClient("E", "Engine", 1) + "</clients>" + track("v0", "<master>E</master>"));
    open();
    window->clientsTab().configureClient(channel("Sheet")->engines()[0]);
    const AutomatorChannelWindowClients::ClientConfigurationPanel &panel = window->clientsTab().clientConfigurationPanel();
    QDialog &sheet = *panel.engine;
    ASSERT_TRUE(runEventsUntil([&] { return sheet.isVisible(); }, 5));
    // The size hint is what the sheet needs to show everything, while its real size may have been
    // cut down to the screen. The checks below compare the two.
    const QSize whole = sheet.sizeHint();
    EXPECT_LE(whole.width(), 1280);
    EXPECT_LE(whole.height(), 800 - AutomatorChannelWindowClients::kSheetFrameAllowance) << "no room on 1280 × 800";
    // The available geometry leaves out what the desktop reserves for itself, so it can be smaller
    // than the screen.
    const QRect screen = sheet.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(sheet.geometry()))
        << sheet.x() << "," << sheet.y() << " " << sheet.width() << "x" << sheet.height() << " on " << screen.width()
        << "x" << screen.height();
    QScrollArea &area = window->clientsTab().engineSheetArea();
    const bool scrolls = area.verticalScrollBar()->maximum() > 0;
    // Checked in both directions: a sheet that fits must not scroll, and one that does not fit
    // must. The frame allowance is taken off the screen height because the size hint does not
    // include the window's frame.
    EXPECT_EQ(scrolls, whole.height() > screen.height() - AutomatorChannelWindowClients::kSheetFrameAllowance);
    EXPECT_EQ(sheet.height(), scrolls ? screen.height() - AutomatorChannelWindowClients::kSheetFrameAllowance
                                      : whole.height());
    // The last control of each column is reached.
    for (QWidget *control : std::initializer_list<QWidget *>{panel.engineAdd, panel.streamingAudioChannels}) {
        // The control is scrolled to and its rectangle is then taken in viewport coordinates. The
        // whole control has to lie inside the viewport, so a half-visible one fails.
        area.ensureWidgetVisible(control);
        const QRect shown(control->mapTo(area.viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(area.viewport()->rect().contains(shown)) << control->objectName().toStdString();
    }
    // The picture is for people to look at. The result of save is not checked, so a missing folder
    // does not fail the test.
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    sheet.grab().save(QString(binary ? binary : ".") + "/screenshots/DravikWindowTests-engine-sheet.png");
    sheet.reject();
}

// The slider's positions are not seconds: 0, 0.5, 1, 2 and 3 seconds are the positions 0 to 4. A
// buffer of 2 seconds therefore shows as 3. In the UHD format the slider ends at position 1, which
// is half a second.
TEST_F(ChannelWindowSheetsTest, VideoBufferSliderOffersRealTimeAndHalfASecondOnUHD) {
    makeChannel("Ultra", "<clients>" + engineClient("E", "Engine", 1) + "</clients>" + track("v0", "<master>E</master>"));
    open();
    const ZUVAutomatorEngine::Ptr engine = channel("Ultra")->engines()[0];
    engine->setVideoBuffer(2);
    const auto &e = window->clientsTab().clientConfigurationPanel();
    window->clientsTab().configureClient(engine);
    EXPECT_EQ(e.videoBuffer->maximum(), 4);
    EXPECT_EQ(e.videoBuffer->value(), 3);
    window->clientsTab().configureClientOk(sheetButton(*e.engine, "Cancel"));
    channel("Ultra")->setFormat("UHD p25");
    // Setting the format does not stand alone here: this call follows it to fit the engine's
    // buffer to the new format, and the 2 seconds set above then show as position 1.
    channel("Ultra")->validateEngineBuffer();
    window->clientsTab().configureClient(engine);
    EXPECT_EQ(e.videoBuffer->maximum(), 1);
    EXPECT_EQ(e.videoBuffer->value(), 1);
    EXPECT_EQ(e.videoBufferDescription->text(), "Mini (0.5 Seconds)");
    window->clientsTab().configureClientOk(sheetButton(*e.engine, "Cancel"));
    // Checks the conversion both ways. Exact comparison of the doubles is fine, because 0.5 and
    // the whole numbers have exact binary forms. The pair of 2 seconds and position 3 is covered
    // by the sheet above.
    for (const auto &[seconds, index] : {std::pair{0.0, 0}, {0.5, 1}, {1.0, 2}, {3.0, 4}}) {
        EXPECT_EQ(AutomatorChannelWindowClients::videoBufferIndex(seconds), index);
        EXPECT_EQ(AutomatorChannelWindowClients::videoBufferSeconds(index), seconds);
    }
}

// One engine has a peer and gets as far as playing, the other points to a port without one and
// stays disconnected. Only the first has something to interrupt, so only there does the sheet ask.
TEST_F(ChannelWindowSheetsTest, APlayingEngineAsksBeforeItRestartsADisconnectedOneDoesNot) {
    TestEngine playing;
    makeChannel("Live", "<clients>" + engineClient("E", "Engine", playing.port()) + engineClient("D", "Gone", 1) +
                            "</clients>" + track("v0", "<master>E</master>") + track("v1", "<master>D</master>"));
    open();
    selectChannel("Live");
    window->startUp().checkUpdates();
    const ZUVAutomatorEngine::Ptr engine = channel("Live")->engineWithUID(std::string("E"));
    // Must be reached before the sheet is confirmed. Were the engine still connecting, the
    // question would not be certain to appear.
    ASSERT_TRUE(runEventsUntil([&] { return engine->status() == ZUVAutomatorEngine::Playing; }, 20));
    const std::string restart = "restart " + std::to_string(playing.port());
    const auto &e = window->clientsTab().clientConfigurationPanel();
    // This name hides the fixture's member for the open panels, which is not used here. Cancel
    // comes first and leaves both the sheet and the old name, so the second pass opens the sheet
    // again and types the new name afresh.
    for (const QString answer : {"Cancel", "Restart"}) {
        window->clientsTab().configureClient(engine);
        e.name->setText("Renamed");
        window->clientsTab().configureClientOk(sheetButton(*e.engine, "OK"));
        std::vector<QWidget *> alerts;
        // The alert is waited for and kept in a list, because its picture has to be checked before
        // the answer closes it.
        ASSERT_TRUE(runEventsUntil([&] {
            alerts = zuv::guitest::shownWindowsWithLabel("To perform the changes cendro must restart", window.get());
            return !alerts.empty();
        }, 5));
        EXPECT_TRUE(windowShowsImage(*alerts[0], AutomatorChannelWindowImages::resourceImage("Vantor.icns")));
        ASSERT_TRUE(answerAlert("To perform the changes cendro must restart", answer));
        EXPECT_EQ(e.engine->isVisible(), answer == "Cancel");
        EXPECT_EQ(engine->name(), answer == "Cancel" ? "Engine" : "Renamed");
    }
    ASSERT_TRUE(playing.waitFor(restart));
    EXPECT_NE(config("Live").find("Renamed"), std::string::npos);

    const ZUVAutomatorEngine::Ptr gone = channel("Live")->engineWithUID(std::string("D"));
    ASSERT_EQ(gone->status(), ZUVAutomatorEngine::Disconnected);
    window->clientsTab().configureClient(gone);
    e.name->setText("Applied");
    window->clientsTab().configureClientOk(sheetButton(*e.engine, "OK"));
    EXPECT_FALSE(e.engine->isVisible());
    EXPECT_EQ(gone->name(), "Applied");
}

// Track v0 has a master, v1 and g0 have none. Mode 1 gives the new engine the two free tracks and
// leaves v0 with the master it had.
TEST_F(ChannelWindowSheetsTest, ANewEngineInModeOneBecomesMasterOnlyWhereThereIsNone) {
    makeChannel("Grow", "<clients>" + engineClient("E", "Engine", 1) + "</clients>" +
                            track("v0", "<master>E</master>") + track("v1") + track("g0"));
    open();
    selectChannel("Grow");
    const ZUVAutomatorEngine::Ptr created = ZUVAutomatorEngine::initWithHostName("127.0.0.1", 2, "Fresh", 0);
    const auto &e = window->clientsTab().clientConfigurationPanel();
    // Cancelled: never joins the channel.
    window->clientsTab().configureClient(
        created, AutomatorChannelWindowClients::NewEngineArguments{channel("Grow")->tracks()[0], true});
    EXPECT_TRUE(e.applyMode->isVisibleTo(e.engine));
    window->clientsTab().configureClientOk(sheetButton(*e.engine, "Cancel"));
    EXPECT_EQ(channel("Grow")->engines().size(), 1u);

    window->clientsTab().configureClient(
        created, AutomatorChannelWindowClients::NewEngineArguments{channel("Grow")->tracks()[0], true});
    e.applyMode->setCurrentIndex(e.applyMode->findData(1));
    window->clientsTab().configureClientOk(sheetButton(*e.engine, "OK"));
    ASSERT_EQ(channel("Grow")->engines().size(), 2u);
    // Each track is checked, v0 against the old engine and the others against the new one's uid.
    // The identifier in the message tells which track failed.
    for (const ZUVAutomatorTrack::Ptr &each : channel("Grow")->tracks())
        EXPECT_EQ(each->masterUID(), each->identifier() == "v0" ? "E" : created->uid()) << each->identifier();
}

// The sheet's list of folders is separate from the engine's until OK, so an added entry is lost on
// Cancel. Choosing another folder for an existing entry goes further: it is confirmed on its own,
// restarts the engine at once, and is therefore not undone by Cancel.
TEST_F(ChannelWindowSheetsTest, AClientSheetsFolderChangeStaysWhenTheSheetIsCancelled) {
    TestEngine engine;
    makeChannel("Own", "<clients><client><uid>E</uid><name>Engine</name><clientType>0</clientType>"
                       "<hostName>127.0.0.1</hostName><port>" + std::to_string(engine.port()) +
                       "</port><overrideRepositories>T</overrideRepositories><repositories>"
                       "<videoRepository>/own/video</videoRepository></repositories></client></clients>" +
                       track("v0", "<master>E</master>"));
    open();
    selectChannel("Own");
    window->startUp().checkUpdates();
    const ZUVAutomatorEngine::Ptr client = channel("Own")->engines()[0];
    ASSERT_TRUE(runEventsUntil([&] { return client->status() == ZUVAutomatorEngine::Playing; }, 20));
    ASSERT_EQ(client->repositories().size(), 1u);
    const auto &e = window->clientsTab().clientConfigurationPanel();
    window->clientsTab().configureClient(client);
    EXPECT_TRUE(window->clientsTab().clientRepositoryTableForTag(0)->isEnabled());
    // From here on the open panels choose this folder. Up to now they would have cancelled.
    answer = folder.path();
    window->clientsTab().clientAddRepository(0, ZUVAutomatorRepository::Audio);
    ASSERT_TRUE(answerAlert("Change Repository Folder", "Change"));
    EXPECT_EQ(window->clientsTab().clientRepositories().size(), 2u);
    window->clientsTab().clientChooseRepository(
        window->cellView(*window->clientsTab().clientRepositoryTableForTag(0), "name", 0)->button(), 0);
    ASSERT_TRUE(answerAlert("Change Repository Folder", "Change"));
    // The restart arrives while the sheet is still open, so it comes from the confirmed folder and
    // not from closing the sheet.
    ASSERT_TRUE(engine.waitFor("restart " + std::to_string(engine.port())));
    window->clientsTab().configureClientOk(sheetButton(*e.engine, "Cancel"));
    // The added entry is dropped, the changed one keeps its new folder.
    ASSERT_EQ(client->repositories().size(), 1u);
    EXPECT_EQ(client->repositories()[0]->path(), folder.path());
}

// ---- engine properties ----

TEST_F(ChannelWindowSheetsTest, EnginePropertiesShowWhatTheEngineReportedWithItsPictures) {
    // Covers both sources of an engine's properties: a report from a running peer, and records
    // stored in the bundle for engines that are not reachable.
    TestEngine reporting;
    // Engines whose configuration records were stored with the channel.
    const auto recorded = [](const std::string &uid, uint16_t port, const std::string &record) {
        return "<client><uid>" + uid + "</uid><name>" + uid + "</name><clientType>0</clientType>"
               "<hostName>127.0.0.1</hostName><port>" + std::to_string(port) + "</port><configuration>" + record +
               "</configuration></client>";
    };
    makeChannel("Props", "<clients>" + engineClient("E", "Engine", reporting.port()) +
                             recorded("Tower", 1, "<hwmodel>MacPro6,1</hwmodel><videoOutput>AJA Kona</videoOutput>"
                                                  "<videoMode>Kona3G 1080i50</videoMode>"
                                                  "<physicalMemory>17179869183</physicalMemory>") +
                             recorded("Old", 2, "<hwmodel>PowerMac7,3</hwmodel><videoOutput>Test</videoOutput>") +
                             "</clients>" + track("v0", "<master>E</master>") + track("v1", "<master>Tower</master>") +
                             track("v2", "<master>Old</master>"));
    open();
    selectChannel("Props");
    window->startUp().checkUpdates();
    const ZUVAutomatorEngine::Ptr engine = channel("Props")->engineWithUID(std::string("E"));
    ASSERT_TRUE(runEventsUntil([&] { return engine->hasProperties(); }, 20));
    // Reloaded once the report is in, so that the track's menu is built with the properties known.
    // The helper below requires its command to be visible.
    window->tracksTable().reloadData();
    // The command in the track's engine menu opens the sheet.
    const auto chooseProperties = [&](int row) {
        QComboBox *menu = window->cellView(window->tracksTable(), "master", row)->popupButton();
        // The command is found by its tag and not by its title. It stays -1 when the menu lacks
        // it.
        int item = -1;
        for (int i = 0; i < menu->count(); ++i)
            if (AutomatorChannelWindowEngines::engineMenuTag(*menu, i) ==
                AutomatorChannelWindowEngines::EngineProperties)
                item = i;
        ASSERT_GE(item, 0);
        // Emitting activated would work on a hidden item as well, so it is checked that a user
        // could really choose it.
        ASSERT_FALSE(AutomatorChannelWindowEngines::engineMenuItemHidden(*menu, item));
        menu->setCurrentIndex(item);
        emit menu->activated(item);
    };
    const auto &p = window->enginePropertiesSheet().enginePropertiesPanel();
    const auto ok = [&] {
        window->enginePropertiesSheet().enginePropertiesOk(sheetButton(*p.panel, "OK"));
        EXPECT_FALSE(p.panel->isVisible());
    };
    chooseProperties(0);
    ASSERT_TRUE(p.panel && p.panel->isVisible());
    EXPECT_EQ(p.physicalMemory->text(), "8 GB");
    EXPECT_EQ(p.processorCount->text(), "8");
    EXPECT_EQ(p.videoDeviceName->text(), "Test Output");
    EXPECT_EQ(p.videoModeName->text(), "1080i25");
    // This is the first opening, so there is no earlier picture to keep. That makes it the one
    // case where an unknown output shows none.
    EXPECT_TRUE(p.outputImage->pixmap().isNull()) << "no picture for an unknown output";
    ok();

    chooseProperties(1);
    EXPECT_EQ(p.hardwareModel->text(), "MacPro6,1");
    // The record says 17179869183 bytes, one short of 16 × 1024³. The expected 15 shows that the
    // size is rounded down to whole gigabytes.
    EXPECT_EQ(p.physicalMemory->text(), "15 GB");
    EXPECT_EQ(p.hardwareImage->property("imageName").toString(), "com.apple.nmacpro.icns");
    EXPECT_EQ(p.outputImage->property("imageName").toString(), "com.aja.kona3g.png");
    // The property tells which picture was chosen. This looks at the pixels too, so a right name
    // with nothing drawn does not pass.
    EXPECT_TRUE(
        windowShowsImage(*p.panel, AutomatorChannelWindowImages::resourceImage("com.apple.nmacpro.icns")));
    EXPECT_TRUE(
        windowShowsImage(*p.panel, AutomatorChannelWindowImages::resourceImage("com.aja.kona3g.png")));
    ok();
    // Neither the model nor the output has a picture: the sheet keeps the ones it showed.
    chooseProperties(2);
    EXPECT_EQ(p.hardwareModel->text(), "PowerMac7,3");
    EXPECT_EQ(p.hardwareImage->property("imageName").toString(), "com.apple.nmacpro.icns");
    EXPECT_EQ(p.outputImage->property("imageName").toString(), "com.aja.kona3g.png");
    ok();
}

// Needs no fixture, as the names are worked out by static functions from plain strings.
TEST(ChannelWindowPictures, MachinesAndOutputsByTheirNames) {
    using W = AutomatorChannelWindowController;
    // Several names begin alike, so the longer ones must win: MacBookAir and MacBookPro are not
    // taken for MacBook, and MacPro6,1 has a picture of its own apart from the other MacPro
    // models. A name without a number still matches. PowerMac7,3 and an empty name give none.
    const std::pair<std::string, std::optional<QString>> models[] = {
        {"Macmini6,2", "com.apple.macmini.icns"},      {"iMac14,2", "com.apple.imac.icns"},
        {"MacBookAir7,2", "com.apple.macbookair.icns"}, {"MacBookPro11,1", "com.apple.macbookpro.icns"},
        {"MacBook8,1", "com.apple.macbook.icns"},       {"MacPro5,1", "com.apple.macpro.icns"},
        {"MacPro", "com.apple.macpro.icns"},            {"MacPro6,1", "com.apple.nmacpro.icns"},
        {"Xserve3,1", "com.apple.xserve.icns"},         {"PowerMac7,3", std::nullopt},
        {"", std::nullopt}};
    for (const auto &[model, image] : models) {
        EXPECT_EQ(AutomatorChannelWindowEngineProperties::hardwareImageName(model), image) << model;
        // A name that is right but has no file behind it would show an empty picture, so each
        // expected name is loaded as well.
        if (image) {
            EXPECT_FALSE(AutomatorChannelWindowImages::resourceImage(*image).isNull())
                << image->toStdString();
        }
    }
    // The device decides first and the mode only refines it. A mode with no picture of its own
    // falls back to the maker's general one, and the same mode text under another maker's device
    // does not bring in the first maker's picture.
    const std::tuple<std::string, std::string, std::optional<QString>> outputs[] = {
        {"Screen 1", "", "com.apple.cinemadisplay.icns"},
        {"AJA Io", "IoXT 1080i50", "com.aja.ioxt.png"},
        {"AJA Io", "Io4K 2160p25", "com.aja.io4k.png"},
        {"AJA Kona", "KonaLHe+ 1080i50", "com.aja.konalheplus.png"},
        {"AJA Kona", "KonaLHi 720p50", "com.aja.konalhi.png"},
        {"AJA Corvid", "Corvid 1080i50", "com.aja.png"},
        {"Blackmagic DeckLink", "KonaLHi", "com.blackmagic.png"},
        {"Simulated", "", std::nullopt}};
    for (const auto &[device, mode, image] : outputs) {
        EXPECT_EQ(AutomatorChannelWindowEngineProperties::outputImageName(device, mode), image)
            << device << " " << mode;
        if (image) {
            EXPECT_FALSE(AutomatorChannelWindowImages::resourceImage(*image).isNull())
                << image->toStdString();
        }
    }
    for (const char *name : {"Vantor.icns", "Jelmar", "Kestov"})
        EXPECT_FALSE(AutomatorChannelWindowImages::resourceImage(name).isNull()) << name;
}

// ---- registered interfaces ----

TEST_F(ChannelWindowSheetsTest, RegisteredInterfacesDecideWhoMayConnect) {
    makeChannel("Sched", "<users><user><uid>U</uid><name>anna</name><rights>1</rights><password>" +
                             sha1Digest("pw") + "</password></user></users>");
    makeChannel("Live", "<channelType>1</channelType>");
    open();
    // The two channels differ in type, and the button's picture depends on it. Selecting one after
    // the other shows that the picture follows the selection.
    selectChannel("Live");
    EXPECT_EQ(window->clientsTab().clientAddRegisteredButton().property("imageName").toString(), "Jelmar");
    selectChannel("Sched");
    EXPECT_EQ(window->clientsTab().clientAddRegisteredButton().property("imageName").toString(), "Kestov");
    EXPECT_FALSE(window->clientsTab().clientAddRegisteredButton().icon().isNull());
    const ZUVAutomator::Channel sched = channel("Sched");
    QCheckBox &only = window->clientsTab().clientOnlyRegisteredClients();
    EXPECT_FALSE(only.isChecked());
    EXPECT_FALSE(window->clientsTab().clientAddRegisteredButton().isEnabled());

    // A real click, which also emits the signals, so no handler has to be called by hand. With the
    // list still empty this shuts out every client, including those on this computer.
    only.click();
    EXPECT_TRUE(sched->onlyRegisteredClients());
    EXPECT_TRUE(window->clientsTab().clientAddRegisteredButton().isEnabled());
    EXPECT_EQ(window->clientsTab().clientRegisteredTable().model()->rowCount(), 0);
    window->startUp().checkUpdates();
    ASSERT_TRUE(sched->netService());
    {
        servertest::RawClient stranger(uint16_t(sched->port()), "borvel");
        EXPECT_TRUE(stranger.waitFor("notRegistered"));
    }

    // The new entry's host is this computer and its port is 0, and that is enough to let the
    // test's next client in. That client gets as far as the question for the password.
    window->clientsTab().clientAddRegisteredButton().click();
    ASSERT_EQ(sched->clients().size(), 1u);
    const ZUVAutomatorClient::Ptr client = sched->clients()[0];
    EXPECT_EQ(client->name(), "New Interface");
    EXPECT_EQ(client->hostName(), "localhost");
    EXPECT_EQ(client->port(), 0u);
    EXPECT_EQ(client->clientType(), ZUVAutomatorClient::Borvel);
    EXPECT_NE(config("Sched").find("New Interface"), std::string::npos);
    EXPECT_EQ(window->clientsTab().clientRegisteredTable().model()->rowCount(), 1);
    {
        servertest::RawClient registered(uint16_t(sched->port()), "borvel");
        EXPECT_EQ(registered.ask("user anna"), "passwordRequired");
    }

    // The row's cells: name and host saved, the application saved, heartbeats not saved.
    window->clientsTab().clientSetName(
        window->cellView(window->clientsTab().clientRegisteredTable(), "name", 0), "Planner");
    EXPECT_EQ(client->name(), "Planner");
    EXPECT_NE(config("Sched").find("Planner"), std::string::npos);
    // Moving the entry to another host takes the right away from this computer. The next client is
    // refused without a restart in between, so the list is consulted for each new connection tried
    // here.
    window->clientsTab().clientSetHost(
        window->cellView(window->clientsTab().clientRegisteredTable(), "host", 0), "192.0.2.1");
    EXPECT_EQ(client->hostName(), "192.0.2.1");
    EXPECT_NE(config("Sched").find("192.0.2.1"), std::string::npos);
    {
        servertest::RawClient moved(uint16_t(sched->port()), "borvel");
        EXPECT_TRUE(moved.waitFor("notRegistered"));
    }
    // QComboBox does not report an index set by code, so activated is emitted after it. The type
    // is found by its item data, and the file stores it as the number 2.
    QComboBox *application =
        window->cellView(window->clientsTab().clientRegisteredTable(), "application", 0)->popupButton();
    application->setCurrentIndex(application->findData(int(ZUVAutomatorClient::Astrel)));
    emit application->activated(application->currentIndex());
    EXPECT_EQ(client->clientType(), ZUVAutomatorClient::Astrel);
    EXPECT_NE(config("Sched").find("<clientType>2</clientType>"), std::string::npos);
    QPushButton *heartbeats =
        window->cellView(window->clientsTab().clientRegisteredTable(), "advanced", 0)->button();
    // The starting state is read first, and the checks below are written against its opposite, so
    // they hold for either default.
    const bool beat = client->sendHeartbeats();
    EXPECT_EQ(heartbeats->isChecked(), beat);
    heartbeats->click();
    EXPECT_EQ(client->sendHeartbeats(), !beat);
    EXPECT_EQ(heartbeats->text(), beat ? "Off" : "On");
    // The row's repository button opens the interface sheet.
    window->cellView(window->clientsTab().clientRegisteredTable(), "repo", 0)->button()->click();
    const auto &e = window->clientsTab().clientConfigurationPanel();
    ASSERT_TRUE(e.interface && e.interface->isVisible());
    window->clientsTab().configureClientOk(sheetButton(*e.interface, "Cancel"));
    EXPECT_FALSE(e.interface->isVisible());

    // Any client again: the list stays but the table shows none and nothing more is added.
    only.click();
    EXPECT_FALSE(sched->onlyRegisteredClients());
    EXPECT_EQ(window->clientsTab().clientRegisteredTable().model()->rowCount(), 0);
    EXPECT_FALSE(window->clientsTab().clientAddRegisteredButton().isEnabled());
    EXPECT_EQ(sched->clients().size(), 1u);
}

// ---- repositories ----

TEST_F(ChannelWindowSheetsTest, RepositoriesChosenRestartTheEnginesTypedOnesDoNot) {
    TestEngine engine;
    makeChannel("Repos", "<clients>" + engineClient("E", "Engine", engine.port()) + "</clients>" +
                             track("v0", "<master>E</master>") +
                             "<repositories><videoRepository>/media/video</videoRepository>"
                             "<audioRepository>/media/audio</audioRepository></repositories>");
    open();
    selectChannel("Repos");
    window->startUp().checkUpdates();
    ASSERT_TRUE(answerAlert("Invalid Repository", "Ok")); // its folders are not on this computer
    ASSERT_TRUE(runEventsUntil(
        [&] { return channel("Repos")->engines()[0]->status() == ZUVAutomatorEngine::Playing; }, 20));
    const std::string restart = "restart " + std::to_string(engine.port());
    // A reference to the channel's own list, so the later checks see the entries as they are after
    // each change.
    const auto &list = channel("Repos")->repositories();

    // Typed: no question, no restart.
    window->repositoriesTab().channelSetRepository(
        window->cellView(window->channelRepositoryTable(), "name", 1), "/typed/audio");
    EXPECT_EQ(list[1]->path(), "/typed/audio");
    // Chosen for a row: asked, then every engine restarts.
    answer = folder.path();
    window->repositoriesTab().channelChooseRepository(
        window->cellView(window->channelRepositoryTable(), "name", 0)->button());
    ASSERT_TRUE(answerAlert("Change Repository Folder", "Change"));
    EXPECT_EQ(list[0]->path(), folder.path());
    EXPECT_EQ(window->cellView(window->channelRepositoryTable(), "name", 0)->text(),
              QString::fromStdString(folder.path()));
    ASSERT_TRUE(engine.waitFor(restart));
    // The typed path was set before the chosen one, so a restart caused by it would already have
    // been counted here and make two.
    EXPECT_EQ(engine.count(restart), 1u) << "the typed path restarted nothing";
    EXPECT_EQ(panelTitles.back(), "Choose Folder");

    // A second video folder goes among the video entries; cancelling the confirmation adds nothing.
    window->repositoriesTab().channelAddRepository(ZUVAutomatorRepository::Video);
    ASSERT_TRUE(answerAlert("Change Repository Folder", "Cancel"));
    EXPECT_EQ(list.size(), 2u);
    // The tab's add pop-up: its item is the type.
    QComboBox &add = window->channelRepositoryAdd();
    EXPECT_TRUE(add.isEnabled());
    // The type is the item's data. Index 0 is the pop-up's title and no type, which is why the
    // pop-up has to return there after a choice.
    add.setCurrentIndex(add.findData(int(ZUVAutomatorRepository::Video)));
    emit add.activated(add.currentIndex());
    EXPECT_EQ(add.currentIndex(), 0) << "the pop-up shows its title again";
    ASSERT_TRUE(answerAlert("Change Repository Folder", "Change"));
    ASSERT_EQ(list.size(), 3u);
    // The new video folder goes in after the existing video entry and before the audio one, so the
    // list stays grouped by type: video, video, audio.
    EXPECT_EQ(list[0]->type(), ZUVAutomatorRepository::Video);
    EXPECT_EQ(list[1]->type(), ZUVAutomatorRepository::Video);
    EXPECT_EQ(list[1]->path(), folder.path());
    EXPECT_EQ(list[2]->type(), ZUVAutomatorRepository::Audio);
    EXPECT_EQ(window->channelRepositoryTable().model()->rowCount(), 3);
}

// ---- the delete command in the folder and event tables ----

TEST_F(ChannelWindowSheetsTest, DeleteRemovesTheSelectedFoldersAndEventsFromTheStoredChannelOnceConfirmed) {
    using Setting = ZUVEventDeviceSetting;
    TestEngine engine;
    makeChannel("Kept", "<clients>" + engineClient("E", "Engine", engine.port()) + "</clients>" +
                            track("v0", "<master>E</master>") +
                            "<repositories><videoRepository>/media/video</videoRepository>"
                            "<audioRepository>/media/audio</audioRepository>"
                            "<graphicRepository>/media/graphics</graphicRepository></repositories>");
    open();
    selectChannel("Kept");
    window->startUp().checkUpdates();
    ASSERT_TRUE(answerAlert("Invalid Repository", "Ok")); // its folders are not on this computer
    const ZUVAutomator::Channel kept = channel("Kept");
    ASSERT_TRUE(
        runEventsUntil([&] { return kept->engines()[0]->status() == ZUVAutomatorEngine::Playing; }, 20));
    // The events are set straight on the channel, behind the window's back. They are therefore
    // saved by hand and the channel is selected again, so that the event table shows them before
    // it is used.
    kept->setEvents({Setting::blackmagicATEMDeviceSettingWithIPAddress("127.0.0.2"),
                     Setting::ajaKUMODeviceSettingWithIPAddress("127.0.0.3"),
                     Setting::blackmagicATEMDeviceSettingWithIPAddress("127.0.0.4")});
    kept->saveConfig();
    window->selectChannel(kept, true);
    const std::string restart = "restart " + std::to_string(engine.port());

    // One run of steps serves both tables. The question has a text for one row and another for
    // several. The count is a function so that it is read anew after each step, and the names tell
    // what must be gone from the file and what must stay.
    struct Case {
        const char *name;
        AutomatorTable *table;
        QString one, several;
        std::function<size_t()> count;
        const char *removed[2], *left;
    };
    const Case cases[] = {
        {"folders",
         &window->channelRepositoryTable(),
         "Remove repository folder from channel",
         "Remove repository folders from channel",
         [&] { return kept->repositories().size(); },
         {"/media/video", "/media/graphics"},
         "/media/audio"},
        {"events",
         window->eventsTab().eventSettings().table,
         "Remove event from channel",
         "Remove events from channel",
         [&] { return kept->events().size(); },
         {"127.0.0.2", "127.0.0.4"},
         "127.0.0.3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AutomatorTable &table = *c.table;
        ASSERT_EQ(table.numberOfRows(), 3);
        ASSERT_TRUE(table.isEnabled());
        // One row first, cancelled: the singular question appears and all three entries stay.
        table.selectRowIndexes({1}, false);
        table.deleteItems();
        ASSERT_TRUE(answerAlert(c.one, "Cancel"));
        EXPECT_EQ(c.count(), 3u);
        // Two rows by the Delete key.
        table.selectRowIndexes({0, 2}, false);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(&table, &key);
        // A report of the channel reloads the window's tables while the question is up: the rows stay selected.
        window->selectChannel(kept, true);
        EXPECT_EQ(table.selectedRowIndexes(), (std::vector<int>{0, 2}));
        ASSERT_TRUE(answerAlert(c.several, "Remove"));
        EXPECT_EQ(c.count(), 1u);
        EXPECT_EQ(table.numberOfRows(), 1);
        const std::string stored = config("Kept");
        for (const char *gone : c.removed)
            EXPECT_EQ(stored.find(gone), std::string::npos) << gone;
        EXPECT_NE(stored.find(c.left), std::string::npos);
    }
    // The engines restart for the folders that are left, once.
    ASSERT_TRUE(engine.waitFor(restart));
    // Counted after both tables are done: the cancelled question and the removed events must not
    // have added a restart.
    EXPECT_EQ(engine.count(restart), 1u);

    // In the engine sheet's own folders an entry goes at once, without asking, until the sheet applies them.
    window->clientsTab().configureClient(kept->engines()[0]);
    // Turns on the engine's own folders, whose table starts empty and is filled with one entry
    // below.
    window->clientsTab().clientConfigurationPanel().engineOverride->click();
    answer = folder.path();
    window->clientsTab().clientAddRepository(0, ZUVAutomatorRepository::Audio);
    ASSERT_TRUE(answerAlert("Change Repository Folder", "Change"));
    AutomatorTable &own = *window->clientsTab().clientRepositoryTableForTag(0);
    ASSERT_EQ(own.numberOfRows(), 1);
    own.selectRowIndexes({0}, false);
    own.deleteItems();
    EXPECT_TRUE(window->clientsTab().clientRepositories().empty());
    EXPECT_EQ(own.numberOfRows(), 0);
    // The removal above has already happened, and no window with the question's text may be up
    // either.
    EXPECT_TRUE(zuv::guitest::shownWindowsWithLabel("Remove repository folder", window.get()).empty());
}

} // namespace

// ---- every sheet's buttons ----

// Each sheet opened the way the window opens it shows every button a person
// may use at that moment enabled (a sheet's own rules aside), and its closing
// button, clicked, ends it.
TEST_F(ChannelWindowSheetsTest, EverySheetOpensWithItsButtonsUsable) {
    makeChannel("Full", "<clients>" + engineClient("E", "Engine", 1) +
                            "<client><uid>C</uid><name>Desk</name><clientType>1</clientType>"
                            "<hostName>127.0.0.1</hostName></client></clients>" +
                            track("v0", "<master>E</master>") + track("g0") + track("a0") +
                            "<users><user><uid>U1</uid><name>anna</name><rights>1</rights></user></users>");
    open();
    selectChannel("Full");
    zuv::guitest::ScreenshotsOnFailure screenshots;
    const ZUVAutomatorEngine::Ptr engine = channel("Full")->engines()[0];
    // Some commands are segments of one control, and their handlers receive the control, not a
    // number. The segment is selected first so that the handler can see which command was meant.
    const auto segment = [](ZUVGK2SegmentedControl &control, int index) {
        control.setSelected(true, index);
        return &control;
    };
    struct Case {
        const char *name;
        std::function<QDialog *()> open;
        QString closer;
        QStringList unusable; // what the sheet's rules keep off at that moment
    };
    const Case cases[] = {
        // Creating: the folder to restore from is not used.
        {"new channel",
         [&] {
             window->newChannelSheet().addChannel();
             return window->newChannelSheet().newChannelPanel().panel;
         },
         "Cancel",
         {"Documents"}},
        {"format",
         [&] {
             window->formatSheets().configureChannelFormat(formatCell("Full")->button());
             return window->formatSheets().channelFormatPanel().panel;
         },
         "Cancel",
         {}},
        // Without streaming output its settings are not used.
        {"engine",
         [&] {
             window->clientsTab().configureClient(engine);
             return window->clientsTab().clientConfigurationPanel().engine;
         },
         "Cancel",
         {"Fixed key frames"}},
        {"client",
         [&] {
             // Found by its uid, so the case does not depend on where the entry stands in the
             // channel's list.
             for (const ZUVAutomatorClient::Ptr &client : channel("Full")->clients())
                 if (client->uid() == "C") window->clientsTab().configureClient(client);
             return window->clientsTab().clientConfigurationPanel().interface;
         },
         "Cancel",
         {}},
        {"engine properties",
         [&] {
             window->enginePropertiesSheet().showPropertiesForEngine(engine);
             return window->enginePropertiesSheet().enginePropertiesPanel().panel;
         },
         "OK",
         {}},
        {"user password",
         [&] {
             window->userSheet().configureUser(
                 window->cellView(window->channelUsersTable(), "configure", 0)->button());
             return window->userSheet().userConfigurationPanel().panel;
         },
         "Cancel",
         {}},
        {"export playlist",
         [&] {
             window->playlistsSheets().importExportPlaylist(
                 segment(window->toolbarCommands().toolbarPlaylists(), 1));
             return &window->playlistsSheets().exportPlaylistPanel();
         },
         "Cancel",
         {}},
        {"schedule query",
         [&] {
             window->playlistsSheets().debugSaveScheduleQuery();
             return &window->playlistsSheets().scheduleQueryPanel();
         },
         "Cancel",
         {}},
        {"remote workflow",
         [&] {
             window->workflowsTab().addWorkflow(segment(*window->workflowsTab().workflowsPanel().add, 1));
             return window->workflowsTab().workflowsPanel().remotePanel;
         },
         "Cancel",
         {}},
        {"standard workflows",
         [&] {
             window->workflowsTab().addWorkflow(segment(*window->workflowsTab().workflowsPanel().add, 2));
             return window->workflowsTab().workflowsPanel().standardPanel;
         },
         "Done",
         {}},
        {"alerts",
         [&] {
             window->eventsTab().eventSettings().easEnable->click();
             return window->eventsTab().easPanel().panel;
         },
         "Cancel",
         {}},
        {"frame rate",
         [&] {
             // A format of another rate, chosen only to bring up the question. Cancel leaves the
             // channel at HD 1080i25.
             chooseFormat("Full", "HD 720p50");
             return &window->formatSheets().updateChannelFrameRateWindow();
         },
         "Cancel",
         {}},
        {"format at start-up",
         [&] {
             channel("Full")->setRequiresFormat(true);
             window->startUp().checkUpdates();
             // The format the channel already has is chosen, so OK does not bring up the
             // frame-rate sheet and the sheet can close at once.
             window->formatSheets().updateChannelFormatPopup().setCurrentText("HD 1080i25");
             return &window->formatSheets().updateChannelFormatWindow();
         },
         "OK",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each function opens its sheet before it reads the pointer, because a panel may not exist
        // until it has been opened.
        QDialog *sheet = c.open();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(runEventsUntil([&] { return sheet->isVisible(); }, 5));
        // The lists are compared whole: a button that is off without being named fails, and so
        // does a named one that has become usable.
        EXPECT_EQ(zuv::guitest::unusableButtons(sheet), c.unusable);
        std::string why;
        EXPECT_TRUE(zuv::guitest::clickButton(c.closer, sheet, &why)) << why;
        EXPECT_TRUE(runEventsUntil([&] { return !sheet->isVisible(); }, 5));
    }
    // The cases that touch the format were to leave it alone, so it must still be the one the
    // channel began with.
    EXPECT_EQ(channel("Full")->format(), "HD 1080i25");
}

// The new-channel sheet's rule: restoring from a folder takes the new
// channel's kind, local mode and first folders out of use and the folder to
// restore from into use, creating the other way round; the sheet's own
// buttons stay usable throughout.
TEST_F(ChannelWindowSheetsTest, NewChannelSheetOffersWhatTheChosenModeUses) {
    makeChannel("Full", "");
    open();
    window->newChannelSheet().addChannel();
    QDialog &sheet = *window->newChannelSheet().newChannelPanel().panel;
    ASSERT_TRUE(runEventsUntil([&] { return sheet.isVisible(); }, 5));
    std::string why;
    ASSERT_TRUE(zuv::guitest::clickButton("Restore channels from a folder", &sheet, &why)) << why;
    const AutomatorChannelWindowNewChannel::NewChannelPanel &panel = window->newChannelSheet().newChannelPanel();
    // The two folder pop-ups are listed by the title they show at the moment, so those titles are
    // read from the panel and not written out. The order of the list counts in the comparison.
    EXPECT_EQ(zuv::guitest::unusableButtons(&sheet),
              QStringList({"Playout", "Live", "The engine runs on this computer", panel.video->titleOfSelectedItem(),
                           panel.graphic->titleOfSelectedItem()}));
    ASSERT_TRUE(zuv::guitest::clickButton("Create a new channel", &sheet, &why)) << why;
    EXPECT_EQ(zuv::guitest::unusableButtons(&sheet), QStringList({"Documents"}));
    EXPECT_TRUE(zuv::guitest::clickButton("Cancel", &sheet, &why)) << why;
    EXPECT_TRUE(runEventsUntil([&] { return !sheet.isVisible(); }, 5));
}
