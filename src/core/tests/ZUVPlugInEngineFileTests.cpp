// File access for plug-ins: the wrappers, their argument checks, the host's
// part in every call, and whole-file reads into managed memory.
#include "core/tests/PlugInServicesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zuv::test;

TEST(PlugInFiles, MissingArgumentsNeverReachTheHost) {
    ServicesFixture f;
    const std::string path = f.folder.file("data.bin");
    ASSERT_TRUE(writeFile(path, "0123456789"));
    void *file = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_fopen(f.instance, path.c_str(), "r", &file), ZUVPLUGIN_NOERR);
    char buffer[16];
    uint32_t items = 99;
    hostRecord().selectors.clear();
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_fread(f.instance, buffer, 1, 0, file, &items), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_fread(f.instance, buffer, 0, 4, file, &items), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_fwrite(f.instance, nullptr, 1, 4, file, &items), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_fopen(f.instance, path.c_str(), nullptr, &file), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_ftell(f.instance, file, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_rename(f.instance, path.c_str(), nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_readFile(f.instance, nullptr, 1, &file, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_TRUE(hostRecord().selectors.empty());
    EXPECT_EQ(items, 99u);
    EXPECT_EQ(reportedErrors().size(), 7u);
    // the handle of a read is the host's to check: a missing one is a failing host call
    EXPECT_EQ(ZUVPlugInEngine_fread(f.instance, buffer, 1, 4, nullptr, &items), ZUVPLUGIN_FMGR_ERR);
    EXPECT_EQ(hostRecord().count(kZUVHostFileRead), 1u);
    EXPECT_EQ(ZUVPlugInEngine_fclose(f.instance, file, nullptr), ZUVPLUGIN_NOERR);
}

TEST(PlugInFiles, TheCLibraryCallsAnswerThroughTheHost) {
    ServicesFixture f;
    ZUVPlugInEntry *e = f.instance;
    const std::string path = f.folder.file("notes.txt"), moved = f.folder.file("moved.txt");
    int32_t flag = -1, result = -1;
    EXPECT_EQ(ZUVPlugInEngine_fexists(e, path.c_str(), &flag), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flag, 0);

    void *file = nullptr;
    uint32_t items = 0;
    ASSERT_EQ(ZUVPlugInEngine_fopen(e, path.c_str(), "w+", &file), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_fwrite(e, "abcdefgh", 2, 4, file, &items), ZUVPLUGIN_NOERR);
    EXPECT_EQ(items, 4u);
    int64_t position = -1;
    ASSERT_EQ(ZUVPlugInEngine_ftell(e, file, &position), ZUVPLUGIN_NOERR);
    EXPECT_EQ(position, 8);
    ASSERT_EQ(ZUVPlugInEngine_fseek(e, file, 2, SEEK_SET, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, 0);
    char buffer[8] = {};
    ASSERT_EQ(ZUVPlugInEngine_fread(e, buffer, 3, 2, file, &items), ZUVPLUGIN_NOERR);
    EXPECT_EQ(items, 2u);
    EXPECT_EQ(std::string(buffer), "cdefgh");
    int32_t character = 0;
    ASSERT_EQ(ZUVPlugInEngine_getc(e, file, &character), ZUVPLUGIN_NOERR);
    EXPECT_EQ(character, EOF) << "getc at the end is no error";
    ASSERT_EQ(ZUVPlugInEngine_feof(e, file, &flag), ZUVPLUGIN_NOERR);
    EXPECT_NE(flag, 0);
    ASSERT_EQ(ZUVPlugInEngine_ungetc(e, 'z', file, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, 'z');
    ASSERT_EQ(ZUVPlugInEngine_getc(e, file, &character), ZUVPLUGIN_NOERR);
    EXPECT_EQ(character, 'z');
    ASSERT_EQ(ZUVPlugInEngine_fclose(e, file, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, 0);

    EXPECT_EQ(ZUVPlugInEngine_fexists(e, path.c_str(), &flag), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(ZUVPlugInEngine_rename(e, path.c_str(), moved.c_str(), &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(moved), "abcdefgh");
    ASSERT_EQ(ZUVPlugInEngine_remove(e, moved.c_str(), &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(ZUVPlugInEngine_remove(e, moved.c_str(), &result), ZUVPLUGIN_NOERR);
    EXPECT_NE(result, 0) << "a failing C call is a result, not an error";

    ASSERT_EQ(ZUVPlugInEngine_tmpfile(e, &file), ZUVPLUGIN_NOERR);
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(ZUVPlugInEngine_fclose(e, file, nullptr), ZUVPLUGIN_NOERR);
    for (uint32_t s : {kZUVHostFileExists, kZUVHostFileOpen, kZUVHostFileWrite, kZUVHostFileTell, kZUVHostFileSeek,
                       kZUVHostFileRead, kZUVHostGetc, kZUVHostFileEOF, kZUVHostUngetc, kZUVHostFileClose,
                       kZUVHostRename, kZUVHostRemove, kZUVHostTmpFile})
        EXPECT_GE(hostRecord().count(s), 1u);
}

TEST(PlugInFiles, AHostThatRefusesAFileServiceIsAFailure) {
    ServicesFixture f;
    const std::string path = f.folder.file("secret.txt");
    ASSERT_TRUE(writeFile(path, "x"));
    hostRecord().refuse = kZUVHostFileOpen;
    void *file = &f;
    EXPECT_EQ(ZUVPlugInEngine_fopen(f.instance, path.c_str(), "r", &file), ZUVPLUGIN_FMGR_ERR);
    EXPECT_EQ(file, nullptr);
    hostRecord().refuse = kZUVHostFileExists;
    int32_t exists = -1;
    EXPECT_EQ(ZUVPlugInEngine_fexists(f.instance, path.c_str(), &exists), ZUVPLUGIN_FMGR_ERR);
    EXPECT_EQ(exists, 0);
}

TEST(PlugInFiles, WholeFilesLandInManagedBlocks) {
    ServicesFixture f;
    const std::string empty = f.folder.file("empty"), text = f.folder.file("text");
    ASSERT_TRUE(writeFile(empty, ""));
    ASSERT_TRUE(writeFile(text, std::string("line\0one", 8)));
    struct Case {
        const std::string &path;
        int32_t terminate;
        std::string bytes;  // the block's contents
        uint32_t length;
    } cases[] = {
        {empty, 1, std::string(1, '\0'), 0},
        {empty, 0, "", 0},
        {text, 1, std::string("line\0one\0", 9), 8},
        {text, 0, std::string("line\0one", 8), 8},
    };
    for (const Case &c : cases) {
        void *block = nullptr;
        uint32_t length = 99;
        ASSERT_EQ(ZUVPlugInEngine_readFile(f.instance, c.path.c_str(), c.terminate, &block, &length), ZUVPLUGIN_NOERR);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(length, c.length);
        uint64_t used = 0;
        ZUVPlugInEngine_getPlugInInstanceUsedMemory(f.instance, &used);
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_EQ(std::string(static_cast<char *>(block), c.bytes.size()), c.bytes);
        EXPECT_EQ(ZUVPlugInEngine_memFree(f.instance, block), ZUVPLUGIN_NOERR);
    }

    // a missing file takes no block; neither does a folder, which cannot be read
    const size_t allocations = hostRecord().count(kZUVHostMalloc);
    void *block = &f;
    EXPECT_EQ(ZUVPlugInEngine_readFile(f.instance, f.folder.file("missing").c_str(), 1, &block, nullptr),
              ZUVPLUGIN_FMGR_ERR);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(hostRecord().count(kZUVHostMalloc), allocations);
    // (a folder's length is the file system's: too large for a block, or a read that fails)
    EXPECT_TRUE(ZUV_FAILED(ZUVPlugInEngine_readFile(f.instance, f.folder.path().c_str(), 1, &block, nullptr)));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(f.instance->m_memory.m_count, 0u);
    EXPECT_EQ(hostRecord().count(kZUVHostFileOpen), hostRecord().count(kZUVHostFileClose) + 1)
        << "every file opened is closed again";
}

TEST(PlugInFiles, APlugInReadsAFileIntoItsOwnMemory) {
    ServicesFixture f;
    const std::string path = f.folder.file("settings.txt");
    ASSERT_TRUE(writeFile(path, "rate=25\n"));
    void *block = nullptr;
    int32_t length = 0;
    ASSERT_EQ(f.services(kTestServicesReadFile, path.c_str(), &block, &length), ZUVPLUGIN_NOERR);
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(static_cast<char *>(block), "rate=25\n");
    EXPECT_EQ(f.instance->m_memory.m_count, 1u) << "the block belongs to the calling instance";
    EXPECT_EQ(ZUVPlugInEngine_memFree(f.master, block), ZUVPLUGIN_MEM_NOT_MANAGED_ERR);
    ASSERT_EQ(f.services(kTestServicesFree, nullptr, &block, nullptr), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.services(kTestServicesFree, nullptr, &block, nullptr), ZUVPLUGIN_MEM_NOT_MANAGED_ERR)
        << "the plug-in's second free of the block is refused";
    EXPECT_EQ(f.instance->m_memory.m_count, 0u);
}
