// Quorvane Preferences: the stay-alive table, under an administrator's lock,
// and the system-profile tab that saves the support archive.
//
// Other programs open it on its system-profile tab ("4") by starting it with
// its bundle path as the first argument.
#pragma once

#include "apps/QuorvanePreferences/ZUVStayAliveApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QVBoxLayout;
class ZUVPreferencesSACellView;

class ZUVPreferences : public QWidget {
  public:
    struct RestartSchedule {
        int64_t hour = 0, minute = 0, day = 7;
    };

    ZUVPreferences(const QStringList &arguments, std::string bundlePath, std::string restartScript,
                   QWidget *parent = nullptr);
    ~ZUVPreferences() override;

    // What the program asks the administrator; replaceable (tests answer themselves).
    // Whether stopping the entry's application is wanted ("Yes").
    std::function<bool(const ZUVStayAliveApp &)> confirmStop;
    // The schedule from the restart sheet; none when it is cancelled.
    std::function<std::optional<RestartSchedule>()> askRestartSchedule;
    // Whether the user proves to be an administrator.
    std::function<bool()> authorize;
    // The folder chosen for the path control; none when cancelled.
    std::function<std::optional<std::string>(const std::string &current)> chooseFolder;
    // The archive's path from the save panel; none when cancelled.
    std::function<std::optional<std::string>()> chooseArchivePath;

    QTabWidget *mainTabs() const { return mainTabs_; }
    QString selectedTabIdentifier() const;
    void selectTabWithIdentifier(const QString &identifier);
    QTableWidget *saApplicationsTable() const { return saApplicationsTable_; }
    std::vector<ZUVStayAliveApp> &saApplications() { return saApplications_; }
    ZUVPreferencesSACellView *cellView(int row, int column) const;
    bool isUnlocked() const { return unlocked_; }
    QPushButton *lockButton() const { return lockButton_; }

    // The lock.
    void authorizationViewDidAuthorize();
    void authorizationViewDidDeauthorize();

    // The table's actions, by row.
    void enableStayAlive(int row);
    void enableStayAlivePath(int row);
    void selectStayAlivePath(int row, const std::string &folder);
    void enableStayAliveRestart(int row);
    void updateStayAliveForApplication(int row, bool enabled, bool queryUser);

    // The system-profile tab.
    QCheckBox *spIncludeAppleSystemProfile() const { return spIncludeAppleSystemProfile_; }
    QCheckBox *spExcludeLogs() const { return spExcludeLogs_; }
    QComboBox *spExcludeTime() const { return spExcludeTime_; }
    QCheckBox *spDeleteExcludedLogs() const { return spDeleteExcludedLogs_; }
    QPushButton *spSaveButton() const { return spSaveButton_; }
    void saveSystemProfile();
    void enableExcludeLogs();
    // Whether an archive is being written.
    bool isSavingSystemProfile() const { return runs_ > 0; }

  private:
    void mainViewDidLoad(const QStringList &arguments);
    void authorizationUpdate();
    void reloadTable();
    void reloadRow(int row);
    void fillCell(int row, int column);
    void finishedSystemProfile();
    QWidget *makeStayAliveTab();
    QWidget *makeSystemProfileTab();
    // The program's menus on the window's bar.
    void buildMenus(QVBoxLayout &layout);
    void enableSaveSystemProfile(bool enabled);

    std::string bundlePath_, restartScript_;
    QTabWidget *mainTabs_ = nullptr;
    QTableWidget *saApplicationsTable_ = nullptr;
    QPushButton *lockButton_ = nullptr;
    std::vector<ZUVStayAliveApp> saApplications_;
    bool unlocked_ = false;
    QCheckBox *spExcludeLogs_ = nullptr, *spDeleteExcludedLogs_ = nullptr, *spIncludeAppleSystemProfile_ = nullptr;
    QComboBox *spExcludeTime_ = nullptr;
    QProgressBar *spProgress_ = nullptr;
    QPushButton *spSaveButton_ = nullptr;
    QAction *saveSystemProfileItem_ = nullptr;
    int runs_ = 0;
};
