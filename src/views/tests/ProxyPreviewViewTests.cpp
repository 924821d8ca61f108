// The proxy preview offscreen: binary blocks by content type, the bandwidth
// report, the meters from the audio record, the reset, and a simulated
// capture device chosen in the defaults.
#include "views/ProxyPreviewView.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

// Counts the view's notifications so that a test can tell a block the view took from one it
// dropped. The counters are not reset, so an expected value covers the whole test up to that line.
struct RecordingDelegate : ProxyPreviewViewDelegate {
    int frames = 0, frameRecords = 0, audioRecords = 0, streamRecords = 0, systemRecords = 0;
    std::vector<uint32_t> bandwidths;
    void proxyPreviewViewReceivedFrame(ProxyPreviewView &) override { ++frames; }
    void proxyPreviewViewReceivedFrameDiagnostics(ProxyPreviewView &) override { ++frameRecords; }
    void proxyPreviewViewReceivedAudioDiagnostics(ProxyPreviewView &) override { ++audioRecords; }
    void proxyPreviewViewReceivedStreamDiagnostics(ProxyPreviewView &) override { ++streamRecords; }
    void proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &) override { ++systemRecords; }
    void proxyPreviewViewBandwidth(ProxyPreviewView &, uint32_t bytes) override { bandwidths.push_back(bytes); }
};

// Encodes a plain picture in memory through a QBuffer that writes into bytes. JPEG is lossy even
// at quality 95, so a pixel read back later has to be compared with near() and not for equality.
std::vector<uint8_t> jpegOf(QColor colour, int width = 64, int height = 36) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Builds a record of the full size, since a shorter one is ignored by the view: a 32-bit count at
// byte 0, the left level as a float at byte 4, the right one at byte 8 and zeros after that. The
// numbers are copied in the machine's own byte order.
std::vector<uint8_t> audioRecord(float left, float right) {
    std::vector<uint8_t> record(ProxyPreviewView::kAudioDiagnosticsSize, 0);
    const uint32_t samples = 1;
    std::memcpy(record.data(), &samples, 4);
    std::memcpy(record.data() + 4, &left, 4);
    std::memcpy(record.data() + 8, &right, 4);
    return record;
}

// Compares channel by channel and leaves alpha out. With the default tolerance a red of 188 still
// matches 200, and 187 does not.
bool near(QRgb a, QColor b, int tolerance = 12) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

class ProxyPreviewViewTest : public ::testing::Test {
  protected:
    void SetUp() override { setSource(ProxyPreviewView::kProxyPreview); }
    void TearDown() override {
        // The defaults are shared between tests, so a choice left behind could decide the source
        // of a later view.
        for (const char *key : {"livePreviewDevice", "livePreviewDeviceID"}) zuv::UserDefaults::standard().remove(key);
    }
    // Without an id the stored one is removed, not left alone; otherwise going from "bars-1" back
    // to the proxy feed would leave the old device's id beside the new title.
    static void setSource(const char *title, const char *id = nullptr) {
        auto &defaults = zuv::UserDefaults::standard();
        defaults.set("livePreviewDevice", title);
        if (id) defaults.set("livePreviewDeviceID", id);
        else defaults.remove("livePreviewDeviceID");
    }
    // The delegate is attached after construction, so whatever the view reports while it is being
    // built goes uncounted. The clock reads now on each call through the captured fixture, which
    // outlives the view held by the test body. The rectangles and pixels expected below depend on
    // the 640 by 360 size.
    std::unique_ptr<ProxyPreviewView> makeView() {
        auto view = std::make_unique<ProxyPreviewView>();
        view->resize(640, 360);
        view->setDelegate(&delegate);
        view->setClock([this] { return now; });
        return view;
    }
    RecordingDelegate delegate;
    double now = 1000.0;
};

TEST_F(ProxyPreviewViewTest, WithoutLivePreviewBlocksChangeNothing) {
    setSource(ProxyPreviewView::kNoLivePreview);
    auto view = makeView();
    EXPECT_FALSE(view->wantsProxyPreview());
    view->receivedBinaryData(jpegOf(Qt::red), "proxyframe");
    view->receivedBinaryData(audioRecord(1, 1), "audiodiagnostics");
    view->receivedBinaryData(std::vector<uint8_t>(68, 7), "sysdiagnostics");
    EXPECT_FALSE(view->hasFrame());
    EXPECT_TRUE(view->picture().isNull());
    EXPECT_EQ(view->meterBarRect(0).height(), 0);
    EXPECT_EQ(view->systemDiagnostics(), (std::array<uint8_t, 68>{}));
    EXPECT_EQ(delegate.frames + delegate.audioRecords + delegate.systemRecords, 0);
}

TEST_F(ProxyPreviewViewTest, BlocksByContentTypeAndShortRecordsIgnored) {
    auto view = makeView();
    ASSERT_TRUE(view->wantsProxyPreview());
    EXPECT_TRUE(view->metersShown());
    view->receivedBinaryData(jpegOf(QColor(200, 30, 40)), "proxyframe");
    EXPECT_TRUE(view->hasFrame());
    EXPECT_EQ(delegate.frames, 1);
    const QImage shown = view->grab().toImage();
    EXPECT_TRUE(near(shown.pixel(320, 100), QColor(200, 30, 40))) << std::hex << shown.pixel(320, 100);

    std::vector<uint8_t> frameRecord(440);
    // The cast wraps at 256, so byte 435 holds 179. Reading that back further down shows that the
    // late part of the record was stored too.
    for (size_t i = 0; i < frameRecord.size(); ++i) frameRecord[i] = uint8_t(i);
    view->receivedBinaryData(frameRecord, "framediagnostics");
    EXPECT_EQ(delegate.frameRecords, 1);
    EXPECT_EQ(view->frameDiagnostics()[435], uint8_t(435));
    view->receivedBinaryData(std::vector<uint8_t>(56, 3), "streamdiagnostics");
    view->receivedBinaryData(std::vector<uint8_t>(68, 4), "sysdiagnostics");
    EXPECT_EQ(delegate.streamRecords, 1);
    EXPECT_EQ(delegate.systemRecords, 1);
    // a short record changes nothing and tells nobody
    view->receivedBinaryData(std::vector<uint8_t>(55, 9), "streamdiagnostics");
    view->receivedBinaryData(std::vector<uint8_t>(10, 9), "audiodiagnostics");
    EXPECT_EQ(view->streamDiagnostics()[0], 3);
    EXPECT_EQ(delegate.streamRecords, 1);
    EXPECT_EQ(delegate.audioRecords, 0);
    // As long as a system record, but of an unknown type: the 4 found at the end of this test
    // shows that the length alone does not get a block stored.
    view->receivedBinaryData(std::vector<uint8_t>(68, 5), "unknown");
    // a picture that does not decode: still a frame, no picture
    view->receivedBinaryData({0xFF, 0xD8, 0x00}, "proxyframe");
    // The count goes from 1 to 2 although nothing could be decoded, and the red picture from
    // before is gone instead of staying on.
    EXPECT_EQ(delegate.frames, 2);
    EXPECT_TRUE(view->picture().isNull());

    view->resetDiagnostics();
    EXPECT_EQ(view->frameDiagnostics()[435], 0);
    EXPECT_EQ(view->streamDiagnostics()[0], 0);
    EXPECT_EQ(view->systemDiagnostics()[0], 4); // the system record stays
}

// The fake clock reads 1000.0, 1000.5 and 1001.2. The third frame brings the report but is not
// part of it: 10000 + 10000 bytes give 20000. The frames are zeros, no valid JPEG, and their size
// counts all the same.
TEST_F(ProxyPreviewViewTest, BandwidthCoversTheFramesBeforeTheNextSecond) {
    auto view = makeView();
    const std::vector<uint8_t> frame(10000, 0);
    view->receivedBinaryData(frame, "proxyframe");
    now += 0.5;
    view->receivedBinaryData(frame, "proxyframe");
    EXPECT_TRUE(delegate.bandwidths.empty());
    now += 0.7; // 1.2 s after the first
    view->receivedBinaryData(frame, "proxyframe");
    EXPECT_EQ(delegate.bandwidths, std::vector<uint32_t>{20000});
}

TEST_F(ProxyPreviewViewTest, MetersShowTheAudioLevels) {
    auto view = makeView();
    view->receivedBinaryData(audioRecord(0.5f, 1.0f), "audiodiagnostics");
    EXPECT_EQ(delegate.audioRecords, 1);
    // The box is 344 high, the view less 8 pixels above and below, and the bar may fill 16 less
    // than that, 328. A level of 0.5 therefore gives 164.
    const int full = 360 - 32;
    EXPECT_EQ(view->meterBarRect(0).height(), full / 2);
    EXPECT_EQ(view->meterBarRect(1).height(), full);
    EXPECT_EQ(view->leftMeterBoxRect(), QRect(8, 8, 10, 344));
    EXPECT_EQ(view->rightMeterBoxRect(), QRect(622, 8, 10, 344));
    // the bars are drawn: the half bar ends half-way up, coloured at its foot
    const QImage shown = view->grab().toImage();
    const QRect half = view->meterBarRect(0), whole = view->meterBarRect(1);
    // QRect's bottom() is the last row inside the bar, and four rows above top() is the empty part
    // of the box. The full bar has no such empty part, so the next check looks sideways instead.
    EXPECT_NE(shown.pixel(half.center().x(), half.bottom()), shown.pixel(half.center().x(), half.top() - 4));
    EXPECT_NE(shown.pixel(whole.center().x(), whole.top() + 1), shown.pixel(whole.center().x() + 5, whole.top() + 1));

    view->setBufferStatus(0.5f);
    EXPECT_EQ(view->bufferLevelRect().width(), (view->bufferBarRect().width() - 8) / 2);
    view->setTimecode("10:00:00:00");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->timecodeText(), "10:00:00:00");

    view->resetViews();
    EXPECT_EQ(view->timecodeText(), "--:--:--");
    EXPECT_EQ(view->meterBarRect(0).height(), 0);
    EXPECT_EQ(view->meterBarRect(1).height(), 0);
    EXPECT_EQ(view->bufferLevelRect().width(), 0);
    EXPECT_FALSE(view->hasFrame());
}

// A simulated capture device playing SMPTE bars.
class CaptureTest : public ProxyPreviewViewTest {
  protected:
    void SetUp() override {
        ProxyPreviewViewTest::SetUp();
        const std::string file =
            zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/SimulatedCaptureDevices.plist");
        zuv::Value::Dictionary bars{{"Name", "Bars"}, {"UniqueID", "bars-1"}, {"Width", int64_t(160)},
                                    {"Height", int64_t(90)}, {"FrameRate", int64_t(50)}};
        zuv::test::writeFile(file, "");
        ASSERT_TRUE(zuv::writePropertyListFile(file, zuv::Value(zuv::Value::Dictionary{
                                                          {"Devices", zuv::Value::Array{zuv::Value(bars)}}})));
    }
    // Being a member, it exists before SetUp writes the device file and lasts until after TearDown
    // has cleaned the defaults.
    zuv::test::TempRoots roots;
};

// Processes events until the condition holds or five seconds pass.
bool eventually(const std::function<bool()> &condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Asked once more after the loop, so a condition met by the last round of events still counts.
    return condition();
}

TEST_F(CaptureTest, ACaptureDeviceReplacesTheProxyFeedUntilTheFeedIsChosenAgain) {
    setSource("Bars", "bars-1");
    auto view = makeView();
    EXPECT_TRUE(view->captureActive());
    EXPECT_FALSE(view->wantsProxyPreview());
    EXPECT_FALSE(view->metersShown());
    EXPECT_EQ(view->liveDeviceID(), "bars-1");
    // read again (the delegate now set): the running device stays and counts as a frame
    view->updatedPreferencesDidShowPreview(true);
    EXPECT_TRUE(view->captureActive());
    EXPECT_EQ(view->liveDeviceID(), "bars-1");
    // The device was already opened in makeView, before a delegate was attached, so the one frame
    // counted comes from the second reading.
    EXPECT_EQ(delegate.frames, 1);
    ASSERT_TRUE(eventually([&] { return !view->picture().isNull(); }));
    // the bars' first column is light grey, the second yellow
    const QImage picture = view->picture();
    // Seven equal columns over 160 pixels are about 23 wide each, so x 5 falls in the first and x
    // 30 in the second.
    EXPECT_TRUE(near(picture.pixel(5, 20), QColor(191, 191, 191), 24)) << std::hex << picture.pixel(5, 20);
    EXPECT_TRUE(near(picture.pixel(30, 20), QColor(191, 191, 0), 24)) << std::hex << picture.pixel(30, 20);
    // blocks from the channel change nothing meanwhile
    view->receivedBinaryData(audioRecord(1, 1), "audiodiagnostics");
    EXPECT_EQ(delegate.audioRecords, 0);

    setSource(ProxyPreviewView::kProxyPreview);
    view->updatedPreferencesDidShowPreview(true);
    EXPECT_FALSE(view->captureActive());
    EXPECT_TRUE(view->metersShown());
    EXPECT_TRUE(view->picture().isNull());
    EXPECT_EQ(view->liveDeviceID(), "");

    // a device that is not there: no source, no picture
    setSource("Gone", "missing");
    view->updatedPreferencesDidShowPreview(true);
    EXPECT_FALSE(view->captureActive());
    EXPECT_FALSE(view->hasFrame());
}

TEST_F(CaptureTest, AViewThatLeavesCaptureDevicesToItsOwnerOpensNone) {
    // The view is built on the proxy feed because with the device already chosen it would open it
    // during construction, before setShowsCaptureDevices could prevent that.
    setSource(ProxyPreviewView::kProxyPreview);
    auto view = makeView();
    view->setShowsCaptureDevices(false);
    setSource("Bars", "bars-1");
    view->updatedPreferencesDidShowPreview(false);
    EXPECT_FALSE(view->captureActive());
    // The choice still counts as a capture device, so the proxy feed is not asked for although
    // this view opened nothing itself.
    EXPECT_FALSE(view->wantsProxyPreview());
    EXPECT_FALSE(view->hasFrame());
    EXPECT_EQ(view->liveDeviceID(), "");
    EXPECT_EQ(delegate.frames, 0);
}

} // namespace
