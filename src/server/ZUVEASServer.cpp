/*
 * Collects the data records of an alert from one listening port and closes the alert when a
 * message arrives on the other. start() creates both sockets and an empty current alert; the
 * sockets call back on their own threads, and socketDidReceiveData() passes the bytes to
 * receiveData() or receiveMessage() and returns the status byte for the sender. mutex_ guards the
 * socket pointers, the data folder and the current alert, and it stays held through parsing,
 * saving and the delegate call. A record must therefore arrive before the message it belongs to,
 * since each message swaps in a new alert.
 */
#include "server/ZUVEASServer.h"

#include "server/ZUVAutomatorValues.h"
#include "core/cs/ZUVCSLog.h"

#include <cstdio>

namespace {

std::string decimal(int32_t value) { return std::to_string(value); }

} // namespace

ZUVEASServer::Ptr ZUVEASServer::serverWithMessagePort(int32_t messagePort, int32_t dataPort, const std::string &dataPath) {
    Ptr server(new ZUVEASServer());
    server->messagePort_ = messagePort;
    server->dataPort_ = dataPort;
    server->dataPath_ = dataPath;
    return server;
}

ZUVEASServer::Ptr ZUVEASServer::initWithXML(const zuv::XMLNode &element) {
    using namespace zuvautomator;
    // Bind address, size caps and read timeout are not read from the element; they keep their
    // member defaults until a setter changes them.
    Ptr server(new ZUVEASServer());
    server->messagePort_ = int32_t(integerSetting(element, "messagePort", 0));
    server->dataPort_ = int32_t(integerSetting(element, "dataPort", 0));
    server->dataPath_ = element.textFromSingleChildElementWithName("dataPath", "");
    server->verboseLogging_ = boolSetting(element, "verboseLogging", false);
    server->saveAlerts_ = boolSetting(element, "saveAlerts", false);
    return server;
}

zuv::XMLNodePtr ZUVEASServer::encodeToXML() const {
    using zuvautomator::textFromBool;
    zuv::XMLNodePtr element = zuv::XMLNode::element("eas");
    element->addChild(zuv::XMLNode::element("messagePort", decimal(messagePort_)));
    element->addChild(zuv::XMLNode::element("dataPort", decimal(dataPort_)));
    // One copy taken under the lock, so the test for empty and the text written see the same
    // folder.
    const std::string path = dataPath();
    if (!path.empty()) element->addChild(zuv::XMLNode::element("dataPath", path));
    element->addChild(zuv::XMLNode::element("verboseLogging", textFromBool(verboseLogging_)));
    element->addChild(zuv::XMLNode::element("saveAlerts", textFromBool(saveAlerts_)));
    return element;
}

// The sockets hold a plain pointer to this object as their delegate, so their threads have to be
// joined before the members go away.
ZUVEASServer::~ZUVEASServer() { stop(); }

// Builds both sockets before taking the lock; on a server that is already started they are dropped
// again without ever having opened a port. Settings are copied into the sockets here, so later
// changes to ports, caps or timeout wait for the next start.
void ZUVEASServer::start() {
    ZUVEASSocket::Ptr message = ZUVEASSocket::socketWithPort(messagePort_, ZUVEASSocket::messageMarker());
    ZUVEASSocket::Ptr data = ZUVEASSocket::socketWithPort(dataPort_, ZUVEASSocket::dataMarker());
    message->setThreadName("EAS message");
    data->setThreadName("EAS data");
    message->setMaxTransmissionBytes(maxMessageBytes_);
    data->setMaxTransmissionBytes(maxDataBytes_);
    for (const ZUVEASSocket::Ptr &socket : {message, data}) {
        socket->setBindAddress(bindAddress_);
        socket->setReadTimeout(readTimeout_);
        socket->setDelegate(this);
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (messageSocket_ || dataSocket_) return;
        isStopping_ = false;
        messageSocket_ = message;
        dataSocket_ = data;
        // In place before either socket starts, because a transmission that finds no current alert
        // is taken as arriving during a stop and is dropped.
        currentAlert_ = ZUVEASAlert::alertWithDataPath(dataPath_);
    }
    message->start();
    data->start();
}

// Takes the sockets out under the lock, then joins their threads without it. Calling this from the
// delegate would deadlock, as that call runs with mutex_ held on a thread that has to be joined. A
// second call finds null pointers and does nothing more.
void ZUVEASServer::stop() {
    ZUVEASSocket::Ptr message, data;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        isStopping_ = true;
        message = std::move(messageSocket_);
        data = std::move(dataSocket_);
    }
    // Without the lock: a listener thread may be waiting for it.
    if (message) message->stop();
    if (data) data->stop();
    std::lock_guard<std::mutex> guard(mutex_);
    currentAlert_.reset();
}

std::string ZUVEASServer::dataPath() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return dataPath_;
}

void ZUVEASServer::setDataPath(const std::string &path) {
    std::lock_guard<std::mutex> guard(mutex_);
    dataPath_ = path;
}

// Tells whether start() was called without a stop() since; it stays true when a listener could not
// bind its port.
bool ZUVEASServer::isRunning() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return messageSocket_ != nullptr;
}

int32_t ZUVEASServer::boundMessagePort() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return messageSocket_ ? messageSocket_->boundPort() : 0;
}

int32_t ZUVEASServer::boundDataPort() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return dataSocket_ ? dataSocket_->boundPort() : 0;
}

const char *ZUVEASServer::socketName(const ZUVEASSocket &socket) const {
    return socket.marker() == ZUVEASSocket::messageMarker() ? "message" : "data";
}

void ZUVEASServer::socketReady(ZUVEASSocket &socket) {
    if (verboseLogging_) ZUVCSLog("EAS %s socket is ready", socketName(socket));
}

void ZUVEASServer::socketDidConnect(ZUVEASSocket &socket) {
    if (verboseLogging_) ZUVCSLog("EAS %s socket is connected", socketName(socket));
}

void ZUVEASServer::socketError(ZUVEASSocket &, int32_t error, int32_t code) {
    // Errors that come up while the sockets are being shut down are not logged.
    if (isStopping_) return;
    const std::vector<std::string> &names = ZUVEASSocket::socketErrorStrings();
    // The error number is an index into the name list: 2 gives "bind", while a negative number or
    // one past the end gives "unknown".
    const char *name = error >= 0 && size_t(error) < names.size() ? names[size_t(error)].c_str() : "unknown";
    ZUVCSLogLevel(kZUVLogError, "EAS socket error %i (%s) with code %i", error, name, code);
}

// Serialises both ports. The socket is recognised by its address and not by its marker, so one
// that stop() has already taken out matches neither pointer and its bytes are ignored.
uint8_t ZUVEASServer::socketDidReceiveData(ZUVEASSocket &socket, const std::string &data) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!currentAlert_) return ZUVEASSocket::kAccepted; // stopping
    if (&socket == messageSocket_.get()) return receiveMessage(data);
    if (&socket == dataSocket_.get()) return receiveData(data);
    return ZUVEASSocket::kAccepted;
}

// Runs with mutex_ held by socketDidReceiveData(). A record that fails to parse leaves the earlier
// records in the current alert, so the sender can transmit it again before the message.
uint8_t ZUVEASServer::receiveData(const std::string &data) {
    if (verboseLogging_) ZUVCSLog("EAS data socket received %i bytes", int(data.size()));
    if (currentAlert_->parseData(data)) return ZUVEASSocket::kAccepted;
    ZUVCSLogLevel(kZUVLogError, "EAS data parsing returned error");
    writeEvidence("EASErrorData.bin", data);
    return ZUVEASSocket::kRejected;
}

uint8_t ZUVEASServer::receiveMessage(const std::string &data) {
    // Whatever happens, the next transmission belongs to a new alert.
    const ZUVEASAlert::Ptr alert = std::move(currentAlert_);
    currentAlert_ = ZUVEASAlert::alertWithDataPath(dataPath_);
    // A message connection closed without any bytes discards the records gathered so far, yet it
    // leaves no evidence file and is answered as accepted.
    if (data.empty()) {
        ZUVCSLog("EAS empty message");
        return ZUVEASSocket::kAccepted;
    }
    if (verboseLogging_) ZUVCSLog("EAS message socket received %i bytes", int(data.size()));
    if (!alert->parseMessage(data)) {
        ZUVCSLogLevel(kZUVLogError, "EAS message parsing returned error");
        writeEvidence("EASErrorMessage.bin", data);
        return ZUVEASSocket::kRejected;
    }
    if (verboseLogging_) ZUVCSLog("EAS alert received");
    uint8_t status = ZUVEASSocket::kAccepted;
    // The payloads are written before the delegate hears of the alert, so it can open the files at
    // once. The delegate runs under mutex_ and must not call back into methods that lock it, such
    // as dataPath() or isRunning().
    if (alert->saveData()) {
        if (delegate_) delegate_->serverDidReceiveAlert(*this, alert);
    } else {
        ZUVCSLogLevel(kZUVLogError, "EAS alert could not write all data, aborting");
        writeAlertFile(*alert, "EASAlertError.bin");
        status = ZUVEASSocket::kRejected;
    }
    // Also reached after a failed save, so with saveAlerts_ set such an alert leaves both an error
    // file and a backup. A message that did not parse has returned earlier and leaves neither.
    if (saveAlerts_) writeAlertFile(*alert, "EASAlertBackup.bin");
    return status;
}

// Reads dataPath_ directly because the caller already holds mutex_; going through dataPath() would
// lock it a second time and hang.
void ZUVEASServer::writeEvidence(const std::string &name, const std::string &bytes) const {
    const std::string dated = ZUVEASAlert::datedName(name, ZUVAbsoluteTimeGetCurrent());
    ZUVEASAlert::createFileInFolder(dataPath_, dated, bytes);
}

void ZUVEASServer::writeAlertFile(const ZUVEASAlert &alert, const std::string &name) const {
    alert.writeToFile(dataPath_ + "/" + ZUVEASAlert::datedName(name, ZUVAbsoluteTimeGetCurrent()), true);
}

// Plays the part of the receiver over real connections and blocks until each one is answered or
// fails. Must not be called with mutex_ held, since the listener threads need it to answer.
bool ZUVEASServer::simulateMessageWithFile(const std::string &path) {
    const ZUVEASAlert::Ptr alert = ZUVEASAlert::alertWithContentsOfFile(path);
    if (!alert) {
        ZUVCSLog("Simulate EAS: %s is no alert file", path.c_str());
        return false;
    }
    alert->startNow(10);
    ZUVCSLog("Simulate EAS message %s", alert->messageData().c_str());
    ZUVCSLog("Simulate EAS data %zu records", alert->data().size());
    // A running server may have been given its port by the system, so the bound port goes first
    // and the configured one is used only when there is none.
    const int32_t dataPort = boundDataPort() ? boundDataPort() : dataPort_;
    const int32_t messagePort = boundMessagePort() ? boundMessagePort() : messagePort_;
    const std::string host = bindAddress_.empty() || bindAddress_ == "0.0.0.0" ? "127.0.0.1" : bindAddress_;
    bool accepted = true;
    for (size_t index = 0; index < alert->data().size(); ++index) {
        // The send is the left operand, so it runs even after a failure: with three records and
        // the second rejected, the third is still sent and the result is false. The records go
        // before the message, which closes the alert.
        accepted = sendData(alert->dataWithIndex(index), host, dataPort) == ZUVEASSocket::kAccepted && accepted;
    }
    return sendData(alert->messageData(), host, messagePort) == ZUVEASSocket::kAccepted && accepted;
}
