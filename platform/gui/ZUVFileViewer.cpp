/*
 * Asks the desktop's file manager over D-Bus to select a file, and opens the parent folder through
 * the URL opener when that call brings no proper reply. The bus is chosen at each request from one
 * process-wide address. That address and the named private connection are shared without a lock,
 * so both public functions belong on the same thread.
 */
#include "platform/gui/ZUVFileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zuv::gui {

namespace {

std::string &busAddress() {
    static std::string address;
    return address;
}

QDBusConnection fileViewerBus() {
    if (busAddress().empty()) return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(QString::fromStdString(busAddress()), "ZUVFileViewerBus");
}

// Whether the file manager took the request (a reply, not an error).
bool showItemsOnBus(const QUrl &file) {
    QDBusConnection bus = fileViewerBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // Blocks the caller for up to five seconds; a timeout comes back as an error message, which
    // leads to the folder fallback.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void setFileViewerBusAddress(const std::string &address) {
    // Qt returns an existing connection of this name whatever address is passed, so the old one
    // must go before a new address can take effect.
    if (!busAddress().empty()) QDBusConnection::disconnectFromBus("ZUVFileViewerBus");
    busAddress() = address;
}

bool revealInFileViewer(const std::string &path) {
    if (path.empty()) return false;
    const QFileInfo info(QString::fromStdString(path));
    if (showItemsOnBus(QUrl::fromLocalFile(info.absoluteFilePath()))) return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace zuv::gui
