// The channel window's Advanced tab: the selected channel's general settings (folders,
// gap material, custom script, redundancy, schedule checks, look-ahead, time model and
// engine resynchronisation), the engine restarts and the master timecode offset; the
// channel and track rows' own settings; and the import of an older engine's preferences.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class ZUVGK2PopUpButton;
class ZUVGK2TimecodeField;

class AutomatorChannelWindowGeneral : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowGeneral(AutomatorChannelWindowController &window);

    // ---- the general settings: engine restarts and the master timecode offset ----
    QCheckBox &restartDriftEnable() const { return *restartDriftEnable_; }
    QLineEdit &restartDriftField() const { return *restartDriftField_; }
    QCheckBox &restartReconnectEnable() const { return *restartReconnectEnable_; }
    QLineEdit &restartReconnectField() const { return *restartReconnectField_; }
    QCheckBox &masterTimecodeOffsetEnable() const { return *masterTimecodeOffsetEnable_; }
    ZUVGK2TimecodeField &masterTimecodeOffsetField() const { return *masterTimecodeOffsetField_; }
    // Items tagged 0 (+) and 1 (-).
    QComboBox &masterTimecodeOffsetPopup() const { return *masterTimecodeOffsetPopup_; }
    // The restart check boxes turn a value on (a default when it is 0) or off; the fields set it. Not saved
    // here.
    Q_INVOKABLE void restartChanged(QObject *sender);
    void updateRestartStatus();
    // The offset field at the current frame rate, showing the offset's absolute value.
    void setMasterTimecodeOffset();
    Q_INVOKABLE void masterTimecodeOffsetChanged(QObject *sender);
    // The offset controls from the selected channel, and enabled with one selected while unlocked.
    void showMasterTimecodeOffset();
    void enableMasterTimecodeOffset(bool withChannel);

    // ---- the general settings of the selected channel ----
    // Optional paths: a check box saying whether the setting is used, and a
    // path pop-up (enabled while unlocked and its box is on) choosing it.
    struct GeneralSettings {
        QCheckBox *watchFolder = nullptr, *watchFolderBackup = nullptr, *backup = nullptr,
                  *gapPlaylist = nullptr, *gapMovie = nullptr, *customScript = nullptr, *redundancy = nullptr,
                  *checkDurations = nullptr, *resync = nullptr;
        // The watch folder's pop-up has the tag 0, the archive's 1.
        ZUVGK2PopUpButton *watchFolderPath = nullptr, *watchFolderBackupPath = nullptr, *backupPath = nullptr,
                          *gapPlaylistPath = nullptr, *customScriptPath = nullptr;
        QLabel *gapMovieLabel = nullptr;
        // Items tagged with the values the channel stores.
        QComboBox *redundancyMode = nullptr, *lookAhead = nullptr, *timeModel = nullptr,
                  *resyncMaximum = nullptr;
    };
    const GeneralSettings &generalSettings() const { return general_; }
    // The selected channel's general settings shown, enabled by the lock.
    void updateGeneralSettings();
    Q_INVOKABLE void watchFolderSelect(QObject *sender);
    Q_INVOKABLE void channelBackupSelect(QObject *sender);
    Q_INVOKABLE void defaultGapPlaylistSelect(QObject *sender);
    Q_INVOKABLE void customScriptSelect(QObject *sender);
    // The gap movie's check box: on asks for a movie file, off removes it. Written with the next save.
    void defaultGapMovieSelect();
    void redundancyEnable();
    void redundancySelect();
    void channelCheckPlaylistDuration();
    void changeScheduleLookahead();
    void changeChannelTimeModel();
    Q_INVOKABLE void resyncEngineChanged(QObject *sender);
    void updateChannelAdvancedStatus();
    // The channel table's editable cells, by the row of the sender (a cell view or a control in one).
    void channelSetName(QWidget *sender, const QString &text);
    void changeTcpPort(QWidget *sender, const QString &text);
    void changeChannelType(QComboBox *sender);
    // The tracks table's: a track's name (not saved here), its auto-hide colour (saved).
    void trackSetName(QWidget *sender, const QString &text);
    void setTrackAutoHideColor(QComboBox *sender);
    // Segment 0 moves the selected track up, segment 1 down; the order is not saved here.
    void trackMove(int segment);
    // Asks for an older engine's preferences file and copies its settings into the selected channel.
    void channelImportLegacyPreferences();
    // The same from the file; an unreadable file or one that is no property list changes nothing.
    void importLegacyPreferencesFromFile(const std::string &path);
    QWidget *buildAdvancedSettings();

  private:
    AutomatorChannelWindowController &window_;
    QCheckBox *restartDriftEnable_ = nullptr, *restartReconnectEnable_ = nullptr,
              *masterTimecodeOffsetEnable_ = nullptr;
    QLineEdit *restartDriftField_ = nullptr, *restartReconnectField_ = nullptr;
    ZUVGK2TimecodeField *masterTimecodeOffsetField_ = nullptr;
    QComboBox *masterTimecodeOffsetPopup_ = nullptr;
    GeneralSettings general_;
    // Chooses a path with the pop-up's chooser from "~/Documents"; none when cancelled.
    std::optional<std::string> choosePath(ZUVGK2PopUpButton *popup, bool folder, const QStringList &types);
    // An optional path's check box or pop-up: the box off clears the setting (then saved); the pop-up sets
    // it to the chosen path (then saved). Answers whether the setting changed.
    bool optionalPathSelect(QObject *sender, QCheckBox *box, ZUVGK2PopUpButton *popup, bool folder,
                            const QStringList &types,
                            const std::function<void(const std::optional<std::string> &)> &set);
    QWidget *buildGeneralSettings();
};
