// The channel window's super-user sheet: the password that unlocks the channel
// settings, checked through its digest.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>

class QDialog;
class QLineEdit;

class AutomatorChannelWindowSuperUser : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowSuperUser(AutomatorChannelWindowController &window);

    // The setting holding the lower-case hexadecimal SHA-256 of the super-user password.
    static constexpr const char *SuperUserPasswordDigestKey = "superUserPasswordDigest";
    // The digest the setting has unless it is set.
    static const char *const DefaultSuperUserPasswordDigest;
    // Whether the text is the super-user password (compared through its digest in constant time).
    static bool isSuperUserPassword(const QString &password);
    QDialog &toolbarSuperUserPanel() const { return *toolbarSuperUserPanel_; }
    QLineEdit &toolbarSuperUserPassword() const { return *toolbarSuperUserPassword_; }
    void buildSuperUserPanel();
    // Opens the sheet with the password field empty.
    void askForPassword();
    // The super-user sheet's buttons, by their "tag" (1: OK).
    Q_INVOKABLE void onAuthorize(QObject *sender);
    void authorizeSuperUserDidEnd(int64_t returnCode);

  private:
    AutomatorChannelWindowController &window_;
    QDialog *toolbarSuperUserPanel_ = nullptr;
    QLineEdit *toolbarSuperUserPassword_ = nullptr;
};
