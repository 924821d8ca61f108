// The channel window's user sheet: a user of the selected channel given a password,
// and copied to the other channels.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "server/ZUVAutomatorUser.h"

#include <QObject>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QWidget;

class AutomatorChannelWindowUsers : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowUsers(AutomatorChannelWindowController &window);

    // ---- users ----
    struct UserConfigurationPanel {
        QDialog *panel = nullptr;
        QLineEdit *password = nullptr, *passwordPlain = nullptr, *verifyPassword = nullptr;
        QCheckBox *showPassword = nullptr;
        QLabel *warningIcon = nullptr, *warningLabel = nullptr;
    };
    const UserConfigurationPanel &userConfigurationPanel() const { return userPanel_; }
    const ZUVAutomatorUser::Ptr &userConfigure() const { return userConfigure_; }
    void addUser();
    // The password sheet for the users-table row of the sender.
    void configureUser(QWidget *sender);
    void enterShowUserPassword();
    Q_INVOKABLE void configureUserOk(QObject *sender);
    void userConfigurationSheetDidEnd(int64_t returnCode);
    // The user of the open (or last) password sheet copied to every other channel without that uid.
    void userAddAllChannels();
    void buildUserConfigurationPanel();

  private:
    AutomatorChannelWindowController &window_;
    UserConfigurationPanel userPanel_;
    ZUVAutomatorUser::Ptr userConfigure_;
};
