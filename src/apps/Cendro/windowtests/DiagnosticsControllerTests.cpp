// The diagnostics panels offscreen, fed frames as the output stage feeds them:
// the dropped-frame count, the current movie, the timing views, the stream
// figures and the saved document.
#include "apps/Cendro/DiagnosticsController.h"
#include "platform/base/ZUVFileIO.h"
#include "preview/ZUVFrame.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Builds small frames by hand, passes them to a DiagnosticsController through onOutputFrame and
// reads back its counters, timing views, text fields and saved XML. frameWith sets the flags and
// render time that decide how a frame is counted, while addEvent attaches the node events that the
// movie field follows. text reads a field only after the posted events have been delivered. Each
// test makes its own controller, so no count carries over from one test to the next.
constexpr uint32_t kLate = 0x2, kDroppedByClock = 0x8, kStreamStatistics = 0x40;

ZUVFrame::Ptr frameWith(uint32_t flags, uint32_t renderMs = 0) {
    auto frame = ZUVFrame::create(8, 8, zuv::Value(), nullptr);
    frame->setFlags(flags);
    frame->setTimeRender(renderMs);
    return frame;
}

void addEvent(ZUVFrame &frame, const std::string &name, const std::string &track, const std::string &clip = "") {
    auto event = zuv::XMLNode::element(name);
    event->setAttribute("trackID", track);
    event->addChild(zuv::XMLNode::element("name", clip));
    frame.events().add(event);
}

// A field may be set by a call queued to this thread, so the posted events are delivered first;
// reading at once could return the previous text.
std::string text(DiagnosticsController &controller, const std::string &name) {
    QCoreApplication::sendPostedEvents();
    return controller.field(name)->text().toStdString();
}

} // namespace

TEST(Diagnostics, TheFirst49OutputFramesNeverCountAsDroppedEvenWhenLate) {
    DiagnosticsController controller;
    // on another thread, as the output stage calls it
    std::thread output([&] {
        // The temporary frame lives until the call returns, which is as long as the reference
        // passed to the controller is needed here.
        for (int i = 0; i < 49; ++i) controller.onOutputFrame(*frameWith(kLate));
    });
    // Joining puts the 49 calls before the reads and the 50th frame, so the counters are compared
    // without a race.
    output.join();
    EXPECT_EQ(controller.droppedFrames(), 0u);
    controller.onOutputFrame(*frameWith(kLate)); // the 50th
    EXPECT_EQ(controller.droppedFrames(), 1u);
    // Late together with the clock's flag adds nothing to the dropped count, but the frame is
    // still an output frame: 49 + 1 + 1 + 1 = 52.
    controller.onOutputFrame(*frameWith(kLate | kDroppedByClock)); // the master clock's own drop
    controller.onOutputFrame(*frameWith(0, 7));
    EXPECT_EQ(controller.droppedFrames(), 1u);
    EXPECT_EQ(controller.outputFrames(), 52u);
    // only the frame that was not late fed the timing views
    EXPECT_EQ(controller.timerView(CendroDiagnosticsView::Render)->totalSamples(), 1u);
    EXPECT_EQ(controller.timerView(CendroDiagnosticsView::Render)->maximumTime(), 7u);
    controller.reset(0);
    EXPECT_EQ(controller.droppedFrames(), 0u);
    EXPECT_EQ(controller.timerView(CendroDiagnosticsView::Render)->totalSamples(), 0u);
}

TEST(Diagnostics, AFinishedNodeOfTrackV0ShowsAQuestionMarkAndOtherTracksChangeNothing) {
    DiagnosticsController controller;
    auto playing = frameWith(0);
    addEvent(*playing, "playingNode", "v0", "Bars.mov");
    controller.onOutputFrame(*playing);
    EXPECT_EQ(text(controller, "currentMovie"), "Bars.mov");
    // One frame carries two events, and neither may touch the field: v1 finishing is not v0
    // finishing, and a clip starting on a0 must not replace the v0 name.
    auto other = frameWith(0);
    addEvent(*other, "finishedNode", "v1");
    addEvent(*other, "playingNode", "a0", "Tone.wav");
    controller.onOutputFrame(*other);
    EXPECT_EQ(text(controller, "currentMovie"), "Bars.mov");
    auto finished = frameWith(0);
    addEvent(*finished, "finishedNode", "v0");
    controller.onOutputFrame(*finished);
    EXPECT_EQ(text(controller, "currentMovie"), "?");
}

TEST(Diagnostics, StreamFiguresComeFromFramesWithStreamStatistics) {
    DiagnosticsController controller;
    auto frame = frameWith(kStreamStatistics);
    frame->setStreamOutputBytes(10 * 1024);
    frame->setStreamMuxerAudioPacketsDropped(3);
    controller.onOutputFrame(*frame);
    // The view samples the growth since the previous frame in whole units of 1024 bytes: 10 first,
    // then 14 - 10 = 4, with the extra 100 bytes lost. That gives a maximum of 10 and a total of
    // 14.
    frame->setStreamOutputBytes(14 * 1024 + 100);
    controller.onOutputFrame(*frame);
    const CendroDiagnosticsView *bytes = controller.timerView(CendroDiagnosticsView::StreamSize);
    EXPECT_EQ(bytes->totalSamples(), 2u);
    EXPECT_EQ(bytes->maximumTime(), 10u);
    EXPECT_EQ(bytes->totalTime(), 14u);
    EXPECT_EQ(text(controller, "streamingDroppedAudioPacketsField"), "3");
    EXPECT_EQ(text(controller, "streamingHardwareEncodingField"), "No");
    // A frame without the stream flag must not add even a zero sample, so the count stays at 2.
    controller.onOutputFrame(*frameWith(0));
    EXPECT_EQ(bytes->totalSamples(), 2u);
}

TEST(Diagnostics, TheSavedDocumentHoldsTheShownTextsAndTheTimingViews) {
    zuv::test::TempFolder folder;
    DiagnosticsController controller;
    // Set on the label itself, so finding "Play" in the file proves that the shown text is what
    // gets saved.
    controller.field("mode")->setText("Play");
    for (uint32_t ms : {4u, 6u}) controller.onOutputFrame(*frameWith(0, ms));
    const std::string path = folder.file("cendro.xml");
    ASSERT_TRUE(controller.writeDiagnostics(path));
    // A failed read becomes an empty text, and the check below then judges the parsed result.
    auto document = zuv::parseXML(zuv::readFileBytes(path).value_or(""));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->name(), "cendro");
    auto system = document->firstElementForName("system");
    ASSERT_TRUE(system);
    // std::stol throws on text without a number, so a blank processor count fails the test too.
    EXPECT_GT(std::stol(system->firstElementForName("processorCount")->stringValue()), 0);
    auto diagnostics = document->firstElementForName("diagnostics");
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->firstElementForName("mode")->stringValue(), "Play");
    auto render = diagnostics->firstElementForName("render");
    ASSERT_TRUE(render);
    EXPECT_EQ(render->firstElementForName("maximumTime")->stringValue(), "6");
    EXPECT_EQ(render->firstElementForName("totalTime")->stringValue(), "10");
    EXPECT_EQ(render->firstElementForName("totalSamples")->stringValue(), "2");
    EXPECT_TRUE(document->firstElementForName("engine"));
}
