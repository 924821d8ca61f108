// EnginePreferencesGUI: the controls of the engine's own preferences (the
// control port, the reference timecode source, MIDI timecode output and the
// as-run log folder) behind the administrator lock. The reference list holds
// the simulated and real output cards whose names hold "AJA" and the audio
// devices with inputs; the MIDI devices come from the "MIDI" plug-in, asked on
// a thread of its own. synchronize writes the defaults keys the engine reads
// when it is next created.
#pragma once

#include "apps/Cendro/ZUVPathCell.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {
class UserDefaults;
}

// An entry of the reference list: 0 none, 1 LTC from an audio input, 2 LTC from an AJA card.
struct EnginePreferencesGUITimecodeDevice {
    int32_t timecodeType = 0;
    int32_t audioDeviceIndex = 0;
    std::string title;
};

class EnginePreferencesGUI : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDefaultPort = 5509;

    explicit EnginePreferencesGUI(zuv::UserDefaults &defaults, QWidget *parent = nullptr);
    ~EnginePreferencesGUI() override;

    // What the lock, the reference list and the MIDI query ask (replaceable in tests).
    std::function<bool()> authorize;
    std::function<std::vector<std::string>()> outputCards;
    std::function<std::vector<std::string>()> audioInputs;
    // Runs on the query's own thread.
    std::function<std::vector<std::string>()> midiDevices;
    // The "MIDI" plug-in's devices ('gdvc', then 'gdvn' for each); none without the plug-in.
    static std::vector<std::string> midiDevicesOfPlugIn();

    // Fills the lists and the controls from the defaults and starts the MIDI query.
    void commonInitialize();
    void synchronize();
    // Waits until the MIDI query has finished and its devices are shown.
    void willClose();
    void setAuthorized(bool authorized);
    bool authorized() const { return authorized_; }
    void authorizationViewDidAuthorize() { setAuthorized(true); }
    void authorizationViewDidDeauthorize() { setAuthorized(false); }
    void broadcastMIDIModeChanged();
    void showRestartWarning();

    bool requiresRestart() const { return requiresRestart_; }
    void setRequiresRestart(bool flag) { requiresRestart_ = flag; }
    bool needsRestart() const { return needsRestart_; }
    const std::string &appName() const { return appName_; }
    void setAppName(const std::string &name) { appName_ = name; }

    QPushButton *lockButton() const { return lockButton_; }
    QLineEdit *tcpPort() const { return tcpPort_; }
    QComboBox *broadcastMIDIButton() const { return broadcastMIDIButton_; }
    QComboBox *broadcastMIDIDevice() const { return broadcastMIDIDevice_; }
    QComboBox *referenceTimecodeButton() const { return referenceTimecodeButton_; }
    ZUVPathControl *runLogPathControl() const { return runLogPathControl_; }
    QLabel *restartWarningLabel() const { return restartWarningLabel_; }
    const std::vector<EnginePreferencesGUITimecodeDevice> &timecodeDevices() const { return timecodeDevices_; }

  private:
    void showMIDIDevices(const std::vector<std::string> &devices);

    zuv::UserDefaults &userDefaults_;
    QPushButton *lockButton_ = nullptr;
    QLineEdit *tcpPort_ = nullptr;
    QComboBox *broadcastMIDIButton_ = nullptr, *broadcastMIDIDevice_ = nullptr, *referenceTimecodeButton_ = nullptr;
    QLabel *restartWarningImage_ = nullptr, *restartWarningLabel_ = nullptr;
    ZUVPathControl *runLogPathControl_ = nullptr;
    std::vector<EnginePreferencesGUITimecodeDevice> timecodeDevices_;
    bool authorized_ = false, updatingControl_ = false, requiresRestart_ = false, needsRestart_ = false;
    std::string appName_;
    std::atomic<bool> checkingMidi_{false};
    std::thread midiQuery_;
};
