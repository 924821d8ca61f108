// The channel window's users: new users, the password sheet (passwords are
// kept only as the SHA-1 digest the clients send at login, and the typed text
// never outlives the sheet) and the copy of a user to every other channel.
#include "apps/Dravik/AutomatorChannelWindowUsers.h"

#include "network/ZUVStringDigest.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

AutomatorChannelWindowUsers::AutomatorChannelWindowUsers(AutomatorChannelWindowController &window)
    : window_(window) {}

void AutomatorChannelWindowUsers::buildUserConfigurationPanel() {
    UserConfigurationPanel &u = userPanel_;
    u.panel = new QDialog(&window_);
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
    u.warningIcon->setPixmap(QPixmap::fromImage(AutomatorChannelWindowImages::cautionImage()));
    u.warningLabel = new QLabel("This user has no password: anyone can log in as this user.");
    u.warningLabel->setObjectName("userPasswordWarningLabel");
    form->addRow(u.warningIcon, u.warningLabel);
    auto *copy = new QPushButton("Add to All Channels");
    copy->setObjectName("userAddAllChannels");
    connect(copy, &QPushButton::clicked, this, [this] { userAddAllChannels(); });
    form->addRow(copy);
    window_.addSheetButtons(
        *u.panel, *layout, [this](QObject *button) { configureUserOk(button); },
        [this] { userConfigurationSheetDidEnd(0); });
}

void AutomatorChannelWindowUsers::addUser() {
    if (!window_.selectedChannel()) return;
    ZUVAutomatorUser::Ptr user = ZUVAutomatorUser::initWithName("New User");
    user->setRights(1);
    window_.selectedChannel()->addUser(user);
    window_.channelUsersTable().reloadData();
}

void AutomatorChannelWindowUsers::configureUser(QWidget *sender) {
    const ZUVAutomatorUser::Ptr user = window_.userForSender(sender);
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
    window_.beginSheet(*u.panel);
    u.password->setFocus();
}

void AutomatorChannelWindowUsers::enterShowUserPassword() {
    UserConfigurationPanel &u = userPanel_;
    const bool show = u.showPassword->isChecked();
    QLineEdit *from = show ? u.password : u.passwordPlain, *to = show ? u.passwordPlain : u.password;
    to->setText(from->text());
    from->clear();
    from->hide();
    to->show();
    to->setFocus();
}

void AutomatorChannelWindowUsers::configureUserOk(QObject *sender) {
    UserConfigurationPanel &u = userPanel_;
    const int tag = sender ? sender->property("tag").toInt() : 0;
    if (tag != 1) return userConfigurationSheetDidEnd(tag);
    const QString entered = u.password->isHidden() ? u.passwordPlain->text() : u.password->text();
    const QString verify = u.verifyPassword->text();
    if (entered != verify) {
        window_.showAlertSheet("Set password", "Ok", QString(),
                               "You must enter the same password twice, please try again.", 0,
                               nullptr); // passwordNotSameAlertDidEnd: the sheet stays open
        return;
    }
    if (!entered.isEmpty() || !userConfigure_ || !userConfigure_->password())
        return userConfigurationSheetDidEnd(1);
    QPointer<AutomatorChannelWindowUsers> self(this);
    // "No" is the default button (return code 1), "Yes" the alternate (0).
    window_.showAlertSheet(
        "Clear password", "No", "Yes",
        "You have not entered a password, so the password will be cleared for this user, meaning the "
        "user can log in without a password. Are you sure?",
        0, [self](int64_t code) { // passwordClearAlertDidEnd
            if (self && code == 0) self->userConfigurationSheetDidEnd(1);
        });
}

void AutomatorChannelWindowUsers::userConfigurationSheetDidEnd(int64_t returnCode) {
    UserConfigurationPanel &u = userPanel_;
    u.panel->setResult(1);
    u.panel->hide();
    const std::string verify = u.verifyPassword->text().toStdString();
    // The typed texts leave the sheet with it.
    for (QLineEdit *field : {u.password, u.passwordPlain, u.verifyPassword})
        field->clear();
    if (returnCode != 1 || !userConfigure_ || !window_.selectedChannel()) return;
    userConfigure_->setPassword(verify.empty() ? std::nullopt : std::optional<std::string>(sha1Digest(verify)));
    const auto &users = window_.selectedChannel()->users();
    for (size_t row = 0; row < users.size(); ++row)
        if (users[row] == userConfigure_)
            window_.channelUsersTable().reloadDataForRowIndexes(
                {int(row)}, {window_.channelUsersTable().columnWithIdentifier("configure")});
}

void AutomatorChannelWindowUsers::userAddAllChannels() {
    if (!userConfigure_) return;
    for (const ZUVAutomator::Channel &channel : window_.automator().channels()) {
        if (!channel || channel == window_.selectedChannel() || channel->userWithUID(userConfigure_->uid()))
            continue;
        const zuv::XMLNodePtr element = userConfigure_->encodeToXML();
        if (ZUVAutomatorUser::Ptr copy = element ? ZUVAutomatorUser::initWithXML(*element) : nullptr) {
            channel->addUser(copy);
            channel->saveConfig();
        }
    }
}
