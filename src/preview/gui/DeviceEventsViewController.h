// The device editors of the device-events window: one small view per device
// of the channel, with the device's title, the controls of its kind of event
// and an add button that hands the event it makes to the window. The views
// are built in code; each editor has a fixed size, which the window stacks.
#pragma once

#include "preview/deviceevents/ZUVEventDevice.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2TextField.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class DeviceEventsViewController;

// The window: told of each event an editor makes.
class ZUV_EXPORT DeviceEventsViewControllerDelegate {
  public:
    virtual ~DeviceEventsViewControllerDelegate();
    virtual void viewControllerAddEvent(DeviceEventsViewController *controller, ZUVEventDevice::Ptr event) = 0;
};

class ZUV_EXPORT DeviceEventsViewController : public QObject {
    Q_OBJECT
  public:
    // Runs cleanUp.
    ~DeviceEventsViewController() override;

    // The editor of the setting's protocol (routers, GPI outputs, the ingest
    // recorder), or none for protocols above 11.
    static std::unique_ptr<DeviceEventsViewController> editorForProtocol(int32_t protocol);

    // Builds the view once and calls viewDidLoad; a view that never got a
    // parent goes with the controller.
    QWidget *view();
    bool isViewLoaded() const { return view_ != nullptr; }

    void setTitleLabel(const QString &title);
    const ZUVEventDeviceSetting::Ptr &setting() const { return setting_; }
    virtual void setSetting(ZUVEventDeviceSetting::Ptr setting);
    DeviceEventsViewControllerDelegate *delegate() const { return delegate_; }
    void setDelegate(DeviceEventsViewControllerDelegate *delegate) { delegate_ = delegate; }
    // Releases the setting.
    virtual void cleanUp();

    // The add button: the event of the controls, passed to the delegate.
    Q_INVOKABLE void addEvent();

    ZUVGK2TextField *deviceTitle() const { return deviceTitle_; }
    ZUVGK2Button *createButton() const { return createButton_; }

  protected:
    explicit DeviceEventsViewController(QSize viewSize);
    // The controls of the kind, placed on the view below the title row.
    virtual void buildControls(QWidget &view) = 0;
    virtual void viewDidLoad() {}
    // The event of the controls, or none.
    virtual ZUVEventDevice::Ptr makeEvent() = 0;
    // Places a control on the view: x and y from the view's top left.
    static void place(QWidget &control, int x, int y, int width, int height);
    static ZUVGK2TextField *label(QWidget &view, const QString &text, int x, int y, int width);

  private:
    QSize viewSize_;
    QPointer<QWidget> view_;
    QPointer<ZUVGK2TextField> deviceTitle_;
    QPointer<ZUVGK2Button> createButton_;
    ZUVEventDeviceSetting::Ptr setting_;
    DeviceEventsViewControllerDelegate *delegate_ = nullptr;
};
