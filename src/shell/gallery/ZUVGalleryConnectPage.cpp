// The connect panel: its connect page, and its list page with three channels
// on loopback (one listening, one on a port nobody listens on, one
// incomplete) once their probes have answered, every column shown.
#include "shell/ZUVConnectPanel.h"
#include "shell/gallery/ZUVShellGalleryPages.h"

#include <QHBoxLayout>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fixed ports, so that the picture is the same in every run: the gallery
// listens on the first, sharing it with any other listener there (whose
// answer shows the same); nothing may listen on the second, a privileged port.
constexpr uint16_t kListeningPort = 15519, kClosedPort = 1;

void listenOnLoopback(uint16_t port, QObject *owner) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0)
        QObject::connect(owner, &QObject::destroyed, [fd] { ::close(fd); });
    else ::close(fd);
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
    listenOnLoopback(kListeningPort, page);
    list->setFixChannels({ZUVConnectPanelChannel::create("Studio", "127.0.0.1", kListeningPort, true),
                          ZUVConnectPanelChannel::create("Backup", "127.0.0.1", kClosedPort, false),
                          ZUVConnectPanelChannel::create("Remote", "", 0, true)});
    layout->addWidget(embeddedWindow(list, page));
    list->showSettings();
    page->resize(1000, 320);
    return page;
}
