// Typed variables: creation and lookup, type checks, change events, the
// fixed-capacity stores, release routines, and a plug-in's own variables.
#include "core/tests/PlugInServicesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zuv::test;

namespace {

constexpr uint32_t kChange = kZUVPlugInEventChangeVariable;

// The (event, value) pairs a variable was announced with since the log was last cleared.
std::vector<std::pair<uint32_t, uintptr_t>> eventsOf(const EventLog &log, const ZUVPlugInVariable *variable) {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    for (const auto &e : log.events)
        if (e.second == reinterpret_cast<uintptr_t>(variable)) out.push_back(e);
    return out;
}
std::vector<std::pair<uint32_t, uintptr_t>> changed(const ZUVPlugInVariable *variable, uint32_t event) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(variable);
    return {{kChange, v}, {event, v}};
}

} // namespace

TEST(PlugInVariables, NamesAreUniquePerEntryAndTypesAreChecked) {
    ServicesFixture f;
    ZUVPlugInVariable *a = nullptr, *b = nullptr, *other = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_allocVarInt32(f.instance, 7, "gain", "the gain", &a), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.valuesOf(kZUVPlugInEventAllocVariable), std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(a)});
    EXPECT_EQ(ZUVPlugInEngine_allocVarFloat(f.instance, 8, "gain", "again", &b), ZUVPLUGIN_DUP_VAR_ERR);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(ZUVPlugInEngine_allocVarFloat(f.master, 8, "gain", "on the plug-in", &other), ZUVPLUGIN_NOERR);

    const int32_t zero = 0;
    EXPECT_EQ(ZUVPlugInEngine_allocateVariable(f.instance, ZUV_FOURCC('v', 'i', '1', '6'), 9, "short", "", &zero, &b),
              ZUVPLUGIN_VARTYPE_ERR);
    EXPECT_EQ(f.instance->m_variables.m_count, 1u);
    EXPECT_EQ(ZUVPlugInEngine_allocVarInt32(f.instance, 1, nullptr, "no name", &b), ZUVPLUGIN_PARAM_ERR);

    // the name hash is the engine's hash of the name's bytes
    uint32_t hash = 0;
    ASSERT_EQ(ZUVPlugInEngine_callHashCallback(&f.engine, f.instance, "gain", 4, &hash), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(a->m_nameHash), hash);
    ZUVPlugInVariable *found = nullptr;
    EXPECT_EQ(ZUVPlugInEngine_findVariableByHash(f.instance, hash, &found), ZUVPLUGIN_NOERR);
    EXPECT_EQ(found, a);
    EXPECT_EQ(ZUVPlugInEngine_findVariableByID(f.instance, 7, &found), ZUVPLUGIN_NOERR);
    EXPECT_EQ(found, a);
    EXPECT_EQ(ZUVPlugInEngine_findVariableByID(f.instance, 0, &found), ZUVPLUGIN_PARAM_ERR);
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_findVariableByName(f.instance, "loss", &found), ZUVPLUGIN_VAR_NOT_FOUND_ERR);
    EXPECT_FALSE(wasReported(ZUVPLUGIN_VAR_NOT_FOUND_ERR)) << "a name that is not there is no error";
    EXPECT_EQ(ZUVPlugInEngine_getIndVariable(f.instance, 0, &found), ZUVPLUGIN_NOERR);
    EXPECT_EQ(found, a);
    EXPECT_EQ(ZUVPlugInEngine_getIndVariable(f.instance, 1, &found), ZUVPLUGIN_VAR_NOT_FOUND_ERR);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_VAR_NOT_FOUND_ERR));

    float asFloat = 0;
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_getVarFloat(f.instance, a, &asFloat), ZUVPLUGIN_VARTYPE_ERR);
    int32_t asInt = 0;
    EXPECT_EQ(ZUVPlugInEngine_getVarInt32(f.master, other, &asInt), ZUVPLUGIN_VARTYPE_ERR);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_VARTYPE_ERR));
}

TEST(PlugInVariables, SettersAnnounceChangesAndStayQuietWithoutOne) {
    ServicesFixture f;
    ZUVPlugInVariable *level = nullptr;
    ASSERT_EQ(f.services(kTestServicesPublish, nullptr, reinterpret_cast<void **>(&level), nullptr), ZUVPLUGIN_NOERR);
    ASSERT_NE(level, nullptr);
    ZUVPlugInVariable *byName = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findVariableByName(f.instance, "level", &byName), ZUVPLUGIN_NOERR);
    EXPECT_EQ(byName, level);

    f.log.events.clear();
    EXPECT_EQ(ZUVPlugInEngine_setVarInt32(f.instance, level, 0), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(f.log.events.empty());
    EXPECT_EQ(ZUVPlugInEngine_setVarInt32(f.instance, level, 42), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.log.events, changed(level, kZUVPlugInEventVarInt32));
    EXPECT_EQ(f.log.entries.front(), f.instance);
    // the plug-in reads what the host wrote
    int32_t seen = 0;
    ASSERT_EQ(f.services(kTestServicesReadLevel, nullptr, nullptr, &seen), ZUVPLUGIN_NOERR);
    EXPECT_EQ(seen, 42);

    // one table for the other scalar types: a new value announces, the same value does not
    struct Case {
        const char *type;
        std::function<ZUVErr(ZUVPlugInVariable **)> make;
        std::function<ZUVErr(ZUVPlugInVariable *)> set;
        uint32_t event;
    };
    ZUVPlugInEntry *e = f.instance;
    const Case cases[] = {
        {"boolean", [&](auto **v) { return ZUVPlugInEngine_allocVarBoolean(e, 0, "b", "", v); },
         [&](auto *v) { return ZUVPlugInEngine_setVarBoolean(e, v, 0x101); }, kZUVPlugInEventVarBoolean},
        {"index", [&](auto **v) { return ZUVPlugInEngine_allocVarIndex(e, 0, "i", "", v); },
         [&](auto *v) { return ZUVPlugInEngine_setVarIndex(e, v, 3); }, kZUVPlugInEventVarBoolean},
        {"int64", [&](auto **v) { return ZUVPlugInEngine_allocVarInt64(e, 0, "l", "", v); },
         [&](auto *v) { return ZUVPlugInEngine_setVarInt64(e, v, int64_t(1) << 40); }, kZUVPlugInEventVarInt64},
        {"float", [&](auto **v) { return ZUVPlugInEngine_allocVarFloat(e, 0, "f", "", v); },
         [&](auto *v) { return ZUVPlugInEngine_setVarFloat(e, v, 0.5f); }, kZUVPlugInEventVarFloat},
        {"double", [&](auto **v) { return ZUVPlugInEngine_allocVarDouble(e, 0, "d", "", v); },
         [&](auto *v) { return ZUVPlugInEngine_setVarDouble(e, v, -2.25); }, kZUVPlugInEventVarDouble},
        {"fourcc", [&](auto **v) { return ZUVPlugInEngine_allocVarFourCC(e, 0, "c", "", v); },
         [&](auto *v) { return ZUVPlugInEngine_setVarFourCC(e, v, ZUV_FOURCC('a', 'b', 'c', 'd')); },
         kZUVPlugInEventVarFourCC},
        {"timecode", [&](auto **v) { return ZUVPlugInEngine_allocVarTimeCode(e, 0, "t", "", v); },
         [&](auto *v) { return ZUVPlugInEngine_setVarTimeCode(e, v, 1234); }, kZUVPlugInEventVarTimecode},
    };
    for (const Case &c : cases) {
        ZUVPlugInVariable *v = nullptr;
        ASSERT_EQ(c.make(&v), ZUVPLUGIN_NOERR) << c.type;
        f.log.events.clear();
        EXPECT_EQ(c.set(v), ZUVPLUGIN_NOERR) << c.type;
        EXPECT_EQ(c.set(v), ZUVPLUGIN_NOERR) << c.type;
        EXPECT_EQ(f.log.events, changed(v, c.event)) << c.type;
    }
    uint8_t flag = 0;
    ZUVPlugInVariable *b = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findVariableByName(e, "b", &b), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_getVarBoolean(e, b, &flag), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flag, 1) << "the boolean keeps the value's low byte";
}

TEST(PlugInVariables, NaNAlwaysChangesAndADateAloneIsAChange) {
    ServicesFixture f;
    ZUVPlugInVariable *d = nullptr, *t = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_allocVarDouble(f.instance, 0, "d", "", &d), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_allocVarTimeCode(f.instance, 0, "t", "", &t), ZUVPLUGIN_NOERR);
    f.log.events.clear();
    ZUVPlugInEngine_setVarDouble(f.instance, d, NAN);
    ZUVPlugInEngine_setVarDouble(f.instance, d, NAN);
    EXPECT_EQ(eventsOf(f.log, d).size(), 4u);

    // the same time of day on another date is taken and read back whole
    const ZUVCSTimecodeValue frames = 90000, dated = frames | (uint64_t(2026) << 48) | (uint64_t(11) << 40);
    ASSERT_EQ(ZUVPlugInEngine_setVarTimeCode(f.instance, t, frames), ZUVPLUGIN_NOERR);
    f.log.events.clear();
    ASSERT_EQ(ZUVPlugInEngine_setVarTimeCode(f.instance, t, dated), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.log.events, changed(t, kZUVPlugInEventVarTimecode));
    ZUVCSTimecodeValue back = 0;
    ASSERT_EQ(ZUVPlugInEngine_getVarTimeCode(f.instance, t, &back), ZUVPLUGIN_NOERR);
    EXPECT_EQ(back, dated);
}

TEST(PlugInVariables, StringStoreTruncatesAndReportsIt) {
    ServicesFixture f;
    ZUVPlugInVariable *title = nullptr;
    ASSERT_EQ(f.services(kTestServicesPublish, nullptr, nullptr, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_findVariableByID(f.instance, 2, &title), ZUVPLUGIN_NOERR);
    char text[16];

    f.log.events.clear();
    ASSERT_EQ(ZUVPlugInEngine_setVarString(f.instance, title, "abc"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_setVarString(f.instance, title, "ab"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_setVarString(f.instance, title, "ab"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(eventsOf(f.log, title).size(), 4u) << "two changes, the repeat is quiet";
    ASSERT_EQ(ZUVPlugInEngine_getVarString(f.instance, title, text, sizeof text), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(text, "ab");

    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_setVarString(f.instance, title, "ABCDEFGHIJ"), ZUVPLUGIN_STRVAR_TRUNC);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_STRVAR_TRUNC));
    EXPECT_EQ(std::string(title->m_value.m_string.m_buffer, 8), "ABCDEFGH") << "eight letters, no terminator";
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ZUVPlugInEngine_getVarString(f.instance, title, text, 4), ZUVPLUGIN_STRVAR_TRUNC);
    EXPECT_EQ(std::string(text, 5), "ABCDx");
    // a destination with room past the store gets a terminated text
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(ZUVPlugInEngine_getVarString(f.instance, title, text, sizeof text), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(text, "ABCDEFGH");
    EXPECT_EQ(ZUVPlugInEngine_getVarString(f.instance, title, text, 0), ZUVPLUGIN_PARAM_ERR);
}

TEST(PlugInVariables, PointerAndArrayStoresAreBoundsChecked) {
    ServicesFixture f;
    ZUVPlugInVariable *bytes = nullptr, *pairs = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_allocVarPointer(f.instance, 0, "bytes", "", &bytes, 16), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_allocVarArray(f.instance, 0, "pairs", "", &pairs, 4, 2), ZUVPLUGIN_NOERR);
    const uint8_t source[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

    f.log.events.clear();
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_setVarPointer(f.instance, bytes, source, 17), ZUVPLUGIN_PARAM_ERR);
    EXPECT_TRUE(reportedErrors().empty());
    EXPECT_EQ(ZUVPlugInEngine_setVarPointer(f.instance, bytes, source, 0), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(f.log.events.empty());
    EXPECT_EQ(ZUVPlugInEngine_setVarPointer(f.instance, bytes, source, 16), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.log.events, changed(bytes, kZUVPlugInEventVarPointer));
    void *buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ZUVPlugInEngine_getVarPointer(f.instance, bytes, &buffer, &size), ZUVPLUGIN_NOERR);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::memcmp(buffer, source, 16), 0);

    uint32_t count = 0, elementSize = 0;
    ASSERT_EQ(ZUVPlugInEngine_getVarArray(f.instance, pairs, &buffer, &count, &elementSize), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(elementSize, 2u);
    std::memcpy(buffer, source, 8);
    uint8_t element[2] = {};
    void *destination = element;
    EXPECT_EQ(ZUVPlugInEngine_getVarArrayElement(f.instance, pairs, 4, &destination), ZUVPLUGIN_BAD_ARRAY_INDEX_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getVarArrayElement(f.instance, pairs, 3, &destination), ZUVPLUGIN_NOERR);
    EXPECT_EQ(element[0], 7);
    EXPECT_EQ(element[1], 8);
    f.log.events.clear();
    EXPECT_EQ(ZUVPlugInEngine_setVarArrayElement(f.instance, pairs, 4, source), ZUVPLUGIN_BAD_ARRAY_INDEX_ERR);
    EXPECT_EQ(ZUVPlugInEngine_setVarArrayElement(f.instance, pairs, 0, source + 15), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.log.events, changed(pairs, kZUVPlugInEventVarArray));
    EXPECT_EQ(static_cast<uint8_t *>(buffer)[1], 17);
}

namespace {
std::vector<void *> g_released;
void recordRelease(void *stored) { g_released.push_back(stored); }
} // namespace

TEST(PlugInVariables, ReleaseCallsTheRoutinesOnceAndRefusesStaleHandles) {
    ServicesFixture f;
    g_released.clear();
    int dictionary = 0;
    ZUVPlugInVariable *dict = nullptr, *user = nullptr, *kept = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_allocVarDictionary(f.instance, 0, "dict", "", &dict, nullptr, recordRelease),
              ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(ZUVPlugInEngine_allocVarDictionary(f.instance, 0, "dict", "", &dict, &dictionary, recordRelease),
              ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_allocVarUser(f.instance, 0, "user", "", &user, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_allocVarDictionary(f.instance, 0, "kept", "", &kept, &dictionary, recordRelease),
              ZUVPLUGIN_NOERR);
    void *storedReference = &dict->m_value.m_dictionary.m_dictionary;

    f.log.events.clear();
    ASSERT_EQ(ZUVPlugInEngine_releaseVariable(f.instance, dict), ZUVPLUGIN_NOERR);
    EXPECT_EQ(g_released, std::vector<void *>{storedReference});
    EXPECT_EQ(f.valuesOf(kZUVPlugInEventReleaseVariable), std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(dict)});
    EXPECT_EQ(ZUVPlugInEngine_releaseVariable(f.instance, dict), ZUVPLUGIN_VAR_NOT_FOUND_ERR);
    EXPECT_EQ(ZUVPlugInEngine_releaseVariable(f.master, user), ZUVPLUGIN_VAR_NOT_FOUND_ERR);
    ASSERT_EQ(ZUVPlugInEngine_releaseVariable(f.instance, user), ZUVPLUGIN_NOERR);
    EXPECT_EQ(g_released.size(), 1u);

    // a user word with a routine, then the instance goes: its variables are released with it
    ASSERT_EQ(ZUVPlugInEngine_allocVarUser(f.instance, 0, "user", "", &user, nullptr), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_setVarUser(f.instance, user, 5, nullptr), ZUVPLUGIN_PARAM_ERR);
    f.log.events.clear();
    ASSERT_EQ(ZUVPlugInEngine_setVarUser(f.instance, user, 5, recordRelease), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_setVarUser(f.instance, user, 5, recordRelease), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.log.events, changed(user, kZUVPlugInEventVarUser));
    uint32_t word = 0;
    EXPECT_EQ(ZUVPlugInEngine_getVarUser(f.instance, user, &word), ZUVPLUGIN_NOERR);
    EXPECT_EQ(word, 5u);
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, f.instance), ZUVPLUGIN_NOERR);
    EXPECT_EQ(g_released.size(), 3u) << "the kept dictionary and the user word";
    EXPECT_EQ(f.valuesOf(kZUVPlugInEventReleaseVariable).size(), 2u);
    ZUVPlugInVariable *none = nullptr;
    EXPECT_EQ(ZUVPlugInEnginePrv_getHeadVariable(f.master, &none), ZUVPLUGIN_VAR_NOT_FOUND_ERR);
}
