// The main window as a real window on the virtual display, joined to a
// recording channel on loopback: its screenshot shows the panes of the views
// in their placeholder colours, the "live" pane under the proxy preview's
// half-transparent black, with the colour bars and audio levels the channel
// relays there.
#include "../../../model/tests/ModelTestSupport.h"
#include "LiveShowTestSupport.h"
#include "ManagerWindowController.h"
#include "NetworkTestSupport.h"
#include "ZUVGUITestSupport.h"
#include "ZUVTestSupport.h"
#include "ZUVUserDefaults.h"
#include "ZUVWebTestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(MainWindowScreen, TheJoinedWindowShowsItsPanesInTheirPlaceholderColours) {
    using zuv::webtest::waitFor;
    zuv::test::TempRoots roots;
    modeltest::TC::fps25();
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    zuv::UserDefaults::standard().set("livePreviewDevice", "Proxy Preview from dravik");
    auto *window = new ManagerWindowController;
    auto net = ZUVNetworkClient::clientWithName("Studio 1", "127.0.0.1", channel.port(), nullptr);
    window->setNetClient(net);
    net->connect();
    ASSERT_TRUE(waitFor([&] { return channel.stream && channel.received.size() >= 6; }));
    channel.stream->writeString("retRequestFormat HD 1080i25");
    channel.stream->writeString("<retRequestTracks><track><identifier>v0</identifier><name>v0</name>"
                                "<visible>1</visible></track></retRequestTracks>");
    ASSERT_TRUE(waitFor([&] { return window->connectedChannel().has_value(); }));

    QMainWindow *main = window->window();
    main->move(0, 0);
    main->resize(1024, 700);
    main->show();
    ASSERT_TRUE(waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    EXPECT_EQ(main->windowTitle(), "Untitled [Studio 1]");

    // The screen's picture of the window, once every pane shows its colour there.
    QImage picture;
    auto paneColourAt = [&](const std::string &name) {
        QWidget *pane = window->pane(name);
        const QPoint centre = pane->mapTo(main, pane->rect().center());
        return picture.pixelColor(centre).rgb() | 0xFF000000u;
    };
    // the proxy preview darkens its pane by half
    auto shownColour = [](const std::string &name, const QColor &colour) {
        if (name != "live") return colour;
        return QColor(colour.red() * 127 / 255, colour.green() * 127 / 255, colour.blue() * 127 / 255);
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    const bool painted = waitFor([&] {
        picture = main->screen()->grabWindow(main->winId()).toImage();
        if (picture.isNull()) return false;
        for (const auto &[name, colour] : ManagerWindowController::paneColours())
            if (!near(QColor(paneColourAt(name)), shownColour(name, colour))) return false;
        return true;
    });
    for (const auto &[name, colour] : ManagerWindowController::paneColours())
        EXPECT_TRUE(near(QColor(paneColourAt(name)), shownColour(name, colour)))
            << name << " " << QColor(paneColourAt(name)).name().toStdString();
    ASSERT_TRUE(painted);
    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/mainwindow.png";
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;

    // A proxy picture of colour bars and an audio record, relayed by the channel.
    static const QRgb bars[] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                                qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};
    QImage proxy(224, 126, QImage::Format_RGB32);
    for (int x = 0; x < proxy.width(); ++x)
        for (int y = 0; y < proxy.height(); ++y) proxy.setPixel(x, y, bars[x / 32]);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    proxy.save(&buffer, "JPEG", 95);
    std::vector<uint8_t> audio(68, 0);
    const float levels[2] = {0.5f, 1.0f};
    std::memcpy(audio.data() + 4, levels, sizeof levels);
    channel.stream->writeBinaryData(std::vector<uint8_t>(jpeg.begin(), jpeg.end()), "proxyframe", false);
    channel.stream->writeBinaryData(audio, "audiodiagnostics", false);
    ProxyPreviewView *preview = window->proxyPreview();
    QWidget *live = window->pane("live");
    auto liveAt = [&](double fx, double fy) {
        const QPoint point = live->mapTo(main, QPoint(int(live->width() * fx), int(live->height() * fy)));
        return QColor(picture.pixelColor(point));
    };
    const bool relayed = waitFor([&] {
        if (!preview->hasFrame() || preview->meterBarRect(1).height() == 0) return false;
        picture = main->screen()->grabWindow(main->winId()).toImage();
        return near(liveAt(1.5 / 7, 0.3), QColor(191, 191, 0)) && near(liveAt(6.5 / 7, 0.3), QColor(0, 0, 191));
    });
    EXPECT_TRUE(relayed) << liveAt(1.5 / 7, 0.3).name().toStdString();
    const std::string barsReference = std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/mainwindow-proxy.png";
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, barsReference, &message)) << message;

    zuv::UserDefaults::standard().remove("livePreviewDevice");
    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
