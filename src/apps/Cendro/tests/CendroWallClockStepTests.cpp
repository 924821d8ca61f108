// The wall clock is stepped under a playing Cendro (a clock shim preloaded
// into it moves CLOCK_REALTIME, gettimeofday and time; its monotonic clock
// runs on): the card keeps receiving frames, the clip on air plays on, the
// next clip starts when the stepped wall clock reaches its start, and the
// engine is not restarted by its drift rule.
#include "apps/Cendro/tests/CendroPlayout.h"
#include "apps/Cendro/tests/CendroProcess.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVXMLDocument.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace cendrotest;

namespace {

// Where the stepped clip's start may land against the stepped wall clock: the
// output line's own lead on the wall clock, a few frames.
constexpr double kStartTolerance = 0.25;
// The drift rule of the channel server's configuration: restart on 5 s.
constexpr int kRestartDriftSeconds = 5;

struct StepCase {
    const char *name;
    double step;          // seconds the wall clock is stepped by
    double atOnceSeconds; // the engine's setting wallClockStepAtOnceSeconds
    bool clipPlaysOn;     // the clip on air plays to its end (else it is left at once)
};

struct Clip {
    std::string id, path;
    int inPoint, frames;
    ZUVProjectTimecode start;
    std::string node(bool withStart) const {
        std::string text = "<node id=\"" + id + "\"><resource type=\"0\">" + path + "</resource>" +
                           "<attribute key=\"zuvName\" type=\"0\">Clip " + id + "</attribute>" +
                           "<attribute key=\"zuvInPoint\" type=\"7\">" + std::to_string(inPoint) + "</attribute>" +
                           "<attribute key=\"zuvDuration\" type=\"7\">" + std::to_string(frames) + "</attribute>";
        if (withStart) text += "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() + "</attribute>";
        return text + "</node>";
    }
};

// The timecode of a report of that name and node ("" when none came).
std::string reportTimecode(const std::vector<std::string> &messages, const std::string &name, const std::string &id) {
    for (const std::string &message : messages) {
        if (!message.starts_with("<frameEvents>")) continue;
        const zuv::XMLNodePtr events = zuv::parseXML(message);
        if (!events) continue;
        for (const zuv::XMLNodePtr &child : events->children()) {
            const std::string *nodeID = child->isElement() ? child->attribute("id") : nullptr;
            if (child->name() == name && nodeID && *nodeID == id)
                return child->textFromSingleChildElementWithName("timecode").value_or("");
        }
    }
    return "";
}

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The channel server's format command with the drift rule on.
std::string formatWithDriftRestart() {
    std::vector<std::string> items;
    std::stringstream list(palFormatCommand(2).substr(std::string("retRequestFormat ").size()));
    for (std::string item; std::getline(list, item, ',');) items.push_back(item);
    items[18] = std::to_string(kRestartDriftSeconds);
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ",") + item;
    return "retRequestFormat " + text;
}

class CendroWallClockStep : public CendroTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CendroWallClockStep, KeepsTheCardFedAndStartsTheNextClipOnTheSteppedWallClock) {
    const StepCase &c = GetParam();
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 576p 25 8 Bit"));
    const std::string offsetFile = roots.userRoot() + "/wall-clock-offset";
    ASSERT_TRUE(zuv::test::writeFile(offsetFile, "0\n"));

    // A of 4 s, then B of 2 s, each with pictures of its own.
    std::string error;
    zuv::test::TempFolder media;
    Clip a{"A", media.file("a.mov"), 10, 100, {}}, b{"B", media.file("b.mov"), 150, 50, {}};
    for (const Clip *clip : {&a, &b}) {
        zuv::media::test::MovieSpec spec;
        spec.frames = clip->inPoint + clip->frames + 5;
        spec.bFrames = 0;
        ASSERT_TRUE(zuv::media::test::makeMovie(clip->path, spec, &error)) << error;
    }

    const uint16_t port = freePort();
    setenv("LD_PRELOAD", ZUV_WALL_CLOCK_SHIM, 1);
    setenv("ZUV_WALL_CLOCK_OFFSET_FILE", offsetFile.c_str(), 1);
    const char *asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0";
    const std::string previousAsan = asan ? asan : "";
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    Process cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0", "-preRollSeconds", "3",
                    "-wallClockStepAtOnceSeconds", std::to_string(c.atOnceSeconds)});
    unsetenv("LD_PRELOAD");
    unsetenv("ZUV_WALL_CLOCK_OFFSET_FILE");
    if (previousAsan.empty()) unsetenv("ASAN_OPTIONS");
    else setenv("ASAN_OPTIONS", previousAsan.c_str(), 1);

    ASSERT_TRUE(cendro.waitForLog("Listening for the channel server on port " + std::to_string(port)));
    Recorder recorder;
    ZUVNetworkStream::Ptr stream = connectChannelServer(port, recorder);
    const auto answered = [&](const std::string &text, size_t times) {
        return runMainUntil(
            [&] { return size_t(std::count(recorder.strings.begin(), recorder.strings.end(), text)) >= times; }, 60);
    };
    ASSERT_TRUE(runMainUntil([&] { return recorder.ready == 1; }));
    stream->writeString(formatWithDriftRestart());
    ASSERT_TRUE(runMainUntil([&] { return recorder.configurations.size() == 1; }, 60)) << cendro.log();
    stream->writeString("channel C");
    stream->writeString("tracks v0T");
    ASSERT_TRUE(answered("ackTracks", 1));
    stream->writeString("play");
    ASSERT_TRUE(answered("ackPlay", 1));

    // A from six seconds from now; B two seconds after A's end on the wall
    // clock as it will be after a step forward (as it is now for one back).
    ZUVProjectTimecode::fps25();
    a.start = *ZUVProjectTimecode::now();
    a.start.addSeconds(6);
    b.start = a.start;
    b.start.addFrames(uint32_t(a.frames));
    b.start.addSeconds(uint32_t(std::max(c.step, 0.0)) + 2);
    stream->writeString("<loadResources>" + a.node(false) + b.node(false) + "</loadResources>");
    stream->writeString("<playlist action=\"replace\"><track id=\"v0\">" + a.node(true) + b.node(true) +
                        "</track></playlist>");
    ASSERT_TRUE(answered("ackPlaylist", 2));

    // A second and a half into A the wall clock steps.
    ASSERT_TRUE(runMainUntil([&] { return !reportTimecode(recorder.strings, "playingNode", "A").empty(); }, 60))
        << cendro.log();
    const double aOnAir = steadyNow();
    runMainUntil([&] { return steadyNow() > aOnAir + 1.5; }, 5);
    ASSERT_TRUE(zuv::test::writeFile(offsetFile, std::to_string(c.step) + "\n"));
    const double stepped = steadyNow();
    const double wallAtStep = ZUVAbsoluteTimeGetCurrent(); // the test's own clock is not stepped

    ASSERT_TRUE(runMainUntil([&] { return !reportTimecode(recorder.strings, "finishedNode", "B").empty(); }, 60))
        << cendro.log();
    stream->writeString("quit");
    EXPECT_EQ(cendro.waitForExit(), 0) << "the engine that played is the one that quit\n" << cendro.log();
    stream->setDelegate(nullptr);
    stream->disconnect();
    reader.stop();
    const std::string log = cendro.log();

    // The step is logged once with its size; the drift rule is on and does not fire.
    char stepLine[96];
    std::snprintf(stepLine, sizeof stepLine, "Wall clock stepped by %+.3f s", c.step);
    const size_t logged = log.find(stepLine);
    EXPECT_NE(logged, std::string::npos) << log;
    EXPECT_EQ(log.find(stepLine, logged + 1), std::string::npos) << "logged once";
    EXPECT_NE(log.find("Will restart on master time drift of " + std::to_string(kRestartDriftSeconds * 25) + " frames"),
              std::string::npos);
    EXPECT_EQ(log.find("will re-start cendro"), std::string::npos) << log;
    EXPECT_EQ(reportTimecode(recorder.strings, "playingNode", "B"), b.start.XMLRepresentation());

    const std::vector<int> shown = reader.indices();
    const std::vector<double> arrived = reader.arrivals();
    const auto firstOf = [&](const Clip &clip) {
        return size_t(std::find_if(shown.begin(), shown.end(),
                                   [&](int index) { return index >= clip.inPoint && index < clip.inPoint + clip.frames; }) -
                      shown.begin());
    };
    const size_t aFirst = firstOf(a), bFirst = firstOf(b);
    ASSERT_LT(aFirst, shown.size()) << "A never showed";
    ASSERT_LT(bFirst, shown.size()) << "B never showed\n" << log;

    // A after the step: to its last pictures when it plays on, else not past the step.
    const int aLast = a.inPoint + a.frames - 3;
    const auto aLastShown = std::find_if(shown.begin(), shown.end(), [&](int index) { return std::abs(index - aLast) <= 1; });
    if (c.clipPlaysOn) {
        ASSERT_NE(aLastShown, shown.end()) << "A did not play on to its end";
        EXPECT_GT(arrived[size_t(aLastShown - shown.begin())], stepped);
    } else {
        EXPECT_EQ(aLastShown, shown.end()) << "A played on";
    }
    // B's first picture when the stepped wall clock reaches B's start.
    const double bDue = stepped + (b.start.toDate() - (wallAtStep + c.step));
    EXPECT_NEAR(arrived[bFirst], bDue, kStartTolerance + kArrivalMargin)
        << "B came " << arrived[bFirst] - bDue << " s off its stepped wall time";
    EXPECT_EQ(shown[bFirst], b.inPoint) << "B starts at its in point";

    // From A's first picture to B's last the card never misses a frame.
    const auto bLast = std::find_if(shown.rbegin(), shown.rend(), [&](int index) { return index >= b.inPoint; });
    const size_t last = size_t(shown.rend() - bLast) - 1;
    double longest = 0;
    for (size_t i = aFirst + 1; i <= last; ++i) longest = std::max(longest, arrived[i] - arrived[i - 1]);
    EXPECT_LT(longest, kFramePeriod + kArrivalMargin) << "the card waited that long for a frame";
    RecordProperty("longestFrameGapMilliseconds", std::to_string(int(longest * 1000)));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CendroWallClockStep,
    ::testing::Values(StepCase{"Forward8s", 8, 60, true}, StepCase{"Back8s", -8, 60, true},
                      // An hour under a setting above it waits for the cut as well.
                      StepCase{"ForwardAnHourAtTheCut", 3600, 7200, true},
                      // An hour over the default setting is followed at once: A is left.
                      StepCase{"ForwardAnHourAtOnce", 3600, 60, false}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

} // namespace
