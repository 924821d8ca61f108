// The channel window's summary, event devices, alert and gateway settings and
// toolbar commands on Qt's offscreen platform over real channel bundles: the
// engine's diagnostics records are built here and handed to the summary's
// preview as the engine sends them.
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowToolbar.h"
#include "apps/Dravik/AutomatorChannelWindowEvents.h"
#include "apps/Dravik/AutomatorChannelWindowSummary.h"
#include "apps/Dravik/AutomatorEngineDiagnosticsView.h"
#include "apps/Dravik/windowtests/ChannelWindowBundles.h"
#include "server/tests/support/ScriptPlugInLoader.h"
#include "model/ZUVAsRunLog.h"
#include "server/ZUVAutomatorMOS.h"
#include "server/ZUVAutomatorTrack.h"
#include "preview/deviceevents/ZUVEventDeviceSetting.h"
#include "guikit2/ZUVGK2LevelIndicator.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "engine/ZUVVantorDiagnostics.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

using dravikwindowtest::engineClient;
using dravikwindowtest::track;
using Setting = ZUVEventDeviceSetting;

// Copies the whole record, padding included, as raw memory. That is valid only for trivially
// copyable types, so a record holding a string or a vector must not be passed here.
template <class Record> std::vector<uint8_t> bytesOf(const Record &record) {
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The buffer writes straight into data, which is declared first so that it outlives the buffer.
// The result is a complete JPEG stream of a small single-colour picture.
std::vector<uint8_t> jpegOf(const QColor &color) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return {data.begin(), data.end()};
}

// Aims at the middle of the segment's own rectangle, so the click holds whatever the control's
// width. sendEvent delivers before it returns and does not take ownership, which is why both
// events can live on the stack. The release reports no button as still held.
void click(ZUVGK2SegmentedControl &control, int segment) {
    const QPointF at = control.rectForSegment(segment, QRectF(control.rect())).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, control.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, control.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&control, &release);
}

// Fixture with a fixed order of use: makeChannel writes the bundles first, then open starts the
// server over their folder. The helpers that go through the window or the server need open to have
// run.
class ChannelWindowSummaryTest : public ::testing::Test {
  protected:
    // The assertion sits in a void helper, so a failure marks the test as failed but returns only
    // from here; the test body carries on.
    void makeChannel(const std::string &name, const std::string &more) {
        ASSERT_TRUE(dravikwindowtest::writeChannelBundle(roots, name, more));
    }
    // The server and its window, shown and unlocked.
    void open() {
        // Set before the server is constructed, replacing any value already there. It is
        // process-wide and nothing here restores it.
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
        automator = std::make_unique<ZUVAutomator>(dravikwindowtest::settingsFolder(roots));
        window = std::make_unique<AutomatorChannelWindowController>(*automator);
        // Must be in place before the lock is clicked, as it answers the question of administrator
        // rights with yes. A later click on the same segment locks the window again.
        window->administratorRight = [] { return true; };
        window->show();
        click(window->toolbarAuthorize(), 0);
        // Events are run until the window reports itself unlocked; tests then start from an
        // editable window.
        ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return window->authorized(); }, 20));
    }
    // Closes leftover visible windows, such as sheets and messages, so that none reaches the next
    // test. The window goes before the server, because it was built on a reference to it, and the
    // server is cleaned up before it is destroyed. A test that never called open has neither,
    // hence the check on the server.
    void TearDown() override {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget != window.get() && widget->isVisible()) widget->close();
        window.reset();
        if (automator) automator->cleanUp();
        automator.reset();
    }
    // Looks the name up anew on every call and gives null when no channel has it, so tests that
    // expect the channel to exist dereference the result directly.
    ZUVAutomator::Channel channel(const std::string &name) const {
        for (const ZUVAutomator::Channel &candidate : automator->channels())
            if (candidate->name() == name) return candidate;
        return nullptr;
    }
    const AutomatorChannelWindowSummary::SummaryViews &summary() const {
        return window->summaryTab().summary();
    }
    // The type string tells the receiver how to read the bytes, so the two must match:
    // "framediagnostics" goes with a ZUVFrameDiagnostics, "proxyframe" with a JPEG.
    void send(const std::vector<uint8_t> &bytes, const char *type) {
        summary().preview->receivedBinaryData(bytes, type);
    }

    // Declared first and therefore destroyed last: the folders' owner outlives the server and the
    // window that work on them.
    zuv::test::TempRoots roots;
    std::unique_ptr<ZUVAutomator> automator;
    std::unique_ptr<AutomatorChannelWindowController> window;
};

} // namespace

TEST_F(ChannelWindowSummaryTest, AFrameRecordFeedsTheGraphsWithItsSamplesAndAlwaysShowsItsCounters) {
    // Comes before any timecode is built or shown, since the expected texts count 25 frames to the
    // second.
    ZUVProjectTimecode::fps25();
    makeChannel("Main", track("v0"));
    open();
    struct Case {
        uint32_t samples;
        int32_t difference;
        const char *shownDifference;
        uint32_t renderTotal, renderMaximum;
    };
    // At 25 frames a second a difference of -30 is one second and five frames, and 51 is two
    // seconds and one frame. The render times of the first three entries are 10, 20 and 10, so two
    // samples add 30 and three add 40, both with a maximum of 20.
    const Case cases[] = {{0, 0, "+00:00:00:00", 0, 0}, {2, -30, "-00:00:01:05", 30, 20}, {3, 51, "+00:00:02:01", 40, 20}};
    uint32_t samplesBefore = 0;
    for (const Case &c : cases) {
        ZUVFrameDiagnostics record{};
        // All 25 entries are filled although at most three are declared as samples. If the graphs
        // ignored the sample count, the render total would grow by 260 instead of 0, 30 or 40.
        for (uint32_t i = 0; i < 25; ++i)
            record.frameTimes[i] = {100 + i, i < 2 ? 10 + 10 * i : 10, 0, 5};
        record.frameSamples = c.samples;
        // Gives 7, 9 and 10 in turn, so the label must show the latest record's count and not a
        // sum. The first record has no samples and must still update it.
        record.skippedFrames = 7 + c.samples;
        record.resyncFrames = 3;
        record.playlistBuffer = ZUVProjectTimecode::withHours(0, 0, 4, 0).ticks();
        record.referenceTimecode = ZUVProjectTimecode::withHours(10, 0, 0, 12).ticks();
        record.referenceTimecodeDifference = c.difference;
        record.pipelineStatus = 0.5f;
        // The graph's total runs on across records, so the value from before the send is
        // subtracted to get this record's share.
        const uint32_t renderBefore = summary().render->totalTime();
        send(bytesOf(record), "framediagnostics");
        SCOPED_TRACE(c.samples);
        EXPECT_EQ(summary().render->totalSamples(), samplesBefore + c.samples);
        EXPECT_EQ(summary().quicktime->totalSamples(), samplesBefore + c.samples);
        EXPECT_EQ(summary().render->totalTime() - renderBefore, c.renderTotal);
        EXPECT_EQ(summary().render->maximumTime(), c.renderMaximum);
        samplesBefore += c.samples;
        EXPECT_EQ(summary().droppedFrames->text(), QString::number(7 + c.samples));
        EXPECT_EQ(summary().resyncFrames->text(), "3");
        EXPECT_EQ(summary().timecodeDifference->text(), c.shownDifference);
        EXPECT_EQ(summary().referenceTimecode->text(), "10:00:00:12");
        EXPECT_EQ(summary().playlistBuffer->text(), "00:00:04:00");
        EXPECT_FLOAT_EQ(summary().preview->bufferStatus(), 0.5f);
    }
    // Frame output takes the fourth figure of an entry, 5 throughout. The quicktime graph takes
    // the first, and its maximum of 102 is 100 + 2 from the third sample of the last record.
    EXPECT_EQ(summary().frameOutput->maximumTime(), 5u);
    EXPECT_EQ(summary().quicktime->maximumTime(), 102u);
}

TEST_F(ChannelWindowSummaryTest, SystemFiguresTakeTheirLightsAtTheLimits) {
    makeChannel("Main", track("v0"));
    open();
    using C = AutomatorChannelWindowImages;
    struct Case {
        uint32_t flags;
        uint64_t memory;
        uint32_t temperature, fanLoad;
        const char *memoryText, *temperatureText, *fanText;
        C::Light memoryLight, temperatureLight, fanLight;
    };
    const uint64_t gb = 1ull << 30;
    // The rows sit just below, on the first limit and on the second: 2 and 3 GB, 85 and 95
    // degrees, 70 and 90 percent. One byte under 2 GB still rounds to "2.00GB" but keeps the OK
    // light, so the light follows the byte count and not the text. In the last row the flags leave
    // only the temperature valid: memory and fan show a dash and no light, though their values
    // would otherwise give an error.
    const Case cases[] = {
        {7, 2 * gb - 1, 84, 69, "2.00GB", "84°C", "1200RPM (69%)", C::LightOK, C::LightOK, C::LightOK},
        {7, 2 * gb, 85, 70, "2.00GB", "85°C", "1200RPM (70%)", C::LightPending, C::LightPending, C::LightPending},
        {7, 3 * gb, 95, 90, "3.00GB", "95°C", "1200RPM (90%)", C::LightError, C::LightError, C::LightError},
        {4, 3 * gb, 40, 90, "-", "40°C", "-", C::LightNone, C::LightOK, C::LightNone},
    };
    for (const Case &c : cases) {
        SystemDiagnosticsRecord record{};
        record.flags = c.flags;
        // The one memory entry that is filled; the others stay zero, so the label and its light
        // must get their figure from here.
        record.memory[5] = c.memory;
        record.fanSpeed = 1200;
        record.fanLoad = c.fanLoad;
        record.cpuTemperature = c.temperature;
        send(bytesOf(record), "sysdiagnostics");
        SCOPED_TRACE(c.temperature);
        EXPECT_EQ(summary().memoryLabel->text(), QString::fromUtf8(c.memoryText));
        EXPECT_EQ(summary().cpuTempLabel->text(), QString::fromUtf8(c.temperatureText));
        EXPECT_EQ(summary().fanLabel->text(), QString::fromUtf8(c.fanText));
        EXPECT_EQ(summary().memoryIcon->property("light").toInt(), c.memoryLight);
        EXPECT_EQ(summary().cpuTempIcon->property("light").toInt(), c.temperatureLight);
        EXPECT_EQ(summary().fanIcon->property("light").toInt(), c.fanLight);
    }
}

TEST_F(ChannelWindowSummaryTest, StreamByteCountsBecomeKiBPerSampleAndTheCountersShow) {
    makeChannel("Main", track("v0"));
    open();
    // The byte counts are running totals, not amounts per record, so they have to be sent in
    // rising order.
    for (uint64_t bytes : {0ull, 2048ull, 5120ull}) {
        ZUVStreamDiagnostics record{};
        record.frameSamples = 1;
        record.outputBytes = bytes;
        record.inputVideoFramesDropped = 4;
        record.muxerAudioPacketsDropped = (1ull << 32) + 9; // the low 32 bits show
        record.inputBufferStatus = 0.25f;
        record.hardwareEncoding = 1;
        send(bytesOf(record), "streamdiagnostics");
    }
    // A record without a sample adds none.
    ZUVStreamDiagnostics empty{};
    // A megabyte that must not reach the graph, because frameSamples is zero. The counters of this
    // record are shown all the same.
    empty.outputBytes = 1 << 20;
    send(bytesOf(empty), "streamdiagnostics");
    // A sample is the growth since the previous record in KiB: 0, then 2048 / 1024 = 2, then (5120
    // - 2048) / 1024 = 3.
    const std::vector<uint32_t> shown = summary().streamOutputBytes->shownSamples(3);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(summary().streamOutputBytes->totalSamples(), 3u);
    EXPECT_EQ(summary().encoderDroppedVideo->text(), "0"); // the last record's
    EXPECT_EQ(summary().hardwareEncoder->text(), "No");
    // Has no samples either, yet its counters replace the zeros of the record before.
    ZUVStreamDiagnostics last{};
    last.muxerAudioPacketsDropped = (1ull << 32) + 9;
    last.inputVideoFramesDropped = 4;
    last.muxerBufferStatus = 0.75f;
    last.hardwareEncoding = 1;
    send(bytesOf(last), "streamdiagnostics");
    EXPECT_EQ(summary().muxerDroppedAudio->text(), "9");
    EXPECT_EQ(summary().encoderDroppedVideo->text(), "4");
    EXPECT_EQ(summary().hardwareEncoder->text(), "Yes");
    EXPECT_DOUBLE_EQ(summary().muxerPipeline->doubleValue(), 0.75);
    // Goes through the delegate, the path by which the preview reports its bandwidth. Bytes are
    // divided by 1024 and the remainder dropped: 1023 gives 0 and 5121 gives 5.
    summary().preview->delegate()->proxyPreviewViewBandwidth(*summary().preview, 1023);
    EXPECT_EQ(summary().bandwidth->text(), "0 KB/s");
    summary().preview->delegate()->proxyPreviewViewBandwidth(*summary().preview, 5 * 1024 + 1);
    EXPECT_EQ(summary().bandwidth->text(), "5 KB/s");
}

TEST_F(ChannelWindowSummaryTest, AUserResetKeepsTheClipAndPictureAndAnotherEngineClearsThem) {
    // The track's master names the client's identifier, which is what gives the channel a primary
    // engine. The two channels need different engines for the switch further down to count as a
    // change.
    makeChannel("First", "<clients>" + engineClient("E", "Engine", 1) + "</clients>" + track("v0", "<master>E</master>"));
    makeChannel("Second", "<clients>" + engineClient("F", "Other", 2) + "</clients>" + track("v0", "<master>F</master>"));
    open();
    const ZUVAutomator::Channel first = channel("First");
    // Without this check the comparison of the selected engine below could pass with null on both
    // sides.
    ASSERT_TRUE(first && first->engineRoles().primaryEngine());
    window->selectChannel(first, true);
    ASSERT_EQ(window->summaryTab().selectedEngine(), first->engineRoles().primaryEngine());
    send(jpegOf(Qt::blue), "proxyframe");
    window->automatorChannelEnginePlayingOnTrack(*automator, first, first->engineRoles().primaryEngine(),
                                                 std::string("Bars"), "v0");
    ZUVFrameDiagnostics record{};
    record.frameSamples = 1;
    record.skippedFrames = 5;
    send(bytesOf(record), "framediagnostics");
    // Picture and sample must be there first, or the checks after the reset would prove nothing.
    ASSERT_TRUE(summary().preview->hasFrame());
    ASSERT_EQ(summary().render->totalSamples(), 1u);

    // The reset empties the graphs and counters, which belong to the measuring, and leaves the
    // clip and picture, which belong to what the engine is playing.
    summary().resetVideo->click();
    EXPECT_EQ(summary().render->totalSamples(), 0u);
    EXPECT_EQ(summary().currentClip->text(), "Bars");
    EXPECT_TRUE(summary().preview->hasFrame());
    EXPECT_EQ(summary().droppedFrames->text(), "0"); // the preview's record starts again
    EXPECT_EQ(summary().memoryLabel->text(), "-");

    // A change of engine, unlike the reset, also drops the clip name, the picture and the
    // timecode, since they would describe the wrong engine.
    window->selectChannel(channel("Second"), true);
    EXPECT_EQ(window->summaryTab().selectedEngine(), channel("Second")->engineRoles().primaryEngine());
    EXPECT_EQ(summary().currentClip->text(), "");
    EXPECT_FALSE(summary().preview->hasFrame());
    EXPECT_EQ(summary().preview->timecodeText(), "--:--:--");
}

TEST_F(ChannelWindowSummaryTest, AChannelWithoutEnginesShowsNoneOfTheFiguresOfTheOneShownBefore) {
    ZUVProjectTimecode::fps25();
    makeChannel("OnAir", "<clients>" + engineClient("E", "Engine", 1) + "</clients>" + track("v0", "<master>E</master>"));
    // No clients and no master on the track, so this channel has no engine to select.
    makeChannel("Bare", track("v0"));
    open();
    window->selectChannel(channel("OnAir"), true);
    ZUVFrameDiagnostics frame{};
    frame.skippedFrames = 9;
    frame.resyncFrames = 2;
    frame.referenceTimecode = ZUVProjectTimecode::withHours(10, 0, 0, 12).ticks();
    frame.playlistBuffer = ZUVProjectTimecode::withHours(0, 0, 4, 0).ticks();
    send(bytesOf(frame), "framediagnostics");
    ZUVStreamDiagnostics stream{};
    stream.inputVideoFramesDropped = 4;
    stream.hardwareEncoding = 1;
    send(bytesOf(stream), "streamdiagnostics");
    window->summaryTab().proxyPreviewViewBandwidth(*summary().preview, 8192);
    // Bound once and read across the channel changes below: the same labels are reused for
    // whichever channel is selected, which is how old figures could linger.
    const auto &s = summary();
    // Makes sure real figures are on show before the switch, so that the blanks found afterwards
    // come from clearing. 8192 bytes read as 8 KB.
    ASSERT_EQ(s.droppedFrames->text(), "9");
    ASSERT_EQ(s.referenceTimecode->text(), "10:00:00:12");
    ASSERT_EQ(s.encoderDroppedVideo->text(), "4");
    ASSERT_EQ(s.bandwidth->text(), "8 KB/s");

    window->selectChannel(channel("Bare"), true);
    ASSERT_FALSE(window->summaryTab().selectedEngine());
    // With no engine these labels are blank rather than zero, as a "0" would read like a
    // measurement. The memory label uses its dash instead.
    for (QLabel *figure : {s.droppedFrames, s.resyncFrames, s.referenceTimecode, s.timecodeDifference, s.playlistBuffer,
                           s.bandwidth, s.encoderDroppedVideo, s.encoderDroppedAudio, s.muxerDroppedVideo,
                           s.muxerDroppedAudio, s.hardwareEncoder, s.lastResetDate})
        EXPECT_EQ(figure->text(), "") << figure->objectName().toStdString();
    EXPECT_EQ(s.memoryLabel->text(), "-");

    // Back on the engine: its counters start from its next record, the old one's figures are gone.
    window->selectChannel(channel("OnAir"), true);
    // Counters read zero instead of the earlier 9 and 4, while the timecode and bandwidth stay
    // blank until the engine sends new ones.
    EXPECT_EQ(s.droppedFrames->text(), "0");
    EXPECT_EQ(s.encoderDroppedVideo->text(), "0");
    EXPECT_EQ(s.referenceTimecode->text(), "");
    EXPECT_EQ(s.bandwidth->text(), "");
}

TEST_F(ChannelWindowSummaryTest, TheSegmentsShowTheirPanes) {
    makeChannel("Main", track("v0"));
    open();
    EXPECT_EQ(window->summaryTab().summaryDiagnosticsPane(), summary().videoPane);
    // Runs backwards because the video pane, segment 0, is already showing: this way every click
    // has to change the pane.
    for (int segment : {2, 1, 0}) {
        click(*summary().diagnosticsType, segment);
        // The array follows the order of the segments, so the segment number is also the index of
        // its pane.
        QWidget *const panes[] = {summary().videoPane, summary().streamPane, summary().systemPane};
        EXPECT_EQ(window->summaryTab().summaryDiagnosticsPane(), panes[segment]);
        EXPECT_TRUE(panes[segment]->isVisible());
    }
    EXPECT_EQ(summary().render->title(), "Render frame");
    EXPECT_EQ(summary().streamOutputBytes->title(), "Size (KiB)");
    EXPECT_EQ(summary().render->textAlignment(), Qt::AlignLeft);
}

// ---- event devices and settings ----

TEST_F(ChannelWindowSummaryTest, TheProtocolSetsTheTransportsFieldsAndTheSettingAdded) {
    makeChannel("Main", track("v0"));
    open();
    const auto &e = window->eventsTab().eventSettings();
    // Picks the protocol by its stored tag, not by its position in the list, then calls the
    // handler itself so that the fields are up to date when choose returns.
    const auto choose = [&](int protocol) {
        e.protocol->setCurrentIndex(e.protocol->findData(protocol));
        window->eventsTab().eventProtocolChanged();
    };
    choose(Setting::kProtocolATEM);
    // This protocol works over the network alone: the serial button and port are disabled, the
    // address can be edited, and the port is shown but fixed.
    EXPECT_EQ(e.port->text(), "9990");
    EXPECT_EQ(window->eventsTab().eventCommunicationType(), 1);
    EXPECT_FALSE(e.port->isEnabled());
    EXPECT_TRUE(e.address->isEnabled());
    EXPECT_FALSE(e.transport->button(0)->isEnabled());
    EXPECT_FALSE(e.serialPort->isEnabled());
    e.address->setText("127.0.0.1");
    window->eventsTab().eventAdd();
    std::vector<Setting::Ptr> events = channel("Main")->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->protocol(), Setting::kProtocolATEM);
    EXPECT_EQ(events[0]->ethernetIPAddress(), "127.0.0.1");
    // The 9990 in the disabled field is for display; the stored setting keeps a port of 0.
    EXPECT_EQ(events[0]->ethernetIPPort(), 0u);
    EXPECT_EQ(e.table->numberOfRows(), 1);

    // This protocol needs neither transport, so every serial and network field is disabled. Adding
    // it still works and stores its own kind of communication, checked below as events[1].
    choose(Setting::kProtocolUsbGpioOut);
    for (QWidget *w : std::initializer_list<QWidget *>{e.transport->button(0), e.transport->button(1), e.serialPort,
                                                       e.baudRate, e.dataBits, e.parity, e.stopBits, e.address, e.port})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    window->eventsTab().eventAdd();

    // A serial protocol on the serial transport: the chosen port's title and path with the popups' tags.
    choose(Setting::kProtocolNCB);
    window->eventsTab().eventCommunicationTypePressed(0);
    EXPECT_TRUE(e.serialPort->isEnabled());
    EXPECT_FALSE(e.address->isEnabled());
    // The device server's ports come after the machine's own, so the last entry is the same
    // whatever ports the test machine has.
    e.serialPort->setCurrentIndex(e.serialPort->count() - 1);
    e.baudRate->setCurrentIndex(e.baudRate->findData(9600));
    window->eventsTab().eventAdd();
    // Read again because the vector is a copy taken when there was one event. The order is that of
    // adding: network, GPIO, serial.
    events = channel("Main")->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]->communication(), Setting::kCommunicationUsbGpio);
    EXPECT_EQ(events[2]->serialPortName(), "/dev/ttypf (Moxa 16)");
    EXPECT_EQ(events[2]->serialPortPath(), "/dev/ttypf");
    EXPECT_EQ(events[2]->serialPortBaudRate(), 9600u);
    // Saved with the channel.
    EXPECT_NE(zuv::test::readFile(channel("Main")->path() + "/config.xml").find("/dev/ttypf"), std::string::npos);
}

TEST_F(ChannelWindowSummaryTest, SixteenDeviceServerPortsFollowTheMachinesPorts) {
    using C = AutomatorChannelWindowEvents;
    const auto none = C::eventSerialPortList({});
    ASSERT_EQ(none.size(), 16u);
    EXPECT_EQ(none.front(), std::make_pair(QString("/dev/ttyp0 (Moxa 1)"), std::string("/dev/ttyp0")));
    // The path ends in a hexadecimal digit counted from 0 while the title counts from 1, so index
    // 10 is "a" and number 11.
    EXPECT_EQ(none[10], std::make_pair(QString("/dev/ttypa (Moxa 11)"), std::string("/dev/ttypa")));
    EXPECT_EQ(none.back(), std::make_pair(QString("/dev/ttypf (Moxa 16)"), std::string("/dev/ttypf")));
    // A later entry of the same title replaces the path.
    const auto some =
        C::eventSerialPortList({{"ttyS0", "/dev/ttyS0"}, {"/dev/ttyp3 (Moxa 4)", "/dev/other"}});
    // Two machine ports and sixteen fixed ones would make 18, but one title occurs in both and is
    // listed once.
    ASSERT_EQ(some.size(), 17u);
    EXPECT_EQ(some[0].first, "ttyS0");
    // The shared entry keeps the machine port's place in the list and takes the fixed port's path
    // instead of "/dev/other".
    EXPECT_EQ(some[1], std::make_pair(QString("/dev/ttyp3 (Moxa 4)"), std::string("/dev/ttyp3")));
}

TEST_F(ChannelWindowSummaryTest, AlertsNeedAGraphicAndAnAudioLayer) {
    makeChannel("Plain", track("v0") + track("a0"));
    makeChannel("Full", track("v0") + track("g0") + track("a0"));
    open();
    const auto &e = window->eventsTab().eventSettings();
    window->selectChannel(channel("Plain"), true);
    // Clicking a disabled button does nothing in Qt, so the box must be enabled for the next step
    // to mean anything.
    ASSERT_TRUE(e.easEnable->isEnabled());
    e.easEnable->click();
    ASSERT_TRUE(zuv::guitest::runEventsUntil(
        [] { return !zuv::guitest::shownWindowsWithLabel("FX or audio layer missing").empty(); }, 10));
    // The refusal leaves no half-made state: the box is unticked again and no alert server was
    // created.
    EXPECT_FALSE(e.easEnable->isChecked());
    EXPECT_FALSE(channel("Plain")->eas().easServer());
    // The message is answered before the next channel is selected, so it cannot stand in the way
    // of the second half.
    EXPECT_TRUE(zuv::guitest::answerWindowWithLabel("FX or audio layer missing", "Ok", window.get()));

    window->selectChannel(channel("Full"), true);
    e.easEnable->click();
    ASSERT_TRUE(channel("Full")->eas().easServer());
    // Port and template were not entered anywhere in this test; switching alerts on fills in these
    // defaults.
    EXPECT_EQ(channel("Full")->eas().easServer()->messagePort(), 4099);
    EXPECT_EQ(channel("Full")->eas().easTemplateName(), std::optional<std::string>("EAS.qtz"));
    // Switched on, the box cannot switch it off; the sheet offers the layers.
    EXPECT_FALSE(e.easEnable->isEnabled());
    EXPECT_TRUE(window->eventsTab().easPanel().panel->isVisible());
    // The sheet is already filled when the click returns, with the channel's graphic and audio
    // layers selected.
    EXPECT_EQ(window->eventsTab().easPanel().fxLayer->currentText(), "g0");
    EXPECT_EQ(window->eventsTab().easPanel().audioLayer->currentText(), "a0");
}

TEST_F(ChannelWindowSummaryTest, TheAsRunLogSettingsAreSavedWithTheChannel) {
    makeChannel("Main", track("v0"));
    open();
    const auto &e = window->eventsTab().eventSettings();
    e.asRunNewFileHour->setValue(6);
    EXPECT_EQ(e.asRunNewFileHourLabel->text(), "06:00");
    e.asRunFormat->setCurrentIndex(e.asRunFormat->findData(0));
    // The handler is told which control changed, so it is passed the popup whose index was just
    // set.
    window->eventsTab().asRunLogButtonPressed(e.asRunFormat);
    e.asRunFields->item(0)->setCheckState(Qt::Unchecked);
    // Fetched after all the edits. The caller owns the returned object, so one taken earlier could
    // not be relied on to show later changes.
    const std::unique_ptr<ZUVAsRunLog> log = channel("Main")->asRunLog();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->newFileHour(), 6);
    EXPECT_EQ(log->format(), 0);
    EXPECT_FALSE(log->fields().at(0)->enabled());
    // Reading the file shows that the edits were written out and not just held in memory. The hour
    // is stored as a plain number, without the "06:00" form of the label.
    EXPECT_NE(zuv::test::readFile(channel("Main")->path() + "/config.xml").find("arlNewFileHour=\"6\""),
              std::string::npos);
}

TEST_F(ChannelWindowSummaryTest, TheGatewayFieldsFollowTheLockAndAnOfflineChannel) {
    makeChannel("Main", track("v0"));
    open();
    const auto &m = window->eventsTab().mosSettings();
    EXPECT_EQ(m.status->text(), "The MOS service is stopped");
    EXPECT_TRUE(m.mosID->isEnabled());
    m.mosID->setText("quorvane.mos");
    m.mosPort->setText("10541");
    // Setting text from code does not emit editingFinished as a user leaving the field would, so
    // the save is called directly.
    window->eventsTab().saveMOSSettings();
    EXPECT_EQ(channel("Main")->scripts().mos()->mosID(), "quorvane.mos");
    EXPECT_EQ(channel("Main")->scripts().mos()->mosPort(), 10541u);
    // Locked: nothing is editable.
    click(window->toolbarAuthorize(), 0);
    ASSERT_FALSE(window->authorized());
    EXPECT_FALSE(m.mosID->isEnabled());
    EXPECT_FALSE(m.startStop->isEnabled());
}

TEST_F(ChannelWindowSummaryTest, TheGatewayFieldsAreLockedWhileItRunsAndEditableOnceItStops) {
    // The gateway is a script, so the plug-in that runs scripts has to be loaded before it can
    // start.
    ASSERT_TRUE(servertest::loadScriptPlugIn());
    makeChannel("Main", track("v0"));
    open();
    const auto &m = window->eventsTab().mosSettings();
    // Without the internal server only the channel's gateway script starts.
    m.internalServer->click();
    ASSERT_FALSE(channel("Main")->scripts().mos()->internalServer());
    // A minimal script at the place in the channel's bundle where the gateway looks for it. Its
    // mosStart takes the arguments and returns 0, after which the gateway counts as running.
    ASSERT_TRUE(zuv::test::writeFile(channel("Main")->path() + "/" + ZUVAutomatorMOS::kFolderName + "/" +
                                         ZUVAutomatorMOS::kScriptName,
                                     "function mosStart(ip, port, id, ncs, one, verbose, video, cg) { return 0; }"));
    m.startStop->click();
    ASSERT_TRUE(channel("Main")->scripts().mos()->isRunning());
    EXPECT_EQ(m.status->text(), "The MOS service is running");
    EXPECT_EQ(m.startStop->text(), "Stop");
    for (QLineEdit *edit : m.textFields()) EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    for (QWidget *w : std::initializer_list<QWidget *>{m.verboseLogging, m.reset, m.internalServer})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // These two stay usable while it runs: the button is the way to stop the gateway, and it now
    // reads "Stop".
    EXPECT_TRUE(m.startStop->isEnabled());
    EXPECT_TRUE(m.autoStart->isEnabled());
    m.startStop->click();
    EXPECT_FALSE(channel("Main")->scripts().mos()->isRunning());
    EXPECT_EQ(m.status->text(), "The MOS service is stopped");
    for (QLineEdit *edit : m.textFields()) EXPECT_TRUE(edit->isEnabled()) << edit->objectName().toStdString();
    EXPECT_TRUE(m.internalServer->isEnabled());
}

// ---- the toolbar ----

TEST_F(ChannelWindowSummaryTest, TheOfflineCopyOfAChannelIsMadeBesideItStartedAndListed) {
    makeChannel("News", track("v0"));
    open();
    window->selectChannel(channel("News"), true);
    click(window->toolbarCommands().toolbarChannels(), 1);
    const ZUVAutomator::Channel copy = channel("News (offline)");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isOffline());
    EXPECT_EQ(copy->path(), dravikwindowtest::settingsFolder(roots) + "/News (offline).zuvchannel");
    EXPECT_TRUE(std::filesystem::is_directory(copy->path()));
    EXPECT_EQ(window->channelTable().model()->rowCount(), 2);
    // A second copy of the same name fails without a message and lists nothing new.
    window->selectChannel(channel("News"), true);
    // The first copy already holds the name "News (offline)", so the call returns false. News had
    // to be selected again to ask for that same name.
    EXPECT_FALSE(window->toolbarCommands().addOfflineCopyOfSelectedChannel());
    EXPECT_EQ(automator->channels().size(), 2u);
}

TEST_F(ChannelWindowSummaryTest, TheNewLayerPopUpAddsTheTrackOrOnlySavesForItsTitle) {
    makeChannel("Main", track("v0"));
    open();
    const ZUVAutomator::Channel main = channel("Main");
    const std::string config = main->path() + "/config.xml";
    QComboBox &popup = window->toolbarCommands().channelNewLayer();
    struct Case {
        int item;
        size_t tracks;
        const char *identifier;
    };
    // Item 0 is the popup's title and adds no track. The cases share one channel and build on each
    // other, so the expected counts of 1, 2 and 3 depend on this order.
    for (const Case &c : {Case{0, 1, "v0"}, Case{4, 2, "a0"}, Case{2, 3, "g0"}}) {
        // Removed before each choice, so that finding the file afterwards proves this very step
        // saved the channel.
        std::filesystem::remove(config);
        popup.setCurrentIndex(c.item);
        window->onToolbarButton(&popup);
        SCOPED_TRACE(c.item);
        EXPECT_EQ(main->tracks().size(), c.tracks);
        EXPECT_TRUE(std::any_of(main->tracks().begin(), main->tracks().end(),
                                [&](const auto &t) { return t->identifier() == c.identifier; }));
        EXPECT_TRUE(std::filesystem::exists(config)); // saved
        EXPECT_EQ(window->tracksTable().model()->rowCount(), int(c.tracks));
        // The popup returns to its title after each choice, ready for the next one.
        EXPECT_EQ(popup.currentIndex(), 0);
    }
}
