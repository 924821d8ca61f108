#include "CommonWindowController.h"

#include "ZUVProjectEvent.h"
#include "ZUVUserDefaults.h"

#include <QMainWindow>

namespace {
CommonWindowController *sharedInstance = nullptr;
} // namespace

CommonWindowControllerDelegate::~CommonWindowControllerDelegate() = default;

CommonWindowController *CommonWindowController::sharedWindowController() {
    return sharedInstance;
}

CommonWindowController::CommonWindowController(QMainWindow *window)
    : window_(window), project_(ZUVProjectClient::create()) {
    sharedInstance = this;
    project_->setUserDefaults(&zuv::UserDefaults::standard());
    keysResponder_ = std::make_unique<PlayoutKeyResponder>(this, 0);
}

CommonWindowController::~CommonWindowController() {
    if (netClient_ || project_) cleanUp();
    if (window_) delete window_.data();
    if (sharedInstance == this) sharedInstance = nullptr;
}

void CommonWindowController::setNetClient(ZUVNetworkClient::Ptr client) {
    if (netClient_) {
        ZUVNetworkClient::Ptr old = std::move(netClient_);
        netClient_.reset();
        old->setClientDelegate(nullptr);
        old->disconnect();
        ZUVProjectEvent::sendChannelDisconnectedEvent();
    }
    netClient_ = std::move(client);
    if (project_) project_->setNetClient(netClient_);
    if (netClient_) {
        netClient_->setClientDelegate(this);
        networkClientIsReady(netClient_);
    }
}

void CommonWindowController::cleanUp() {
    ZUVProjectEvent::deregisterAll();
    keysResponder_.reset();
    if (project_) project_->setNetClient(nullptr);
    project_.reset();
    if (ZUVNetworkClient::Ptr client = std::move(netClient_)) {
        netClient_.reset();
        client->setClientDelegate(nullptr);
        client->cleanUp();
    }
}

void CommonWindowController::closeAndReconnect(const std::string &reason) {
    if (finishing_) return;
    finishing_ = true;
    if (window_) window_->close();
    cleanUp();
    if (delegate_) delegate_->windowControllerWillFinish(*this, reason);
    if (sharedInstance == this) sharedInstance = nullptr;
    deleteLater();
}

void CommonWindowController::networkClientReceivedString(const ClientPtr &client, const std::string &text) {
    if (project_) project_->networkClientReceivedString(client, text);
}

void CommonWindowController::networkClientReceivedHeartbeatAtTimecode(
    const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
    const std::optional<std::string> &extendedInformation) {
    if (project_) project_->networkClientReceivedHeartbeatAtTimecode(client, timecode, extendedInformation);
}

void CommonWindowController::networkClientIsReady(const ClientPtr &client) {
    if (project_) project_->networkClientIsReady(client);
}

void CommonWindowController::networkClientWasTerminated(const ClientPtr &, bool willReconnect) {
    if (!willReconnect) closeAndReconnect(kConnectionLostReason);
}
