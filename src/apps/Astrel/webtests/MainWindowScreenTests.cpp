// The main window as a real window on a 1920 wide virtual display, joined to
// a recording channel on loopback: its screenshot shows the panes of the
// views in their placeholder colours, in the frames the layout pass gives,
// the "live" pane under the proxy preview's half-transparent black, with the
// colour bars and audio levels the channel relays there.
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

namespace {
// The display the test main starts is this wide.
const bool wideScreen = setenv("ZUV_TEST_SCREEN", "1920x1200x24", 1) == 0;
} // namespace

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
    ASSERT_TRUE(wideScreen);
    // Both previews shown, the library and the inspector docked.
    if (window->liveDock()->status() == 1) window->toggleLive();
    main->move(0, 0);
    main->show();
    main->centralWidget()->setFixedSize(1920, 1000);
    main->adjustSize();
    ASSERT_TRUE(waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitFor([&] { return window->lastLayout().centre.width == 1192; }));
    EXPECT_EQ(main->windowTitle(), "Untitled [Studio 1]");
    EXPECT_EQ(main->screen()->size().width(), 1920);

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
    // Each pane's colour fills the frame the pass gives, just inside its corners.
    const astrel::Layout &layout = window->lastLayout();
    const QPoint content = main->centralWidget()->mapTo(main, QPoint(0, 0));
    const auto frameIn = [&](const astrel::Frame &frame, double height, QPoint origin) {
        const astrel::Frame f = astrel::flipped(frame, height);
        return QRect(origin.x() + int(f.x), origin.y() + int(f.y), int(f.width), int(f.height));
    };
    const QRect title = frameIn(*layout.titleView, 1000, content);
    const std::pair<const char *, QRect> frames[] = {
        {"library", frameIn(*layout.library, 1000, content)},
        {"inspector", frameIn(*layout.inspector, 1000, content)},
        {"timeline", frameIn(*layout.timeline, 1000, content)},
        {"workbench", frameIn(layout.workbench, 1000, content)},
        {"preview", frameIn(*layout.previewPane, layout.titleView->height, title.topLeft())},
        {"live", frameIn(*layout.livePane, layout.titleView->height, title.topLeft())}};
    for (const auto &[name, frame] : frames) {
        const QRgb colour = window->pane(name)->palette().color(QPalette::Window).rgb();
        for (const QPoint corner : {frame.topLeft() + QPoint(1, 1), frame.bottomRight() - QPoint(1, 1)})
            EXPECT_TRUE(near(picture.pixelColor(corner), shownColour(name, QColor(colour))))
                << name << " " << picture.pixelColor(corner).name().toStdString();
        // Just outside the frame's left edge lies something else (a gap or a neighbour).
        if (frame.left() > 0)
            EXPECT_NE(picture.pixelColor(frame.left() - 1, frame.center().y()).rgb() | 0xFF000000u, colour) << name;
    }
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
