/*
 * Builds the small view of an editor and passes on the event its controls describe. The widgets
 * are made once, on the first call of view(), which then runs the subclass's buildControls and
 * viewDidLoad. A click on the button asks makeEvent for an event and forwards it to the delegate.
 * The view belongs to its parent once it has one, and to the controller until then.
 */
#include "preview/gui/DeviceEventsViewController.h"

#include "preview/gui/DeviceEventsEmvarController.h"
#include "preview/gui/DeviceEventsGPIOutController.h"
#include "preview/gui/DeviceEventsVideoRouterController.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2TextField.h"

namespace {
// The title row: the device's title across the view, the add button at its right end.
constexpr int kMargin = 8, kRowHeight = 22, kButtonWidth = 60;
} // namespace

DeviceEventsViewControllerDelegate::~DeviceEventsViewControllerDelegate() = default;

DeviceEventsViewController::DeviceEventsViewController(QSize viewSize) : viewSize_(viewSize) {}

// A virtual call from here reaches only this class's cleanUp, as the derived part is already gone.
// view_ is null if a parent has deleted the view.
DeviceEventsViewController::~DeviceEventsViewController() {
    cleanUp();
    if (view_ && !view_->parent()) delete view_.data();
}

std::unique_ptr<DeviceEventsViewController> DeviceEventsViewController::editorForProtocol(int32_t protocol) {
    switch (protocol) {
    case ZUVEventDeviceSetting::kProtocolUsbGpioOut:
    case ZUVEventDeviceSetting::kProtocolGpioNetOut: return std::make_unique<DeviceEventsGPIOutController>();
    case ZUVEventDeviceSetting::kProtocolEmvar: return std::make_unique<DeviceEventsEmvarController>();
    default:
        // Values from 0 to kProtocolLast without a case above share the router editor; negative or
        // higher ones give null, which the caller must handle.
        if (protocol >= 0 && protocol <= ZUVEventDeviceSetting::kProtocolLast)
            return std::make_unique<DeviceEventsVideoRouterController>();
        return nullptr;
    }
}

QWidget *DeviceEventsViewController::view() {
    if (view_) return view_;
    auto *view = new QWidget;
    view->setFixedSize(viewSize_);
    // Set before the controls are built, so that a call to view() from buildControls or
    // viewDidLoad returns this widget instead of building another.
    view_ = view;
    deviceTitle_ = label(*view, QString(), kMargin, kMargin, viewSize_.width() - 3 * kMargin - kButtonWidth);
    createButton_ = new ZUVGK2Button(view);
    createButton_->setText("Add");
    // In a view 400 wide the title runs from 8 to 324 and the button from 332 to 392, at the
    // bottom edge.
    place(*createButton_, viewSize_.width() - kMargin - kButtonWidth, viewSize_.height() - kMargin - kRowHeight,
          kButtonWidth, kRowHeight);
    connect(createButton_, &QPushButton::clicked, this, [this] { addEvent(); });
    buildControls(*view);
    viewDidLoad();
    return view_;
}

void DeviceEventsViewController::setTitleLabel(const QString &title) {
    view();
    deviceTitle_->setText(title);
}

void DeviceEventsViewController::setSetting(ZUVEventDeviceSetting::Ptr setting) { setting_ = std::move(setting); }

void DeviceEventsViewController::cleanUp() { setting_.reset(); }

void DeviceEventsViewController::addEvent() {
    ZUVEventDevice::Ptr event = makeEvent();
    if (event && delegate_) delegate_->viewControllerAddEvent(this, std::move(event));
}

void DeviceEventsViewController::place(QWidget &control, int x, int y, int width, int height) {
    control.setGeometry(x, y, width, height);
}

ZUVGK2TextField *DeviceEventsViewController::label(QWidget &view, const QString &text, int x, int y, int width) {
    auto *field = new ZUVGK2TextField(&view);
    field->setText(text);
    field->setReadOnly(true);
    field->setZuvDrawsBackground(false);
    field->setFocusPolicy(Qt::NoFocus);
    place(*field, x, y, width, kRowHeight);
    return field;
}
