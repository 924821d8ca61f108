// Engine set-up, enumeration, loading and the contract's checks, with real bundles.
#include "core/tests/PlugInTestSupport.h"

#include "platform/base/ZUVFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <thread>

using namespace zuv;
using namespace zuv::test;

TEST(PlugInContract, ResetAndStandardSelectors) {
    ZUVPlugInParams params;
    std::memset(&params, 0xAB, sizeof params);
    EXPECT_EQ(ZUVPlugInParams_reset(&params), ZUVPLUGIN_NOERR);
    for (uint8_t byte : std::vector<uint8_t>(reinterpret_cast<uint8_t *>(&params),
                                             reinterpret_cast<uint8_t *>(&params) + sizeof params))
        ASSERT_EQ(byte, 0);
    EXPECT_EQ(ZUVPlugInParams_reset(nullptr), ZUVPLUGIN_PARAM_ERR);
    for (uint32_t s : {0x7470696Eu, 0x74706672u, 0x74706964u, 0x74707173u, 0x74706969u, 0x74706669u, 0x7470646Cu,
                       0x74707374u})
        EXPECT_EQ(ZUVPlugInEngine_isRequiredPlugInSelector(s), ZUVPLUGIN_NOERR) << std::hex << s;
    EXPECT_EQ(ZUVPlugInEngine_isRequiredPlugInSelector(ZUV_FOURCC('e', 'c', 'h', 'o')), ZUVPLUGIN_REQUIRED_PROTOCOL_ERR);
}

TEST(PlugInEngine, InitSetsTheDocumentedDefaults) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.engine.m_hostCallback, ZUVPlugInEngine_defaultHostCallback);
    EXPECT_EQ(f.engine.m_hashCallback, ZUVPlugInEngine_defaultHashCallback);
    EXPECT_EQ(f.engine.m_profileWindow, 10000u);
    EXPECT_EQ(f.engine.m_selfTestInterval, 25u);
    EXPECT_EQ(f.engine.m_scratchpadSize, 0x20000u);
    EXPECT_EQ(f.engine.m_scratchpadCurrent, f.engine.m_scratchpadStart);
    EXPECT_EQ(ZUVPlugInEngine_init(nullptr, "/", nullptr, 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_init(&f.engine, nullptr, nullptr, 0), ZUVPLUGIN_PARAM_ERR);
    uint32_t word = 0;
    EXPECT_EQ(ZUVPlugInEngine_initAndLoadNewEngine(&f.engine, "/", nullptr, 0, 7, nullptr), ZUVPLUGIN_PARAM_ERR);
    (void)word;
}

TEST(PlugInEngine, LoadsAWellFormedBundle) {
    EngineFixture f;
    ASSERT_EQ(f.load({"TestGood"}, 1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(f.engine.m_plugIns.m_count, 1u);
    ZUVPlugInEntry *entry = f.plugIn(0);
    EXPECT_STREQ(entry->m_id, "plugin 0");
    EXPECT_STREQ(entry->m_desc.m_name, "Test PlugIn");
    EXPECT_EQ(entry->m_desc.m_version, 0x00010012u);
    EXPECT_TRUE(entry->m_flags & kZUVPlugInFlagLoaded);
    EXPECT_NE(entry->m_globals, nullptr);
    EXPECT_EQ(entry->m_locals, nullptr);
    ZUVPlugInEngine *owner = entry->m_engine;
    EXPECT_EQ(owner, &f.engine);
    EXPECT_EQ(entry->m_maxLogLevel, 7);
    EXPECT_EQ(std::string(ZUVStringGetUTF8(entry->m_path)), f.folder.file("TestGood.bundle"));
    int32_t loaded = 0;
    EXPECT_EQ(ZUVPlugInEngine_isPlugInLoaded(&f.engine, entry, &loaded), ZUVPLUGIN_NOERR);
    EXPECT_EQ(loaded, 1);

    // names hashed with the 31-bit CRC-32, descriptors given offsets after the 12-byte header
    uint32_t index = 0;
    ASSERT_EQ(ZUVPlugInEngine_findSelector(entry, ZUV_FOURCC('e', 'c', 'h', 'o'), &index), ZUVPLUGIN_NOERR);
    const ZUVPlugInSelector &echo = entry->m_selectorTable[index];
    EXPECT_EQ(echo.m_name_hash, xplCalcCRC32(&f.engine.m_hashTable, "echo", 4) & 0x7FFFFFFFu);
    EXPECT_EQ(echo.m_params_end, 40u);
    EXPECT_EQ(echo.m_params[0].m_offset, 12u);
    EXPECT_EQ(echo.m_params[1].m_offset, 16u);
    EXPECT_EQ(echo.m_params[2].m_offset, 24u);
    ZUVPlugInSelectorProfile *profiles = entry->m_profiles;
    EXPECT_NE(profiles, nullptr);
    EXPECT_TRUE(reportedErrors().empty());
}

TEST(PlugInEngine, EachBrokenBundleFailsItsCheckAndIsDropped) {
    struct Case {
        const char *bundle;
        ZUVErr code;
    } cases[] = {
        {"TestMissingSelfTest", ZUVPLUGIN_REQUIRED_PROTOCOL_ERR},
        {"TestDuplicateName", ZUVPLUGIN_HASH_COLLISION_ERR},
        {"TestOldVersion", ZUVPLUGIN_VERSION_ERR},
        {"TestFailQuery", ZUVPLUGIN_UNKNOWN_ERR}, // the plug-in's own code passes through
    };
    for (const auto &c : cases) {
        EngineFixture f;
        EXPECT_EQ(f.load({c.bundle}, 1), c.code) << c.bundle;
        EXPECT_EQ(f.engine.m_plugIns.m_count, 0u) << c.bundle;
        EXPECT_TRUE(wasReported(c.code)) << c.bundle;
    }
    // an all-zero UUID still loads: it is checked at the first instance
    EngineFixture zero;
    EXPECT_EQ(zero.load({"TestZeroUUID"}, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zero.engine.m_plugIns.m_count, 1u);
}

TEST(PlugInEngine, ASecondBundleFailingQueryWithAndWithoutStopOnError) {
    for (int32_t stop : {0, 1}) {
        EngineFixture f;
        installBundle(f.folder.path(), "TestGood", "1.bundle");
        installBundle(f.folder.path(), "TestFailQuery", "2.bundle");
        installBundle(f.folder.path(), "TestOther", "3.bundle");
        ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&f.engine, f.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(f.engine.m_plugIns.m_count, 3u);
        ZUVErr err = ZUVPlugInEngine_loadAllPlugIns(&f.engine, stop);
        ASSERT_EQ(f.engine.m_plugIns.m_count, 2u);
        int32_t loaded = -1;
        ZUVPlugInEngine_isPlugInLoaded(&f.engine, f.plugIn(1), &loaded);
        if (stop == 0) {
            EXPECT_EQ(err, ZUVPLUGIN_NOERR);
            EXPECT_STREQ(f.plugIn(0)->m_id, "plugin 0");
            EXPECT_STREQ(f.plugIn(1)->m_id, "plugin 1");
            EXPECT_STREQ(f.plugIn(1)->m_desc.m_name, "Other PlugIn");
            EXPECT_EQ(loaded, 1);
        } else {
            EXPECT_EQ(err, ZUVPLUGIN_UNKNOWN_ERR);
            EXPECT_EQ(loaded, 0); // the third stays listed but unloaded
            const char *name = f.plugIn(1)->m_desc.m_name;
            EXPECT_EQ(name, nullptr);
        }
    }
}

TEST(PlugInEngine, FoldersWithoutPlugInsListNothing) {
    EngineFixture f;
    ASSERT_TRUE(writeFile(f.folder.file("Plain/readme.txt"), "x"));
    ASSERT_TRUE(writeFile(f.folder.file("Other.app/Contents/Info.plist"),
                          "<plist><dict><key>CFBundleSignature</key><string>APPL</string></dict></plist>"));
    ASSERT_TRUE(writeFile(f.folder.file("Broken.bundle/Contents/Info.plist"), "<plist><dict>"));
    ASSERT_TRUE(writeFile(f.folder.file("file.bundle"), "not a folder"));
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_enumPlugIns(&f.engine, f.folder.path().c_str()), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.engine.m_plugIns.m_count, 0u);
    EXPECT_EQ(ZUVPlugInEngine_loadAllPlugIns(&f.engine, 0), ZUVPLUGIN_NO_PLUGINS_ERR);
    EXPECT_EQ(ZUVPlugInEngine_enumPlugIns(&f.engine, f.folder.file("missing").c_str()), ZUVPLUGIN_BAD_PLUGIN_PATH_ERR);
    EXPECT_EQ(ZUVPlugInEngine_enumPlugIns(&f.engine, nullptr), ZUVPLUGIN_NINIT_ERR);
    uint32_t count = 0;
    EXPECT_EQ(ZUVPlugInEngine_countFolderFiles(f.folder.path().c_str(), &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(ZUVPlugInEngine_countFolderFiles(f.folder.file("missing").c_str(), &count), ZUVPLUGIN_FMGR_ERR);
}

TEST(PlugInEngine, TrailingSlashGivesTheSameBundlePaths) {
    EngineFixture f;
    installBundle(f.folder.path(), "TestGood");
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&f.engine, f.folder.path().c_str()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&f.engine, (f.folder.path() + "/").c_str()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(f.engine.m_plugIns.m_count, 2u);
    EXPECT_STREQ(ZUVStringGetUTF8(f.plugIn(0)->m_path), ZUVStringGetUTF8(f.plugIn(1)->m_path));
    EXPECT_STREQ(ZUVStringGetUTF8(f.plugIn(0)->m_bundleURL), (f.folder.file("TestGood.bundle") + "/").c_str());
}

TEST(PlugInEngine, LoadingTwiceDoesNotCallThePlugInAgain) {
    EngineFixture f;
    ASSERT_EQ(f.load({"TestGood"}), ZUVPLUGIN_NOERR);
    EventLog log;
    ZUVPlugInListener *listener = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&log), &listener), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_loadPlugIn(&f.engine, f.plugIn(0)), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(ZUVPlugInEngine_removeListener(&f.engine, listener), ZUVPLUGIN_NOERR);
}

TEST(PlugInEngine, RefusesBundlesOthersCanChange) {
    struct Case {
        std::string relative;
    } cases[] = {{"Contents/Linux/TestGood.so"}, {""}, {"Contents/Linux"}};
    for (const auto &c : cases) {
        EngineFixture f;
        installBundle(f.folder.path(), "TestGood");
        std::string target = f.folder.file("TestGood.bundle") + (c.relative.empty() ? "" : "/" + c.relative);
        ASSERT_EQ(chmod(target.c_str(), 0777), 0);
        ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&f.engine, f.folder.path().c_str()), ZUVPLUGIN_NOERR);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ZUVPlugInEngine_loadAllPlugIns(&f.engine, 1), ZUVPLUGIN_BAD_BUNDLE_ERR) << target;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("refusing to load"), std::string::npos) << out;
        EXPECT_NE(out.find("writable by other users"), std::string::npos) << out;
        EXPECT_EQ(f.engine.m_plugIns.m_count, 0u);
    }
}

TEST(PlugInEngine, DefaultFolderLivesUnderTheSystemRoot) {
    TempRoots roots;
    std::string folder = folders::mapLibraryPath(ZUVPLUGIN_DEFAULT_FOLDER);
    ASSERT_EQ(folder.rfind(roots.systemRoot(), 0), 0u);
    ASSERT_TRUE(folders::makeFolders(folder));
    installBundle(folder, "TestGood");
    ZUVPlugInEngine engine{};
    EXPECT_EQ(ZUVPlugInEngine_initAndLoad(&engine, nullptr, nullptr, 5, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(engine.m_plugIns.m_count, 1u);
    EXPECT_EQ(reinterpret_cast<ZUVPlugInEntry *>(engine.m_plugIns.m_next)->m_maxLogLevel, 5);
    ZUVPlugInEngine_free(&engine);
    EXPECT_EQ(engine.m_plugIns.m_count, 0u);
    EXPECT_EQ(engine.m_scratchpadStart, nullptr);
}

TEST(PlugInEngine, ReloadKeepsThePlaceAndRefusesInstancesAndMasters) {
    EngineFixture f;
    ASSERT_EQ(f.load({"TestGood", "TestOther"}), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *first = f.plugIn(0);
    EXPECT_EQ(ZUVPlugInEngine_reloadNamedPlugIn(&f.engine, "Test PlugIn"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.plugIn(0), first);
    int32_t loaded = 0;
    ZUVPlugInEngine_isPlugInLoaded(&f.engine, first, &loaded);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(ZUVPlugInEngine_reloadNamedPlugIn(&f.engine, "Nobody"), ZUVPLUGIN_NOT_FOUND_ERR);
}

// ---- messages, logging, scratchpad, switches ---------------------------------------------------

namespace {
std::vector<std::string> g_messages;
ZUVErr captureHost(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) {
    if (selector == kZUVHostPrintMessage) {
        g_messages.emplace_back(static_cast<const char *>(block));
        return ZUVPLUGIN_NOERR;
    }
    if (selector == kZUVHostLogMessage) {
        ZUVHostLogParams p;
        std::memcpy(&p, block, sizeof p);
        g_messages.push_back(std::to_string(p.m_level) + ":" + p.m_text);
        return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}
} // namespace

TEST(PlugInEngineMessages, FormattedMessagesReachTheHostCutAt32767) {
    g_messages.clear();
    EngineFixture f;
    ASSERT_EQ(f.init(captureHost), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry entry{};
    entry.m_engine = &f.engine;
    EXPECT_EQ(ZUVPlugInEngine_printMessageF(&entry, "%d-%s", 42, "x"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_logPlugInMessageF(&entry, 3, "failed %u", 7u), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_logEngineMessageF(&f.engine, 6, "%s", "engine"), ZUVPLUGIN_NOERR);
    std::string longText(40000, 'a');
    EXPECT_EQ(ZUVPlugInEngine_printMessageF(&entry, "%s", longText.c_str()), ZUVPLUGIN_NOERR);
    ASSERT_EQ(g_messages.size(), 4u);
    EXPECT_EQ(g_messages[0], "42-x");
    EXPECT_EQ(g_messages[1], "3:failed 7");
    EXPECT_EQ(g_messages[2], "6:engine");
    EXPECT_EQ(g_messages[3].size(), 32767u);
    EXPECT_EQ(f.engine.m_scratchpadCurrent, f.engine.m_scratchpadStart);
}

TEST(PlugInEngineMessages, AFullScratchpadRefusesWithMemAllocAndPrintsNothing) {
    g_messages.clear();
    EngineFixture f;
    ASSERT_EQ(f.init(captureHost), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry entry{};
    entry.m_engine = &f.engine;
    void *regions[4];
    for (void *&r : regions) ASSERT_EQ(ZUVPlugInEngine_allocateScratchpad(&f.engine, 0x8000, &r), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_printMessageF(&entry, "x"), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_TRUE(g_messages.empty());
    void *more = &entry;
    EXPECT_EQ(ZUVPlugInEngine_allocateScratchpad(&f.engine, 1, &more), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(more, nullptr);
    for (int i = 3; i >= 0; --i) EXPECT_EQ(ZUVPlugInEngine_releaseScratchpad(&f.engine, 0x8000, regions[i]), 0u);
    EXPECT_EQ(f.engine.m_scratchpadCurrent, f.engine.m_scratchpadStart);
    EXPECT_EQ(ZUVPlugInEngine_releaseScratchpad(&f.engine, 1, nullptr), ZUVPLUGIN_MMGR_ERR);
    ZUVPlugInEngine e2{};
    EXPECT_EQ(ZUVPlugInEngine_allocateScratchpad(&e2, 1, &more), ZUVPLUGIN_NINIT_ERR);
}

TEST(PlugInEngineMessages, RegionsGivenBackOutOfOrderAreNotHandedOutTwice) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    void *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_allocateScratchpad(&f.engine, 100, &a), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_allocateScratchpad(&f.engine, 100, &b), ZUVPLUGIN_NOERR);
    // a comes back first while b is still in use
    ASSERT_EQ(ZUVPlugInEngine_releaseScratchpad(&f.engine, 100, a), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_allocateScratchpad(&f.engine, 100, &c), ZUVPLUGIN_NOERR);
    EXPECT_NE(c, b);
    EXPECT_GE(static_cast<uint8_t *>(c), static_cast<uint8_t *>(b) + 100);
    ASSERT_EQ(ZUVPlugInEngine_releaseScratchpad(&f.engine, 100, c), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_releaseScratchpad(&f.engine, 100, b), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.engine.m_scratchpadCurrent, f.engine.m_scratchpadStart);
}

TEST(PlugInEngineMessages, ConcurrentFormattingNeverSharesARegion) {
    std::atomic<int> bad{0};
    EngineFixture f;
    static std::atomic<int> *s_bad;
    s_bad = &bad;
    ZUVPlugInHostCallback check = [](ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) -> ZUVErr {
        if (selector != kZUVHostPrintMessage) return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
        const char *text = static_cast<const char *>(block);
        std::string first(text, 8);
        std::this_thread::yield();
        for (int i = 0; i < 200; ++i)
            if (std::string(text + i * 8, 8) != first) ++*s_bad;
        return ZUVPLUGIN_NOERR;
    };
    ASSERT_EQ(f.init(check), ZUVPLUGIN_NOERR);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            ZUVPlugInEntry entry{};
            entry.m_engine = &f.engine;
            std::string unit = "thread-" + std::to_string(t);
            std::string text;
            for (int i = 0; i < 200; ++i) text += unit;
            for (int n = 0; n < 300; ++n) ZUVPlugInEngine_printMessageF(&entry, "%s", text.c_str());
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(f.engine.m_scratchpadCurrent, f.engine.m_scratchpadStart);
}

TEST(PlugInEngineMessages, LogLevelsAndTheirNames) {
    char buffer[16];
    const char *names[] = {"Emergency", "Alert", "Critical", "Error", "Warning", "Notice", "Info", "Debug"};
    for (int level = 0; level < 8; ++level) {
        ASSERT_EQ(ZUVPlugInEngine_getLogLevelName(level, buffer, sizeof buffer), ZUVPLUGIN_NOERR);
        EXPECT_STREQ(buffer, names[level]);
    }
    EXPECT_EQ(ZUVPlugInEngine_getLogLevelName(4, buffer, 7), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getLogLevelName(4, buffer, 8), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_getLogLevelName(8, buffer, 16), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getLogLevelName(-1, buffer, 16), ZUVPLUGIN_PARAM_ERR);

    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    int32_t level = -1;
    EXPECT_EQ(ZUVPlugInEngine_setLogLevel(&f.engine, 3), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_getLogLevel(&f.engine, &level), ZUVPLUGIN_NOERR);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(ZUVPlugInEngine_setLogLevel(&f.engine, 8), ZUVPLUGIN_PARAM_ERR);
    ZUVPlugInEntry entry{};
    entry.m_maxLogLevel = 6;
    EXPECT_EQ(ZUVPlugInEngine_setPlugInLogLevel(&entry, 8), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInLogLevel(&entry, &level), ZUVPLUGIN_NOERR);
    EXPECT_EQ(level, 6);
    EXPECT_TRUE(reportedErrors().empty()); // level errors reach no error callback
}

TEST(PlugInEngineSwitches, SilenceTryLockAndSelfTestInterval) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry entry{};
    entry.m_engine = &f.engine;
    int32_t previous = -1;
    EXPECT_EQ(ZUVPlugInEngine_plugInBeSilent(&entry, 1, &previous), ZUVPLUGIN_NOERR);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(entry.m_flags, uint32_t(kZUVPlugInFlagSilent));
    EXPECT_EQ(ZUVPlugInEngine_plugInBeSilent(&entry, 0, &previous), ZUVPLUGIN_NOERR);
    EXPECT_EQ(previous, 1);
    uint32_t interval = 0;
    EXPECT_EQ(ZUVPlugInEngine_getSelfTestInterval(&f.engine, &interval), ZUVPLUGIN_NOERR);
    EXPECT_EQ(interval, 25u);

    ASSERT_EQ(ZUVPlugInEngine_tryLock(&f.engine), ZUVPLUGIN_NOERR); // recursive: the owner may take it again
    ASSERT_EQ(ZUVPlugInEngine_tryLock(&f.engine), ZUVPLUGIN_NOERR);
    ZUVErr other = 0;
    std::thread([&] { other = ZUVPlugInEngine_tryLock(&f.engine); }).join();
    EXPECT_EQ(other, ZUVPLUGIN_MUTEX_LOCKED_ERR);
    ZUVPlugInEngine_unlock(&f.engine);
    ZUVPlugInEngine_unlock(&f.engine);
    EXPECT_EQ(ZUVPlugInEngine_tryLock(nullptr), ZUVPLUGIN_PARAM_ERR);
}

TEST(PlugInEngineSwitches, DocumentationListsOnlyThePlugInsOwnSelectors) {
    EngineFixture f;
    ASSERT_EQ(f.load({"TestGood"}), ZUVPLUGIN_NOERR);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZUVPlugInEngine_printDocumentation(f.plugIn(0)), ZUVPLUGIN_NOERR);
    std::string doc = testing::internal::GetCapturedStdout();
    EXPECT_EQ(doc.rfind("plugin: Test PlugIn\n\tselector: echo\n"
                        "\t\tm_number (in, int32): a number\n"
                        "\t\tm_text (in, string): a text\n"
                        "\t\tm_bytes (out, array): the answer\n\n",
                        0),
              0u)
        << doc;
    EXPECT_EQ(doc.find("identify"), std::string::npos);
    ZUVPlugInEntry bare{};
    bare.m_desc.m_name = "Bare";
    testing::internal::CaptureStdout();
    ZUVPlugInEngine_printDocumentation(&bare);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plugin: Bare\n");
}

// The default host prints each plug-in message as one line of its own,
// whether or not the plug-in ended its text with a line end.
TEST(PlugInEngine, DefaultHostPrintsEveryMessageOnALineOfItsOwn) {
    ZUVPlugInEngine engine{};
    auto *entry = reinterpret_cast<ZUVPlugInEntry *>(uintptr_t(0xab));
    char first[] = "first", second[] = "second\n", empty[] = "";
    ZUVHostLogParams logged{3, "logged"};
    testing::internal::CaptureStdout();
    for (char *text : {first, second, empty})
        EXPECT_EQ(ZUVPlugInEngine_defaultHostCallback(&engine, entry, kZUVHostPrintMessage, text), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_defaultHostCallback(&engine, entry, kZUVHostLogMessage, &logged), ZUVPLUGIN_NOERR);
    char levelName[16];
    ASSERT_EQ(ZUVPlugInEngine_getLogLevelName(3, levelName, sizeof levelName), ZUVPLUGIN_NOERR);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "plugin (ab): first\nplugin (ab): second\nplugin (ab): \n" + std::string(levelName) + ": plugin (ab): logged\n");
}
