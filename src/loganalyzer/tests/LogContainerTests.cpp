/*
 * Runs the folder container and the zip container through the same calls on small fixtures built
 * in a temporary folder. Each test builds its tree or archive, opens it by path, then checks the
 * listing, the streamed contents and the whole contents read at once. Streaming is a sequence of
 * open, repeated reads and close on the container itself, so one file is open at a time. Missing
 * files and missing roots are checked beside the good cases.
 */
#include "loganalyzer/ZUVLogContainer.h"

#include "platform/base/ZUVFolders.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

using zuv::test::TempFolder;
using zuv::test::writeFile;

// A folder gives its entries in no fixed order, so listings are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Streams a file through the container with one reused buffer, as the log document does.
std::string streamed(ZUVLogContainer &container, const std::string &path, size_t bufferBytes) {
    // EXPECT rather than ASSERT, because ASSERT can't return from a function that has a result.
    EXPECT_TRUE(container.openFileWithFilename(path)) << path;
    // The buffer's size sets the piece size. Whole buffers are appended, so a read must shorten
    // the last one: 15 bytes through a buffer of 4 arrive as 4, 4, 4 and 3.
    std::string contents, buffer(bufferBytes, '\0');
    while (container.readFileData(buffer)) contents += buffer;
    container.closeFile();
    return contents;
}

TEST(LogFolderContainer, SkipsHiddenEntriesAndLinksToFilesAndWalksLinkedFoldersOnce) {
    TempFolder folder;
    const std::string root = folder.file("root");
    ASSERT_TRUE(zuv::folders::makeFolders(root + "/.hidden"));
    ASSERT_TRUE(zuv::folders::makeFolders(root + "/sub"));
    ASSERT_TRUE(zuv::folders::makeFolders(folder.file("elsewhere")));
    ASSERT_TRUE(writeFile(root + "/.secret.log", "x"));
    ASSERT_TRUE(writeFile(root + "/.hidden/in.log", "x"));
    ASSERT_TRUE(writeFile(root + "/sub/app.log", "application log"));
    ASSERT_TRUE(writeFile(folder.file("elsewhere/far.log"), "far"));
    ASSERT_EQ(symlink((root + "/sub/app.log").c_str(), (root + "/link.log").c_str()), 0);
    ASSERT_EQ(symlink(folder.file("elsewhere").c_str(), (root + "/linked").c_str()), 0);
    // a cycle: a folder holding a link to its own parent
    ASSERT_EQ(symlink(root.c_str(), (root + "/sub/up").c_str()), 0);
    const auto container = ZUVLogFolderContainer::initWithURL(root);
    // The linked folder's file is listed under the link's path, not under "elsewhere".
    EXPECT_EQ(sorted(container->files()), (std::vector<std::string>{root + "/linked/far.log", root + "/sub/app.log"}));
    EXPECT_EQ(streamed(*container, root + "/sub/app.log", 4), "application log");
    EXPECT_EQ(container->dataForPath(root + "/sub/app.log"), "application log");
    EXPECT_FALSE(container->dataForPath(root + "/none.log"));
    EXPECT_TRUE(container->isOnFileSystem(root + "/sub/app.log"));
    EXPECT_FALSE(container->openFileWithFilename(root + "/none.log"));
    // With no file open, a read answers false and leaves the buffer's size and bytes alone.
    std::string buffer(8, 'b');
    EXPECT_FALSE(container->readFileData(buffer));
    EXPECT_EQ(buffer, std::string(8, 'b'));
    // a root that names a file lists that file; a missing root lists nothing
    EXPECT_EQ(ZUVLogFolderContainer::initWithURL(root + "/sub/app.log")->files(),
              std::vector<std::string>{root + "/sub/app.log"});
    EXPECT_TRUE(ZUVLogFolderContainer::initWithURL(folder.file("missing"))->files().empty());
}

TEST(LogZipContainer, ListsReadsAndStreamsEntries) {
    TempFolder folder;
    {
        // There is no close call; the writer goes away at the end of this block, before the
        // archive is opened for reading.
        const auto writer = ZUVZipFile::initNewZipFileAtPath(folder.file("logs.zip"));
        ASSERT_TRUE(writer->addData("", "Logs/", zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("line one\nline two\n", "Logs/a.log", zip_fileinfo{}));
        ASSERT_TRUE(writer->addData("", "Logs/empty.log", zip_fileinfo{}));
    }
    const auto container = ZUVLogZipContainer::initWithURL(folder.file("logs.zip"));
    EXPECT_EQ(container->files(), (std::vector<std::string>{"Logs/a.log", "Logs/empty.log"}));
    EXPECT_EQ(streamed(*container, "Logs/a.log", 5), "line one\nline two\n");
    EXPECT_EQ(container->dataForPath("Logs/a.log"), "line one\nline two\n");
    // An empty entry gives an empty string, while an absent one gives no value.
    EXPECT_EQ(container->dataForPath("Logs/empty.log"), "");
    ASSERT_TRUE(container->openFileWithFilename("Logs/empty.log"));
    std::string buffer(8, 'b');
    EXPECT_FALSE(container->readFileData(buffer));
    EXPECT_EQ(buffer, std::string(8, 'b'));
    EXPECT_FALSE(container->dataForPath("Logs/none.log"));
    EXPECT_FALSE(container->isOnFileSystem("Logs/a.log"));
    // A leading slash doesn't keep a name from matching its entry.
    EXPECT_TRUE(container->hasFileWithFilename("/Logs/a.log"));

    const auto missing = ZUVLogZipContainer::initWithURL(folder.file("missing.zip"));
    EXPECT_TRUE(missing->files().empty());
    EXPECT_FALSE(missing->openFileWithFilename("Logs/a.log"));
    EXPECT_FALSE(missing->dataForPath("Logs/a.log"));
}

} // namespace
