// DeviceEventsWindowController: the operator's editor of device-event
// presets, a sheet over the main window. It asks the channel for the devices
// configured for it ("requestEvents"; the project client posts the reply as
// a channel event), stacks one editor per device, collects the events the
// editors add in a table and saves them under a name in the program's events
// folder as one preset, through the context all its events share.
#pragma once

#include "preview/gui/DeviceEventsViewController.h"
#include "preview/deviceevents/ZUVEventDeviceContext.h"
#include "guikit2/ZUVGK2TableView.h"
#include "model/ZUVProjectEvent.h"
#include "platform/gui/ZUVTableDataSource.h"

#include <QDialog>
#include <QFrame>
#include <QObject>
#include <QPointer>

class ZUVProjectClient;

class ZUV_EXPORT DeviceEventsWindowController : public QObject,
                                               public DeviceEventsViewControllerDelegate,
                                               public zuv::gui::TableDataSource {
    Q_OBJECT
  public:
    // Builds the window, listens to channel events, asks the channel for its
    // devices through the project client's connection and shows the window as
    // a sheet of the parent. The controller lives until the sheet ends.
    static QPointer<DeviceEventsWindowController> initWithModalWindow(QWidget *parent, ZUVProjectClient &project);
    ~DeviceEventsWindowController() override;

    // Only the reply to "requestEvents" (event 36) is used.
    void zuvProjectEventOccured(const ZUVProjectEvent &event);
    // False for no settings, else true once the editors stand.
    bool loadDeviceSettings(const std::vector<ZUVEventDeviceSetting::Ptr> &settings);
    // A separator line at the height; the height after it.
    int addSeparatorWithParentRect(const QRect &area, int deviceHeight);

    // The table of events.
    int numberOfRows() const override;
    QVariant objectValue(const zuv::gui::TableColumn &column, int row) const override;
    void deleteItemsInTableView(ZUVGK2TableView *table);

    void viewControllerAddEvent(DeviceEventsViewController *controller, ZUVEventDevice::Ptr event) override;

    // Ends the sheet with return code 0.
    Q_INVOKABLE void cancel();
    // Saves the collected events as a preset named by the name field.
    Q_INVOKABLE void createPreset();
    void createPresetWithContext(ZUVEventDeviceContext &context, const std::string &path);

    QDialog *window() const { return window_; }
    QWidget *deviceView() const { return deviceView_; }
    ZUVGK2TableView *deviceEventsTable() const { return deviceEventsTable_; }
    ZUVGK2TextField *presetName() const { return presetName_; }
    ZUVGK2Button *createPresetButton() const { return createPresetButton_; }
    const std::vector<std::unique_ptr<DeviceEventsViewController>> &deviceViews() const { return deviceViews_; }
    const std::vector<ZUVEventDevice::Ptr> &deviceEvents() const { return deviceEvents_; }

  private:
    DeviceEventsWindowController(QWidget *parent, ZUVProjectClient &project);
    void buildWindow(QWidget *parent);
    void layoutBelowDevices(int deviceHeight);
    void reloadTable();
    // The kit's alert as a sheet on the window; the handler hears the button's code.
    void showAlert(const QString &message, const QString &defaultButton, const QString &alternateButton,
                   const QString &informativeText, const std::string &showAgainKey, uint64_t iconType,
                   std::function<void(int64_t)> handler = {});
    void showSaveError(const std::string &error);
    void endSheet(int returnCode);

    std::shared_ptr<ZUVProjectEventObserver> observer_;
    ZUVProjectClient &project_;
    QPointer<QDialog> window_;
    QPointer<QWidget> deviceView_, lowerPart_;
    QPointer<ZUVGK2TableView> deviceEventsTable_;
    zuv::gui::TableDataSourceModel *model_ = nullptr;
    QPointer<ZUVGK2TextField> presetName_;
    QPointer<ZUVGK2Button> createPresetButton_, cancelButton_;
    std::vector<std::unique_ptr<DeviceEventsViewController>> deviceViews_;
    std::vector<ZUVEventDevice::Ptr> deviceEvents_;
    std::vector<QPointer<QFrame>> separators_;
    bool ended_ = false;
};
