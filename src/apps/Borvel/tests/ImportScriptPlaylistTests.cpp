// The script import sheet in process on Qt's offscreen platform, over the
// real script plug-in: import scripts and playlist files in a temporary
// folder, the playlists it writes read back from the last playlist folder.
// Each import runs on the sheet's import thread while the test serves the
// window's events.
#include "apps/Borvel/ImportScriptPlaylistController.h"
#include "core/tests/PlugInTestSupport.h"
#include "guikit/ZUVButton.h"
#include "platform/base/ZUVFileIO.h"
#include "network/ZUVGUIFolders.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProjectContainer.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "guikit/ZUVTextField.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kWorkingScript = R"(
load("helper.js");
function loadFile(path) {
    return playlistNamed(path.substring(path.lastIndexOf("/") + 1).replace(/\.txt$/, "") + " \u0416");
}
)";
constexpr const char *kHelper =
    R"(function playlistNamed(name) { return '<node class="2"><attribute key="zuvName" type="0">' + name + '</attribute></node>'; })";
// loadFile runs until the file "go.js" appears in the script's folder, put
// there by the test from the window's events.
constexpr const char *kWaitingScript = R"(
load("helper.js");
function loadFile(path) {
    for (;;) {
        try { load("go.js"); break; } catch (e) {}
    }
    return playlistNamed("waited");
}
)";

std::string currentDirectory() {
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

class ImportScriptPlaylistTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The portable layer the plug-in engine stands on, once per process.
        static const ZUVErr portable = zuvCS_initXPL();
        ASSERT_EQ(portable, ZUVPLUGIN_NOERR);
        ASSERT_EQ(plugIns.loadBuilt({"JavaScriptPlugIn"}), ZUVPLUGIN_NOERR);
        ZUVGUIFolders::resetFolders();
        ZUVGUIFolders::addPlaylistsFolder(folder.file("Older"));
        playlists = folder.file("Playlists");
        std::filesystem::create_directories(playlists);
        ZUVGUIFolders::addPlaylistsFolder(playlists);
        scripts = folder.file("Scripts");
        std::filesystem::create_directories(scripts);
        write(scripts + "/helper.js", kHelper);
        defaults = std::make_unique<zuv::UserDefaults>("Borvel", folder.file("Borvel.plist"));
        window.show();
        sheet = std::make_unique<ImportScriptPlaylistController>(&window, *defaults, &plugIns.engine);
    }
    void TearDown() override {
        sheet.reset();
        ZUVGUIFolders::resetFolders();
    }
    static void write(const std::string &path, const std::string &text) {
        ASSERT_TRUE(zuv::replaceFileContents(path, text)) << path;
    }
    std::string script(const std::string &name, const std::string &text) {
        const std::string path = scripts + "/" + name;
        write(path, text);
        return path;
    }
    // Imports the playlist through the script from the sheet and waits for
    // its end; answers the line the import added, "" for none.
    std::string import(const std::string &playlist, const std::string &scriptPath) {
        return importWith(*sheet, playlist, scriptPath);
    }
    static std::string importWith(ImportScriptPlaylistController &with, const std::string &playlist,
                                  const std::string &scriptPath) {
        const size_t before = with.shownWarnings().size();
        with.playlistFile()->setText(QString::fromStdString(playlist));
        with.scriptFile()->setText(QString::fromStdString(scriptPath));
        with.import();
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return !with.importing(); }, 60));
        const std::vector<std::string> &lines = with.shownWarnings();
        EXPECT_LE(lines.size(), before + 1);
        return lines.size() > before ? lines.back() : std::string();
    }
    std::vector<std::string> savedFiles() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(playlists))
            names.push_back(entry.path().filename().string());
        return names;
    }

    zuv::test::EngineFixture plugIns;
    zuv::test::TempFolder folder;
    std::string playlists, scripts;
    std::unique_ptr<zuv::UserDefaults> defaults;
    QMainWindow window;
    std::unique_ptr<ImportScriptPlaylistController> sheet;
};

} // namespace

// The script's folder serves the files it loads; the working directory is
// elsewhere and stays there.
TEST_F(ImportScriptPlaylistTest, AWorkingScriptWritesItsTextAsThePlaylistFile) {
    const std::string show = folder.file("show.txt");
    write(show, "10:00 opener\n");
    const std::string elsewhere = folder.file("Elsewhere");
    std::filesystem::create_directories(elsewhere);
    const std::string started = currentDirectory();
    std::filesystem::current_path(elsewhere);
    const std::string line = import(show, script("Import.js", kWorkingScript));
    const std::string after = currentDirectory();
    std::filesystem::current_path(started);

    EXPECT_EQ(after, elsewhere);
    EXPECT_EQ(line, "Imported file " + show + " to playlist named 'show.txt'");
    EXPECT_EQ(savedFiles(), std::vector<std::string>{"show.xml"});
    const std::optional<std::string> text = zuv::readFileBytes(playlists + "/show.xml");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "<node class=\"2\"><attribute key=\"zuvName\" type=\"0\">show \xD0\x96</attribute></node>");
    // The library reads it as a playlist.
    std::string error;
    auto element = zuv::parseXML(*text, &error);
    ASSERT_TRUE(element) << error;
    auto playlist = std::dynamic_pointer_cast<ZUVProjectContainer>(ZUVProjectNode::nodeFromXML(*element));
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->name(), "show \xD0\x96");
}

TEST_F(ImportScriptPlaylistTest, EachOutcomeIsOneLine) {
    const std::string existing = folder.file("list.txt"), missing = folder.file("gone.txt");
    write(existing, "a\n");
    const std::string unreadable =
        "The JavaScript string could not be read. Please contact Quorvane support for "
        "assistance.";
    const std::string fromMissing = "from " + std::to_string(missing.size());
    const std::string withZero("a\0b\xEF\xBF\xBD", 6);
    const std::optional<std::string> none;
    const struct {
        const char *script;
        bool playlistExists;
        std::string line;
        std::optional<std::string> written; // the saved text, or none
    } cases[] = {
        {"var x = 1;", true,
         "The JavaScript function \"loadFile\" was not found. Please contact Quorvane support for "
         "assistance.",
         none},
        {"function broken( {", true,
         "The JavaScript function \"loadFile\" was not found. Please contact Quorvane support for "
         "assistance.",
         none},
        {"function loadFile(path) { return 42; }", true,
         "The JavaScript function \"loadFile\" did not return a string.", none},
        {"function loadFile(path) { return undefined; }", false,
         "The JavaScript function \"loadFile\" did not return a string.", none},
        {"function loadFile(path) { throw new Error('no'); }", false,
         "The playlist file could not be found. Please re-check.", none},
        // The script failed on a file that is there: no line.
        {"function loadFile(path) { throw new Error('no'); }", true, "", none},
        // Two bytes a character: just over 64 MiB of UTF-8 from 32 Mi characters and one.
        {"function loadFile(path) { return '\\u00e9'.repeat(32 * 1024 * 1024 + 1); }", true, unreadable,
         none},
        // The script decides: a missing playlist file is imported all the same.
        {"function loadFile(path) { return 'from ' + path.length; }", false, "Imported", fromMissing},
        // The text is written as it came, with a zero and a lone surrogate (made U+FFFD).
        {"function loadFile(path) { return 'a\\u0000b\\ud800'; }", true, "Imported", withZero},
    };
    for (const auto &each : cases) {
        std::filesystem::remove_all(playlists);
        std::filesystem::create_directories(playlists);
        const std::string playlist = each.playlistExists ? existing : missing;
        const std::string line = import(playlist, script("Case.js", each.script));
        EXPECT_EQ(line.substr(0, each.line.size()), each.line) << each.script;
        EXPECT_EQ(line.empty(), each.line.empty()) << each.script << ": " << line;
        const std::optional<std::string> saved =
            zuv::readFileBytes(playlists + "/" + std::filesystem::path(playlist).stem().string() + ".xml");
        EXPECT_EQ(saved, each.written) << each.script;
        if (!each.written) {
            EXPECT_TRUE(savedFiles().empty()) << each.script;
        }
    }
}

TEST_F(ImportScriptPlaylistTest, AScriptOrPlugInThatCannotBeHad) {
    const std::string show = folder.file("show.txt");
    write(show, "x\n");
    EXPECT_EQ(import(show, scripts + "/Missing.js"), "The script file could not be found. Please re-check.");
    // A script that is not UTF-8 is not read either.
    EXPECT_EQ(import(show, script("Latin1.js", "function loadFile(p) { return '\xE9'; }")),
              "The script file could not be found. Please re-check.");
    EXPECT_EQ(import(show, ""), "The script file could not be found. Please re-check.");

    // An engine without the script plug-in.
    zuv::test::EngineFixture empty;
    ASSERT_EQ(empty.init(), ZUVPLUGIN_NOERR);
    ImportScriptPlaylistController without(&window, *defaults, &empty.engine);
    importWith(without, show, script("Import.js", kWorkingScript));
    EXPECT_EQ(
        without.shownWarnings(),
        std::vector<std::string>{
            "The JavaScript plugin could not be created. Please contact Quorvane support for assistance."});
    EXPECT_TRUE(savedFiles().empty());
}

TEST_F(ImportScriptPlaylistTest, TheLastScriptIsOfferedAgainEvenAfterAFailedImport) {
    EXPECT_TRUE(sheet->scriptFile()->text().isEmpty());
    const std::string path = script("NoFunction.js", "var nothing;");
    EXPECT_NE(import(folder.file("show.txt"), path), "");
    EXPECT_EQ(defaults->string("ipsScriptFile"), path);
    ImportScriptPlaylistController again(&window, *defaults, &plugIns.engine);
    EXPECT_EQ(again.scriptFile()->text().toStdString(), path);
    EXPECT_TRUE(again.playlistFile()->text().isEmpty());
}

TEST_F(ImportScriptPlaylistTest, AFailedWriteIsReportedInsteadOfTheImport) {
    const std::string show = folder.file("show.txt");
    write(show, "x\n");
    // A folder where the playlist file would go.
    std::filesystem::create_directories(playlists + "/show.xml");
    const std::string line = import(show, script("Import.js", kWorkingScript));
    EXPECT_EQ(line.rfind("Could not write playlist " + playlists + "/show.xml: ", 0), 0u) << line;
    EXPECT_EQ(sheet->shownWarnings().size(), 1u);
    // Not imported: the script is not stored.
    EXPECT_FALSE(defaults->object("ipsScriptFile"));
}

// Every import has an instance of its own: nothing a script sets survives it.
TEST_F(ImportScriptPlaylistTest, ScriptsKeepNoStateBetweenImports) {
    const std::string show = folder.file("show.txt");
    write(show, "x\n");
    const std::string path = script("Counter.js", "var count = (typeof count === 'number' ? count : 0) + 1;\n"
                                                  "function loadFile(p) { return 'run ' + count; }");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(import(show, path).rfind("Imported file ", 0), 0u);
        EXPECT_EQ(zuv::readFileBytes(playlists + "/show.xml"), "run 1");
    }
}

// A FIFO, a device or a socket as the playlist file never reaches the
// script, whose read could wait on it for good: the import says the file is
// not there, and the script does not run.
TEST_F(ImportScriptPlaylistTest, APlaylistFileThatIsNoRegularFileIsNotHandedToTheScript) {
    const std::string fifo = folder.file("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string scriptPath =
        script("Reads.js", "function loadFile(path) { return '<node class=\"2\"></node>'; }");
    for (const std::string &playlist : {fifo, std::string("/dev/zero")}) {
        EXPECT_EQ(import(playlist, scriptPath), "The playlist file could not be found. Please re-check.")
            << playlist;
        EXPECT_TRUE(savedFiles().empty()) << playlist;
    }
}

// The script runs off the main thread: the window's events go on while it
// runs (they put in place the file it waits for), the bar spins, Import is
// off, and the end is told once.
TEST_F(ImportScriptPlaylistTest, AnImportFromTheSheetShowsProgressAndLeavesTheWindowFree) {
    const std::string show = folder.file("show.txt");
    write(show, "x\n");
    const std::string path = script("Waits.js", kWaitingScript);
    std::vector<int> finished;
    QObject::connect(sheet.get(), &ImportScriptPlaylistController::importFinished,
                     [&](int n) { finished.push_back(n); });
    int busyTicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const QProgressBar &bar = *sheet->progress();
        if (sheet->importing() && bar.isVisible() && bar.maximum() == 0 && ++busyTicks == 3)
            write(scripts + "/go.js", "var go = true;");
    });
    ticker.start(0);
    ASSERT_TRUE(sheet->startImport(show, path));
    EXPECT_FALSE(sheet->startImport(show, path)) << "one import at a time";
    EXPECT_FALSE(sheet->importButton()->enabled());
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return !finished.empty(); }, 60));
    ticker.stop();
    EXPECT_EQ(finished, std::vector<int>{1});
    EXPECT_GE(busyTicks, 3) << "the window's events went on while the script ran";
    EXPECT_FALSE(sheet->progress()->isVisible());
    EXPECT_TRUE(sheet->importButton()->enabled());
    EXPECT_EQ(sheet->shownWarnings(),
              std::vector<std::string>{"Imported file " + show + " to playlist named 'show.txt'"});
    EXPECT_EQ(zuv::readFileBytes(playlists + "/show.xml"),
              "<node class=\"2\"><attribute key=\"zuvName\" type=\"0\">waited</attribute></node>");
    EXPECT_EQ(defaults->string("ipsScriptFile"), path);
}

// Cancel stops the running script, which would wait for good (go.js never
// comes): the next import starts at once, long before the script's time limit
// of ten seconds could have ended it. The cancelled import's outcome, which
// comes ahead of the next one's, is dropped: only the next one is written and told.
TEST_F(ImportScriptPlaylistTest, CancellingTheSheetDuringAnImportWritesNothing) {
    const std::string dropped = folder.file("dropped.txt"), kept = folder.file("kept.txt");
    write(dropped, "x\n");
    write(kept, "x\n");
    std::vector<int> finished;
    QObject::connect(sheet.get(), &ImportScriptPlaylistController::importFinished,
                     [&](int n) { finished.push_back(n); });
    ASSERT_TRUE(sheet->startImport(dropped, script("Waits.js", kWaitingScript)));
    ASSERT_TRUE(sheet->progress()->isVisible());
    zuv::guitest::runEventsUntil([] { return false; }, 0.2); // the script under way
    sheet->cancel();
    EXPECT_FALSE(sheet->importing());
    EXPECT_FALSE(sheet->sheet()->isVisible());
    EXPECT_FALSE(sheet->progress()->isVisible());
    EXPECT_TRUE(sheet->importButton()->enabled());

    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(sheet->startImport(kept, script("Import.js", kWorkingScript)));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "the cancelled script was stopped";
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return !finished.empty(); }, 60));
    zuv::guitest::runEventsUntil([] { return false; }, 0.1);
    EXPECT_EQ(finished, std::vector<int>{1});
    EXPECT_EQ(savedFiles(), std::vector<std::string>{"kept.xml"});
    EXPECT_EQ(sheet->shownWarnings(),
              std::vector<std::string>{"Imported file " + kept + " to playlist named 'kept.txt'"});
}

// Closing the controller while its script runs stops the script: the
// controller goes at once, and nothing is written.
TEST_F(ImportScriptPlaylistTest, AControllerThatGoesDuringAnImportStopsItsScript) {
    const std::string show = folder.file("show.txt");
    write(show, "x\n");
    ASSERT_TRUE(sheet->startImport(show, script("Waits.js", kWaitingScript)));
    zuv::guitest::runEventsUntil([] { return false; }, 0.2);
    const auto began = std::chrono::steady_clock::now();
    sheet.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "the script was stopped";
    zuv::guitest::runEventsUntil([] { return false; }, 0.1);
    EXPECT_TRUE(savedFiles().empty());
}

// A script file that is a FIFO is refused unread: the import thread would wait on it for good.
TEST_F(ImportScriptPlaylistTest, AScriptFileThatIsAFifoIsRefusedUnread) {
    const std::string show = folder.file("show.txt");
    write(show, "x\n");
    const std::string fifo = scripts + "/Pipe.js";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(import(show, fifo), "The script file could not be found. Please re-check.");
    EXPECT_TRUE(savedFiles().empty());
}
