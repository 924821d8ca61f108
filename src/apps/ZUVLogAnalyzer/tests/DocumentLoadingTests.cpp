// Loading folders and archives into a document, on its own thread.
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestSupport.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestDefaults.h"

#include <cstdlib>

using namespace zuv::analyzertest;
using zuv::test::TempFolder;
using zuv::test::writeFile;

namespace {

// The names come in lane order, which with one lane per file name is the order in which the files
// were read.
std::vector<std::string> laneNames(const ZUVDocument &document) {
    std::vector<std::string> names;
    for (const auto &lane : document.activeProfiles()) names.push_back(lane->documentName());
    return names;
}

std::vector<std::string> fileNames(const std::vector<ZUVSystemEntry> &entries) {
    std::vector<std::string> names;
    for (const auto &e : entries) names.push_back(std::filesystem::path(e.path).filename().string());
    return names;
}

} // namespace

TEST(DocumentLoading, AnArchiveIsLoadedWithAllItsPassesBeforeTheFolderLogFiles) {
    TestResources resources;
    TempFolder logs;
    // One lane per name: the order of the lanes is the order the files were read.
    writeArchive(logs.file("a.zip"), {{"alpha2014-03-01.log", "2014-03-01 10:00:00 ON a\n"},
                                      {"system-2014-03-01.log.gz", "zipped"}});
    ASSERT_TRUE(writeFile(logs.file("beta2014-03-02.log"), "2014-03-02 10:00:00 ON b\n"));
    ASSERT_TRUE(writeFile(logs.file("system-2014-03-02.bz2"), "x"));
    auto document = loadedDocument(resources, {logs.path()}, nullptr, 1);
    EXPECT_EQ(laneNames(*document), (std::vector<std::string>{"alpha", "beta"}));
    // Both system files are listed although "zipped" and "x" are no valid compressed data, so
    // listing does not depend on unpacking them. The archive's entry comes first here too.
    EXPECT_EQ(fileNames(document->systemLogs()),
              (std::vector<std::string>{"system-2014-03-01.log.gz", "system-2014-03-02.bz2"}));
    EXPECT_EQ(eventsOf(*document->activeProfiles()[0], "On"), std::vector<std::string>{"2014-03-01 10:00:00 ON a"});
    EXPECT_EQ(eventsOf(*document->activeProfiles()[1], "On"), std::vector<std::string>{"2014-03-02 10:00:00 ON b"});
    EXPECT_EQ(document->displayName(), "beta");
}

// The engine's log as its host writes it, going on in a new file every
// 2 KiB: all its files are read, as the one run of one start.
TEST(DocumentLoading, AnEngineLogThatWentOnInNewFilesIsReadWholeAsOneRun) {
    zuv::test::TempRoots roots;
    const std::optional<zuv::Value> shipped =
        zuv::readPropertyListFile(std::string(ZUV_LOG_ANALYZER_RESOURCE_FOLDER) + "/ZUVLogProfiles.plist");
    ASSERT_TRUE(shipped);
    TestResources resources(*shipped); // the first profile reads the engine's logs
    // The app name becomes the last part of the log folder read below, so it is set before the log
    // outputs are set up.
    zuvCSPrv_setAppName("cendro");
    // The setting counts megabytes: 2048 / 1048576 is about 0.00195, a limit of 2048 bytes for
    // each file. It has to be in place before the messages are logged.
    const zuv::test::StandardSetting limit(zuv::kMaxLogFileMegabytesKey, zuv::Value(2048.0 / 1048576));
    int fd = -1;
    ASSERT_EQ(zuvCSPrv_setupLogOutputs(kZUVHostFlagLogToFile | kZUVHostFlagLogSystemInfo, &fd), ZUVPLUGIN_NOERR);
    constexpr size_t kLines = 40;
    // Each message has at least 84 characters, 60 of them dots, so 40 messages make at least 3360
    // bytes even without anything the log adds, too much for one file of 2048.
    for (size_t i = 0; i < kLines; ++i)
        zuv::systemlog::log(6, g_app_name, "Skipping " + std::to_string(i) + " audio frames " + std::string(60, '.'));
    // The descriptor is taken out of the log's outputs before it is closed; the other way round
    // the log could write to a closed or reused descriptor.
    zuv::systemlog::removeOutput(fd);
    ::close(fd);
    const std::string folder = roots.userRoot() + "/Logs/Quorvane/cendro";
    size_t files = 0;
    // is_regular_file() follows links, so without the second condition a link to a log file would
    // be counted as one more file.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file() && !entry.is_symlink();
    ASSERT_GE(files, 3u);

    auto document = loadedDocument(resources, {folder});
    const ZUVLogProfile &lane = *document->activeProfile();
    // One event for each message shows that nothing was lost or read twice at a change of file,
    // and the single start that the later files were not taken for new runs.
    EXPECT_EQ(eventsOf(lane, "Audio frames skipped (late start)").size(), kLines);
    EXPECT_EQ(eventsOf(lane, "Starts").size(), 1u);
}

TEST(DocumentLoading, RecordsAreCutAtLineBreaksBeforeAFirstCharacter) {
    TestResources resources;
    TempFolder logs;
    // A continuation line stays with its record; a record crosses the first 64 KiB block;
    // the last line, without its line break, is left out.
    std::string bytes = "2014-03-01 10:00:00 ON first\n  continued\n";
    const std::string filler = "2014-03-01 10:00:01 filler line\n";
    while (bytes.size() + filler.size() < ZUVDocument::kReadBlockSize - 10) bytes += filler;
    // The filler loop ends with 11 to 42 bytes left in the first block. This record has 82
    // characters, so it starts in the first block and ends in the second wherever the loop
    // stopped.
    const std::string crossing = "2014-03-01 10:00:02 ON crossing the block " + std::string(40, 'x');
    bytes += crossing + "\n";
    bytes += "2014-03-01 10:00:03 ON unfinished";
    ASSERT_TRUE(writeFile(logs.file("t-2014-03-01.log"), bytes));
    auto document = loadedDocument(resources, {logs.path()});
    // The filler has no ON and gives no event here. A record keeps the line break inside it but
    // not the one that ends it.
    EXPECT_EQ(eventsOf(*document->activeProfile(), "On"),
              (std::vector<std::string>{"2014-03-01 10:00:00 ON first\n  continued", crossing}));
}

TEST(DocumentLoading, AnOverlongRecordIsCutAndTheNextRecordStillRead) {
    TestResources resources;
    TempFolder logs;
    std::string bytes = "2014-03-01 10:00:00 ON long ";
    // The record exceeds the limit by more than 300000 bytes, so the reader has to drop a long
    // rest before it comes to the line break and the next record.
    bytes.append(ZUVDocument::kMaxRecordBytes + 300000, 'y');
    bytes += "\n2014-03-01 10:00:01 ON after\n";
    ASSERT_TRUE(writeFile(logs.file("t-2014-03-01.log"), bytes));
    auto document = loadedDocument(resources, {logs.path()});
    const auto on = eventsOf(*document->activeProfile(), "On");
    // Exactly two: the dropped rest must not turn up as a record of its own.
    ASSERT_EQ(on.size(), 2u);
    EXPECT_LE(on[0].size(), ZUVDocument::kMaxRecordBytes);
    EXPECT_TRUE(on[0].starts_with("2014-03-01 10:00:00 ON long yyy"));
    EXPECT_EQ(on[1], "2014-03-01 10:00:01 ON after");
}

TEST(DocumentLoading, ASystemLogTheLaneReadsIsAlsoListedAndItsRotationOnlyListed) {
    TestResources resources;
    TempFolder logs;
    ASSERT_TRUE(writeFile(logs.file("system-2014-03-01.log"), "2014-03-01 10:00:00 ON sys\n"));
    // The content is plain text with an ON line, so if the rotated file were read into the lane, a
    // second event would show up.
    ASSERT_TRUE(writeFile(logs.file("system-2014-03-01.log.gz"), "2014-03-01 10:00:01 ON rotated\n"));
    ASSERT_TRUE(writeFile(logs.file("notes.txt"), "2014-03-01 10:00:02 ON other\n"));
    auto document = loadedDocument(resources, {logs.path()});
    EXPECT_EQ(eventsOf(*document->activeProfile(), "On"), std::vector<std::string>{"2014-03-01 10:00:00 ON sys"});
    auto listed = fileNames(document->systemLogs());
    // The order in which a directory yields its files is not fixed, so the names are sorted before
    // they are compared.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"system-2014-03-01.log", "system-2014-03-01.log.gz"}));
}

TEST(DocumentLoading, FilesWithoutDateOrRelevanceAreSkipped) {
    TestResources resources;
    TempFolder logs;
    // The line inside is dated 2014, so it is the date in the file name that keeps this file out.
    ASSERT_TRUE(writeFile(logs.file("t-1999-01-01.log"), "2014-03-01 10:00:00 ON old\n"));
    ASSERT_TRUE(writeFile(logs.file("other-2014-03-01.log"), "2014-03-01 10:00:00 ON foreign\n"));
    auto document = loadedDocument(resources, {logs.path()});
    EXPECT_TRUE(eventsOf(*document->activeProfile(), "On").empty());
    EXPECT_EQ(document->activeProfile()->logs(), nullptr);
}

TEST(DocumentLoading, MergingThreeDocumentsLeavesOneWithTheThreeLanesOnTheirCommonSpan) {
    TestResources resources;
    ZUVDocumentController controller;
    std::vector<std::unique_ptr<TempFolder>> folders;
    // Declared after the controller, so the documents are destroyed first, while the controller
    // they were given still exists.
    std::vector<std::unique_ptr<ZUVDocument>> documents;
    // The latest day stands in the middle, so the common end has to be found among all lanes;
    // taking it from the last lane would give 2014-03-02.
    const char *days[] = {"2014-03-01", "2014-03-03", "2014-03-02"};
    for (const char *day : days) {
        folders.push_back(std::make_unique<TempFolder>());
        ASSERT_TRUE(writeFile(folders.back()->file(std::string("t-") + day + ".log"),
                              std::string(day) + " 10:00:00 ON x\n" + day + " 11:00:00 OFF x\n"));
        documents.push_back(loadedDocument(resources, {folders.back()->path()}, &controller));
    }
    ASSERT_EQ(controller.documents().size(), 3u);
    documents[0]->mergeDocuments();
    ASSERT_EQ(controller.documents().size(), 1u);
    EXPECT_EQ(controller.documents().front(), documents[0].get());
    ASSERT_EQ(documents[0]->activeProfiles().size(), 3u);
    const auto &lanes = documents[0]->activeProfiles();
    for (const auto &lane : lanes) {
        // lanes[0] has the earliest entry, 2014-03-01 10:00, and lanes[1] the latest, 2014-03-03
        // 11:00. Every lane takes over both as its span, and its selection covers the whole of it.
        EXPECT_EQ(lane->firstLogTime(), lanes[0]->logs()->time);
        EXPECT_EQ(lane->firstSelectedLogTime(), lane->firstLogTime());
        EXPECT_EQ(lane->lastLogTime(), lanes[1]->lastLog()->time);
        EXPECT_EQ(lane->lastSelectedLogTime(), lane->lastLogTime());
    }
    EXPECT_EQ(eventsOf(*lanes[1], "On"), std::vector<std::string>{"2014-03-03 10:00:00 ON x"});
}

TEST(DocumentLoading, MergingAloneOrWithALoadingDocumentTakesNothing) {
    TestResources resources;
    ZUVDocumentController controller;
    TempFolder logs;
    ASSERT_TRUE(writeFile(logs.file("t-2014-03-01.log"), "2014-03-01 10:00:00 ON x\n"));
    auto alone = loadedDocument(resources, {logs.path()}, &controller);
    alone->mergeDocuments();
    EXPECT_EQ(alone->activeProfiles().size(), 1u);
    ZUVDocument loading(&controller, resources.path());
    ASSERT_TRUE(loading.loadLogs({logs.path()}));
    alone->mergeDocuments(); // the other document is loading, or has just finished
    // Which case occurs depends on the loading thread. If the load has finished in time, the merge
    // may take the document and the list shrinks to one; the lane count is checked only while both
    // are still listed.
    if (controller.documents().size() == 2) {
        EXPECT_EQ(alone->activeProfiles().size(), 1u);
    }
    loading.waitUntilLoaded();
}

TEST(DocumentLoading, OnlyScriptProfilesSwitchToScriptProfileMode) {
    TestResources resources;
    TempFolder logs;
    ASSERT_TRUE(writeFile(logs.file("a.jsprofile"), scriptProfile({{0, "draw", 3000}, {1, "fill", 1000}})));
    auto document = loadedDocument(resources, {logs.path()});
    EXPECT_EQ(document->mode(), 1);
    ASSERT_EQ(document->profiles().size(), 1u);
    EXPECT_EQ(document->selectedTabIdentifier(), "3");
    EXPECT_FALSE(document->timescaleControl()->isEnabled());

    TempFolder plain;
    ASSERT_TRUE(writeFile(plain.file("t-2014-03-01.log"), "2014-03-01 10:00:00 ON x\n"));
    EXPECT_EQ(loadedDocument(resources, {plain.path()})->mode(), 0);
}

TEST(DocumentLoading, TheLocalLogsAreTheUserRootsLogsFolder) {
    TestResources resources;
    zuv::test::TempRoots roots;
    ASSERT_TRUE(writeFile(roots.userRoot() + "/Logs/Quorvane/t-2014-03-01.log", "2014-03-01 10:00:00 ON local\n"));
    // There is no call to loadLogs() here: the argument "-localLogs" makes the constructor start
    // the load, so the document is loading and its open buttons are disabled as soon as it exists.
    ZUVDocument document(nullptr, resources.path(), {}, {"ZUVLogAnalyzer", "-localLogs"});
    EXPECT_TRUE(document.isLoading());
    EXPECT_FALSE(document.openButton()->isEnabled());
    EXPECT_FALSE(document.localLogsButton()->isEnabled());
    document.waitUntilLoaded();
    EXPECT_EQ(document.displayName(), "Local Logs");
    EXPECT_EQ(eventsOf(*document.activeProfile(), "On"), std::vector<std::string>{"2014-03-01 10:00:00 ON local"});
    EXPECT_TRUE(document.openButton()->isEnabled());
}

TEST(DocumentLoading, ClosingDuringALoadStopsAndEndsTheLoadingThread) {
    TestResources resources;
    TempFolder logs;
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += "2014-03-01 10:00:00 ON line " + std::to_string(i) + "\n";
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(writeFile(logs.file("t-2014-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i % 28 + 1) +
                                        "-" + std::to_string(i) + ".log"),
                              bytes));
    size_t interrupted = 0;
    for (int round = 0; round < 5; ++round) {
        ZUVDocumentController controller;
        auto document = std::make_unique<ZUVDocument>(&controller, resources.path());
        ASSERT_TRUE(document->loadLogs({logs.path()}));
        // Whatever the loading thread is doing, the window asks for rows and a picture.
        EXPECT_EQ(document->logTableModel()->rowCount(), 0);
        EXPECT_EQ(document->totalsTableModel()->rowCount(), 0);
        EXPECT_EQ(document->outlineModel()->rowCount(), 0);
        QImage picture(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        document->drawGraph(painter, QSizeF(100, 100));
        painter.end();
        // close() has to end the thread before it returns and take the document off the
        // controller's list; both are checked at once, without waiting.
        document->close();
        EXPECT_FALSE(document->hasLoadingThread());
        EXPECT_TRUE(controller.documents().empty());
        // The thread has ended: what it read can be counted; a stopped load read fewer than all files.
        size_t events = 0;
        // Follows each lane's entries through nextInProfile. This needs no lock, because the
        // loading thread has ended.
        for (const auto &lane : document->activeProfiles())
            for (ZUVLogEntry *e = lane->logs(); e; e = e->nextInProfile) ++events;
        // A complete load gives 40 * 2000 = 80000 events; fewer mean that close() stopped it.
        interrupted += events < 40 * 2000;
        document.reset();
    }
    // How far a load gets in a round depends on timing, so one stopped load out of five is enough.
    EXPECT_GT(interrupted, 0u);
}

TEST(DocumentLoading, SavingIsRefused) {
    TestResources resources;
    ZUVDocument document(nullptr, resources.path());
    ZUVDocumentError error;
    EXPECT_FALSE(document.dataOfType("log", &error));
    EXPECT_EQ(error.name, "UnimplementedMethod");
    EXPECT_EQ(error.reason, "dataOfType:error: is unimplemented");
    EXPECT_FALSE(document.readFromData("x", "log", &error));
    EXPECT_EQ(error.reason, "readFromData:ofType:error: is unimplemented");
}

namespace {
// A container whose files are not on the file system.
class ArchiveLike : public ZUVLogContainer {
  public:
    std::vector<std::string> files() override { return {}; }
    // The answer contains the path asked for, so the extracted file shows which inner path it was
    // read by.
    std::optional<std::string> dataForPath(const std::string &path) override { return "bytes of " + path; }
    bool openFileWithFilename(const std::string &) override { return false; }
    bool readFileData(std::string &) override { return false; }
    bool isOnFileSystem(const std::string &) override { return false; }
    void closeFile() override {}
};
} // namespace

TEST(DocumentLoading, AnArchivedSystemFileIsExtractedToDownloadsUnderItsNameOnly) {
    TempFolder home;
    const char *oldHome = std::getenv("HOME");
    // Copied, because the text behind getenv()'s pointer may change with the setenv() below;
    // afterwards oldHome serves only to tell an unset HOME from a set one.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.path().c_str(), 1);
    auto container = std::make_shared<ArchiveLike>();
    // Only the last part of the path is used: "deep/../x.spx" becomes "x.spx" in Downloads. Where
    // that part is empty, "." or "..", there is no name to write to and the path comes back
    // unchanged.
    const struct {
        std::string path, expected;
    } cases[] = {
        {"var/log/system.log", home.file("Downloads/system.log")},
        {"deep/../x.spx", home.file("Downloads/x.spx")},
        {"a/..", "a/.."},
        {"", ""},
        {"a/.", "a/."},
    };
    for (const auto &c : cases) EXPECT_EQ(ZUVDocument::extractedPath({c.path, container}), c.expected) << c.path;
    EXPECT_EQ(zuv::readFileBytes(home.file("Downloads/system.log")), "bytes of var/log/system.log");
    // HOME belongs to the whole process, so later tests would see the temporary folder. If it was
    // unset before, it is unset again and not set to an empty text.
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

TEST(DocumentLoading, SystemLogsOfAnArchiveOpenFromDownloadsAndThoseOfAFolderWhereTheyLie) {
    TestResources resources;
    TempFolder logs, home;
    const char *oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.path().c_str(), 1);
    writeArchive(logs.file("profile.zip"), {{"var/system.log", "archived\n"}, {"inner.zip", "not opened"}});
    ASSERT_TRUE(writeFile(logs.file("system.log.gz"), "plain"));
    ASSERT_TRUE(writeFile(logs.file("Machine.spx"), "profile"));
    auto document = loadedDocument(resources, {logs.path()});
    std::vector<std::string> opened;
    // Takes the place of the desktop's opening, so the paths are recorded in the order of the
    // calls.
    document->openWithDesktop = [&](const std::string &path) { opened.push_back(path); };
    document->showSystemLogs();
    document->showSystemProfile();
    // The archived log is opened as its copy in Downloads, the two files of the folder under their
    // own paths. The archive's log comes before the folder's, and the profile last because
    // showSystemProfile() is called second.
    EXPECT_EQ(opened, (std::vector<std::string>{home.file("Downloads/system.log"), logs.file("system.log.gz"),
                                                logs.file("Machine.spx")}));
    EXPECT_EQ(zuv::readFileBytes(home.file("Downloads/system.log")), "archived\n");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}
