// The demo channel's road end to end, with real processes on loopback: a
// channel bundle in Dravik's settings folder, Dravik and Cendro as child
// processes, a playout client that logs in through the project client and
// inserts a playlist of generated clips, the simulated card's frames, the
// engine's stream of the air and the contact sheet; and the demo program
// itself, whose terminal shows only its own lines.
#include "apps/ZUVDemoChannel/AirRecorder.h"
#include "beam/testsupport/ClipMaker.h"
#include "apps/ZUVDemoChannel/ContactSheet.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include "platform/media/movie/ZUVAssetReader.h"
#include "server/ZUVAutomator.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectPlay.h"
#include "server/ZUVProjectServer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "network/ZUVConnectPanelChannel.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("demo channel test"));


// The frame index each card frame's picture shows (-1 when it shows none).
class FrameIndices {
  public:
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.height <= 0) return;
            const size_t row = pixels.size() / size_t(header.height);
            const bool yuv = header.codec == 0x32767579; // '2vuy'
            const int index = yuv ? zuv::media::test::frameIndexOf2vuy(pixels.data(), row, header.width, header.height)
                                  : zuv::media::test::frameIndexOfARGB(pixels.data(), row, header.width, header.height);
            std::lock_guard lock(mutex_);
            indices_.push_back(index);
        };
    }
    std::vector<int> indices() const {
        std::lock_guard lock(mutex_);
        return indices_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> indices_;
};

// A picture of a 32-bit ARGB pixel buffer, scaled to the stills' size the way the sheet scales the card's frames.
Picture pictureOfBuffer(ZUVPixelBufferRef buffer) {
    ZUVPixelBufferLockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    const auto *bytes = static_cast<const uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    const int width = int(ZUVPixelBufferGetWidth(buffer)), height = int(ZUVPixelBufferGetHeight(buffer));
    const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(buffer);
    std::vector<uint8_t> pixels(bytes, bytes + rowBytes * size_t(height));
    ZUVPixelBufferUnlockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly);
    const zuv::devices::OutputFrameHeader header{zuv::devices::kOutputFrameMagic, ZUVPixelFormat_32ARGB, width, height,
                                                 uint32_t(pixels.size()), 0};
    return pictureOfCardFrame(header, pixels, StillTaker::kWidth, StillTaker::kHeight);
}

// The video frames of a media file, decoded by the platform's asset reader,
// each with its time from the first frame in frames (at 25 per second).
std::vector<std::pair<int64_t, Picture>> timedFramesOf(const std::string &path, size_t most) {
    std::vector<std::pair<int64_t, Picture>> pictures;
    const ZUVAsset::Ptr asset = ZUVAsset::assetWithPath(path);
    if (!asset || asset->tracksWithMediaType(ZUVMediaType_Video).empty()) return pictures;
    const ZUVAssetReader::Ptr reader = ZUVAssetReader::create(asset);
    const auto output = ZUVAssetReaderTrackOutput::create(asset->tracksWithMediaType(ZUVMediaType_Video).front(),
                                                          ZUVPixelFormat_32ARGB);
    reader->addOutput(output);
    if (!reader->startReading()) return pictures;
    double first = -1;
    while (pictures.size() < most) {
        ZUVSampleBufferRef sample = output->copyNextSampleBuffer();
        if (!sample) break;
        const ZUVMediaTime time = ZUVSampleBufferGetPresentationTimeStamp(sample);
        const double seconds = time.timescale ? double(time.value) / time.timescale : 0;
        if (first < 0) first = seconds;
        pictures.emplace_back(std::llround((seconds - first) * 25), pictureOfBuffer(ZUVSampleBufferGetImageBuffer(sample)));
        ZUVSampleBufferRelease(sample);
    }
    return pictures;
}

// The first frames of a clip, in order.
std::vector<Picture> framesOf(const std::string &path, size_t count) {
    std::vector<Picture> pictures;
    for (auto &[frame, picture] : timedFramesOf(path, count)) pictures.push_back(std::move(picture));
    return pictures;
}

// A picture as its 16 x 16 blocks' average colours, so that scaling and
// compression leave the edges out of a comparison.
using Look = std::vector<float>;
Look lookOf(const Picture &picture) {
    constexpr int kBlock = 16;
    Look look;
    for (int by = 0; by + kBlock <= picture.height; by += kBlock)
        for (int bx = 0; bx + kBlock <= picture.width; bx += kBlock)
            for (int c = 0; c < 3; ++c) {
                long sum = 0;
                for (int y = by; y < by + kBlock; ++y)
                    for (int x = bx; x < bx + kBlock; ++x)
                        sum += picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3 + size_t(c)];
                look.push_back(float(sum) / (kBlock * kBlock));
            }
    return look;
}
std::vector<Look> looksOf(const std::vector<Picture> &pictures) {
    std::vector<Look> looks;
    for (const Picture &picture : pictures) looks.push_back(lookOf(picture));
    return looks;
}

// How far two looks are apart: the mean difference of their blocks' colours (0..255).
double distance(const Look &a, const Look &b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i) total += std::abs(double(a[i]) - double(b[i]));
    return total / double(a.size());
}

// The distance to the nearest of the looks.
double nearest(const Look &look, const std::vector<Look> &looks) {
    double best = 255;
    for (const Look &other : looks) best = std::min(best, distance(look, other));
    return best;
}

// A box of a PNG file as a picture; empty when the file cannot be read.
Picture pictureInPNG(const std::string &path, const SheetBox &box, int *width = nullptr, int *height = nullptr) {
    cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
    Picture picture;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        const int stride = cairo_image_surface_get_stride(surface);
        const uint8_t *data = cairo_image_surface_get_data(surface);
        if (width) *width = cairo_image_surface_get_width(surface);
        if (height) *height = cairo_image_surface_get_height(surface);
        if (box.x + box.width <= cairo_image_surface_get_width(surface) &&
            box.y + box.height <= cairo_image_surface_get_height(surface)) {
            picture = {box.width, box.height, std::vector<uint8_t>(size_t(box.width) * size_t(box.height) * 3)};
            for (int y = 0; y < box.height; ++y)
                for (int x = 0; x < box.width; ++x) {
                    uint32_t pixel;
                    std::memcpy(&pixel, data + size_t(box.y + y) * size_t(stride) + size_t(box.x + x) * 4, 4);
                    uint8_t *out = &picture.rgb[(size_t(y) * size_t(box.width) + size_t(x)) * 3];
                    out[0] = uint8_t(pixel >> 16);
                    out[1] = uint8_t(pixel >> 8);
                    out[2] = uint8_t(pixel);
                }
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}

// Nearly every frame index of two clips went out to the card, in order
// (black reads as frame 0).
void expectEveryClipFrameShown(const std::vector<int> &shown) {
    std::set<int> distinct;
    int previous = -1, backwards = 0;
    for (int index : shown) {
        if (index < 1 || index >= kClipFrames) continue;
        distinct.insert(index);
        if (index < previous && previous - index < kClipFrames / 2) backwards++;
        previous = index;
    }
    std::string shownText;
    for (int index : shown) shownText += " " + std::to_string(index);
    EXPECT_GE(distinct.size(), size_t(kClipFrames * 9 / 10)) << shown.size() << " frames:" << shownText;
    EXPECT_EQ(backwards, 0);
}

class DemoChannelTest : public ChannelRoadTest {
  protected:
    void TearDown() override {
        ChannelRoadTest::TearDown();
        // The counters' reading threads fill the frames and stills below.
        counters.clear();
    }

    // A master and a slave engine (redundancy mode 1) on the air with the
    // channel, and the clips inserted: their ids once the first is reported
    // playing, none after a failure.
    std::vector<std::string> airWithSlave(const std::vector<std::string> &clips) {
        const uint16_t masterPort = freeLoopbackPort(), slavePort = freeLoopbackPort();
        startEngine(engines[0], masterPort, roots.userRoot());
        const std::string slaveRoot = folder.file("slave-user");
        std::filesystem::create_directories(slaveRoot);
        startEngine(engines[1], slavePort, slaveRoot);
        if (HasFatalFailure()) return {};
        ChannelSetup made = setup(masterPort);
        made.slavePort = slavePort;
        made.redundancyMode = 1;
        startChannel(made);
        if (HasFatalFailure()) return {};
        waitForAir();
        const ZUVProjectContainer::Ptr playlist = HasFatalFailure() ? nullptr : insert(clips, 4);
        if (!playlist) return {};
        const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
        if (ids.empty() || !runMainUntil([&] { return reported("playingNode", ids[0]); }, kPlaySeconds)) {
            ADD_FAILURE() << "the first clip was not reported playing";
            return {};
        }
        return ids;
    }

    FrameIndices frames;
    StillTaker stills;
};

TEST_F(DemoChannelTest, TwoClipsAreReportedInOrderLoggedAndSentToTheCard) {
    const std::vector<std::string> clips = {makeClip("first", kClipFrames), makeClip("second", kClipFrames)};
    const ZUVProjectContainer::Ptr playlist = airAndInsert(clips, frames.inspector());
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[1]); }, kPlaySeconds))
        << "reports: " << client->states().size();

    // Each clip starts and then finishes, in schedule order, under the ids inserted.
    EXPECT_EQ(reportsOf(ids), (std::vector<std::string>{"playingNode " + ids[0], "finishedNode " + ids[0],
                                                       "playingNode " + ids[1], "finishedNode " + ids[1]}));

    // One as-run line per clip, naming its file.
    AsRunTail asRun(asRunFolder());
    ASSERT_TRUE(runMainUntil(
        [&] {
            asRun.newLines();
            return asRun.allLines().size() >= 2;
        },
        30));
    runMainUntil([] { return false; }, 1.0);
    asRun.newLines();
    ASSERT_EQ(asRun.allLines().size(), 2u);
    EXPECT_NE(asRun.allLines()[0].find("first.mov"), std::string::npos) << asRun.allLines()[0];
    EXPECT_NE(asRun.allLines()[1].find("second.mov"), std::string::npos) << asRun.allLines()[1];

    // The card showed the clips' frames for their scheduled time: nearly
    // every one of their frame indices went out, in order.
    if (kCardShowsPicturesInRealTime) {
        expectEveryClipFrameShown(frames.indices());
        EXPECT_GE(counters[0]->frames(), uint64_t(2 * kClipFrames));
    }

    // The stored schedule holds only days with a date, and the engine logged no error on the way.
    const std::string schedule = zuv::folders::mapLibraryPath(ZUVAutomator::kSettingsFolder) + "/Demo.zuvchannel/Schedule";
    const std::regex dated(R"([1-9][0-9]?-[1-9][0-9]?-[1-9][0-9]{3}\.xml(\.bak)?)");
    size_t days = 0;
    for (const auto &entry : std::filesystem::directory_iterator(schedule)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::regex_match(name, dated)) << name;
        days++;
    }
    EXPECT_GT(days, 0u);
    const std::string logs = zuv::folders::mapLibraryPath("~/Library/Logs/Quorvane/cendro");
    size_t logFiles = 0;
    for (const auto &entry : std::filesystem::directory_iterator(logs)) {
        if (entry.is_symlink()) continue; // the "latest" link
        const std::string text = zuv::test::readFile(entry.path().string());
        logFiles++;
        for (size_t at = text.find("<Error>"); at != std::string::npos; at = text.find("<Error>", at + 1))
            ADD_FAILURE() << entry.path().filename() << ": " << text.substr(at, text.find('\n', at) - at);
    }
    EXPECT_EQ(logFiles, 1u);
}

// The engine reports a clip's start with its date, and the channel keeps the
// dated start in the stored day after the clip played.
TEST_F(DemoChannelTest, APlayedClipKeepsItsDatedStartInItsReportAndInTheStoredDay) {
    const std::vector<std::string> clips = {makeClip("dated", kClipFrames)};
    const ZUVProjectContainer::Ptr playlist = airAndInsert(clips);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 1u);
    const TC start = *playlist->trackWithIdentifier("v0")->childNode(0)->startTime();
    ASSERT_FALSE(start.isDuration());
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[0]); }, kPlaySeconds))
        << "reports: " << client->states().size();

    const auto playing = std::find_if(client->states().begin(), client->states().end(), [&](const NodeState &state) {
        return state.state == "playingNode" && state.id == ids[0];
    });
    ASSERT_NE(playing, client->states().end());
    EXPECT_EQ(playing->timecode, start.XMLRepresentation());

    // The day as the channel stored it once the clip had started.
    std::string stored;
    runMainUntil(
        [&] {
            const ZUVProjectServer::Ptr store = ZUVProjectServer::initWithPath(bundle + "/Schedule");
            const ZUVProjectNode::Ptr play = store->dayNodeForDate(start, false) ? store->findNodeWithId(ids[0]) : nullptr;
            const ZUVProjectAttribute::Ptr status = play ? play->attributeForKey(zuvNodePlayStatusKey) : nullptr;
            if (!status) return false;
            stored = play->startTime() ? play->startTime()->XMLRepresentation() : "(none)";
            return true;
        },
        30);
    EXPECT_EQ(stored, start.XMLRepresentation());
    // The client's copy kept it too: no attribute change took the date away.
    const ZUVProjectNode::Ptr mirrored = client->project()->findNodeWithId(ids[0]);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->startTime()->XMLRepresentation(), start.XMLRepresentation());
}

TEST_F(DemoChannelTest, AKilledMasterIsLostAndTheSlaveReportsTheRest) {
    std::vector<std::string> clips;
    for (const char *name : {"one", "two", "three"}) clips.push_back(makeClip(name, 3 * 25));
    const std::vector<std::string> ids = airWithSlave(clips);
    ASSERT_EQ(ids.size(), 3u);

    const double killed = wallClock();
    ::kill(engines[0].pid(), SIGKILL);
    auto lost = [&] {
        for (const NodeState &state : client->states())
            if (state.state == "engineLost" && state.time >= killed) return true;
        return false;
    };
    ASSERT_TRUE(runMainUntil(lost, 30)) << "no engineLost after the master was killed";
    // The slave speaks for the track now: the later clips' reports come from it.
    EXPECT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[2], killed); }, kPlaySeconds));
    EXPECT_TRUE(reported("playingNode", ids[2], killed));
    EXPECT_FALSE(engines[0].running());
    EXPECT_TRUE(engines[1].running());
}

// A master stopped for ten seconds while its slave plays on: the slave's
// reports carry the air meanwhile, and once the master continues (and takes
// the track back) the clients hear nothing of what it reports late.
TEST_F(DemoChannelTest, AMasterStoppedForTenSecondsLeavesEachReportHeardOnce) {
    constexpr int kStopSeconds = 10;
    const std::vector<std::string> clips = {makeClip("one", 3 * 25), makeClip("two", (kStopSeconds + 6) * 25),
                                            makeClip("three", 3 * 25)};
    const std::vector<std::string> ids = airWithSlave(clips);
    ASSERT_EQ(ids.size(), 3u);

    // Stopped within the first clip, continued within the second.
    ::kill(engines[0].pid(), SIGSTOP);
    const double stopped = wallClock();
    EXPECT_TRUE(runMainUntil([&] { return reported("playingNode", ids[1], stopped); }, kStopSeconds))
        << "the slave reports the second clip while the master is stopped";
    runMainUntil([&] { return wallClock() - stopped >= kStopSeconds; }, kStopSeconds + 1);
    ::kill(engines[0].pid(), SIGCONT);
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[2]); }, kPlaySeconds));
    runMainUntil([] { return false; }, 1.0); // what else comes late

    EXPECT_EQ(reportsOf(ids), (std::vector<std::string>{"playingNode " + ids[0], "finishedNode " + ids[0],
                                                       "playingNode " + ids[1], "finishedNode " + ids[1],
                                                       "playingNode " + ids[2], "finishedNode " + ids[2]}));
    EXPECT_TRUE(engines[0].running());
    EXPECT_TRUE(engines[1].running());
}

// The engine streams its output into the demo's recorder, which keeps the
// playlist's air from its first frame (the playlist starts on one of the
// stream's key frames) for the clips' air time: an MPEG-TS file of one H.264
// and one AAC stream whose frames are the clips'. The contact sheet holds
// one still per clip from the card's frames at the middle of its air time,
// each the clip's own picture there, labelled with its name and on-air time.
TEST_F(DemoChannelTest, TheAirIsRecordedAsAStreamAndAsAContactSheetOfTheCardsFrames) {
    SKIP_REAL_TIME_STREAMING_UNDER_SANITIZERS();
    const double began = wallClock();
    constexpr int kSeconds = 2, kFrames = kSeconds * 25;
    const std::vector<std::string> names = {"Bars", "Pattern", "Colours"};
    std::string error;
    const std::optional<std::vector<std::string>> clips = makeClips(
        media, {{names[0], "smptebars", kSeconds}, {names[1], "testsrc2", kSeconds}, {names[2], "rgbtestsrc", kSeconds}},
        320, 240, &error);
    ASSERT_TRUE(clips) << error;
    AirRecorder recorder(folder.file("stream.pipe"), folder.file("Air/Demo.ts"), folder.file("Air/Demo.previous.ts"), 0, 25);
    ASSERT_TRUE(recorder.ready()) << recorder.error();
    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot(), stills.inspector());
    ChannelSetup made = setup(enginePort);
    made.streaming = streamingTo(recorder.pipe());
    startChannel(made);
    client->enableDiagnostics();
    waitForAir();
    std::optional<TC> streamZero;
    ASSERT_TRUE(runMainUntil([&] { return (streamZero = streamTimeZero(roots.userRoot())).has_value(); }, kStartupSeconds));

    TC earliest = *TC::now();
    earliest.addSeconds(4);
    const TC start = keyFrameAlignedStart(*streamZero, earliest, 25);
    EXPECT_EQ(start.framesSinceTimecode(*streamZero) % 25, 0);
    EXPECT_GE(start.framesSinceTimecode(earliest), 0);
    EXPECT_LT(start.framesSinceTimecode(earliest), 25);
    const ZUVProjectContainer::Ptr playlist = insertAt(*clips, start);
    ASSERT_TRUE(playlist);
    const std::vector<SheetPlay> plays = playsOf(*playlist);
    ASSERT_EQ(plays.size(), 3u);
    stills.takeMiddles(plays, 25);
    recorder.record(start.framesSinceTimecode(*streamZero), 3 * kFrames);
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", plays[2].id) && recorder.finished(); }, kPlaySeconds))
        << "last clip finished: " << reported("finishedNode", plays[2].id) << ", frames recorded "
        << recorder.framesWritten() << " of " << 3 * kFrames << ", file " << recorder.bytes() << " bytes; "
        << recorder.error();
    EXPECT_EQ(recorder.error(), "");
    // The engine's diagnostics came through the channel.
    EXPECT_GT(client->diagnostics().records, 0u);
    EXPECT_GE(client->diagnostics().framesSent, uint64_t(3 * kFrames));

    // The stream: as long as the clips' air time, within a frame or two.
    const std::optional<StreamFacts> facts = probeStreamFile(recorder.file(), &error);
    ASSERT_TRUE(facts) << error;
    EXPECT_EQ(facts->videoStreams, 1);
    EXPECT_EQ(facts->audioStreams, 1);
    EXPECT_EQ(facts->videoCodec, "h264");
    EXPECT_EQ(facts->audioCodec, "aac");
    EXPECT_EQ(facts->width, 720);
    EXPECT_EQ(facts->height, 576);
    EXPECT_EQ(facts->audioChannels, 2);
    const double air = 3.0 * kSeconds, frame = 1.0 / 25;
    EXPECT_NEAR(facts->videoSeconds, air, 2 * frame);
    EXPECT_NEAR(facts->audioSeconds, air, 2 * frame);
    EXPECT_TRUE(recorder.startedOnTime());
    EXPECT_LE(recorder.framesWritten(), uint64_t(3 * kFrames));

    // Its pictures are the clips' in schedule order, each at its time (the
    // clip that moves, the pattern, within a few frames). On a loaded machine
    // the engine skips a frame it cannot show in time, and the stream repeats
    // the picture before it (as the card keeps showing it), or the streaming
    // library leaves a frame out: the frames that show their own time are
    // counted, and most of each clip's must.
    std::vector<std::vector<Look>> own, sample;
    for (const std::string &clip : *clips) {
        own.push_back(looksOf(framesOf(clip, kFrames)));
        ASSERT_EQ(own.back().size(), size_t(kFrames));
        sample.push_back({own.back()[0], own.back()[kFrames / 2], own.back()[kFrames - 1]});
    }
    int checked[3] = {0, 0, 0};
    Look before;
    for (const auto &[time, picture] : timedFramesOf(recorder.file(), 3 * kFrames)) {
        ASSERT_GE(time, 0);
        ASSERT_LT(time, 3 * kFrames);
        const Look look = lookOf(picture);
        const size_t clip = size_t(time / kFrames);
        const int at = int(time % kFrames);
        const std::vector<Look> near(own[clip].begin() + std::max(0, at - 3), own[clip].begin() + std::min(kFrames, at + 2));
        const bool itsOwn = nearest(look, near) < 12.0;
        const bool repeated = !before.empty() && distance(look, before) < 3.0;
        before = look;
        if (at < 2 || at > kFrames - 3) continue; // a frame or two at the cuts
        EXPECT_TRUE(itsOwn || repeated) << names[clip] << " frame " << at << " shows neither its picture ("
                                        << nearest(look, near) << " from it) nor the one before";
        if (!itsOwn) continue;
        checked[clip]++;
        for (size_t other = 0; other < 3; ++other) {
            if (other == clip) continue;
            EXPECT_GT(nearest(look, sample[other]), 30.0) << names[clip] << " frame " << at << " as " << names[other];
        }
    }
    for (size_t clip = 0; clip < 3; ++clip) EXPECT_GE(checked[clip], (kFrames - 4) / 2) << names[clip];

    // The contact sheet.
    const std::vector<SheetEntry> entries = stills.entries(plays, client->states(), 12);
    ASSERT_EQ(entries.size(), 3u);
    const std::string sheet = folder.file("Air/contact-sheet.png");
    ASSERT_TRUE(writeContactSheet(sheet, "What aired", entries, &error)) << error;
    int width = 0, height = 0;
    pictureInPNG(sheet, {}, &width, &height);
    EXPECT_EQ(width, contactSheetSize(3).width);
    EXPECT_EQ(height, contactSheetSize(3).height);
    for (size_t clip = 0; clip < 3; ++clip) {
        TC onAir = start;
        onAir.addFrames(uint32_t(clip) * kFrames);
        EXPECT_EQ(entries[clip].name, names[clip]);
        EXPECT_EQ(entries[clip].timecode, onAir.description());
        const Picture still = pictureInPNG(sheet, contactSheetStill(clip, 3));
        ASSERT_EQ(still.width, StillTaker::kWidth);
        const Look look = lookOf(still);
        const std::vector<Look> middle(own[clip].begin() + (kFrames / 2 - 4), own[clip].begin() + (kFrames / 2 + 4));
        EXPECT_LT(nearest(look, middle), 12.0) << names[clip];
        for (size_t other = 0; other < 3; ++other) {
            if (other == clip) continue;
            EXPECT_GT(nearest(look, own[other]), 30.0) << names[clip] << " as " << names[other];
        }
    }

    // A channel that streams runs for weeks: its engine's log grows by less than 1 MB in ten
    // minutes (libav's per-packet and per-frame lines stay out of it).
    uintmax_t logBytes = 0;
    for (const auto &entry :
         std::filesystem::directory_iterator(zuv::folders::mapLibraryPath("~/Library/Logs/Quorvane/cendro")))
        if (!entry.is_symlink()) logBytes += entry.file_size();
    const double minutes = (wallClock() - began) / 60;
    EXPECT_LT(double(logBytes), minutes / 10 * 1e6) << logBytes << " bytes of log in " << minutes << " minutes";
    RecordProperty("engineLogBytesPerMinute", std::to_string(int(double(logBytes) / minutes)));
}

// With --forever the air is recorded for as long as the demo runs: a stream
// file that reaches its limit ends before a key frame, is kept as the
// previous part (replacing the part before it) and a new file begins, so that
// the recording never takes more than about twice the limit, and every part
// begins with a key frame and plays by itself.
TEST(AirRecorder, AStreamFileAtItsLimitBeginsANewOneKeepingOnlyThePartBefore) {
    zuv::test::TempFolder folder;
    zuv::beam::test::ClipSpec spec;
    spec.videoCodec = "libx264";
    spec.videoSource = "testsrc2";
    spec.gopSize = 25;
    spec.bFrames = 0;
    spec.frames = 250;
    spec.container = "mpegts";
    std::string error;
    ASSERT_TRUE(zuv::beam::test::makeClip(folder.file("air.ts"), spec, &error)) << error;
    const std::string bytes = zuv::test::readFile(folder.file("air.ts"));
    const uint64_t limit = bytes.size() / 5;

    AirRecorder recorder(folder.file("stream.pipe"), folder.file("Air/Demo.ts"), folder.file("Air/Demo.previous.ts"),
                         limit, 25);
    ASSERT_TRUE(recorder.ready()) << recorder.error();
    recorder.record(0, 0);
    // The engine's side of the pipe.
    const int fd = ::open(recorder.pipe().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + at, bytes.size() - at);
        ASSERT_GT(written, 0);
        at += size_t(written);
    }
    ::close(fd);
    // The last packets wait in the reader for more of the stream.
    ASSERT_TRUE(runMainUntil([&] { return recorder.framesWritten() >= 200; }, 60)) << recorder.framesWritten();
    recorder.stop();
    EXPECT_EQ(recorder.error(), "");
    const std::vector<std::string> notes = recorder.takeNotes();
    // (This stream, muxed by FFmpeg, is stamped about a frame later than the engine stamps its frame 0.)
    const auto rolls = std::count_if(notes.begin(), notes.end(),
                                     [](const std::string &note) { return note.find("begins anew") != std::string::npos; });
    EXPECT_GE(rolls, 2) << ::testing::PrintToString(notes);

    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("Air"))) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Demo.previous.ts", "Demo.ts"}));
    for (const char *name : {"Air/Demo.previous.ts", "Air/Demo.ts"}) {
        SCOPED_TRACE(name);
        const std::optional<StreamFacts> facts = probeStreamFile(folder.file(name), &error);
        ASSERT_TRUE(facts) << error;
        EXPECT_EQ(facts->videoCodec, "h264");
        EXPECT_EQ(facts->audioCodec, "aac");
        // A part ends at the first key frame past the limit: within a second's group of it.
        EXPECT_LT(facts->bytes, 2 * limit);
        // It begins with a key frame: its first picture decodes.
        EXPECT_EQ(timedFramesOf(folder.file(name), 1).size(), 1u);
    }
    const std::optional<StreamFacts> previous = probeStreamFile(folder.file("Air/Demo.previous.ts"));
    ASSERT_TRUE(previous);
    EXPECT_GE(previous->bytes, limit);
    EXPECT_GT(previous->videoSeconds, 0.9);
}

// The demo program as `make demo` runs it, with short clips: its terminal
// shows only its own lines ("demo:", the table of node states, "as-run:"),
// its summary names the engine's diagnostics, the contact sheet and the
// stream, and with --keep the files stay and its last line says how to play
// the stream.
TEST_F(DemoChannelTest, TheDemoProgramsTerminalShowsOnlyItsOwnLines) {
    SKIP_REAL_TIME_STREAMING_UNDER_SANITIZERS();
    ChildProcess demo;
    const std::string output = folder.file("demo.out");
    std::string error;
    ASSERT_TRUE(demo.start(binary("ZUVDemoChannel"), {"--keep", "-clipSeconds", "2"}, output, &error,
                           {"TMPDIR=" + folder.path()}))
        << error;
    outputs.push_back(output);
    ASSERT_TRUE(runMainUntil([&] { return !demo.running(); }, 2 * kPlaySeconds)) << zuv::test::readFile(output);

    const std::string text = zuv::test::readFile(output);
    const std::regex own(R"(demo: .*|  time +state +clip +trk +id|  \d\d:\d\d:\d\d\.\d{3}  .*|  as-run: .*)");
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_FALSE(lines.empty());
    for (const std::string &line : lines) EXPECT_TRUE(std::regex_match(line, own)) << "not the demo's own line: " << line;
    auto said = [&](const std::string &words) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) { return line.find(words) != std::string::npos; });
    };
    EXPECT_TRUE(said("6. aired after ")) << text;
    std::smatch frames;
    EXPECT_TRUE(std::regex_search(text, frames, std::regex(R"(the engine's diagnostics: ([1-9]\d*) frames sent, \d+ late or skipped)")))
        << text;
    EXPECT_TRUE(said("   the as-run log: ")) << text;
    std::smatch stream, sheet;
    ASSERT_TRUE(std::regex_search(text, sheet, std::regex(R"(7\. the contact sheet of what aired: (\S+contact-sheet\.png) \(3 stills)")))
        << text;
    ASSERT_TRUE(std::regex_search(text, stream, std::regex(R"(8\. the stream of the air: (\S+/Air/Demo\.ts), (\d+\.\d+) seconds \(h264 720x576 and aac, 2 channels\))")))
        << text;
    EXPECT_NEAR(std::stod(stream[2].str()), 6.0, 2.0 / 25);
    EXPECT_EQ(lines.back().rfind("demo: look at what aired: play the stream with any player of MPEG-TS files, e.g. ffplay '" +
                                     stream[1].str() + "'",
                                 0),
              0u)
        << lines.back();
    EXPECT_TRUE(std::filesystem::exists(stream[1].str()));
    EXPECT_TRUE(std::filesystem::exists(sheet[1].str()));
}

// The lines of the channel server's logs under the user root that show the text.
size_t serverLogLines(const std::string &userRoot, const std::string &text) {
    size_t count = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(userRoot + "/Logs/Quorvane/dravik", error)) {
        // The "latest" file is a link to the current one.
        if (entry.is_symlink() || entry.path().extension() != ".log") continue;
        const std::string lines = zuv::test::readFile(entry.path().string());
        for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + text.size())) count++;
    }
    return count;
}

// A live demo that stays up sits on the local channel's port and prints the
// operator client's command once: run as printed, headless, Astrel joins the
// channel at once ("autoconnect") and logs in; the connect panel's entry the
// demo wrote into Astrel's preferences logs an operator in as well, and the
// channel's graphic repository holds the designed lower third.
TEST_F(DemoChannelTest, ALiveDemosPrintedOperatorCommandLogsAstrelInAndItsConnectPanelEntryLogsAnOperatorIn) {
    SKIP_REAL_TIME_STREAMING_UNDER_SANITIZERS(); // the live demo streams its air
    ASSERT_FALSE(acceptsConnections(ZUVConnectPanelChannel::kLocalChannelPort))
        << "another program listens on the local channel's port " << ZUVConnectPanelChannel::kLocalChannelPort;
    ChildProcess demo;
    const std::string output = folder.file("demo-live.out");
    std::string error;
    ASSERT_TRUE(demo.start(binary("ZUVDemoChannel"), {"--live", "--forever", "-clipSeconds", "2"}, output, &error,
                           {"TMPDIR=" + folder.path()}))
        << error;
    outputs.push_back(output);
    const std::regex told(R"re(demo:    reach the channel "Demo" at 127\.0\.0\.1:(\d+) as the user "(\w+)")re"
                          R"re([^\n]*, its graphic repository ([^\n]+)\n)re"
                          R"re(demo:    the operator client Astrel, [^:]*: )re"
                          R"re((ZUV_USER_ROOT='([^']+)' ZUV_SYSTEM_ROOT='([^']+)' '([^']+)' autoconnect)\n)re");
    std::smatch reach;
    std::string text;
    ASSERT_TRUE(runMainUntil([&] { return std::regex_search(text = zuv::test::readFile(output), reach, told) || !demo.running(); },
                             kPlaySeconds) &&
                !reach.empty())
        << text;
    const std::string port = reach[1], user = reach[2], graphics = reach[3], command = reach[4], userRoot = reach[5],
                      program = reach[7];
    EXPECT_EQ(port, std::to_string(ZUVConnectPanelChannel::kLocalChannelPort));
    EXPECT_EQ(program, binary("Astrel"));
    EXPECT_TRUE(std::filesystem::is_directory(reach[6].str() + "/Application Support/Quorvane/Dravik")) << reach[6];
    const std::regex reachLine("reach the channel");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), reachLine), std::sregex_iterator()), 1);

    // The lower third as the designer saved it: its components back to front, the bar's opacity key-framed.
    const std::optional<zuv::Value> info =
        zuv::readPropertyListFile(graphics + "/Lower Third.composition/CompositionInfo.xml", &error);
    ASSERT_TRUE(info) << error;
    std::vector<std::string> titles;
    for (const zuv::Value &component : *info->find("components")->array()) titles.push_back(component.find("title")->toString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Image", "Text", "Text", "Image", "Movie"}));
    const zuv::Value::Array &barAttributes = *info->find("components")->array()->front().find("attributes")->array();
    EXPECT_TRUE(std::any_of(barAttributes.begin(), barAttributes.end(), [](const zuv::Value &attribute) {
        return attribute.find("key")->toString() == "opacity" && attribute.find("animateable")->toBool(false);
    }));
    EXPECT_TRUE(std::filesystem::is_regular_file(graphics + "/Lower Third.composition/Composition.qtz"));

    // Astrel from the printed command, on Qt's offscreen platform: the server logs a second login of the
    // user (the demo's own client was the first).
    const std::string login = "Login of user " + user + " on channel Demo";
    ASSERT_EQ(serverLogLines(userRoot, login), 1u);
    ChildProcess astrel;
    // A shell runs it as a user's terminal would; bash runs a lone command in its own place, so that the
    // child's id is Astrel's.
    ASSERT_TRUE(astrel.start("/bin/bash", {"-c", command}, folder.file("astrel.out"), &error,
                             {"QT_QPA_PLATFORM=offscreen"}))
        << error;
    outputs.push_back(folder.file("astrel.out"));
    EXPECT_TRUE(runMainUntil([&] { return serverLogLines(userRoot, login) == 2 || !astrel.running(); }, kPlaySeconds) &&
                astrel.running())
        << "Astrel " << (astrel.running() ? "runs" : "ended") << ": " << zuv::test::readFile(folder.file("astrel.out"));
    astrel.end();

    // The panel's entry as Astrel reads it from the demo's user root.
    const std::optional<zuv::Value> preferences = zuv::readPropertyListFile(userRoot + "/Preferences/Astrel.plist", &error);
    ASSERT_TRUE(preferences) << error;
    const zuv::Value *channels = preferences->find("connectPanelFixChannels");
    ASSERT_TRUE(channels && channels->array() && channels->array()->size() == 1u);
    const zuv::Value &entry = channels->array()->front();
    EXPECT_EQ(entry.find("hostName")->toString(), "127.0.0.1");
    EXPECT_EQ(std::to_string(entry.find("port")->toInteger()), port);
    EXPECT_TRUE(entry.find("active")->toBool(false));
    EXPECT_EQ(preferences->find("connectPanelLastUser")->toString(), user);

    ChannelClient operatorClient(uint16_t(entry.find("port")->toInteger()), user, "astrel");
    operatorClient.connect();
    EXPECT_TRUE(runMainUntil([&] { return operatorClient.ready() && operatorClient.live(); }, kPlaySeconds))
        << "ready " << operatorClient.ready() << ", live " << operatorClient.live();
    demo.signal(SIGTERM);
    EXPECT_TRUE(runMainUntil([&] { return !demo.running(); }, kPlaySeconds)) << zuv::test::readFile(output);
}

// A card frame becomes a still by averaging the pixels each still pixel
// covers: in '2vuy' (video range, standard-definition colours) and in 32-bit
// ARGB, a frame of one colour gives a still of that colour.
TEST(ContactSheet, ACardFrameOfOneColourGivesAStillOfThatColour) {
    struct Case {
        const char *name;
        uint32_t codec;
        std::vector<uint8_t> pixelPair; // two pixels
        uint8_t rgb[3];
    };
    const Case cases[] = {
        {"2vuy white", 0x32767579, {128, 235, 128, 235}, {255, 255, 255}},
        {"2vuy black", 0x32767579, {128, 16, 128, 16}, {0, 0, 0}},
        {"2vuy red", 0x32767579, {90, 81, 240, 81}, {255, 0, 0}},
        {"ARGB blue", ZUVPixelFormat_32ARGB, {255, 0, 0, 255, 255, 0, 0, 255}, {0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 720 / 2 * 576; ++i) pixels.insert(pixels.end(), c.pixelPair.begin(), c.pixelPair.end());
        const zuv::devices::OutputFrameHeader header{zuv::devices::kOutputFrameMagic, c.codec, 720, 576,
                                                     uint32_t(pixels.size()), 0};
        const Picture still = pictureOfCardFrame(header, pixels, StillTaker::kWidth, StillTaker::kHeight);
        ASSERT_EQ(still.width, StillTaker::kWidth);
        ASSERT_EQ(still.height, StillTaker::kHeight);
        ASSERT_EQ(still.rgb.size(), size_t(still.width * still.height * 3));
        for (size_t at : {size_t(0), still.rgb.size() / 2 / 3 * 3, still.rgb.size() - 3})
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(still.rgb[at + size_t(k)]), int(c.rgb[k]), 3) << k;
    }
    // A frame shorter than its rows cannot be read.
    const zuv::devices::OutputFrameHeader header{zuv::devices::kOutputFrameMagic, 0x32767579, 720, 576, 100, 0};
    EXPECT_TRUE(pictureOfCardFrame(header, std::vector<uint8_t>(100), 320, 240).rgb.empty());
}

// The sheet holds each still unchanged at its place of the layout, in rows
// of three, on a sheet of the layout's size.
TEST(ContactSheet, EachStillLiesUnchangedAtItsPlace) {
    zuv::test::TempFolder folder;
    std::vector<SheetEntry> entries;
    const uint8_t colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};
    for (int i = 0; i < 4; ++i) {
        Picture picture{StillTaker::kWidth, StillTaker::kHeight, {}};
        for (int p = 0; p < picture.width * picture.height; ++p)
            picture.rgb.insert(picture.rgb.end(), colours[i], colours[i] + 3);
        entries.push_back({"Clip " + std::to_string(i), "10:00:0" + std::to_string(i) + ":00", picture});
    }
    const std::string path = folder.file("sheet.png");
    std::string error;
    ASSERT_TRUE(writeContactSheet(path, "Four clips", entries, &error)) << error;
    int width = 0, height = 0;
    pictureInPNG(path, {}, &width, &height);
    EXPECT_EQ(width, contactSheetSize(4).width);
    EXPECT_EQ(height, contactSheetSize(4).height);
    EXPECT_EQ(contactSheetStill(3, 4).x, contactSheetStill(0, 4).x); // the fourth begins the second row
    EXPECT_GT(contactSheetStill(3, 4).y, contactSheetStill(0, 4).y + StillTaker::kHeight);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Picture still = pictureInPNG(path, contactSheetStill(i, entries.size()));
        EXPECT_EQ(still.rgb, entries[i].picture.rgb) << i;
    }
    EXPECT_FALSE(writeContactSheet(folder.file("no/such/folder/sheet.png"), "Four clips", entries, &error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

} // namespace
