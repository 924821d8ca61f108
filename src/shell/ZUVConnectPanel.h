// ZUVConnectPanel: the window in which an operator picks a channel, types the
// user name and password and connects. It is loaded from the kit's interface
// file "ConnectPanel" on first use: a connect page with the channel pop-up,
// the two fields, a status line and the buttons, and a list page where the
// channels can be edited (active flag, name, host name, port; add and remove)
// and show whether they can be reached. The pages turn with the kit's flip
// transition. The panel itself decides nothing: it tells its delegate.
#pragma once

#include "guikit/ZUVButton.h"
#include "network/ZUVConnectPanelChannel.h"
#include "network/ZUVConnectionChecker.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVScrollView.h"
#include "platform/gui/ZUVTableDataSource.h"
#include "guikit/ZUVTableView.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVWindow.h"
#include "platform/base/zuv_export.h"

#include <QPointer>
#include <QStackedWidget>

#include <memory>
#include <vector>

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

// Told by the panel's window of Escape and of the close box.
class ZUV_EXPORT ZUVConnectPanelWindowDelegate {
  public:
    virtual ~ZUVConnectPanelWindowDelegate();
    virtual void windowEscapeButtonPressed(QWidget *window) = 0;
    // False keeps the window open.
    virtual bool windowShouldClose(QWidget *window) = 0;
};

// The panel's window: Escape goes to the window's delegate ("delegate" in the
// interface file), as does the close box; without a delegate both act as usual.
class ZUV_EXPORT ZUVConnectPanelWindow : public ZUVWindow {
    Q_OBJECT
  public:
    using ZUVWindow::ZUVWindow;
    ZUVConnectPanelWindowDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVConnectPanelWindowDelegate *delegate) { delegate_ = delegate; }

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    ZUVConnectPanelWindowDelegate *delegate_ = nullptr;
};

class ZUV_EXPORT ZUVConnectPanel : public ZUVBaseWindowController,
                                   public zuv::gui::TableDataSource,
                                   public zuv::gui::TableViewDelegate,
                                   public ZUVTableViewDeleteDelegate,
                                   public ZUVConnectionCheckerDelegate,
                                   public ZUVConnectPanelWindowDelegate {
    Q_OBJECT

  public:
    // The other button's forms.
    enum OtherButtonType : int { kQuitButton = 0, kCancelButton = 1 };
    using ChannelList = std::vector<ZUVConnectPanelChannel::Ptr>;
    // The page turn, in seconds.
    static constexpr double kTransitionDuration = 0.75;

    // The window is loaded on its first request: set the delegate before.
    ZUVConnectPanel();
    ~ZUVConnectPanel() override;

    void setDelegate(ZUVConnectPanelDelegate *delegate) { delegate_ = delegate; }
    ZUVConnectPanelDelegate *delegate() const { return delegate_; }
    // The window title show gives; empty for the localized "!CONNECT_TO_CHANNEL".
    const QString &title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }

    // Loads the window when needed (the delegate configures the panel then),
    // titles it and brings it to the front.
    void show();

    // The status line in one of the labels' text colours (0 "Text1" to 6 "GapOverText").
    void setStatus(const std::string &text);
    void setStatus(const std::string &text, int color);
    std::string status() const;
    int statusColor() const { return statusColor_; }

    // The panel's controls (null until the window is loaded).
    ZUVPopUpButton *connectPopup() const { return connectPopup_; }
    ZUVButton *connectButton() const { return connectButton_; }
    ZUVButton *otherButton() const { return otherButton_; }
    ZUVButton *settingsButton() const { return settingsButton_; }
    // The list page's button back to the connect page.
    ZUVButton *closeSettingsButton() const { return closeSettingsButton_; }
    ZUVTextLabel *statusText() const { return statusText_; }
    ZUVTextField *userField() const { return userField_; }
    ZUVSecureTextField *passwordField() const { return passwordField_; }
    QStackedWidget *tabView() const { return tabView_; }

    // The configured channels, active or not, as the channel list shows them.
    void setFixChannels(ChannelList channels);
    const ChannelList &fixChannels() const { return fixChannels_; }
    bool channelWithNameExists(const std::string &name) const;
    bool channelWithHostNameExists(const std::string &hostName, int64_t port) const;

    // The list page: one row per channel and a last row that adds channels.
    ZUVTableView *fixChannelsTable() const { return fixChannelsTable_; }
    ZUVScrollView *fixChannelsScrollView() const { return fixChannelsScrollView_; }
    zuv::gui::TableDataSourceModel &fixChannelsModel() { return *fixChannelsModel_; }
    bool isShowingSettings() const;
    // Turns to the list page and probes every channel.
    void showSettings();
    // Back to the connect page: channels never completed go, the probes stop.
    void closeSettings();
    // Reloads the channel's status cell (nothing when it is not in the list).
    void updateStatusOfChannel(const ZUVConnectPanelChannel::Ptr &channel);

    // The controls' actions.
    Q_INVOKABLE void connnect(QObject *sender);
    Q_INVOKABLE void otherButtonClicked(QObject *sender);
    Q_INVOKABLE void connectPopupSelectionChanged(QObject *sender);
    Q_INVOKABLE void showSettings(QObject *sender);
    Q_INVOKABLE void closeSettings(QObject *sender);

    // ---- the window's delegate ----
    // The list page closes; the connect page quits or cancels.
    void windowEscapeButtonPressed(QWidget *window) override;
    // The close box acts as the other button; the window stays open.
    bool windowShouldClose(QWidget *window) override;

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

    // Any value other than 1 is the quit form.
    void setOtherButtonType(int type);
    int otherButtonType() const { return otherButtonType_; }
    // Enables the controls again and shows the message.
    void resetGUIWithMessage(const std::string &message);
    // Shakes the window from side to side, as a "no".
    void shake();

    // The interface-file classes of the panel.
    static void registerInterfaceClasses();

  signals:
    void statusChanged(const QString &text, int color);

  protected:
    void declare(zuv::gui::InterfaceOwner &owner) override;
    // Other-button type 0, the delegate's configuration, the window centred.
    void windowDidLoad() override;

  private:
    void reloadChannels();
    // Each column as wide as the widest text it shows or may show.
    void sizeColumnsToFit();
    int rowOfChannel(const ZUVConnectPanelChannel *channel) const;
    void addTypedChannel(const std::string &typed);
    void probeAnswered(ZUVConnectionChecker &checker, int32_t status);
    // Turns to the page with the kit's flip (option 1 to the list, 2 back) and retitles the window.
    void turnToPage(QWidget *page, int options, const char *titleKey);

    ZUVConnectPanelDelegate *delegate_ = nullptr;
    QString title_;
    ChannelList fixChannels_;
    int statusColor_ = 0;
    int otherButtonType_ = kQuitButton;

    QPointer<QStackedWidget> tabView_;
    QPointer<QWidget> connectTab_, settingsTab_;
    QPointer<ZUVPopUpButton> connectPopup_;
    QPointer<ZUVTextField> userField_;
    QPointer<ZUVSecureTextField> passwordField_;
    QPointer<ZUVTextLabel> statusText_;
    QPointer<ZUVButton> connectButton_, otherButton_, settingsButton_, closeSettingsButton_;
    QPointer<ZUVScrollView> fixChannelsScrollView_;
    QPointer<ZUVTableView> fixChannelsTable_;
    zuv::gui::TableDataSourceModel *fixChannelsModel_;
    struct ConnectionCheck {
        std::unique_ptr<ZUVConnectionChecker> checker;
        ZUVConnectPanelChannel::Ptr channel;
    };
    std::vector<ConnectionCheck> connectionCheckers_;
    double checkTimeout_ = 5.0;
};
