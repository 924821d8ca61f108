// ZUVConnectPanel: the window in which an operator picks a channel, types the
// user name and password and connects. A status line with a colour reports
// progress, the other button quits or cancels, and the channel list can be
// edited (active flag, name, host name, port; add and remove). The panel
// itself decides nothing: it tells its delegate.
#pragma once

#include "ZUVConnectPanelChannel.h"
#include "zuv_export.h"

#include <QPoint>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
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

class ZUV_EXPORT ZUVConnectPanel : public QWidget {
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
    QLineEdit *userField() const { return userField_; }
    QLineEdit *passwordField() const { return passwordField_; }

    // The configured channels, active or not, as the channel list shows them.
    void setFixChannels(ChannelList channels);
    const ChannelList &fixChannels() const { return fixChannels_; }
    // The channel list's table and its buttons (shown by the settings button).
    QTableWidget *channelTable() const { return channelTable_; }
    QPushButton *addChannelButton() const { return addChannelButton_; }
    QPushButton *removeChannelButton() const { return removeChannelButton_; }

    void setOtherButtonType(int type);
    int otherButtonType() const { return otherButtonType_; }
    // Enables the controls again and shows the message.
    void resetGUIWithMessage(const std::string &message);
    // Shakes the window from side to side, as a "no".
    void shake();
    bool isShaking() const;

  signals:
    void statusChanged(const QString &text, int color);

  private:
    void setControlsEnabled(bool enabled);
    void connectClicked();
    void otherClicked();
    void settingsToggled(bool shown);
    void addChannelClicked();
    void removeChannelClicked();
    void channelItemChanged(QTableWidgetItem *item);
    void fillChannelRow(int row, const ZUVConnectPanelChannel &channel);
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
    QWidget *channelEditor_;
    QTableWidget *channelTable_;
    QPushButton *addChannelButton_;
    QPushButton *removeChannelButton_;
    QVariantAnimation *shakeAnimation_;
    QPoint shakeOrigin_;
};
