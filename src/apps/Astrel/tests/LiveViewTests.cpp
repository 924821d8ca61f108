// The live view offscreen: output frames taken after output only, the 4:3
// picture on a wide view, the buffer level, and a simulated capture device.
#include "apps/Astrel/ManagerLiveView.h"

#include "apps/Astrel/testsupport/BarColours.h"
#include "preview/ZUVFrame.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A frame whose output picture is one colour, in 'BGRA' or 32-bit ARGB bytes.
ZUVFrame::Ptr frameWithPicture(QRgb colour, uint32_t format = ZUVPixelFormat_BGRA) {
    auto frame = ZUVFrame::create(64, 36, zuv::Value(), nullptr);
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(64, 36, format, &buffer), ZUVPixelBufferSuccess);
    ZUVPixelBufferLockBaseAddress(buffer, 0);
    auto *base = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    // Both arrays are in memory order, byte by byte, so the fill does not depend on the machine's
    // byte order.
    const uint8_t bgra[4] = {uint8_t(qBlue(colour)), uint8_t(qGreen(colour)), uint8_t(qRed(colour)), 255};
    const uint8_t argb[4] = {255, uint8_t(qRed(colour)), uint8_t(qGreen(colour)), uint8_t(qBlue(colour))};
    // Other formats keep whatever the new buffer contains. '2vuy' has two bytes per pixel, so
    // writing four for each would run past its rows.
    const bool fourBytes = format == ZUVPixelFormat_BGRA || format == ZUVPixelFormat_32ARGB;
    for (int y = 0; fourBytes && y < 36; ++y)
        for (int x = 0; x < 64; ++x)
            std::memcpy(base + y * ZUVPixelBufferGetBytesPerRow(buffer) + 4 * x,
                        format == ZUVPixelFormat_BGRA ? bgra : argb, 4);
    ZUVPixelBufferUnlockBaseAddress(buffer, 0);
    frame->setPixelBufferOut(buffer);
    // The frame holds its own reference by now; releasing the creator's leaves the buffer to live
    // exactly as long as its remaining users.
    ZUVPixelBufferRelease(buffer);
    return frame;
}

// Work queued for the main thread runs only while events are processed, so a plain sleep would
// never see it. The condition is tested once more after the five seconds, so a success right at
// the limit still counts.
bool eventually(const std::function<bool()> &condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

class LiveView : public ::testing::Test {
  protected:
    LiveView() {
        // The standard defaults outlive a single test. Removing the device here and again in the
        // destructor keeps one test's choice from reaching the next one, whose view is built
        // before this body runs.
        zuv::UserDefaults::standard().remove("livePreviewDeviceID");
        view.resize(640, 360);
    }
    ~LiveView() override { zuv::UserDefaults::standard().remove("livePreviewDeviceID"); }
    // Declared ahead of the view so that the temporary roots exist before it is built and are
    // still there while it is destroyed.
    zuv::test::TempRoots roots;
    ManagerLiveView view;
};

TEST_F(LiveView, OnlyFramesAfterOutputThatAreOnTimeChangeThePicture) {
    EXPECT_FALSE(view.isVisible());
    // With true as the second argument the frame has not gone out yet, and it must be ignored even
    // though it is otherwise good.
    view.onOutputFrame(frameWithPicture(qRgb(255, 0, 0)).get(), true);
    EXPECT_TRUE(view.liveImage().isNull());
    auto late = frameWithPicture(qRgb(255, 0, 0));
    // Flag value 2 marks the frame as late.
    late->setFlags(2);
    view.onOutputFrame(late.get(), false);
    EXPECT_TRUE(view.liveImage().isNull());
    // On time and after output, but in a pixel format the view does not show, so the picture stays
    // empty instead of turning to noise.
    auto other = frameWithPicture(qRgb(255, 0, 0), ZUVPixelFormat_2vuy);
    view.onOutputFrame(other.get(), false);
    EXPECT_TRUE(view.liveImage().isNull());

    // taken on another thread, as the engine's output thread does
    auto shown = frameWithPicture(qRgb(0, 200, 0));
    std::thread output([&] { view.onOutputFrame(shown.get(), false); });
    output.join();
    // No events have run since the thread ended, so the picture is set within the call itself on
    // the calling thread. Only the redraw may wait for the main thread.
    ASSERT_FALSE(view.liveImage().isNull());
    EXPECT_EQ(view.liveImage().pixel(10, 10), qRgb(0, 200, 0));
    // the picture refers to the buffer's bytes: no copy
    ZUVPixelBufferLockBaseAddress(shown->pixelBufferOut(), ZUVPixelBufferLock_ReadOnly);
    // The base address is valid only while the buffer is locked. constBits() is used because
    // bits() could detach the image and so return another address.
    EXPECT_EQ(view.liveImage().constBits(),
              static_cast<const uchar *>(ZUVPixelBufferGetBaseAddress(shown->pixelBufferOut())));
    ZUVPixelBufferUnlockBaseAddress(shown->pixelBufferOut(), ZUVPixelBufferLock_ReadOnly);
    // 32-bit ARGB is swizzled
    view.onOutputFrame(frameWithPicture(qRgb(10, 20, 200), ZUVPixelFormat_32ARGB).get(), false);
    // The frame was a temporary, so the view has to keep what it needs of the picture beyond the
    // call.
    EXPECT_EQ(view.liveImage().pixel(10, 10), qRgb(10, 20, 200));
    // a late frame leaves the last picture
    late = frameWithPicture(qRgb(255, 0, 0));
    late->setFlags(2);
    view.onOutputFrame(late.get(), false);
    EXPECT_EQ(view.liveImage().pixel(10, 10), qRgb(10, 20, 200));
    QCoreApplication::sendPostedEvents();
}

// The texts and button titles of the next modal window, which is then ended with its "Ok".
struct ModalSeen {
    QStringList texts, buttons;
    bool shown = false;
};
// Call this before opening the modal window: that call blocks in its own event loop, and only a
// timer already running can answer from inside it. The seen object is held by reference and must
// outlive the timer, which removes itself once a window has shown up.
void answerNextModal(ModalSeen &seen) {
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before the click, so that events run while the window closes can't enter this
        // handler again. The timer is inside its own signal, hence deleteLater() and not delete.
        timer->stop();
        timer->deleteLater();
        seen.shown = true;
        for (QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty()) seen.texts << label->text();
        QAbstractButton *ok = nullptr;
        for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
            if (button->isVisible()) {
                seen.buttons << button->text();
                if (button->text() == "Ok") ok = button;
            }
        // Without an "Ok" the window is closed all the same, so a wrong alert fails the checks
        // instead of hanging the test.
        if (ok) ok->click();
        else modal->close();
    });
    timer->start();
}

TEST_F(LiveView, ScriptErrorsShowOneAlertWithTheErrorItsLineAndFileName) {
    ModalSeen seen;
    answerNextModal(seen);
    // a "%2" of the error's own text is not taken for the line
    view.scriptError("missing } after function body (100%2)", 7, "/graphics/Ticker.jscomposition/composition.js");
    // On the main thread scriptError returns only after the alert has been answered, so no waiting
    // is needed.
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.texts.contains("Script Error")) << seen.texts.join("|").toStdString();
    // The path is cut down to its last part, composition.js, in the message.
    EXPECT_TRUE(seen.texts.contains("The script could not be compiled due to the following error:\n\n"
                                    "missing } after function body (100%2)\n\nat line 7 in the file composition.js"))
        << seen.texts.join("|").toStdString();
    EXPECT_EQ(seen.buttons, QStringList{"Ok"});

    // reported on the engine's thread, shown on the main thread
    ModalSeen fromEngine;
    answerNextModal(fromEngine);
    ZUVScriptGraphic graphic(roots.userRoot() + "/no such graphic", nullptr);
    std::thread engineThread([&] { view.logScriptError(graphic); });
    engineThread.join();
    // The thread has ended but the main thread has run no events, so the alert can't be up yet. It
    // also shows that logScriptError does not wait for the main thread, which is blocked in
    // join().
    EXPECT_FALSE(fromEngine.shown);
    ASSERT_TRUE(eventually([&] { return fromEngine.shown; }));
    EXPECT_TRUE(fromEngine.texts.contains("Script Error"));
}

TEST_F(LiveView, FourByThreePictureIsInsetOnAWideView) {
    EXPECT_EQ(view.pictureRect(), QRect(0, 0, 640, 360));
    view.setAspect16to9(false);
    // At a height of 360 a 4:3 picture is 360 * 4 / 3 = 480 wide, which leaves (640 - 480) / 2 =
    // 80 on each side.
    EXPECT_EQ(view.pictureRect(), QRect(80, 0, 480, 360));
    view.onOutputFrame(frameWithPicture(qRgb(0, 0, 255)).get(), false);
    QCoreApplication::sendPostedEvents();
    const QImage shown = view.grab().toImage();
    // The picture covers x from 80 to 559, so 300 lies inside it, and 40 and 600 fall into the
    // black bars on either side.
    EXPECT_EQ(shown.pixel(300, 180), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(40, 180), qRgb(0, 0, 0)); // pillarbox
    EXPECT_EQ(shown.pixel(600, 180), qRgb(0, 0, 0));
}

TEST_F(LiveView, SameBufferLevelTwiceRedrawsOnce) {
    view.setBufferStatus(0.5f);
    view.setBufferStatus(0.5f);
    // The second call brings the same level and must not cost a redraw.
    EXPECT_EQ(view.statusRedraws(), 1);
    // The bar has a margin of 16 at both ends, so half of 640 - 32 = 608 is 304.
    EXPECT_EQ(view.bufferLevelRect().width(), (640 - 16 - 16) / 2);
    view.setBufferStatus(0.0f);
    EXPECT_EQ(view.statusRedraws(), 2);
    EXPECT_EQ(view.bufferLevelRect().width(), 0);
    view.connectedToChannel(std::string("Channel 1"));
    EXPECT_EQ(view.channelText(), "Channel 1");
    view.connectedToChannel(std::nullopt);
    EXPECT_EQ(view.channelText(), "Not Connected");
    view.setTimecodeMode(2);
    EXPECT_EQ(view.timecodeMode(), 2u);
}

TEST_F(LiveView, SimulatedCaptureDeviceShowsItsTestPattern) {
    ASSERT_TRUE(astreltest::declareSimulatedBars(160, 90));
    // The view reads the device from the defaults when told that preferences changed, so the
    // device has to be declared and chosen before that call.
    zuv::UserDefaults::standard().set("livePreviewDeviceID", "bars-1");
    view.updatedPreferencesDidShowPreview(true);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.liveDeviceID(), "bars-1");
    // Captured pictures arrive some time after the capture starts, so the test has to run events
    // until the first one is there.
    ASSERT_TRUE(eventually([&] { return !view.liveImage().isNull(); }));
    const QImage picture = view.liveImage();
    // Yellow at 75 percent has red at about 0.75 * 255 = 191 and no blue. The tolerance of 24
    // allows for rounding and colour conversion on the way.
    EXPECT_NEAR(qRed(picture.pixel(30, 20)), 191, 24); // the bars' second column is yellow
    EXPECT_NEAR(qBlue(picture.pixel(30, 20)), 0, 24);
    // the same device again changes nothing; a missing one ends the capture
    view.updatedPreferencesDidShowPreview(true);
    EXPECT_TRUE(view.isVisible());
    zuv::UserDefaults::standard().set("livePreviewDeviceID", "missing");
    view.updatedPreferencesDidShowPreview(true);
    // The view hides although the preview is still switched on, because a device that can't be
    // found leaves nothing to show.
    EXPECT_FALSE(view.isVisible());
}

} // namespace
