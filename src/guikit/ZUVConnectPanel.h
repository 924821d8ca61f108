// ZUVConnectPanel: the window in which an operator picks a channel, types the
// user name and password and connects. A status line with a colour reports
// progress, the other button quits or cancels, and the channel list can be
// edited (active flag, name, host name, port; add and remove). The panel
// itself decides nothing: it tells its delegate.
#pragma once

#include "ZUVConnectPanelChannel.h"
#include "ZUVConnectionChecker.h"
#include "ZUVTableDataSource.h"
#include "ZUVTableView.h"
#include "zuv_export.h"

#include <QPoint>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;
class ZUVConnectPanel;

class ZUV_EXPORT ZUVConnectPanelDelegate {
  public:
    // What changed of a channel in the list.
    enum ChannelProperty : int { kPropertyActive = 1, kPropertyName = 2, kPropertyHostName = 3, kPropertyPort = 4 };

    virtual ~ZUVConnectPanelDelegate();
    // Before the panel is first shown: fill it.
    virtual void configureConnectPanel(ZUVConnectPanel &panel);
    virtual void connectConnectPanel(ZUVConnectPanel &panel);
    virtual void cancelConnectPanel(ZUVConnectPanel &panel);
    virtual void quitConnectPanel(ZUVConnectPanel &panel);
    virtual void connectPanelDidChangeConnectPopUpSelection(ZUVConnectPanel &panel);
    // The channel list is about to be shown for editing.
    virtual void connectPanelWillShowSettings(ZUVConnectPanel &panel);
    virtual void connectPanelDidAddFixChannel(ZUVConnectPanel &panel, const ZUVConnectPanelChannel::Ptr &channel);
    virtual void connectPanelDidRemoveFixChannel(ZUVConnectPanel &panel, const ZUVConnectPanelChannel::Ptr &channel);
    virtual void connectPanelDidChangePropertyOfChannel(ZUVConnectPanel &panel, int property,
                                                        const ZUVConnectPanelChannel::Ptr &channel,
                                                        const zuv::Value &oldValue);
};

class ZUV_EXPORT ZUVConnectPanel : public QWidget,
                                   public zuv::gui::TableDataSource,
                                   public zuv::gui::TableViewDelegate,
                                   public ZUVTableViewDeleteDelegate,
                                   public ZUVConnectionCheckerDelegate {
    Q_OBJECT

  public:
    // The other button's forms.
    enum OtherButtonType : int { kQuitButton = 0, kCancelButton = 1 };
    using ChannelList = std::vector<ZUVConnectPanelChannel::Ptr>;

    ZUVConnectPanel();
    ~ZUVConnectPanel() override;

    void setDelegate(ZUVConnectPanelDelegate *delegate) { delegate_ = delegate; }
    ZUVConnectPanelDelegate *delegate() const { return delegate_; }

    // Shows the window; the delegate configures the panel before it is first shown.
    void show();

    // The status line in the normal colour, or in one of the kit's status colours.
    void setStatus(const std::string &text);
    void setStatus(const std::string &text, int color);
    std::string status() const;
    int statusColor() const { return statusColor_; }
    // The colour a status colour number stands for.
    static QColor colorForStatusColor(int color);

    QComboBox *connectPopup() const { return connectPopup_; }
    QPushButton *connectButton() const { return connectButton_; }
    QPushButton *otherButton() const { return otherButton_; }
    QPushButton *settingsButton() const { return settingsButton_; }
    // The list page's button back to the connect page.
    QPushButton *closeSettingsButton() const { return closeSettingsButton_; }
    QLineEdit *userField() const { return userField_; }
    QLineEdit *passwordField() const { return passwordField_; }

    // The configured channels, active or not, as the channel list shows them.
    void setFixChannels(ChannelList channels);
    const ChannelList &fixChannels() const { return fixChannels_; }
    bool channelWithNameExists(const std::string &name) const;
    bool channelWithHostNameExists(const std::string &hostName, int64_t port) const;

    // The list page: one row per channel and a last row that adds channels.
    ZUVTableView *fixChannelsTable() const { return fixChannelsTable_; }
    zuv::gui::TableDataSourceModel &fixChannelsModel() { return *fixChannelsModel_; }
    bool isShowingSettings() const;
    // Turns to the list page and probes every channel.
    void showSettings();
    // Back to the connect page: channels never completed go, the probes stop.
    void closeSettings();
    // Escape: the list page closes, the connect page quits or cancels.
    void windowEscapeButtonPressed();
    // Reloads the channel's status cell (nothing when it is not in the list).
    void updateStatusOfChannel(const ZUVConnectPanelChannel::Ptr &channel);

    // The reachability probes: one per channel while the list page shows.
    void checkConnectionToChannel(const ZUVConnectPanelChannel::Ptr &channel);
    void checkConnectionToAllChannels();
    void cancelCheckConnectionToChannel(const ZUVConnectPanelChannel::Ptr &channel);
    void cancelAllConnectionCheckers();
    ZUVConnectionChecker *connectionCheckerForChannel(const ZUVConnectPanelChannel::Ptr &channel) const;
    // The probes' time-out.
    double connectionCheckTimeout() const { return checkTimeout_; }
    void setConnectionCheckTimeout(double seconds) { checkTimeout_ = seconds; }

    // ---- the list's data source and delete delegate ----
    int numberOfRows() const override;
    QVariant objectValue(const zuv::gui::TableColumn &column, int row) const override;
    bool setObjectValue(const QVariant &value, const zuv::gui::TableColumn &column, int row) override;
    void willDisplayCell(QStyleOptionViewItem &cell, const zuv::gui::TableColumn &column, int row) const override;
    void deleteItemsInTableView(QAbstractItemView &table) override;

    // ---- the probes' answers ----
    void connectionCheckerCanConnect(ZUVConnectionChecker &checker, bool canConnect) override;
    void connectionCheckerTimedOut(ZUVConnectionChecker &checker) override;

    void setOtherButtonType(int type);
    int otherButtonType() const { return otherButtonType_; }
    // Enables the controls again and shows the message.
    void resetGUIWithMessage(const std::string &message);
    // Shakes the window from side to side, as a "no".
    void shake();
    bool isShaking() const;

  signals:
    void statusChanged(const QString &text, int color);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The close box acts as the other button; the window stays open.
    void closeEvent(QCloseEvent *event) override;

  private:
    void setControlsEnabled(bool enabled);
    void connectClicked();
    void otherClicked();
    void reloadChannels();
    int rowOfChannel(const ZUVConnectPanelChannel *channel) const;
    void addTypedChannel(const std::string &typed);
    void probeAnswered(ZUVConnectionChecker &checker, int32_t status);
    void shakeStep(double progress);

    ZUVConnectPanelDelegate *delegate_ = nullptr;
    bool configured_ = false;
    ChannelList fixChannels_;
    int statusColor_ = 0;
    int otherButtonType_ = kQuitButton;

    QComboBox *connectPopup_;
    QLineEdit *userField_;
    QLineEdit *passwordField_;
    QLabel *statusLabel_;
    QPushButton *connectButton_;
    QPushButton *otherButton_;
    QPushButton *settingsButton_;
    QWidget *connectPage_;
    QWidget *channelEditor_;
    ZUVTableView *fixChannelsTable_;
    zuv::gui::TableDataSourceModel *fixChannelsModel_;
    QPushButton *closeSettingsButton_;
    struct ConnectionCheck {
        std::unique_ptr<ZUVConnectionChecker> checker;
        ZUVConnectPanelChannel::Ptr channel;
    };
    std::vector<ConnectionCheck> connectionCheckers_;
    double checkTimeout_ = 5.0;
    QVariantAnimation *shakeAnimation_;
    QPoint shakeOrigin_;
};
