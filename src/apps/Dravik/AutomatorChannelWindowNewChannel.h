// The channel window's new-channel sheet: a channel created from the template with its
// kind, name, format and paths, or the channels restored from a folder of bundles.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>
#include <QStandardPaths>

#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class ZUVGK2PopUpButton;

class AutomatorChannelWindowNewChannel : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowNewChannel(AutomatorChannelWindowController &window);

    // ---- the new-channel sheet ----
    struct NewChannelPanel {
        QDialog *panel = nullptr;
        // Tags: mode 1 create, 0 restore; type 0 playout, 1 live; device the video output.
        QButtonGroup *mode = nullptr, *type = nullptr, *device = nullptr;
        QLineEdit *name = nullptr, *masterIP = nullptr, *masterPort = nullptr;
        QComboBox *format = nullptr;
        QCheckBox *localMode = nullptr;
        ZUVGK2PopUpButton *video = nullptr, *graphic = nullptr, *playlist = nullptr, *audio = nullptr,
                          *workflow = nullptr, *restore = nullptr;
    };
    const NewChannelPanel &newChannelPanel() const { return newChannel_; }
    // The folder the sheet proposes for media of a kind: the user's own folder of the kind (the desktop's
    // user folders) where it exists, else the plain name, a folder that the new channel's bundle gets.
    static std::string proposedRepository(QStandardPaths::StandardLocation location, const std::string &folderName);
    // A path pop-up's full path (its title shows only the last part; a plain name says it is in the channel).
    static void setPathOfPopup(ZUVGK2PopUpButton &popup, const std::optional<std::string> &path);
    static std::optional<std::string> pathOfPopup(const ZUVGK2PopUpButton &popup);
    // Opens the sheet: the name emptied, local mode on.
    void addChannel();
    void newChannelSelectMode();
    void updateNewChannelStatus();
    // The sheet's buttons, by their "tag" (1: OK, checked first in create mode).
    Q_INVOKABLE void newChannelDone(QObject *sender);
    void newChannelPanelDidEnd(int64_t returnCode);
    // Copies the folder's channel bundles missing here into the settings folder, then loads and starts them
    // all.
    void restoreChannelsFromPath(const std::optional<std::string> &path);
    void buildNewChannelPanel();

  private:
    AutomatorChannelWindowController &window_;
    NewChannelPanel newChannel_;
};
