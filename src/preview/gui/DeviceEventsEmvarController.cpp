/*
 * Lets the operator pick a recorder's presets and turns the choice into an event. Once the view is
 * loaded, a client connects with the address in the setting; a locked status leads to three list
 * requests, and each list fills its pop-up and loads its first entry. Client replies that change
 * the editor pass through onMain, so they run later from its event loop. A null client_ means
 * there is no connection, either for want of a setting or after cleanUp, and the methods that need
 * one return early.
 */
#include "preview/gui/DeviceEventsEmvarController.h"

#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGUIKit2.h"
#include "network/ZUVNetworkStream.h"
#include "model/ZUVProjectPlay.h"

#include <QLabel>
#include <QStyle>

namespace {

// The preset id under which the recorder loads a chosen preset.
constexpr uint32_t kPresetID = 1;

QString title(const ZUVGK2PopUpButton &popUp) { return popUp.titleOfSelectedItem(); }

} // namespace

DeviceEventsEmvarController::DeviceEventsEmvarController() : DeviceEventsViewController(QSize(440, 128)) {}

void DeviceEventsEmvarController::buildControls(QWidget &view) {
    const auto row = [&](const QString &name, int y) {
        label(view, name, 8, y, 90);
        // The view owns the pop-up as its Qt parent; the QPointer members turn null when it is
        // destroyed.
        auto *popUp = new ZUVGK2PopUpButton(&view);
        place(*popUp, 100, y, 200, 22);
        return popUp;
    };
    namingPopUp_ = row("Naming", 34);
    capturePopUp_ = row("Capture", 58);
    destinationPopUp_ = row("Destination", 82);
    typePopUp_ = new ZUVGK2PopUpButton(&view);
    place(*typePopUp_, 310, 34, 122, 22);
    unavailableIcon_ = new QLabel(&view);
    unavailableIcon_->setPixmap(view.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    place(*unavailableIcon_, 310, 62, 16, 16);
    unavailableLabel_ = new QLabel("Recorder unavailable", &view);
    unavailableLabel_->setStyleSheet(QString("color: %1").arg(zuvGK2Color_controlDisabledText.name()));
    place(*unavailableLabel_, 330, 58, 108, 22);
    unavailableIcon_->hide();
    unavailableLabel_->hide();
    // The type pop-up is left out because its choice loads nothing in the recorder; makeEvent
    // reads it when needed.
    for (ZUVGK2PopUpButton *popUp : {namingPopUp_.data(), capturePopUp_.data(), destinationPopUp_.data()})
        connect(popUp, &zuv::gui::PopUpButton::selectionChanged, this, [this, popUp] { selectPreset(popUp); });
}

void DeviceEventsEmvarController::viewDidLoad() {
    QStringList types;
    for (const std::string &name : ZUVProjectPlay::emvarTypeNames()) types << QString::fromStdString(name);
    typePopUp_->addItemsWithTitles(types);
    // The types are filled in before this check, as they don't depend on a recorder.
    if (!setting()) return;
    client_ = ZUVEmvarClient::clientWithName(ZUVNetworkStream::appID().value_or(""), setting()->ethernetIPAddress(),
                                             uint16_t(setting()->ethernetIPPort()));
    client_->connect([self = QPointer(this)](int status) {
        if (self) self->onMain([status](DeviceEventsEmvarController &editor) { editor.statusArrived(status); });
    });
}

void DeviceEventsEmvarController::onMain(std::function<void(DeviceEventsEmvarController &)> work) {
    // Queued even when called on the editor's own thread, so the work doesn't run inside the
    // client's callback. Qt discards the call if the editor is destroyed first.
    QMetaObject::invokeMethod(this, [this, work = std::move(work)] { work(*this); }, Qt::QueuedConnection);
}

void DeviceEventsEmvarController::statusArrived(int status) {
    // A status queued before cleanUp can arrive after it, when the client is already gone.
    if (!client_) return;
    if (status == ZUVEmvarClient::kStatusLocked) {
        locked_ = true;
        // Takes a pointer to the member, not the pop-up itself, so the pop-up is looked up when
        // the titles arrive and is null if it was destroyed meanwhile.
        const auto applyTo = [self = QPointer(this)](QPointer<ZUVGK2PopUpButton> DeviceEventsEmvarController::*popUp) {
            return [self, popUp](const std::vector<std::string> &titles) {
                if (self)
                    self->onMain([titles, popUp](DeviceEventsEmvarController &editor) {
                        editor.setPresets(titles, editor.*popUp);
                    });
            };
        };
        client_->requestNamingConventions(applyTo(&DeviceEventsEmvarController::namingPopUp_));
        client_->requestCapturePresets(applyTo(&DeviceEventsEmvarController::capturePopUp_));
        client_->requestDestinationPresets(applyTo(&DeviceEventsEmvarController::destinationPopUp_));
        return;
    }
    // Occupied by another channel, or not reachable.
    unavailableLabel_->show();
    unavailableIcon_->show();
    const std::initializer_list<QWidget *> controls = {namingPopUp_, capturePopUp_, destinationPopUp_, typePopUp_,
                                                       createButton()};
    for (QWidget *control : controls) control->setEnabled(false);
}

void DeviceEventsEmvarController::setPresets(const std::vector<std::string> &titles, ZUVGK2PopUpButton *popUp) {
    // A filled pop-up is left alone, so a repeated list can't undo the operator's choice; an empty
    // list leaves room for a later one.
    if (!popUp || popUp->numberOfItems() > 0 || titles.empty()) return;
    QStringList list;
    for (const std::string &t : titles) list << QString::fromStdString(t);
    // Filling and selecting could emit selectionChanged and load the preset a second time. The
    // direct call to selectPreset isn't affected by the block.
    const QSignalBlocker quiet(popUp); // the first is selected once, below
    popUp->addItemsWithTitles(list);
    popUp->selectItemAtIndex(0);
    selectPreset(popUp);
}

void DeviceEventsEmvarController::selectPreset(ZUVGK2PopUpButton *popUp) {
    if (!client_ || !popUp || popUp->numberOfItems() == 0) return;
    const std::string name = title(*popUp).toStdString();
    if (popUp == namingPopUp_) {
        // The convention arrives later; until then namingConvention_ keeps its previous value, or
        // null on the first load.
        client_->requestLoadNamingConvention(name, [self = QPointer(this)](const ZUVNamingConvention::Ptr &convention) {
            if (self)
                self->onMain([convention](DeviceEventsEmvarController &editor) { editor.namingConvention_ = convention; });
        });
    } else if (popUp == destinationPopUp_) {
        client_->requestLoadDestinationPreset(name, kPresetID);
    } else if (popUp == capturePopUp_) {
        client_->requestLoadCapturePreset(name, kPresetID);
    }
}

ZUVEventDevice::Ptr DeviceEventsEmvarController::makeEvent() {
    // The type is passed by index, so the pop-up has to keep the order of emvarTypeNames. The
    // convention can still be null here if its reply hasn't arrived.
    return ZUVEmvarEvent::emvarEventForSetting(setting(), namingConvention_, title(*capturePopUp_).toStdString(),
                                              title(*destinationPopUp_).toStdString(), typePopUp_->indexOfSelectedItem());
}

void DeviceEventsEmvarController::cleanUp() {
    DeviceEventsViewController::cleanUp();
    namingConvention_.reset();
    // Emptying client_ first makes a late status or selection return early, and a second cleanUp
    // finds nothing to disconnect.
    ZUVEmvarClient::Ptr client = std::move(client_);
    if (!client) return;
    // Reads and clears the flag in one step; a recorder that was never locked needs no
    // confirmation, so the client is dropped at once.
    if (!std::exchange(locked_, false)) {
        client->disconnect();
        return;
    }
    // Unlocks the recorder; the client lives until the recorder confirms.
    client->disconnect([client]() mutable { client.reset(); });
}
