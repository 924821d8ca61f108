// The library browser over real temporary folders on Qt's offscreen platform;
// the clips' marks against a project client that mirrors a loopback channel.
#include "views/LibraryController.h"

#include "network/tests/support/LoopbackChannelClient.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "views/PlayoutPreviewView.h"
#include "views/ZUVPreviewPanel.h"
#include "network/ZUVGUIFolders.h"
#include "network/ZUVNetworkServer.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectAttribute.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/RunLoop.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using zuv::FileSystemItem;
using zuv::FileSystemRootItem;

// The folder trees are reached through static calls of FileSystemRootItem, so facts a test sets by
// path show up in the library under test without passing through it. The files hold no real media;
// rates, sizes and codecs are put in by hand.
class Library : public ::testing::Test {
  protected:
    // Sets the timecode rate the tests count in. At 25 frames a second a clip of 250 frames reads
    // 00:00:10:00, and a clip of 29.97 is one of another rate.
    void SetUp() override { ZUVProjectTimecode::fps25(); }
    // The trees are static state, so they are dropped here; otherwise the next test could meet
    // items and facts of this one.
    void TearDown() override { FileSystemRootItem::cleanUp(); }
    // A name with a slash, such as "Sub/c.mov", puts the file into a subfolder. A failed
    // ASSERT_TRUE leaves this helper only: the test is marked failed but runs on.
    static void write(const zuv::test::TempFolder &folder, std::initializer_list<const char *> files) {
        for (const char *file : files)
            ASSERT_TRUE(zuv::test::writeFile(folder.file(file), "x"));
    }
    static QString text(const QModelIndex &index) { return index.data(Qt::DisplayRole).toString(); }
    // Gives the file a known frame rate, as the metadata server would.
    static void setRate(const std::string &path, double fps) {
        ZUVMovieAttributes a{};
        // The flags say which fields hold a value. A field set without its flag counts as unknown.
        a.flags = ZUVMovieAttributesFPS | ZUVMovieAttributesDuration;
        a.setFps(fps);
        // 250 frames at 25 a second make ten seconds, which the length column shows as
        // 00:00:10:00.
        a.durationFrames = 250;
        FileSystemRootItem::updateItem(path, a);
    }
    // Lets the trees' watches and the queued events run until done.
    static bool settle(const std::function<bool()> &done) {
        // Each turn serves both queues, Qt's events and the program's own run loop, because a
        // change on disk passes through the run loop while the views work on Qt events. The
        // condition is tested after each turn, so work already queued gets one chance to run
        // first. Callers assert the result, which is false when ten seconds pass in vain.
        return zuv::test::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.05);
                return done();
            },
            std::chrono::seconds(10));
    }
    // A file that cannot be opened reads as an empty string, so a comparison with the expected
    // text fails instead of the read.
    static std::string read(const std::string &path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// A channel on loopback that the library's project client mirrors: the
// channel's output flags decide which clips suit it.
class StubChannelServer : public zuv::test::LoopbackChannelServer {
  public:
    // The name has to match the one given to loopbackChannelClient in the fixture below.
    StubChannelServer() : LoopbackChannelServer("channel") {}
    // Keeps the accepted stream, through which the tests speak as the channel. It stays null until
    // a client has connected, so the fixture waits for it before writing.
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &s) override { stream = s; }
    ZUVNetworkStream::Ptr stream;
};

// Builds on the plain fixture and adds a live pair of channel and project client. Replies are
// written by the test itself, without a request to answer, and take effect once the main loop has
// delivered them; hence the waits after each write.
class LibraryOnChannel : public Library {
  protected:
    void SetUp() override {
        Library::SetUp();
        ZUVNetworkStream::setAppID("astrel");
        // The channel must be listening before the client is made for it, and a failure here ends
        // the set-up at once.
        ASSERT_TRUE(channel.started());
        net = zuv::test::loopbackChannelClient(channel, "channel", project.get());
        project->setNetClient(net);
        net->connect();
        // Connecting is asynchronous. Without this wait the write below could go through a null
        // stream.
        ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel.stream != nullptr; }));
        channel.stream->writeString("retRequestFormat HD 1080i25");
        // Waits until the reply has been parsed, so the library is given a project whose format is
        // known.
        ASSERT_TRUE(zuv::test::runMainUntil([&] { return !project->format().empty(); }));
        library.setProject(project.get());
    }
    // The order matters: the delegate is cleared first, so that disconnecting calls nothing back
    // in the project, and the loop then runs briefly to let pending network events finish while
    // the channel and the client still exist. The trees go last.
    void TearDown() override {
        net->setClientDelegate(nullptr);
        net->disconnect();
        zuv::test::runMainFor(0.05);
        Library::TearDown();
    }
    // Sends the flags as the channel would and returns once the project mirrors them; checking a
    // colour earlier would test the flags set before. A fatal failure in here ends this helper
    // only, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void setOutputFlags(const std::string &flags) {
        channel.stream->writeString("retRequestOutputFlags " + flags);
        ASSERT_TRUE(zuv::test::runMainUntil([&] { return project->outputFlags() == flags; }));
    }

    // Members are destroyed in reverse order: the library goes first, while the project it was
    // given as a plain pointer still lives, and the channel goes last.
    StubChannelServer channel;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    ZUVNetworkClient::Ptr net;
    LibraryController library;
};

TEST_F(Library, OneFolderShowsItsContentsAndTwoFoldersShowTwoRows) {
    zuv::test::TempFolder one, two;
    write(one, {"a.mov", "b.mov", "Sub/c.mov"});
    write(two, {"d.mov"});
    LibraryController library;
    library.setPathsForTabIndex(LibraryController::VideoTab, {one.path()});
    // With a single folder its contents are the top rows: a.mov, b.mov and Sub. The folder itself
    // gets no row.
    ASSERT_EQ(library.rowCount(), 3);
    EXPECT_EQ(text(library.index(0, 0)), "a.mov");
    EXPECT_EQ(text(library.index(2, 0)), "Sub");
    const QModelIndex sub = library.index(2, 0);
    ASSERT_EQ(library.rowCount(sub), 1);
    EXPECT_EQ(text(library.index(0, 0, sub)), "c.mov");
    // Going down to the child and back up must give an index equal to the first, since Qt's views
    // compare indexes to keep selection and expansion.
    EXPECT_EQ(library.parent(library.index(0, 0, sub)), sub);
    // The shown folder exists as the root of the tree but is no row, so a top row has to report an
    // invalid parent.
    EXPECT_FALSE(library.parent(sub).isValid());

    library.setPathsForTabIndex(LibraryController::VideoTab, {one.path(), two.path()});
    // From two folders on, each folder becomes a row and its files move one level down.
    ASSERT_EQ(library.rowCount(), 2);
    // The rows follow the order in which the paths were given. Each title is the last component of
    // the path.
    EXPECT_EQ(text(library.index(0, 0)).toStdString(), std::filesystem::path(one.path()).filename().string());
    EXPECT_EQ(text(library.index(1, 0)).toStdString(), std::filesystem::path(two.path()).filename().string());
    EXPECT_EQ(library.rowCount(library.index(1, 0)), 1);
}

TEST_F(Library, AClipOfAnotherRateCannotBeSelectedOrDragged) {
    zuv::test::TempFolder folder;
    write(folder, {"good.mov", "other.mov", "wrong.mov", "Setup.plist"});
    LibraryController library;
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    // A clip of another rate stays listed; it is marked and locked, not filtered out.
    ASSERT_EQ(library.rowCount(), 4);
    setRate(folder.file("good.mov"), 25.0);
    setRate(folder.file("other.mov"), 25.0);
    setRate(folder.file("wrong.mov"), 29.97);
    const int length = 1; // the "length" column
    // Rows are sorted by name without regard to case: good, other, Setup, wrong. That puts Setup
    // at row 2 and wrong.mov at row 3.
    const QModelIndex good = library.index(0, 0), wrong = library.index(3, 0), setup = library.index(2, 0);
    EXPECT_EQ(text(wrong), "wrong.mov");
    EXPECT_EQ(text(setup), "Setup"); // ".plist" never shows its extension
    EXPECT_TRUE(library.flags(good) & Qt::ItemIsSelectable);
    EXPECT_FALSE(library.flags(wrong) & Qt::ItemIsSelectable);
    // Setup was given no rate. An unknown rate does not lock a row; a known rate that differs
    // does.
    EXPECT_TRUE(library.flags(setup) & Qt::ItemIsSelectable);
    // The duration of 250 frames is known for this clip too, but it is masked because the rate
    // does not fit.
    EXPECT_EQ(text(wrong.siblingAtColumn(length)), "--:--:--:--");
    EXPECT_EQ(text(good.siblingAtColumn(length)), "00:00:10:00");
    EXPECT_EQ(wrong.data(Qt::ForegroundRole).value<QColor>(), library.gapUnderTextColour());
    EXPECT_EQ(good.data(Qt::ForegroundRole).value<QColor>(), library.textColour());
    // Guards the two colour checks above: were both colours equal, they would pass without showing
    // a difference.
    EXPECT_NE(library.gapUnderTextColour(), library.textColour());

    // mimeData hands over a new object, which the test owns. Three rows go in and two URLs come
    // out, as the clip of another rate is left out.
    std::unique_ptr<QMimeData> drag(library.mimeData({good, library.index(1, 0), wrong}));
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(drag->urls().size(), 2);
    EXPECT_EQ(drag->urls()[0].toLocalFile().toStdString(), folder.file("good.mov"));
    EXPECT_EQ(drag->urls()[1].toLocalFile().toStdString(), folder.file("other.mov"));
    // When no valid row remains the result is null and not an empty object, so no drag can begin.
    EXPECT_EQ(library.mimeData({wrong}), nullptr);

    // Outside the video tab every row is valid.
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    // Setting a tab's paths does not switch to it, and the frame rate is judged by the current
    // tab. Without this call the video tab's rule would still hold.
    library.selectTab(LibraryController::GraphicTab);
    // The item belongs to the tree; the plain pointer is good for as long as the tree keeps its
    // child.
    FileSystemItem *item = FileSystemRootItem::rootItemWithPath(folder.path())->childWithRelativePath("wrong.mov").get();
    EXPECT_TRUE(library.isValidFrameRate(*item));
}

TEST_F(Library, TheOutlineShowsTheTabsColumnsOnly) {
    zuv::test::TempFolder folder;
    write(folder, {"a.xml"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::PlaylistsTab, {folder.path()});
    // The video tab is still current after another tab's paths were set, so its second column is
    // visible.
    EXPECT_FALSE(outline.isColumnHidden(1));
    library.selectTab(LibraryController::PlaylistsTab);
    // Starts at 1 because column 0 holds the name and stays. The model keeps its full column count
    // on this tab; the outline hides the rest.
    for (int c = 1; c < library.columnCount(); ++c)
        EXPECT_TRUE(outline.isColumnHidden(c)) << c;
    EXPECT_EQ(text(library.index(0, 0)), "a"); // no extension on the playlists tab
}

TEST_F(Library, ADoubleClickedRowRunsTheActionOnTheSelectedRowsAndAFolderOpens) {
    zuv::test::TempFolder folder;
    write(folder, {"a.mov", "b.mov", "Sub/c.mov"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    // The clicks below are aimed with visualRect, so the outline needs a size and must be laid out
    // before the rows have usable positions.
    outline.resize(600, 300);
    outline.show();
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    // Both clips get the fitting rate, since a clip known to have another one could not be
    // selected.
    setRate(folder.file("a.mov"), 25.0);
    setRate(folder.file("b.mov"), 25.0);
    std::vector<std::vector<std::string>> runs;
    // Records what the action would work on at the moment it runs, which shows that the click has
    // selected its row by then.
    library.setDoubleAction([&] { runs.push_back(outline.selectedPaths()); });
    const auto doubleClick = [&](const QModelIndex &index) {
        // visualRect speaks in viewport coordinates, so the click goes to the viewport and not to
        // the outline itself.
        QTest::mouseDClick(outline.viewport(), Qt::LeftButton, {}, outline.visualRect(index).center());
    };

    doubleClick(library.index(1, 0));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::vector<std::string>{folder.file("b.mov")});

    // Both files selected bottom first: the action gets them top to bottom.
    outline.selectionModel()->select(library.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Select without Clear adds this row to the one above. The order of selecting is now row 1,
    // then row 0.
    outline.selectionModel()->select(library.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(outline.selectedPaths(), (std::vector<std::string>{folder.file("a.mov"), folder.file("b.mov")}));
    // The metadata server's last answer leaves the selection alone.
    library.loadedMetadata();
    EXPECT_EQ(outline.selectedPaths().size(), 2u);

    const QModelIndex sub = library.index(2, 0);
    doubleClick(sub);
    // On a folder the double click does two things: the row opens, and the action runs with the
    // folder's path as for a file.
    EXPECT_TRUE(outline.isExpanded(sub));
    ASSERT_EQ(runs.size(), 2u);
    // The click replaced the selection of two files, so the action gets the folder alone.
    EXPECT_EQ(runs[1], std::vector<std::string>{folder.file("Sub")});
    // A reload (a change on disk) opens the folder again.
    library.reload();
    // The index is fetched anew, as one taken before a reload need not be valid after it.
    EXPECT_TRUE(outline.isExpanded(library.index(2, 0)));

    // Outside the rows nothing runs.
    QTest::mouseDClick(outline.viewport(), Qt::LeftButton, {}, QPoint(5, outline.viewport()->height() - 2));
    // The point lies two pixels above the bottom of the viewport, well below the last row. The
    // count stays at the two runs made so far.
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(Library, AFileAddedOnDiskKeepsTheSelectedRowsSelected) {
    zuv::test::TempFolder folder;
    write(folder, {"a.png", "c.png", "Sub/d.png"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    library.selectTab(LibraryController::GraphicTab);
    ASSERT_EQ(library.rowCount(), 3);
    const QModelIndex sub = library.index(2, 0);
    // Opening the folder lists its contents, which the selection of d.png below depends on.
    outline.expand(sub);
    outline.selectionModel()->select(library.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The selection now spans two parents, c.png at the top and d.png inside Sub, so both levels
    // have to be restored.
    outline.selectionModel()->select(library.index(0, 0, sub), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // b.png sorts between a.png and c.png and pushes c.png from row 1 to row 2. A selection kept
    // by row number would end up on b.png.
    write(folder, {"b.png"});
    // The tree's watch reports the new file; the outline follows it.
    ASSERT_TRUE(zuv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0.05);
            // The rows are then a.png, b.png, c.png and Sub.
            return library.rowCount() == 4;
        },
        std::chrono::seconds(10)));
    // One more turn, so that events queued by the change itself are delivered before the selection
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(text(library.index(1, 0)), "b.png");
    EXPECT_EQ(outline.selectedPaths(), (std::vector<std::string>{folder.file("c.png"), folder.file("Sub/d.png")}));
}

TEST_F(Library, ATabButtonChoosesTheTabByItsTag) {
    zuv::test::TempFolder video, playlists;
    write(video, {"a.mov", "b.mov"});
    write(playlists, {"Evening.xml"});
    LibraryController library;
    library.setPathsForTabIndex(LibraryController::VideoTab, {video.path()});
    library.setPathsForTabIndex(LibraryController::PlaylistsTab, {playlists.path()});
    auto button = ZUVTabButton::create();
    // The tag carries the tab's constant; nothing else on the button is set.
    button->setTag(LibraryController::PlaylistsTab);
    // The tab view passed is null: the choice rests on the button alone.
    library.tabView(nullptr, button.get());
    EXPECT_EQ(library.currentTab(), LibraryController::PlaylistsTab);
    ASSERT_EQ(library.rowCount(), 1);
    EXPECT_EQ(text(library.index(0, 0)), "Evening");
    button->setTag(LibraryController::VideoTab);
    library.tabView(nullptr, button.get());
    // Back on the video tab its two clips are there again, as each tab keeps its own paths while
    // another is shown.
    EXPECT_EQ(library.rowCount(), 2);
}

TEST_F(Library, ADroppedScheduleContainerProposesItsNameAndStart) {
    auto list = ZUVProjectContainer::create();
    list->setName("Evening");
    list->setStartTime(ZUVProjectTimecode::timecodeWithString("7.3.2014 18:00:00:00"));
    const std::string xml = list->encodeToXML()->XMLString();
    // Day and month are padded to two digits, the frames are dropped and the colons become dots:
    // 7.3.2014 18:00:00:00 gives 07.03.2014 18.00.00, which can serve as a file name.
    EXPECT_EQ(LibraryController::proposedPlaylistName(xml), "Evening 07.03.2014 18.00.00");
    // Text that cannot be parsed gives no proposal at all, which a caller can tell from an empty
    // name.
    EXPECT_EQ(LibraryController::proposedPlaylistName("not xml"), std::nullopt);
}

TEST_F(LibraryOnChannel, ClipsThatDoNotSuitTheChannelsAspectOrFieldsAreMarked) {
    zuv::test::TempFolder folder;
    write(folder, {"clip.mov"});
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    ASSERT_EQ(library.rowCount(), 1);
    const QModelIndex row = library.index(0, 0);
    const int aspect = 3, codec = 4; // the "aspectRatio" and "codec" columns
    // Three levels are told apart: the normal colour for a clip that suits, caution for one the
    // channel converts, and warning for one that does not fit.
    const QColor normal = library.textColour(), caution = library.gapOverTextColour(),
                 warning = library.gapUnderTextColour();
    // Caution and warning must differ, or the cases below could not tell a converted clip from an
    // unsuitable one.
    ASSERT_NE(caution, warning);

    // Output flags: interlace mode, 16:9 mode, 4:3 conversion, 16:9 conversion at positions 1 to 4.
    struct AspectCase {
        const char *flags;
        uint32_t ratio;
        QColor expected;
    };
    // Positions count from 0. For ratio 2, which is 16:9, "1000000" has a 0 at position 2, so the
    // channel is not in 16:9 mode and the clip warns; "1000100" adds a 1 at position 4, the 16:9
    // conversion, and the warning drops to caution. For ratio 1, "1010000" warns, and "1011000"
    // has the conversion at position 3 and gives caution. Ratio 0 warns on a 16:9 channel.
    for (const AspectCase &c : {AspectCase{"1000000", 2, warning}, AspectCase{"1000100", 2, caution},
                                AspectCase{"1010000", 2, normal}, AspectCase{"1010000", 1, warning},
                                AspectCase{"1011000", 1, caution}, AspectCase{"1000000", 1, normal},
                                AspectCase{"1010000", 0, warning}}) {
        // The macro ends the test when the flags do not arrive; otherwise the colour would be
        // checked against the flags of the case before.
        ASSERT_NO_FATAL_FAILURE(setOutputFlags(c.flags));
        ZUVMovieAttributes a{};
        // Names the aspect ratio as the one known fact, so neither rate nor codec takes part in
        // these cases.
        a.flags = ZUVMovieAttributesAspectRatio;
        a.aspectRatio = c.ratio;
        FileSystemRootItem::updateItem(folder.file("clip.mov"), a);
        EXPECT_EQ(row.siblingAtColumn(aspect).data(Qt::ForegroundRole).value<QColor>(), c.expected)
            << c.flags << " ratio " << c.ratio;
    }

    struct FieldCase {
        const char *flags;
        double fps;
        uint32_t height;
        uint32_t codec;
        bool warns;
    };
    // Literals of four characters in single quotes are integers in C++, which is how the codec
    // field holds its code.
    const uint32_t avc1 = 'avc1', dvcp = 'dvcp';
    // Position 1 is the interlace mode. At mode 0 a 25 fps clip of 576 lines in 'dvcp' warns, and
    // mode 1 accepts the same clip. At 50 fps, 1080 lines warn in mode 0 while 720 lines pass in
    // mode 2. The last two cases differ in height alone: at 29.97 in mode 1, 480 lines pass and
    // 1080 lines warn.
    for (const FieldCase &c : {FieldCase{"1000000", 25.0, 1080, avc1, false}, FieldCase{"1000000", 25.0, 576, dvcp, true},
                               FieldCase{"1100000", 25.0, 576, dvcp, false}, FieldCase{"1000000", 50.0, 1080, avc1, true},
                               FieldCase{"1200000", 50.0, 720, avc1, false}, FieldCase{"1100000", 29.97, 480, avc1, false},
                               FieldCase{"1100000", 29.97, 1080, avc1, true}}) {
        ASSERT_NO_FATAL_FAILURE(setOutputFlags(c.flags));
        ZUVMovieAttributes a{};
        a.flags = ZUVMovieAttributesHeight | ZUVMovieAttributesFPS | ZUVMovieAttributesCodec;
        a.setFps(c.fps);
        a.height = c.height;
        a.codec = c.codec;
        FileSystemRootItem::updateItem(folder.file("clip.mov"), a);
        // The verdict on the fields colours the codec column, so the aspect column is not looked
        // at here.
        EXPECT_EQ(row.siblingAtColumn(codec).data(Qt::ForegroundRole).value<QColor>(), c.warns ? warning : normal)
            << c.flags << " " << c.fps << " " << c.height;
    }
    // Without the height the field mode is not judged.
    ZUVMovieAttributes a{};
    a.flags = ZUVMovieAttributesFPS;
    a.setFps(50.0);
    FileSystemRootItem::updateItem(folder.file("clip.mov"), a);
    EXPECT_EQ(row.siblingAtColumn(codec).data(Qt::ForegroundRole).value<QColor>(), normal);
}

TEST_F(LibraryOnChannel, TheToolTipListsTheClipsFactsAndTheChannelsMetadataOfIt) {
    zuv::test::TempFolder folder;
    write(folder, {"clip.mov", "wrong.mov"});
    // The controls name the facts a clip may carry: a label to show and the path under which a
    // sidecar holds the value. /metadata/title leads to "News" in the file below.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("metadata.xml"),
                                     "<metadataset><control><label>Rating</label><path>/metadata/rating</path>"
                                     "<type class=\"Text\"/></control>"
                                     "<control><label>Programme Title</label><path>/metadata/title</path>"
                                     "<type class=\"Text\"/></control></metadataset>"));
    // clip.xml shares its base name with clip.mov, which makes it that clip's sidecar. wrong.mov
    // gets none.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("clip.xml"),
                                     "<metadata><rating>B</rating><title>News</title></metadata>"));
    // Keeps whatever is printed to stderr during parsing out of the test's output. The capture
    // must be ended before the assertion, which could otherwise leave the test with it still
    // running.
    testing::internal::CaptureStderr();
    const auto controls = ZUVProjectMetadata::metdadataFromContentsOfFile(folder.file("metadata.xml"));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(controls);
    project->setMetadata(*controls);
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    // Only the two clips count; the XML files in the same folder are not listed on the video tab.
    ASSERT_EQ(library.rowCount(), 2);
    ZUVMovieAttributes a{};
    // The codec has no flag here, so the tip shows N/A for it.
    a.flags = ZUVMovieAttributesFPS | ZUVMovieAttributesDuration | ZUVMovieAttributesWidth |
              ZUVMovieAttributesHeight | ZUVMovieAttributesAspectRatio | ZUVMovieAttributesFileSize;
    a.setFps(25.0);
    a.durationFrames = 250;
    a.width = 1920;
    a.height = 1080;
    a.aspectRatio = 2;
    a.setSizeOfFile(2500000);
    FileSystemRootItem::updateItem(folder.file("clip.mov"), a);
    // The other fields are kept, so the second tip can differ by the rate, the duration masked
    // because of it, and the missing metadata.
    a.setFps(29.97);
    FileSystemRootItem::updateItem(folder.file("wrong.mov"), a);
    const auto tip = [&](int row) { return library.index(row, 0).data(Qt::ToolTipRole).toString().toStdString(); };
    // Both XML files have the rating first, yet the tip puts Programme Title before Rating. The
    // size of 2500000 bytes is shown as 2 MB, without a fraction.
    EXPECT_EQ(tip(0), "Name:\t\tclip.mov\nDuration:\t\t00:00:10:00\nDimension:\t1920x1080\nAspect:\t\t16:9"
                      "\nCodec:\t\tN/A\nFPS:\t\t\t25\nSize:\t\t\t2 MB"
                      "\n\nMetadata:\nProgramme Title:\tNews\nRating:\t\tB");
    // A clip of another rate has no duration to offer, and without a sidecar no metadata.
    EXPECT_EQ(tip(1), "Name:\t\twrong.mov\nDuration:\t\t--:--:--:--\nDimension:\t1920x1080\nAspect:\t\t16:9"
                      "\nCodec:\t\tN/A\nFPS:\t\t\t29.97\nSize:\t\t\t2 MB");

    // With the preference off the model returns an invalid value, not an empty text, so there is
    // nothing to show as a tip.
    zuv::UserDefaults::standard().set("libraryTooltips", zuv::Value(false));
    const QVariant off = library.index(0, 0).data(Qt::ToolTipRole);
    // The defaults are shared by the whole process, so the key is removed as soon as the value has
    // been read.
    zuv::UserDefaults::standard().remove("libraryTooltips");
    EXPECT_FALSE(off.isValid());
}

TEST_F(Library, AScheduleContainerDroppedOnThePlaylistsTabIsSavedAsAPlaylistFile) {
    zuv::test::TempFolder first, last;
    // The list of playlist folders is static; what an earlier test may have left is cleared before
    // two known folders go in.
    ZUVGUIFolders::resetFolders();
    ZUVGUIFolders::addPlaylistsFolder(first.path());
    ZUVGUIFolders::addPlaylistsFolder(last.path());
    LibraryController library;
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::PlaylistsTab, {last.path()});
    std::vector<std::pair<std::string, std::string>> asked;
    std::optional<std::string> answer;
    // Takes the place of the save dialog: it notes the folder and name proposed and returns the
    // answer. The lambda refers to the variable itself, so a later assignment changes what the
    // panel replies, and an empty answer means cancelled.
    library.setSavePanel([&](const std::string &folder, const std::string &name) {
        asked.emplace_back(folder, name);
        return answer;
    });
    auto list = ZUVProjectContainer::create();
    list->setName("Evening");
    list->setStartTime(ZUVProjectTimecode::timecodeWithString("7.3.2014 18:00:00:00"));
    const std::string xml = list->encodeToXML()->XMLString();
    QMimeData container;
    container.setData("ZUVScheduleContainerPasteboardType", QByteArray::fromStdString(xml));

    // Only the playlists tab takes it.
    EXPECT_EQ(library.draggingOperation(&container), Qt::IgnoreAction);
    // The paths of the playlists tab are set but the tab has not been selected, so the drop is
    // refused.
    EXPECT_FALSE(library.performDragOperation(&container));
    library.selectTab(LibraryController::PlaylistsTab);
    EXPECT_EQ(library.draggingOperation(&container), Qt::CopyAction);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.file("a.xml")))});
    // The tab accepts the schedule container's own format. File URLs are turned away, even for an
    // XML file.
    EXPECT_EQ(library.draggingOperation(&files), Qt::IgnoreAction);
    EXPECT_FALSE(library.performDragOperation(&files));

    // Data that is no XML is taken and nothing asked; a cancelled panel writes nothing.
    QMimeData garbage;
    garbage.setData("ZUVScheduleContainerPasteboardType", "not xml");
    // True means the drop was accepted, not that a file was written. The text yields no proposed
    // name, so the panel is never reached.
    EXPECT_TRUE(library.performDragOperation(&garbage));
    EXPECT_TRUE(asked.empty());
    // The answer is still empty here, so the panel is asked once and then cancelled.
    EXPECT_TRUE(library.performDragOperation(&container));
    ASSERT_EQ(asked.size(), 1u);
    // Of the two playlist folders the panel is offered the one added last.
    EXPECT_EQ(asked[0], std::make_pair(last.path(), std::string("Evening 07.03.2014 18.00.00")));
    EXPECT_EQ(library.rowCount(), 0);

    // The drop on the outline: the file holds the dragged data, and the watched folder lists it.
    answer = last.file("Evening 07.03.2014 18.00.00.xml");
    // Copy and move are both on offer, and the outline must settle on copy, so that the drag's
    // source does not remove its container. sendEvent delivers at once, so the event can be
    // inspected on the next line.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &container, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(outline.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    // The drop follows the enter event, as in a real drag, and goes to the viewport, where item
    // views receive their drags.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &container, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(outline.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // The file must hold the dragged text unchanged, character for character.
    EXPECT_EQ(read(*answer), xml);
    // The row comes from the folder's watch and not from the drop itself, so it needs the loop to
    // run.
    ASSERT_TRUE(settle([&] { return library.rowCount() == 1; }));
    EXPECT_EQ(text(library.index(0, 0)), "Evening 07.03.2014 18.00.00");
    ZUVGUIFolders::resetFolders();
}

TEST_F(Library, TheSelectedFileGoesToThePreview) {
    zuv::test::TempFolder folder;
    write(folder, {"a.png", "b.png", "Sub/c.png"});
    // Declared before the library, so the preview is destroyed after the library that points to
    // it.
    PlayoutPreviewView preview;
    LibraryController library;
    library.setPreviewView(&preview);
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    library.selectTab(LibraryController::GraphicTab);
    ASSERT_EQ(library.rowCount(), 3);
    // Builds the whole selection first and applies it in one call, so the preview sees one change
    // and no states in between. An empty list clears the selection.
    auto select = [&](std::initializer_list<int> rows) {
        QItemSelection selection;
        for (int row : rows)
            selection.select(library.index(row, 0), library.index(row, 0));
        outline.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // The rows are a.png, b.png and Sub, so 1 is a file and 2 is the folder.
    select({1});
    EXPECT_EQ(preview.path(), folder.file("b.png"));
    ASSERT_NE(preview.node(), nullptr);
    // A folder leaves the preview as it is; several rows or none empty it.
    select({2});
    EXPECT_EQ(preview.path(), folder.file("b.png"));
    EXPECT_NE(preview.node(), nullptr);
    select({0, 1});
    EXPECT_EQ(preview.node(), nullptr);
    select({0});
    EXPECT_EQ(preview.path(), folder.file("a.png"));
    select({});
    EXPECT_EQ(preview.node(), nullptr);
}

TEST_F(Library, TheBarSortsAndRefreshesAndTheSortOrdersAreKept) {
    zuv::test::TempFolder video, audio;
    write(video, {"a.mov", "b.mov"});
    write(audio, {"a.wav", "b.wav"});
    // Kept orders would win over the starting ones, so both keys are removed before the library is
    // made.
    for (const char *key : {"librarySortVideoAscending", "librarySortAudioAscending"})
        zuv::UserDefaults::standard().remove(key);
    ZUVProjectResource::resetRepositories();
    // These tabs take their paths from the repositories when updateAllWithReload runs; no paths
    // are set by hand in this test.
    ZUVProjectResource::addVideoRepository(video.path());
    ZUVProjectResource::addAudioRepository(audio.path());
    {
        LibraryController library;
        LibraryOutlineView outline(&library);
        QWidget pane;
        ZUVSegmentedControl &bar = *library.makeSegmentedControl(&pane);
        // Three buttons of equal width, so the click positions worked out below land on the
        // intended segments.
        bar.resize(3 * LibraryController::kBarButtonWidth, 20);
        std::vector<bool> middle;
        // The flag tells which of its two uses the middle button has: true on the events tab,
        // false elsewhere in this test.
        library.setMiddleButtonAction([&](bool eventsTab) { middle.push_back(eventsTab); });
        library.updateAllWithReload(false, false);
        const auto click = [&](int segment) { 
            const int width = LibraryController::kBarButtonWidth;
            // Aims at the middle of a segment: half a button width, plus one full width for each
            // segment to its left.
            QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(width / 2 + width * segment, 10));
        };
        const auto icon = [&](int segment) { return bar.segments()[size_t(segment)]->iconName().toStdString(); };
        EXPECT_EQ(icon(0), "StatusBarSortAscendingIcon");
        EXPECT_EQ(icon(1), "StatusBarRevealUpIcon");
        EXPECT_EQ(text(library.index(0, 0)), "a.mov");

        click(0);
        // One click turns the order round: with a.mov and b.mov, b.mov now leads. The icon shows
        // the order in force.
        EXPECT_EQ(text(library.index(0, 0)), "b.mov");
        EXPECT_EQ(icon(0), "StatusBarSortDescendingIcon");
        click(1);
        library.selectTab(LibraryController::EventsTab);
        EXPECT_EQ(icon(1), "StatusBarAddIcon");
        click(1);
        // The first click came on the video tab and the second on the events tab.
        EXPECT_EQ(middle, (std::vector<bool>{false, true}));
        // The audio tab has no registered order: it starts descending.
        library.selectTab(LibraryController::AudioTab);
        EXPECT_EQ(text(library.index(0, 0)), "b.wav");
        EXPECT_EQ(icon(0), "StatusBarSortDescendingIcon");
        click(0);
        EXPECT_EQ(text(library.index(0, 0)), "a.wav");

        // Refresh lists the tab again: a file added meanwhile shows at once.
        write(audio, {"0.wav"});
        // The check follows directly, without running the loop, so the new row has to come from
        // the refresh and not from the folder's watch.
        click(2);
        EXPECT_EQ(text(library.index(0, 0)), "0.wav");
        // Writes the orders to the defaults, from where the second library below reads them.
        library.saveState();
    }
    // The fallback passed is the opposite of the expected value on both lines, so a key that was
    // not written fails the check.
    EXPECT_FALSE(zuv::UserDefaults::standard().boolean("librarySortVideoAscending", true));
    EXPECT_TRUE(zuv::UserDefaults::standard().boolean("librarySortAudioAscending", false));

    // A library made afresh takes the orders kept.
    FileSystemRootItem::cleanUp();
    // A different object on newly built trees, so the orders can only come from the defaults.
    LibraryController library;
    library.updateAllWithReload(false, false);
    EXPECT_EQ(text(library.index(0, 0)), "b.mov");
    library.selectTab(LibraryController::AudioTab);
    EXPECT_EQ(text(library.index(0, 0)), "0.wav");
    for (const char *key : {"librarySortVideoAscending", "librarySortAudioAscending"})
        zuv::UserDefaults::standard().remove(key);
    ZUVProjectResource::resetRepositories();
}

TEST_F(Library, TheProgramsControlFolderLeadsTheVideoTabOnceTheListsAreBuilt) {
    zuv::test::TempFolder control, video;
    ASSERT_TRUE(zuv::test::writeFile(control.file("Live Input.plist"), "x"));
    write(video, {"a.mov"});
    ZUVProjectResource::resetRepositories();
    ZUVProjectResource::addVideoRepository(video.path());
    LibraryController library;
    library.setApplicationControlFolder(control.path());
    // Naming the folder is not enough: until the lists have been built it is left out, even when
    // asked for.
    EXPECT_EQ(library.videoPathsWithControl(true), std::vector<std::string>{video.path()});
    library.updateAllWithReload(false, false);
    // Once built, the control folder stands before the repositories.
    EXPECT_EQ(library.pathsForTabIndex(LibraryController::VideoTab),
              (std::vector<std::string>{control.path(), video.path()}));
    EXPECT_EQ(library.videoPathsWithControl(false), std::vector<std::string>{video.path()});
    // Two paths make two folder rows, even though each folder holds a single file.
    ASSERT_EQ(library.rowCount(), 2);
    // Without the folder on disk the tab holds the repositories only.
    library.setApplicationControlFolder(control.file("missing"));
    // The tab takes up a changed control folder when its lists are built again.
    library.updateAllWithReload(false, false);
    EXPECT_EQ(library.pathsForTabIndex(LibraryController::VideoTab), std::vector<std::string>{video.path()});
    ZUVProjectResource::resetRepositories();
}

TEST_F(Library, ARowsContextMenuIsTheWindowsMenuForItsFile) {
    zuv::test::TempFolder folder;
    write(folder, {"a.png", "b.png"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    outline.resize(400, 300);
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    library.selectTab(LibraryController::GraphicTab);
    std::vector<std::string> asked;
    // Notes the path it is asked for and returns a new menu, which passes to the caller of
    // menuForEvent.
    outline.setContextMenuSource([&](const std::string &path) {
        asked.push_back(path);
        return new QMenu;
    });
    std::unique_ptr<QMenu> menu(outline.menuForEvent(outline.visualRect(library.index(1, 0)).center()));
    EXPECT_NE(menu, nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{folder.file("b.png")});
    // Below the rows there is no file: the result is null, and the count after it shows that the
    // source was not asked.
    EXPECT_EQ(outline.menuForEvent(QPoint(5, outline.viewport()->height() - 2)), nullptr);
    EXPECT_EQ(asked.size(), 1u);

    // The menu's "Refresh": the file forgets the facts it had and asks for them again.
    ZUVMovieAttributes a{};
    a.flags = ZUVMovieAttributesWidth | ZUVMovieAttributesHeight;
    a.width = a.height = 16;
    FileSystemRootItem::updateItem(folder.file("b.png"), a);
    const int resolution = 2; // the "resolution" column
    EXPECT_EQ(text(library.index(1, resolution)), "16x16");
    library.refreshItemWithPath(folder.file("b.png"));
    // The old value disappears at once, before any new facts have come in.
    EXPECT_EQ(text(library.index(1, resolution)), "");
    EXPECT_EQ(text(library.index(0, 0)), "a.png");
}

TEST_F(Library, SpaceGivesTheSelectedFilesToThePreviewPanelAndTakesItAway) {
    zuv::test::TempFolder folder;
    // Real pictures this time, because the panel has to decode them; the plain "x" files of the
    // other tests would show nothing.
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    for (const char *name : {"a.png", "b.png"})
        ASSERT_TRUE(picture.save(QString::fromStdString(folder.file(name))));
    // On disk the composition is a folder with a file inside, but the library lists it as one row.
    write(folder, {"Show.composition/Composition.qtz"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    library.selectTab(LibraryController::GraphicTab);
    ASSERT_EQ(library.rowCount(), 3); // a.png, b.png, Show.composition
    // One panel serves the whole process, so the test has to leave it closed.
    ZUVPreviewPanel *panel = ZUVPreviewPanel::sharedPreviewPanel();
    outline.resize(400, 300);
    outline.show();
    QTest::keyClick(&outline, Qt::Key_Space); // nothing selected: nothing to show
    EXPECT_FALSE(panel->isVisible());

    QItemSelection selection;
    // Selected in reverse on purpose, to show that the items come in row order.
    for (int row : {2, 1})
        selection.select(library.index(row, 0), library.index(row, 0));
    outline.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&outline, Qt::Key_Space);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentController(), &outline);
    // In row order; the composition document shows its composition.
    EXPECT_EQ(outline.quickLookItems(),
              (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(folder.file("b.png"))),
                                 QUrl::fromLocalFile(QString::fromStdString(folder.file("Show.composition/Composition.qtz")))}));
    ASSERT_EQ(panel->numberOfItems(), 2);
    // A yellow pixel proves that the picture was loaded from the file; the item's URL alone would
    // not show that.
    EXPECT_EQ(panel->currentPicture().pixel(0, 0), QColor(Qt::yellow).rgb());
    // The zoom starts from a square of one row height at the first selected row.
    const QRect row = outline.visualRect(library.index(1, 0));
    // The panel is a window of its own, so the frame is in screen coordinates and not in those of
    // the viewport.
    EXPECT_EQ(panel->currentSourceFrame(),
              QRect(outline.viewport()->mapToGlobal(QPoint(LibraryOutlineView::kQuickLookSourceInset, row.top())),
                    QSize(row.height(), row.height())));
    QTest::keyClick(&outline, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());
    // The panel outlives this outline, so closing it must also let go of its data source.
    EXPECT_EQ(panel->dataSource(), nullptr);
    // Closing the panel leaves both rows selected.
    EXPECT_EQ(outline.selectedPaths().size(), 2u);
}

} // namespace

namespace {

// The file names of every row shown, folders opened, in row order.
std::vector<std::string> shownFiles(LibraryController &library, const QModelIndex &parent = {}) {
    std::vector<std::string> names;
    // A folder adds the files inside it but not its own name, so results from several levels form
    // one flat list. Asking for the row count of a folder also lists it.
    for (int row = 0; row < library.rowCount(parent); ++row) {
        const QModelIndex at = library.index(row, 0, parent);
        const zuv::FileSystemItem *item = library.itemForIndex(at);
        if (item->isDirectory()) {
            for (const std::string &inside : shownFiles(library, at))
                names.push_back(inside);
        } else {
            names.push_back(item->name());
        }
    }
    return names;
}

void setCodec(const std::string &path, const char *codec, double fps) {
    ZUVMovieAttributes a{};
    // The search reads the codec's name as text, so the name is set here and not the
    // four-character code.
    a.flags = ZUVMovieAttributesFPS | ZUVMovieAttributesCodecName;
    a.setFps(fps);
    a.setCodecName(codec);
    zuv::FileSystemRootItem::updateItem(path, a);
}

} // namespace

TEST_F(Library, TheSearchColumnMenuChoosesWhichValueTheTextMatches) {
    zuv::test::TempFolder folder;
    write(folder, {"a.mov", "b.mov", "c.mxf", "Sub/d.mov"});
    LibraryController library;
    bool waiting = false;
    int waits = 0;
    library.setSearchWaitingAction([&](bool on) {
        waiting = on;
        // Adds 1 when a wait begins and 0 when it ends, so the count is the number of waits
        // started.
        waits += on;
    });
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    ASSERT_EQ(library.rowCount(), 4);
    // The call is made for its effect: a folder is listed when asked for, and d.mov must be in the
    // tree before its codec can be set.
    library.rowCount(library.index(3, 0)); // lists Sub
    setCodec(folder.file("a.mov"), "ProRes 422", 25.0);
    setCodec(folder.file("b.mov"), "H.264", 29.97);
    setCodec(folder.file("c.mxf"), "DV", 25.0);
    setCodec(folder.file("Sub/d.mov"), "ProRes 4444", 50.0);
    // The tree is found by its path, so this is the one the library uses, and its search field can
    // be watched from outside.
    const zuv::FileSystemRootItem::Ptr root = zuv::FileSystemRootItem::rootItemWithPath(folder.path());

    // One item per column of the tab, titled with its header, tagged with its
    // index among all columns; the column searched now is checked.
    const auto checkedTitle = [&]() -> QString {
        // Each call builds a new menu, so the check mark belongs to the column chosen at that
        // moment.
        const std::unique_ptr<QMenu> menu = library.searchFieldMenu();
        for (QAction *item : menu->actions())
            if (item->isChecked()) return item->text();
        return {};
    };
    {
        const std::unique_ptr<QMenu> menu = library.searchFieldMenu();
        ASSERT_EQ(menu->actions().size(), 14);
        EXPECT_EQ(menu->actions()[0]->text(), "Name");
        EXPECT_EQ(menu->actions()[4]->text(), "Codec");
        EXPECT_EQ(menu->actions()[4]->data().toInt(), 4);
        EXPECT_EQ(menu->actions()[13]->text(), "Tags");
    }
    EXPECT_EQ(checkedTitle(), "Name");
    // Nothing has been chosen yet: the menu checks Name as the column in effect, while the library
    // still reports no choice.
    EXPECT_EQ(library.currentSearchField(), std::nullopt);

    struct Case {
        const char *column;
        const char *text;
        std::vector<std::string> shown;
    };
    // Matching ignores case and accepts part of the value: "prores" finds "ProRes 422" and "ProRes
    // 4444". "mov" finds nothing among the codecs, nor "prores" among the names, which shows that
    // one column is searched at a time.
    const Case cases[] = {
        {"Name", "mov", {"a.mov", "b.mov", "d.mov"}},
        {"Codec", "prores", {"a.mov", "d.mov"}},
        {"Codec", "H.264", {"b.mov"}},
        {"Codec", "mov", {}},
        {"FPS", "29.97", {"b.mov"}},
        {"Name", "prores", {}},
        {"Name", "c", {"c.mxf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        library.setSearch(c.text);
        // The new text may start a wait on the column of the case before. It has to end first, so
        // that the wait counted below belongs to the choice alone.
        ASSERT_TRUE(settle([&] { return !waiting; }));
        // The menu owns its actions, so it must live until the chosen one has been triggered and
        // read.
        const std::unique_ptr<QMenu> menu = library.searchFieldMenu();
        QAction *choice = nullptr;
        for (QAction *item : menu->actions())
            if (item->text() == c.column) choice = item;
        ASSERT_NE(choice, nullptr);
        const int before = waits;
        choice->trigger();
        // The choice applies once the files have answered, behind the busy indicator.
        EXPECT_TRUE(waiting);
        EXPECT_EQ(waits, before + 1);
        ASSERT_TRUE(settle([&] { return !waiting; }));
        // The item carries the column's index among all columns, which leads back to the internal
        // name.
        const std::string column = LibraryController::allColumns()[size_t(choice->data().toInt())];
        EXPECT_EQ(library.currentSearchField(), column);
        EXPECT_EQ(root->searchField(), column);
        EXPECT_EQ(checkedTitle(), c.column);
        EXPECT_EQ(shownFiles(library), c.shown);
    }

    // The chosen column stays the tree's when its folder is set again, and a
    // new text is matched against it once the files have answered.
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    // The last case chose Name, so the tree still holds "name".
    EXPECT_EQ(root->searchField(), "name");
    // 4 is the codec's index among all columns, the same number the menu item carried.
    library.selectSearchField(4);
    ASSERT_TRUE(settle([&] { return !waiting; }));
    library.setPathsForTabIndex(LibraryController::VideoTab, {folder.path()});
    EXPECT_EQ(root->searchField(), "codec");
    EXPECT_EQ(checkedTitle(), "Codec");
    library.setSearch("dv");
    EXPECT_TRUE(waiting);
    // The last text, "c", is still in force, and none of "ProRes 422", "H.264", "DV" and "ProRes
    // 4444" contains that letter.
    EXPECT_EQ(shownFiles(library), std::vector<std::string>{}); // "c" on the codec, until applied
    ASSERT_TRUE(settle([&] { return !waiting; }));
    EXPECT_EQ(shownFiles(library), std::vector<std::string>{"c.mxf"});

    // Another tab has its own search and offers its own columns; the field shows the tab's text.
    std::vector<std::string> fieldTexts;
    library.setSearchTextAction([&](const std::string &text) { fieldTexts.push_back(text); });
    library.selectTab(LibraryController::GraphicTab);
    EXPECT_EQ(library.search(), std::nullopt);
    EXPECT_EQ(library.searchFieldMenu()->actions().size(), 9);
    library.selectTab(LibraryController::VideoTab);
    EXPECT_EQ(library.search(), "dv");
    // The action runs on each change of tab: an empty text for the graphic tab, which has no
    // search, then "dv" on the return.
    EXPECT_EQ(fieldTexts, (std::vector<std::string>{"", "dv"}));

    // Clearing the text shows every file again.
    library.setSearch(std::nullopt);
    // No wait is needed here: without a text there is no value to compare.
    EXPECT_EQ(shownFiles(library), (std::vector<std::string>{"a.mov", "b.mov", "c.mxf", "d.mov"}));
}

TEST_F(Library, SelectAllTakesTheFilesOfTheSelectedFilesFolder) {
    zuv::test::TempFolder folder;
    write(folder, {"x.png", "Sub/p.png", "Sub/q.png", "Sub/Inner/r.png"});
    LibraryController library;
    LibraryOutlineView outline(&library);
    library.setPathsForTabIndex(LibraryController::GraphicTab, {folder.path()});
    library.selectTab(LibraryController::GraphicTab);
    ASSERT_EQ(library.rowCount(), 2);
    // Folders are sorted among the files by name, so Sub is row 0 and x.png is row 1.
    const QModelIndex sub = library.index(0, 0);
    outline.expand(sub);
    ASSERT_EQ(library.rowCount(sub), 3); // Inner, p.png, q.png
    const auto select = [&](std::initializer_list<QModelIndex> rows) {
        QItemSelection selection;
        for (const QModelIndex &row : rows)
            selection.select(row, row);
        outline.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    const auto names = [&] {
        std::vector<std::string> shown;
        for (zuv::FileSystemItem *item : outline.selectedItems())
            shown.push_back(item->name());
        return shown;
    };

    select({library.index(1, 0, sub)});
    outline.selectAll();
    // The files next to the selected one are taken. The folder Inner beside them and r.png inside
    // it are not.
    EXPECT_EQ(names(), (std::vector<std::string>{"p.png", "q.png"}));
    // A file at the top of a tab of one folder has no folder row: nothing stays selected.
    select({library.index(1, 0)});
    outline.selectAll();
    EXPECT_EQ(names(), std::vector<std::string>{});
    // A folder, or several rows: every row.
    select({sub});
    outline.selectAll();
    // Five rows are shown: Sub, Inner, p.png, q.png and x.png. Inner is closed, so r.png has no
    // row to count.
    EXPECT_EQ(outline.selectionModel()->selectedRows().size(), 5);
    select({library.index(1, 0, sub), library.index(2, 0, sub)});
    outline.selectAll();
    EXPECT_EQ(outline.selectionModel()->selectedRows().size(), 5);
    // The key of the desktop's select-all does the same.
    select({library.index(2, 0, sub)});
    QTest::keyClick(&outline, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(names(), (std::vector<std::string>{"p.png", "q.png"}));
}

TEST_F(Library, APointMarkedInThePreviewIsKeptInTheFilesMetadata) {
    zuv::test::TempFolder folder;
    write(folder, {"a.png"});
    const std::string file = folder.file("a.png");
    // A sidecar holding another attribute keeps it.
    ASSERT_TRUE(zuv::test::writeFile(ZUVProject::sidecarPathForFile(file),
                                     "<metadata><attribute key=\"other\" type=\"string\">kept</attribute></metadata>"));
    PlayoutPreviewView preview;
    LibraryController library;
    library.setPreviewView(&preview);
    // Setting the preview also makes the library its delegate, and that is the way the marks reach
    // the file.
    ASSERT_EQ(preview.delegate(), &library);
    preview.setPath(file);
    ASSERT_NE(preview.node(), nullptr);
    // Two marks in a row: the second has to replace the first, not be added beside it.
    for (uint32_t frames : {50u, 75u}) {
        preview.node()->setAttribute(
            ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithFrames(frames), 0), zuvNodeInPointKey);
        // The message carries the key and not the value, so the attribute must be on the node
        // before the delegate is told.
        preview.delegate()->previewChangedAttributeWithKey(preview, zuvNodeInPointKey);
    }
    const zuv::XMLNodePtr document = ZUVProject::readMetadataForFile(file, false);
    ASSERT_NE(document, nullptr);
    // The document holds the node's last mark, as the node encodes it.
    const zuv::XMLNodePtr last = preview.node()->attributeForKey(zuvNodeInPointKey)->encodeToXMLWithKey(zuvNodeInPointKey, 0);
    ASSERT_NE(last, nullptr);
    std::vector<std::string> stored;
    // Collects each element with this key, so that an entry left over from the first mark would
    // show up as a second value.
    for (const zuv::XMLNodePtr &child : document->children())
        if (const std::string *key = child->isElement() ? child->attribute("key") : nullptr; key && *key == zuvNodeInPointKey)
            stored.push_back(child->stringValue());
    EXPECT_EQ(stored, std::vector<std::string>{last->stringValue()});
    const std::string text = read(ZUVProject::sidecarPathForFile(file));
    EXPECT_NE(text.find("kept"), std::string::npos);
    // The stored mark is the frame count, so 75 stands as the text of its element.
    EXPECT_NE(text.find(">75<"), std::string::npos) << text;

    // The preview outlives the library: it forgets its delegate.
    auto other = std::make_unique<LibraryController>();
    // This second library takes the preview over from the first.
    other->setPreviewView(&preview);
    // Destroying the library has to clear the delegate, or the preview would go on calling an
    // object that is gone.
    other.reset();
    EXPECT_EQ(preview.delegate(), nullptr);
}
