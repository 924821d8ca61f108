// The channel window's super-user sheet: the password that unlocks the channel
// settings, checked through its digest.
#include "apps/Dravik/AutomatorChannelWindowSuperUser.h"

#include "platform/base/ZUVUserDefaults.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Equal texts of equal length compared without an early end.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

int tagOf(const QObject *sender) {
    return sender ? sender->property("tag").toInt() : 0;
}

} // namespace

AutomatorChannelWindowSuperUser::AutomatorChannelWindowSuperUser(AutomatorChannelWindowController &window)
    : window_(window) {}

const char *const AutomatorChannelWindowSuperUser::DefaultSuperUserPasswordDigest =
    "9af87fc5800743b256761a4f9c8eece4abc0be2e010c72de5e56a1d7053dbe88";

bool AutomatorChannelWindowSuperUser::isSuperUserPassword(const QString &password) {
    QByteArray typed = password.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(typed, QCryptographicHash::Sha256).toHex();
    typed.fill('\0');
    const std::string wanted =
        zuv::UserDefaults::standard().string(SuperUserPasswordDigestKey, DefaultSuperUserPasswordDigest);
    return equalInConstantTime(digest, QByteArray::fromStdString(wanted).toLower());
}

void AutomatorChannelWindowSuperUser::buildSuperUserPanel() {
    toolbarSuperUserPanel_ = new QDialog(&window_);
    toolbarSuperUserPanel_->setObjectName("toolbarSuperUserPanel");
    auto *layout = new QVBoxLayout(toolbarSuperUserPanel_);
    layout->addWidget(new QLabel("Enter the super-user password to unlock the channel settings."));
    toolbarSuperUserPassword_ = new QLineEdit;
    toolbarSuperUserPassword_->setObjectName("toolbarSuperUserPassword");
    toolbarSuperUserPassword_->setEchoMode(QLineEdit::Password);
    layout->addWidget(toolbarSuperUserPassword_);
    window_.addSheetButtons(
        *toolbarSuperUserPanel_, *layout, [this](QObject *button) { onAuthorize(button); },
        [this] { authorizeSuperUserDidEnd(0); });
}

void AutomatorChannelWindowSuperUser::onAuthorize(QObject *sender) {
    const int tag = tagOf(sender);
    if (tag == 1 && !isSuperUserPassword(toolbarSuperUserPassword_->text())) return; // stays open
    toolbarSuperUserPanel_->setResult(1); // ended by a button, not by Escape
    authorizeSuperUserDidEnd(tag);
}

void AutomatorChannelWindowSuperUser::authorizeSuperUserDidEnd(int64_t returnCode) {
    toolbarSuperUserPassword_->clear(); // the typed password is not kept
    toolbarSuperUserPanel_->hide();
    window_.finishAuthorize(returnCode == 1);
}

void AutomatorChannelWindowSuperUser::askForPassword() {
    toolbarSuperUserPassword_->clear();
    window_.beginSheet(*toolbarSuperUserPanel_);
    toolbarSuperUserPassword_->setFocus();
}
