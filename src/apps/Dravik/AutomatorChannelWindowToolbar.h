// The channel window's toolbar commands: a new channel, an offline copy of the selected
// one, the new-layer pop-up and the playlists control.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>

class QComboBox;
class QToolBar;
class ZUVGK2SegmentedControl;

class AutomatorChannelWindowToolbar : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowToolbar(AutomatorChannelWindowController &window);

    // ---- the toolbar's channel and layer commands ----
    ZUVGK2SegmentedControl &toolbarChannels() const { return *toolbarChannels_; }
    QComboBox &channelNewLayer() const { return *channelNewLayer_; }
    ZUVGK2SegmentedControl &toolbarPlaylists() const { return *toolbarPlaylists_; }
    // The offline copy "<name> (offline)" beside the selected channel, started and added; none on failure.
    ZUVAutomator::Channel addOfflineCopyOfSelectedChannel();
    void updateTrackStatus();
    void buildToolbarCommands(QToolBar &toolbar);
    // The channels control and the new-layer pop-up; false for another sender.
    bool onToolbarCommand(QObject *sender);

  private:
    AutomatorChannelWindowController &window_;
    ZUVGK2SegmentedControl *toolbarChannels_ = nullptr, *toolbarPlaylists_ = nullptr;
    QComboBox *channelNewLayer_ = nullptr;
};
