// The router editor: input and output numbers as the operator counts them
// and, for a switcher, a transition in place of a cut; a switcher's output
// is its program, which the editor shows and does not let change.
#pragma once

#include "preview/gui/DeviceEventsViewController.h"

class ZUV_EXPORT DeviceEventsVideoRouterController : public DeviceEventsViewController {
    Q_OBJECT
  public:
    DeviceEventsVideoRouterController();
    void setSetting(ZUVEventDeviceSetting::Ptr setting) override;

    ZUVGK2TextField *inputField() const { return inputField_; }
    ZUVGK2TextField *outputField() const { return outputField_; }
    ZUVGK2Button *autoTransitionCheckbox() const { return autoTransitionCheckbox_; }

  protected:
    void buildControls(QWidget &view) override;
    void viewDidLoad() override;
    ZUVEventDevice::Ptr makeEvent() override;

  private:
    // The switcher's fixed output, or the transition check box hidden.
    void applySetting();

    QPointer<ZUVGK2TextField> inputField_, outputField_;
    QPointer<ZUVGK2Button> autoTransitionCheckbox_;
};
