// RefreshPlaylistController: brings scheduled playlists up to date with their
// media. The class operations refresh one playlist (new technical attributes
// of every movie clip, missing clips marked or removed, placeholders whose
// media arrived replaced); the playlist drop calls them on freshly dropped
// playlists. The sheet "RefreshPlaylistPanel" refreshes the focused playlist
// or all of today's playlists on a background thread and lists what happened.
//
// Threads: the model and the channel connection are touched on the main
// thread only. The background refresh walks its private copies of the
// playlists and hands the work of each play to the main thread, waiting for it.
#pragma once

#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectPlay.h"
#include "platform/base/ZUVValue.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QAbstractTableModel;
class QProgressBar;
class ZUVButton;
class ZUVCheckbox;
class ZUVTableView;

namespace borvel {
class SheetLinesModel;
}
namespace zuv {
class UserDefaults;
}

// Status and warning lines of refreshes, oldest first. Lines arrive from the
// background refresh and the main thread at once: every access takes the lock.
class RefreshWarnings {
  public:
    void add(std::string line);
    std::vector<std::string> lines() const;
    size_t size() const;
    bool empty() const { return size() == 0; }
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class RefreshPlaylistController : public QObject {
    Q_OBJECT
  public:
    using NodeList = ZUVProjectClient::NodeList;
    static constexpr const char *kRemoveMissingClipsKey = "refreshPlaylistsRemoveMissingClips";
    static constexpr const char *kRefreshAction = "refresh";
    // What Refresh All says when it has nothing to refresh: no playlist today,
    // or every one of them ended before the schedule time or locked.
    static constexpr const char *kNoPlaylistsToday = "Nothing to refresh: there are no playlists today";
    static constexpr const char *kNothingLeftToday =
        "Nothing to refresh: every playlist of today has ended or is locked";

    // ---- class operations (no sheet needed) ----

    // Refreshes the movie clips and placeholders of the playlist's "v0" track.
    // afterTime: plays that start before it (and a playlist that ends before
    // it) are left alone. localChanges: YES edits the given nodes in place (the
    // caller sends them later), NO sends every edit to the channel at once.
    // Callable from the main thread or a background thread. True when the
    // playlist was refreshed, false when it was left alone (locked, ended).
    static bool refreshContainer(const ZUVProjectNode::Ptr &playlist, ZUVProjectClient &project,
                                 const ZUVProjectTimecode *afterTime, bool removeMissing, RefreshWarnings &warnings,
                                 bool localChanges);
    // One movie play (main thread): its attributes read again from its file.
    static void refreshItem(const ZUVProjectPlay::Ptr &play, ZUVProjectClient &project, bool localChanges,
                            bool removeMissing, RefreshWarnings &warnings, NodeList &remove,
                            const zuv::Color &mediaMissingText);
    // A placeholder whose media can be read is replaced with a play of it (main thread).
    static void refreshPlaceholder(const ZUVProjectPlay::Ptr &placeholder, const std::string &path,
                                   ZUVProjectClient &project, bool localChanges, RefreshWarnings &warnings);
    // The summary alert of a drop's refresh; nothing when there are no lines.
    static void showWarnings(const std::vector<std::string> &warnings, QWidget *window);
    // The skin's colour for clips whose media is missing.
    static zuv::Color mediaMissingTextColor();

    // ---- the sheet ----

    // Shows the sheet on the window. project: the channel's project client;
    // none takes the shared window controller's.
    RefreshPlaylistController(QWidget *modalWindow, zuv::UserDefaults &defaults,
                              ZUVProjectClient::Ptr project = nullptr);
    ~RefreshPlaylistController() override;

    void refreshAll();
    void refreshSelected();
    // Ends the sheet (refused while a refresh runs).
    void cancel();
    // The save panel, then writeWarnings.
    void saveWarnings();
    // Each line and "\n", UTF-8, replacing the file; false when it cannot be written.
    bool writeWarnings(const std::string &path) const;

    bool refreshing() const { return refreshing_; }
    const RefreshWarnings &warnings() const { return warnings_; }
    QDialog *sheet() const { return sheet_; }
    ZUVTableView *warningsTable() const { return warningsTable_; }
    ZUVCheckbox *removeClipsCheckbox() const { return removeClipsCheckbox_; }
    ZUVButton *refreshAllButton() const { return refreshAllButton_; }
    ZUVButton *refreshSelectedButton() const { return refreshSelectedButton_; }
    ZUVButton *doneButton() const { return doneButton_; }
    ZUVButton *saveWarningsButton() const { return saveWarningsButton_; }
    QProgressBar *progress() const { return progress_; }
    // The rows the table shows: the lines as they were at the last reload.
    const std::vector<std::string> &shownWarnings() const { return shown_; }

    // The buttons' actions.
    Q_INVOKABLE void refreshAllAction(QObject *) { refreshAll(); }
    Q_INVOKABLE void refreshSelectedAction(QObject *) { refreshSelected(); }
    Q_INVOKABLE void saveWarningsAction(QObject *) { saveWarnings(); }
    Q_INVOKABLE void cancelAction(QObject *) { cancel(); }

  signals:
    // The sheet ended and the controller may go.
    void finished();

  private:
    class Sheet;
    enum class Scope { All, Selected };
    void loadPanel(QWidget *modalWindow);
    void refreshInBackground(Scope scope);
    void refreshAllInBackground();
    void refreshSelectedInBackground();
    void refreshFinished();
    void panelDidEnd(int returnCode);
    ZUVProjectClient::Ptr project() const;

    zuv::UserDefaults &defaults_;
    ZUVProjectClient::Ptr project_;
    RefreshWarnings warnings_;
    std::vector<std::string> shown_;
    std::atomic<bool> refreshing_{false};
    bool removeMissing_ = false; // the check box's state when the refresh began
    std::thread thread_;
    QPointer<QDialog> sheet_;
    ZUVTableView *warningsTable_ = nullptr;
    borvel::SheetLinesModel *model_ = nullptr;
    ZUVCheckbox *removeClipsCheckbox_ = nullptr;
    ZUVButton *refreshAllButton_ = nullptr, *refreshSelectedButton_ = nullptr, *doneButton_ = nullptr,
              *saveWarningsButton_ = nullptr;
    QProgressBar *progress_ = nullptr;
};
