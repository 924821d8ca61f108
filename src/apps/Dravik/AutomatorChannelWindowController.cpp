/*
 * Sets up the channel window over one automator and keeps it in step with the server's reports.
 * The constructor makes a helper object for each tab, sheet and menu group, then the tables, which
 * ask this controller for their row counts and cells. Most of what is shown hangs on
 * selectedChannel_: selectChannel() sets it, reloads the settings tables and ends in
 * updateAuthorization(), which enables or locks the controls. An edit in a cell finds its object
 * again through the ...ForSender methods and goes on to a helper or to the channel. The delegate
 * methods at the end run on the main thread and refresh just the parts a report touches.
 */
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowSuperUser.h"
#include "apps/Dravik/AutomatorChannelWindowToolbar.h"
#include "apps/Dravik/AutomatorChannelWindowRepositories.h"
#include "apps/Dravik/AutomatorChannelWindowEngines.h"
#include "apps/Dravik/AutomatorChannelWindowGeneral.h"
#include "apps/Dravik/AutomatorChannelWindowFormat.h"
#include "apps/Dravik/AutomatorChannelWindowNewChannel.h"
#include "apps/Dravik/AutomatorChannelWindowEngineProperties.h"
#include "apps/Dravik/AutomatorChannelWindowUsers.h"
#include "apps/Dravik/AutomatorChannelWindowClients.h"
#include "apps/Dravik/AutomatorChannelWindowWorkflows.h"
#include "apps/Dravik/AutomatorChannelWindowPlaylists.h"
#include "apps/Dravik/AutomatorChannelWindowEvents.h"
#include "apps/Dravik/AutomatorChannelWindowSummary.h"
#include "apps/Dravik/AutomatorChannelWindowSearch.h"

#include "apps/Dravik/AutomatorLogDelegate.h"
#include "server/ZUVAutomatorClient.h"
#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorRepository.h"
#include "server/ZUVAutomatorTrack.h"
#include "server/ZUVAutomatorWorkflow.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "preview/deviceevents/ZUVEventDeviceSetting.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2TimecodeField.h"
#include "model/ZUVProjectColourHelper.h"
#include "model/ZUVProjectFormat.h"
#include "platform/gui/ZUVSheet.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

const QColor kRed(255, 0, 0);

// The delegate messages of the server come on the main thread.
void assertMainThread() {
    // The handlers below touch widgets, which Qt allows on the GUI thread alone. With NDEBUG
    // defined the check vanishes, so it finds mistakes while developing and does not move a call
    // to the right thread.
    assert(QThread::currentThread() == qApp->thread());
}

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

// Takes the entries at the rows out of the list; rows past its end are passed over.
template <class T> void eraseRows(std::vector<T> &list, std::vector<int> rows) {
    // The rows go from the highest down, because an erase shifts the entries behind it and would
    // make the remaining numbers wrong. Rows {1, 3, 1} on a, b, c, d become 3, 1 and leave a, c.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // Without this a row given twice would also take its neighbour: rows 3, 1, 1 on a, b, c, d
    // would erase d, then b, then the c that has moved up to row 1.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows)
        if (row >= 0 && size_t(row) < list.size()) list.erase(list.begin() + row);
}

// The rows of a list whose objects are among the wanted ones.
template <class T> std::vector<int> rowsOf(const std::vector<T> &list, const T &object) {
    // The object may stand in the list several times, and each of its rows is returned. An object
    // that is not in the list gives an empty result, so the server's reports can be passed through
    // without a check beforehand.
    std::vector<int> rows;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == object) rows.push_back(int(i));
    return rows;
}

// The position is the user's rights value: rights() is used directly as the pop-up's index and the
// index is given to setRights(), so 0 reads "Standard" and 1 reads "Full". Changing the order
// would change the meaning of stored rights.
const char *const kRightsTitles[] = {"Standard", "Full"};
// The position is the strategy number, which the "strategy" cell attaches to its item as data. A
// codec with strategy 2 therefore shows "Automatic". A new title also needs the loop bound in that
// cell raised.
const char *const kStrategyTitles[] = {"Software", "Hardware", "Automatic"};

} // namespace

// ---- class-wide values ----

// ---- construction ----

AutomatorChannelWindowController *
AutomatorChannelWindowController::channelWindowWithPath(ZUVAutomator &automator, const std::string &) {
    return new AutomatorChannelWindowController(automator);
}

// With an empty tab title the table belongs to no page yet and the caller has to place it in a
// layout, as is done for the repository table. With a title it becomes a tab at once, so tabs_
// must exist by then and the order of calls is the order of the tabs.
AutomatorTable *
AutomatorChannelWindowController::addTable(const QString &tab,
                                           const std::vector<std::tuple<QString, QString, double>> &columns) {
    auto *table = new AutomatorTable(*this);
    for (const auto &[identifier, title, width] : columns)
        table->addColumn(identifier, title, width);
    if (!tab.isEmpty()) tabs_->addTab(table, tab);
    return table;
}

// The helpers are made in the initialiser list, before the body creates the tables and tabs_, and
// get their reference to the window at that point. Their widgets therefore come from the separate
// build...() calls in the body, once the parts they join are there.
AutomatorChannelWindowController::AutomatorChannelWindowController(ZUVAutomator &automator, QWidget *parent)
    : QMainWindow(parent), automator_(automator),
      startUp_(std::make_unique<AutomatorChannelWindowStartUp>(*this)),
      superUserSheet_(std::make_unique<AutomatorChannelWindowSuperUser>(*this)),
      toolbarCommands_(std::make_unique<AutomatorChannelWindowToolbar>(*this)),
      repositoriesTab_(std::make_unique<AutomatorChannelWindowRepositories>(*this)),
      enginesMenus_(std::make_unique<AutomatorChannelWindowEngines>(*this)),
      generalTab_(std::make_unique<AutomatorChannelWindowGeneral>(*this)),
      formatSheets_(std::make_unique<AutomatorChannelWindowFormat>(*this)),
      newChannelSheet_(std::make_unique<AutomatorChannelWindowNewChannel>(*this)),
      enginePropertiesSheet_(std::make_unique<AutomatorChannelWindowEngineProperties>(*this)),
      userSheet_(std::make_unique<AutomatorChannelWindowUsers>(*this)),
      clientsTab_(std::make_unique<AutomatorChannelWindowClients>(*this)),
      workflowsTab_(std::make_unique<AutomatorChannelWindowWorkflows>(*this)),
      playlists_(std::make_unique<AutomatorChannelWindowPlaylists>(*this)),
      eventsTab_(std::make_unique<AutomatorChannelWindowEvents>(*this)),
      summaryTab_(std::make_unique<AutomatorChannelWindowSummary>(*this)),
      search_(std::make_unique<AutomatorChannelWindowSearch>(*this)) {
    setObjectName("AutomatorChannelWindow");
    setWindowTitle("Dravik");
    resize(1220, 680);
    // From here the server may report to this window, and the handlers use tables that are created
    // further down. Nothing between this line and the creation of those tables may make the server
    // send a report.
    automator_.setDelegate(this);

    // The "format" cells of the channel table copy their entries from this menu, so it has to be
    // filled before the first reload of that table.
    formatSheets_->buildFormatMenu();

    auto *split = new QSplitter(this);
    // The channels above, the selected channel's summary below.
    auto *channelsAndSummary = new QSplitter(Qt::Vertical);
    channelTable_ = new AutomatorTable(*this);
    channelTable_->setObjectName("channelTable");
    // Several channels can be marked, for the delete command. The settings beside the list still
    // show a single channel, the first of the marked rows.
    channelTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The first argument is the identifier that fillChannelCell() compares to decide what a cell
    // holds. A column whose identifier has no branch there shows an empty cell.
    channelTable_->addColumn("name", "Channel", 130);
    channelTable_->addColumn("statustext", "Status", 170);
    channelTable_->addColumn("schedule", "Schedule", 80);
    channelTable_->addColumn("format", "Format", 120);
    channelTable_->addColumn("port", "Port", 50);
    channelsAndSummary->addWidget(channelTable_);
    channelsAndSummary->addWidget(summaryTab_->buildSummary());
    split->addWidget(channelsAndSummary);

    tabs_ = new QTabWidget;
    tabs_->setObjectName("settingsTabs");
    // These identifiers are matched by fillTrackCell(). Note that "color" is the column titled
    // "Auto Hide": it holds the track's auto-hide colour and not a colour of the row.
    tracksTable_ = addTable("Tracks", {{"track", "Track", 50},
                                       {"name", "Name", 110},
                                       {"infinite", "Infinite", 120},
                                       {"master", "Master", 120},
                                       {"slave", "Slave", 130},
                                       {"color", "Auto Hide", 90}});
    tracksTable_->setObjectName("tracksTable");
    // The selected track one place up or down.
    tracksTable_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(tracksTable_->addAction("Move Up"), &QAction::triggered, this,
            [this] { generalTab_->trackMove(0); });
    connect(tracksTable_->addAction("Move Down"), &QAction::triggered, this,
            [this] { generalTab_->trackMove(1); });
    // The channel's repository folders, and the pop-up that adds one of a type.
    channelRepositoryTable_ = addTable(QString(), {{"name", "Folder", 300}, {"type", "Type", 100}});
    channelRepositoryTable_->setObjectName("channelRepositoryTable");
    channelRepositoryAdd_ = repositoriesTab_->repositoryAddPopup(
        [this](int type) { repositoriesTab_->channelAddRepository(type); });
    channelRepositoryAdd_->setObjectName("channelAddRepository");
    // The table and the pop-up that adds to it share one page, which is why the table was made
    // without a tab of its own and this plain widget becomes the tab.
    auto *repositories = new QWidget;
    auto *repositoriesLayout = new QVBoxLayout(repositories);
    repositoriesLayout->setContentsMargins(0, 0, 0, 0);
    repositoriesLayout->addWidget(channelRepositoryTable_);
    repositoriesLayout->addWidget(channelRepositoryAdd_, 0, Qt::AlignLeft);
    tabs_->addTab(repositories, "Repositories");
    decodingTable_ = addTable("Decoding", {{"name", "Codec", 200}, {"strategy", "Strategy", 120}});
    decodingTable_->setObjectName("decodingTable");
    // The event devices' page; its controls come with the event device settings.
    tabs_->addTab(eventsTab_->buildEventSettings(), "Events");
    channelUsersTable_ =
        addTable("Users", {{"name", "User", 180}, {"rights", "Rights", 110}, {"configure", "", 130}});
    channelUsersTable_->setObjectName("channelUsersTable");
    channelUsersTable_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(channelUsersTable_->addAction("Add User"), &QAction::triggered, this,
            [this] { userSheet_->addUser(); });
    tabs_->addTab(clientsTab_->buildRegisteredClients(), "Clients");
    tabs_->addTab(generalTab_->buildAdvancedSettings(), "Advanced");
    workflowsOutline_ = new AutomatorOutline(*workflowsTab_);
    workflowsOutline_->setObjectName("workflowsOutline");
    workflowsOutline_->addColumn("project", "Workflow", 200);
    workflowsOutline_->addColumn("connection", "Connection", 260);
    tabs_->addTab(workflowsTab_->buildWorkflowsPanel(), "Workflows");
    // The newsroom gateway's page; its controls come with the gateway settings.
    tabs_->addTab(eventsTab_->buildMOSSettings(), "MOS");
    // Paired with the tabs by position, in the order in which they were added above: the third
    // tab, "Decoding", has the identifier "format", and the sixth, "Clients", has "interfaces".
    // There are nine tabs and nine entries. A tab put in or moved needs the same change here, or
    // the later pages get a neighbour's identifier and the loop reads past the array.
    const QString identifiers[] = {"tracks", "repositories", "format",    "events", "users",
                                   "interfaces", "advanced",  "workflows", "mos"};
    // Runs after the last addTab(). The title and identifier are kept beside the page because a
    // page taken out of a QTabWidget goes on existing, but the tab widget no longer knows its
    // title.
    for (int i = 0; i < tabs_->count(); ++i) {
        tabs_->widget(i)->setProperty("identifier", identifiers[i]);
        tabViews_.push_back({tabs_->widget(i), tabs_->tabText(i), identifiers[i]});
    }
    split->addWidget(tabs_);
    // Extra width goes to the settings tabs when the window is enlarged, while the channel list
    // keeps its size. The starting widths, 570 and 650, add up to the 1220 the window was given
    // above.
    split->setStretchFactor(1, 1);
    split->setSizes({570, 650});
    setCentralWidget(split);

    // The toolbar has to come before updateAuthorization(), which sets the state of
    // toolbarAuthorize_ and of the track commands.
    buildToolbar();
    superUserSheet_->buildSuperUserPanel();
    newChannelSheet_->buildNewChannelPanel();
    playlists_->buildPlaylistPanels();
    // One-time set-up: the expert tabs hidden, the tables start empty and locked, then the first channel is selected.
    updateExpertUser();
    updateAuthorization();
    // The rows must exist before selectFirstChannel() can mark one of them.
    channelTable_->reloadData();
    selectFirstChannel();
    search_->searchInit();
}

// Members are destroyed after this body, and the base class deletes the remaining child widgets
// later still. Tables left until then would put their questions to helpers that are already gone.
AutomatorChannelWindowController::~AutomatorChannelWindowController() {
    // Cleared only while this window is still the delegate, so that closing an old window does not
    // cut off another one that has taken its place.
    if (automator_.delegate() == this) automator_.setDelegate(nullptr);
    // The tables ask this controller for their rows to the end: they go while it is whole.
    delete takeCentralWidget();
}

// Has to be called after a change of the lock, of the selected channel or of a channel's mode,
// since the controls take their state from all of these. It changes no channel data and can be
// called repeatedly.
void AutomatorChannelWindowController::updateAuthorization() {
    // There are two degrees of access. Unlocked without a channel, the channel list and the users
    // table are enabled while tracks, repositories, decoding, clients and events stay locked. With
    // a channel as well, these follow. Locked, both values are false.
    const bool unlocked = authorized_, withChannel = unlocked && selectedChannel_ != nullptr;
    for (AutomatorTable *table : {channelTable_, channelUsersTable_})
        table->setEnabled(unlocked);
    for (AutomatorTable *table : {tracksTable_, channelRepositoryTable_, decodingTable_,
                                  &clientsTab_->clientRegisteredTable(), eventsTab_->eventSettings().table})
        table->setEnabled(withChannel);
    channelRepositoryAdd_->setEnabled(withChannel);
    workflowsTab_->updateWorkflowStatus();
    clientsTab_->clientOnlyRegisteredClients().setEnabled(withChannel);
    clientsTab_->updateClientInterfaces();
    generalTab_->enableMasterTimecodeOffset(withChannel);
    toolbarAuthorize_->setEnabled(unlocked, 1);
    generalTab_->updateRestartStatus();
    generalTab_->updateGeneralSettings();
    eventsTab_->updateEventSettings();
    toolbarCommands_->updateTrackStatus();
}

// The result may be a sheet and not this window, which is why
// automatorChannelEngineStatusChanged() compares it with this before it shows an alert.
QWidget *AutomatorChannelWindowController::windowForModalSheet() {
    return zuv::gui::Sheet::windowForModalSheet(this);
}

void AutomatorChannelWindowController::saveDocument() {
    if (selectedChannel_) selectedChannel_->save();
}

// Does nothing without a selected channel. A cancelled panel or one without a file leaves the
// channel as it was.
void AutomatorChannelWindowController::saveDocumentAs() {
    if (!selectedChannel_) return;
    QFileDialog panel(this);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setWindowTitle("Save Channel As...");
    panel.setNameFilter("*.zuvchannel");
    // Qt appends this when the typed name has no suffix: "news" is saved as "news.zuvchannel".
    panel.setDefaultSuffix("zuvchannel");
    if (runPanel(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    selectedChannel_->saveAs(panel.selectedFiles().front().toStdString());
}

// When runOpenPanel is set it takes the place of the modal dialog. It has to return a dialog code,
// because callers compare the result with QDialog::Accepted, and it has to leave its choice in the
// panel, where they read the selected files.
int AutomatorChannelWindowController::runPanel(QFileDialog &panel) {
    return runOpenPanel ? runOpenPanel(panel) : panel.exec();
}

// Expands a leading tilde and creates the folder along with its missing parents; a folder that
// exists already is no error. The expanded path is returned even when creation failed, which is
// just logged, so a returned path is no proof that the folder exists.
std::string AutomatorChannelWindowController::safeFolderURL(const std::string &path) {
    const std::string folder = zuv::folders::expandTildeInPath(path);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        ZUVCSLogLevel(kZUVLogError, "Cannot create directory at %s with errror %s", folder.c_str(),
                      error.message().c_str());
    return folder;
}

// Both buttons run the same action, which receives the button and tells them apart by its "tag"
// property: 0 for Cancel, 1 for OK. The action must end the sheet itself, as a click here does not
// close it. Escape takes the other route, through escaped.
void AutomatorChannelWindowController::addSheetButtons(QDialog &sheet, QBoxLayout &layout,
                                                       const std::function<void(QObject *)> &action,
                                                       const std::function<void()> &escaped) {
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto &[title, tag] : {std::pair{"Cancel", 0}, std::pair{"OK", 1}}) {
        auto *button = new QPushButton(title);
        button->setProperty("tag", tag);
        // Push buttons in a dialog are auto-default unless told otherwise, so Return would press
        // Cancel while that button had the focus. Restricting it to tag 1 keeps Cancel from
        // becoming the default that way.
        button->setAutoDefault(tag == 1);
        button->setDefault(tag == 1);
        connect(button, &QPushButton::clicked, this, [action, button] { action(button); });
        buttons->addWidget(button);
    }
    layout.addLayout(buttons);
    // A button's action marks the sheet's result 1; Escape leaves it 0 and ends the sheet as "Cancel".
    connect(&sheet, &QDialog::rejected, this, [&sheet, escaped] {
        // The sheet is captured by reference, which holds because it is itself the sender: the
        // signal cannot come after the sheet is gone. The callback is copied, so the caller's
        // function object need not live on.
        if (sheet.result() != 1) escaped();
    });
}

void AutomatorChannelWindowController::beginSheet(QDialog &sheet) {
    zuv::gui::Sheet::openOnInnermost(sheet, this);
}

// The answer comes through ended and not as a return value. Its code is 1 for the default button
// and 0 for the alternate one, as the callers here use it: "Configure" is a default button and
// tested as 1, "Remove" is an alternate one and tested as 0. An alert that merely informs passes
// an empty alternate title and nullptr for ended.
void AutomatorChannelWindowController::showAlertSheet(const QString &message, const QString &defaultButton,
                                                      const QString &alternateButton,
                                                      const QString &informativeText, uint64_t style,
                                                      std::function<void(int64_t)> ended,
                                                      const std::string &showAgainKey, const QImage &icon) {
    std::shared_ptr<ZUVGK2AlertBase> alert = ZUVGK2Alert::alertWithMessageText(
        message, defaultButton, alternateButton, QString(), informativeText, showAgainKey, style);
    if (!icon.isNull()) alert->setIcon(icon);
    // The alert may outlast the window. The weak pointer turns null when the window is destroyed,
    // and the callback, which usually uses the window, is then left out. The test for ended covers
    // the callers that pass nullptr.
    QPointer<AutomatorChannelWindowController> self(this);
    alert->beginSheetModalForWindow(windowForModalSheet(), [self, ended = std::move(ended)](int64_t code) {
        if (self && ended) ended(code);
    });
}

// ---- channels ----

int AutomatorChannelWindowController::rowOfChannel(const ZUVAutomatorChannel *channel) const {
    // A channel's row is its index in the automator's list, so the table must have been reloaded
    // since that list last changed. A channel that is not in the list gives -1, which callers turn
    // into an empty selection or no reload.
    const auto &channels = automator_.channels();
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].get() == channel) return int(i);
    return -1;
}

void AutomatorChannelWindowController::reloadChannelsSelectingChannel(const ZUVAutomator::Channel &channel) {
    // The reload comes first, since the row to be marked is worked out from the current channel
    // list and has to exist in the table.
    channelTable_->reloadData();
    selectChannel(channel, true);
}

void AutomatorChannelWindowController::selectFirstChannel() {
    const auto &channels = automator_.channels();
    // An online channel is preferred: with A offline and B online, B is selected; with both
    // offline it is A. An empty list selects nullptr, which empties and locks the settings.
    auto online =
        std::find_if(channels.begin(), channels.end(), [](const auto &c) { return c && !c->isOffline(); });
    selectChannel(online != channels.end() ? *online : channels.empty() ? nullptr : channels.front(), true);
}

void AutomatorChannelWindowController::reloadChannelSettingsTables() {
    // The channel table is left out because its rows come from the automator and not from the
    // selected channel, so choosing another channel does not change them.
    for (AutomatorTable *table : {tracksTable_, channelUsersTable_, channelRepositoryTable_,
                                  &clientsTab_->clientRegisteredTable(), decodingTable_})
        table->reloadData();
    workflowsTab_->reloadWorkflows();
}

void AutomatorChannelWindowController::selectChannel(const ZUVAutomator::Channel &channel,
                                                     bool updateTableSelection) {
    // Compared before the assignment, for the signal at the end. The rest of the method runs even
    // for the channel already selected, so a call with the same channel serves as a full refresh.
    const bool changed = selectedChannel_ != channel;
    // Has to precede the reload: the tables ask for their rows and cells during it, and the
    // answers are read from selectedChannel_.
    selectedChannel_ = channel;
    reloadChannelSettingsTables();
    if (updateTableSelection) {
        // Without the blocker, marking the row would reach tableViewSelectionDidChange() and from
        // there this method again. Callers that come from the table itself pass false and skip the
        // block.
        const QSignalBlocker quiet(channelTable_->selectionModel());
        const int row = rowOfChannel(channel.get());
        channelTable_->selectRowIndexes(row >= 0 ? std::vector<int>{row} : std::vector<int>{}, false);
        // The view also repaints on the signals blocked above, so the new selection would stay
        // unseen until something else redrew the table.
        channelTable_->viewport()->update();
    }
    if (channel) {
        clientsTab_->clientOnlyRegisteredClients().setChecked(channel->onlyRegisteredClients());
        // The interfaces a channel registers are of its kind: the live client's or the scheduling client's.
        clientsTab_->clientAddRegisteredButton().setIcon(QIcon(QPixmap::fromImage(
            AutomatorChannelWindowImages::resourceImage(channel->channelType() == 1 ? "Jelmar" : "Kestov"))));
        // The picture's name is kept as a property because a QIcon does not tell where it came
        // from. It has to follow the same test as the icon set just before: channel type 1, the
        // "Live" entry of the schedule pop-up, against the rest.
        clientsTab_->clientAddRegisteredButton().setProperty(
            "imageName", channel->channelType() == 1 ? "Jelmar" : "Kestov");
    }
    summaryTab_->summarySelectEngine(channel ? channel->engineRoles().primaryEngine() : nullptr);
    summaryTab_->updateSummaryChannelStatus();
    updateChannelDiagnostics();
    generalTab_->showMasterTimecodeOffset();
    // Whether most tables are enabled depends on there being a selected channel, so this follows
    // the assignment above. With nullptr it locks them.
    updateAuthorization();
    // Sent last, so that a receiver finds the tables, the summary and the enabled state already
    // matching the new channel.
    if (changed) emit selectedChannelChanged();
}

// The row is looked up when the user acts and not stored when the cell was made, as rows can move
// in between. It is then checked against the present list; nullptr means there is nothing to act
// on and the caller has to test for it.
ZUVAutomator::Channel AutomatorChannelWindowController::channelForSender(const QWidget *sender) const {
    const int row = channelTable_->rowForView(sender);
    const auto &channels = automator_.channels();
    return row >= 0 && size_t(row) < channels.size() ? channels[size_t(row)] : nullptr;
}

// As for channels, with one more case: no selected channel also gives nullptr. A non-null result
// therefore implies that selectedChannel_ is set, which the user lookup below shares and the cell
// handlers rely on.
ZUVAutomatorTrack::Ptr AutomatorChannelWindowController::trackForSender(const QWidget *sender) const {
    const int row = tracksTable_->rowForView(sender);
    if (row < 0 || !selectedChannel_ || size_t(row) >= selectedChannel_->tracks().size()) return nullptr;
    return selectedChannel_->tracks()[size_t(row)];
}

ZUVAutomatorUser::Ptr AutomatorChannelWindowController::userForSender(const QWidget *sender) const {
    const int row = channelUsersTable_->rowForView(sender);
    if (row < 0 || !selectedChannel_ || size_t(row) >= selectedChannel_->users().size()) return nullptr;
    return selectedChannel_->users()[size_t(row)];
}

// Indexes the channel's full client list. That matches the table because numberOfRowsInTableView()
// shows either that whole list or no rows.
ZUVAutomatorClient::Ptr AutomatorChannelWindowController::clientForSender(const QWidget *sender) const {
    const int row = clientsTab_->clientRegisteredTable().rowForView(sender);
    if (row < 0 || !selectedChannel_ || size_t(row) >= selectedChannel_->clients().size()) return nullptr;
    return selectedChannel_->clients()[size_t(row)];
}

void AutomatorChannelWindowController::startChannel(const ZUVAutomator::Channel &channel) {
    if (!channel) return;
    // Missing folders are looked for after a successful start only. A failed start gets the alert
    // below and is not tried again here.
    if (channel->start()) {
        ZUVCSLog("Channel %s started on port %d", channel->name().c_str(), channel->port());
        reportMissingRepositories(channel);
        return;
    }
    showAlertSheet(
        "Channel error", "Ok", QString(),
        QString("The network service for the channel \"%1\" could not be started.\n\nThe most likely "
                "reason for this is that the port specified for the channel is already in use.\n\nPlease "
                "verfiy the port and re-start dravik.")
            .arg(qs(channel->name())),
        2, nullptr);
}

void AutomatorChannelWindowController::reportMissingRepositories(const ZUVAutomator::Channel &channel) {
    QStringList paths;
    // insert() reports true just the first time a channel and path come together, so a folder is
    // told once per channel. If /a and /b are missing at the start, both are listed; when /c goes
    // later, the next call lists /c alone. The same path in another channel counts separately.
    // Nothing here removes a pair, so a folder that returns and vanishes again is not repeated.
    for (const std::string &path : channel->missingRepositoryFolders())
        if (reportedRepositories_.insert({channel->uid(), path}).second) paths << qs(path);
    if (paths.isEmpty()) return;
    ZUVCSLogLevel(kZUVLogError, "Channel %s: repository folders missing: %s", channel->name().c_str(),
                  paths.join(", ").toUtf8().constData());
    showAlertSheet("Invalid Repository", "Ok", QString(),
                   QString("One or more repository folders of the channel \"%1\" do not exist on this computer. Its "
                           "clients are not given them: please choose existing folders in the channel's "
                           "repositories.\n\nInvalid path(s):\n%2")
                       .arg(qs(channel->name()), paths.join("\n")),
                   2, nullptr);
}

QString AutomatorChannelWindowController::timecodeForChannel(const ZUVAutomatorChannel *channel) {
    const ZUVProjectTimecode::Ptr time = channel ? channel->currentTime() : nullptr;
    if (!time) return "--:--:--";
    // Hours, minutes and seconds with two digits and without frames: 1, 2 and 3 give "01:02:03".
    // The dashes above have the same eight characters, so the text keeps its length when a time
    // appears.
    return QString::asprintf("%02u:%02u:%02u", time->hours(), time->minutes(), time->seconds());
}

QString AutomatorChannelWindowController::statusForChannel(ZUVAutomatorChannel *channel, QImage *icon,
                                                           QColor *color, bool withTimecode) {
    QImage image;
    QColor textColor = QApplication::palette().color(QPalette::WindowText);
    QString text;
    // Each return goes through here, so the image and colour reach the caller in whichever case
    // ends the method. It captures by reference and must be called after the last assignment.
    // Callers that want just the text pass null for icon or color.
    const auto done = [&] {
        if (icon) *icon = image;
        if (color) *color = textColor;
        return text;
    };
    // No channel gives an empty text, a null image and the normal text colour.
    if (!channel) return done();
    const QString timecode = withTimecode ? timecodeForChannel(channel) : QString();
    switch (channel->mode()) {
    case 0: {
        image = AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightNone);
        // Finds the first track that has an engine. A UID the channel knows no engine for counts
        // as no engine. With the first track empty and the second having just a slave whose status
        // is ChannelRefused, the result is "Engine not available" from the second track, and the
        // third is not looked at.
        for (const ZUVAutomatorTrack::Ptr &track : channel->tracks()) {
            const ZUVAutomatorEngine::Ptr master = channel->engineWithUID(track->masterUID());
            const ZUVAutomatorEngine::Ptr slave = channel->engineWithUID(track->slaveUID());
            if (!master && !slave) continue;
            textColor = kRed;
            // The master decides whenever there is one. A failing slave behind a master is not
            // shown here; its status is read just when the track has no master.
            const ZUVAutomatorEngine::Ptr failing = master ? master : slave;
            const int32_t status = failing->status();
            if (status == ZUVAutomatorEngine::ConfigurationError ||
                status == ZUVAutomatorEngine::ChannelRefused) {
                image =
                    master
                        ? AutomatorChannelWindowImages::errorIcon()
                        : AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError);
                text = status == ZUVAutomatorEngine::ConfigurationError ? "Engine configuration error"
                                                                        : "Engine not available";
            } else {
                image = AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightPending);
                text = "Waiting for engines";
            }
            return done(); // only the first track with an engine counts
        }
        // Reached when no track has an engine. An offline channel needs none, so it gets no light;
        // for another channel it is shown as an error. The text keeps its normal colour in both
        // cases, unlike the red set for tracks with engines.
        if (channel->isOffline()) {
            image = QImage();
            text = "Offline";
        } else {
            image = AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError);
            text = "No engines";
        }
        return done();
    }
    case 2:
        image = AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightPending);
        // With the timecode this reads, for example, "Paused 01:02:03"; a channel without a
        // current time reads "Paused --:--:--".
        text = withTimecode ? "Paused " + timecode : "Paused";
        return done();
    case 3:
        image = AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightOK);
        text = withTimecode ? "Playing " + timecode : "Playing";
        return done();
    case 1:
    case 4:
    case 5:
        image = AutomatorChannelWindowImages::statusLight(AutomatorChannelWindowImages::LightError);
        text = "Stopped";
        return done();
    // A mode not listed here yields an empty text and a null image, so a new mode stays blank
    // until it has a case.
    default:
        return done();
    }
}

void AutomatorChannelWindowController::updateChannelDiagnostics() {
    AutomatorLogDelegate::updateChannelDiagnostics(automator_, selectedChannel_.get());
}

// ---- tables ----

AutomatorTablePopupCellView *AutomatorChannelWindowController::cellView(const AutomatorTable &table,
                                                                        const QString &identifier,
                                                                        int row) const {
    // The cast gives nullptr when there is no view at that place or it is of another class, so the
    // result has to be tested.
    return qobject_cast<AutomatorTablePopupCellView *>(
        table.viewAtColumnRow(table.columnWithIdentifier(identifier), row));
}

int AutomatorChannelWindowController::numberOfRowsInTableView(const AutomatorTable &table) const {
    const ZUVAutomatorChannel *channel = selectedChannel_.get();
    // This test and the next stand before the one for a missing channel, because the channel list
    // and the repository lists of the client sheets do not get their rows from the selected
    // channel and must show them without one.
    if (&table == channelTable_) return int(automator_.channels().size());
    if (clientsTab_->isClientRepositoryTable(table)) return int(clientsTab_->clientRepositories().size());
    // The tables that follow all show parts of the selected channel, so without one they are empty
    // and the lines below can use the pointer freely.
    if (!channel) return 0;
    if (&table == tracksTable_) return int(channel->tracks().size());
    if (&table == channelUsersTable_) return int(channel->users().size());
    if (&table == channelRepositoryTable_) return int(channel->repositories().size());
    if (&table == &clientsTab_->clientRegisteredTable())
        return channel->onlyRegisteredClients() ? int(channel->clients().size()) : 0;
    if (&table == decodingTable_) return int(channel->decodeStrategies().decodeCodecs().size());
    if (&table == eventsTab_->eventSettings().table) return int(channel->events().size());
    return 0;
}

// Works on a newly made cell. The connections have the cell or one of its controls as sender and
// so end with it; filling the same cell twice would double them and run each edit twice.
void AutomatorChannelWindowController::fillChannelCell(AutomatorTablePopupCellView &cell,
                                                       const ZUVAutomator::Channel &channel, bool enabled) {
    const QString identifier = cell.identifier();
    if (identifier == "name") {
        cell.setText(qs(channel->name()));
        cell.textField()->setEnabled(enabled);
        cell.setEditable(true);
        connect(&cell, &AutomatorTablePopupCellView::textEdited, this,
                [this, view = &cell](const QString &text) { generalTab_->channelSetName(view, text); });
    } else if (identifier == "statustext") {
        QImage icon;
        QColor color;
        cell.setText(statusForChannel(channel.get(), &icon, &color, true));
        cell.setTextColor(color);
        cell.setImage(icon);
    } else if (identifier == "schedule") {
        QComboBox *popup = cell.popupButton();
        popup->addItems({"Playout", "Live"});
        // The channel type is the index: 0 is "Playout" and 1 is "Live". Setting it here does not
        // start a change of type, as activated is sent for a choice by the user and not for one
        // made by code.
        popup->setCurrentIndex(channel->channelType());
        popup->setEnabled(enabled);
        connect(popup, &QComboBox::activated, this, [this, popup] { generalTab_->changeChannelType(popup); });
    } else if (identifier == "format") {
        QComboBox *popup = cell.popupButton();
        // Separators are copied too, so that an entry's index in the pop-up stays equal to its
        // action's position in the menu.
        for (QAction *action : formatSheets_->formatMenu().actions()) {
            if (action->isSeparator())
                popup->insertSeparator(popup->count());
            else
                popup->addItem(action->text());
        }
        // A format whose title is not in the menu gives -1, and the pop-up then shows no choice
        // instead of a wrong one.
        popup->setCurrentIndex(popup->findText(qs(channel->format().value_or(""))));
        // The format is locked while the channel is playing, mode 3. This is read when the cell is
        // made, which is why automatorChannelModeChanged() reloads the "format" column along with
        // the status.
        const bool editable = enabled && channel->mode() != 3;
        popup->setEnabled(editable);
        cell.button()->setText("…");
        cell.button()->setEnabled(editable);
        connect(popup, &QComboBox::activated, this,
                [this, popup] { formatSheets_->changeChannelFormat(popup); });
        connect(cell.button(), &QAbstractButton::clicked, this,
                [this, button = cell.button()] { formatSheets_->configureChannelFormat(button); });
    } else if (identifier == "port") {
        cell.setText(QString::number(channel->port()));
        cell.textField()->setEnabled(enabled);
        cell.setEditable(true);
        connect(&cell, &AutomatorTablePopupCellView::textEdited, this,
                [this, view = &cell](const QString &text) { generalTab_->changeTcpPort(view, text); });
    }
}

// Needs a selected channel, since the pointer is used without a test.
// tableViewViewForTableColumn() returns an empty cell before it gets here when there is none.
void AutomatorChannelWindowController::fillTrackCell(AutomatorTablePopupCellView &cell,
                                                     const ZUVAutomatorTrack::Ptr &track, bool enabled) {
    ZUVAutomatorChannel &channel = *selectedChannel_;
    const QString identifier = cell.identifier();
    // Serves both engine columns; the column's identifier decides whether the choice applies to
    // the master or the slave. The pop-up is a menu of actions: activated is also sent when the
    // entry already shown is picked, so the same command can be given again.
    const auto engineMenu = [&](const std::optional<std::string> &uid) {
        QComboBox *popup = cell.popupButton();
        const bool master = identifier == "master";
        enginesMenus_->engineMenuForChannel(channel, channel.engineWithUID(uid), *popup, master);
        popup->setEnabled(enabled);
        connect(popup, &QComboBox::activated, this,
                [this, popup, master] { enginesMenus_->trackPerformAction(popup, master); });
    };
    const auto offlineMenu = [&] {
        cell.popupButton()->addItem("Offline");
        cell.popupButton()->setEnabled(false);
    };
    if (identifier == "track") {
        cell.setText(qs(track->identifier()));
    } else if (identifier == "name") {
        cell.setText(qs(track->name()));
        cell.textField()->setEnabled(enabled);
        cell.setEditable(true);
        connect(&cell, &AutomatorTablePopupCellView::textEdited, this,
                [this, view = &cell](const QString &text) { generalTab_->trackSetName(view, text); });
    } else if (identifier == "infinite") {
        // Tested before the "g" prefix, so a graphics track that is taken for EAS shows the notice
        // and offers no graphic. A track that is neither reserved nor has an identifier starting
        // with "g" is left with an empty cell.
        if (track == channel.eas().easFXTrack() || track == channel.eas().easAudioTrack()) {
            cell.popupButton()->addItem("Reserved for EAS alerts");
            cell.popupButton()->setEnabled(false);
        } else if (track->identifier().starts_with("g")) {
            const std::optional<std::string> graphic = track->infiniteGraphic();
            // The queued call runs once control is back in the event loop. By then a reload may
            // have deleted this cell with its pop-up, and the guarded pointer is null instead of
            // dangling.
            QPointer<ZUVGK2PopUpButton> popup = cell.pathPopup();
            popup->addItemWithTitle("None");
            popup->setPath(graphic ? std::optional<std::filesystem::path>(*graphic) : std::nullopt);
            popup->setEnabled(enabled);
            // After the menu has closed: the choice reloads this cell.
            connect(
                popup->itemMenu(), &QMenu::triggered, this,
                [this, popup] {
                    if (popup) enginesMenus_->channelSelectInfiniteGraphic(popup);
                },
                Qt::QueuedConnection);
        }
    } else if (identifier == "master") {
        if (channel.isOffline())
            offlineMenu();
        else
            engineMenu(track->masterUID());
    } else if (identifier == "slave") {
        // The order matters: an offline channel shows "Offline" even when its redundancy mode is
        // 0, and the engine menu is offered just for an online channel with redundancy.
        if (channel.isOffline()) {
            offlineMenu();
        } else if (channel.redundancyMode() == 0) {
            cell.popupButton()->addItem(QIcon(QPixmap::fromImage(AutomatorChannelWindowImages::statusLight(
                                            AutomatorChannelWindowImages::LightError))),
                                        "No redundancy");
            cell.popupButton()->setEnabled(false);
        } else {
            engineMenu(track->slaveUID());
        }
    } else if (identifier == "color") {
        QComboBox *popup = cell.popupButton();
        // Labels, icons and colours belong together by index. The two latter are checked against
        // their own size in the loop, so a shorter list leaves a label without its icon or never
        // current, without reading past the end.
        const std::vector<std::string> labels = ZUVGK2ColorWell::finderLabels();
        const std::vector<QImage> &icons = ZUVGK2ColorWell::finderIcons();
        const std::vector<zuv::Color> colors = ZUVGK2ColorWell::finderColors();
        const std::optional<zuv::Color> hide = track->autoHideColour();
        for (size_t i = 0; i < labels.size(); ++i) {
            popup->addItem(i < icons.size() ? QIcon(QPixmap::fromImage(icons[i])) : QIcon(), qs(labels[i]));
            // With an auto-hide colour set, the entry of the same colour becomes current; without
            // one it is the entry that stands for no colour. If several entries match, the last
            // one stays.
            if (i < colors.size() && (hide ? ZUVProjectColourHelper::projectColourIsEqualTo(colors[i], hide)
                                           : ZUVGK2ColorWell::isEmptyFinderColor(colors[i])))
                popup->setCurrentIndex(int(i));
        }
        // The colour can be changed only on a track with an infinite graphic. When that graphic is
        // set or removed, this cell has to be made again to follow.
        popup->setEnabled(enabled && track->infiniteGraphic().has_value());
        connect(popup, &QComboBox::activated, this,
                [this, popup] { generalTab_->setTrackAutoHideColor(popup); });
    }
}

QWidget *AutomatorChannelWindowController::tableViewViewForTableColumn(AutomatorTable &table,
                                                                       const QString &identifier, int row) {
    // A new cell for each call, so nothing from an earlier row or connection is left in it. Where
    // no branch below fits, the empty cell is returned and not nullptr.
    auto *cell = new AutomatorTablePopupCellView(identifier);
    const bool enabled = table.isEnabled();
    // A negative row turns into a very large number here and fails the comparisons with the list
    // sizes below, so these also cover -1.
    const size_t index = size_t(row);
    if (&table == channelTable_) {
        if (index < automator_.channels().size())
            fillChannelCell(*cell, automator_.channels()[index], enabled);
        return cell;
    }
    ZUVAutomatorChannel *channel = selectedChannel_.get();
    if (!channel) return cell;
    if (&table == tracksTable_ && index < channel->tracks().size()) {
        fillTrackCell(*cell, channel->tracks()[index], enabled);
        // The cell has room for little of a long path; the tooltip gives the graphic's whole
        // stored path.
        if (identifier == "infinite") cell->setToolTip(tableViewToolTip(table, identifier, row));
    } else if (&table == channelUsersTable_ && index < channel->users().size()) {
        const ZUVAutomatorUser::Ptr &user = channel->users()[index];
        if (identifier == "name") {
            cell->setText(qs(user->name()));
            cell->setImage(AutomatorChannelWindowImages::statusLight(
                user->connected() ? AutomatorChannelWindowImages::LightOK
                                  : AutomatorChannelWindowImages::LightError));
            cell->textField()->setEnabled(enabled);
            cell->setEditable(true);
            connect(cell, &AutomatorTablePopupCellView::textEdited, this, [this, cell](const QString &text) {
                // The user is looked up again instead of captured, so the edit goes to whoever is
                // in this row now. A result also means that a channel is selected, which the save
                // two lines on relies on.
                if (const ZUVAutomatorUser::Ptr edited = userForSender(cell)) { // userSetName
                    edited->setName(text.toStdString());
                    selectedChannel_->saveConfig();
                }
            });
        } else if (identifier == "rights") {
            cell->popupButton()->addItems({kRightsTitles[0], kRightsTitles[1]});
            cell->popupButton()->setCurrentIndex(user->rights());
            cell->popupButton()->setEnabled(enabled);
            connect(cell->popupButton(), &QComboBox::activated, this, [this, popup = cell->popupButton()] {
                if (const ZUVAutomatorUser::Ptr edited = userForSender(popup)) { // userSetChannelRights
                    edited->setRights(popup->currentIndex());
                    selectedChannel_->saveConfig();
                }
            });
        } else if (identifier == "configure") {
            // A button with its title, drawn whether or not the user has a password (then it has no image).
            QPushButton *button = cell->button();
            button->setText("Password…");
            button->setFlat(false);
            button->setIcon(user->password() ? QIcon()
                                             : QIcon(QPixmap::fromImage(AutomatorChannelWindowImages::cautionImage())));
            // As wide in every row as with the image, at the column's start.
            QPushButton measure(button->text());
            measure.setIcon(QIcon(QPixmap::fromImage(AutomatorChannelWindowImages::cautionImage())));
            button->setFixedWidth(measure.sizeHint().width());
            cell->layout()->setAlignment(button, Qt::AlignLeft);
            cell->button()->setProperty(
                "image", user->password() ? QImage() : AutomatorChannelWindowImages::cautionImage());
            cell->button()->setEnabled(enabled);
            connect(cell->button(), &QAbstractButton::clicked, this,
                    [this, button = cell->button()] { userSheet_->configureUser(button); });
        }
    } else if (&table == channelRepositoryTable_ && index < channel->repositories().size()) {
        repositoriesTab_->fillRepositoryCell(
            *cell, channel->repositories()[index], enabled,
            [this](QWidget *view, const QString &text) {
                repositoriesTab_->channelSetRepository(view, text);
            },
            [this](QWidget *view) { repositoriesTab_->channelChooseRepository(view); });
    } else if ((clientsTab_->isClientRepositoryTable(table)) &&
               index < clientsTab_->clientRepositories().size()) {
        // The tag tells the two sheets' tables apart, 0 for the engine sheet, and is copied into
        // the callbacks. Edits here go to the list held by clientsTab_ and not to the channel's
        // own repositories, although both use the same cell filler.
        const int tag = table.property("tag").toInt();
        repositoriesTab_->fillRepositoryCell(
            *cell, clientsTab_->clientRepositories()[index], enabled,
            [this, tag](QWidget *view, const QString &text) {
                clientsTab_->clientSetRepository(view, tag, text);
            },
            [this, tag](QWidget *view) { clientsTab_->clientChooseRepository(view, tag); });
    } else if (&table == &clientsTab_->clientRegisteredTable() && index < channel->clients().size()) {
        const ZUVAutomatorClient::Ptr &client = channel->clients()[index];
        if (identifier == "name" || identifier == "host") {
            // Name and host share a branch because they differ just in the text read and the
            // method called. The connection light belongs to the name, which is why
            // automatorChannelClientConnected() reloads that column alone.
            const bool name = identifier == "name";
            cell->setText(qs(name ? client->name() : client->hostName()));
            if (name)
                cell->setImage(AutomatorChannelWindowImages::statusLight(
                    client->connectedUsers() > 0 ? AutomatorChannelWindowImages::LightOK
                                                 : AutomatorChannelWindowImages::LightError));
            cell->textField()->setEnabled(enabled);
            cell->setEditable(true);
            connect(cell, &AutomatorTablePopupCellView::textEdited, this, [this, cell, name](const QString &text) {
                if (name)
                    clientsTab_->clientSetName(cell, text);
                else
                    clientsTab_->clientSetHost(cell, text);
            });
        } else if (identifier == "application") {
            QComboBox *popup = cell->popupButton();
            // The client type is stored as the item's data, so the order of the entries is free
            // and need not follow the enum's values. A type without an entry gives -1 from
            // findData() and shows no choice.
            popup->addItem("Borvel", int(ZUVAutomatorClient::Borvel));
            popup->addItem("Astrel", int(ZUVAutomatorClient::Astrel));
            popup->setCurrentIndex(popup->findData(client->clientType()));
            popup->setEnabled(enabled);
            connect(popup, &QComboBox::activated, this,
                    [this, popup] { clientsTab_->clientSetApplication(popup); });
        } else if (identifier == "repo") {
            cell->button()->setText("…");
            cell->button()->setEnabled(enabled);
            connect(cell->button(), &QAbstractButton::clicked, this,
                    [this, button = cell->button()] { clientsTab_->clientConfigureRepositories(button); });
        } else if (identifier == "advanced") {
            QPushButton *button = cell->button();
            // Qt flips a checkable button before it sends clicked, so the handler finds the new
            // state in the button and not the old one.
            button->setCheckable(true);
            button->setChecked(client->sendHeartbeats());
            button->setText(client->sendHeartbeats() ? "On" : "Off");
            button->setEnabled(enabled);
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { clientsTab_->clientSetSendHeartbeats(button); });
        }
    } else if (&table == eventsTab_->eventSettings().table) {
        // The branch condition does not check the row, so both cells test the index themselves.
        // The cells are plain text without connections: events are not edited in the table.
        const std::vector<ZUVEventDeviceSetting::Ptr> settings = channel->events();
        if (index < settings.size() && identifier == "protocol") cell->setText(qs(settings[index]->protocolString()));
        if (index < settings.size() && identifier == "description") cell->setText(qs(settings[index]->description()));
    } else if (&table == decodingTable_ && index < channel->decodeStrategies().decodeCodecs().size()) {
        const ZUVAutomatorChannel::Codec &codec = channel->decodeStrategies().decodeCodecs()[index];
        if (identifier == "name") {
            cell->setText(qs(codec.name));
        } else if (identifier == "strategy") {
            for (int tag = 0; tag < 3; ++tag)
                cell->popupButton()->addItem(kStrategyTitles[tag], tag);
            // Looked up by the data given in the loop above, so a strategy outside 0 to 2 shows no
            // choice instead of a wrong title.
            cell->popupButton()->setCurrentIndex(cell->popupButton()->findData(codec.strategy));
            cell->popupButton()->setEnabled(enabled);
            connect(cell->popupButton(), &QComboBox::activated, this,
                    [this, popup = cell->popupButton()] { formatSheets_->changeDecode(popup); });
        }
    }
    return cell;
}

QString AutomatorChannelWindowController::tableViewToolTip(const AutomatorTable &table,
                                                           const QString &identifier, int row) const {
    if (&table != tracksTable_ || identifier != "infinite" || !selectedChannel_ || row < 0 ||
        size_t(row) >= selectedChannel_->tracks().size())
        return {};
    return qs(selectedChannel_->tracks()[size_t(row)]->infiniteGraphic().value_or(""));
}

void AutomatorChannelWindowController::tableViewSelectionDidChange(AutomatorTable &table) {
    // The other tables need no reaction: what is marked in them is read when a command asks for
    // it.
    if (&table != channelTable_) return;
    const std::vector<int> rows = table.selectedRowIndexes();
    const auto &channels = automator_.channels();
    const ZUVAutomator::Channel channel =
        rows.empty() || size_t(rows.front()) >= channels.size() ? nullptr : channels[size_t(rows.front())];
    // False leaves the table's selection alone. With true, the rows the user has just marked would
    // be cut down to the one row of the channel shown, and several channels could not be deleted
    // together.
    selectChannel(channel, false);
}

// ---- the delete command ----

void AutomatorChannelWindowController::deleteItemsInTableView(AutomatorTable &table) {
    const std::vector<int> rows = table.selectedRowIndexes();
    // Tested here as well as through the disabled tables, so that a command arriving by another
    // way does nothing while the window is locked.
    if (!authorized_ || rows.empty()) return;
    const bool several = rows.size() > 1;
    QString noun;
    if (&table == tracksTable_) {
        noun = several ? "layers from channel" : "layer from channel";
    } else if (&table == channelUsersTable_) {
        noun = several ? "users from channel" : "user from channel";
    } else if (&table == &clientsTab_->clientRegisteredTable()) {
        noun = several ? "user interfaces from channel" : "user interface from channel";
    } else if (&table == channelRepositoryTable_) {
        noun = several ? "repository folders from channel" : "repository folder from channel";
    } else if (&table == eventsTab_->eventSettings().table) {
        noun = several ? "events from channel" : "event from channel";
    } else if (clientsTab_->isClientRepositoryTable(table)) {
        // The open client sheet's working list: its entries go at once; the sheet applies the list.
        eraseRows(clientsTab_->clientRepositories(), rows);
        table.reloadData();
        return;
    } else if (&table == channelTable_) {
        const auto &channels = automator_.channels();
        // One playing channel, mode 3, stops the whole command: with two channels marked and one
        // of them playing, neither is removed.
        const bool playing = std::any_of(rows.begin(), rows.end(), [&](int row) {
            return size_t(row) < channels.size() && channels[size_t(row)]->mode() == 3;
        });
        if (playing) {
            showAlertSheet(
                "Cannot delete playing channels", "Ok", QString(),
                "You have selected one or more channels that are currently playing out. Before deleting "
                "a channel please stop all of its engines first.",
                1, nullptr);
            return;
        }
        noun = several ? "channels" : "channel";
    } else {
        return; // the other tables take no delete
    }
    // Takes the focus from a cell that is being edited, so the edit is finished while its row
    // still exists.
    if (QWidget *focus = focusWidget()) focus->clearFocus();
    // The table may be destroyed while the alert is open; the guarded pointer then makes the
    // answer do nothing.
    QPointer<AutomatorTable> target(&table);
    // "Cancel" is passed as the default button and "Remove" as the alternate one, so the removal
    // needs a deliberate choice and its code is 0, not 1.
    showAlertSheet("Remove " + noun, "Cancel", "Remove",
                   "This action is immediate and cannot be undone. Are you really, really sure?", 2,
                   [this, target](int64_t code) {
                       if (code != 0 || !target) return;
                       // The selection is read afresh. Server reports can have changed the table
                       // while the alert was open, and the row numbers taken before it might now
                       // mean other entries.
                       removeSelectedRows(*target, target->selectedRowIndexes());
                   });
}

void AutomatorChannelWindowController::removeSelectedRows(AutomatorTable &table,
                                                          const std::vector<int> &rows) {
    std::vector<size_t> indexes(rows.begin(), rows.end());
    if (&table == channelTable_) {
        // Channels are not removed from the table here. The server reports back through
        // automatorRemovedChannel(), which reloads it, and the save and reload at the end are for
        // the selected channel's own lists.
        automator_.removeChannelsAtIndexes(indexes); // the table follows the server's reports
        return;
    }
    if (!selectedChannel_) return;
    if (&table == tracksTable_) {
        selectedChannel_->removeTracksAtIndexes(indexes);
    } else if (&table == channelUsersTable_) {
        selectedChannel_->removeUsersAtIndexes(indexes);
    } else if (&table == &clientsTab_->clientRegisteredTable()) {
        // The clients are collected before the first one goes, because each removal shifts the
        // indexes: of rows 0 and 1, the second would be at row 0 after the first was removed.
        std::vector<ZUVAutomatorClient::Ptr> clients;
        for (size_t index : indexes)
            if (index < selectedChannel_->clients().size())
                clients.push_back(selectedChannel_->clients()[index]);
        for (const ZUVAutomatorClient::Ptr &client : clients)
            selectedChannel_->removeClient(client);
    } else if (&table == channelRepositoryTable_) {
        selectedChannel_->removeRepositoriesAtIndexes(indexes);
        selectedChannel_->updatedRepositoryFolder(); // the engines restart with the folders left
    } else if (&table == eventsTab_->eventSettings().table) {
        // Edited as a copy and handed back whole through setEvents(); erasing from the copy alone
        // would not reach the channel.
        std::vector<ZUVEventDeviceSetting::Ptr> settings = selectedChannel_->events();
        eraseRows(settings, rows);
        selectedChannel_->setEvents(settings);
    }
    // Reached from the branches for the selected channel's lists, so one command is saved once
    // however many rows it removed.
    selectedChannel_->saveConfig();
    table.reloadData();
}

// ---- the server's events ----

void AutomatorChannelWindowController::automatorChannelWorkflowLoaded(ZUVAutomator &, const Channel &channel,
                                                                      const Workflow &workflow) {
    workflowsTab_->workflowLoaded(channel, workflow);
}

void AutomatorChannelWindowController::automatorChannelWorkflowRemoved(ZUVAutomator &, const Channel &channel,
                                                                       const Workflow &workflow) {
    workflowsTab_->workflowRemoved(channel, workflow);
}

// Remakes just the named cells. The others in the row keep their views, so a name or port being
// typed is not disturbed by the status, which changes with each timecode report. A channel no
// longer in the list is passed over.
void AutomatorChannelWindowController::reloadChannelRow(const ZUVAutomatorChannel *channel,
                                                        const QVariantList &columns) {
    const int row = rowOfChannel(channel);
    if (row < 0) return;
    const std::set<int> indexes = zuv::gui::indexSetForColumns(*channelTable_, columns);
    channelTable_->reloadDataForRowIndexes({row}, std::vector<int>(indexes.begin(), indexes.end()));
}

void AutomatorChannelWindowController::automatorAddedChannel(ZUVAutomator &, const Channel &) {
    assertMainThread();
    channelTable_->reloadData();
    // The selection follows the channel and not the row number: if a new channel is listed above
    // the selected one at row 1, row 2 is marked afterwards. The blocker below keeps this from
    // counting as a choice, as the selected channel stays the same.
    const int row = rowOfChannel(selectedChannel_.get());
    const QSignalBlocker quiet(channelTable_->selectionModel());
    channelTable_->selectRowIndexes(row >= 0 ? std::vector<int>{row} : std::vector<int>{}, false);
}

void AutomatorChannelWindowController::automatorRemovedChannel(ZUVAutomator &automator, const Channel &) {
    assertMainThread();
    // The selection moves to the first remaining channel whichever one was removed, or to none
    // when the list is empty, which locks the channel's settings.
    reloadChannelsSelectingChannel(automator.channels().empty() ? nullptr : automator.channels().front());
}

void AutomatorChannelWindowController::automatorChannelEngineStatusChanged(ZUVAutomator &,
                                                                           const Channel &channel,
                                                                           const Engine &engine) {
    assertMainThread();
    // Reloaded whatever channel the report is about, as are the status cell and the diagnostics.
    // Only the summary is limited to the selected channel.
    tracksTable_->reloadData();
    reloadChannelRow(channel.get(), {"statustext"});
    if (channel == selectedChannel_) summaryTab_->updateSummaryChannelStatus();
    updateChannelDiagnostics();
    // An alert is shown for a configuration error alone, and just when nothing is open over the
    // window, so a run of reports does not pile up alerts. An error that comes while a sheet is
    // open is not kept for later; the status column still shows it if that engine decides the
    // channel's status.
    if (!engine || engine->status() != ZUVAutomatorEngine::ConfigurationError ||
        windowForModalSheet() != this)
        return;
    showAlertSheet("Engine configuration error", "Configure", "Ok",
                   QString("The engine \"%1\" reported the following error:\n\n%2")
                       .arg(qs(engine->name()), qs(engine->configurationError().value_or(""))),
                   2, [self = QPointer<AutomatorChannelWindowController>(this), engine](int64_t code) {
                       // Code 1 is the "Configure" button. The engine is held by the callback
                       // until the alert ends.
                       if (self && code == 1)
                           self->clientsTab().configureClient(engine); // engineConfigErrorAlertDidEnd
                   });
}

void AutomatorChannelWindowController::automatorChannelEngineReceivedBinaryData(
    ZUVAutomator &, const Channel &channel, const Engine &, const std::vector<uint8_t> &data,
    const std::string &contentType) {
    assertMainThread();
    // Pictures of the other channels are dropped, since there is a single preview and it belongs
    // to the selected channel.
    if (channel == selectedChannel_) summaryTab_->summary().preview->receivedBinaryData(data, contentType);
}

void AutomatorChannelWindowController::automatorChannelEnginePlayingOnTrack(
    ZUVAutomator &, const Channel &channel, const Engine &, const std::optional<std::string> &clip,
    const std::string &track) {
    assertMainThread();
    // The summary names one clip, the one on track "v0"; reports for other tracks are ignored. No
    // clip means that the track has a gap, and the text says so.
    if (channel == selectedChannel_ && track == "v0")
        summaryTab_->setSummaryCurrentClip(clip ? qs(*clip) : QString("Gap"));
}

void AutomatorChannelWindowController::automatorChannelModeChanged(ZUVAutomator &, const Channel &channel) {
    assertMainThread();
    // The format cell goes with the status because its controls are locked in mode 3 and have to
    // open again when playing ends.
    reloadChannelRow(channel.get(), {"statustext", "format"});
    updateAuthorization();
    if (channel == selectedChannel_) summaryTab_->updateSummaryChannelStatus();
}

void AutomatorChannelWindowController::automatorChannelUserConnected(ZUVAutomator &, const Channel &channel,
                                                                     const User &user) {
    assertMainThread();
    // A folder gone since the channel started: told here once, as the client is not given it.
    if (user && user->connected() > 0) reportMissingRepositories(channel);
    if (channel != selectedChannel_) return;
    // The light for the connection is the image of the "name" cell, so the rights and password
    // cells can stay as they are.
    const std::set<int> columns = zuv::gui::indexSetForColumns(*channelUsersTable_, {"name"});
    channelUsersTable_->reloadDataForRowIndexes(rowsOf(channel->users(), user),
                                                std::vector<int>(columns.begin(), columns.end()));
}

void AutomatorChannelWindowController::automatorChannelUserDisconnected(ZUVAutomator &automator,
                                                                        const Channel &channel,
                                                                        const User &user) {
    // The light is drawn from the user's present state, so one handler does for both reports. The
    // folder check in it asks for connected() > 0 and so is skipped once the user has no
    // connection left.
    automatorChannelUserConnected(automator, channel, user);
}

void AutomatorChannelWindowController::automatorChannelClientConnected(ZUVAutomator &, const Channel &channel,
                                                                       const Client &client) {
    assertMainThread();
    // The table has no rows unless the channel admits registered interfaces only, so there is
    // nothing to reload otherwise. The diagnostics below are updated in either case.
    if (channel == selectedChannel_ && channel->onlyRegisteredClients()) {
        const std::set<int> columns =
            zuv::gui::indexSetForColumns(clientsTab_->clientRegisteredTable(), {"name"});
        clientsTab_->clientRegisteredTable().reloadDataForRowIndexes(
            rowsOf(channel->clients(), client), std::vector<int>(columns.begin(), columns.end()));
    }
    updateChannelDiagnostics();
}

void AutomatorChannelWindowController::automatorChannelClientDisconnected(ZUVAutomator &automator,
                                                                          const Channel &channel,
                                                                          const Client &client) {
    // The light depends on the client's count of connected users, read when the cell is remade, so
    // it stays on while another user is still connected through the same client.
    automatorChannelClientConnected(automator, channel, client);
}

void AutomatorChannelWindowController::automatorChannelTimecodeChanged(ZUVAutomator &,
                                                                       const Channel &channel) {
    assertMainThread();
    // Runs for each channel that reports, selected or not, so the list shows the running time of
    // all of them. As these reports come often while playing, one cell is remade and not the row.
    reloadChannelRow(channel.get(), {"statustext"});
    if (channel != selectedChannel_) return;
    // The preview's clock goes on with the channel's, also while its picture is a gap's black.
    summaryTab_->summary().preview->setTimecode(timecodeForChannel(channel.get()));
    summaryTab_->updateSummaryChannelStatus();
}

void AutomatorChannelWindowController::automatorChannelWorkflowDidChangeRunningState(ZUVAutomator &,
                                                                                     const Channel &channel,
                                                                                     const Workflow &) {
    assertMainThread();
    // The running state appears in the "connection" column; reloading that column leaves the rest
    // of the outline alone.
    if (channel == selectedChannel_) workflowsOutline_->reloadColumn("connection");
}

void AutomatorChannelWindowController::automatorChannelWorkflowCommunicationChanged(ZUVAutomator &,
                                                                                    const Channel &channel) {
    assertMainThread();
    if (channel == selectedChannel_) workflowsOutline_->reloadColumn("connection");
}

void AutomatorChannelWindowController::automatorChannelWorkflowOmWorkflowOmPortDidChange(
    ZUVAutomator &, const Channel &, const Workflow &, const std::shared_ptr<ZUVNKWorkflow> &,
    const std::shared_ptr<ZUVNKWorkflowPort> &) {
    assertMainThread();
    workflowsTab_->reloadWorkflowOutputPorts(); // the values shown follow the ports
}

void AutomatorChannelWindowController::automatorChannelClientDiagnosticsStateChanged(ZUVAutomator &,
                                                                                     const Channel &,
                                                                                     const Client &) {
    assertMainThread();
    updateChannelDiagnostics();
}

void AutomatorChannelWindowController::closeEvent(QCloseEvent *event) {
    // Saved before the base class handles the event, so the settings are written whenever the
    // window is asked to close, without a question to the user.
    automator_.saveIncludingChannels(true);
    QMainWindow::closeEvent(event);
}
