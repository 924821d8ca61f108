// The GPI-out editor: the output number as the operator counts it and the
// kind of trigger.
#pragma once

#include "preview/gui/DeviceEventsViewController.h"
#include "guikit2/ZUVGK2PopUpButton.h"

class ZUV_EXPORT DeviceEventsGPIOutController : public DeviceEventsViewController {
    Q_OBJECT
  public:
    DeviceEventsGPIOutController();

    ZUVGK2TextField *indexField() const { return indexField_; }
    ZUVGK2PopUpButton *typePopup() const { return typePopup_; }

  protected:
    void buildControls(QWidget &view) override;
    // Fills the trigger types.
    void viewDidLoad() override;
    ZUVEventDevice::Ptr makeEvent() override;

  private:
    QPointer<ZUVGK2TextField> indexField_;
    QPointer<ZUVGK2PopUpButton> typePopup_;
};
