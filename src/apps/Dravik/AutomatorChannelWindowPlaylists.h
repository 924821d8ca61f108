// The channel window's day-playlist sheets (import and export), the saving of the
// selected channel, and the debug menu's schedule query and actions.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "platform/base/ZUVXMLDocument.h"

#include <QObject>

#include <string>

class QCheckBox;
class QDialog;
class QLineEdit;
class ZUVGK2DatePicker;

class AutomatorChannelWindowPlaylists : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowPlaylists(AutomatorChannelWindowController &window);

    // ---- day playlists, the schedule query and the debug actions ----
    ZUVGK2DatePicker &importPlaylistDate() const { return *importPlaylistDate_; }
    ZUVGK2DatePicker &importPlaylistEndDate() const { return *importPlaylistEndDate_; }
    ZUVGK2DatePicker &exportPlaylistDate() const { return *exportPlaylistDate_; }
    QCheckBox &savePlaylistAsPlainTextButton() const { return *savePlaylistAsPlainTextButton_; }
    QDialog &importPlaylistPanel() const { return *importPlaylistPanel_; }
    QDialog &exportPlaylistPanel() const { return *exportPlaylistPanel_; }
    QDialog &scheduleQueryPanel() const { return *scheduleQueryPanel_; }
    QLineEdit &scheduleQueryFrom() const { return *scheduleQueryFrom_; }
    QLineEdit &scheduleQueryTo() const { return *scheduleQueryTo_; }
    // The playlists control: segment 0 import, 1 export.
    Q_INVOKABLE void importExportPlaylist(QObject *sender);
    void importPlaylist();
    // The import of a chosen file: checked, then the sheet of days opens.
    void importPlaylistFromFile(const std::string &path);
    void importPlaylistSheetDidEnd(int returnCode);
    void exportPlaylistSheetDidEnd(int returnCode);
    void debugSaveScheduleQuery();
    void scheduleQuerySheetDidEnd(int returnCode);
    void debugExecuteRequest();
    void debugReplayHistory(int tag);
    void buildPlaylistPanels();

  private:
    AutomatorChannelWindowController &window_;
    QDialog *importPlaylistPanel_ = nullptr, *exportPlaylistPanel_ = nullptr, *scheduleQueryPanel_ = nullptr;
    ZUVGK2DatePicker *importPlaylistDate_ = nullptr, *importPlaylistEndDate_ = nullptr,
                     *exportPlaylistDate_ = nullptr;
    QCheckBox *savePlaylistAsPlainTextButton_ = nullptr;
    QLineEdit *scheduleQueryFrom_ = nullptr, *scheduleQueryTo_ = nullptr;
    zuv::XMLNodePtr importDocument_;
};
