/*
 * Wraps the engine's preferences controls in a modal dialog and decides between saving, discarding
 * and restarting. prepare fills the controls before exec shows them. ok either saves at once or
 * passes the answer of queryRestart to restart, and both ways of saving meet in saveAndClose.
 */
#include "apps/Cendro/CendroPreferencesWindowController.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

CendroPreferencesWindowController::CendroPreferencesWindowController(zuv::UserDefaults &defaults, QWidget *parent)
    : QDialog(parent) {
    auto *layout = new QVBoxLayout(this);
    // The layout makes this dialog the widget's parent, so the dialog deletes it and the raw
    // pointer needs no delete.
    preferencesGUI_ = new EnginePreferencesGUI(defaults);
    layout->addWidget(preferencesGUI_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { ok(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancel(); });
    // appName_ and the title are read only when the question is asked, so the lambda can be made
    // before prepare sets them.
    queryRestart = [this] {
        QMessageBox question(QMessageBox::Warning, windowTitle(),
                             QString::fromStdString(appName_ + " must be restarted for the changes to take effect. "
                                                               "Save and restart " + appName_ + " now?"),
                             QMessageBox::NoButton, this);
        QPushButton *restartButton = question.addButton(QStringLiteral("Restart"), QMessageBox::AcceptRole);
        question.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
        question.exec();
        // Closing the box in any way but the Restart button counts as DontRestart.
        return question.clickedButton() == restartButton ? int(Restart) : int(DontRestart);
    };
    terminate = [] { QCoreApplication::quit(); };
}

void CendroPreferencesWindowController::prepare(bool requiresRestart, const std::string &appName) {
    requiresRestart_ = requiresRestart;
    appName_ = appName;
    setWindowTitle(QString::fromStdString(appName + " preferences"));
    preferencesGUI_->setRequiresRestart(requiresRestart);
    preferencesGUI_->setAppName(appName);
    preferencesGUI_->commonInitialize();
    preferencesGUI_->setAuthorized(false);
}

int CendroPreferencesWindowController::runRequiringRestart(bool requiresRestart, const std::string &appName) {
    prepare(requiresRestart, appName);
    return exec();
}

void CendroPreferencesWindowController::ok() {
    // With an empty queryRestart the changes are saved without a question and without a restart.
    if (preferencesGUI_->needsRestart() && queryRestart) {
        restart(queryRestart());
        return;
    }
    saveAndClose();
}

void CendroPreferencesWindowController::cancel() { reject(); }

// Escape and the window's close button cancel too: the device query ends first.
void CendroPreferencesWindowController::reject() {
    preferencesGUI_->willClose();
    QDialog::reject();
}

void CendroPreferencesWindowController::restart(int tag) {
    // After "Not Now" the dialog stays open with the changes unsaved.
    if (tag != Restart) return;
    // Saves first, because terminate ends the application.
    saveAndClose();
    if (terminate) terminate();
}

void CendroPreferencesWindowController::saveAndClose() {
    preferencesGUI_->willClose();
    preferencesGUI_->synchronize();
    // Cancelling gives 0 too, so the result of runRequiringRestart does not tell the two apart.
    done(0);
}
