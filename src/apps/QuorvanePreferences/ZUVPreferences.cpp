#include "apps/QuorvanePreferences/ZUVPreferences.h"
#include "platform/base/ZUVAuthorization.h"

#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGUIKit2.h"
#include "apps/QuorvanePreferences/ZUVPreferencesSACellView.h"
#include "platform/gui/ZUVSheet.h"
#include "apps/QuorvanePreferences/ZUVSystemProfileArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QVBoxLayout>

#include <thread>

namespace {

enum Column { StayAlive = 1, Group = 2, Folder = 3, Restart = 4 };

const char *const kExcludePeriods[] = {"6 months", "3 months", "1 month", "1 week"};

// The restart sheet: hour, minute and day; hours and minutes outside the
// clock are refused, since a timer at such a time would never run.
std::optional<ZUVPreferences::RestartSchedule> runRestartSheet(QWidget *parent) {
    QDialog sheet(parent);
    sheet.setWindowTitle("Scheduled Restart");
    auto *form = new QFormLayout(&sheet);
    auto *hour = new QLineEdit(&sheet), *minute = new QLineEdit(&sheet);
    auto *day = new QComboBox(&sheet);
    for (int tag = 0; tag <= 7; ++tag) day->addItem(zuv::stayalive::kDayNames[tag], tag);
    form->addRow("Hour:", hour);
    form->addRow("Minute:", minute);
    form->addRow("Day:", day);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, [&] {
        bool hourOK = false, minuteOK = false;
        const int h = hour->text().toInt(&hourOK), m = minute->text().toInt(&minuteOK);
        if (!hourOK || !minuteOK || !zuv::stayalive::isValidRestartTime(h, m)) {
            QMessageBox::warning(&sheet, "Scheduled Restart", "The hour must lie between 0 and 23 and the minute "
                                                              "between 0 and 59.");
            return;
        }
        sheet.accept();
    });
    if (zuv::gui::Sheet::run(sheet, parent) != QDialog::Accepted) return std::nullopt;
    return ZUVPreferences::RestartSchedule{hour->text().toInt(), minute->text().toInt(), day->currentData().toInt()};
}

bool askToStop(QWidget *parent, const ZUVStayAliveApp &entry) {
    const QString name = QString::fromStdString(entry.name);
    QMessageBox alert(parent);
    alert.setText("Stopping " + name);
    alert.setInformativeText(
        QString("Turning off Stay Alive for %1 will result in the application being ended immediately on this "
                "system.\n\nYou can start %1 again manually at any time, or re-activate Stay Alive.\n\nAre you sure?")
            .arg(name));
    QPushButton *no = alert.addButton("No", QMessageBox::RejectRole);
    alert.addButton("Yes", QMessageBox::AcceptRole);
    alert.setDefaultButton(no);
    zuv::gui::Sheet::run(alert, parent);
    return alert.clickedButton() != no;
}

} // namespace

ZUVPreferences::ZUVPreferences(const QStringList &arguments, std::string bundlePath, std::string restartScript,
                               QWidget *parent)
    : QWidget(parent), bundlePath_(std::move(bundlePath)), restartScript_(std::move(restartScript)) {
    confirmStop = [this](const ZUVStayAliveApp &entry) { return askToStop(this, entry); };
    askRestartSchedule = [this] { return runRestartSheet(this); };
    authorize = [] { return ZUVAuthorization::obtainAdministratorRight(); };
    chooseFolder = [this](const std::string &current) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(this, "Stay Alive Folder", QString::fromStdString(current));
        return folder.isEmpty() ? std::nullopt : std::optional<std::string>(folder.toStdString());
    };
    chooseArchivePath = [this]() -> std::optional<std::string> {
        QFileDialog panel(this, "Save System Profile As...");
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setNameFilter("zip (*.zip)");
        panel.setDefaultSuffix("zip");
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return panel.selectedFiles().front().toStdString();
    };

    auto *layout = new QVBoxLayout(this);
    mainTabs_ = new QTabWidget(this);
    layout->addWidget(mainTabs_);
    mainTabs_->addTab(makeStayAliveTab(), "Stay Alive");
    mainTabs_->widget(0)->setObjectName("1");
    mainTabs_->addTab(makeSystemProfileTab(), "System Profile");
    mainTabs_->widget(1)->setObjectName("4");
    buildMenus(*layout);
    resize(720, 420);
    mainViewDidLoad(arguments);
}

ZUVPreferences::~ZUVPreferences() = default;

void ZUVPreferences::buildMenus(QVBoxLayout &layout) {
    // The window's own bar, above the tabs (a bar of no window is shown nowhere).
    auto *bar = new QMenuBar(this);
    layout.setMenuBar(bar);
    const auto item = [this](QMenu *menu, const QString &title, auto action, const QKeySequence &shortcut = {}) {
        QAction *added = menu->addAction(title);
        added->setShortcut(shortcut);
        connect(added, &QAction::triggered, this, action);
        return added;
    };
    QMenu *file = bar->addMenu("&File");
    // The same action as the tab's button, enabled with it.
    saveSystemProfileItem_ = item(file, "Save System Profile...", [this] { saveSystemProfile(); });
    saveSystemProfileItem_->setEnabled(spSaveButton_->isEnabled());
    file->addSeparator();
    item(file, "Close", [this] { close(); }, QKeySequence::Close);
    item(file, "Quit Quorvane Preferences", [] { QCoreApplication::quit(); }, QKeySequence::Quit);
    QMenu *view = bar->addMenu("&View");
    for (int tab = 0; tab < mainTabs_->count(); ++tab)
        item(view, mainTabs_->tabText(tab), [this, tab] { mainTabs_->setCurrentIndex(tab); },
             QKeySequence(QString("Ctrl+%1").arg(tab + 1)));
    QMenu *help = bar->addMenu("&Help");
    item(help, "About Quorvane Preferences", [this] { ZUVGUIKit2::showAboutPanelForWindow(this); });
}

void ZUVPreferences::enableSaveSystemProfile(bool enabled) {
    spSaveButton_->setEnabled(enabled);
    if (saveSystemProfileItem_) saveSystemProfileItem_->setEnabled(enabled);
}

QWidget *ZUVPreferences::makeStayAliveTab() {
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    saApplicationsTable_ = new QTableWidget(0, 4, tab);
    saApplicationsTable_->setHorizontalHeaderLabels({"Application", "Group", "While folder exists", "Restart"});
    saApplicationsTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    saApplicationsTable_->verticalHeader()->hide();
    saApplicationsTable_->setSelectionMode(QAbstractItemView::NoSelection);
    saApplicationsTable_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(saApplicationsTable_);
    auto *lockRow = new QHBoxLayout;
    lockButton_ = new QPushButton(tab);
    connect(lockButton_, &QPushButton::clicked, this, [this] {
        if (unlocked_)
            authorizationViewDidDeauthorize();
        else if (authorize && authorize())
            authorizationViewDidAuthorize();
    });
    lockRow->addWidget(lockButton_);
    lockRow->addStretch(1);
    layout->addLayout(lockRow);
    return tab;
}

QWidget *ZUVPreferences::makeSystemProfileTab() {
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    spIncludeAppleSystemProfile_ = new QCheckBox("Include the system profile", tab);
    spIncludeAppleSystemProfile_->setChecked(true);
    spExcludeLogs_ = new QCheckBox("Leave out logs older than", tab);
    spExcludeTime_ = new QComboBox(tab);
    for (const char *period : kExcludePeriods) spExcludeTime_->addItem(period);
    spDeleteExcludedLogs_ = new QCheckBox("Delete the suite's logs left out", tab);
    auto *excludeRow = new QHBoxLayout;
    excludeRow->addWidget(spExcludeLogs_);
    excludeRow->addWidget(spExcludeTime_);
    excludeRow->addStretch(1);
    layout->addWidget(spIncludeAppleSystemProfile_);
    layout->addLayout(excludeRow);
    layout->addWidget(spDeleteExcludedLogs_);
    layout->addStretch(1);
    auto *saveRow = new QHBoxLayout;
    spProgress_ = new QProgressBar(tab);
    spProgress_->setRange(0, 0);
    spProgress_->setTextVisible(false);
    spProgress_->hide();
    spSaveButton_ = new QPushButton("Save System Profile...", tab);
    saveRow->addWidget(spProgress_, 1);
    saveRow->addStretch(1);
    saveRow->addWidget(spSaveButton_);
    layout->addLayout(saveRow);
    connect(spExcludeLogs_, &QCheckBox::toggled, this, [this] { enableExcludeLogs(); });
    connect(spSaveButton_, &QPushButton::clicked, this, [this] { saveSystemProfile(); });
    enableExcludeLogs();
    return tab;
}

void ZUVPreferences::mainViewDidLoad(const QStringList &arguments) {
    saApplications_ = zuv::stayalive::installedApplications(restartScript_);
    saApplicationsTable_->setRowCount(int(saApplications_.size()));
    for (int row = 0; row < int(saApplications_.size()); ++row) {
        auto *name = new ZUVPreferencesSACellView(false);
        auto *group = new QLabel;
        group->setContentsMargins(6, 0, 6, 0);
        auto *folder = new ZUVPreferencesSACellView(true);
        auto *restart = new ZUVPreferencesSACellView(false);
        saApplicationsTable_->setCellWidget(row, StayAlive - 1, name);
        saApplicationsTable_->setCellWidget(row, Group - 1, group);
        saApplicationsTable_->setCellWidget(row, Folder - 1, folder);
        saApplicationsTable_->setCellWidget(row, Restart - 1, restart);
        connect(name->checkButton(), &QCheckBox::clicked, this, [this, row] { enableStayAlive(row); });
        connect(folder->checkButton(), &QCheckBox::clicked, this, [this, row] { enableStayAlivePath(row); });
        connect(folder->pathControl(), &QPushButton::clicked, this, [this, row] {
            const ZUVStayAliveApp &entry = saApplications_[row];
            if (std::optional<std::string> chosen = chooseFolder(entry.path.value_or(zuv::folders::applicationsRoot())))
                selectStayAlivePath(row, *chosen);
        });
        connect(restart->checkButton(), &QCheckBox::clicked, this, [this, row] { enableStayAliveRestart(row); });
    }
    authorizationUpdate();
    if (arguments.size() >= 2 && arguments.at(1).toStdString() == bundlePath_) selectTabWithIdentifier("4");
}

QString ZUVPreferences::selectedTabIdentifier() const {
    return mainTabs_->currentWidget() ? mainTabs_->currentWidget()->objectName() : QString();
}

void ZUVPreferences::selectTabWithIdentifier(const QString &identifier) {
    for (int i = 0; i < mainTabs_->count(); ++i)
        if (mainTabs_->widget(i)->objectName() == identifier) mainTabs_->setCurrentIndex(i);
}

ZUVPreferencesSACellView *ZUVPreferences::cellView(int row, int column) const {
    return dynamic_cast<ZUVPreferencesSACellView *>(saApplicationsTable_->cellWidget(row, column - 1));
}

void ZUVPreferences::authorizationViewDidAuthorize() {
    unlocked_ = true;
    authorizationUpdate();
}

void ZUVPreferences::authorizationViewDidDeauthorize() {
    unlocked_ = false;
    authorizationUpdate();
}

void ZUVPreferences::authorizationUpdate() {
    lockButton_->setText(unlocked_ ? "Click the lock to prevent further changes." : "Click the lock to make changes.");
    reloadTable();
    enableSaveSystemProfile(true);
}

void ZUVPreferences::reloadTable() {
    for (int row = 0; row < int(saApplications_.size()); ++row) reloadRow(row);
}

void ZUVPreferences::reloadRow(int row) {
    for (int column = StayAlive; column <= Restart; ++column) fillCell(row, column);
}

void ZUVPreferences::fillCell(int row, int column) {
    const ZUVStayAliveApp &entry = saApplications_[row];
    const bool tableOn = unlocked_;
    if (column == Group) {
        if (auto *label = dynamic_cast<QLabel *>(saApplicationsTable_->cellWidget(row, Group - 1)))
            label->setText(QString::fromStdString(entry.group));
        return;
    }
    ZUVPreferencesSACellView *cell = cellView(row, column);
    if (!cell) return;
    QCheckBox *box = cell->checkButton();
    switch (column) {
    case StayAlive:
        box->setText(QString::fromStdString(entry.name));
        box->setChecked(entry.launchctlEnabled);
        box->setEnabled(tableOn);
        break;
    case Folder:
        box->setChecked(entry.path.has_value());
        if (entry.path) {
            box->setEnabled(tableOn && entry.launchctlEnabled);
            cell->pathControl()->setEnabled(tableOn && entry.launchctlEnabled);
            cell->setPath(QString::fromStdString(*entry.path));
        } else {
            box->setEnabled(entry.launchctlEnabled);
            cell->pathControl()->setEnabled(false);
            cell->setPath(QString::fromStdString(zuv::folders::applicationsRoot()));
        }
        break;
    case Restart:
        box->setChecked(entry.restart);
        box->setText(QString::fromStdString(entry.restartTitle()));
        // Without its restart script the bundle cannot schedule restarts.
        box->setEnabled(tableOn && entry.launchctlEnabled && !restartScript_.empty());
        break;
    }
}

void ZUVPreferences::enableStayAlive(int row) {
    updateStayAliveForApplication(row, cellView(row, StayAlive)->checkButton()->isChecked(), true);
    reloadRow(row);
}

void ZUVPreferences::updateStayAliveForApplication(int row, bool enabled, bool queryUser) {
    ZUVStayAliveApp &entry = saApplications_[row];
    if (queryUser && !enabled && entry.launchctlEnabled) {
        const bool stop = confirmStop && confirmStop(entry);
        if (stop) {
            updateStayAliveForApplication(row, false, false);
        } else {
            entry.launchctlEnabled = true;
        }
        reloadTable();
        return;
    }
    zuv::stayalive::updateStayAliveForApplication(entry, enabled, restartScript_);
}

void ZUVPreferences::enableStayAlivePath(int row) {
    ZUVStayAliveApp &entry = saApplications_[row];
    if (cellView(row, Folder)->checkButton()->isChecked())
        entry.path = zuv::folders::applicationsRoot();
    else
        entry.path.reset();
    updateStayAliveForApplication(row, entry.launchctlEnabled, true);
    fillCell(row, Folder);
}

void ZUVPreferences::selectStayAlivePath(int row, const std::string &folder) {
    saApplications_[row].path = folder;
    updateStayAliveForApplication(row, saApplications_[row].launchctlEnabled, true);
    fillCell(row, Folder);
}

void ZUVPreferences::enableStayAliveRestart(int row) {
    ZUVStayAliveApp &entry = saApplications_[row];
    entry.restart = !entry.restart;
    if (!entry.restart) {
        reloadTable();
        zuv::stayalive::updateStayAliveRestartForApplication(entry, restartScript_);
        return;
    }
    const std::optional<RestartSchedule> schedule = askRestartSchedule ? askRestartSchedule() : std::nullopt;
    if (schedule && zuv::stayalive::isValidRestartTime(schedule->hour, schedule->minute)) {
        entry.restartHour = schedule->hour;
        entry.restartMinute = schedule->minute;
        entry.restartDay = schedule->day >= 0 && schedule->day <= 7 ? schedule->day : 7;
        zuv::stayalive::updateStayAliveRestartForApplication(entry, restartScript_);
    } else {
        entry.restart = false;
    }
    reloadTable();
}

// ---- system profile

void ZUVPreferences::enableExcludeLogs() {
    spExcludeTime_->setEnabled(spExcludeLogs_->isChecked());
    spDeleteExcludedLogs_->setEnabled(spExcludeLogs_->isChecked());
}

void ZUVPreferences::saveSystemProfile() {
    const std::optional<std::string> path = chooseArchivePath ? chooseArchivePath() : std::nullopt;
    if (!path) return;
    spProgress_->show();
    enableSaveSystemProfile(false);
    zuv::sysprofile::ArchiveOptions options;
    options.includeSystemProfile = spIncludeAppleSystemProfile_->isChecked();
    if (spExcludeLogs_->isChecked()) {
        static const int months[] = {-6, -3, -1, 0};
        QDateTime cutOff = QDateTime::currentDateTime();
        const int item = std::clamp(spExcludeTime_->currentIndex(), 0, 3);
        cutOff = item == 3 ? cutOff.addDays(-7) : cutOff.addMonths(months[item]);
        options.excludeLogsBefore = zuv::sysprofile::absoluteTimeFromUnix(cutOff.toMSecsSinceEpoch() / 1000.0);
        options.deleteExcludedLogs = spDeleteExcludedLogs_->isChecked();
    }
    ++runs_;
    QPointer<ZUVPreferences> self(this);
    std::thread([self, path = *path, options] {
        pthread_setname_np(pthread_self(), "SystemProfile");
        zuv::sysprofile::saveSystemProfileInBackground(path, options);
        QMetaObject::invokeMethod(qApp, [self] {
            if (self) self->finishedSystemProfile();
        });
    }).detach();
}

void ZUVPreferences::finishedSystemProfile() {
    if (--runs_ == 0) spProgress_->hide();
    enableSaveSystemProfile(true);
}
