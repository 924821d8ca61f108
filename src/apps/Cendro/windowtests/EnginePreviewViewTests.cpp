// The engine preview view offscreen, read by its pixels: the meter boxes, the
// window's sizing to the output's aspect, the 4:3 picture on a wide view, the
// save request, and the clip name from the frames' events.
#include "apps/Cendro/EnginePreviewView.h"
#include "preview/ZUVFrame.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QScreen>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

// A frame whose output picture is one colour ('BGRA' or 32-bit ARGB bytes).
ZUVFrame::Ptr frameWithPicture(QRgb colour, uint32_t format = ZUVPixelFormat_BGRA, int width = 64, int height = 48) {
    auto frame = ZUVFrame::create(float(width), float(height), zuv::Value(), nullptr);
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(width, height, format, &buffer), ZUVPixelBufferSuccess);
    ZUVPixelBufferLockBaseAddress(buffer, 0);
    auto *base = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    // The same colour in the two byte orders: qRgb(200, 40, 10) is 10, 40, 200, 255 here and 255,
    // 200, 40, 10 in the array below. Alpha is 255 in both.
    const uint8_t bgra[4] = {uint8_t(qBlue(colour)), uint8_t(qGreen(colour)), uint8_t(qRed(colour)), 255};
    const uint8_t argb[4] = {255, uint8_t(qRed(colour)), uint8_t(qGreen(colour)), uint8_t(qBlue(colour))};
    // Each row starts at a multiple of the buffer's bytes per row, which can exceed 4 * width;
    // writing the pixels in one run would then put them into the padding and slant the picture.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(base + y * ZUVPixelBufferGetBytesPerRow(buffer) + 4 * x,
                        format == ZUVPixelFormat_BGRA ? bgra : argb, 4);
    ZUVPixelBufferUnlockBaseAddress(buffer, 0);
    frame->setPixelBufferOut(buffer);
    // Gives back the reference obtained from the create call once the frame has the buffer;
    // without this each test frame would leak its picture.
    ZUVPixelBufferRelease(buffer);
    return frame;
}

void addEvent(ZUVFrame &frame, const std::string &name, const std::string &track, const std::string &clip = "") {
    auto event = zuv::XMLNode::element(name);
    event->setAttribute("trackID", track);
    event->addChild(zuv::XMLNode::element("name", clip));
    frame.events().add(event);
}

// Runs the calls that setInputFrame leaves queued for this thread. Without it the pixels and texts
// read next could date from before the frame.
void deliverQueuedCalls() { QCoreApplication::sendPostedEvents(); }

// The runs of one row: [start, length) of consecutive pixels that match.
std::vector<std::pair<int, int>> runsOnRow(const QImage &image, int y, const std::function<bool(QRgb)> &matches) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (!matches(image.pixel(x, y))) continue;
        // A pixel extends the last run when it lies right after that run's end. Matches at 8, 9
        // and 12 give {8, 2} and {12, 1}.
        if (!runs.empty() && runs.back().first + runs.back().second == x) ++runs.back().second;
        else runs.push_back({x, 1});
    }
    return runs;
}

// Shows a 640 by 480 view set up for 8 channels before each test. Tests change size, aspect or
// channels on this live view and judge it by what it paints. roots is declared before view, so it
// exists before the view is built and outlives it.
class PreviewView : public ::testing::Test {
  protected:
    PreviewView() {
        view.setUp(8, true, false, QSize());
        view.resize(640, 480);
        view.show();
    }
    // In RGB32 pixel() reports an alpha of 255, as qRgb does, so colours can be compared for exact
    // equality.
    QImage picture() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    zuv::test::TempRoots roots;
    EnginePreviewView view;
};

} // namespace

TEST_F(PreviewView, EightChannelsMakeTwoBoxesOfFourBarsEach19Wide) {
    view.setShowAudioLevels(true);
    auto frame = frameWithPicture(qRgb(255, 255, 255));
    // Full levels, so that the bars reach the middle row sampled below.
    for (int i = 0; i < 8; ++i) frame->audioLevels()[i] = 1.0f;
    view.setInputFrame(frame.get());
    deliverQueuedCalls();
    const QImage image = picture();
    // Over the white picture the boxes are half black; the bars are coloured.
    const int row = image.height() / 2;
    // Half black over white is a neutral grey near 127; the limits of 90 and 160 leave room for
    // rounding and keep out both black and white.
    auto grey = [](QRgb p) { return qRed(p) < 160 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 90; };
    // Whatever is not nearly white counts as part of a box, coloured bars included. The first and
    // last runs are therefore the left and right boxes.
    auto boxes = runsOnRow(image, row, [&](QRgb p) { return !(qRed(p) > 240 && qGreen(p) > 240); });
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes.front(), std::make_pair(8, 19));
    // The right box mirrors the left one: 640 less the margin of 8 and the width of 19 puts its
    // start at 613.
    EXPECT_EQ(boxes.back(), std::make_pair(640 - 8 - 19, 19));
    EXPECT_EQ(view.leftMeterBoxRect().width(), 19);
    EXPECT_EQ(view.rightMeterBoxRect().width(), 19);
    for (const auto &box : {boxes.front(), boxes.back()}) {
        int bars = 0;
        for (int x = box.first; x < box.first + box.second; ++x) {
            const QRgb p = image.pixel(x, row);
            // A bar begins at a coloured pixel that is the first of the box or follows a grey one,
            // so a bar several pixels wide counts once.
            if (!grey(p) && !(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) && (x == box.first || grey(image.pixel(x - 1, row))))
                ++bars;
        }
        EXPECT_EQ(bars, 4);
    }
    // Setting up the same view again must resize the boxes. Three channels cannot be split evenly,
    // yet both boxes get the same width of 13.
    view.setUp(3, true, false, QSize());
    EXPECT_EQ(view.leftMeterBoxRect().width(), 13);
    EXPECT_EQ(view.rightMeterBoxRect().width(), 13);
}

TEST_F(PreviewView, A400WideWindowOnA43OutputBecomes500By375AndCannotBeMadeSmaller) {
    view.resize(400, 300);
    view.checkSize();
    // The width is raised to 500 and the height follows from the aspect: 500 * 3 / 4 = 375.
    EXPECT_EQ(view.size(), QSize(500, 375));
    // checkSize has left a minimum size behind, so a plain resize below it has no effect.
    view.resize(300, 200);
    EXPECT_EQ(view.size(), QSize(500, 375));
    EnginePreviewView wide;
    wide.setUp(2, true, true, QSize());
    wide.resize(400, 300);
    wide.checkSize();
    // For 16:9 the height is 500 * 9 / 16 = 281.25, or 281 in whole pixels.
    EXPECT_EQ(wide.size(), QSize(500, 281));
}

TEST_F(PreviewView, A43OutputOnAWideScreenIsDrawnInTheMiddleWithBlackBars) {
    view.resize(1600, 900);
    auto frame = frameWithPicture(qRgb(255, 255, 255), ZUVPixelFormat_32ARGB);
    view.setInputFrame(frame.get());
    deliverQueuedCalls();
    const QImage image = picture();
    const auto white = runsOnRow(image, 450, [](QRgb p) { return p == qRgb(255, 255, 255); });
    ASSERT_EQ(white.size(), 1u);
    // At 900 high a 4:3 picture is 1200 wide, which leaves (1600 - 1200) / 2 = 200 black pixels on
    // each side.
    EXPECT_EQ(white.front(), std::make_pair(200, 1200));
    EXPECT_EQ(image.pixel(100, 450), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1500, 450), qRgb(0, 0, 0));
    // 1600 by 900 is exactly 16:9, so the picture now covers the point that was in the left bar.
    // No new frame is sent: the view must redraw the one it has.
    view.setAspect16to9(true);
    EXPECT_EQ(picture().pixel(100, 450), qRgb(255, 255, 255));
}

TEST_F(PreviewView, FullScreenCoversTheScreenAndEscapeGoesBack) {
    view.resize(500, 375);
    view.goFullScreen();
    EXPECT_TRUE(view.fullScreen());
    EXPECT_EQ(view.geometry(), view.screen()->geometry());
    view.stopFullScreen();
    EXPECT_FALSE(view.fullScreen());
    // Back in a window, the width must be at least the 500 it had before; the exact size is not
    // compared.
    EXPECT_GE(view.width(), 500);
}

TEST_F(PreviewView, TheSaveURLSetTwiceBeforeTheNextFrameSavesOnePictureAtTheSecond) {
    zuv::test::TempFolder folder;
    view.setSaveImageURL(folder.file("first.png"));
    view.setSaveImageURL("file://" + folder.file("second.png"));
    // from another thread, as the engine's output thread calls it
    auto frame = frameWithPicture(qRgb(200, 40, 10));
    // setInputFrame gets a bare pointer, so the frame is owned by the test body, where it outlives
    // both the thread and the queued delivery.
    std::thread output([&] { view.setInputFrame(frame.get()); });
    output.join();
    // A blue frame arrives before the queued calls run. The saved pixel must still be the first
    // frame's colour, because the request belongs to the first frame after it was set and is used
    // up by it.
    auto next = frameWithPicture(qRgb(0, 0, 255));
    view.setInputFrame(next.get());
    deliverQueuedCalls();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.file("first.png"))));
    QImage saved(QString::fromStdString(folder.file("second.png")));
    ASSERT_FALSE(saved.isNull());
    // This is the size of the frame's own picture, not of the 640 by 480 view, so the save is no
    // grab of the window.
    EXPECT_EQ(saved.size(), QSize(64, 48));
    EXPECT_EQ(saved.pixel(10, 10), qRgb(200, 40, 10));
    EXPECT_EQ(view.saveImageURL(), "");
}

TEST_F(PreviewView, HiddenItTakesNoPictureButFollowsTheClipOfTrackV0) {
    view.hide();
    auto frame = frameWithPicture(qRgb(255, 255, 255));
    addEvent(*frame, "playingNode", "v0", "Bars");
    view.setInputFrame(frame.get());
    deliverQueuedCalls();
    EXPECT_EQ(view.currentVideo(), "Bars");
    view.show();
    // The white frame came while the view was hidden, so the centre is still black, although the
    // clip name was taken from that same frame.
    EXPECT_EQ(picture().pixel(320, 240), qRgb(0, 0, 0));
    auto other = frameWithPicture(qRgb(255, 255, 255));
    // An end on v1 must not clear the name; only the later finishedNode on v0 empties it.
    addEvent(*other, "finishedNode", "v1");
    view.setInputFrame(other.get());
    deliverQueuedCalls();
    EXPECT_EQ(view.currentVideo(), "Bars");
    auto finished = ZUVFrame::create(8, 8, zuv::Value(), nullptr); // no picture: the last one stays
    addEvent(*finished, "finishedNode", "v0");
    view.setInputFrame(finished.get());
    deliverQueuedCalls();
    EXPECT_EQ(view.currentVideo(), "");
    EXPECT_EQ(picture().pixel(320, 240), qRgb(255, 255, 255));
}

TEST_F(PreviewView, TheTimecodeBoxShowsTheModesTime) {
    ZUVProjectTimecode::fps25();
    view.setShowTimecode(true);
    view.setTimecodeMode(EnginePreviewView::Elapsed);
    auto frame = frameWithPicture(qRgb(0, 0, 0));
    // Elapsed mode takes this attribute as seconds: 2.0 becomes "00:00:02:00". The frame's
    // timecode is set to a quite different time, so the text reveals which source was used.
    frame->renderAttributes()["elapsedTime"] = zuv::Value(2.0);
    frame->timecode()->setHours(10, 0, 0, 5);
    view.setInputFrame(frame.get());
    deliverQueuedCalls();
    EXPECT_EQ(view.timecodeText(), "00:00:02:00");
    view.setTimecodeMode(EnginePreviewView::Clock);
    // The same frame again, so the changed text can come from the new mode alone.
    view.setInputFrame(frame.get());
    deliverQueuedCalls();
    EXPECT_EQ(view.timecodeText(), "10:00:00:05");
}

TEST(PreviewViewDefaults, TheStoredWindowFrameReadsBack) {
    EXPECT_EQ(EnginePreviewView::rectFromString(EnginePreviewView::rectString(QRect(5, 6, 500, 375))),
              QRect(5, 6, 500, 375));
    // Text that is no rectangle reads back as a null QRect, which a caller can tell from a stored
    // frame.
    EXPECT_TRUE(EnginePreviewView::rectFromString("nonsense").isNull());
}
