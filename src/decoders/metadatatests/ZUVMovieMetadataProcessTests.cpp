/*
 * Runs the real metadata child process and checks both its answers over the pipes and the side-car
 * XML it leaves beside a movie. The fixture makes one three-frame clip for the suite, and each
 * test starts a child of its own through startChild. From there send, ask and poll speak the byte
 * protocol directly, while the tests with a Receiver go through the client's request call and wait
 * for its callbacks. The project timecode, the side-car switch and the defaults are shared by the
 * whole process, so they are set before the child starts, and SetUp puts the rate back to 25.
 */
#include "beam/testsupport/ClipMaker.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/RunLoop.h"
#include "decoders/ZUVMovieMetadata.h"
#include "model/ZUVProject.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
// Bounds the waits for the child's end and for the client's callbacks, so that a hang there fails
// the test instead of stopping the run.
constexpr auto kPatience = 30s;

bool eventually(const std::function<bool()> &done) { return zuv::test::waitUntil(done, kPatience); }

// A file that cannot be read gives an empty text; a search in it then finds nothing, and the
// expectation fails without touching an empty optional.
std::string fileText(const std::string &path) { return zuv::readFileBytes(path).value_or(""); }

// A side-car document with the given fields, written at the given time.
std::string sidecarText(long long stamp, const std::string &fields, const std::string &extra = "")
{
    // The extra elements go behind the fields; they stand for what an operator added and a refresh
    // has to keep.
    return "<?xml version=\"1.0\"?>\n<metadata mdTimestamp=\"" + std::to_string(stamp) + "\">" + fields + extra +
           "</metadata>\n";
}

// Values the real clip does not have: it is 320 x 240, so a width of 999 in a reply proves that
// the side-car answered. The growing attribute is F, for a complete file. There is no frameRate
// field; the tests about rates append one.
const std::string kFakeFields = "<field key=\"codec\">1</field><field key=\"duration\">5</field>"
                                "<field key=\"width\">999</field><field key=\"height\">111</field>"
                                "<field key=\"aspect\">0</field><field key=\"fps\">25.000000</field>"
                                "<field key=\"codecString\">Fake</field>"
                                "<attribute key=\"zuvGrowing\" flags=\"1\" type=\"3\">F</attribute>";

class MovieMetadataProcess : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Shared by the tests of the suite and only deleted in TearDownTestSuite, so a test must
        // not change or remove Clip.mov.
        folder_ = new zuv::test::TempFolder;
        zuv::beam::test::ClipSpec spec;
        spec.frames = 3;
        spec.audioStreams = 0;
        std::string error;
        ASSERT_TRUE(zuv::beam::test::makeClip(folder_->file("Clip.mov"), spec, &error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    std::string file(const std::string &name) const { return folder_->file(name); }

    void SetUp() override
    {
        // One test switches the process to 23.98, so the rate is set anew each time. The side-car
        // goes because the clip is shared: one left by an earlier test could answer in place of
        // the movie.
        ZUVProjectTimecode::fps25();
        std::remove(file("Clip.xml").c_str());
    }
    void TearDown() override
    {
        // Null when a test ended before its client was made.
        if (!client_)
            return;
        // The process id is 0 once the child has ended, as after the overlong path; the quit byte
        // is written only while there is a child to read it.
        if (client_->childProcessId() > 0) {
            const uint8_t quit = ZUVMovieMetadataServer::RequestQuit;
            client_->writeBytes(&quit, 1, client_->clientWritePipe());
            // Awaited before stop, so that a child that does not follow the quit request shows up
            // as a failure.
            EXPECT_TRUE(eventually([&] { return client_->childProcessId() == 0; }));
        }
        client_->stop();
        client_.reset();
    }

    void startChild(bool sidecars, int growingDelay)
    {
        // Both settings come before initMetadataClient, because the child is already running when
        // that returns.
        ZUVMovieMetadataServer::setUseSidecarFiles(sidecars);
        // With a delay of 0 a file is not reported as growing. With 3 it takes three polls without
        // a change until it counts as complete.
        zuv::UserDefaults::standard().registerDefaults({{"growingFileDelay", zuv::Value(growingDelay)}});
        client_ = ZUVMovieMetadataServer::initMetadataClient(ZUV_MOVIE_METADATA_PATH);
        ASSERT_TRUE(client_);
        ASSERT_GT(client_->childProcessId(), 0);
    }
    void send(uint8_t code) { ASSERT_TRUE(client_->writeBytes(&code, 1, client_->clientWritePipe())); }
    // Makes one full exchange: the code byte and the path go out, a record of fixed size comes
    // back, and after a thumbnail request also a length and that many picture bytes. The whole
    // reply has to be read, wanted or not, or its rest would be taken for the start of the next
    // one.
    ZUVMovieAttributes ask(uint8_t code, const std::string &path, std::optional<zuv::Image> *thumbnail = nullptr)
    {
        ZUVMovieAttributes record;
        // Zeroed so that a failed read leaves fields that are plainly wrong instead of random
        // ones.
        memset(&record, 0, sizeof(record));
        send(code);
        // EXPECT rather than ASSERT from here on, since a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(client_->writeString(path, client_->clientWritePipe()));
        EXPECT_TRUE(client_->readBytes(&record, sizeof(record), client_->clientReadPipe()));
        if (code == ZUVMovieMetadataServer::RequestThumbnail) {
            uint32_t length = 0;
            EXPECT_TRUE(client_->readBytes(&length, sizeof(length), client_->clientReadPipe()));
            std::vector<uint8_t> bytes(length);
            // A length of 0 means there is no picture. No bytes follow then, so nothing more is
            // read and the thumbnail is set to empty.
            EXPECT_TRUE(length == 0 || client_->readBytes(bytes.data(), length, client_->clientReadPipe()));
            if (thumbnail)
                *thumbnail = length ? zuv::decodeImage(bytes.data(), bytes.size()) : std::nullopt;
        }
        return record;
    }
    // Asks which watched files have become complete. The reply is a count, then a path and a
    // record for each; a file that is still watched is not in it, so an empty list does not mean
    // that nothing is growing.
    std::vector<std::pair<std::string, ZUVMovieAttributes>> poll()
    {
        send(ZUVMovieMetadataServer::RequestGrowingPoll);
        uint32_t count = 0;
        EXPECT_TRUE(client_->readBytes(&count, sizeof(count), client_->clientReadPipe()));
        std::vector<std::pair<std::string, ZUVMovieAttributes>> entries;
        for (uint32_t i = 0; i < count; ++i) {
            ZUVMovieAttributes record;
            auto path = client_->readStringFromPipe(client_->clientReadPipe());
            EXPECT_TRUE(path);
            EXPECT_TRUE(client_->readBytes(&record, sizeof(record), client_->clientReadPipe()));
            entries.emplace_back(path.value_or(""), record);
        }
        return entries;
    }

    static zuv::test::TempFolder *folder_;
    ZUVMovieMetadataServer::Ptr client_;
};
zuv::test::TempFolder *MovieMetadataProcess::folder_ = nullptr;

// The fraction is dropped to match the whole number kept in mdTimestamp.
long long now() { return (long long)ZUVAbsoluteTimeGetCurrent(); }

TEST_F(MovieMetadataProcess, ASidecarNewerThanTheRefreshMarkIsAnsweredUntilARefresh)
{
    startChild(true, 0);
    // Set back by 100 so that the rewritten stamp is greater for certain. With the present time, a
    // quick rewrite could carry the same whole number and fail the comparison below.
    const long long old = now() - 100;
    std::ofstream(file("Clip.xml")) << sidecarText(old, kFakeFields);
    ZUVMovieAttributes r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    EXPECT_EQ(r.width, 999u); // the side-car's values: the movie was not opened
    EXPECT_EQ(r.height, 111u);
    EXPECT_EQ(r.codecNameString(), "Fake");
    EXPECT_EQ(r.flags & ZUVMovieAttributesGrowing, 0u);
    // The made-up width is still in the file, so answering from the side-car did not rewrite it.
    EXPECT_NE(fileText(file("Clip.xml")).find("999"), std::string::npos);

    // Moves the mark to the present, which makes the side-car older than it. The same request now
    // has to open the movie and write a new side-car.
    send(ZUVMovieMetadataServer::RequestRefreshMark);
    r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    EXPECT_EQ(r.width, 320u);
    EXPECT_EQ(r.height, 240u);
    const auto root = zuv::parseXML(fileText(file("Clip.xml")));
    ASSERT_TRUE(root);
    EXPECT_GT(std::stoll(*root->attribute("mdTimestamp")), old);
    const auto again = ZUVMovieMetadataProcess::recordFromSidecar(*root, nullptr);
    EXPECT_EQ(again.width, 320u);
    // The growing bit is masked on the side-car's side only, so this also requires that the reply
    // came without it.
    EXPECT_EQ(again.flags & ~uint32_t(ZUVMovieAttributesGrowing), r.flags);
}

TEST_F(MovieMetadataProcess, WithSidecarsOffNothingIsReadWrittenOrWatched)
{
    // A delay of 3 makes a clip growing when side-cars are on, as in the next test; here it must
    // have no effect.
    startChild(false, 3);
    ZUVMovieAttributes r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    EXPECT_EQ(r.width, 320u);
    EXPECT_EQ(r.flags & ZUVMovieAttributesGrowing, 0u);
    EXPECT_FALSE(zuv::readFileBytes(file("Clip.xml")));
    // Even a side-car with a current stamp must be passed over, so the width below stays the
    // movie's.
    std::ofstream(file("Clip.xml")) << sidecarText(now(), kFakeFields);
    r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    EXPECT_EQ(r.width, 320u);
    EXPECT_TRUE(poll().empty());
}

TEST_F(MovieMetadataProcess, AGrowingFileIsPolledUntilItsValuesStayTheSame)
{
    startChild(true, 3);
    const ZUVMovieAttributes r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    // The first answer already carries the growing flag, and the side-car is written with T to
    // match.
    EXPECT_NE(r.flags & ZUVMovieAttributesGrowing, 0u);
    EXPECT_NE(fileText(file("Clip.xml")).find(">T</attribute>"), std::string::npos);
    // Two polls find the same values and report nothing. The third completes the delay of 3 and
    // reports the file, once.
    EXPECT_TRUE(poll().empty());
    EXPECT_TRUE(poll().empty());
    const auto done = poll();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].first, file("Clip.mov"));
    // The clip did not change meanwhile, so the flags are those of the first answer without the
    // growing bit.
    EXPECT_EQ(done[0].second.flags, r.flags & ~uint32_t(ZUVMovieAttributesGrowing));
    EXPECT_NE(fileText(file("Clip.xml")).find(">F</attribute>"), std::string::npos);
    EXPECT_TRUE(poll().empty()); // no longer watched
    // its side-car now says complete: asked again, it is not watched again
    EXPECT_EQ(ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov")).flags & ZUVMovieAttributesGrowing, 0u);
}

TEST_F(MovieMetadataProcess, ASavedNodeOfTheSidecarsNameStaysUntouched)
{
    startChild(true, 3);
    // A document whose root is a node and not metadata, stored under the very name the side-car
    // would use.
    const std::string node = "<?xml version=\"1.0\"?>\n<node id=\"1\" class=\"5\"><attribute key=\"zuvName\">"
                             "Clip</attribute></node>\n";
    // watched as growing while its side-car was there, then a saved node takes the name
    ZUVMovieAttributes r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    EXPECT_NE(r.flags & ZUVMovieAttributesGrowing, 0u);
    // Replaces the side-car while the clip is being watched, so the child must look at what the
    // file holds now before it writes there again.
    std::ofstream(file("Clip.xml")) << node;
    EXPECT_TRUE(poll().empty());
    // Both requests would normally write a side-car. With the name taken they still answer from
    // the movie, but not as growing.
    for (uint8_t code : {ZUVMovieMetadataServer::RequestMetadata, ZUVMovieMetadataServer::RequestRefreshedMetadata}) {
        const ZUVMovieAttributes r = ask(code, file("Clip.mov"));
        EXPECT_EQ(r.width, 320u);
        EXPECT_EQ(r.flags & ZUVMovieAttributesGrowing, 0u);
    }
    // Three polls are what a delay of 3 needs, so a watch that was still running would come due
    // here and overwrite the node.
    for (int i = 0; i < 3; ++i)
        poll();
    EXPECT_EQ(fileText(file("Clip.xml")), node);
}

TEST_F(MovieMetadataProcess, ARefreshRebuildsTheSidecarKeepingTheOperatorsValues)
{
    startChild(true, 0);
    const std::string kept = "<Title>Evening news</Title><attribute key=\"zuvPosterFrame\" flags=\"0\" "
                             "type=\"7\">12</attribute>";
    // The stamp lies in the future, so an ordinary request would be answered from this file. A
    // width of 320 therefore shows that the refreshed request passes it over.
    std::ofstream(file("Clip.xml")) << sidecarText(now() + 1000, kFakeFields, kept);
    const ZUVMovieAttributes r = ask(ZUVMovieMetadataServer::RequestRefreshedMetadata, file("Clip.mov"));
    EXPECT_EQ(r.width, 320u);
    const auto root = zuv::parseXML(fileText(file("Clip.xml")));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->textFromSingleChildElementWithName("Title"), "Evening news");
    ASSERT_TRUE(ZUVProject::metadataAttributeForKey(*root, "zuvPosterFrame"));
    // The made-up fields already bring a growing attribute; a rebuild that added its own without
    // removing that one would leave three.
    EXPECT_EQ(root->elementsForName("attribute").size(), 2u); // the poster frame and one growing attribute
    const auto fromSidecar = ZUVMovieMetadataProcess::recordFromSidecar(*root, nullptr);
    EXPECT_EQ(fromSidecar.width, 320u);
    EXPECT_EQ(fromSidecar.codecNameString(), r.codecNameString());
}

TEST_F(MovieMetadataProcess, ThumbnailsAndFilesWithoutMovieData)
{
    startChild(true, 0);
    std::optional<zuv::Image> thumbnail;
    ZUVMovieAttributes r = ask(ZUVMovieMetadataServer::RequestThumbnail, file("Clip.mov"), &thumbnail);
    EXPECT_EQ(r.width, 320u);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 320);
    EXPECT_FALSE(zuv::readFileBytes(file("Clip.xml"))); // request 2 uses no side-car

    // a composition answers 0x400 and the "thumb" picture beside it
    zuv::Image picture;
    picture.width = 4;
    picture.height = 2;
    // 4 x 2 pixels of four bytes each make 32 bytes.
    picture.bgra.assign(32, 0x80);
    const auto tiff = zuv::encodeTIFF(picture);
    ASSERT_TRUE(zuv::replaceFileContents(file("Title.thumb"), std::string(tiff.begin(), tiff.end())));
    std::ofstream(file("Title.qtz")) << "composition";
    r = ask(ZUVMovieMetadataServer::RequestThumbnail, file("Title.qtz"), &thumbnail);
    EXPECT_EQ(r.flags, uint32_t(ZUVMovieAttributesNoMovieData));
    // The width of 4 identifies the picture as the one from Title.thumb.
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 4);

    // a designer package answers the same, by its "Composition.qtz" too
    std::filesystem::create_directories(file("Show.composition"));
    std::filesystem::copy_file(file("Title.thumb"), file("Show.thumb"));
    // The path names the file inside the package, yet the picture comes from Show.thumb, which
    // lies beside the package, one level up.
    r = ask(ZUVMovieMetadataServer::RequestThumbnail, file("Show.composition/Composition.qtz"), &thumbnail);
    EXPECT_EQ(r.flags, uint32_t(ZUVMovieAttributesNoMovieData));
    EXPECT_TRUE(thumbnail);

    // None of these is an error for the child: it answers with the flag alone and stays ready for
    // the next request.
    for (const std::string &path : {file("missing.mov"), file(""), file("Title.qtz")})
        EXPECT_EQ(ask(ZUVMovieMetadataServer::RequestMetadata, path).flags, uint32_t(ZUVMovieAttributesNoMovieData))
            << path;
    // an image file's preview, at most 1280 x 720
    zuv::Image large;
    large.width = 2560;
    large.height = 1000;
    large.bgra.assign(size_t(2560) * 1000 * 4, 0x20);
    const auto largeTIFF = zuv::encodeTIFF(large);
    ASSERT_TRUE(zuv::replaceFileContents(file("Still.tif"), std::string(largeTIFF.begin(), largeTIFF.end())));
    // One factor serves both sides, the smaller of 1280/2560 = 0.5 and 720/1000 = 0.72. The height
    // of 1000 thus becomes 500, and the shape is kept.
    const auto preview = ZUVMovieMetadataProcess::previewOfFileAtPath(file("Still.tif"), 1280, 720);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, 1280);
    EXPECT_EQ(preview->height, 500);
    // A movie gets no preview here; this call is for image files.
    EXPECT_FALSE(ZUVMovieMetadataProcess::previewOfFileAtPath(file("Clip.mov"), 1280, 720));
}

TEST_F(MovieMetadataProcess, APathLongerThanTheCapEndsTheChild)
{
    startChild(false, 0);
    send(ZUVMovieMetadataServer::RequestMetadata);
    // Only the length is sent, 1 MiB, and no path after it, so the child has to end on the number
    // alone instead of waiting for the bytes.
    const uint32_t length = 1u << 20;
    ASSERT_TRUE(client_->writeBytes(&length, sizeof(length), client_->clientWritePipe()));
    EXPECT_TRUE(eventually([&] { return client_->childProcessId() == 0; }));
}

// The client of the metadata server against the real child.
struct Receiver : ZUVMovieMetadataReceiver {
    // Guards record and released, which the callbacks write while a test waits for them.
    std::mutex mutex;
    std::condition_variable changed;
    std::string path;
    std::optional<ZUVMovieAttributes> record;
    int released = 0;
    std::string fullPathForContext(void *) override { return path; }
    void receiveMetadata(const ZUVMovieAttributes &attributes, const zuv::Image *, void *) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Nobody is woken here: the waits look at released, so the record is in place by the time
        // releaseContext notifies.
        record = attributes;
    }
    void releaseContext(void *) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++released;
        changed.notify_all();
    }
};

TEST_F(MovieMetadataProcess, TheClientGetsTheChildsAnswer)
{
    startChild(true, 0);
    auto receiver = std::make_shared<Receiver>();
    receiver->path = file("Clip.mov");
    ASSERT_TRUE(client_->requestMetadataForReceiver(receiver, false, nullptr));
    // The answer may be in before the lock is taken. The predicate is checked first, so the wait
    // then returns at once and no notification can be missed.
    std::unique_lock<std::mutex> lock(receiver->mutex);
    ASSERT_TRUE(receiver->changed.wait_for(lock, kPatience, [&] { return receiver->released == 1; }));
    ASSERT_TRUE(receiver->record);
    EXPECT_EQ(receiver->record->width, 320u);
    EXPECT_EQ(receiver->record->durationFrames, 3u);
}

} // namespace

namespace {

// Asks the child through the client, as the library does, and waits for the answer.
std::optional<ZUVMovieAttributes> lengthOf(ZUVMovieMetadataServer &client, const std::string &path)
{
    // A new receiver for each call starts with released at 0, so waiting for exactly 1 also works
    // when the same path is asked for again.
    auto receiver = std::make_shared<Receiver>();
    receiver->path = path;
    client.requestMetadataForReceiver(receiver, false, nullptr);
    std::unique_lock<std::mutex> lock(receiver->mutex);
    // A timeout and a release without a record both come back as an empty optional.
    if (!receiver->changed.wait_for(lock, kPatience, [&] { return receiver->released == 1; }))
        return std::nullopt;
    return receiver->record;
}

} // namespace

TEST_F(MovieMetadataProcess, AClipIsCountedAtTheRateOfItsRequestEvenWhenTheFormatCameAfterTheChildStarted)
{
    // A minute at 25 frames a second, small pictures.
    zuv::beam::test::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.frames = 1500;
    spec.gopSize = 250;
    spec.audioStreams = 0;
    std::string error;
    const std::string minute = file("Minute.mov");
    ASSERT_TRUE(zuv::beam::test::makeClip(minute, spec, &error)) << error;
    std::remove(file("Minute.xml").c_str());

    // The child starts before the channel's format is known: at 23.98.
    ZUVProjectTimecode::fps2398();
    startChild(true, 0);
    auto record = lengthOf(*client_, minute);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->flags & ZUVMovieAttributesDuration);
    // 60 x 24000 / 1001 is about 1438.56, so the tolerance of 1 accepts 1438 or 1439, whichever
    // way the child rounds.
    EXPECT_NEAR(double(record->durationFrames), 60.0 * 24000 / 1001, 1.0);
    // The side-car keeps the rate as an index: 0 for 23.98 here, 2 for 25 below.
    EXPECT_NE(fileText(file("Minute.xml")).find("<field key=\"frameRate\">0</field>"), std::string::npos);

    // The format arrives: the same request, its side-car written at the old rate, counts at 25.
    ZUVProjectTimecode::fps25();
    // The child was not restarted, so the new rate has to reach it with the request, and the
    // stored index 0 no longer fits.
    record = lengthOf(*client_, minute);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->durationFrames, 1500u);
    EXPECT_EQ(ZUVProjectTimecode::timecodeWithFrames(record->durationFrames)->description(), "00:01:00:00");
    const std::string sidecar = fileText(file("Minute.xml"));
    EXPECT_NE(sidecar.find("<field key=\"frameRate\">2</field>"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("<field key=\"duration\">1500</field>"), std::string::npos) << sidecar;
}

TEST_F(MovieMetadataProcess, ASidecarCountedAtAnotherRateIsReadAnew)
{
    startChild(true, 0); // at 25
    // The stamp is current and only the rate index differs from the project's 2, so the rate alone
    // decides that the movie is read.
    std::ofstream(file("Clip.xml")) << sidecarText(now(), kFakeFields + "<field key=\"frameRate\">0</field>");
    ZUVMovieAttributes r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    EXPECT_EQ(r.width, 320u); // the movie's values, not the side-car's
    EXPECT_EQ(r.durationFrames, 3u);
    // The same side-car with the matching index is accepted. One without the field is accepted
    // too, as the first test shows.
    std::ofstream(file("Clip.xml")) << sidecarText(now(), kFakeFields + "<field key=\"frameRate\">2</field>");
    r = ask(ZUVMovieMetadataServer::RequestMetadata, file("Clip.mov"));
    EXPECT_EQ(r.width, 999u); // counted at this rate: taken as it is
}
