// Captured live input through a running Cendro: configured for live input 3
// on a simulated card without capture inputs, it reads the input kit's
// simulated capture device, whose movie's pictures carry their frame index.
// A live-input item on "v0" puts those pictures onto the card and is
// reported playing with the channels of its audio.
#include "apps/Cendro/tests/CendroPlayout.h"
#include "apps/Cendro/tests/CendroProcess.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <algorithm>
#include <filesystem>
#include <set>

using namespace cendrotest;

namespace {

// The "playingNode" report of the node, when one was sent.
zuv::XMLNodePtr playingReport(const std::vector<std::string> &messages, const std::string &id) {
    for (const std::string &message : messages) {
        if (!message.starts_with("<frameEvents>")) continue;
        const zuv::XMLNodePtr events = zuv::parseXML(message);
        if (!events) continue;
        for (const zuv::XMLNodePtr &child : events->children()) {
            const std::string *childID = child->isElement() ? child->attribute("id") : nullptr;
            if (child->name() == "playingNode" && childID && *childID == id) return child;
        }
    }
    return nullptr;
}

bool reported(const std::vector<std::string> &messages, const std::string &name, const std::string &id) {
    const std::string open = "<" + name + " id=\"" + id + "\"";
    return std::any_of(messages.begin(), messages.end(), [&](const std::string &message) {
        return message.starts_with("<frameEvents>") && message.find(open) != std::string::npos;
    });
}

} // namespace

TEST_F(CendroTest, ALiveInputItemShowsTheSimulatedCaptureDevicesPictureOnTheCard) {
    // An AJA card with an interlaced PAL mode whose frames go to the pipe; it captures nothing.
    const std::string framesPath = roots.userRoot() + "/card-frames";
    CardFrameReader reader(framesPath);
    ASSERT_TRUE(reader.opened());
    ASSERT_NO_FATAL_FAILURE(declarePALCard(framesPath, "AJA 625i 25 8 Bit"));
    std::string error;

    // The simulated capture device's movie: PAL at 25 frames a second, its pictures numbered 0 to 49, with sound.
    zuv::test::TempFolder media;
    const std::string movies = media.file("capture");
    std::filesystem::create_directories(movies);
    zuv::media::test::MovieSpec spec;
    spec.width = 720;
    spec.height = 576;
    spec.frames = 50;
    spec.videoCodec = "mpeg2video";
    spec.gopSize = 6;
    spec.bFrames = 0;
    spec.audioChannels = 2;
    ASSERT_TRUE(zuv::media::test::makeMovie(movies + "/camera.mov", spec, &error)) << error;

    const uint16_t port = freePort();
    Process cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0", "-preRollSeconds", "3",
                    "-VRQVirtualDevicesActive", "YES", "-VRQVirtualDeviceMovieDirectory", movies});
    ASSERT_TRUE(cendro.waitForLog("Listening for the channel server on port " + std::to_string(port)));
    Recorder recorder;
    const ZUVNetworkStream::Ptr stream = connectChannelServer(port, recorder);
    ASSERT_TRUE(runMainUntil([&] { return recorder.ready == 1; }));
    const auto answered = [&](const std::string &text) {
        return runMainUntil(
            [&] { return std::find(recorder.strings.begin(), recorder.strings.end(), text) != recorder.strings.end(); },
            60);
    };

    // SD PAL, 25 fps, interlaced (field 2 first), the AJA card, live input 3 on input 0.
    stream->writeString(palFormatCommand(0, 3));
    ASSERT_TRUE(runMainUntil([&] { return recorder.configurations.size() == 1; }, 60)) << cendro.log();
    EXPECT_TRUE(cendro.waitForLog("Configured live input channel Virtual Device with mode 625i25 8 Bit")) << cendro.log();
    stream->writeString("channel C");
    stream->writeString("tracks v0T");
    ASSERT_TRUE(answered("ackTracks"));
    stream->writeString("play");
    ASSERT_TRUE(answered("ackPlay"));
    EXPECT_TRUE(cendro.waitForLog("Pre-rolled live input at")) << cendro.log();

    // Three seconds of live input from six seconds from now on.
    ZUVProjectTimecode::fps25();
    ZUVProjectTimecode start = *ZUVProjectTimecode::now();
    start.addSeconds(6);
    const std::string node = "<node id=\"L\"><resource type=\"2\">Camera</resource>"
                             "<attribute key=\"zuvName\" type=\"0\">Camera</attribute>"
                             "<attribute key=\"zuvDuration\" type=\"7\">75</attribute>"
                             "<attribute key=\"zuvStart\" type=\"7\">" +
                             start.XMLRepresentation() + "</attribute></node>";
    stream->writeString("<playlist action=\"replace\"><track id=\"v0\">" + node + "</track></playlist>");
    EXPECT_TRUE(answered("ackPlaylist"));
    ASSERT_TRUE(runMainUntil([&] { return reported(recorder.strings, "finishedNode", "L"); }, 90)) << cendro.log();
    stream->writeString("quit");
    EXPECT_EQ(cendro.waitForExit(), 0);
    stream->setDelegate(nullptr);
    stream->disconnect();
    reader.stop();

    // Reported playing with the output's two audio channels.
    const zuv::XMLNodePtr playing = playingReport(recorder.strings, "L");
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->textFromSingleChildElementWithName("audioTracks").value_or(""), "2");
    EXPECT_EQ(playing->textFromSingleChildElementWithName("name").value_or(""), "Camera");

    // The card showed the captured pictures: most of the movie's numbered frames,
    // which the engine's own black never shows.
    const std::vector<int> shown = reader.indices();
    std::set<int> numbered;
    for (int index : shown)
        if (index > 0 && index < spec.frames) numbered.insert(index);
    EXPECT_GE(numbered.size(), 25u) << "of " << shown.size() << " card frames";
    const std::string log = cendro.log();
    EXPECT_NE(log.find("Pre-rolling live input: initial startup"), std::string::npos);
}
