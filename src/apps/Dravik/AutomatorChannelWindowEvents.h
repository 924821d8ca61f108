// The channel window's Events tab and its sheet: the selected channel's event devices,
// its as-run log, the emergency alerts (with their settings sheet) and the newsroom gateway.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Holds the widgets and state of the Events tab in three structs, one each for the event devices,
// the alert sheet and the gateway. The build methods return the pages, the pressed and changed
// methods take user actions, and the update methods bring the page back in line with the data.
// Callers outside read the widgets through const accessors. Everything hangs on one channel
// window, passed in at construction.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QWidget;
class AutomatorTable;

class AutomatorChannelWindowEvents : public QObject {
    Q_OBJECT
  public:
    // Keeps a reference to the window rather than a copy, so the window has to outlive this
    // object.
    explicit AutomatorChannelWindowEvents(AutomatorChannelWindowController &window);

    // ---- event devices, the as-run log, emergency alerts and the newsroom gateway ----
    struct EventSettings {
        AutomatorTable *table = nullptr;
        QListWidget *asRunFields = nullptr;
        // Items tagged with the protocol numbers and the serial values stored.
        QComboBox *protocol = nullptr, *serialPort = nullptr, *baudRate = nullptr, *dataBits = nullptr,
                  *parity = nullptr, *stopBits = nullptr, *asRunFormat = nullptr;
        // Tags 0 serial, 1 network.
        QButtonGroup *transport = nullptr;
        // Both are text fields, so the port needs converting before it can serve as a number.
        QLineEdit *address = nullptr, *port = nullptr;
        QPushButton *add = nullptr, *easConfigure = nullptr, *easSimulate = nullptr;
        QSpinBox *asRunNewFileHour = nullptr;
        QLabel *asRunNewFileHourLabel = nullptr;
        QCheckBox *asRunFileOnStart = nullptr, *easEnable = nullptr;
    };
    struct EASPanel {
        QDialog *panel = nullptr;
        QComboBox *fxLayer = nullptr, *audioLayer = nullptr;
        // Unlike the port fields of MOSSettings, which are line edits, these are spin boxes and
        // deliver integers directly.
        QSpinBox *messagePort = nullptr, *dataPort = nullptr;
        QCheckBox *verboseLogging = nullptr, *saveAlerts = nullptr;
        QLineEdit *dataPath = nullptr, *templateName = nullptr;
        QDoubleSpinBox *masterVolume = nullptr;
    };
    struct MOSSettings {
        QLineEdit *mosID = nullptr, *mosIP = nullptr, *mosUpperPort = nullptr, *mosLowerPort = nullptr,
                  *mosPort = nullptr, *ncsID = nullptr, *ncsHost = nullptr, *ncsBuddyServerHost = nullptr,
                  *ncsUpperPort = nullptr, *ncsLowerPort = nullptr, *videoNameTemplate = nullptr,
                  *cgNameTemplate = nullptr;
        QCheckBox *autoStart = nullptr, *verboseLogging = nullptr, *internalServer = nullptr;
        QPushButton *startStop = nullptr, *reset = nullptr;
        QLabel *status = nullptr;
        // The vector is a fresh copy of raw pointers and passes on no ownership of the fields.
        std::vector<QLineEdit *> textFields() const;
    };
    // Const protects only the pointers; a caller can still alter the widgets behind them. Each
    // pointer starts as null.
    const EventSettings &eventSettings() const { return events_; }
    const EASPanel &easPanel() const { return eas_; }
    const MOSSettings &mosSettings() const { return mos_; }
    // The serial port entries by title: the machine's ports, then the sixteen of serial device servers.
    static std::vector<std::pair<QString, std::string>>
    eventSerialPortList(const std::vector<std::pair<std::string, std::string>> &machinePorts);
    // Hands out the member itself, so references to its entries end when the list is refilled.
    const std::vector<std::pair<QString, std::string>> &serialPorts() const { return serialPorts_; }
    int eventCommunicationType() const { return eventCommunicationType_; }
    void eventCommunicationTypePressed(int tag);
    void eventProtocolChanged();
    void updateEventPanelWithProtocol(int protocol);
    void eventAdd();
    void updateChannelAsRunLogStatus();
    // The format pop-up or the file-on-start check box.
    void asRunLogButtonPressed(QObject *sender);
    void asRunLogNewFileHourStepperChangedValue();
    void enableEAS();
    void configureEAS();
    void easSheetDidEnd(int returnCode);
    void simulateEAS();
    void updateEASStatus();
    void saveMOSSettings();
    void mosStartStop();
    void updateMOSStatus();
    QWidget *buildEventSettings();
    QWidget *buildMOSSettings();
    void updateEventSettings();
    void reloadEventTable();

  private:
    AutomatorChannelWindowController &window_;
    void buildEASPanel();
    void asRunLogFieldChanged(QListWidgetItem *item);
    // The callback receives the node by non-const reference and edits it in place; it returns
    // nothing, so it has no way to report failure.
    void changeAsRunLog(const std::function<void(zuv::XMLNode &)> &change);
    void showMOSSettings();
    EventSettings events_;
    EASPanel eas_;
    MOSSettings mos_;
    std::vector<std::pair<QString, std::string>> serialPorts_;
    // Starts at 0, the tag that transport gives to serial.
    int eventCommunicationType_ = 0;
};
