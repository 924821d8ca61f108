// The preview's movies on the engine's clip controllers, checked by pixels on
// a generated clip whose every frame differs everywhere (moving bands, and a
// colour that changes with the frame): each picture the preview shows must
// be nearest to the clip's picture of the time it reports, as the platform's
// own reader decodes it. Rate 1 plays on, other rates seek on every tick, a
// jog back past the start shows the first picture, and a growing file's new
// player is swapped in only by the main run loop.
// Before Qt's headers, whose "slots" keyword it would meet.
#include "preview/ZUVQuicktimeRemoteVideoController.h"

#include "views/PlayoutPreviewView.h"

#include "beam/testsupport/ClipMaker.h"
#include "platform/media/movie/ZUVAssetReader.h"
#include "views/ZUVPreviewOverlays.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using TC = ZUVProjectTimecode;

constexpr int kFrames = 40;
const QSize kClipSize(160, 90);

// Mean difference of the red, green and blue bytes of two pictures of one size.
double difference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size() || x.isNull()) return 1e9;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

class PlayoutPreviewPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        TC::fps25();
        folder = new zuv::test::TempFolder;
        zuv::beam::test::ClipSpec spec; // moving bands drawn by the maker
        spec.width = kClipSize.width();
        spec.height = kClipSize.height();
        spec.frames = kFrames;
        spec.audioStreams = 0;
        spec.gopSize = 10;
        spec.container = "mov";
        std::string error;
        ASSERT_TRUE(zuv::beam::test::makeClip(clipPath(), spec, &error)) << error;
        // The reference: every picture of the clip through the platform's reader.
        auto asset = ZUVAsset::assetWithPath(clipPath());
        ASSERT_TRUE(asset);
        auto reader = ZUVAssetReader::create(asset);
        auto output = ZUVAssetReaderTrackOutput::create(
            asset->tracksWithMediaType(ZUVMediaType_Video).front(), ZUVPixelFormat_32ARGB);
        reader->addOutput(output);
        ASSERT_TRUE(reader->startReading());
        pictures = new std::vector<QImage>;
        while (ZUVSampleBufferRef sample = output->copyNextSampleBuffer()) {
            if (ZUVPixelBufferRef buffer = ZUVSampleBufferGetImageBuffer(sample))
                pictures->push_back(
                    zuv::views::imageOfPixelBuffer(buffer).convertToFormat(QImage::Format_ARGB32));
            ZUVSampleBufferRelease(sample);
        }
        ASSERT_EQ(pictures->size(), size_t(kFrames));
    }
    static void TearDownTestSuite() {
        delete pictures;
        pictures = nullptr;
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        TC::fps25();
        std::string error;
        surface = PlayoutPreviewSurface::create(&error);
        ASSERT_TRUE(surface) << error;
    }
    static std::string clipPath() { return folder->file("bands.mov"); }

    // The shown picture is the clip's picture of that frame: nearer to it than
    // to any other by far, and close to it.
    static ::testing::AssertionResult shows(const QImage &shown, int64_t frame) {
        if (shown.size() != kClipSize) return ::testing::AssertionFailure() << "a picture of the clip's size";
        std::vector<double> d;
        for (const QImage &picture : *pictures)
            d.push_back(difference(shown, picture));
        const auto best = size_t(std::min_element(d.begin(), d.end()) - d.begin());
        double second = 1e9;
        for (size_t i = 0; i < d.size(); ++i)
            if (i != best) second = std::min(second, d[i]);
        std::ostringstream why;
        why << "frame " << frame << ": nearest " << best << " (" << d[best] << ", next " << second << ")";
        if (int64_t(best) == frame && d[best] < 3 && d[best] < 0.6 * second)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why.str();
    }

    static zuv::test::TempFolder *folder;
    static std::vector<QImage> *pictures;
    std::unique_ptr<PlayoutPreviewSurface> surface;
};
zuv::test::TempFolder *PlayoutPreviewPlayerTest::folder = nullptr;
std::vector<QImage> *PlayoutPreviewPlayerTest::pictures = nullptr;

TEST_F(PlayoutPreviewPlayerTest, RateOnePlaysOnThroughTheControllerFrameByFrame) {
    auto movie = PlayoutPreviewPlayer::open(clipPath(), 25, *surface);
    ASSERT_TRUE(movie);
    // The clip is decoded by a decoder child of the clip controllers.
    const auto *remote = dynamic_cast<const ZUVQuicktimeRemoteVideoController *>(&movie->controller());
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->program(), "ZUVMovieDecoder");
    EXPECT_EQ(movie->durationFrames(), kFrames);
    EXPECT_EQ(movie->pictureSize(), kClipSize);
    movie->setRate(1);
    for (int64_t frame = 0; frame < 12; ++frame) {
        EXPECT_FALSE(movie->tick());
        ASSERT_EQ(movie->currentTime(), frame);
        EXPECT_TRUE(shows(movie->picture(), frame));
        // Sent to its time once, then read on frame after frame.
        EXPECT_EQ(movie->controller().elapsedFrames(), uint64_t(frame + 1));
    }
    // Stopped, the ticks keep the picture.
    movie->setRate(0);
    for (int i = 0; i < 3; ++i)
        movie->tick();
    EXPECT_EQ(movie->currentTime(), 11);
    EXPECT_TRUE(shows(movie->picture(), 11));
    // To the end, where it stops.
    movie->setCurrentTime(kFrames - 2);
    movie->setRate(1);
    movie->tick();
    EXPECT_FALSE(movie->tick());
    EXPECT_TRUE(shows(movie->picture(), kFrames - 1));
    EXPECT_TRUE(movie->tick()) << "the end";
    EXPECT_EQ(movie->rate(), 0);
    EXPECT_EQ(movie->currentTime(), kFrames - 1);
}

TEST_F(PlayoutPreviewPlayerTest, ShuttleAndRewindSendTheControllerToEveryNewTime) {
    auto movie = PlayoutPreviewPlayer::open(clipPath(), 25, *surface);
    ASSERT_TRUE(movie);
    movie->setCurrentTime(10);
    movie->tick();
    EXPECT_TRUE(shows(movie->picture(), 10));
    struct Step {
        double rate;
        int64_t frame;
    } steps[] = {{3, 13}, {3, 16}, {3, 19}, {-2, 17}, {-2, 15}, {-5, 10}, {-5, 5}, {-5, 0}};
    for (const Step &s : steps) {
        movie->setRate(s.rate);
        movie->tick();
        ASSERT_EQ(movie->currentTime(), s.frame) << s.rate;
        EXPECT_TRUE(shows(movie->picture(), s.frame));
        EXPECT_EQ(movie->controller().elapsedFrames(), 1u) << "sent to the time, one picture read";
    }
    // Rewinding past the start stops at the first picture.
    movie->tick();
    EXPECT_EQ(movie->currentTime(), 0);
    EXPECT_EQ(movie->rate(), 0);
    EXPECT_TRUE(shows(movie->picture(), 0));
    // Drawn smaller, the picture keeps to the content's size.
    movie->setPictureSize(QSize(80, 45));
    movie->setCurrentTime(7);
    movie->tick();
    EXPECT_EQ(movie->picture().size(), QSize(80, 45));
    const QImage small = (*pictures)[7].scaled(80, 45, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(difference(movie->picture(), small), 10.0);
}

TEST_F(PlayoutPreviewPlayerTest, AJogBackPastTheStartShowsTheFirstPicture) {
    PlayoutPreviewView view;
    view.resize(kClipSize);
    view.setPath(clipPath());
    view.jogFrames(6);
    ASSERT_TRUE(view.movie());
    EXPECT_EQ(view.movie()->currentTime(), 6);
    EXPECT_TRUE(shows(view.movie()->picture(), 6));
    view.jogFrames(-10);
    EXPECT_EQ(view.movie()->currentTime(), 0);
    EXPECT_TRUE(shows(view.movie()->picture(), 0));
}

TEST_F(PlayoutPreviewPlayerTest, AGrowingFilesNewPlayerIsSwappedInOnlyByTheMainRunLoop) {
    const std::string path = folder->file("growing.mov");
    std::filesystem::copy_file(clipPath(), path);
    PlayoutPreviewView view;
    view.resize(kClipSize);
    view.setPath(path);
    view.jogFrames(5);
    const PlayoutPreviewPlayer *before = view.movie();
    ASSERT_TRUE(before);
    view.updateNode();
    ASSERT_TRUE(view.isInUpdate());
    // The worker opens the new player meanwhile; without the main run loop nothing is swapped.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(view.movie(), before);
    EXPECT_TRUE(view.isInUpdate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isInUpdate(); }, 10000));
    ASSERT_TRUE(view.movie());
    EXPECT_NE(view.movie(), before);
    EXPECT_EQ(view.movie()->currentTime(), 5);
    EXPECT_TRUE(shows(view.movie()->picture(), 5)) << "the new player shows the same time";
}

} // namespace
