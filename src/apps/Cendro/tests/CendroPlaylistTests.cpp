// The road of a playlist through a running Cendro: a channel server on
// loopback configures it for a simulated card, has it load two generated
// clips, plays them with a "replace" playlist and appends a third. Cendro
// acknowledges, pre-rolls and reports every clip's start and finish with the
// frames they happen at, and the card's frames show each clip's pictures; the
// captions of clips decoded in process reach the card and the stream.
#include "apps/Cendro/tests/CendroPlayout.h"
#include "apps/Cendro/tests/CendroProcess.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/media/movie/testsupport/ZUVStreamReadBack.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "preview/ZUVRemoteDecoder.h"
#include "platform/devices/ZUVOutputDevice.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>

using namespace cendrotest;

namespace {

// One report of a "frameEvents" message.
struct Report {
    std::string name, id, timecode;
};

std::vector<Report> frameReports(const std::vector<std::string> &messages) {
    std::vector<Report> reports;
    for (const std::string &message : messages) {
        if (!message.starts_with("<frameEvents>")) continue;
        const zuv::XMLNodePtr events = zuv::parseXML(message);
        if (!events) continue;
        for (const zuv::XMLNodePtr &child : events->children()) {
            if (!child->isElement()) continue;
            const std::string *id = child->attribute("id");
            reports.push_back({child->name(), id ? *id : "", child->textFromSingleChildElementWithName("timecode").value_or("")});
        }
    }
    return reports;
}

const Report *findReport(const std::vector<Report> &reports, const std::string &name, const std::string &id) {
    for (const Report &report : reports)
        if (report.name == name && report.id == id) return &report;
    return nullptr;
}

struct Clip {
    std::string id, path;
    int inPoint;
    ZUVProjectTimecode start;
};

constexpr int kClipFrames = 25;

// attributes: more attribute elements of the node.
std::string clipNode(const Clip &clip, bool withStart, const std::string &attributes = "") {
    std::string node = "<node id=\"" + clip.id + "\"><resource type=\"0\">" + clip.path + "</resource>" + attributes +
                       "<attribute key=\"zuvName\" type=\"0\">Clip " + clip.id + "</attribute>" +
                       "<attribute key=\"zuvInPoint\" type=\"7\">" + std::to_string(clip.inPoint) + "</attribute>" +
                       "<attribute key=\"zuvDuration\" type=\"7\">" + std::to_string(kClipFrames) + "</attribute>";
    if (withStart)
        node += "<attribute key=\"zuvStart\" type=\"7\">" + clip.start.XMLRepresentation() + "</attribute>";
    return node + "</node>";
}

// The pictures from a position on as runs ("12x1 13x2 0x40"), so that a long
// stretch of black does not hide what came after it.
std::string runsOf(const std::vector<int> &shown, size_t from) {
    std::string text;
    for (size_t i = from; i < shown.size();) {
        size_t end = i;
        while (end < shown.size() && shown[end] == shown[i]) ++end;
        text += std::to_string(shown[i]) + "x" + std::to_string(end - i) + " ";
        i = end;
    }
    return text;
}

// Each clip's movie, its pictures carrying their frame index, long enough for its in point and length.
void makeClipMovies(const std::vector<Clip> &clips) {
    for (const Clip &clip : clips) {
        zuv::media::test::MovieSpec spec;
        spec.frames = clip.inPoint + kClipFrames + 5;
        spec.bFrames = 0;
        std::string error;
        ASSERT_TRUE(zuv::media::test::makeMovie(clip.path, spec, &error)) << error;
    }
}

// Where the card showed each clip's pictures 2, 12 and 22 after its in point,
// one clip after the other: the positions of the first and the last found, or
// none with what the card showed instead. A sanitized engine on a busy machine
// may skip a late frame (the card repeats the one before): a picture or its
// neighbour is looked for.
std::optional<std::pair<size_t, size_t>> findClipPictures(const std::vector<int> &shown, const std::vector<Clip> &clips,
                                                          std::string *missing) {
    std::optional<size_t> first;
    size_t from = 0;
    for (const Clip &clip : clips) {
        for (int offset : {2, 12, 22}) {
            const int index = clip.inPoint + offset;
            const auto at = std::find_if(shown.begin() + std::ptrdiff_t(from), shown.end(),
                                         [index](int shownIndex) { return std::abs(shownIndex - index) <= 1; });
            if (at == shown.end()) {
                *missing = "clip " + clip.id + " frame " + std::to_string(index) +
                           " not on the card, which showed (picture x frames) " + runsOf(shown, from);
                return std::nullopt;
            }
            from = size_t(at - shown.begin());
            if (!first) first = from;
        }
    }
    return std::make_pair(first.value_or(0), from);
}

// Cendro on a simulated PAL card, playing for a channel server on loopback:
// started with three seconds of pre-roll (a sanitized decoder on two busy
// cores takes more than one to deliver its first picture), configured for
// progressive SD PAL with the tracks, and told to play.
struct PlayingEngine {
    explicit PlayingEngine(uint16_t port)
        : port(port), cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0", "-preRollSeconds", "3"}) {}
    // Whether the channel server was sent the text that many times.
    bool answered(const std::string &text, size_t times = 1) {
        return runMainUntil(
            [&] { return size_t(std::count(recorder.strings.begin(), recorder.strings.end(), text)) >= times; }, 60);
    }
    // "tracks": the comma-separated tracks ("v0T,g0T"); the output interlaced (0) or progressive (2).
    void start(const std::string &tracks, int interlaceMode = 2) {
        ASSERT_TRUE(cendro.waitForLog("Listening for the channel server on port " + std::to_string(port)));
        stream = connectChannelServer(port, recorder);
        ASSERT_TRUE(runMainUntil([&] { return recorder.ready == 1; }));
        stream->writeString(palFormatCommand(interlaceMode));
        ASSERT_TRUE(runMainUntil([&] { return recorder.configurations.size() == 1; }, 60)) << cendro.log();
        stream->writeString("channel C");
        stream->writeString("tracks " + tracks);
        ASSERT_TRUE(answered("ackTracks"));
        stream->writeString("play");
        ASSERT_TRUE(answered("ackPlay"));
    }
    // Plays until the node reports its finish, then quits the engine and closes the connection.
    void playUntilFinished(const std::string &id) {
        ASSERT_TRUE(runMainUntil([&] { return findReport(frameReports(recorder.strings), "finishedNode", id); }, 90))
            << cendro.log();
        stream->writeString("quit");
        EXPECT_EQ(cendro.waitForExit(), 0) << cendro.log();
        stream->setDelegate(nullptr);
        stream->disconnect();
    }

    const uint16_t port;
    Process cendro;
    Recorder recorder;
    ZUVNetworkStream::Ptr stream;
};

// Gives the clips their starts, one after the other from six seconds from now
// (time for the pre-roll and the decoders to start on a loaded machine), has
// the engine load them and plays them with a "replace" playlist of track v0;
// attributes: more attribute elements of every node.
void scheduleClips(PlayingEngine &engine, std::vector<Clip> &clips, const std::string &attributes = "") {
    ZUVProjectTimecode::fps25();
    ZUVProjectTimecode start = *ZUVProjectTimecode::now();
    start.addSeconds(6);
    std::string resources, playlist;
    for (Clip &clip : clips) {
        clip.start = start;
        start.addFrames(kClipFrames);
        resources += clipNode(clip, false, attributes);
        playlist += clipNode(clip, true, attributes);
    }
    engine.stream->writeString("<loadResources>" + resources + "</loadResources>");
    engine.stream->writeString("<playlist action=\"replace\"><track id=\"v0\">" + playlist + "</track></playlist>");
    EXPECT_TRUE(engine.answered("ackPlaylist", 2));
}

} // namespace

TEST_F(CendroTest, PlaysAReplacedAndAnAppendedPlaylistToTheCardAndReportsEveryClip) {
    // An AJA card with a progressive PAL mode whose frames go to the pipe.
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 576p 25 8 Bit"));

    // Three 4:3 clips whose pictures carry their frame index; each plays from
    // its own in point, so that its pictures tell it apart.
    zuv::test::TempFolder media;
    std::vector<Clip> clips = {{"A", media.file("a.mov"), 10, {}}, {"B", media.file("b.mov"), 60, {}},
                               {"C", media.file("c.mov"), 110, {}}};
    ASSERT_NO_FATAL_FAILURE(makeClipMovies(clips));

    PlayingEngine engine(freePort());
    ASSERT_NO_FATAL_FAILURE(engine.start("v0T"));
    Recorder &recorder = engine.recorder;
    const ZUVNetworkStream::Ptr &stream = engine.stream;

    // The clips follow each other from six seconds from now on: time for
    // the pre-roll and the decoders to start on a loaded machine.
    ZUVProjectTimecode::fps25();
    ZUVProjectTimecode start = *ZUVProjectTimecode::now();
    start.addSeconds(6);
    for (Clip &clip : clips) {
        clip.start = start;
        start.addFrames(kClipFrames);
    }
    stream->writeString("<loadResources>" + clipNode(clips[0], false) + clipNode(clips[1], false) + "</loadResources>");
    stream->writeString("<playlist action=\"replace\"><track id=\"v0\">" + clipNode(clips[0], true) +
                        clipNode(clips[1], true) + "</track></playlist>");
    stream->writeString("<playlist action=\"append\"><track id=\"v0\">" + clipNode(clips[2], true) + "</track></playlist>");
    EXPECT_TRUE(engine.answered("ackPlaylist", 3));
    ASSERT_NO_FATAL_FAILURE(engine.playUntilFinished("C"));
    reader.stop();

    // Every clip is pre-rolled once, starts at its start and finishes when the next one starts.
    const std::vector<Report> reports = frameReports(recorder.strings);
    for (size_t i = 0; i < clips.size(); ++i) {
        const Clip &clip = clips[i];
        SCOPED_TRACE(clip.id);
        const std::string preRoll = "<preRollNode id=\"" + clip.id + "\" trackID=\"v0\"/>";
        EXPECT_EQ(std::count(recorder.strings.begin(), recorder.strings.end(), preRoll), 1);
        const Report *playing = findReport(reports, "playingNode", clip.id);
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing->timecode, clip.start.XMLRepresentation()) << "the report carries the dated start";
        const Report *finished = findReport(reports, "finishedNode", clip.id);
        ASSERT_TRUE(finished);
        // The next clip starts on the frame this one finishes; the last one ends with its length.
        const int32_t played = ZUVProjectTimecode::withString(finished->timecode).framesSinceTimecode(clip.start);
        if (i + 1 < clips.size()) EXPECT_EQ(played, kClipFrames);
        else EXPECT_TRUE(played == kClipFrames - 1 || played == kClipFrames) << played;
    }

    // The card shows each clip's pictures from its in point on, one clip after the other.
    const std::vector<int> shown = reader.indices();
    ASSERT_FALSE(shown.empty());
    std::string missing;
    EXPECT_TRUE(findClipPictures(shown, clips, &missing)) << missing;
}

// An imported graphic clip (a node of resource type 8) on a graphics track:
// the engine's own script graphic opens the clip and draws its pictures over
// the whole frame, and the card shows them one after the other.
TEST_F(CendroTest, PlaysAGraphicClipThroughTheEnginesScriptGraphicToTheCard) {
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 576p 25 8 Bit"));
    std::string error;

    zuv::test::TempFolder media;
    const std::string clip = media.file("graphic.mov");
    zuv::media::test::MovieSpec spec;
    spec.frames = kClipFrames + 10;
    spec.bFrames = 0;
    ASSERT_TRUE(zuv::media::test::makeMovie(clip, spec, &error)) << error;

    PlayingEngine engine(freePort());
    ASSERT_NO_FATAL_FAILURE(engine.start("g0T"));
    const ZUVNetworkStream::Ptr &stream = engine.stream;

    ZUVProjectTimecode::fps25();
    ZUVProjectTimecode start = *ZUVProjectTimecode::now();
    start.addSeconds(6);
    const std::string node = "<node id=\"G\"><resource type=\"8\">" + clip + "</resource>" +
                             "<attribute key=\"zuvName\" type=\"0\">Graphic clip</attribute>" +
                             "<attribute key=\"zuvDuration\" type=\"7\">" + std::to_string(kClipFrames) + "</attribute>" +
                             "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() + "</attribute></node>";
    stream->writeString("<loadResources>" + node + "</loadResources>");
    stream->writeString("<playlist action=\"replace\"><track id=\"g0\">" + node + "</track></playlist>");
    EXPECT_TRUE(engine.answered("ackPlaylist", 2));
    ASSERT_NO_FATAL_FAILURE(engine.playUntilFinished("G"));
    reader.stop();

    EXPECT_TRUE(engine.cendro.log().find("Loading GRAPHICJSMOV file " + clip + " with ID G") != std::string::npos);
    const Report *playing = findReport(frameReports(engine.recorder.strings), "playingNode", "G");
    ASSERT_TRUE(playing);
    // The clip's pictures from its first on, in order (a late frame may repeat the one before).
    const std::vector<int> shown = reader.indices();
    size_t from = 0;
    for (int index : {2, 12, 22}) {
        const auto at = std::find_if(shown.begin() + std::ptrdiff_t(from), shown.end(),
                                     [index](int shownIndex) { return std::abs(shownIndex - index) <= 1; });
        ASSERT_NE(at, shown.end()) << "frame " << index << " not on the card, which showed (picture x frames) "
                                   << runsOf(shown, from) << "\n" << engine.cendro.log();
        from = size_t(at - shown.begin());
    }
}

// Graphic templates are outside input. Five that fault play over a clip:
// three whose render never returns (one spinning in script, two looping on GL
// clears and draws, whose work the driver's threads do), one that takes the GL
// context's lock and keeps it, one whose draw reads far past its vertex array.
// Each runaway is ended at its limit in real time and taken off air, the draw
// is refused, and the card keeps receiving frames in which the clip under
// them plays on.
TEST_F(CendroTest, GraphicsWhoseScriptsFaultLeaveTheClipUnderThemPlaying) {
    static constexpr int kInPoint = 10;
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 576p 25 8 Bit"));
    std::string error;

    zuv::test::TempFolder media;
    constexpr int kFrames = 75;
    const std::string clipPath = media.file("clip.mov");
    zuv::media::test::MovieSpec spec;
    spec.frames = kInPoint + kFrames + 5;
    spec.bFrames = 0;
    ASSERT_TRUE(zuv::media::test::makeMovie(clipPath, spec, &error)) << error;
    // The GL-bound runaways start while the clip plays, 0.8 and 1.6 seconds after their first
    // render, so that each holds the render stage on its own.
    const auto runsAwayAfter = [](int milliseconds, const std::string &setUp, const std::string &loop) {
        return "var first;\nfunction render(p) {\n    if (first === undefined) first = Date.now();\n"
               "    if (Date.now() - first < " + std::to_string(milliseconds) + ") return;\n" + setUp +
               "    for (;;) { " + loop + " }\n}\n";
    };
    const std::string clearLoop = runsAwayAfter(800, "", "glClear(0x4000); glFinish();");
    const std::string drawLoop = runsAwayAfter(1600,
                                               "    glVertexPointer(2, 0x1406, 0, [-1, -1, 3, -1, -1, 3]);\n"
                                               "    glEnableClientState(0x8074);\n",
                                               "glDrawArrays(4, 0, 3); glFinish();");
    struct Template {
        const char *track, *name;
        std::string render;
        bool runsAway;
    };
    const Template templates[] = {
        {"g0", "Runaway", "function render(p) { for (;;) {} }\n", true},
        {"g1", "Locked", "function render(p) { jsgl_lockContext(); }\n", false},
        {"g2", "Overrun",
         "function render(p) {\n"
         "    glVertexPointer(2, 0x1406, 0, [1, 2]);\n"
         "    glEnableClientState(0x8074);\n"
         "    glDrawArrays(4, 0, 100000);\n"
         "    glDisableClientState(0x8074);\n"
         "}\n",
         false},
        {"g3", "ClearLoop", clearLoop, true},
        {"g4", "DrawLoop", drawLoop, true},
    };
    for (const Template &graphic : templates) {
        const std::string folder = media.file(std::string(graphic.name) + ".jscomposition");
        zuv::folders::makeFolders(folder);
        ASSERT_TRUE(zuv::test::writeFile(folder + "/composition.js", graphic.render));
    }

    PlayingEngine engine(freePort());
    ASSERT_NO_FATAL_FAILURE(engine.start("v0T,g0T,g1T,g2T,g3T,g4T"));
    const ZUVNetworkStream::Ptr &stream = engine.stream;

    ZUVProjectTimecode::fps25();
    ZUVProjectTimecode start = *ZUVProjectTimecode::now();
    start.addSeconds(6);
    const auto node = [&](const std::string &id, int type, const std::string &path, bool withStart) {
        std::string text = "<node id=\"" + id + "\"><resource type=\"" + std::to_string(type) + "\">" + path +
                           "</resource><attribute key=\"zuvName\" type=\"0\">" + id + "</attribute>" +
                           "<attribute key=\"zuvInPoint\" type=\"7\">" + std::to_string(type == 0 ? kInPoint : 0) +
                           "</attribute><attribute key=\"zuvDuration\" type=\"7\">" + std::to_string(kFrames) +
                           "</attribute>";
        if (withStart) text += "<attribute key=\"zuvStart\" type=\"7\">" + start.XMLRepresentation() + "</attribute>";
        return text + "</node>";
    };
    std::string resources = node("V", 0, clipPath, false), playlist =
                                                              "<track id=\"v0\">" + node("V", 0, clipPath, true) + "</track>";
    for (const Template &graphic : templates) {
        const std::string folder = media.file(std::string(graphic.name) + ".jscomposition");
        resources += node(graphic.name, 7, folder, false);
        playlist += std::string("<track id=\"") + graphic.track + "\">" + node(graphic.name, 7, folder, true) + "</track>";
    }
    stream->writeString("<loadResources>" + resources + "</loadResources>");
    stream->writeString("<playlist action=\"replace\">" + playlist + "</playlist>");
    EXPECT_TRUE(engine.answered("ackPlaylist", 2));
    ASSERT_NO_FATAL_FAILURE(engine.playUntilFinished("V"));
    reader.stop();

    const std::string log = engine.cendro.log();
    for (const Template &graphic : templates) {
        if (!graphic.runsAway) continue;
        SCOPED_TRACE(graphic.name);
        const std::string offAir =
            std::string(graphic.name) + ".jscomposition took longer than 400 ms to render and is taken off air";
        const size_t first = log.find(offAir);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(offAir, first + 1), std::string::npos) << "taken off air once";
    }
    EXPECT_NE(log.find("Script ran longer than 400 ms"), std::string::npos);
    EXPECT_NE(log.find("glDrawArrays: GL_INVALID_OPERATION: the draw reads past the end of the vertex array"),
              std::string::npos);
    EXPECT_NE(log.find("jsgl_lockContext without jsgl_unlockContext"), std::string::npos);

    // The clip's pictures, in order, to its end: the graphics' faults did not stop it. Each runaway
    // holds one render for its limit (the first at the clip's start, the GL-bound ones about one
    // and two seconds in), which the frames the pipeline holds in hand cover.
    const std::vector<int> shown = reader.indices();
    const std::vector<double> arrived = reader.arrivals();
    const auto clipShown = std::find_if(shown.begin(), shown.end(), [](int index) { return index >= kInPoint; });
    ASSERT_NE(clipShown, shown.end()) << "the clip never showed\n" << log;
    const size_t firstFrame = size_t(std::max<std::ptrdiff_t>(clipShown - shown.begin() - 25, 0));
    size_t from = firstFrame;
    for (int offset : {22, 47, 72}) {
        const int index = kInPoint + offset;
        const auto at = std::find_if(shown.begin() + std::ptrdiff_t(from), shown.end(),
                                     [index](int shownIndex) { return std::abs(shownIndex - index) <= 1; });
        ASSERT_NE(at, shown.end()) << "frame " << index << " not on the card, which showed (picture x frames) "
                                   << runsOf(shown, from) << "\n" << log;
        from = size_t(at - shown.begin());
    }
    // From a second before the clip to its end, no frame comes later than a runaway's limit and a
    // frame after the one before (with what a sanitizer build on a busy machine adds).
    double longest = 0;
    for (size_t i = firstFrame + 1; i <= from; ++i) longest = std::max(longest, arrived[i] - arrived[i - 1]);
    EXPECT_LT(longest, 0.4 + kFramePeriod + zuv::test::kSanitizerMargin.count() / 1000.0)
        << "the card waited that long for a frame";
    RecordProperty("longestFrameGapMilliseconds", std::to_string(int(longest * 1000)));
}

// The channel announces its clip repository before the folder is there (a
// mount not up yet, a folder the day's first copy makes); clips copied into
// it afterwards, named relative to it as the channel server names them, air:
// their pictures reach the card.
TEST_F(CendroTest, ClipsCopiedIntoTheRepositoryAfterTheStartAir) {
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 576p 25 8 Bit"));

    zuv::test::TempFolder media;
    const std::string repository = media.file("Clips");
    PlayingEngine engine(freePort());
    ASSERT_NO_FATAL_FAILURE(engine.start("v0T"));
    engine.stream->writeString("resetRepositories");
    engine.stream->writeString("videoRepository " + repository);
    engine.stream->writeString("channel C"); // answered after the repositories: they are in place
    ASSERT_TRUE(engine.answered("ackChannel", 2));

    ASSERT_EQ(mkdir(repository.c_str(), 0755), 0);
    std::vector<Clip> clips = {{"L", "Late news.mov", 10, {}}, {"W", "Weather.mov", 60, {}}};
    ASSERT_NO_FATAL_FAILURE(makeClipMovies({{"L", repository + "/" + clips[0].path, 10, {}},
                                            {"W", repository + "/" + clips[1].path, 60, {}}}));
    scheduleClips(engine, clips);
    ASSERT_NO_FATAL_FAILURE(engine.playUntilFinished("W"));
    reader.stop();
    const std::string log = engine.cendro.log();

    EXPECT_EQ(log.find("did not air"), std::string::npos) << log;
    std::string missing;
    EXPECT_TRUE(findClipPictures(reader.indices(), clips, &missing)) << missing << "\n" << log;
}

// A clip whose file never opens (a named pipe nobody writes stands for a
// stalled network mount) between two good ones: the card keeps receiving
// frames through its slot, the next clip starts on its frame, and the engine
// logs the file that did not air.
TEST_F(CendroTest, AClipWhoseOpenHangsPlaysAsAGapAndTheNextClipStartsOnItsFrame) {
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 576p 25 8 Bit"));

    zuv::test::TempFolder media;
    std::vector<Clip> clips = {{"A", media.file("a.mov"), 10, {}}, {"B", media.file("b.mov"), 0, {}},
                               {"C", media.file("c.mov"), 110, {}}};
    ASSERT_NO_FATAL_FAILURE(makeClipMovies({clips[0], clips[2]}));
    ASSERT_EQ(mkfifo(clips[1].path.c_str(), 0600), 0);

    PlayingEngine engine(freePort());
    ASSERT_NO_FATAL_FAILURE(engine.start("v0T"));
    scheduleClips(engine, clips);
    ASSERT_NO_FATAL_FAILURE(engine.playUntilFinished("C"));
    reader.stop();
    const std::string log = engine.cendro.log();

    const std::vector<Report> reports = frameReports(engine.recorder.strings);
    const Report *playing = findReport(reports, "playingNode", "C");
    ASSERT_TRUE(playing) << log;
    EXPECT_EQ(playing->timecode, clips[2].start.XMLRepresentation());
    EXPECT_NE(log.find("b.mov did not air on track v0: its media did not open"), std::string::npos) << log;

    // A's pictures, then C's; between and around them the card never waits for a frame.
    const std::vector<int> shown = reader.indices();
    const std::vector<double> arrived = reader.arrivals();
    std::string missing;
    const auto found = findClipPictures(shown, {clips[0], clips[2]}, &missing);
    ASSERT_TRUE(found) << missing << "\n" << log;
    double longest = 0;
    for (size_t i = found->first + 1; i <= found->second; ++i) longest = std::max(longest, arrived[i] - arrived[i - 1]);
    EXPECT_LT(longest, kFramePeriod + kArrivalMargin) << "the card waited that long for a frame";
    RecordProperty("longestFrameGapMilliseconds", std::to_string(int(longest * 1000)));
}

// Clips decoded in this process (H.264 at decode strategy 2, as the channel's
// default table has it) carry their captions to the card and into the stream,
// one byte pair a frame: a clip whose caption samples each hold the pairs of
// four frames, then one with an SCC side-car beside it. The stream of this
// interlaced 625-line 4:3 channel signals pixels of 16:15 and has its key
// frames every second.
TEST_F(CendroTest, ClipsDecodedInProcessCarryTheirCaptionsToTheCardAndTheStreamOnePairAFrame) {
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 625i 25 8 Bit"));

    // A's picture i carries the pair 0x80|i twice (samples of four frames);
    // B starts at 10:00:00:00 and its side-car captions its pictures 32 to 35.
    zuv::test::TempFolder media;
    std::vector<Clip> clips = {{"A", media.file("a.mov"), 2, {}}, {"B", media.file("b.mov"), 30, {}}};
    zuv::media::test::MovieSpec spec;
    spec.bFrames = 0;
    spec.frames = 2 + kClipFrames + 5;
    spec.captions = true;
    spec.framesPerCaption = 4;
    std::string error;
    ASSERT_TRUE(zuv::media::test::makeMovie(clips[0].path, spec, &error)) << error;
    spec.frames = 30 + kClipFrames + 5;
    spec.captions = false;
    spec.timecode = "10:00:00:00";
    ASSERT_TRUE(zuv::media::test::makeMovie(clips[1].path, spec, &error)) << error;
    std::ofstream(media.file("b.scc")) << "Scenarist_SCC V1.0\n\n10:00:01:07\t9420 94ae 9452 97a1\n";
    using Pair = std::pair<uint8_t, uint8_t>;
    const std::map<int, Pair> sideCarPairs = {{32, {0x94, 0x20}}, {33, {0x94, 0xae}}, {34, {0x94, 0x52}},
                                              {35, {0x97, 0xa1}}};
    // The field-1 pair a picture carries: its own in A, the side-car's or the null pair in B.
    const auto expectedPair = [&](int index) -> std::optional<Pair> {
        if (index >= 2 && index < 2 + kClipFrames) {
            const uint8_t byte = oddParityByte(uint8_t(0x80 | index));
            return Pair{byte, byte};
        }
        if (index < 30 || index >= 30 + kClipFrames) return std::nullopt;
        const auto found = sideCarPairs.find(index);
        return found != sideCarPairs.end() ? found->second : Pair{0x80, 0x80};
    };

    const std::string streamPath = media.file("air.ts");
    PlayingEngine engine(freePort());
    ASSERT_NO_FATAL_FAILURE(engine.start("v0T", 0));
    engine.stream->writeString("decodeStrategies <decode><codec fourcc=\"1635148593\" name=\"H.264\" strategy=\"2\"/></decode>");
    engine.stream->writeString("streamingOutput <streaming><container>0</container><destination>" + streamPath +
                               "</destination><videoResolution>0</videoResolution><videoBitRate>1500</videoBitRate>"
                               "<videoFixedKeyFrames>1</videoFixedKeyFrames><videoKeyFrame>1</videoKeyFrame>"
                               "<audioChannels>2</audioChannels></streaming>");
    scheduleClips(engine, clips, "<attribute key=\"zuvCodec\" type=\"1\">1635148593</attribute>");
    ASSERT_NO_FATAL_FAILURE(engine.playUntilFinished("B"));
    reader.stop();
    const std::string log = engine.cendro.log();
    EXPECT_NE(log.find("Streaming started at"), std::string::npos) << log;

    // Every picture of the clips on the card carries its pair; a sanitized
    // engine on a busy machine may skip a late frame, so most pictures, not
    // all, are looked for.
    const std::vector<int> shown = reader.indices();
    const std::vector<zuv::devices::CaptionRecord> captions = reader.captions();
    ASSERT_EQ(shown.size(), captions.size());
    std::set<int> captioned;
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::optional<Pair> expected = expectedPair(shown[i]);
        if (!expected) continue;
        const zuv::devices::CaptionRecord &record = captions[i];
        ASSERT_TRUE(record.bUseCC) << "picture " << shown[i];
        EXPECT_EQ(record.type, kCCParamsType608) << "picture " << shown[i];
        ASSERT_GE(record.dataSize, 2) << "picture " << shown[i];
        EXPECT_EQ(Pair(record.data[0], record.data[1]), *expected) << "picture " << shown[i] << " on the card";
        captioned.insert(shown[i]);
    }
    EXPECT_GE(std::count_if(captioned.begin(), captioned.end(), [](int index) { return index < 30; }), 20)
        << "A's pictures on the card";
    EXPECT_GE(std::count_if(captioned.begin(), captioned.end(), [&](int index) { return sideCarPairs.count(index); }),
              3)
        << "the side-car's pictures on the card";

    // The stream: the same pairs in the caption SEI of the same pictures.
    const zuv::media::test::StreamReadBack written = zuv::media::test::readBackStream(streamPath);
    ASSERT_TRUE(written.opened) << log;
    EXPECT_EQ(written.sampleAspectNum, 16);
    EXPECT_EQ(written.sampleAspectDen, 15);
    std::set<int> streamed;
    ASSERT_FALSE(written.pictures.empty());
    for (const zuv::media::test::StreamPicture &picture : written.pictures) {
        // The key frames on the stream's whole seconds from its first picture.
        const long frame = std::lround((picture.seconds - written.pictures[0].seconds) * 25);
        EXPECT_EQ(picture.key, frame % 25 == 0) << "stream frame " << frame;
        const std::optional<Pair> expected = expectedPair(picture.index);
        if (!expected) continue;
        ASSERT_FALSE(picture.captionPairs.empty()) << "picture " << picture.index << " in the stream";
        EXPECT_EQ(picture.captionPairs[0], *expected) << "picture " << picture.index << " in the stream";
        streamed.insert(picture.index);
    }
    EXPECT_GE(streamed.size(), 40u) << "the clips' pictures in the stream";
}
