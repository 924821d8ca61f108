// Astrel's preferences sheet: the common settings, then the operator
// client's own: the live preview side, the VDCP serial link, GPI input
// through the USB GPI box or an eBox, the workbench double-click action, the
// next actions of new plays, the hold times and the keyboard mapping for
// video only.
#pragma once

#include "shell/CommonPreferencesController.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ZUVTextField;
class ZUVTextLabel;

class ManagerPreferencesController : public CommonPreferencesController {
    Q_OBJECT
  public:
    // The machine's serial ports by name with their device paths.
    using SerialPortLister = std::function<std::vector<std::pair<std::string, std::string>>()>;

    // Builds the sheet; the serial ports come from the lister when the sheet opens.
    explicit ManagerPreferencesController(QWidget *parentWindow, SerialPortLister lister = {});

    void awakeFromNib() override;
    bool saveToDefaults(zuv::UserDefaults &defaults) override;

    Q_INVOKABLE void enableGPIInClicked(QObject *sender);
    Q_INVOKABLE void gpiInUsbGpioClicked(QObject *sender);
    Q_INVOKABLE void gpiInEBoxClicked(QObject *sender);
    Q_INVOKABLE void enableVDCPClicked(QObject *sender = nullptr);
    void updateGPIInterface();

    const std::map<std::string, std::string> &serialPorts() const { return serialPorts_; }

    ZUVCheckbox *liveLeftCheckbox = nullptr;
    ZUVCheckbox *enableVDCP = nullptr;
    ZUVPopUpButton *vdcpSerialPort = nullptr;
    ZUVPopUpButton *vdcpBaudRate = nullptr;
    ZUVPopUpButton *vdcpDataBits = nullptr;
    ZUVPopUpButton *vdcpParity = nullptr;
    ZUVPopUpButton *vdcpStopBits = nullptr;
    ZUVCheckbox *enableGPIIn = nullptr;
    ZUVTextField *gpiInPlay = nullptr;
    ZUVCheckbox *gpiInUsbGpio = nullptr;
    ZUVCheckbox *gpiInEBox = nullptr;
    ZUVTextField *gpiInEBoxIPAddress = nullptr;
    ZUVTextField *gpiInEBoxPort = nullptr;
    ZUVPopUpButton *workbenchDoubleClickAction = nullptr;
    ZUVPopUpButton *defaultMovieNextAction = nullptr;
    ZUVPopUpButton *defaultGraphicNextAction = nullptr;
    ZUVTimecodeField *holdCueTimecode = nullptr;
    ZUVTimecodeField *holdPlayTimecode = nullptr;
    ZUVCheckbox *videoOnlyKeyboardMapping = nullptr;

  private:
    ZUVTextField *addTextField(int x, int y, int width);
    // The caption the sheet's makers gave a control, or none.
    ZUVTextLabel *captionOf(const QWidget *control) const;
    // Places every row of the sheet (the common part's too) so that no
    // caption is cut or wrapped and no control covers another, and sizes the
    // sheet to hold them.
    void layOutSheet();
    std::vector<ZUVPopUpButton *> vdcpGroup() const;

    SerialPortLister lister_;
    std::map<std::string, std::string> serialPorts_;
};
