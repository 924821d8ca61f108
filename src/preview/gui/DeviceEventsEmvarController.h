// The ingest recorder editor: it connects to the recorder of its setting,
// which must be reserved for this channel, and offers the recorder's naming
// conventions, capture presets and destination presets; choosing one loads
// it in the recorder. A recorder that cannot be reached or that serves
// another channel leaves the editor disabled with its unavailable marks.
#pragma once

#include "preview/gui/DeviceEventsViewController.h"
#include "network/ZUVEmvarClient.h"
#include "guikit2/ZUVGK2PopUpButton.h"

#include <QLabel>

class ZUV_EXPORT DeviceEventsEmvarController : public DeviceEventsViewController {
    Q_OBJECT
  public:
    DeviceEventsEmvarController();

    // Only into an empty pop-up: the titles, the first selected through selectPreset.
    void setPresets(const std::vector<std::string> &titles, ZUVGK2PopUpButton *popUp);
    // Naming pop-up: loads the convention of the selected title and keeps it;
    // capture or destination pop-up: loads that preset in the recorder.
    void selectPreset(ZUVGK2PopUpButton *popUp);
    // Disconnects the client and drops the convention.
    void cleanUp() override;

    ZUVGK2PopUpButton *namingPopUp() const { return namingPopUp_; }
    ZUVGK2PopUpButton *capturePopUp() const { return capturePopUp_; }
    ZUVGK2PopUpButton *destinationPopUp() const { return destinationPopUp_; }
    ZUVGK2PopUpButton *typePopUp() const { return typePopUp_; }
    QLabel *unavailableLabel() const { return unavailableLabel_; }
    QLabel *unavailableIcon() const { return unavailableIcon_; }
    const ZUVEmvarClient::Ptr &client() const { return client_; }
    const ZUVNamingConvention::Ptr &namingConvention() const { return namingConvention_; }

  protected:
    void buildControls(QWidget &view) override;
    // Connects to the recorder.
    void viewDidLoad() override;
    ZUVEventDevice::Ptr makeEvent() override;

  private:
    void statusArrived(int status);
    // Runs on the main thread while the editor lives.
    void onMain(std::function<void(DeviceEventsEmvarController &)> work);

    QPointer<ZUVGK2PopUpButton> namingPopUp_, capturePopUp_, destinationPopUp_, typePopUp_;
    QPointer<QLabel> unavailableLabel_, unavailableIcon_;
    ZUVEmvarClient::Ptr client_;
    ZUVNamingConvention::Ptr namingConvention_;
    bool locked_ = false; // the recorder is reserved for this channel
};
