// The local preview follows what the operator selects, offscreen, with the
// movie metadata child as the program starts it: the single inspected play
// of the schedule (unless the preview edits a file in place), its picture
// from the thumbnail cache before anything plays, then the poster frame the
// child made; and the library's lengths, read before the channel's format
// came, counted again at the channel's rate once it comes.
#include "views/PlayoutPreviewView.h"

#include "beam/testsupport/ClipMaker.h"
#include "views/LibraryController.h"
#include "platform/base/RunLoop.h"
#include "model/ZUVMovieMetadataServer.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectResource.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using TC = ZUVProjectTimecode;

// Lets the main run loop and Qt's queued calls run until done.
bool settle(const std::function<bool()> &done) {
    return zuv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.02);
            return done();
        },
        std::chrono::seconds(30));
}

// A clip of colour bars, small pictures, at 25 frames a second.
std::string makeBars(const std::string &path, int frames) {
    zuv::beam::test::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.frames = frames;
    spec.gopSize = 250;
    spec.audioStreams = 0;
    spec.videoSource = "smptebars";
    std::string error;
    EXPECT_TRUE(zuv::beam::test::makeClip(path, spec, &error)) << error;
    return path;
}

class PreviewSelection : public ::testing::Test {
  protected:
    // The program's one metadata child (every child shares the same two pipes),
    // started while the process still counts at 23.98, before any format.
    static void SetUpTestSuite() {
        TC::fps2398();
        metadata = ZUVMovieMetadataServer::commonClientMetadataServer();
    }
    void SetUp() override {
        TC::fps25();
        zuv::UserDefaults::standard().set("thumbnailCachePath", zuv::Value(posterFrames.path()));
        ASSERT_TRUE(metadata);
        ASSERT_GT(metadata->childProcessId(), 0);
        project->setThumbnails(ZUVThumbnailCache::create(metadata));
        preview.resize(320, 180);
        preview.setProject(project.get());
    }
    void TearDown() override {
        zuv::UserDefaults::standard().remove("thumbnailCachePath");
        metadata->cancelPendingRequests();
    }
    ZUVProjectPlay::Ptr play(const std::string &file) {
        auto node = ZUVProjectPlay::create();
        node->setStoredResource(file, ZUVProjectResourceMovie);
        return node;
    }

    zuv::test::TempFolder folder, posterFrames;
    static ZUVMovieMetadataServer::Ptr metadata;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    PlayoutPreviewView preview;
};
ZUVMovieMetadataServer::Ptr PreviewSelection::metadata;

} // namespace

TEST_F(PreviewSelection, TheSingleInspectedPlayIsShownUnlessTheViewEditsAFileInPlace) {
    const std::string file = makeBars(folder.file("bars.mov"), 25);
    const auto first = play(file), second = play(file);
    const auto container = ZUVProjectContainer::create();
    struct Case {
        const char *what;
        bool editInPlace;
        ZUVProjectClient::NodeList inspected;
        ZUVProjectNode::Ptr shown; // the node before the inspection, then the one expected
        ZUVProjectNode::Ptr expected;
    };
    const std::vector<Case> cases{
        {"one play", false, {first}, nullptr, first},
        {"another play", false, {second}, first, second},
        {"two plays", false, {first, second}, first, nullptr},
        {"a folder", false, {container}, first, nullptr},
        {"nothing", false, {}, first, nullptr},
        {"a play while a file is edited in place", true, {second}, first, first},
    };
    for (const Case &c : cases) {
        preview.setEditNodeInPlace(c.editInPlace);
        preview.setNode(c.shown);
        project->setInspectedNodes(c.inspected);
        EXPECT_EQ(preview.node(), c.expected) << c.what;
    }
    // The play already shown keeps playing when it is inspected again.
    preview.setEditNodeInPlace(false);
    project->setInspectedNodes({first});
    preview.setPreviewSpeed(1);
    ASSERT_TRUE(preview.movie());
    project->setInspectedNodes({first});
    EXPECT_TRUE(preview.movie());
    EXPECT_EQ(preview.previewSpeed(), 1);
}

TEST_F(PreviewSelection, AnInspectedPlayShowsItsThumbnailAndThenTheChildsPosterFrameBeforeItPlays) {
    const auto clip = play(makeBars(folder.file("bars.mov"), 25));
    project->setInspectedNodes({clip});
    ASSERT_EQ(preview.node(), clip);
    // At once the cache's standard picture of a movie, while the poster frame is made.
    const QImage standard = preview.background().thumbnail();
    ASSERT_FALSE(standard.isNull());
    // The poster frame arrives: colour bars, at the clip's size.
    ASSERT_TRUE(settle([&] { return preview.background().thumbnail().size() == QSize(64, 36); }))
        << preview.background().thumbnail().width() << "x" << preview.background().thumbnail().height();
    const QImage poster = preview.background().thumbnail();
    EXPECT_NE(poster, standard);
    // The first bar is grey, the second yellow (at 75 %).
    const QColor grey = poster.pixelColor(4, 10), yellow = poster.pixelColor(13, 10);
    EXPECT_NEAR(grey.red(), 191, 16);
    EXPECT_NEAR(grey.blue(), 191, 16);
    EXPECT_NEAR(yellow.red(), 191, 16);
    EXPECT_LT(yellow.blue(), 40);
    EXPECT_FALSE(preview.previewing());
    // Played, the movie takes the thumbnail's place.
    preview.setPreviewSpeed(1);
    EXPECT_TRUE(preview.previewing());
    EXPECT_TRUE(preview.background().thumbnail().isNull());
}

TEST_F(PreviewSelection, AFileChosenInTheLibraryShowsItsPosterFrameAndTheNextInspectionReplacesIt) {
    const std::string file = makeBars(folder.file("bars.mov"), 25);
    // The library's way: a node of the file, owned by the view, its picture through the cache.
    preview.setPath(file);
    ASSERT_TRUE(preview.node());
    EXPECT_TRUE(preview.ownsNode());
    ASSERT_TRUE(settle([&] { return preview.background().thumbnail().size() == QSize(64, 36); }));
    // An inspection without a play leaves the file.
    project->setInspectedNodes({});
    EXPECT_TRUE(preview.ownsNode());
    EXPECT_EQ(preview.path(), file);
    // Without displaysNode (the template chooser) the child's poster frame of the file itself.
    preview.setDisplaysNode(false);
    preview.setPath(file);
    EXPECT_TRUE(preview.background().thumbnail().isNull());
    ASSERT_TRUE(settle([&] { return !preview.background().thumbnail().isNull(); }));
    preview.setDisplaysNode(true);
    // A play inspected in the schedule takes the file's place.
    const auto clip = play(file);
    project->setInspectedNodes({clip});
    EXPECT_EQ(preview.node(), clip);
    EXPECT_FALSE(preview.ownsNode());
}

TEST_F(PreviewSelection, ALibraryListedBeforeTheFormatCameCountsItsLengthsAtTheChannelsRateWhenItComes) {
    // A minute at 25 frames a second.
    zuv::test::TempFolder repository;
    makeBars(repository.file("Minute.mov"), 1500);
    // The channel's format is not yet known: the process counts at 23.98.
    TC::fps2398();
    ZUVProjectResource::resetRepositories();
    ZUVProjectResource::addVideoRepository(repository.path());
    struct Restore {
        ~Restore() {
            zuv::FileSystemRootItem::cleanUp();
            ZUVProjectResource::resetRepositories();
        }
    } restore;
    LibraryController library;
    library.updateAllWithReload(false, false);
    library.selectTab(LibraryController::VideoTab);
    ASSERT_EQ(library.rowCount(), 1);
    // The row's cells as the outline asks for them (the name's asks for the file's metadata).
    const auto length = [&] {
        library.index(0, 0).data(Qt::DisplayRole);
        return library.index(0, 1).data(Qt::DisplayRole).toString().toStdString();
    };
    const auto counted = [&] {
        length();
        const auto *item = static_cast<zuv::FileSystemItem *>(library.index(0, 0).internalPointer());
        return item && (item->movieAttributes().flags & ZUVMovieAttributesDuration);
    };
    ASSERT_TRUE(settle(counted));
    EXPECT_EQ(length(), "--:--:--:--"); // a clip of 25 frames a second does not suit a channel of 23.98
    // The rate changes (the project client sets it from the format) before the event says so:
    // the rows still hold the count made at 23.98, shown as frames of 25.
    TC::fps25();
    EXPECT_EQ(length().substr(0, 8), "00:00:57") << length();
    ZUVProjectEvent::sendChannelFormatEvent("HD 1080i25");
    EXPECT_TRUE(settle([&] { return length() == "00:01:00:00"; })) << length();
}
