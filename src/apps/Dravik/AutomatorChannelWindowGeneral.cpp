// The channel window's general settings of the selected channel: its folders,
// gap material, custom script, redundancy, schedule checks, look-ahead, time
// model and engine resynchronisation; the channel and track rows' own
// settings; and the import of an older engine's preferences.
#include "apps/Dravik/AutomatorChannelWindowGeneral.h"
#include "apps/Dravik/AutomatorChannelWindowNewChannel.h"

#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectPlay.h"
#include "platform/base/ZUVPropertyList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

// Shows the selected channel's general settings as rows of check boxes and pop-ups, and writes the
// user's changes back to the channel. buildGeneralSettings creates the controls and keeps their
// pointers in general_, so it must run before a method that reads them. Display goes from the
// channel to the controls in updateGeneralSettings; edits go the other way through one handler per
// setting, many of which end in saveConfig. The optional paths share optionalPathSelect. The row
// handlers find their channel or track from the sending widget or the table selection, and the
// import copies a property list into the channel in one go.
AutomatorChannelWindowGeneral::AutomatorChannelWindowGeneral(AutomatorChannelWindowController &window)
    : window_(window) {}

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }

// The tag is stored as the item's user data, so a setting is read and shown by its stored value
// and not by the item's position. Items can be reordered without changing what is saved.
void fillTagged(QComboBox &popup, const std::vector<std::pair<QString, int>> &items) {
    for (const auto &[title, tag] : items)
        popup.addItem(title, tag);
}

// A tag without an item gives index -1 from findData, which leaves the pop-up with nothing
// selected. A stored look-ahead of 3 hours, for instance, shows blank because the items go from 2
// to 4.
void selectTag(QComboBox &popup, int tag) {
    // Showing a stored value must not look like a choice to code listening to the pop-up. The
    // blocker lifts itself when the function returns.
    const QSignalBlocker quiet(&popup);
    popup.setCurrentIndex(popup.findData(tag));
}

// With nothing selected the data is an invalid variant, which toInt turns into 0.
int selectedTag(const QComboBox &popup) { return popup.currentData().toInt(); }

} // namespace

// Adding the rows to the form hands the controls to the box, and the box itself has no parent yet,
// so the caller must place it in a layout or parent. The members of general_ are plain pointers
// that own nothing.
QWidget *AutomatorChannelWindowGeneral::buildGeneralSettings() {
    auto *box = new QGroupBox("General");
    auto *form = new QFormLayout(box);
    // Builds one optional path row and fills the two members passed by reference. The action
    // receives whichever control was used, and the handlers compare that pointer to tell the check
    // box from the pop-up. It is copied into the connections because the parameter itself is gone
    // once the row is built.
    const auto pathRow = [&](const QString &title, QCheckBox *&check, ZUVGK2PopUpButton *&popup, const char *name,
                             int tag, const std::function<void(QObject *)> &action) {
        check = new QCheckBox(title);
        check->setObjectName(QString(name) + "Enable");
        popup = new ZUVGK2PopUpButton;
        popup->setObjectName(QString(name) + "Path");
        popup->setProperty("tag", tag);
        popup->addItemWithTitle("Choose…");
        popup->setMinimumWidth(180);
        form->addRow(check, popup);
        // The clicked signal comes from the user and not from setChecked, so updateGeneralSettings
        // can set the boxes without running the handlers and saving the channel again.
        connect(check, &QCheckBox::clicked, this, [action, check] { action(check); });
        // After the menu has closed: the pop-up's chooser runs.
        QPointer<ZUVGK2PopUpButton> guarded = popup;
        // The queued call runs later from the event loop, when the pop-up may already have been
        // deleted; the guarded pointer is then null and the choice is dropped.
        connect(popup->itemMenu(), &QMenu::triggered, this, [action, guarded] {
            if (guarded) action(guarded);
        }, Qt::QueuedConnection);
    };
    // The handler takes this row and the archive row below, and tells them apart by the sender's
    // pointer. The tags 0 and 1 are not consulted there.
    pathRow("Watch folder:", general_.watchFolder, general_.watchFolderPath, "watchFolder", 0,
            [this](QObject *sender) { watchFolderSelect(sender); });
    pathRow("Watch folder archive:", general_.watchFolderBackup, general_.watchFolderBackupPath,
            "watchFolderBackup", 1, [this](QObject *sender) { watchFolderSelect(sender); });
    pathRow("Channel backup:", general_.backup, general_.backupPath, "channelBackup", 0,
            [this](QObject *sender) { channelBackupSelect(sender); });
    pathRow("Default gap playlist:", general_.gapPlaylist, general_.gapPlaylistPath, "defaultGapPlaylist", 0,
            [this](QObject *sender) { defaultGapPlaylistSelect(sender); });
    pathRow("Custom script:", general_.customScript, general_.customScriptPath, "customScript", 0,
            [this](QObject *sender) { customScriptSelect(sender); });

    general_.gapMovie = new QCheckBox("Default gap movie:");
    general_.gapMovie->setObjectName("defaultGapMovieEnable");
    general_.gapMovieLabel = new QLabel;
    general_.gapMovieLabel->setObjectName("defaultGapMovieLabel");
    form->addRow(general_.gapMovie, general_.gapMovieLabel);
    connect(general_.gapMovie, &QCheckBox::clicked, this, [this] { defaultGapMovieSelect(); });

    general_.redundancy = new QCheckBox("Redundancy:");
    general_.redundancy->setObjectName("redundancyEnable");
    general_.redundancyMode = new QComboBox;
    general_.redundancyMode->setObjectName("redundancyMode");
    // The tags are the redundancy modes as the channel stores them. Mode 0 means off and has no
    // item, because the check box stands for it.
    fillTagged(*general_.redundancyMode, {{"Mirrored slave engines", 1}, {"Floating slave engines", 2}});
    form->addRow(general_.redundancy, general_.redundancyMode);
    connect(general_.redundancy, &QCheckBox::clicked, this, [this] { redundancyEnable(); });
    connect(general_.redundancyMode, &QComboBox::activated, this, [this] { redundancySelect(); });

    general_.checkDurations = new QCheckBox("Check playlist durations");
    general_.checkDurations->setObjectName("checkPlaylistDurations");
    form->addRow(general_.checkDurations);
    connect(general_.checkDurations, &QCheckBox::clicked, this, [this] { channelCheckPlaylistDuration(); });

    general_.lookAhead = new QComboBox;
    general_.lookAhead->setObjectName("scheduleLookahead");
    // Tags are whole hours, matching the hours that updateGeneralSettings reads out of the stored
    // timecode.
    fillTagged(*general_.lookAhead, {{"None", 0}, {"1 hour", 1}, {"2 hours", 2}, {"4 hours", 4}, {"8 hours", 8},
                                     {"12 hours", 12}, {"24 hours", 24}});
    form->addRow("Schedule look-ahead:", general_.lookAhead);
    connect(general_.lookAhead, &QComboBox::activated, this, [this] { changeScheduleLookahead(); });

    general_.timeModel = new QComboBox;
    general_.timeModel->setObjectName("timeModel");
    fillTagged(*general_.timeModel, {{"Floating", 0}, {"Fixed", 1}});
    form->addRow("Time model:", general_.timeModel);
    connect(general_.timeModel, &QComboBox::activated, this, [this] { changeChannelTimeModel(); });

    general_.resync = new QCheckBox("Resynchronise engines, at most frames:");
    general_.resync->setObjectName("resyncEngines");
    general_.resyncMaximum = new QComboBox;
    general_.resyncMaximum->setObjectName("maximumEngineResync");
    fillTagged(*general_.resyncMaximum, {{"1", 1}, {"2", 2}, {"3", 3}, {"5", 5}, {"10", 10}, {"25", 25}});
    form->addRow(general_.resync, general_.resyncMaximum);
    // Both controls share one handler, which picks the setting to write by the sender.
    connect(general_.resync, &QCheckBox::clicked, this, [this] { resyncEngineChanged(general_.resync); });
    connect(general_.resyncMaximum, &QComboBox::activated, this,
            [this] { resyncEngineChanged(general_.resyncMaximum); });
    return box;
}

// Fills the controls from the channel without writing anything back. With no channel selected the
// settings show as off and stay disabled; when the window is locked the values still show but
// cannot be edited.
void AutomatorChannelWindowGeneral::updateGeneralSettings() {
    const ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    const bool unlocked = window_.authorized() && channel;
    // The box is set before the pop-up because the pop-up's enabled state is read from the box. A
    // path that is set ticks the box; an empty optional clears it.
    const auto showPath = [&](QCheckBox *box, ZUVGK2PopUpButton *popup, const std::optional<std::string> &path) {
        box->setChecked(path.has_value());
        box->setEnabled(unlocked);
        window_.newChannelSheet().setPathOfPopup(*popup, path);
        popup->setEnabled(unlocked && box->isChecked());
    };
    // Stands for the paths when no channel is selected, so the rows come out unticked.
    const std::optional<std::string> none;
    showPath(general_.watchFolder, general_.watchFolderPath, channel ? channel->watchFolder() : none);
    showPath(general_.watchFolderBackup, general_.watchFolderBackupPath, channel ? channel->watchFolderBackup() : none);
    showPath(general_.backup, general_.backupPath, channel ? channel->backupFolder() : none);
    showPath(general_.gapPlaylist, general_.gapPlaylistPath, channel ? channel->defaultGapPlaylistPath() : none);
    showPath(general_.customScript, general_.customScriptPath, channel ? channel->customScriptPath() : none);

    const zuv::XMLNodePtr movie = channel ? channel->defaultGapMovieNode() : nullptr;
    general_.gapMovie->setChecked(movie != nullptr);
    general_.gapMovie->setEnabled(unlocked);
    if (!movie) general_.gapMovieLabel->clear();

    const int32_t redundancy = channel ? channel->redundancyMode() : 0;
    general_.redundancy->setChecked(redundancy != 0);
    general_.redundancy->setEnabled(unlocked);
    // With redundancy off the pop-up keeps its last item, so ticking the box again brings back
    // that mode; mode 0 has no item to select.
    if (redundancy != 0) selectTag(*general_.redundancyMode, redundancy);
    general_.redundancyMode->setEnabled(unlocked && redundancy != 0);

    general_.checkDurations->setChecked(channel && channel->checkPlaylistDurations());
    general_.checkDurations->setEnabled(unlocked);
    // The look-ahead is stored as a timecode string. A missing string or one that cannot be parsed
    // counts as 0 hours and shows "None"; minutes and smaller parts are ignored, so a stored 4
    // hours 30 minutes shows as "4 hours".
    unsigned hours = 0;
    if (channel && channel->scheduleLookAhead())
        hours = ZUVProjectTimecode::timecodeWithString(*channel->scheduleLookAhead())
                    ? ZUVProjectTimecode::timecodeWithString(*channel->scheduleLookAhead())->hours()
                    : 0;
    selectTag(*general_.lookAhead, int(hours));
    general_.lookAhead->setEnabled(unlocked);
    selectTag(*general_.timeModel, channel ? channel->timeModel() : 0);
    general_.timeModel->setEnabled(unlocked);
    updateChannelAdvancedStatus();
}

// Turns the chosen path into the string form the channel's setters take. An empty result means no
// choice was made, and callers then leave the setting alone.
std::optional<std::string> AutomatorChannelWindowGeneral::choosePath(ZUVGK2PopUpButton *popup, bool folder,
                                                                     const QStringList &types) {
    const std::optional<std::filesystem::path> chosen =
        popup->selectPathFromBasePath(zuv::folders::expandTildeInPath("~/Documents"), folder, types);
    return chosen ? std::optional<std::string>(chosen->string()) : std::nullopt;
}

// The caller supplies the setter, and this method decides when it runs: with an empty value when
// the box is cleared, or with the path chosen in the pop-up. The result is true just when the
// setter ran and the configuration was saved, so callers can hang further steps on it.
bool AutomatorChannelWindowGeneral::optionalPathSelect(
    QObject *sender, QCheckBox *box, ZUVGK2PopUpButton *popup, bool folder, const QStringList &types,
    const std::function<void(const std::optional<std::string> &)> &set) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return false;
    if (sender == box) {
        // Ticking the box unlocks the pop-up, and clearing it locks the pop-up again.
        popup->setEnabled(window_.authorized() && box->isChecked());
        // On: nothing changes until a path is chosen.
        if (box->isChecked()) return false;
        set(std::nullopt);
        channel->saveConfig();
        // Takes the old path off the pop-up, which would otherwise still name a folder or file
        // that is no longer set.
        window_.newChannelSheet().setPathOfPopup(*popup, std::nullopt);
        return true;
    }
    // The pop-up's choice arrives through a queued call, so the lock is tested again here and not
    // just through the enabled state.
    if (sender != popup || !window_.authorized()) return false;
    const std::optional<std::string> path = choosePath(popup, folder, types);
    // Cancelling keeps the path set before, and nothing is saved.
    if (!path) return false;
    set(path);
    channel->saveConfig();
    return true;
}

// Handles both the watch folder and its archive; a sender from neither watch folder control is
// passed on as belonging to the archive row.
void AutomatorChannelWindowGeneral::watchFolderSelect(QObject *sender) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    if (sender == general_.watchFolder || sender == general_.watchFolderPath) {
        // Watching starts after a new folder was chosen and stored. Clearing the box also makes
        // optionalPathSelect answer true, so the sender has to be tested as well.
        const bool chosen = sender == general_.watchFolderPath;
        if (optionalPathSelect(sender, general_.watchFolder, general_.watchFolderPath, true, {},
                               [channel](const auto &path) { channel->setWatchFolder(path); }) &&
            chosen)
            channel->startWatching();
    } else {
        optionalPathSelect(sender, general_.watchFolderBackup, general_.watchFolderBackupPath, true, {},
                           [channel](const auto &path) { channel->setWatchFolderBackup(path); });
    }
}

// Choosing a folder saves the channel itself in addition to the configuration that
// optionalPathSelect has saved. Clearing the setting saves the configuration alone.
void AutomatorChannelWindowGeneral::channelBackupSelect(QObject *sender) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    if (optionalPathSelect(sender, general_.backup, general_.backupPath, true, {},
                           [channel](const auto &path) { channel->setBackupPath(path); }) &&
        sender == general_.backupPath)
        channel->save();
}

void AutomatorChannelWindowGeneral::defaultGapPlaylistSelect(QObject *sender) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    // The gap playlist belongs to the channel's placeholders object and not to the channel
    // directly, but it is saved with the same saveConfig call.
    optionalPathSelect(
        sender, general_.gapPlaylist, general_.gapPlaylistPath, false, {"xml"},
        [channel](const auto &path) { channel->placeholders().setDefaultGapPlaylistPath(path); });
}

void AutomatorChannelWindowGeneral::customScriptSelect(QObject *sender) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    optionalPathSelect(sender, general_.customScript, general_.customScriptPath, false, {"js", "txt"},
                       [channel](const auto &path) { channel->setCustomScriptPath(path); });
}

// Unlike the path rows, this asks for the file as soon as the box is ticked. It stores a project
// node built from the movie, not a path, and does not call saveConfig.
void AutomatorChannelWindowGeneral::defaultGapMovieSelect() {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel || !window_.authorized()) return;
    if (!general_.gapMovie->isChecked()) {
        channel->setDefaultGapMovie(nullptr);
        general_.gapMovieLabel->clear();
        return;
    }
    QFileDialog panel(&window_);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle("Choose Filler Movie");
    panel.setLabelText(QFileDialog::Accept, "Choose");
    panel.setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    // Builds a filter of space-separated patterns, one for each type: types "mov" and "mp4" would
    // give "*.mov *.mp4".
    for (const std::string &type : ZUVProject::movieTypes())
        patterns << "*." + qs(type);
    panel.setNameFilter(patterns.join(' '));
    if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        // The click has already ticked the box, so a cancelled panel must untick it to match the
        // channel, which still has no gap movie from this call.
        general_.gapMovie->setChecked(false);
        return;
    }
    const std::string file = panel.selectedFiles().first().toStdString();
    // An unreadable file changes nothing; the box stays on.
    const std::unique_ptr<ZUVProjectAttributeReader> reader =
        channel->project() ? channel->project()->readerForFile(file, nullptr) : nullptr;
    if (!reader) return;
    const std::shared_ptr<ZUVProjectPlay> node = ZUVProject::nodeWithReader(reader.get(), std::string("v"));
    if (!node) return;
    // The start attribute is dropped before the node becomes the default gap movie, so the stored
    // node carries no start of its own.
    node->removeAttributeForKey(zuvNodeStartKey);
    channel->setDefaultGapMovie(node);
    general_.gapMovieLabel->setText(qs(node->resourceFile().value_or("")));
}

void AutomatorChannelWindowGeneral::redundancyEnable() {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    // Ticked stores the pop-up's tag, 1 or 2; unticked stores 0, which is how the channel records
    // that redundancy is off.
    channel->setRedundancyMode(general_.redundancy->isChecked() ? selectedTag(*general_.redundancyMode) : 0);
    channel->saveConfig();
    // Reads the mode back from the channel, so the pop-up follows what was stored and not merely
    // the state of the box.
    general_.redundancyMode->setEnabled(window_.authorized() && channel->redundancyMode() != 0);
    window_.tracksTable().reloadData();
}

void AutomatorChannelWindowGeneral::redundancySelect() {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    channel->setRedundancyMode(selectedTag(*general_.redundancyMode));
    channel->saveConfig();
    // The tracks table is reloaded after a mode change here just as in redundancyEnable; keep the
    // two in step.
    window_.tracksTable().reloadData();
}

void AutomatorChannelWindowGeneral::channelCheckPlaylistDuration() {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    channel->setCheckPlaylistDurations(general_.checkDurations->isChecked());
    channel->saveConfig();
}

void AutomatorChannelWindowGeneral::changeScheduleLookahead() {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    // The tag is a number of hours from 0 to 24, so it fits the eight-bit argument. "None" stores
    // a timecode of 0 hours and does not remove the setting.
    channel->setScheduleLookAhead(*ZUVProjectTimecode::timecodeWithHours(uint8_t(selectedTag(*general_.lookAhead))));
    channel->saveConfig();
}

void AutomatorChannelWindowGeneral::changeChannelTimeModel() {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    channel->setTimeModel(selectedTag(*general_.timeModel));
    channel->saveConfig();
}

// Each control writes its own value and leaves the other's untouched. An unknown sender returns
// before the save, so nothing is written.
void AutomatorChannelWindowGeneral::resyncEngineChanged(QObject *sender) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    if (sender == general_.resync)
        channel->setResyncEngines(general_.resync->isChecked());
    else if (sender == general_.resyncMaximum)
        channel->setMaximumEngineResync(selectedTag(*general_.resyncMaximum));
    else
        return;
    channel->saveConfig();
    // Runs after the new value is stored, because the maximum's pop-up is enabled by the channel's
    // flag and not by the check box.
    updateChannelAdvancedStatus();
}

// Called at the end of updateGeneralSettings and after each change of these two settings. Without
// a channel it disables both controls and leaves their last values showing.
void AutomatorChannelWindowGeneral::updateChannelAdvancedStatus() {
    const ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) {
        general_.resync->setEnabled(false);
        general_.resyncMaximum->setEnabled(false);
        return;
    }
    general_.resyncMaximum->setEnabled(window_.authorized() && channel->resyncEngines());
    // A maximum that is not among the items, such as an imported 4, leaves the pop-up blank while
    // the channel keeps its value.
    selectTag(*general_.resyncMaximum, channel->maximumEngineResync());
    general_.resync->setEnabled(window_.authorized());
    general_.resync->setChecked(channel->resyncEngines());
}

// ---- the rows' own settings ----

void AutomatorChannelWindowGeneral::channelSetName(QWidget *sender, const QString &text) {
    // The channel comes from the row the edited cell sits in, which need not be the selected
    // channel. An empty name is refused before the model is touched.
    const ZUVAutomator::Channel channel = window_.channelForSender(sender);
    if (!channel || text.isEmpty()) return;
    // The model renames the bundle and its backup; no separate save.
    channel->renameAs(text.toStdString());
    const int row = window_.rowOfChannel(channel.get());
    // Reloads the name cell alone, so the row shows the name the model ended up with.
    window_.channelTable().reloadDataForRowIndexes({row},
                                                   {window_.channelTable().columnWithIdentifier("name")});
}

void AutomatorChannelWindowGeneral::changeTcpPort(QWidget *sender, const QString &text) {
    const ZUVAutomator::Channel channel = window_.channelForSender(sender);
    if (!channel) return;
    channel->setPort(text.toInt());
    channel->saveConfig();
}

void AutomatorChannelWindowGeneral::changeChannelType(QComboBox *sender) {
    const ZUVAutomator::Channel channel = window_.channelForSender(sender);
    if (!channel) return;
    // Stores the item's position, not a tag, so the order of the items in the row's pop-up is part
    // of the saved format and must not change.
    channel->setChannelType(sender->currentIndex());
    channel->saveConfig();
}

void AutomatorChannelWindowGeneral::trackSetName(QWidget *sender, const QString &text) {
    if (const ZUVAutomatorTrack::Ptr track = window_.trackForSender(sender))
        track->setName(text.toStdString());
}

// The pop-up's items stand for the finder colours by position, so its list must keep the order of
// finderColors. The track comes from the sender's row, while the save goes through the selected
// channel whose tracks are listed.
void AutomatorChannelWindowGeneral::setTrackAutoHideColor(QComboBox *sender) {
    const ZUVAutomatorTrack::Ptr track = window_.trackForSender(sender);
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    if (!track || !channel) return;
    const std::vector<zuv::Color> colors = ZUVGK2ColorWell::finderColors();
    const int index = sender->currentIndex();
    // Nothing selected gives -1, which is turned away here before the cast to an unsigned index.
    if (index < 0 || size_t(index) >= colors.size()) return;
    const zuv::Color &color = colors[size_t(index)];
    // The list contains an entry meaning no colour. It is stored as an empty optional, so the
    // track has no auto-hide colour at all.
    track->setAutoHideColour(ZUVGK2ColorWell::isEmptyFinderColor(color) ? std::nullopt
                                                                        : std::optional<zuv::Color>(color));
    channel->saveConfig();
}

// Acts on the first selected row alone, even if several are selected, and keeps that track
// selected afterwards so that it can be moved again.
void AutomatorChannelWindowGeneral::trackMove(int segment) {
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    const std::vector<int> rows = window_.tracksTable().selectedRowIndexes();
    if (!channel || rows.empty()) return;
    const std::vector<ZUVAutomatorTrack::Ptr> &tracks = channel->tracks();
    // The row number comes from the table and is checked against the channel's own list before it
    // is used as an index.
    if (size_t(rows.front()) >= tracks.size()) return;
    // Holds the track by its own pointer and not by its position, since the move changes the order
    // and the same track must be found again below.
    const ZUVAutomatorTrack::Ptr track = tracks[size_t(rows.front())];
    if (segment == 0)
        channel->moveTrackUp(track);
    else if (segment == 1)
        channel->moveTrackDown(track);
    else
        return;
    window_.tracksTable().reloadData();
    // Looks the track up in the new order: one that went from row 2 to row 1 is found at index 1,
    // and that row is selected after the reload.
    const auto &moved = channel->tracks();
    const auto at = std::find(moved.begin(), moved.end(), track);
    if (at != moved.end()) window_.tracksTable().selectRowIndexes({int(at - moved.begin())}, false);
}

// ---- an older engine's preferences ----

void AutomatorChannelWindowGeneral::channelImportLegacyPreferences() {
    if (!window_.selectedChannel()) return;
    QFileDialog panel(&window_);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setWindowTitle("Import cendro Preferences");
    panel.setLabelText(QFileDialog::Accept, "Import");
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter("*.plist");
    if (window_.runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    importLegacyPreferencesFromFile(panel.selectedFiles().first().toStdString());
}

// Overwrites the channel's matching settings even where the file lacks a key: missing numbers
// count as 0 and missing flags as off. Event devices are the exception, since they are added to
// the channel's existing ones. The checks at the top come before the first setter, so a file that
// cannot be read or is not a dictionary leaves the channel as it was.
void AutomatorChannelWindowGeneral::importLegacyPreferencesFromFile(const std::string &path) {
    const ZUVAutomator::Channel channel = window_.selectedChannel();
    if (!channel) return;
    const std::optional<zuv::Value> read = zuv::readPropertyListFile(path);
    if (!read || !read->isDictionary()) return;
    const zuv::Value &preferences = *read;
    const auto integer = [&](const char *key) {
        const zuv::Value *value = preferences.find(key);
        return value ? int32_t(value->toInteger()) : 0;
    };
    const auto flag = [&](const char *key) {
        const zuv::Value *value = preferences.find(key);
        return value && value->toBool();
    };
    // Without an array under this key the channel's events are not touched.
    if (const zuv::Value *devices = preferences.find("eventDevices"); devices && devices->array()) {
        // Works on a copy of the list and hands it back whole, with the imported devices after the
        // existing ones: three present and two imported give five.
        std::vector<ZUVEventDeviceSetting::Ptr> events = channel->events();
        for (const ZUVEventDeviceSetting::Ptr &device : ZUVEventDeviceSetting::deviceSettingsFromArray(*devices->array()))
            events.push_back(device);
        channel->setEvents(events);
    }
    // The order of the arguments matters, as all four are plain integers: both 4:3 sources come
    // first, then both 16:9 sources, each with the 4:3 target before the 16:9 one.
    channel->setAspectRatios(integer("aspect4to3in4to3"), integer("aspect4to3in16to9"), integer("aspect16to9in4to3"),
                             integer("aspect16to9in16to9"));
    channel->setAntiAliasedRendering(integer("multiSamples"));
    // The stored value is one higher than the file's number: 0 or a missing key gives 1, and 2
    // gives 3.
    channel->setLiveInputConfiguration(integer("defaultOutput") + 1);
    channel->setSMPTEColorCorrection(integer("smpteColorCorrection"));
    channel->setInterlacedAwareScaling(flag("interlacedScaling"));
    // The file has a yes or no here, while the channel stores a number for the graphic engine: yes
    // becomes 1 and no becomes 0.
    channel->setGraphicEngine(flag("enableScriptGraphic") ? 1 : 0);
    const zuv::Value *latency = preferences.find("clearBufferLatency");
    // The file's latency is a number and the channel's setting is a flag. Values up to and
    // including 0.4 turn low latency on, so 0.2 gives on and 0.5 gives off; a missing key counts
    // as 0 and also turns it on.
    channel->setLowLatencyPlayout((latency ? latency->toReal() : 0) <= 0.4);
    channel->setResyncEngines(flag("synchronizeTimecode"));
    channel->setMaximumEngineResync(integer("maximumResyncFrames"));
    // The as-run log takes the whole dictionary and picks out its own keys.
    channel->setAsRunLog(*ZUVAsRunLog::initWithDictionary(preferences));
    // One save covers all the setters above, so a new imported setting belongs before this line.
    channel->saveConfig();
    window_.selectChannel(channel, true);
}
