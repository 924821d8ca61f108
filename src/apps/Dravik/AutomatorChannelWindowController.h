// The channel window: the server's channels with their status on the left,
// the selected channel's settings in tabs on the right. The controller owns one
// object per tab and per sheet and keeps what they share: the selected channel,
// the lock, the save, the tables and the sheets' buttons and alerts. It is the
// delegate of the channel server (its messages arrive on the main thread) and
// the data source and delegate of every table. It changes a channel only
// through the channel's own operations.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowImages.h"
#include "apps/Dravik/AutomatorTable.h"
#include "apps/Dravik/AutomatorTablePopupCellView.h"
#include "server/ZUVAutomator.h"
#include "guikit2/ZUVGK2SegmentedControl.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTabWidget;
class QDialog;
class QLineEdit;
class ZUVGK2PopUpButton;
class QBoxLayout;
class QFileDialog;
class QToolBar;

class AutomatorChannelWindowSearch;
class AutomatorChannelWindowSummary;
class AutomatorChannelWindowEvents;
class AutomatorChannelWindowPlaylists;
class AutomatorChannelWindowWorkflows;
class AutomatorChannelWindowClients;
class AutomatorChannelWindowUsers;
class AutomatorChannelWindowEngineProperties;
class AutomatorChannelWindowNewChannel;
class AutomatorChannelWindowFormat;
class AutomatorChannelWindowGeneral;
class AutomatorChannelWindowEngines;
class AutomatorChannelWindowRepositories;
class AutomatorChannelWindowToolbar;
class AutomatorChannelWindowSuperUser;
class AutomatorChannelWindowStartUp;
class AutomatorChannelWindowController : public QMainWindow,
                                         public ZUVAutomatorDelegate,
                                         public AutomatorTableDelegate {
    Q_OBJECT
  public:
    // The window over the server; it becomes the server's delegate.
    static AutomatorChannelWindowController *channelWindowWithPath(ZUVAutomator &automator,
                                                                   const std::string &path);
    explicit AutomatorChannelWindowController(ZUVAutomator &automator, QWidget *parent = nullptr);
    ~AutomatorChannelWindowController() override;

    // ---- the tabs and sheets ----
    AutomatorChannelWindowStartUp &startUp() const { return *startUp_; }
    AutomatorChannelWindowSuperUser &superUserSheet() const { return *superUserSheet_; }
    AutomatorChannelWindowToolbar &toolbarCommands() const { return *toolbarCommands_; }
    AutomatorChannelWindowRepositories &repositoriesTab() const { return *repositoriesTab_; }
    AutomatorChannelWindowEngines &enginesMenus() const { return *enginesMenus_; }
    AutomatorChannelWindowGeneral &generalTab() const { return *generalTab_; }
    AutomatorChannelWindowFormat &formatSheets() const { return *formatSheets_; }
    AutomatorChannelWindowNewChannel &newChannelSheet() const { return *newChannelSheet_; }
    AutomatorChannelWindowEngineProperties &enginePropertiesSheet() const { return *enginePropertiesSheet_; }
    AutomatorChannelWindowUsers &userSheet() const { return *userSheet_; }
    AutomatorChannelWindowClients &clientsTab() const { return *clientsTab_; }
    AutomatorChannelWindowWorkflows &workflowsTab() const { return *workflowsTab_; }
    AutomatorChannelWindowPlaylists &playlistsSheets() const { return *playlists_; }
    AutomatorChannelWindowEvents &eventsTab() const { return *eventsTab_; }
    AutomatorChannelWindowSummary &summaryTab() const { return *summaryTab_; }
    AutomatorChannelWindowSearch &search() const { return *search_; }
    ZUVAutomator &automator() const { return automator_; }
    const ZUVAutomator::Channel &selectedChannel() const { return selectedChannel_; }
    // YES while the window is unlocked for changes.
    bool authorized() const { return authorized_; }
    // The File menu: the selected channel saved, or saved as a bundle chosen in a save panel.
    void saveDocument();
    void saveDocumentAs();

    // ---- the lock and expert mode ----
    // The identifiers of the settings tabs shown only in expert mode.
    static const std::vector<QString> &expertTabIdentifiers();
    // Asks for the administrator right; runs on a background thread. The system's own check unless replaced.
    std::function<bool()> administratorRight;
    // The toolbar's authorize control: segment 0 the lock, segment 1 the expert switch.
    ZUVGK2SegmentedControl &toolbarAuthorize() const { return *toolbarAuthorize_; }
    bool expertUser() const { return toolbarAuthorize_->isSelected(1); }
    // The identifiers of the settings tabs shown, in order.
    std::vector<QString> shownTabIdentifiers() const;
    // The toolbar's buttons, by their "tag" (2: the authorize control).
    Q_INVOKABLE void onToolbarButton(QObject *sender);
    // Runs on a background thread; the answer reaches finishAuthorize on the main thread.
    void promptAuthorize();
    void finishAuthorize(bool authorized);
    void expertUserAlertDidEnd(int64_t returnCode);
    void updateExpertUser();

    // The repositories tab's add pop-up.
    QComboBox &channelRepositoryAdd() const { return *channelRepositoryAdd_; }

    // The window a new sheet goes on: this window, or its innermost open sheet.
    QWidget *windowForModalSheet();
    // Expands "~", makes the folder with its parents and answers its path (also when it could not be made).
    static std::string safeFolderURL(const std::string &path);

    // ---- channels ----
    void reloadChannelsSelectingChannel(const ZUVAutomator::Channel &channel);
    void selectFirstChannel();
    void selectChannel(const ZUVAutomator::Channel &channel, bool updateTableSelection);
    ZUVAutomator::Channel channelForSender(const QWidget *sender) const;
    ZUVAutomatorTrack::Ptr trackForSender(const QWidget *sender) const;
    ZUVAutomatorUser::Ptr userForSender(const QWidget *sender) const;
    ZUVAutomatorClient::Ptr clientForSender(const QWidget *sender) const;
    // Starts the channel, with an alert when it cannot be.
    void startChannel(const ZUVAutomator::Channel &channel);
    // An alert naming the channel's repository folders that are missing on this computer (which its clients
    // are not given), each folder once while the window is open.
    void reportMissingRepositories(const ZUVAutomator::Channel &channel);
    static QString timecodeForChannel(const ZUVAutomatorChannel *channel);
    // The status text; icon and colour as out-parameters (optional).
    static QString statusForChannel(ZUVAutomatorChannel *channel, QImage *icon, QColor *color,
                                    bool withTimecode);
    void updateChannelDiagnostics();

    // ---- the tables ----
    AutomatorTable &channelTable() const { return *channelTable_; }
    AutomatorTable &tracksTable() const { return *tracksTable_; }
    AutomatorTable &channelUsersTable() const { return *channelUsersTable_; }
    AutomatorTable &channelRepositoryTable() const { return *channelRepositoryTable_; }
    AutomatorTable &decodingTable() const { return *decodingTable_; }
    AutomatorOutline &workflowsOutline() const { return *workflowsOutline_; }
    QTabWidget &settingsTabs() const { return *tabs_; }
    // Every settings tab as built, in order: its page, title and identifier.
    struct TabView {
        QWidget *page;
        QString label;
        QString identifier;
    };
    const std::vector<TabView> &tabViews() const { return tabViews_; }
    // The cell view at the row in the column of the identifier, or null.
    AutomatorTablePopupCellView *cellView(const AutomatorTable &table, const QString &identifier,
                                          int row) const;

    int numberOfRowsInTableView(const AutomatorTable &table) const override;
    QWidget *tableViewViewForTableColumn(AutomatorTable &table, const QString &identifier, int row) override;
    QString tableViewToolTip(const AutomatorTable &table, const QString &identifier, int row) const;
    void tableViewSelectionDidChange(AutomatorTable &table) override;
    void deleteItemsInTableView(AutomatorTable &table) override;

    // ---- the server's events ----
    void automatorAddedChannel(ZUVAutomator &, const Channel &) override;
    void automatorRemovedChannel(ZUVAutomator &, const Channel &) override;
    void automatorChannelEngineStatusChanged(ZUVAutomator &, const Channel &, const Engine &) override;
    void automatorChannelEngineReceivedBinaryData(ZUVAutomator &, const Channel &, const Engine &,
                                                  const std::vector<uint8_t> &, const std::string &) override;
    void automatorChannelEnginePlayingOnTrack(ZUVAutomator &, const Channel &, const Engine &,
                                              const std::optional<std::string> &,
                                              const std::string &) override;
    void automatorChannelModeChanged(ZUVAutomator &, const Channel &) override;
    void automatorChannelUserConnected(ZUVAutomator &, const Channel &, const User &) override;
    void automatorChannelUserDisconnected(ZUVAutomator &, const Channel &, const User &) override;
    void automatorChannelClientConnected(ZUVAutomator &, const Channel &, const Client &) override;
    void automatorChannelClientDisconnected(ZUVAutomator &, const Channel &, const Client &) override;
    void automatorChannelTimecodeChanged(ZUVAutomator &, const Channel &) override;
    void automatorChannelWorkflowLoaded(ZUVAutomator &, const Channel &, const Workflow &) override;
    void automatorChannelWorkflowDidChangeRunningState(ZUVAutomator &, const Channel &,
                                                       const Workflow &) override;
    void automatorChannelWorkflowCommunicationChanged(ZUVAutomator &, const Channel &) override;
    void
    automatorChannelWorkflowOmWorkflowOmPortDidChange(ZUVAutomator &, const Channel &, const Workflow &,
                                                      const std::shared_ptr<ZUVNKWorkflow> &,
                                                      const std::shared_ptr<ZUVNKWorkflowPort> &) override;
    void automatorChannelWorkflowRemoved(ZUVAutomator &, const Channel &, const Workflow &) override;
    void automatorChannelClientDiagnosticsStateChanged(ZUVAutomator &, const Channel &,
                                                       const Client &) override;

    // ---- what the tabs and sheets share ----
    // A table on a settings tab of the title (none: the caller places it), the window its delegate.
    AutomatorTable *addTable(const QString &tab,
                             const std::vector<std::tuple<QString, QString, double>> &columns);
    // The tables and controls enabled as the lock and the selection allow.
    void updateAuthorization();
    void reloadChannelRow(const ZUVAutomatorChannel *channel, const QVariantList &columns);
    int rowOfChannel(const ZUVAutomatorChannel *channel) const;
    void reloadChannelSettingsTables();
    // "Cancel" (tag 0) and "OK" (tag 1, the default) under a sheet's controls, each sent to the action;
    // Escape calls escaped unless a button ended the sheet (which sets its result to 1).
    void addSheetButtons(QDialog &sheet, QBoxLayout &layout, const std::function<void(QObject *)> &action,
                         const std::function<void()> &escaped);
    // Opens the sheet window-modal on windowForModalSheet.
    void beginSheet(QDialog &sheet);
    // A critical or default alert sheet on windowForModalSheet with the classic buttons.
    void showAlertSheet(const QString &message, const QString &defaultButton, const QString &alternateButton,
                        const QString &informativeText, uint64_t style, std::function<void(int64_t)> ended,
                        const std::string &showAgainKey = std::string(), const QImage &icon = QImage());
    void removeSelectedRows(AutomatorTable &table, const std::vector<int> &rows);
    // Runs an open panel and answers its result; the panel modally unless replaced (tests answer it here).
    std::function<int(QFileDialog &)> runOpenPanel;
    int runPanel(QFileDialog &panel);

  signals:
    // Another channel (or none) is selected: what acts on the selected channel follows.
    void selectedChannelChanged();

  protected:
    void closeEvent(QCloseEvent *event) override;
    // Keeps the modifier keys of each click on the authorize control.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildToolbar();
    void showLockState();
    void fillChannelCell(AutomatorTablePopupCellView &cell, const ZUVAutomator::Channel &channel,
                         bool enabled);
    void fillTrackCell(AutomatorTablePopupCellView &cell, const ZUVAutomatorTrack::Ptr &track, bool enabled);

    ZUVAutomator &automator_;
    std::unique_ptr<AutomatorChannelWindowStartUp> startUp_;
    std::unique_ptr<AutomatorChannelWindowSuperUser> superUserSheet_;
    std::unique_ptr<AutomatorChannelWindowToolbar> toolbarCommands_;
    std::unique_ptr<AutomatorChannelWindowRepositories> repositoriesTab_;
    std::unique_ptr<AutomatorChannelWindowEngines> enginesMenus_;
    std::unique_ptr<AutomatorChannelWindowGeneral> generalTab_;
    std::unique_ptr<AutomatorChannelWindowFormat> formatSheets_;
    std::unique_ptr<AutomatorChannelWindowNewChannel> newChannelSheet_;
    std::unique_ptr<AutomatorChannelWindowEngineProperties> enginePropertiesSheet_;
    std::unique_ptr<AutomatorChannelWindowUsers> userSheet_;
    std::unique_ptr<AutomatorChannelWindowClients> clientsTab_;
    std::unique_ptr<AutomatorChannelWindowWorkflows> workflowsTab_;
    std::unique_ptr<AutomatorChannelWindowPlaylists> playlists_;
    std::unique_ptr<AutomatorChannelWindowEvents> eventsTab_;
    std::unique_ptr<AutomatorChannelWindowSummary> summaryTab_;
    std::unique_ptr<AutomatorChannelWindowSearch> search_;
    ZUVAutomator::Channel selectedChannel_;
    bool authorized_ = false;
    ZUVGK2SegmentedControl *toolbarAuthorize_ = nullptr;
    // The segments' selection as last set here: a click is the segment whose state differs.
    bool authorizeSegmentsShown_[2] = {false, false};
    Qt::KeyboardModifiers authorizeClickModifiers_;
    std::vector<TabView> tabViews_;
    // The missing repository folders reported, by channel uid.
    std::set<std::pair<std::string, std::string>> reportedRepositories_;
    QTabWidget *tabs_;
    AutomatorTable *channelTable_, *tracksTable_, *channelUsersTable_, *channelRepositoryTable_,
        *decodingTable_;
    AutomatorOutline *workflowsOutline_;
    QComboBox *channelRepositoryAdd_ = nullptr;
};
