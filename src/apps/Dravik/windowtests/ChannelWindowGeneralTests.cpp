// The channel window's general settings on Qt's offscreen platform over real
// channel bundles in a temporary settings folder: the optional paths, the gap
// movie, redundancy, the schedule settings and resync, the channel and track
// rows' own settings, and the import of an older engine's preferences.
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowGeneral.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "beam/testsupport/ClipMaker.h"
#include "server/tests/support/LoopbackSockets.h"
#include "server/ZUVAutomatorTrack.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProjectColourHelper.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Double-clicks the cell's text, types the text into its editor and presses Return.
void editCell(AutomatorTablePopupCellView *cell, const QString &text) {
    ASSERT_NE(cell, nullptr);
    QLabel *label = cell->textField();
    const QPointF at(2, 2);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(label, &click);
    ASSERT_NE(cell->editor(), nullptr);
    cell->editor()->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {});
    QCoreApplication::sendEvent(cell->editor(), &enter);
    ASSERT_EQ(cell->editor(), nullptr);
}

using dravikwindowtest::track;

class ChannelWindowGeneralTest : public ::testing::Test {
  protected:
    std::string settings() const { return dravikwindowtest::settingsFolder(roots); }
    void makeChannel(const std::string &name, const std::string &more) {
        ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, name, more));
    }
    // The server over the settings folder and its window, shown and unlocked by a granted request.
    void open() {
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
        automator = std::make_unique<ZUVAutomator>(settings());
        window = std::make_unique<AutomatorChannelWindowController>(*automator);
        window->administratorRight = [] { return true; };
        window->runOpenPanel = [this](QFileDialog &panel) {
            panelTitles.push_back(panel.windowTitle());
            panelFilters.push_back(panel.nameFilters().join(";"));
            if (!answer) return int(QDialog::Rejected);
            panel.selectFile(QString::fromStdString(*answer));
            return int(QDialog::Accepted);
        };
        zuv::gui::PopUpButton::setOpenPanelHook(window->runOpenPanel);
        window->show();
        ZUVGK2SegmentedControl &lock = window->toolbarAuthorize();
        const QPointF at = lock.rectForSegment(0, QRectF(lock.rect())).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, lock.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&lock, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, lock.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&lock, &release);
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return window->authorized(); }, 20));
    }
    void TearDown() override {
        zuv::gui::PopUpButton::setOpenPanelHook(nullptr);
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    ZUVAutomator::Channel channel(const std::string &name) const {
        for (const ZUVAutomator::Channel &candidate : automator->channels())
            if (candidate->name() == name) return candidate;
        return nullptr;
    }
    std::string config(const ZUVAutomator::Channel &channel) const {
        return zuv::test::readFile(channel->path() + "/config.xml");
    }
    static void activate(QComboBox *popup, int tag) {
        popup->setCurrentIndex(popup->findData(tag));
        ASSERT_GE(popup->currentIndex(), 0);
        emit popup->activated(popup->currentIndex());
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
    std::optional<std::string> answer; // what the open panels choose; none cancels
    std::vector<QString> panelTitles, panelFilters;
};

// ---- optional paths ----

TEST_F(ChannelWindowGeneralTest, OptionalPathsAreSetByTheirChooserAndClearedByTheirCheckBox) {
    makeChannel("Paths", track("v0"));
    open();
    const ZUVAutomator::Channel paths = channel("Paths");
    const AutomatorChannelWindowGeneral::GeneralSettings &general = window->generalTab().generalSettings();
    const std::string chosenFolder = folder.path();
    const std::string script = folder.file("custom.js");
    ASSERT_TRUE(zuv::test::writeFile(script, "function loadFile(path) { return null; }\n"));
    struct Case {
        QCheckBox *box;
        ZUVGK2PopUpButton *popup;
        std::function<void(QObject *)> action;
        std::function<std::optional<std::string>()> value;
        std::string chosen, element;
    };
    const std::vector<Case> cases = {
        {general.watchFolderBackup, general.watchFolderBackupPath,
         [&](QObject *s) { window->generalTab().watchFolderSelect(s); },
         [&] { return paths->watchFolderBackup(); }, chosenFolder, "<watchFolderBackup>"},
        {general.backup, general.backupPath, [&](QObject *s) { window->generalTab().channelBackupSelect(s); },
         [&] { return paths->backupFolder(); }, chosenFolder, "<backupFolder>"},
        {general.customScript, general.customScriptPath,
         [&](QObject *s) { window->generalTab().customScriptSelect(s); },
         [&] { return paths->customScriptPath(); }, script, "custom.js"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_FALSE(c.box->isChecked());
        EXPECT_FALSE(c.popup->isEnabled());
        // On: the chooser becomes available, the setting stays unset.
        c.box->click();
        EXPECT_TRUE(c.popup->isEnabled());
        EXPECT_FALSE(c.value());
        // A cancelled chooser changes nothing.
        answer.reset();
        c.action(c.popup);
        EXPECT_FALSE(c.value());
        answer = c.chosen;
        c.action(c.popup);
        EXPECT_EQ(c.value(), std::optional<std::string>(c.chosen));
        EXPECT_NE(config(paths).find(c.element), std::string::npos);
        // Off clears the setting at once and saves.
        c.box->click();
        EXPECT_FALSE(c.value());
        EXPECT_FALSE(c.popup->isEnabled());
        EXPECT_EQ(config(paths).find(c.element), std::string::npos);
    }
    // The channel backup keeps a copy of the bundle inside the chosen folder.
    EXPECT_TRUE(std::filesystem::exists(chosenFolder + "/Paths.zuvchannel/config.xml"));
    EXPECT_EQ(panelFilters.back(), "*.js *.txt");
}

TEST_F(ChannelWindowGeneralTest, TheWatchFolderWatchesOnceChosenAndStopsWhenTurnedOff) {
    makeChannel("Watch", track("v0"));
    open();
    const ZUVAutomator::Channel watch = channel("Watch");
    const AutomatorChannelWindowGeneral::GeneralSettings &general = window->generalTab().generalSettings();
    general.watchFolder->click();
    answer = folder.path();
    window->generalTab().watchFolderSelect(general.watchFolderPath);
    EXPECT_EQ(watch->watchFolder(), std::optional<std::string>(folder.path()));
    EXPECT_TRUE(watch->isWatching());
    general.watchFolder->click();
    EXPECT_FALSE(watch->watchFolder());
    EXPECT_FALSE(watch->isWatching());
    EXPECT_EQ(general.watchFolderPath->titleOfSelectedItem(), "Choose…");
}

// ---- the gap movie ----

TEST_F(ChannelWindowGeneralTest, TheGapMovieIsAPlayOfTheChosenMovieAndAnUnreadableOneChangesNothing) {
    makeChannel("Gap", track("v0"));
    open();
    const ZUVAutomator::Channel gap = channel("Gap");
    const AutomatorChannelWindowGeneral::GeneralSettings &general = window->generalTab().generalSettings();
    // Cancelled: the box goes off again.
    answer.reset();
    general.gapMovie->click();
    EXPECT_EQ(panelTitles.back(), "Choose Filler Movie");
    EXPECT_FALSE(general.gapMovie->isChecked());
    EXPECT_FALSE(gap->hasDefaultGapMovie());

    const std::string movie = folder.file("filler.mov");
    zuv::beam::test::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.audioStreams = 0;
    std::string error;
    ASSERT_TRUE(zuv::beam::test::makeClip(movie, spec, &error)) << error;
    answer = movie;
    general.gapMovie->click();
    ASSERT_TRUE(gap->hasDefaultGapMovie());
    EXPECT_TRUE(general.gapMovie->isChecked());
    EXPECT_EQ(general.gapMovieLabel->text().toStdString(), movie);
    const std::string node = gap->defaultGapMovieNode()->XMLString();
    EXPECT_NE(node.find("filler.mov"), std::string::npos);
    EXPECT_EQ(node.find("zuvStart"), std::string::npos);
    // Not saved by the choice; written with the next save.
    EXPECT_EQ(config(gap).find("filler.mov"), std::string::npos);
    ASSERT_TRUE(gap->saveConfig());
    EXPECT_NE(config(gap).find("<defaultGapMovie>"), std::string::npos);

    // Off and on again with a file that is no movie: the box stays on, no gap movie is set.
    general.gapMovie->click();
    EXPECT_FALSE(gap->hasDefaultGapMovie());
    EXPECT_TRUE(general.gapMovieLabel->text().isEmpty());
    const std::string broken = folder.file("broken.mov");
    ASSERT_TRUE(zuv::test::writeFile(broken, "not a movie"));
    answer = broken;
    general.gapMovie->click();
    EXPECT_TRUE(general.gapMovie->isChecked());
    EXPECT_FALSE(gap->hasDefaultGapMovie());
}

// ---- redundancy, schedule settings and resync ----

TEST_F(ChannelWindowGeneralTest, RedundancyTakesThePopupsTagAndOffRemovesTheSlaves) {
    makeChannel("Redundant", track("v0"));
    open();
    const ZUVAutomator::Channel redundant = channel("Redundant");
    const AutomatorChannelWindowGeneral::GeneralSettings &general = window->generalTab().generalSettings();
    EXPECT_FALSE(general.redundancyMode->isEnabled());
    general.redundancyMode->setCurrentIndex(general.redundancyMode->findData(2));
    general.redundancy->click();
    EXPECT_EQ(redundant->redundancyMode(), 2);
    EXPECT_TRUE(general.redundancyMode->isEnabled());
    EXPECT_TRUE(window->cellView(window->tracksTable(), "slave", 0)->popupButton()->isEnabled());
    activate(general.redundancyMode, 1);
    EXPECT_EQ(redundant->redundancyMode(), 1);
    EXPECT_NE(config(redundant).find("<redundancyMode>1<"), std::string::npos);
    general.redundancy->click();
    EXPECT_EQ(redundant->redundancyMode(), 0);
    EXPECT_FALSE(general.redundancyMode->isEnabled());
    EXPECT_EQ(window->cellView(window->tracksTable(), "slave", 0)->popupButton()->currentText(), "No redundancy");
}

TEST_F(ChannelWindowGeneralTest, ScheduleSettingsAndResyncAreWrittenAndSaved) {
    makeChannel("Schedule", track("v0") + "<resyncEngines>0</resyncEngines>");
    open();
    const ZUVAutomator::Channel schedule = channel("Schedule");
    const AutomatorChannelWindowGeneral::GeneralSettings &general = window->generalTab().generalSettings();
    general.checkDurations->click();
    EXPECT_TRUE(schedule->checkPlaylistDurations());
    EXPECT_NE(config(schedule).find("<checkPlaylistDurations>T<"), std::string::npos);

    activate(general.lookAhead, 4);
    EXPECT_EQ(ZUVProjectTimecode::timecodeWithString(*schedule->scheduleLookAhead())->hours(), 4u);
    activate(general.lookAhead, 0);
    EXPECT_EQ(ZUVProjectTimecode::timecodeWithString(*schedule->scheduleLookAhead())->framesSinceMidnight(), 0u);
    EXPECT_NE(config(schedule).find("<scheduleLookahead>00:00:00"), std::string::npos);

    activate(general.timeModel, 1);
    EXPECT_EQ(schedule->timeModel(), 1);
    EXPECT_EQ(schedule->project()->timeModel(), 1u);
    EXPECT_NE(config(schedule).find("<timeModel>1<"), std::string::npos);

    // The maximum follows the check box.
    EXPECT_FALSE(general.resync->isChecked());
    EXPECT_FALSE(general.resyncMaximum->isEnabled());
    general.resync->click();
    EXPECT_TRUE(schedule->resyncEngines());
    EXPECT_TRUE(general.resyncMaximum->isEnabled());
    activate(general.resyncMaximum, 10);
    EXPECT_EQ(schedule->maximumEngineResync(), 10);
    EXPECT_NE(config(schedule).find("<maximumEngineResync>10<"), std::string::npos);
    window->selectChannel(nullptr, true);
    EXPECT_FALSE(general.resync->isEnabled());
    EXPECT_FALSE(general.resyncMaximum->isEnabled());
}

// ---- the rows' own settings ----

TEST_F(ChannelWindowGeneralTest, ChannelRowsRenameChangeTheirPortAndTheirKind) {
    makeChannel("Old", track("v0"));
    open();
    const ZUVAutomator::Channel renamed = channel("Old");
    AutomatorTable &channels = window->channelTable();
    editCell(window->cellView(channels, "name", 0), "New");
    EXPECT_EQ(renamed->name(), "New");
    EXPECT_TRUE(std::filesystem::exists(settings() + "/New.zuvchannel/config.xml"));
    EXPECT_FALSE(std::filesystem::exists(settings() + "/Old.zuvchannel"));
    EXPECT_EQ(window->cellView(channels, "name", 0)->text(), "New");

    const uint16_t port = servertest::freeLoopbackPort();
    editCell(window->cellView(channels, "port", 0), QString::number(port));
    EXPECT_EQ(renamed->port(), port);
    EXPECT_NE(config(renamed).find("<tcpport>" + std::to_string(port) + "<"), std::string::npos);

    QComboBox *kind = window->cellView(channels, "schedule", 0)->popupButton();
    kind->setCurrentIndex(1);
    emit kind->activated(1);
    EXPECT_EQ(renamed->channelType(), 1);
    EXPECT_NE(config(renamed).find("<channelType>1<"), std::string::npos);
}

TEST_F(ChannelWindowGeneralTest, TrackRowsRenameMoveAndTakeTheirAutoHideColour) {
    makeChannel("Tracks", track("g0") + track("g1") + track("v0"));
    open();
    const ZUVAutomator::Channel tracks = channel("Tracks");
    AutomatorTable &table = window->tracksTable();
    const ZUVAutomatorTrack::Ptr g0 = tracks->tracks().at(0);
    editCell(window->cellView(table, "name", 0), "Logo");
    EXPECT_EQ(g0->name(), "Logo");
    // A name is not saved here.
    EXPECT_EQ(config(tracks).find("Logo"), std::string::npos);

    // Nothing selected: nothing moves; the first track does not move up, the last not down.
    table.selectRowIndexes({}, false);
    window->generalTab().trackMove(1);
    EXPECT_EQ(tracks->tracks().at(0), g0);
    table.selectRowIndexes({0}, false);
    window->generalTab().trackMove(0);
    EXPECT_EQ(tracks->tracks().at(0), g0);
    window->generalTab().trackMove(1);
    EXPECT_EQ(tracks->tracks().at(1), g0);
    EXPECT_EQ(table.selectedRowIndexes(), std::vector<int>{1});
    EXPECT_EQ(window->cellView(table, "name", 1)->text(), "Logo");
    window->generalTab().trackMove(1);
    window->generalTab().trackMove(1);
    EXPECT_EQ(tracks->tracks().at(2), g0);
    EXPECT_EQ(table.selectedRowIndexes(), std::vector<int>{2});

    // The colour at the chosen index; the empty colour clears it. Saved.
    const std::vector<zuv::Color> colors = ZUVGK2ColorWell::finderColors();
    int red = -1, empty = -1;
    for (size_t i = 0; i < colors.size(); ++i)
        (ZUVGK2ColorWell::isEmptyFinderColor(colors[i]) ? empty : red) = int(i);
    ASSERT_GE(red, 0);
    ASSERT_GE(empty, 0);
    tracks->trackHasInfiniteGraphic(g0, folder.file("logo.png"));
    table.reloadData();
    QComboBox *color = window->cellView(table, "color", 2)->popupButton();
    color->setCurrentIndex(red);
    emit color->activated(red);
    ASSERT_TRUE(g0->autoHideColour());
    EXPECT_TRUE(ZUVProjectColourHelper::projectColourIsEqualTo(colors[size_t(red)], g0->autoHideColour()));
    const std::string withColour = config(tracks);
    color->setCurrentIndex(empty);
    emit color->activated(empty);
    EXPECT_FALSE(g0->autoHideColour());
    EXPECT_NE(config(tracks), withColour);
}

// ---- an older engine's preferences ----

TEST_F(ChannelWindowGeneralTest, LegacyPreferencesSetLowLatencyByTheirLatencyAndAddTheirEventDevices) {
    makeChannel("Legacy", track("v0") +
                              "<events><deviceSetting uid=\"first\" protocol=\"5\" communication=\"3\">"
                              "<ipAddress>10.0.0.5</ipAddress></deviceSetting></events>");
    open();
    const ZUVAutomator::Channel legacy = channel("Legacy");
    const auto preferences = [&](const std::string &latency) {
        const std::string path = folder.file("cendro" + latency + ".plist");
        EXPECT_TRUE(zuv::test::writeFile(
            path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>clearBufferLatency</key><real>" + latency + "</real>"
                  "<key>defaultOutput</key><integer>0</integer>"
                  "<key>aspect4to3in16to9</key><integer>2</integer>"
                  "<key>enableScriptGraphic</key><true/>"
                  "<key>synchronizeTimecode</key><true/>"
                  "<key>maximumResyncFrames</key><integer>7</integer>"
                  "<key>arlFormat</key><integer>1</integer>"
                  "<key>eventDevices</key><array><dict><key>protocol</key><integer>7</integer>"
                  "<key>communication</key><integer>5</integer><key>ipAddress</key><string>10.0.0.9</string>"
                  "</dict></array></dict></plist>\n"));
        return path;
    };
    struct Case {
        std::string latency;
        bool lowLatency;
    };
    for (const Case &c : {Case{"0.5", false}, Case{"0.4", true}}) {
        SCOPED_TRACE(c.latency);
        legacy->setLowLatencyPlayout(!c.lowLatency);
        answer = preferences(c.latency);
        window->generalTab().channelImportLegacyPreferences();
        EXPECT_EQ(panelTitles.back(), "Import cendro Preferences");
        EXPECT_EQ(panelFilters.back(), "*.plist");
        EXPECT_EQ(legacy->lowLatencyPlayout(), c.lowLatency);
    }
    EXPECT_EQ(legacy->liveInputConfiguration(), 1);
    EXPECT_EQ(legacy->aspectRatio4to3in16to9(), 2);
    EXPECT_EQ(legacy->graphicEngine(), 1);
    EXPECT_TRUE(legacy->resyncEngines());
    EXPECT_EQ(legacy->maximumEngineResync(), 7);
    ASSERT_TRUE(legacy->asRunLog());
    EXPECT_EQ(legacy->asRunLog()->format(), ZUVAsRunLog::kFormatCSV);
    // The channel's own device first, then one per import.
    const std::vector<ZUVEventDeviceSetting::Ptr> events = legacy->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->uid(), "first");
    EXPECT_EQ(events[1]->protocol(), ZUVEventDeviceSetting::kProtocolATEM);
    EXPECT_EQ(events[2]->protocol(), ZUVEventDeviceSetting::kProtocolATEM);
    const std::string saved = config(legacy);
    EXPECT_NE(saved.find("<lowLatencyPlayout>T<"), std::string::npos);
    EXPECT_NE(saved.find("arlFormat=\"1\""), std::string::npos);

    // Cancelled, unreadable or not a property list: nothing changes.
    for (const std::optional<std::string> &file :
         {std::optional<std::string>(), std::optional<std::string>(folder.file("missing.plist")),
          std::optional<std::string>(folder.file("notes.txt"))}) {
        ASSERT_TRUE(zuv::test::writeFile(folder.file("notes.txt"), "no property list"));
        answer = file;
        window->generalTab().channelImportLegacyPreferences();
        EXPECT_TRUE(legacy->lowLatencyPlayout());
        EXPECT_EQ(legacy->events().size(), 3u);
        EXPECT_EQ(config(legacy), saved);
    }
}

} // namespace
