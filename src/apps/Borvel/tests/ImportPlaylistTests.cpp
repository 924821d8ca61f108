// The delimited-text import sheet in process on Qt's offscreen platform:
// movies made by FFmpeg in a video repository, text files in several
// encodings, and the playlists it writes read back from the last playlist
// folder.
#include "apps/Borvel/testsupport/BorvelTesting.h"
#include "apps/Borvel/ImportPlaylistController.h"
#include "guikit/ZUVCheckbox.h"
#include "platform/base/ZUVFileIO.h"
#include "network/ZUVGUIFolders.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectResource.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/text/ZUVTextEncoding.h"
#include "guikit/ZUVTextField.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include "guikit/ZUVButton.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using TC = ZUVProjectTimecode;

// The repositories and playlist folders are set through static calls and outlast a single test, so
// they are reset both before and after each one.
class ImportPlaylistTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        videos = folder.file("Videos");
        std::filesystem::create_directories(videos);
        // A failed ASSERT in makeMovie returns from that helper only: the test is marked as
        // failed, but the caller goes on.
        makeMovie(videos + "/a.mov", 50);
        ZUVProjectResource::resetRepositories();
        ZUVProjectResource::addVideoRepository(videos);
        ZUVGUIFolders::resetFolders();
        // Imports go to the folder added last. This earlier one is there so that a test can show
        // nothing was written to it.
        ZUVGUIFolders::addPlaylistsFolder(folder.file("Older"));
        playlists = folder.file("Playlists");
        std::filesystem::create_directories(playlists);
        ZUVGUIFolders::addPlaylistsFolder(playlists);
        project = ZUVProjectClient::create();
        project->setTrackIdentifiers({"v0", "g0"});
        defaults = std::make_unique<zuv::UserDefaults>("Borvel", folder.file("Borvel.plist"));
        window.show();
        sheet = std::make_unique<ImportPlaylistController>(&window, *defaults, project);
    }
    void TearDown() override {
        // The sheet goes first, while the folders and repositories it works with are still set.
        sheet.reset();
        ZUVProjectResource::resetRepositories();
        ZUVGUIFolders::resetFolders();
    }
    void makeMovie(const std::string &path, int frames) {
        zuv::media::test::MovieSpec spec;
        spec.frames = frames;
        std::string error;
        ASSERT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
    }
    // The file in the folder, its text given.
    std::string textFile(const std::string &name, const std::string &bytes) {
        const std::string path = folder.file(name);
        EXPECT_TRUE(zuv::replaceFileContents(path, bytes));
        return path;
    }
    // The playlist saved for the imported file, read back; none when there is no file.
    std::shared_ptr<ZUVProjectContainer> saved(const std::string &name) {
        // A file that is not there gives null quietly, so a test can tell "nothing written" from
        // "written but unreadable", which fails the check below.
        const std::optional<std::string> bytes = zuv::readFileBytes(playlists + "/" + name);
        if (!bytes) return nullptr;
        std::string error;
        auto element = zuv::parseXML(*bytes, &error);
        EXPECT_TRUE(element) << error;
        // The cast gives null when the XML holds some node other than a container.
        return element ? std::dynamic_pointer_cast<ZUVProjectContainer>(ZUVProjectNode::nodeFromXML(*element))
                       : nullptr;
    }
    // The plays of track v0 in their order. Nodes of other kinds are passed over, and a playlist
    // without the track gives an empty list.
    static std::vector<ZUVProjectPlay::Ptr> plays(const ZUVProjectContainer &playlist) {
        std::vector<ZUVProjectPlay::Ptr> list;
        if (auto track = playlist.trackWithIdentifier("v0"))
            for (const auto &node : track->childNodes())
                if (auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node)) list.push_back(play);
        return list;
    }
    static std::vector<std::string> names(const ZUVProjectContainer &playlist) {
        std::vector<std::string> list;
        // A play without a name appears as "?", so the list keeps one entry for each play and the
        // positions still match.
        for (const auto &play : plays(playlist))
            list.push_back(play->name().value_or("?"));
        return list;
    }
    // The column pop-ups take 1-based columns, 0 for none.
    void map(int fullPath, int path, int name, int duration = 0) {
        // Each call sets the four pop-ups, so nothing is left over from an earlier case; a
        // duration left out goes back to none.
        sheet->fullPathColumn()->selectItemAtIndex(fullPath);
        sheet->pathColumn()->selectItemAtIndex(path);
        sheet->nameColumn()->selectItemAtIndex(name);
        sheet->durationColumn()->selectItemAtIndex(duration);
    }

    zuv::test::TempFolder folder;
    std::string videos, playlists;
    ZUVProjectClient::Ptr project;
    std::unique_ptr<zuv::UserDefaults> defaults;
    // Declared before the sheet, which is therefore destroyed first and does not outlive its
    // parent window.
    QMainWindow window;
    std::unique_ptr<ImportPlaylistController> sheet;
};

} // namespace

TEST_F(ImportPlaylistTest, AFullPathColumnWithAHeaderRowGivesAPlayNamedByTheMovieReader) {
    // The first column holds a title, but no title column is chosen, so the play is named "a"
    // after the movie and not "Clip A".
    const std::string path = textFile("Evening.csv", "Title,Path\r\nClip A," + videos + "/a.mov\r\n");
    map(2, 0, 0);
    sheet->ignoreFirstRow()->setBoolValue(true);
    ASSERT_EQ(sheet->importFiles({path}), 1);
    auto playlist = saved("Evening.xml");
    ASSERT_TRUE(playlist);
    // The playlist's name drops the extension, while the line in the sheet names the file as
    // 'Evening.csv'.
    EXPECT_EQ(playlist->name(), "Evening");
    EXPECT_EQ(names(*playlist), std::vector<std::string>{"a"});
    EXPECT_EQ(plays(*playlist)[0]->resourceFile(), videos + "/a.mov");
    EXPECT_EQ(sheet->shownWarnings(),
              std::vector<std::string>{"Imported file " + path + " to playlist named 'Evening.csv'"});
    // The 50 frames that SetUp gave a.mov.
    EXPECT_EQ(plays(*playlist)[0]->timecodeForKey(zuvNodeNaturalDurationKey)->framesSinceMidnight(), 50u);
    EXPECT_TRUE(playlist->attributeForKey(zuvNodeContainerAutoDurationKey)->boolValue());
    // The settings were stored and come back in the next sheet.
    EXPECT_TRUE(defaults->boolean("ipIgnoreFirstRow"));
    EXPECT_EQ(defaults->integer("ipFullPathColumn"), 2);
    // A second sheet on the same defaults shows that the choices are read back when a sheet is
    // made.
    ImportPlaylistController again(&window, *defaults, project);
    EXPECT_EQ(again.fullPathColumn()->indexOfSelectedItem(), 2);
    EXPECT_TRUE(again.ignoreFirstRow()->boolValue());
    // The test never touches this box, so this checks the state it starts with.
    EXPECT_TRUE(again.quotedStrings()->boolValue());
}

TEST_F(ImportPlaylistTest, NameColumnsAreJoinedInTheOrderTypedWithTheSeparator) {
    // A column that the row lacks, or that is not a number, counts as empty but keeps its
    // separator: "5,1" on a row of four gives "|A" and "x,3" gives ";C". A single column takes no
    // separator, and with no columns the movie's own name "a" is used.
    const struct {
        const char *columns;
        int separator;
        const char *name;
    } cases[] = {{"3,1", 4, "C|A"}, {"5,1", 4, "|A"}, {"2", 0, "B"}, {"x,3", 3, ";C"}, {"", 0, "a"}};
    const std::string path = textFile("Names.txt", "A,B,C,a.mov\n");
    // The clip is in the fourth column by its bare name and is found through the video repository.
    map(4, 0, 0);
    AlertAnswerer replace("Replace"); // every import after the first writes over Names.xml
    for (const auto &each : cases) {
        sheet->titlesColumns()->setText(each.columns);
        sheet->titlesSeparator()->selectItemAtIndex(each.separator);
        ASSERT_EQ(sheet->importFiles({path}), 1) << each.columns;
        auto playlist = saved("Names.xml");
        ASSERT_TRUE(playlist);
        EXPECT_EQ(names(*playlist), std::vector<std::string>{each.name}) << each.columns;
    }
}

// A QuickTime movie opens with an empty selection at its start (a one-frame
// play); a Matroska movie plays whole, or for the forced duration.
TEST_F(ImportPlaylistTest, ADurationColumnForcesThePlayLength) {
    // 400 frames are 16 seconds, longer than each of the forced durations, so a shortened play can
    // be told from a whole one.
    makeMovie(videos + "/long.mkv", 400);
    const std::string path =
        textFile("Timed.txt", "long.mkv\t00:00:10:00\nlong.mkv\t250\nlong.mkv\nlong.mkv\t00:00:04\n");
    // The second column is read in three forms. 00:00:10:00 is ten seconds, 250 frames; a plain
    // 250 is a count of frames; 00:00:04 has no frames part and gives four seconds, 100 frames.
    // The row without the column keeps the movie's 400.
    map(1, 0, 0, 2);
    // The rows are split by tabs, which is the second entry of the pop-up.
    sheet->delimiter()->selectItemAtIndex(1);
    ASSERT_EQ(sheet->importFiles({path}), 1);
    auto playlist = saved("Timed.xml");
    ASSERT_TRUE(playlist);
    std::vector<uint32_t> lengths;
    for (const auto &play : plays(*playlist))
        lengths.push_back(play->duration()->framesSinceMidnight());
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_EQ(lengths[0], 250u);
    EXPECT_EQ(lengths[1], 250u);
    EXPECT_EQ(lengths[2], 400u);
    EXPECT_EQ(lengths[3], 100u);
    // The plays follow one another.
    auto list = plays(*playlist);
    // The second play starts where the forced length of the first ends, not after the movie's full
    // 400 frames.
    EXPECT_EQ(list[1]->startTime()->framesSinceMidnight() - list[0]->startTime()->framesSinceMidnight(),
              250u);
}

TEST_F(ImportPlaylistTest, MissingClipsAndShortRows) {
    // Blank lines and CR LF do not count: the missing clip is on delivered row 3.
    const std::string path = textFile("Gaps.csv", std::string("a.mov,x\r\n\r\nonly\r\n") + videos +
                                                      "/gone.mov,y\r\n\n" + "a.mov,z\r\n");
    map(1, 0, 0);
    // The titles come from the second column, which the row "only" does not have. It is still
    // tried as a clip and reported, since its path column is there.
    sheet->titlesColumns()->setText("2");
    ASSERT_EQ(sheet->importFiles({path}), 1);
    auto playlist = saved("Gaps.xml");
    ASSERT_TRUE(playlist);
    // "only" is no movie either: a row of one column still has the full-path column.
    EXPECT_EQ(names(*playlist), (std::vector<std::string>{"x", "z"}));
    const std::vector<std::string> &lines = sheet->shownWarnings();
    // Two missing clips and the closing line about the import. The rows count as a.mov 1, only 2,
    // gone.mov 3 and a.mov 4, with the blank lines left out.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "only not found (row 2)");
    EXPECT_EQ(lines[1], videos + "/gone.mov not found (row 3)");
}

TEST_F(ImportPlaylistTest, APathAndAFileNameColumnAndShortRowsSkippedSilently) {
    // The folder is in the first column and the file name in the second. The second row has only
    // the folder, so no path can be put together and the row is left out.
    const std::string path = textFile("Split.csv", videos + ",a.mov,One\n" + videos + "\n");
    map(0, 1, 2);
    sheet->titlesColumns()->setText("3");
    ASSERT_EQ(sheet->importFiles({path}), 1);
    auto playlist = saved("Split.xml");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(names(*playlist), std::vector<std::string>{"One"});
    // The one line is that of the import: the short row leaves none, unlike a clip that was looked
    // for and not found.
    EXPECT_EQ(sheet->shownWarnings().size(), 1u);
}

TEST_F(ImportPlaylistTest, AMappingWithoutAClipFileIsRefusedBeforeTheFileIsRead) {
    // A file name without a folder is refused like an empty mapping, and a folder needs a file
    // name from another column.
    const struct {
        int fullPath, path, name;
        const char *line;
    } cases[] = {
        {0, 0, 0, "You have not selected a column that specifies either the full path or path."},
        {0, 0, 2, "You have not selected a column that specifies either the full path or path."},
        {0, 1, 0, "You have selected a column for the path but not for the filename."},
        {0, 2, 2, "You have selected a the same column for the path and the filename."},
    };
    // The file is missing: each refusal comes before that is noticed.
    const std::string missing = folder.file("Missing.csv");
    for (const auto &each : cases) {
        map(each.fullPath, each.path, each.name);
        EXPECT_EQ(sheet->importFiles({missing}), 0);
        // The sheet keeps the lines of earlier attempts, so the newest is read from the end.
        EXPECT_EQ(sheet->shownWarnings().back(), each.line);
    }
    // With a full-path column chosen, the clash between path and file name no longer matters, and
    // the import gets as far as looking for the file.
    map(1, 2, 2);
    EXPECT_EQ(sheet->importFiles({missing}), 0);
    EXPECT_EQ(sheet->shownWarnings().back(), "The playlist file could not be found. Please re-check.");
    // The defaults were empty at the start, so a missing key shows that no refused attempt stored
    // its settings.
    EXPECT_FALSE(defaults->object("ipFullPathColumn"));
    EXPECT_FALSE(std::filesystem::exists(playlists + "/Missing.xml"));
}

TEST_F(ImportPlaylistTest, EncodingsDecodeStrictly) {
    const std::string cyrillicName = "\xD0\x9A\xD0\xBB\xD0\xB8\xD0\xBF"; // "Клип" in UTF-8
    makeMovie(videos + "/" + cyrillicName + ".mov", 25);
    // The same line in Windows Cyrillic: the file name's bytes are C0..FF there.
    const std::string cp1251 = "\xCA\xEB\xE8\xEF.mov\n";
    const std::string path = textFile("Cyrillic.txt", cp1251);
    map(1, 0, 0);
    // This entry is Windows Cyrillic. The decoded name must match the UTF-8 file name made above,
    // or the clip is not found.
    sheet->encoding()->selectItemAtIndex(7);
    ASSERT_EQ(sheet->importFiles({path}), 1);
    auto playlist = saved("Cyrillic.xml");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(names(*playlist), std::vector<std::string>{cyrillicName});
    EXPECT_EQ(sheet->shownWarnings().size(), 1u);

    // The same bytes as ASCII do not decode: no playlist, no line, no settings.
    const std::string ascii = textFile("Ascii.txt", cp1251);
    // The import above stored its settings in the first defaults, so an empty set is needed to
    // show that the failed one stores none.
    defaults = std::make_unique<zuv::UserDefaults>("Borvel", folder.file("Other.plist"));
    ImportPlaylistController fresh(&window, *defaults, project);
    fresh.fullPathColumn()->selectItemAtIndex(1);
    // 0xCA and the bytes after it lie above 0x7F, outside ASCII. The file is refused as a whole
    // instead of having those characters replaced.
    EXPECT_EQ(fresh.importFiles({ascii}), 0);
    EXPECT_TRUE(fresh.shownWarnings().empty());
    EXPECT_FALSE(std::filesystem::exists(playlists + "/Ascii.xml"));
    EXPECT_FALSE(defaults->object("ipEncoding"));

    // UTF-16 with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("a.mov\r\n"))
        utf16 += std::string{c, '\0'};
    fresh.encoding()->selectItemAtIndex(6);
    EXPECT_EQ(fresh.importFiles({textFile("Wide.txt", utf16)}), 1);
    auto wide = saved("Wide.xml");
    ASSERT_TRUE(wide);
    EXPECT_EQ(names(*wide), std::vector<std::string>{"a"});
}

TEST_F(ImportPlaylistTest, ImportingTheSameFileAgainAsksBeforeReplacingThePlaylist) {
    const std::string path = textFile("Twice.csv", "a.mov\n");
    const std::string stored = playlists + "/Twice.xml";
    map(1, 0, 0);
    {
        // Each answerer lives only in its own block, so its answer and its list of alerts belong
        // to that one import.
        AlertAnswerer none("Cancel");
        ASSERT_EQ(sheet->importFiles({path}), 1);
        EXPECT_TRUE(none.alerts.empty()) << "a new playlist is written without a question";
    }
    // The bytes are kept to show later that Cancel left the file untouched.
    const std::string first = zuv::test::readFile(stored);
    // Now two clips instead of one, so the number of plays tells a replaced playlist from the old
    // one.
    ASSERT_TRUE(zuv::replaceFileContents(path, "a.mov\na.mov\n"));
    {
        AlertAnswerer cancel("Cancel");
        // A refused replacement does not count as an imported file.
        EXPECT_EQ(sheet->importFiles({path}), 0);
        ASSERT_EQ(cancel.alerts.size(), 1u);
        EXPECT_TRUE(contains(cancel.alerts, "Replace Playlist"));
        EXPECT_TRUE(contains(cancel.alerts, "A playlist named 'Twice' already exists in " + playlists + "."));
        EXPECT_TRUE(contains(cancel.alerts, "imported from " + path + "?"));
        // A sheet of the window, on the import's own sheet as sheets stack.
        EXPECT_EQ(cancel.sheetsOf, std::vector<const QWindow *>{sheet->sheet()->windowHandle()});
    }
    EXPECT_EQ(zuv::test::readFile(stored), first) << "Cancel keeps the playlist as it was";
    EXPECT_EQ(sheet->shownWarnings().back(), "Kept playlist " + stored + ": not replaced by the import of " + path);
    {
        AlertAnswerer replace("Replace");
        EXPECT_EQ(sheet->importFiles({path}), 1);
        EXPECT_EQ(replace.alerts.size(), 1u);
    }
    auto playlist = saved("Twice.xml");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(plays(*playlist).size(), 2u);
    // The import looks for and writes the playlist in the last folder only.
    EXPECT_FALSE(std::filesystem::exists(folder.file("Older") + "/Twice.xml"));
    EXPECT_EQ(sheet->shownWarnings().back(), "Imported file " + path + " to playlist named 'Twice.csv'");
    // One line for each of the three attempts: imported, kept, imported.
    EXPECT_EQ(sheet->shownWarnings().size(), 3u);
}

// A file none of whose rows gave a clip writes no playlist, not even over an
// existing one, and an alert names the file and the reason.
TEST_F(ImportPlaylistTest, AFileThatGivesNoClipWritesNothingAndSaysWhy) {
    // Each reason has its own case: clips that are not there, rows too short for the chosen
    // columns, and no rows left once the header is dropped. Where several rows fail, as in Gone,
    // there is still a single alert for the file.
    const struct {
        const char *name, *text;
        int fullPath, path, fileName;
        bool existing; // a playlist of that name was imported before
        const char *why;
    } cases[] = {
        {"Gone", "gone.mov\nalso gone.mov\n", 1, 0, 0, false, "none of the clips it names could be found or read"},
        {"Again", "gone.mov\n", 1, 0, 0, true, "none of the clips it names could be found or read"},
        {"Short", "only a folder\n", 0, 1, 2, false, "none of its rows has the columns chosen for the clip's file"},
        {"Header", "", 2, 0, 0, false, "it holds no rows to import"}, // the header row only
    };
    // The first row is dropped throughout, which is why each text below starts with a header line.
    sheet->ignoreFirstRow()->setBoolValue(true);
    for (const auto &each : cases) {
        const std::string file = std::string(each.name) + ".csv", stored = playlists + "/" + each.name + ".xml";
        std::string before;
        // A first import with a good clip puts the playlist in place; the failing text then goes
        // into a file of the same name, so it aims at the same playlist.
        if (each.existing) {
            map(1, 0, 0);
            ASSERT_EQ(sheet->importFiles({textFile(file, "header\na.mov\n")}), 1) << each.name;
            before = zuv::test::readFile(stored);
        }
        const std::string path = textFile(file, std::string("header\n") + each.text);
        map(each.fullPath, each.path, each.fileName);
        AlertAnswerer answerer;
        EXPECT_EQ(sheet->importFiles({path}), 0) << each.name;
        const std::string reason = path + ": " + each.why;
        // With a playlist already there, a question about replacing it would show up as a second
        // alert. The import has to find out that it has no clips before it asks.
        ASSERT_EQ(answerer.alerts.size(), 1u) << each.name << ": only the one alert, no question to replace";
        EXPECT_TRUE(contains(answerer.alerts, "Nothing Imported")) << answerer.alerts[0];
        EXPECT_TRUE(contains(answerer.alerts, "No playlist was written for " + reason + ".")) << answerer.alerts[0];
        EXPECT_EQ(sheet->shownWarnings().back(), "Nothing imported from " + reason)
            << ::testing::PrintToString(sheet->shownWarnings());
        // The bytes are compared, so even a rewrite with other contents is noticed.
        if (each.existing) EXPECT_EQ(zuv::test::readFile(stored), before) << each.name;
        else EXPECT_FALSE(std::filesystem::exists(stored)) << each.name;
    }
}

TEST_F(ImportPlaylistTest, APlaylistThatCannotBeWrittenIsNotReportedAsImported) {
    const std::string path = textFile("Blocked.csv", "a.mov\n");
    // A folder where the playlist file would go.
    std::filesystem::create_directories(playlists + "/Blocked.xml");
    // The clip itself is good, so the import gets as far as writing and fails only there.
    map(1, 0, 0);
    EXPECT_EQ(sheet->importFiles({path}), 0);
    ASSERT_EQ(sheet->shownWarnings().size(), 1u);
    // rfind from position 0 tests for a prefix. The reason after the colon is left open, as the
    // test does not fix its wording.
    EXPECT_EQ(sheet->shownWarnings()[0].rfind("Could not write playlist " + playlists + "/Blocked.xml: ", 0),
              0u)
        << sheet->shownWarnings()[0];
    // Settings are stored only after an import that worked, so a failed write leaves the defaults
    // empty.
    EXPECT_FALSE(defaults->object("ipFullPathColumn"));
}

namespace {

// A FIFO in the folder; while it lives, a watcher notes whether anyone opened
// it to read (an open for writing that does not block succeeds only then) and
// lets such a reader go with an end of file, so a fault fails the test
// instead of hanging it.
class WatchedFifo {
  public:
    explicit WatchedFifo(std::string path) : path_(std::move(path)) {
        // The watcher starts in the constructor's body, when the members it uses are already
        // initialised.
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watcher_ = std::thread([this] {
            while (!done_) {
                // Opened to write without blocking, a FIFO with no reader fails at once with
                // ENXIO. A reader that blocks waits in its own open until a writer comes, so it is
                // still there at the next round, at most some milliseconds later.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                // The flag is set before the close, so it already stands when the reader sees the
                // end of file.
                if (fd >= 0) opened_ = true, ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~WatchedFifo() {
        // The flag has to be set before the join, or the loop would never end. The join itself is
        // needed because destroying a std::thread that is still joinable terminates the program.
        done_ = true;
        watcher_.join();
    }
    bool made() const { return made_; }
    bool openedForReading() const { return opened_; }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
    bool made_ = false;
    // Atomic, as the watcher and the test's thread both use them without a lock.
    std::atomic<bool> done_{false}, opened_{false};
    std::thread watcher_;
};

// A bound Unix socket at the path (closed with it).
struct BoundSocket {
    // Binding creates the socket's file at the path. Both the socket call and the bind can fail,
    // so a test checks bound before it relies on the file.
    explicit BoundSocket(const std::string &path) : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than sun_path, which is 108 bytes on Linux; snprintf cuts a
        // longer one and still ends it with a zero.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        // Closing does not remove the socket's file; that is left to the temporary folder.
        if (fd >= 0) ::close(fd);
    }
    int fd;
    bool bound = false;
};

} // namespace

TEST_F(ImportPlaylistTest, ClipsThatAreNoRegularFilesGiveTheirRowsLineUnread) {
    WatchedFifo fifo(videos + "/fifo.mov");
    ASSERT_TRUE(fifo.made());
    BoundSocket socket(folder.file("s.mov"));
    ASSERT_TRUE(socket.bound);
    // A FIFO, two character devices, a socket, a folder and a missing file. Reading the FIFO could
    // block and /dev/zero has no end, so the import has to tell by the kind of file, before
    // opening it, that these are no clips.
    const std::vector<std::string> refused = {fifo.path(), "/dev/null", "/dev/zero", folder.file("s.mov"), videos,
                                              videos + "/missing.mov"};
    // Good clips stand first and last, to show that the refused rows between them do not stop the
    // import.
    std::string text = "a.mov\n";
    for (const std::string &clip : refused)
        text += clip + "\n";
    const std::string path = textFile("Odd.csv", text + "a.mov\n");
    map(1, 0, 0);
    ASSERT_EQ(sheet->importFiles({path}), 1);
    auto playlist = saved("Odd.xml");
    ASSERT_TRUE(playlist);
    EXPECT_EQ(names(*playlist), (std::vector<std::string>{"a", "a"}));
    // The first a.mov is row 1, so refused clip i is on row i + 2: the FIFO on row 2, the missing
    // file on row 7. The closing line of the import comes after them.
    std::vector<std::string> expected;
    for (size_t i = 0; i < refused.size(); ++i)
        expected.push_back(refused[i] + " not found (row " + std::to_string(i + 2) + ")");
    expected.push_back("Imported file " + path + " to playlist named 'Odd.csv'");
    EXPECT_EQ(sheet->shownWarnings(), expected);
    EXPECT_FALSE(fifo.openedForReading());
}

TEST_F(ImportPlaylistTest, APlaylistFileThatIsAFifoIsRefusedUnread) {
    WatchedFifo fifo(folder.file("Pipe.csv"));
    ASSERT_TRUE(fifo.made());
    map(1, 0, 0);
    // Two files in one call: the first refusal does not end the run, so each leaves its own line
    // and none is counted.
    EXPECT_EQ(sheet->importFiles({fifo.path(), "/dev/zero"}), 0);
    EXPECT_EQ(sheet->shownWarnings(),
              std::vector<std::string>(2, "The playlist file could not be found. Please re-check."));
    EXPECT_FALSE(fifo.openedForReading());
    EXPECT_FALSE(std::filesystem::exists(playlists + "/Pipe.xml"));
}

// From the sheet the rows go through between the window's events: a FIFO's
// row has its line in the table while the window goes on taking events, the
// progress shows the rows read, and the end is told once.
TEST_F(ImportPlaylistTest, AnImportFromTheSheetShowsProgressAndLeavesTheWindowFree) {
    WatchedFifo fifo(videos + "/fifo.mov");
    ASSERT_TRUE(fifo.made());
    // Enough rows for the progress to be caught between its start and its end.
    constexpr int kRows = 400;
    std::string text = fifo.path() + "\n";
    for (int i = 0; i < kRows; ++i)
        text += "a.mov\n";
    const std::string path = textFile("Long.csv", text);
    map(1, 0, 0);
    // A list and not a single number, so that a second signal would be noticed: {1} means told
    // once, with one file imported.
    std::vector<int> finished;
    QObject::connect(sheet.get(), &ImportPlaylistController::importFinished, [&](int n) { finished.push_back(n); });
    int ticks = 0, progressSeen = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        // Strictly between zero and the maximum, so neither the empty bar at the start nor the
        // full one at the end counts.
        if (sheet->importing() && sheet->progress()->isVisible() && sheet->progress()->value() > 0 &&
            sheet->progress()->value() < sheet->progress()->maximum())
            ++progressSeen;
    });
    // A timer of zero milliseconds fires on each pass through the event loop, so its ticks show
    // whether the loop kept turning during the import.
    ticker.start(0);
    // Returns while the import is still to run; the rows are read only once events are run below.
    // That is why the second call can be refused and the button found disabled here.
    ASSERT_TRUE(sheet->startImport({path}));
    EXPECT_FALSE(sheet->startImport({path})) << "one import at a time";
    EXPECT_FALSE(sheet->importButton()->enabled());
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return !finished.empty(); }, 60));
    ticker.stop();
    EXPECT_EQ(finished, std::vector<int>{1});
    EXPECT_GT(ticks, 1) << "the window's events went on during the import";
    EXPECT_GT(progressSeen, 0);
    EXPECT_FALSE(sheet->progress()->isVisible());
    EXPECT_TRUE(sheet->importButton()->enabled());
    // The FIFO's line and the closing line of the import.
    ASSERT_EQ(sheet->shownWarnings().size(), 2u);
    EXPECT_EQ(sheet->shownWarnings()[0], fifo.path() + " not found (row 1)");
    auto playlist = saved("Long.xml");
    ASSERT_TRUE(playlist);
    // The 400 good rows; the FIFO's row before them gives no play.
    EXPECT_EQ(plays(*playlist).size(), size_t(kRows));
    EXPECT_TRUE(defaults->object("ipFullPathColumn")) << "settings stored after the import";
    EXPECT_FALSE(fifo.openedForReading());
}

TEST_F(ImportPlaylistTest, CancellingTheSheetDuringAnImportWritesNothing) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "a.mov\n";
    const std::string path = textFile("Dropped.csv", text);
    map(1, 0, 0);
    ASSERT_TRUE(sheet->startImport({path}));
    // Waits for at least one row, so that the cancel falls inside a running import and not before
    // it.
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return sheet->progress()->value() > 0; }));
    sheet->cancel();
    EXPECT_FALSE(sheet->importing());
    // The condition never holds, so events run for the full tenth of a second. A step of the
    // import still waiting in the queue gets its chance to run before the check that nothing was
    // written.
    zuv::guitest::runEventsUntil([] { return false; }, 0.1);
    EXPECT_FALSE(std::filesystem::exists(playlists + "/Dropped.xml"));
}
