// Helpers of the plug-in engine tests: copies of the test bundles in a
// temporary folder, an engine over that folder, and recorders for reported
// errors, host messages and listener events.
#pragma once

#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVPlugInModule.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zuv::test {

// Reads a field of a packed record by value (no reference to an unaligned field).
template <typename T> T copyOf(T value) { return value; }

constexpr uint32_t kEcho = ZUV_FOURCC('e', 'c', 'h', 'o');

inline std::string testPlugInsFolder() {
    const char *dir = std::getenv("ZUV_TEST_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/test-plugins";
}

// The folder of the suite's own built bundles.
inline std::string builtPlugInsFolder() {
    const char *dir = std::getenv("ZUV_TEST_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/PlugIns";
}

// Copies the built bundle <name>.bundle (of the test bundles, unless from names
// another folder) into folder as <as>, writable by its owner only.
inline void installBundle(const std::string &folder, const std::string &name, const std::string &as = "",
                          const std::string &from = testPlugInsFolder()) {
    namespace fs = std::filesystem;
    fs::path to = fs::path(folder) / (as.empty() ? name + ".bundle" : as);
    fs::copy(fs::path(from) / (name + ".bundle"), to, fs::copy_options::recursive);
    fs::permissions(to, fs::perms(0755));
    for (const auto &item : fs::recursive_directory_iterator(to))
        fs::permissions(item.path(), item.is_directory() || item.path().extension() == ".so" ? fs::perms(0755)
                                                                                               : fs::perms(0644));
}

// Every error handed to the engine's error callback.
struct ReportedError {
    ZUVPlugInEntry *entry;
    ZUVErr code;
    int32_t function;
};
inline std::vector<ReportedError> &reportedErrors() {
    static std::vector<ReportedError> errors;
    return errors;
}
inline void recordError(ZUVPlugInEngine *, ZUVPlugInEntry *entry, ZUVErr code, int32_t function, const char *, long) {
    reportedErrors().push_back({entry, code, function});
}
inline bool wasReported(ZUVErr code) {
    for (const auto &e : reportedErrors())
        if (e.code == code) return true;
    return false;
}

// Listener events in the order they came: (event, value).
struct EventLog {
    std::vector<std::pair<uint32_t, uintptr_t>> events;
    std::vector<ZUVPlugInEntry *> entries;
    static void listener(ZUVPlugInEngine *, ZUVPlugInEntry *entry, uint32_t event, uintptr_t value, uintptr_t user) {
        auto *log = reinterpret_cast<EventLog *>(user);
        log->events.emplace_back(event, value);
        log->entries.push_back(entry);
    }
    // The selectors called, from the 'pmcs' events.
    std::vector<uint32_t> calls() const {
        std::vector<uint32_t> out;
        for (const auto &[event, value] : events)
            if (event == kZUVPlugInEventCallSelector) out.push_back(uint32_t(value));
        return out;
    }
};

// An engine over a temporary plug-in folder; errors are recorded, not printed.
class EngineFixture {
  public:
    EngineFixture() { reportedErrors().clear(); }
    ~EngineFixture() {
        if (initialized_) ZUVPlugInEngine_free(&engine);
    }
    EngineFixture(const EngineFixture &) = delete;
    EngineFixture &operator=(const EngineFixture &) = delete;

    ZUVErr init(ZUVPlugInHostCallback host = nullptr) {
        ZUVErr err = ZUVPlugInEngine_init(&engine, folder.path().c_str(), host, 7);
        initialized_ = err == ZUVPLUGIN_NOERR;
        if (initialized_) ZUVPlugInEngine_setErrorCallback(&engine, recordError);
        return err;
    }
    // Installs the bundles, initialises, enumerates and loads them all.
    ZUVErr load(const std::vector<std::string> &bundles, int32_t stopOnError = 0) {
        for (const auto &b : bundles) installBundle(folder.path(), b);
        ZUVErr err = init();
        if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_enumPlugIns(&engine, folder.path().c_str());
        if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_loadAllPlugIns(&engine, stopOnError);
        return err;
    }
    // Installs the suite's built bundles, then loads them all (stopping at the first error).
    ZUVErr loadBuilt(const std::vector<std::string> &bundles) {
        for (const auto &b : bundles) installBundle(folder.path(), b, "", builtPlugInsFolder());
        ZUVErr err = init();
        if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_enumPlugIns(&engine, folder.path().c_str());
        if (err == ZUVPLUGIN_NOERR) err = ZUVPlugInEngine_loadAllPlugIns(&engine, 1);
        return err;
    }
    ZUVPlugInEntry *plugIn(uint32_t index) {
        ZUVPlugInEntry *entry = nullptr;
        ZUVPlugInEngine_getIndPlugIn(&engine, index, &entry);
        return entry;
    }

    TempFolder folder;
    ZUVPlugInEngine engine{};

  private:
    bool initialized_ = false;
};

// The parameter block of one selector: the 12-byte header, then the packed parameters.
#pragma pack(push, 1)
template <typename P> struct SelectorBlock {
    uint32_t stamp = 0;
    void *caller = nullptr;
    P p{};
};
#pragma pack(pop)

template <typename P> ZUVErr callSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                          SelectorBlock<P> &block) {
    return ZUVPlugInEngine_callPlugInSelector(engine, entry, selector, reinterpret_cast<ZUVPlugInParams *>(&block));
}

// A test of one plug-in of the suite's built bundles: the engine loads the
// bundles and one instance of the plug-in is made; it is freed at the end.
class BuiltPlugInTest : public ::testing::Test {
  protected:
    void loadInstance(const std::vector<std::string> &bundles, const char *name) {
        ASSERT_EQ(engine.loadBuilt(bundles), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, name, &instance), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        if (instance) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
        }
    }
    template <typename P> ZUVErr call(uint32_t selector, SelectorBlock<P> &block) {
        return callSelector(&engine.engine, instance, selector, block);
    }

    EngineFixture engine;
    ZUVPlugInEntry *instance = nullptr;
};

// What a bundle's description must say of it.
struct ExpectedIdentity {
    const char *name;
    const char *description; // null for none
    uint32_t type, subType, globalsSize, localsSize;
    const char *uuid;
};

// Checks the description 'tpid' answers (after 'tpin', which may fill in the
// UUID) and the parameter sizes of the given selectors.
inline void expectIdentity(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn, const ExpectedIdentity &e,
                           std::initializer_list<std::pair<uint32_t, uint32_t>> selectorSizes) {
    ASSERT_NE(plugIn, nullptr);
    ZUVPlugInParams identify;
    ZUVPlugInParams_reset(&identify);
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(engine, plugIn, kZUVPlugInSelectorIdentify, &identify),
              ZUVPLUGIN_NOERR);
    ZUVPlugInDescription d;
    std::memcpy(&d, identify.m_params, sizeof d);
    EXPECT_STREQ(copyOf(d.m_name), e.name);
    if (e.description) {
        EXPECT_STREQ(copyOf(d.m_description), e.description);
    } else {
        EXPECT_EQ(copyOf(d.m_description), nullptr);
    }
    EXPECT_EQ(copyOf(d.m_version), 0x00010012u);
    EXPECT_EQ(copyOf(d.m_type), e.type);
    EXPECT_EQ(copyOf(d.m_sub_type), e.subType);
    EXPECT_EQ(copyOf(d.m_globals_size), e.globalsSize);
    EXPECT_EQ(copyOf(d.m_locals_size), e.localsSize);
    UUIDBytes uuid;
    std::memcpy(uuid.data(), d.m_uuid, 16);
    EXPECT_EQ(uuid, UUIDBytes(*parseUUID(e.uuid)));
    for (auto [selector, size] : selectorSizes) {
        uint32_t row = 0;
        ASSERT_EQ(ZUVPlugInEngine_findSelector(plugIn, selector, &row), ZUVPLUGIN_NOERR) << selector;
        EXPECT_EQ(copyOf(plugIn->m_selectorTable[row].m_params_size), size) << selector;
    }
}

} // namespace zuv::test
