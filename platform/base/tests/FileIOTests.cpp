// Replacing files: the mode a new file takes from the umask, the mode a
// replaced file keeps, and the files that stay their owner's only.
#include "platform/base/ZUVFileIO.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// The permission bits with setuid, setgid and sticky. A failed stat gives mode_t(-1), which no
// masked mode can equal, so a missing file fails the comparison.
mode_t modeOf(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

// The process's umask while it lives.
class Umask {
  public:
    // umask() sets the new mask and returns the previous one, which the destructor puts back even
    // when an ASSERT leaves the test early.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

} // namespace

TEST(FileIO, ANewFileTakesTheUmaskAReplacedOneKeepsItsModeAndAPrivateOneIsItsOwnersOnly) {
    struct Case {
        mode_t umask;
        std::optional<mode_t> before; // the file's mode when one is there already
        mode_t plain, ownerOnly;
    } cases[] = {
        {022, std::nullopt, 0644, 0600},
        {077, std::nullopt, 0600, 0600},
        {022, 0640, 0640, 0600},
        {077, 0664, 0664, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "umask 0" << std::oct << c.umask << ", before 0" << (c.before ? *c.before : 0));
        // A fresh folder for each case keeps an earlier case's files from counting as already
        // there.
        zuv::test::TempFolder folder;
        const Umask mask(c.umask);
        for (const bool ownerOnly : {false, true}) {
            const std::string file = folder.file(ownerOnly ? "private" : "plain");
            if (c.before) {
                ASSERT_TRUE(zuv::test::writeFile(file, "old"));
                // chmod is not subject to the umask, so the old file has exactly the mode the case
                // asks for.
                ASSERT_EQ(::chmod(file.c_str(), *c.before), 0);
            }
            std::string error;
            ASSERT_TRUE(ownerOnly ? zuv::replacePrivateFileContents(file, "new", &error)
                                  : zuv::replaceFileContents(file, "new", &error))
                << error;
            EXPECT_EQ(zuv::readFileBytes(file), "new");
            EXPECT_EQ(modeOf(file), ownerOnly ? c.ownerOnly : c.plain) << (ownerOnly ? "private" : "plain");
        }
        // no temporary file is left beside them
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
    }
}

TEST(FileIO, AFolderInTheWayIsNotReplacedAndNoTemporaryFileIsLeft) {
    zuv::test::TempFolder folder;
    ASSERT_TRUE(std::filesystem::create_directory(folder.file("taken")));
    std::string error;
    // A file cannot be renamed over a folder, so the call must fail, say why, and clean up what it
    // wrote.
    EXPECT_FALSE(zuv::replaceFileContents(folder.file("taken"), "new", &error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("taken")));
    // The one entry left is the folder itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}
