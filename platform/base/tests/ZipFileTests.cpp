#include "platform/base/ZUVZipFile.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

namespace {

using zuv::test::TempFolder;
using zuv::test::writeFile;

// Runs a command line in a folder; its standard output, or none when it failed.
std::optional<std::string> run(const std::string &folder, const std::string &command) {
    FILE *pipe = popen(("cd '" + folder + "' && " + command).c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, count);
    return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

void setModificationTime(const std::string &path, ZUVAbsoluteTime time) {
    const double unixTime = time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    timeval times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(unixTime);
    times[0].tv_usec = times[1].tv_usec = 0;
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

std::string entryContents(ZUVZipFile &zip, const std::string &name) {
    EXPECT_TRUE(zip.openFileWithFilename(name)) << name;
    std::optional<std::string> contents = zip.readFile();
    zip.closeFile();
    return contents.value_or("<none>");
}

TEST(ZipFile, MissingArchiveListsNothingAndRefusesEveryOpen) {
    TempFolder folder;
    const auto zip = ZUVZipFile::initExistingZipFileAtPath(folder.file("missing.zip"));
    EXPECT_FALSE(zip->isOpen());
    EXPECT_TRUE(zip->files().empty());
    EXPECT_FALSE(zip->openFileWithFilename("a.log"));
    EXPECT_FALSE(zip->hasFileWithFilename("a.log"));
    std::string buffer(10, 'x');
    EXPECT_FALSE(zip->readFileData(buffer));
    EXPECT_EQ(buffer, std::string(10, 'x'));
    zip->close();
    zip->close();
}

TEST(ZipFile, FolderEntriesAreNotListedAndALeadingSlashFindsTheSameEntry) {
    TempFolder folder;
    ASSERT_TRUE(zuv::folders::makeFolders(folder.file("tree/logs")));
    ASSERT_TRUE(writeFile(folder.file("tree/logs/a.log"), "alpha"));
    // Info-ZIP stores the folder entry with Unix folder mode bits
    ASSERT_TRUE(run(folder.file("tree"), "zip -q -r ../infozip.zip logs"));
    // ours stores no mode: the folder entry is indexed but not listed
    {
        const auto writer = ZUVZipFile::initNewZipFileAtPath(folder.file("ours.zip"));
        ASSERT_TRUE(writer->addData("", "logs/", zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("alpha", "logs/a.log", zip_fileinfo{}));
    }
    for (const char *archive : {"infozip.zip", "ours.zip"}) {
        SCOPED_TRACE(archive);
        const auto zip = ZUVZipFile::initExistingZipFileAtPath(folder.file(archive));
        EXPECT_EQ(zip->files(), std::vector<std::string>{"logs/a.log"});
        EXPECT_EQ(entryContents(*zip, "logs/a.log"), "alpha");
        EXPECT_EQ(entryContents(*zip, "/logs/a.log"), "alpha");
        EXPECT_TRUE(zip->hasFileWithFilename("/logs/a.log"));
        EXPECT_FALSE(zip->openFileWithFilename("LOGS/A.LOG"));
    }
    const auto zip = ZUVZipFile::initExistingZipFileAtPath(folder.file("ours.zip"));
    EXPECT_TRUE(zip->hasFileWithFilename("logs/"));
    EXPECT_EQ(zip->enumerateFilesInFolder("logs"), std::vector<std::string>{"/logs/a.log"});
}

TEST(ZipFile, ReadsAnEntryInPiecesOfTheBuffersLength) {
    TempFolder folder;
    const std::string contents = "0123456789abcdefghijKLMNO";
    {
        const auto writer = ZUVZipFile::initNewZipFileAtPath(folder.file("a.zip"));
        ASSERT_TRUE(writer->addData(contents, "a.log", zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("first", "twice.log", zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("second", "twice.log", zip_fileinfo{}));
    }
    const auto zip = ZUVZipFile::initExistingZipFileAtPath(folder.file("a.zip"));
    ASSERT_TRUE(zip->openFileWithFilename("a.log"));
    std::string buffer(10, '\0');
    std::vector<std::string> pieces;
    while (zip->readFileData(buffer)) pieces.push_back(buffer);
    EXPECT_EQ(pieces, (std::vector<std::string>{"0123456789", "abcdefghij", "KLMNO"}));
    EXPECT_EQ(buffer, "KLMNO");
    zip->closeFile();
    // of two entries with one name the first is found
    EXPECT_EQ(entryContents(*zip, "twice.log"), "first");
    // a whole-entry read past its limit answers none
    ASSERT_TRUE(zip->openFileWithFilename("a.log"));
    EXPECT_FALSE(zip->readFile(24));
    zip->closeFile();
    ASSERT_TRUE(zip->openFileWithFilename("a.log"));
    EXPECT_EQ(zip->readFile(25), contents);
}

TEST(ZipFile, LeavesOutOverlongAndUndecodableNames) {
    TempFolder folder;
    const std::string longName = std::string(1100, 'n') + ".log";
    {
        const auto writer = ZUVZipFile::initNewZipFileAtPath(folder.file("names.zip"));
        ASSERT_TRUE(writer->addData("x", longName, zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("x", "bad\xFF\xFE.log", zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("x", "caf\xC3\xA9.log", zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("x", std::string(1023, 'k'), zip_fileinfo{}));
    }
    const auto zip = ZUVZipFile::initExistingZipFileAtPath(folder.file("names.zip"));
    EXPECT_EQ(zip->files(), (std::vector<std::string>{"caf\xC3\xA9.log", std::string(1023, 'k')}));
}

TEST(ZipFile, FolderCopyFiltersByLowerCaseExtensionAndCaseSensitivePrefix) {
    TempFolder folder;
    const std::string logs = folder.file("logs");
    ASSERT_TRUE(zuv::folders::makeFolders(logs + "/sub"));
    for (const char *name : {"system.log", "system.0.log.gz", "system.LOG", "system.log.bz2", "kernel.log",
                             "System.log", ".system.log", "sub/system.1.log", "system"})
        ASSERT_TRUE(writeFile(logs + "/" + name, name));
    for (const bool recursive : {false, true}) {
        const std::string archive = folder.file(recursive ? "deep.zip" : "flat.zip");
        {
            const auto writer = ZUVZipFile::initNewZipFileAtPath(archive);
            ASSERT_TRUE(writer->addContentsOfDirectoryAtPath(logs, recursive, "base",
                                                             std::vector<std::string>{"log", "gz"},
                                                             std::string("system")));
        }
        auto files = ZUVZipFile::initExistingZipFileAtPath(archive)->files();
        std::sort(files.begin(), files.end());
        std::vector<std::string> expected{"base/system.0.log.gz", "base/system.LOG", "base/system.log"};
        if (recursive) expected.push_back("base/sub/system.1.log");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
    }
}

TEST(ZipFile, FilesCreatedBeforeTheCutOffAreLeftOutAndDeleted) {
    TempFolder folder;
    const std::string logs = folder.file("logs");
    ASSERT_TRUE(zuv::folders::makeFolders(logs));
    const ZUVAbsoluteTime cutOff = 800000000; // 2026-05-09
    ASSERT_TRUE(writeFile(logs + "/old.log", "old"));
    ASSERT_TRUE(writeFile(logs + "/kept.log", "kept"));
    ASSERT_TRUE(writeFile(logs + "/atcutoff.log", "at"));
    setModificationTime(logs + "/old.log", cutOff - 1);
    setModificationTime(logs + "/kept.log", cutOff + 5);
    setModificationTime(logs + "/atcutoff.log", cutOff);
    EXPECT_EQ(ZUVZipFile::dateAttributeForFile(logs + "/old.log", ZUVZipFile::DateKey::Creation), cutOff - 1);
    EXPECT_FALSE(ZUVZipFile::dateAttributeForFile(logs + "/none.log", ZUVZipFile::DateKey::Creation));
    // the messages go to the system log's outputs
    const int logFile = ::open(folder.file("messages").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(logFile, 0);
    ASSERT_TRUE(zuv::systemlog::addOutput(logFile, false));
    {
        const auto writer = ZUVZipFile::initNewZipFileAtPath(folder.file("a.zip"));
        ASSERT_TRUE(writer->addContentsOfDirectoryAtPath(logs, false, "", std::nullopt,
                                                         std::nullopt, cutOff, true));
        // without the delete flag an old file stays on disk
        ASSERT_TRUE(writer->addContentsOfDirectoryAtPath(logs, false, "again", std::nullopt,
                                                         std::nullopt, cutOff + 10, false));
    }
    zuv::systemlog::removeOutput(logFile);
    ::close(logFile);
    const std::string messages = zuv::test::readFile(folder.file("messages"));
    EXPECT_NE(messages.find("Deleted " + logs + "/old.log because creation date at "), std::string::npos) << messages;
    EXPECT_NE(messages.find("Excluding " + logs + "/kept.log from ZUV profile because creation date at "),
              std::string::npos)
        << messages;
    EXPECT_FALSE(std::filesystem::exists(logs + "/old.log"));
    EXPECT_TRUE(std::filesystem::exists(logs + "/kept.log"));
    auto files = ZUVZipFile::initExistingZipFileAtPath(folder.file("a.zip"))->files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"atcutoff.log", "kept.log"}));
}

TEST(ZipFile, WrittenArchivesPassInfoZipAndInfoZipArchivesReadBack) {
    TempFolder folder;
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 3);
    ASSERT_TRUE(writeFile(folder.file("big.log"), big));
    ASSERT_TRUE(writeFile(folder.file("empty.log"), ""));
    setModificationTime(folder.file("big.log"), 700000000);
    const std::string target = folder.file("out.zip");
    {
        const auto writer = ZUVZipFile::initNewZipFileAtPath(target);
        ASSERT_TRUE(writer->isOpen());
        ASSERT_TRUE(writer->addContentsOfFileAtPath(folder.file("big.log"), "logs/big.log"));
        ASSERT_TRUE(writer->addContentsOfFileAtPath(folder.file("empty.log"), "empty.log"));
        EXPECT_FALSE(writer->addContentsOfFileAtPath(folder.file("missing.log"), "missing.log"));
        zip_fileinfo info{};
        ZUVZipFile::fileInfoForDate(info, 700000000);
        ASSERT_TRUE(writer->addData("hello", "hello.txt", info));
        // the target appears only when the archive is complete
        EXPECT_FALSE(std::filesystem::exists(target));
        writer->close();
        writer->close();
        EXPECT_FALSE(writer->isOpen());
        EXPECT_FALSE(writer->addData("late", "late.txt", zip_fileinfo{}));
    }
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3); // no temporary left
    ASSERT_TRUE(run(folder.path(), "unzip -tq out.zip"));
    EXPECT_EQ(run(folder.path(), "unzip -zq out.zip"), "ZUV\n");
    const auto verbose = run(folder.path(), "unzip -Z -v out.zip");
    ASSERT_TRUE(verbose);
    size_t deflated = 0;
    for (size_t at = 0; (at = verbose->find("compression method:", at)) != std::string::npos; ++at) {
        const size_t end = verbose->find('\n', at);
        EXPECT_NE(verbose->substr(at, end - at).find("deflated"), std::string::npos)
            << verbose->substr(at, end - at);
        ++deflated;
    }
    EXPECT_EQ(deflated, 3u);
    const auto zip = ZUVZipFile::initExistingZipFileAtPath(target);
    EXPECT_EQ(entryContents(*zip, "logs/big.log"), big);
    EXPECT_EQ(entryContents(*zip, "empty.log"), "");
    EXPECT_EQ(zip->modifiedDateForFilename("logs/big.log"), 700000000);
    EXPECT_EQ(zip->modifiedDateForFilename("hello.txt"), 700000000);

    // an archive Info-ZIP wrote reads back byte for byte
    ASSERT_TRUE(run(folder.path(), "zip -q infozip.zip big.log empty.log"));
    const auto theirs = ZUVZipFile::initExistingZipFileAtPath(folder.file("infozip.zip"));
    EXPECT_EQ(theirs->files(), (std::vector<std::string>{"big.log", "empty.log"}));
    EXPECT_EQ(entryContents(*theirs, "big.log"), big);
    EXPECT_EQ(entryContents(*theirs, "empty.log"), "");
}

TEST(ZipFile, ReadsArchivesHeldInMemory) {
    TempFolder folder;
    {
        const auto writer = ZUVZipFile::initNewZipFileAtPath(folder.file("a.zip"));
        ASSERT_TRUE(writer->addData("in memory", "m.txt", zip_fileinfo{}));
    }
    const std::string bytes = zuv::test::readFile(folder.file("a.zip"));
    const auto zip = ZUVZipFile::initExistingZipFileWithBytes(bytes);
    EXPECT_EQ(entryContents(*zip, "m.txt"), "in memory");
    EXPECT_TRUE(ZUVZipFile::initExistingZipFileWithBytes(bytes.substr(0, bytes.size() - 30))->files().empty());
}

} // namespace
