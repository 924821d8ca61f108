/*
 * Exercises the movie metadata code at three levels: the fixed-size record, direct extraction from
 * generated clips, and the client that hands requests to a child process. The MovieMetadata
 * fixture makes the clips once for a suite, and a test that needs the child calls startClient(). A
 * Recorder stands as the receiver; its gate holds the worker in the path lookup, so a test can
 * look at the queue or cancel it at a known moment. Tests wait for a context's release, the last
 * callback of a request, before they check the rest. The thumbnail tests put a cache in the
 * receiver's place and serve the run loop until its event arrives.
 */
#include "beam/testsupport/ClipMaker.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVUserDefaults.h"
#include "model/ZUVMovieReader.h"
#include "model/ZUVMovieMetadataServer.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
// An upper bound for the waits, not a pause: a wait ends as soon as its condition holds, so the
// full time is spent on failure alone.
constexpr auto kPatience = 30s;

// Packs four characters with the first in the highest byte: "dvcp" gives 0x64766370. The array
// reference admits just four characters and the terminator, and the uint8_t casts keep a negative
// char from spreading its sign over the upper bits.
constexpr uint32_t fourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

// For conditions that no Recorder signals, such as a process id or a file on disk. A predicate
// that reads shared data must take its own lock.
bool eventually(const std::function<bool()> &done) { return zuv::test::waitUntil(done, kPatience); }

// Makes a small number pose as a context pointer. It serves as a map key here and must not be
// dereferenced.
void *context(intptr_t n) { return reinterpret_cast<void *>(n); }

// Records what the client hands a receiver; the gate, when closed, holds the
// worker inside fullPathForContext.
struct Recorder : ZUVMovieMetadataReceiver {
    // Guards the fields below, which the client's worker writes while the test thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<void *, std::string> paths;
    std::map<void *, ZUVMovieAttributes> received;
    std::map<void *, std::pair<int, int>> thumbnails; // width, height
    std::map<void *, int> released;
    std::vector<std::string> order; // "receive", "release", "none pending"
    bool gateOpen = true;
    bool inGate = false;

    // Sets inGate and signals before it waits, so a test can tell that the worker has arrived. The
    // wait gives up the mutex while it sleeps, which lets setGate() in to open the gate.
    std::string fullPathForContext(void *ctx) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        inGate = true;
        changed.notify_all();
        changed.wait(lock, [&] { return gateOpen; });
        inGate = false;
        // A context without a registered path yields an empty string.
        return paths[ctx];
    }
    // Notes the thumbnail's size alone and keeps no pointer to it. It wakes nobody, because the
    // tests wait for the release that follows.
    void receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *thumbnail, void *ctx) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        received[ctx] = attributes;
        if (thumbnail)
            thumbnails[ctx] = {thumbnail->width, thumbnail->height};
        order.push_back("receive");
    }
    void releaseContext(void *ctx) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted, not just marked, so that a second release of the same context would show as 2.
        ++released[ctx];
        order.push_back("release");
        changed.notify_all();
    }
    void noMetadataRequestsPending() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back("none pending");
        changed.notify_all();
    }

    // The flag changes under the mutex, so the change cannot slip in between a waiter's check and
    // its sleep and leave the wake-up lost.
    void setGate(bool open)
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = open;
        changed.notify_all();
    }
    // The predicate runs with the mutex held, so it may read the fields directly. It must not call
    // setGate() or releasedCount(), which would lock the same non-recursive mutex again.
    bool waitUntil(const std::function<bool()> &pred)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, pred);
    }
    // Takes the mutex itself, for callers that do not hold it. The count() test keeps the lookup
    // from adding an entry for an unknown context.
    int releasedCount(void *ctx)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return released.count(ctx) ? released[ctx] : 0;
    }
};

// Shares one folder of clips within a suite, while the client belongs to a single test and is
// ended in TearDown().
class MovieMetadata : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. ThumbnailRequests inherits it, so the clips are
    // made again for that suite.
    static void SetUpTestSuite()
    {
        folder_ = new zuv::test::TempFolder;
        using zuv::beam::test::ClipSpec;
        ClipSpec dv;
        dv.width = 720;
        dv.height = 576;
        dv.frames = 10;
        dv.videoCodec = "dvvideo";
        dv.audioCodec = "pcm_s16le";
        makeClip("dv.mov", dv);
        ClipSpec mxf;
        mxf.width = 720;
        mxf.height = 576;
        mxf.frames = 10;
        mxf.videoCodec = "mpeg2video";
        mxf.audioCodec = "pcm_s16le";
        makeClip("mpeg2.mxf", mxf);
        // Stored as 1440 x 1080 with pixels of 4:3, so the displayed width is 1440 * 4 / 3 = 1920.
        ClipSpec anamorphic;
        anamorphic.width = 1440;
        anamorphic.height = 1080;
        anamorphic.frames = 3;
        anamorphic.videoCodec = "mpeg2video";
        anamorphic.sampleAspectNum = 4;
        anamorphic.sampleAspectDen = 3;
        anamorphic.audioStreams = 0;
        makeClip("anamorphic.ts", anamorphic);
        ClipSpec hd;
        hd.width = 1920;
        hd.height = 1080;
        hd.frames = 3;
        hd.audioStreams = 0;
        makeClip("hd.mov", hd);
        ClipSpec small;
        small.frames = 3;
        small.audioStreams = 0;
        makeClip("small.mov", small);
        // 30000/1001 is about 29.97 frames per second. The spec serves twice with just the size
        // changed, so the two clips can show what depends on the size.
        ClipSpec ntsc;
        ntsc.width = 640;
        ntsc.height = 480;
        ntsc.frameRateNum = 30000;
        ntsc.frameRateDen = 1001;
        ntsc.frames = 3;
        ntsc.audioStreams = 0;
        makeClip("ntsc480.mov", ntsc);
        ntsc.width = 1920;
        ntsc.height = 1080;
        makeClip("ntsc1080.mov", ntsc);
        ClipSpec twelve;
        twelve.frameRateNum = 12;
        twelve.frames = 3;
        twelve.audioStreams = 0;
        makeClip("twelve.mov", twelve);
        ClipSpec wav;
        wav.videoStreams = 0;
        wav.audioCodec = "pcm_s16le";
        wav.frames = 25;
        makeClip("tone.wav", wav);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    // Stays a void function because ASSERT_TRUE returns from it on failure. That leaves this
    // helper alone: the failure is recorded and the caller goes on with the next clip.
    static void makeClip(const std::string &name, const zuv::beam::test::ClipSpec &spec)
    {
        std::string error;
        ASSERT_TRUE(zuv::beam::test::makeClip(clip(name), spec, &error)) << name << ": " << error;
    }
    static std::string clip(const std::string &name) { return folder_->file(name); }

    // The timecode rate is global state, so it is set again before each test.
    void SetUp() override { ZUVProjectTimecode::fps25(); }
    void TearDown() override
    {
        // Tests that call the extraction directly never start a client and have nothing to end.
        if (!client_)
            return;
        // The child ends on a quit request, before the next test starts one of its
        // own on the same pipes.
        const int32_t pid = client_->childProcessId();
        // The id is 0 once the child has gone, as after stop(), and then there is nobody to send
        // the quit byte to.
        if (pid > 0) {
            const uint8_t quit = ZUVMovieMetadataServer::RequestQuit;
            client_->writeBytes(&quit, 1, client_->clientWritePipe());
            EXPECT_TRUE(eventually([&] { return client_->childProcessId() == 0; }));
        }
        // Comes after the wait for the child's exit. Dropping the pointer then leaves no client
        // for the next test to meet.
        client_->stop();
        client_.reset();
    }
    // Keeps a second reference in the fixture, so TearDown() can end the child even when an ASSERT
    // leaves the test early.
    ZUVMovieMetadataServer::Ptr startClient()
    {
        client_ = ZUVMovieMetadataServer::initMetadataClient(ZUV_METADATA_TEST_CHILD);
        EXPECT_TRUE(client_);
        EXPECT_GT(client_->childProcessId(), 0);
        return client_;
    }

    // Static because the suite functions have no fixture object. It is valid from SetUpTestSuite()
    // to TearDownTestSuite() and null otherwise.
    static zuv::test::TempFolder *folder_;
    ZUVMovieMetadataServer::Ptr client_;
};
zuv::test::TempFolder *MovieMetadata::folder_ = nullptr;

// ---- the record -----------------------------------------------------------------------------------

TEST(MovieAttributes, ACodecNameOfSixteenCharactersFillsBytesNineToTwentyFour)
{
    // Pins the byte layout, since a record also travels as raw data, as in the growing-file
    // notification below. Flags begin at byte 0, the name's length is at 8 and its characters
    // start at 9, the frame rate is at 68 and the file size at 76, 84 bytes in total.
    ZUVMovieAttributes record;
    // Clears the whole record first, so bytes no setter touches, such as the one after the name,
    // have a known value.
    memset(&record, 0, sizeof(record));
    record.setCodecName("0123456789ABCDEF");
    record.flags |= ZUVMovieAttributesCodecName;
    record.setFps(29.97);
    record.setSizeOfFile(0x0102030405060708ull);
    uint8_t bytes[84];
    memcpy(bytes, &record, sizeof(bytes));
    // Just the codec-name bit shows in the lowest flag byte: setFps() and setSizeOfFile() add none
    // there, so whoever fills a record sets the flags separately.
    EXPECT_EQ(bytes[0], 0x8);
    EXPECT_EQ(bytes[8], 16);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes + 9), 16), "0123456789ABCDEF");
    EXPECT_EQ(bytes[25], 0);
    double fps;
    // Copied out because offset 68 is no multiple of 8, and neither is 76 below, so neither value
    // can be read through an aligned pointer.
    memcpy(&fps, bytes + 68, sizeof(fps));
    EXPECT_EQ(fps, 29.97);
    uint64_t size;
    memcpy(&size, bytes + 76, sizeof(size));
    EXPECT_EQ(size, 0x0102030405060708ull);
    EXPECT_EQ(record.codecNameString(), "0123456789ABCDEF");
    // A name that is too long is cut, not refused: of 40 characters 31 remain, and the length byte
    // says so.
    record.setCodecName(std::string(40, 'x'));
    EXPECT_EQ(record.codecName[0], 31);
}

// ---- extraction -------------------------------------------------------------------------------------

TEST(MovieMetadataExtraction, PosterFramesAreLimitedTo270Lines)
{
    // 1920 x 1080 shrinks by 270 / 1080 to 480 x 270. For 720 x 576 the width is 720 * 270 / 576 =
    // 337.5, cut to 337. Pictures of 240 and of exactly 270 lines keep their size, so nothing is
    // enlarged.
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{1920, 1080, 480, 270}, {720, 576, 337, 270}, {320, 240, 320, 240}, {100, 270, 100, 270}};
    for (const auto &c : cases) {
        zuv::Image image;
        image.width = c.width;
        image.height = c.height;
        image.bgra.assign(size_t(c.width) * c.height * 4, 0x40);
        const auto resized = ZUVMovieMetadataServer::resizeThumbnail(image);
        ASSERT_TRUE(resized);
        EXPECT_EQ(resized->width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(resized->height, c.expectedHeight) << c.width << "x" << c.height;
        // Four bytes for each pixel and no padding at the end of a row.
        EXPECT_EQ(resized->bgra.size(), size_t(c.expectedWidth) * c.expectedHeight * 4);
    }
    // No picture in gives no picture out, so a caller can pass on a failed decode unchecked.
    EXPECT_FALSE(ZUVMovieMetadataServer::resizeThumbnail(std::nullopt));
}

TEST(MovieMetadataExtraction, AspectRatioFromDisplaySize)
{
    // Wide pictures give 2, standard ones 1 and others 0. 720 x 576 and 1280 x 1024 both divide to
    // 1.25 yet give 1 and 0, so the quotient alone does not decide.
    EXPECT_EQ(ZUVMovieMetadataServer::aspectRatioForSize(1920, 1080), 2u);
    EXPECT_EQ(ZUVMovieMetadataServer::aspectRatioForSize(720, 576), 1u);
    EXPECT_EQ(ZUVMovieMetadataServer::aspectRatioForSize(640, 480), 1u);
    EXPECT_EQ(ZUVMovieMetadataServer::aspectRatioForSize(1280, 1024), 0u);
    // A height of zero must give 0 and not reach a division.
    EXPECT_EQ(ZUVMovieMetadataServer::aspectRatioForSize(720, 0), 0u);
}

TEST_F(MovieMetadata, DVInAMovieIsReadByTheMovieBackEnd)
{
    std::optional<zuv::Image> poster;
    const ZUVMovieAttributes r = ZUVMovieMetadataServer::metadataForMovie(clip("dv.mov"), &poster, nullptr);
    // The ten lowest bits are set: a movie like this one fills in every field that has a flag
    // among them.
    EXPECT_EQ(r.flags, 0x3FFu);
    EXPECT_EQ(r.codec, fourCC("dvcp"));
    EXPECT_EQ(r.width, 768u); // PAL DV's pixel aspect of 16:15 applied
    EXPECT_EQ(r.height, 576u);
    EXPECT_EQ(r.aspectRatio, 1u);
    EXPECT_EQ(r.durationFrames, 10u);
    EXPECT_EQ(r.audioTracks, 2u);
    EXPECT_DOUBLE_EQ(r.fps(), 25.0);
    // The size is compared with the file on disk, since the encoder's output has no fixed length
    // to write down here.
    struct stat st;
    ASSERT_EQ(stat(clip("dv.mov").c_str(), &st), 0);
    EXPECT_EQ(r.sizeOfFile(), uint64_t(st.st_size));
    ASSERT_TRUE(poster);
    // The poster frame comes from the stored 720 columns, not the displayed 768: 720 * 270 / 576
    // is cut to 337, where 768 would have given 360.
    EXPECT_EQ(poster->width, 337);
    EXPECT_EQ(poster->height, 270);
}

TEST_F(MovieMetadata, AMovieWithoutASelectionIsReadFromItsFirstToItsLastFrame)
{
    // The movie back end's in and out points span the whole movie; a play read
    // from the file without a record lasts the movie's length.
    struct Case {
        const char *clip;
        uint32_t frames;
    } cases[] = {{"dv.mov", 10}, {"small.mov", 3}};
    for (const Case &c : cases) {
        const ZUVMovieAttributes r = ZUVMovieMetadataServer::metadataForMovie(clip(c.clip), nullptr, nullptr);
        // The points mean something only when their flag is set, so the flag is checked first.
        ASSERT_NE(r.flags & ZUVMovieAttributesInOutPoints, 0u) << c.clip;
        EXPECT_EQ(r.durationFrames, c.frames) << c.clip;
        EXPECT_EQ(r.inPointFrames, 0u) << c.clip;
        // The out point names the last frame itself, not the one after it: 10 frames run from 0 to
        // 9.
        EXPECT_EQ(r.outPointFrames, c.frames - 1) << c.clip;
        const auto reader = ZUVMovieReader::readerWithFile(clip(c.clip), nullptr, nullptr);
        auto play = ZUVProjectPlay::create();
        // The same three values must also reach the play's attributes, on the path where the
        // reader is given no record.
        ASSERT_TRUE(reader->setAttributesForNode(*play, "v0")) << c.clip;
        EXPECT_EQ(play->timecodeForKey(zuvNodeInPointKey)->framesSinceMidnight(), 0u) << c.clip;
        EXPECT_EQ(play->timecodeForKey(zuvNodeOutPointKey)->framesSinceMidnight(), c.frames - 1) << c.clip;
        EXPECT_EQ(play->timecodeForKey(zuvNodeDurationKey)->framesSinceMidnight(), c.frames) << c.clip;
    }
}

TEST_F(MovieMetadata, MPEG2InMXFIsReadByTheStreamingBackEnd)
{
    const ZUVMovieAttributes r = ZUVMovieMetadataServer::metadataForMovie(clip("mpeg2.mxf"), nullptr, nullptr);
    // width, height, aspect, fps, duration, size, audio and the codec's name; MXF names no four-character code
    EXPECT_EQ(r.flags & ~uint32_t(ZUVMovieAttributesCodec), 0x2FBu);
    // The 0x2FB above is 0x3FF without 0x104, two bits: the in and out points, checked here, and
    // the codec code, which the mask takes out of the comparison.
    EXPECT_EQ(r.flags & ZUVMovieAttributesInOutPoints, 0u);
    EXPECT_EQ(r.width, 720u);
    EXPECT_EQ(r.aspectRatio, 1u);
    EXPECT_EQ(r.durationFrames, 10u);
    EXPECT_EQ(r.audioTracks, 2u);
    // Searches for a part of the name, because the text may hold more than the format.
    EXPECT_NE(r.codecNameString().find("MPEG-2"), std::string::npos) << r.codecNameString();
}

TEST_F(MovieMetadata, ASampleAspectOfFourToThreeWidensA1440Picture)
{
    const ZUVMovieAttributes r = ZUVMovieMetadataServer::metadataForMovie(clip("anamorphic.ts"), nullptr, nullptr);
    // The stored 1440 columns become 1440 * 4 / 3 = 1920, and the aspect ratio of 2 follows from
    // that displayed size.
    EXPECT_EQ(r.width, 1920u);
    EXPECT_EQ(r.height, 1080u);
    EXPECT_EQ(r.aspectRatio, 2u);
    // This clip has no audio stream, and the flag stays off, unlike for the audio file in the next
    // test.
    EXPECT_EQ(r.flags & ZUVMovieAttributesAudioChannels, 0u);
}

TEST_F(MovieMetadata, AnAudioFileAlwaysCarriesTheChannelFlag)
{
    const ZUVMovieAttributes r = ZUVMovieMetadataServer::metadataForMovie(clip("tone.wav"), nullptr, nullptr);
    // Compared as a whole, so a picture flag such as width or frame rate would fail the test. The
    // duration still counts in frames, although there is no picture.
    EXPECT_EQ(r.flags, uint32_t(ZUVMovieAttributesAudioChannels | ZUVMovieAttributesDuration |
                                ZUVMovieAttributesFileSize));
    EXPECT_EQ(r.audioTracks, 2u);
    EXPECT_EQ(r.durationFrames, 25u);
}

TEST_F(MovieMetadata, AFileNoBackEndReadsGivesAnEmptyRecord)
{
    // The name ends like a movie's, so the content has to be what rules the file out.
    const std::string text = clip("notes.mxf");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // file is read.
    std::ofstream(text) << "not a movie";
    const ZUVMovieAttributes r = ZUVMovieMetadataServer::metadataForMovie(text, nullptr, nullptr);
    EXPECT_EQ(r.flags, 0u);
    // A file that does not exist ends the same way as an unreadable one: a record without flags
    // and no exception.
    const ZUVMovieAttributes missing =
        ZUVMovieMetadataServer::metadataForMovie(clip("missing.mov"), nullptr, nullptr);
    EXPECT_EQ(missing.flags, 0u);
}

TEST(MovieProbe, TIFFBytesDecodeToTheSamePicture)
{
    zuv::Image image;
    image.width = 3;
    image.height = 2;
    // Each pixel after the first has three different colour values, the last being 50, 100 and
    // 150, so swapped channels or pixels would show in the comparison.
    for (int i = 0; i < 6; ++i)
        image.bgra.insert(image.bgra.end(), {uint8_t(i * 10), uint8_t(i * 20), uint8_t(i * 30), 255});
    const std::vector<uint8_t> tiff = zuv::encodeTIFF(image);
    ASSERT_GT(tiff.size(), 8u);
    // TIFF starts with II or MM for its byte order, and both are accepted.
    EXPECT_TRUE(tiff[0] == 'I' || tiff[0] == 'M');
    const auto decoded = zuv::decodeImage(tiff.data(), tiff.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3);
    EXPECT_EQ(decoded->height, 2);
    EXPECT_EQ(decoded->bgra, image.bgra);
    // The remaining 13 bytes are zero. Bytes in no known picture format must give no image.
    const uint8_t junk[16] = {1, 2, 3};
    EXPECT_FALSE(zuv::decodeImage(junk, sizeof(junk)));
}

// ---- the client -----------------------------------------------------------------------------------------

TEST_F(MovieMetadata, AMetadataRequestIsAnsweredReleasedAndEndsThePending)
{
    auto client = startClient();
    auto receiver = std::make_shared<Recorder>();
    receiver->paths[context(1)] = clip("dv.mov");
    // Closed before the request is made; otherwise the worker could finish before the pending
    // state is looked at.
    receiver->setGate(false);
    ASSERT_TRUE(client->requestMetadataForReceiver(receiver, false, context(1)));
    EXPECT_TRUE(receiver->waitUntil([&] { return receiver->inGate; }));
    EXPECT_TRUE(ZUVMovieMetadataServer::hasPendingRequests());
    receiver->setGate(true);
    // Waits for the release because it comes last: the answer and the end of the pending count
    // have been recorded by then.
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(1)) > 0; }));
    EXPECT_FALSE(ZUVMovieMetadataServer::hasPendingRequests());
    std::lock_guard<std::mutex> lock(receiver->mutex);
    // The pending count drops to zero before the context is released, so
    // noMetadataRequestsPending() arrives while the context is still held.
    EXPECT_EQ(receiver->order, (std::vector<std::string>{"receive", "none pending", "release"}));
    EXPECT_EQ(receiver->received[context(1)].codec, fourCC("dvcp"));
    EXPECT_EQ(receiver->received[context(1)].durationFrames, 10u);
    EXPECT_EQ(receiver->received[context(1)].inPointFrames, 0u);
    EXPECT_EQ(receiver->received[context(1)].outPointFrames, 9u);
}

TEST_F(MovieMetadata, ThumbnailsArriveScaledAndAreNotCountedAsPending)
{
    auto client = startClient();
    auto receiver = std::make_shared<Recorder>();
    receiver->paths[context(1)] = clip("hd.mov");
    receiver->paths[context(2)] = clip("small.mov");
    receiver->paths[context(3)] = clip("tone.wav");
    receiver->setGate(false);
    for (intptr_t n = 1; n <= 3; ++n)
        client->requestThumbnailForReceiver(receiver, context(n));
    EXPECT_TRUE(receiver->waitUntil([&] { return receiver->inGate; }));
    // The worker is held and three thumbnail requests are open, yet none counts as pending.
    EXPECT_FALSE(ZUVMovieMetadataServer::hasPendingRequests());
    receiver->setGate(true);
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.size() == 3; }));
    std::lock_guard<std::mutex> lock(receiver->mutex);
    EXPECT_EQ(receiver->thumbnails[context(1)], std::make_pair(480, 270));
    // With 240 lines this clip is below the limit of 270 and keeps its size, whereas hd.mov
    // shrinks to a quarter.
    EXPECT_EQ(receiver->thumbnails[context(2)], std::make_pair(320, 240));
    // a code-2 answer of length 0: the record, without a thumbnail
    EXPECT_EQ(receiver->thumbnails.count(context(3)), 0u);
    ASSERT_EQ(receiver->received.count(context(3)), 1u);
    EXPECT_EQ(receiver->received[context(3)].audioTracks, 2u);
    // Since these requests were never counted, their end must not report that the count has run
    // out.
    EXPECT_EQ(std::count(receiver->order.begin(), receiver->order.end(), "none pending"), 0);
}

TEST_F(MovieMetadata, RequestsQueuedBeforeACancelReachNoReceiverButAreReleasedOnce)
{
    auto client = startClient();
    auto receiver = std::make_shared<Recorder>();
    for (intptr_t n = 1; n <= 4; ++n)
        receiver->paths[context(n)] = clip("small.mov");
    receiver->setGate(false);
    // Even contexts pass true for the second argument and odd ones false, so the cancel meets both
    // kinds.
    for (intptr_t n = 1; n <= 4; ++n)
        client->requestMetadataForReceiver(receiver, n % 2 == 0, context(n));
    // The cancel must find one request already in the worker's hands and the others still in the
    // queue, so the test waits for the gate first.
    EXPECT_TRUE(receiver->waitUntil([&] { return receiver->inGate; }));
    client->cancelPendingRequests();
    receiver->setGate(true);
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.size() == 4; }));
    // a request made after the cancel is answered again
    receiver->paths[context(5)] = clip("small.mov");
    client->requestMetadataForReceiver(receiver, false, context(5));
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(5)) > 0; }));
    std::lock_guard<std::mutex> lock(receiver->mutex);
    for (intptr_t n = 1; n <= 5; ++n)
        EXPECT_EQ(receiver->released[context(n)], 1) << n;
    // Only the request made after the cancel was answered; the four before it ended in a release
    // and nothing else.
    EXPECT_EQ(receiver->received.size(), 1u);
    EXPECT_EQ(receiver->received.count(context(5)), 1u);
    // The first line and its last entry belong to the four cancelled requests: the count runs out
    // at the fourth, just before its release. The second line is the fifth request, with the usual
    // answer, end of pending and release.
    const std::vector<std::string> expected{"release", "release", "release", "none pending", "release",
                                            "receive", "none pending", "release"};
    EXPECT_EQ(receiver->order, expected);
}

TEST_F(MovieMetadata, AGrowingPollPostsEveryChangedFile)
{
    auto client = startClient();
    std::mutex mutex;
    std::vector<std::pair<std::string, ZUVMovieAttributes>> posted;
    // The closure refers to the local mutex and list, so the observer has to be removed before
    // they go out of scope.
    const uint64_t token = zuv::NotificationCenter::defaultCenter().addObserver(
        ZUVMovieMetadataChangedNotification, [&](const zuv::Notification &n) {
            const zuv::Value *name = n.object.find("filename");
            const zuv::Value *attr = n.object.find("attr");
            ZUVMovieAttributes record;
            memset(&record, 0, sizeof(record));
            // The size is checked before the copy. Data of another length leaves the record zero,
            // and the width check below would then fail.
            if (attr && attr->data() && attr->data()->size() == sizeof(record))
                memcpy(&record, attr->data()->data(), sizeof(record));
            std::lock_guard<std::mutex> lock(mutex);
            posted.emplace_back(name ? name->toString() : "", record);
        });
    auto receiver = std::make_shared<Recorder>();
    receiver->paths[context(1)] = clip("small.mov");
    client->requestMetadataForReceiver(receiver, false, context(1));
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(1)) > 0; }));
    client->refresh();
    client->updateGrowing();
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !posted.empty();
    }));
    zuv::NotificationCenter::defaultCenter().removeObserver(token);
    std::lock_guard<std::mutex> lock(mutex);
    // One poll posts the file once. The wait above ends with the first post, and the observer is
    // gone before the list is counted.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, clip("small.mov"));
    EXPECT_EQ(posted[0].second.width, 320u);
    // The poll works from what the client has kept: the finished request's context is not released
    // a second time.
    EXPECT_EQ(receiver->releasedCount(context(1)), 1);
}

TEST_F(MovieMetadata, AKilledChildEndsTheWaitingRequestAndTheNextOne)
{
    auto client = startClient();
    auto receiver = std::make_shared<Recorder>();
    const std::string hang = clip("hang");
    // The stop test further down uses the same marker file. A leftover would end the wait before
    // this child had taken up the request.
    std::remove((hang + ".waiting").c_str());
    receiver->paths[context(1)] = hang;
    receiver->paths[context(2)] = clip("small.mov");
    client->requestMetadataForReceiver(receiver, false, context(1));
    // The marker shows that the child is busy with this path, so the kill strikes while the worker
    // waits for an answer.
    ASSERT_TRUE(eventually([&] {
        struct stat st;
        return stat((hang + ".waiting").c_str(), &st) == 0;
    }));
    const int32_t pid = client->childProcessId();
    ASSERT_GT(pid, 0);
    // SIGKILL cannot be caught, so the child gets no chance to answer or say goodbye.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(1)) > 0; }));
    client->requestMetadataForReceiver(receiver, false, context(2));
    // The second request is made after the child's death and must end too, with a release and
    // without an answer.
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(2)) > 0; }));
    EXPECT_FALSE(ZUVMovieMetadataServer::hasPendingRequests());
    std::lock_guard<std::mutex> lock(receiver->mutex);
    EXPECT_EQ(receiver->released[context(1)], 1);
    EXPECT_EQ(receiver->released[context(2)], 1);
    // Neither request was answered, not even with an empty record. A receiver learns of the
    // failure from a release that no receiveMetadata() came before.
    EXPECT_TRUE(receiver->received.empty());
}

} // namespace

namespace {

TEST_F(MovieMetadata, StoppingEndsTheWaitingRequestAndRefusesLaterOnes)
{
    auto client = startClient();
    auto receiver = std::make_shared<Recorder>();
    const std::string hang = clip("hang");
    std::remove((hang + ".waiting").c_str());
    receiver->paths[context(1)] = hang;
    receiver->paths[context(2)] = clip("small.mov");
    client->requestMetadataForReceiver(receiver, false, context(1));
    ASSERT_TRUE(eventually([&] {
        struct stat st;
        return stat((hang + ".waiting").c_str(), &st) == 0;
    }));
    // Called while the child is stuck on the request, so stop() must end a wait that no answer
    // would end.
    client->stop();
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(1)) > 0; }));
    // A request made after the stop still has its context released, so the caller's ownership rule
    // holds without a running client.
    client->requestThumbnailForReceiver(receiver, context(2));
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(2)) > 0; }));
    std::lock_guard<std::mutex> lock(receiver->mutex);
    EXPECT_TRUE(receiver->received.empty());
    EXPECT_EQ(client->childProcessId(), 0);
}

} // namespace

namespace {

TEST(MovieMetadataDefaults, TheServerAddsItsTwoDefaults)
{
    zuv::Value::Dictionary defaults{{"enableThumbnails", zuv::Value(true)}};
    ZUVMovieMetadataServer::setDefaults(defaults);
    // The entry that was there stays, and two are added: 1 + 2 = 3.
    EXPECT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults["growingFileDelay"], zuv::Value(2));
    EXPECT_EQ(defaults["growingFileUpdate"], zuv::Value(5.0));
}

TEST_F(MovieMetadata, TheRunLoopTimerPollsGrowingFiles)
{
    // The short interval is in force just while the client is made, and the usual one goes back at
    // once, so later tests do not inherit it.
    zuv::UserDefaults::standard().registerDefaults({{"growingFileUpdate", zuv::Value(0.05)}});
    auto client = startClient();
    zuv::UserDefaults::standard().registerDefaults({{"growingFileUpdate", zuv::Value(5.0)}});
    auto receiver = std::make_shared<Recorder>();
    receiver->paths[context(1)] = clip("small.mov");
    client->requestMetadataForReceiver(receiver, false, context(1));
    ASSERT_TRUE(receiver->waitUntil([&] { return receiver->released.count(context(1)) > 0; }));
    // Atomic, so the count holds whichever thread delivers the notification.
    std::atomic<int> posted{0};
    const uint64_t token = zuv::NotificationCenter::defaultCenter().addObserver(
        ZUVMovieMetadataChangedNotification, [&](const zuv::Notification &) { ++posted; });
    // Only the loop of the thread that made the client fires the timer.
    EXPECT_TRUE(eventually([&] {
        // Each check serves the loop for at most 0.02 seconds, so the timer gets its turns between
        // looks at the counter.
        zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.02);
        return posted.load() > 0;
    }));
    // The closure refers to the local counter and must not outlive it.
    zuv::NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace

// ---- readers and the thumbnail cache on generated clips -----------------------------------------------

TEST_F(MovieMetadata, FieldOrdersOfGeneratedClips)
{
    // The rate codes follow the frame rate: 25 gives 2, 30000/1001 gives 3 and 12 gives 8. The two
    // ntsc clips differ in size alone, yet their field orders are 1 and 0, so the rate does not
    // settle the field order.
    struct Case {
        const char *clip;
        uint32_t rate, fieldOrder;
    } cases[] = {{"dv.mov", 2, 1}, {"small.mov", 2, 0}, {"ntsc480.mov", 3, 1}, {"ntsc1080.mov", 3, 0},
                 {"twelve.mov", 8, 0}};
    for (const Case &c : cases) {
        // Without a record the reader computes it here.
        const auto reader = ZUVMovieReader::readerWithFile(clip(c.clip), nullptr, nullptr);
        EXPECT_EQ(reader->frameRate(), c.rate) << c.clip;
        EXPECT_EQ(reader->fieldOrder(), c.fieldOrder) << c.clip;
        auto play = ZUVProjectPlay::create();
        ASSERT_TRUE(reader->setAttributesForNode(*play, "v0")) << c.clip;
        // The node must get the same field order that the reader reports.
        EXPECT_EQ(play->attributeForKey(zuvNodeFieldOrderKey)->indexValue(), c.fieldOrder) << c.clip;
    }
}

namespace {

// Counts the requests (each is released exactly once) and the arrivals.
struct CountingThumbnailCache : ZUVThumbnailCache {
    using ZUVThumbnailCache::ZUVThumbnailCache;
    // Raised from the client's callbacks and read on the test thread, hence atomic.
    std::atomic<int> received{0}, released{0};
    void receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *thumbnail, void *ctx) override
    {
        // The cache does its work before the count goes up, so a test that sees the new count also
        // sees the effect. releaseContext() keeps the same order.
        ZUVThumbnailCache::receiveMetadata(attributes, thumbnail, ctx);
        ++received;
    }
    void releaseContext(void *ctx) override
    {
        ZUVThumbnailCache::releaseContext(ctx);
        ++released;
    }
};

// Has no lock around the list, so it relies on events arriving on the thread that runs the loop
// and reads the list.
struct LoadedEvents : ZUVProjectEventObserver {
    std::vector<ZUVProjectNode::Ptr> nodes;
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override
    {
        if (event.type() == ZUVProjectEventThumbnailLoaded)
            nodes.push_back(event.node());
    }
};

// Serves the main run loop until the condition holds.
bool runMainLoopUntil(const std::function<bool()> &done)
{
    // A steady clock, so a change of the system time neither shortens nor stretches the wait.
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done() && std::chrono::steady_clock::now() < end)
        zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.05);
    // Asks once more after the loop, so a condition met in the last slice still counts.
    return done();
}

} // namespace

// Adds an empty poster-frame folder and an event observer to the clips and the client. Each test
// gets a fixture object of its own, so no picture file carries over from one test to the next.
class ThumbnailRequests : public MovieMetadata {
  protected:
    void SetUp() override
    {
        MovieMetadata::SetUp();
        // Set before a test makes its cache, because the enabled state is taken over at
        // construction, as the test with thumbnails off shows.
        zuv::UserDefaults::standard().registerDefaults(
            {{"thumbnailCachePath", zuv::Value(thumbs_.file("Poster Frames"))}, {"enableThumbnails", zuv::Value(true)}});
        ZUVProjectEvent::registerForEvents(events_, ZUVProjectEventCategoryThumbnails);
    }
    void TearDown() override
    {
        // The observer goes first, so events that arise while the client shuts down no longer
        // reach it.
        ZUVProjectEvent::deregisterForEvents(events_.get());
        MovieMetadata::TearDown();
    }
    // Every request queued before this one has been answered and released.
    void drain(const ZUVMovieMetadataServer::Ptr &client)
    {
        // A receiver of its own keeps this extra request out of the counts of the cache under
        // test. The method rests on requests being served in the order they were queued.
        auto barrier = std::make_shared<Recorder>();
        barrier->paths[context(99)] = clip("small.mov");
        client->requestMetadataForReceiver(barrier, false, context(99));
        EXPECT_TRUE(barrier->waitUntil([&] { return barrier->released.size() == 1; }));
    }
    ZUVProjectPlay::Ptr movie(const char *name, uint32_t flags = 0)
    {
        auto play = ZUVProjectPlay::create();
        play->setResource(clip(name), ZUVProjectResourceMovie);
        // Adds to the flags a new play already has instead of replacing them.
        play->setFlags(play->flags() | flags);
        return play;
    }

    zuv::test::TempFolder thumbs_;
    std::shared_ptr<LoadedEvents> events_ = std::make_shared<LoadedEvents>();
};

TEST_F(ThumbnailRequests, APlaySeenFirstMakesOneRequestAndKeepsItsPosterFrameAcrossARestart)
{
    auto client = startClient();
    auto cache = std::make_shared<CountingThumbnailCache>(client);
    const auto play = movie("small.mov");
    const auto standard = cache->standardImage(ZUVThumbnailCache::MovieThumbnail);
    EXPECT_EQ(cache->thumbnailForNode(play), standard);
    EXPECT_EQ(cache->thumbnailForNode(play), standard); // before the answer: no second request
    ASSERT_TRUE(runMainLoopUntil([&] { return !events_->nodes.empty(); }));
    EXPECT_EQ(events_->nodes.front(), play);
    // The event can arrive before the release has been counted, so the queue is drained before the
    // counters are compared.
    drain(client);
    EXPECT_EQ(cache->released.load(), 1);
    EXPECT_EQ(cache->received.load(), 1);

    const auto poster = cache->thumbnailForNode(play);
    ASSERT_TRUE(poster);
    EXPECT_NE(poster, standard);
    EXPECT_EQ(poster->image.width, 320);
    EXPECT_EQ(poster->image.height, 240);
    // The file is named by the play's uid, which is how the second cache finds it.
    const std::string file = *cache->thumbnailPath(play->uid());
    EXPECT_TRUE(std::filesystem::exists(file));

    // A new cache (a new program run) takes the picture from the file, without a request.
    auto restarted = std::make_shared<CountingThumbnailCache>(client);
    const auto again = restarted->thumbnailForNode(play);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image.width, 320);
    EXPECT_EQ(again->image.bgra, poster->image.bgra);
    drain(client);
    // No release means no request was made, since each request ends in exactly one.
    EXPECT_EQ(restarted->released.load(), 0);
}

TEST_F(ThumbnailRequests, APreviewPlayKeepsItsPosterFrameInMemoryOnly)
{
    auto client = startClient();
    auto cache = std::make_shared<CountingThumbnailCache>(client);
    const auto preview = movie("hd.mov", ZUVProjectNodeFlagPreview);
    cache->thumbnailForNode(preview);
    ASSERT_TRUE(runMainLoopUntil([&] { return !events_->nodes.empty(); }));
    // Reads what the cache holds, without the request that thumbnailForNode() can start.
    const auto poster = cache->cachedThumbnail(preview->uid());
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->image.height, 270);
    // The picture itself is limited to 270 lines, while width and height keep the movie's own
    // size, 1920 x 1080.
    EXPECT_EQ(poster->width, 1920); // shown at the movie's size
    EXPECT_EQ(poster->height, 1080);
    EXPECT_FALSE(std::filesystem::exists(*cache->thumbnailPath(preview->uid())));
}

TEST_F(ThumbnailRequests, WithThumbnailsOffNothingIsRequested)
{
    auto client = startClient();
    // Off just while the cache is constructed. The cache stays off after the default is back on,
    // until setEnabled() is called.
    zuv::UserDefaults::standard().registerDefaults({{"enableThumbnails", zuv::Value(false)}});
    auto cache = std::make_shared<CountingThumbnailCache>(client);
    zuv::UserDefaults::standard().registerDefaults({{"enableThumbnails", zuv::Value(true)}});
    const auto play = movie("small.mov");
    EXPECT_EQ(cache->thumbnailForNode(play), cache->standardImage(ZUVThumbnailCache::MovieThumbnail));
    // The barrier still passes through the client, so a release count of 0 means that the cache
    // asked for nothing, not that the answer is late.
    drain(client);
    EXPECT_EQ(cache->released.load(), 0);
    // A poster frame that arrives for a play deleted since its request is dropped.
    cache->setEnabled(true);
    const auto gone = movie("small.mov");
    cache->thumbnailForNode(gone);
    // The run loop is not served between the request and the deletion, so the play is gone before
    // this thread can handle an answer.
    cache->deleteNode(gone, false);
    drain(client);
    // The request did run to its end. What is dropped is the picture, both in memory and on disk.
    EXPECT_EQ(cache->released.load(), 1);
    EXPECT_FALSE(cache->cachedThumbnail(gone->uid()));
    EXPECT_FALSE(std::filesystem::exists(*cache->thumbnailPath(gone->uid())));
}

TEST_F(ThumbnailRequests, ARequestCancelledUnansweredIsMadeAgainAndThePosterFrameArrives)
{
    auto client = startClient();
    auto cache = std::make_shared<CountingThumbnailCache>(client);
    const auto play = movie("small.mov");
    const auto standard = cache->standardImage(ZUVThumbnailCache::MovieThumbnail);
    EXPECT_EQ(cache->thumbnailForNode(play), standard);
    // The library lists its folders again: every pending request is cancelled.
    client->cancelPendingRequests();
    // Serving the loop is part of the retry here: no further thumbnailForNode() call is made until
    // the event has come.
    ASSERT_TRUE(runMainLoopUntil([&] { return !events_->nodes.empty(); }));
    EXPECT_EQ(events_->nodes.front(), play);
    const auto poster = cache->thumbnailForNode(play);
    ASSERT_TRUE(poster);
    EXPECT_NE(poster, standard);
    EXPECT_EQ(poster->image.width, 320);
    drain(client);
    EXPECT_EQ(cache->released.load(), 2); // the cancelled request and the one made again
    // Two releases but one arrival: the cancelled request brought no record, and the repeated one
    // brought the picture.
    EXPECT_EQ(cache->received.load(), 1);
}
