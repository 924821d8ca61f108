// The connect panel: its connect page, and its list page with three channels
// on loopback (one listening, one on a closed port, one incomplete) once their
// probes have answered. The port column is left out of the picture: the
// system chooses the ports.
#include "ZUVConnectPanel.h"
#include "ZUVGalleryPages.h"

#include <QHBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback socket with a port the system chose: listening, or closed again.
uint16_t loopbackPort(bool listen, QObject *owner) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    if (listen && ::listen(fd, 4) == 0) QObject::connect(owner, &QObject::destroyed, [fd] { ::close(fd); });
    else ::close(fd);
    return ntohs(address.sin_port);
}

// The panel's window, set into the page.
QWidget *embeddedWindow(ZUVConnectPanel *panel, QWidget *page) {
    panel->setParent(page);
    QWidget *window = panel->window();
    window->setWindowFlags(Qt::Widget);
    return window;
}

} // namespace

QWidget *makeConnectPage() {
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);

    auto *connect = new ZUVConnectPanel;
    layout->addWidget(embeddedWindow(connect, page));
    connect->connectPopup()->addItemsWithTitles({"Studio"});
    connect->userField()->setText("operator");
    connect->setStatus("Connecting\u2026", 4);

    auto *list = new ZUVConnectPanel;
    list->setFixChannels({ZUVConnectPanelChannel::create("Studio", "127.0.0.1", loopbackPort(true, page), true),
                          ZUVConnectPanelChannel::create("Backup", "127.0.0.1", loopbackPort(false, page), false),
                          ZUVConnectPanelChannel::create("Remote", "", 0, true)});
    layout->addWidget(embeddedWindow(list, page));
    list->fixChannelsTable()->setColumnHidden(list->fixChannelsModel().columnWithIdentifier("port"), true);
    list->showSettings();
    page->resize(1000, 320);
    return page;
}
