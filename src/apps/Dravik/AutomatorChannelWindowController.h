// The channel window: the server's channels with their status on the left,
// the selected channel's settings in tabs on the right. The controller is the
// delegate of the channel server (its messages arrive on the main thread) and
// the data source and delegate of every table and the workflows outline. It
// changes a channel only through the channel's own operations.
#pragma once

#include "AutomatorTable.h"
#include "AutomatorTablePopupCellView.h"
#include "ZUVAutomator.h"

#include <QImage>
#include <QMainWindow>
#include <QMenu>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTabWidget;
class QLabel;

class AutomatorChannelWindowController : public QMainWindow,
                                         public ZUVAutomatorDelegate,
                                         public AutomatorTableDelegate,
                                         public AutomatorOutlineDelegate {
    Q_OBJECT
  public:
    // The status lights, from Dravik's bundle, and the caution icon at their size.
    enum Light { LightNone, LightError, LightPending, LightOK };
    static QImage statusLight(Light light);
    static QImage errorIcon();
    static QImage cautionImage();
    // The five video-buffer descriptions, by index.
    static const std::vector<QString> &videoBufferDescriptions();

    // The window over the server; it becomes the server's delegate.
    static AutomatorChannelWindowController *channelWindowWithPath(ZUVAutomator &automator,
                                                                   const std::string &path);
    explicit AutomatorChannelWindowController(ZUVAutomator &automator, QWidget *parent = nullptr);
    ~AutomatorChannelWindowController() override;

    ZUVAutomator &automator() const { return automator_; }
    const ZUVAutomator::Channel &selectedChannel() const { return selectedChannel_; }
    const Engine &selectedEngine() const { return selectedEngine_; }
    // YES while the window is unlocked for changes.
    bool authorized() const { return authorized_; }
    void setAuthorized(bool authorized);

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
    void startChannel(const ZUVAutomator::Channel &channel);
    static QString timecodeForChannel(const ZUVAutomatorChannel *channel);
    // The status text; icon and colour as out-parameters (optional).
    static QString statusForChannel(ZUVAutomatorChannel *channel, QImage *icon, QColor *color,
                                    bool withTimecode);
    void updateChannelDiagnostics();

    // ---- the start-up sequence ----
    void checkUpdates();
    bool updateChannels();
    bool updateClients();
    bool checkActiveInfiniteLive();
    void activeInfiniteLiveAlertDidEnd(int64_t returnCode, const ZUVAutomator::Channel &channel);

    // ---- the format menu ----
    // The format names in their groups, separators between (empty entries).
    static std::vector<QString> formatMenuTitles(bool enable4K);
    QMenu &formatMenu() const { return *formatMenu_; }

    // ---- the tables ----
    AutomatorTable &channelTable() const { return *channelTable_; }
    AutomatorTable &tracksTable() const { return *tracksTable_; }
    AutomatorTable &channelUsersTable() const { return *channelUsersTable_; }
    AutomatorTable &channelRepositoryTable() const { return *channelRepositoryTable_; }
    AutomatorTable &clientRegisteredTable() const { return *clientRegisteredTable_; }
    AutomatorTable &decodingTable() const { return *decodingTable_; }
    AutomatorOutline &workflowsOutline() const { return *workflowsOutline_; }
    QTabWidget &settingsTabs() const { return *tabs_; }
    // The cell view at the row in the column of the identifier, or null.
    AutomatorTablePopupCellView *cellView(const AutomatorTable &table, const QString &identifier,
                                          int row) const;

    int numberOfRowsInTableView(const AutomatorTable &table) const override;
    QWidget *tableViewViewForTableColumn(AutomatorTable &table, const QString &identifier, int row) override;
    QString tableViewToolTip(const AutomatorTable &table, const QString &identifier, int row) const;
    void tableViewSelectionDidChange(AutomatorTable &table) override;
    void deleteItemsInTableView(AutomatorTable &table) override;
    int outlineViewNumberOfChildrenOfItem(const AutomatorOutline &outline, const void *item) const override;
    const void *outlineViewChildOfItem(const AutomatorOutline &outline, int index,
                                       const void *item) const override;
    bool outlineViewIsItemExpandable(const AutomatorOutline &outline, const void *item) const override;
    QWidget *outlineViewViewForTableColumn(AutomatorOutline &outline, const QString &identifier,
                                           const void *item) override;
    void deleteItemsInOutlineView(AutomatorOutline &outline) override;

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

    // The summary's fields (its own panel comes later): the clip on "v0" and the channel's status.
    QString summaryCurrentClip() const { return summaryCurrentClip_; }
    QString summaryChannelStatus() const { return summaryChannelStatus_; }

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    AutomatorTable *addTable(const QString &tab,
                             const std::vector<std::tuple<QString, QString, double>> &columns);
    void updateAuthorization();
    void updateSummaryChannelStatus();
    void summarySelectEngine(const Engine &engine);
    void reloadChannelRow(const ZUVAutomatorChannel *channel, const QVariantList &columns);
    int rowOfChannel(const ZUVAutomatorChannel *channel) const;
    void reloadChannelSettingsTables();
    // A critical or default alert sheet on windowForModalSheet with the classic buttons.
    void showAlertSheet(const QString &message, const QString &defaultButton, const QString &alternateButton,
                        const QString &informativeText, uint64_t style, std::function<void(int64_t)> ended);
    void removeSelectedRows(AutomatorTable &table, const std::vector<int> &rows);
    std::vector<ZUVAutomatorWorkflow::Ptr> selectedChannelWorkflows() const;
    void fillChannelCell(AutomatorTablePopupCellView &cell, const ZUVAutomator::Channel &channel,
                         bool enabled);
    void fillTrackCell(AutomatorTablePopupCellView &cell, const ZUVAutomatorTrack::Ptr &track, bool enabled);

    ZUVAutomator &automator_;
    ZUVAutomator::Channel selectedChannel_;
    Engine selectedEngine_;
    bool authorized_ = false;
    QMenu *formatMenu_;
    QTabWidget *tabs_;
    AutomatorTable *channelTable_, *tracksTable_, *channelUsersTable_, *channelRepositoryTable_,
        *clientRegisteredTable_, *decodingTable_;
    AutomatorOutline *workflowsOutline_;
    // The workflows the outline shows, kept while it shows them.
    std::vector<ZUVAutomatorWorkflow::Ptr> outlineWorkflows_;
    QString summaryCurrentClip_, summaryChannelStatus_;
};
