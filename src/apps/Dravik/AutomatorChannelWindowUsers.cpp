// The channel window's users: new users, the password sheet (passwords are
// kept only as the SHA-1 digest the clients send at login, and the typed text
// never outlives the sheet) and the copy of a user to every other channel.
#include "AutomatorChannelWindowController.h"

#include "ZUVStringDigest.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

void AutomatorChannelWindowController::buildUserConfigurationPanel() {
    UserConfigurationPanel &u = userPanel_;
    u.panel = new QDialog(this);
    u.panel->setObjectName("userConfigurationPanel");
    auto *layout = new QVBoxLayout(u.panel);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    u.password = new QLineEdit;
    u.password->setObjectName("userPassword");
    u.password->setEchoMode(QLineEdit::Password);
    u.passwordPlain = new QLineEdit;
    u.passwordPlain->setObjectName("userPasswordPlain");
    u.verifyPassword = new QLineEdit;
    u.verifyPassword->setObjectName("userVerifyPassword");
    u.verifyPassword->setEchoMode(QLineEdit::Password);
    // The plain field stands in the secure field's place while it is shown.
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(u.password);
    fields->addWidget(u.passwordPlain);
    form->addRow("Password:", fields);
    form->addRow("Verify:", u.verifyPassword);
    u.showPassword = new QCheckBox("Show password");
    u.showPassword->setObjectName("userShowPasswordButton");
    connect(u.showPassword, &QCheckBox::clicked, this, [this] { enterShowUserPassword(); });
    form->addRow(u.showPassword);
    u.warningIcon = new QLabel;
    u.warningIcon->setObjectName("userPasswordWarningIcon");
    u.warningIcon->setPixmap(QPixmap::fromImage(cautionImage()));
    u.warningLabel = new QLabel("This user has no password: anyone can log in as this user.");
    u.warningLabel->setObjectName("userPasswordWarningLabel");
    form->addRow(u.warningIcon, u.warningLabel);
    auto *copy = new QPushButton("Add to All Channels");
    copy->setObjectName("userAddAllChannels");
    connect(copy, &QPushButton::clicked, this, [this] { userAddAllChannels(); });
    form->addRow(copy);
    addSheetButtons(*u.panel, *layout, [this](QObject *button) { configureUserOk(button); },
                    [this] { userConfigurationSheetDidEnd(0); });
}

void AutomatorChannelWindowController::addUser() {
    if (!selectedChannel_) return;
    ZUVAutomatorUser::Ptr user = ZUVAutomatorUser::initWithName("New User");
    user->setRights(1);
    selectedChannel_->addUser(user);
    channelUsersTable_->reloadData();
}

void AutomatorChannelWindowController::configureUser(QWidget *sender) {
    const ZUVAutomatorUser::Ptr user = userForSender(sender);
    if (!user) return;
    if (!userPanel_.panel) buildUserConfigurationPanel();
    UserConfigurationPanel &u = userPanel_;
    userConfigure_ = user;
    for (QLineEdit *field : {u.password, u.passwordPlain, u.verifyPassword})
        field->clear();
    u.password->show();
    u.passwordPlain->hide();
    u.showPassword->setChecked(false);
    const bool none = !user->password().has_value();
    u.warningIcon->setVisible(none);
    u.warningLabel->setVisible(none);
    beginSheet(*u.panel);
    u.password->setFocus();
}

void AutomatorChannelWindowController::enterShowUserPassword() {
    UserConfigurationPanel &u = userPanel_;
    const bool show = u.showPassword->isChecked();
    QLineEdit *from = show ? u.password : u.passwordPlain, *to = show ? u.passwordPlain : u.password;
    to->setText(from->text());
    from->clear();
    from->hide();
    to->show();
    to->setFocus();
}

void AutomatorChannelWindowController::configureUserOk(QObject *sender) {
    UserConfigurationPanel &u = userPanel_;
    const int tag = sender ? sender->property("tag").toInt() : 0;
    if (tag != 1) return userConfigurationSheetDidEnd(tag);
    const QString entered = u.password->isHidden() ? u.passwordPlain->text() : u.password->text();
    const QString verify = u.verifyPassword->text();
    if (entered != verify) {
        showAlertSheet("Set password", "Ok", QString(), "You must enter the same password twice, please try again.",
                       0, nullptr); // passwordNotSameAlertDidEnd: the sheet stays open
        return;
    }
    if (!entered.isEmpty() || !userConfigure_ || !userConfigure_->password())
        return userConfigurationSheetDidEnd(1);
    QPointer<AutomatorChannelWindowController> self(this);
    // "No" is the default button (return code 1), "Yes" the alternate (0).
    showAlertSheet("Clear password", "No", "Yes",
                   "You have not entered a password, so the password will be cleared for this user, meaning the "
                   "user can log in without a password. Are you sure?",
                   0, [self](int64_t code) { // passwordClearAlertDidEnd
                       if (self && code == 0) self->userConfigurationSheetDidEnd(1);
                   });
}

void AutomatorChannelWindowController::userConfigurationSheetDidEnd(int64_t returnCode) {
    UserConfigurationPanel &u = userPanel_;
    u.panel->setResult(1);
    u.panel->hide();
    const std::string verify = u.verifyPassword->text().toStdString();
    // The typed texts leave the sheet with it.
    for (QLineEdit *field : {u.password, u.passwordPlain, u.verifyPassword})
        field->clear();
    if (returnCode != 1 || !userConfigure_ || !selectedChannel_) return;
    userConfigure_->setPassword(verify.empty() ? std::nullopt : std::optional<std::string>(sha1Digest(verify)));
    const auto &users = selectedChannel_->users();
    for (size_t row = 0; row < users.size(); ++row)
        if (users[row] == userConfigure_) channelUsersTable_->reloadDataForRowIndexes({int(row)}, {channelUsersTable_->columnWithIdentifier("configure")});
}

void AutomatorChannelWindowController::userAddAllChannels() {
    if (!userConfigure_) return;
    for (const ZUVAutomator::Channel &channel : automator_.channels()) {
        if (!channel || channel == selectedChannel_ || channel->userWithUID(userConfigure_->uid())) continue;
        const zuv::XMLNodePtr element = userConfigure_->encodeToXML();
        if (ZUVAutomatorUser::Ptr copy = element ? ZUVAutomatorUser::initWithXML(*element) : nullptr) {
            channel->addUser(copy);
            channel->saveConfig();
        }
    }
}
