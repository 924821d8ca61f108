// The channel window's engine properties sheet: an engine's machine, output, graphics
// and reference, with pictures of the machine and of the output device.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

class QDialog;
class QLabel;

class AutomatorChannelWindowEngineProperties : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowEngineProperties(AutomatorChannelWindowController &window);

    // ---- the engine properties sheet ----
    struct EnginePropertiesPanel {
        QDialog *panel = nullptr;
        // The pictures; each keeps the name of the resource it shows in its "imageName" property.
        QLabel *hardwareImage = nullptr, *outputImage = nullptr;
        QLabel *hardwareModel = nullptr, *operatingSystemVersion = nullptr, *physicalMemory = nullptr,
               *processorCount = nullptr, *videoDeviceName = nullptr, *videoModeName = nullptr,
               *audioDeviceName = nullptr, *graphicsVendor = nullptr, *graphicsRenderer = nullptr,
               *graphicsVersion = nullptr, *referenceTimecodeInput = nullptr;
    };
    const EnginePropertiesPanel &enginePropertiesPanel() const { return properties_; }
    // The machine's picture by its model name, the output's by the device's and mode's names; none
    // for a model or device without one (the sheet then keeps the picture it showed).
    static std::optional<QString> hardwareImageName(const std::string &hardwareModel);
    static std::optional<QString> outputImageName(const std::string &videoDeviceName,
                                                  const std::string &videoModeName);
    void showPropertiesForEngine(const ZUVAutomator::Engine &engine);
    Q_INVOKABLE void enginePropertiesOk(QObject *sender);
    void enginePropertiesSheetDidEnd(int64_t returnCode);
    void buildEnginePropertiesPanel();

  private:
    AutomatorChannelWindowController &window_;
    EnginePropertiesPanel properties_;
};
