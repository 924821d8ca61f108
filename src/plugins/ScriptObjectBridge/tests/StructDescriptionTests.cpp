// Structure descriptions: built from type encodings (a table of cases),
// field descriptions, the registered structures of "Structs", copies and frees.
#include "plugins/ScriptObjectBridge/tests/BridgeTestEntries.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuv::objcbridge::test;

namespace {

// Feeds type encodings and XML structure lists to the bridge's C calls, then compares the
// resulting kinds, sizes, offsets, names and status codes with expected values. Encodings and
// copies give descriptions counted as blocks of the instance, which the tests free, while
// registered structures hang on a list in the globals and are released through the master entry.
// Block counts therefore serve as the leak check throughout. A structure has to be registered
// before its name can be looked up or copied, so the tests that need one load their XML first.
constexpr int32_t kInt = kZUVJavaScriptObjCBridgeInt, kFloat = kZUVJavaScriptObjCBridgeFloat,
                  kDouble = kZUVJavaScriptObjCBridgeDouble, kShort = kZUVJavaScriptObjCBridgeShort,
                  kStruct = kZUVJavaScriptObjCBridgeStructure, kChar = kZUVJavaScriptObjCBridgeChar,
                  kObject = kZUVJavaScriptObjCBridgeObject, kQuad = kZUVJavaScriptObjCBridgeUnsignedLongLong;

// Expected layout of one field, matched by position in the encoding. Offsets are plain running
// sums of the sizes before them: fields are packed, with no alignment padding.
struct FieldExpect {
    int32_t kind;
    uint32_t size, offset;
};

// Wraps from the inside out, so nested(2, "i") gives "{?={?=i}}" and zero levels returns inner
// unchanged. The cases use it on both sides of the depth limit: 8 levels are accepted, 9 are
// refused.
std::string nested(int levels, const std::string &inner) {
    std::string out = inner;
    for (int i = 0; i < levels; ++i)
        out = "{?=" + out + "}";
    return out;
}

class StructDescriptions : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on entries that did not
    // come up.
    void SetUp() override { ASSERT_TRUE(entries.ok()); }
    // Counts the instance's blocks only. Structures registered by a test may still be loaded at
    // this point, as they are not counted there.
    void TearDown() override {
        // every description handed out was freed
        EXPECT_EQ(entries.blocks(entries.instance), 0u);
    }
    zuv::test::TempFolder folder;
    // Must stay declared after folder: members are initialised in declaration order and this one
    // takes the folder's path. Destruction runs the other way, so the folder outlives the entries.
    BridgeTestEntries entries{folder.path().c_str()};
};

// In "{?={?=i}{?=c}{?={?=dd}}}" the parts take 4, 1 and 16 bytes, so the last starts at 5 and the
// total is 21, although it holds doubles. Failures come in two kinds: a pointer or an 'x' field
// gives the unknown error, while arrays, unions, bit-fields, void fields, excess depth and missing
// closing braces give the parameter error.
TEST_F(StructDescriptions, BuiltFromTypeEncodings) {
    struct Case {
        std::string encoding;
        ZUVErr status;
        uint32_t size;
        std::vector<FieldExpect> fields;
        // Left null for the anonymous "?" structures, where the description must have a null name
        // too rather than "?".
        const char *name = nullptr;
    } cases[] = {
        {"{?=ifd}", ZUVPLUGIN_NOERR, 16, {{kInt, 4, 0}, {kFloat, 4, 4}, {kDouble, 8, 8}}},
        {"{?={?=ss}i}", ZUVPLUGIN_NOERR, 8, {{kStruct, 4, 0}, {kInt, 4, 4}}},
        {"{?={?={?=ii}i}iii}", ZUVPLUGIN_NOERR, 24, {{kStruct, 12, 0}, {kInt, 4, 12}, {kInt, 4, 16}, {kInt, 4, 20}}},
        {"{?={?=i}{?=c}{?={?=dd}}}", ZUVPLUGIN_NOERR, 21, {{kStruct, 4, 0}, {kStruct, 1, 4}, {kStruct, 16, 5}}},
        {"{__Tag=c@}", ZUVPLUGIN_NOERR, 9, {{kChar, 1, 0}, {kObject, 8, 1}}, "__Tag"},
        {"{?=}", ZUVPLUGIN_NOERR, 0, {}},
        {nested(8, "i"), ZUVPLUGIN_NOERR, 4, {{kStruct, 4, 0}}},
        {"{?=i^v}", ZUVPLUGIN_UNKNOWN_ERR, 0, {}},
        {"{?=ix}", ZUVPLUGIN_UNKNOWN_ERR, 0, {}},
        {"{?=xi}", ZUVPLUGIN_UNKNOWN_ERR, 0, {}},
        {"{?=i[4c]}", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{?=iv}", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{?=i(?=ic)}", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{?=ib3}", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {nested(9, "i"), ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{?={?={?=ii}i}ii", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{?=i", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{?={?=i}", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{Opaque}", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"{Opaque", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"i", ZUVPLUGIN_PARAM_ERR, 0, {}},
        {"", ZUVPLUGIN_PARAM_ERR, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        // Starts non-null so that the null check after a failure holds only if the call cleared
        // the output itself.
        ZUVJavaScriptObjCBridgeStructDescription *d = reinterpret_cast<ZUVJavaScriptObjCBridgeStructDescription *>(1);
        ASSERT_EQ(ZUVJavaScriptObjCBridge_createStructDescriptionWithTypeEncoding(&entries.instance,
                                                                                 c.encoding.c_str(), &d),
                  c.status);
        if (c.status != ZUVPLUGIN_NOERR) {
            EXPECT_EQ(d, nullptr);
            // Some failing encodings contain a complete inner structure, as "{?={?=i}" does, so
            // whatever was built for it has to be gone too. A block left over from an earlier
            // successful case would also show up here.
            EXPECT_EQ(entries.blocks(entries.instance), 0u) << "a failure leaves nothing allocated";
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_owned, 1);
        EXPECT_EQ(d->m_size, c.size);
        if (c.name) {
            EXPECT_STREQ(d->m_name, c.name);
        } else {
            EXPECT_EQ(d->m_name, nullptr);
        }
        // Fatal because the loop below indexes m_fields by the expected count. For "{?=}" both
        // counts are 0 and m_fields is not touched.
        ASSERT_EQ(d->m_fieldCount, c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            const auto &f = d->m_fields[i];
            EXPECT_EQ(f.m_kind, c.fields[i].kind) << i;
            EXPECT_EQ(f.m_size, c.fields[i].size) << i;
            EXPECT_EQ(f.m_offset, c.fields[i].offset) << i;
            EXPECT_EQ(f.m_name, nullptr);
            // Checks one level down only: a structure field repeats the size of its nested
            // description, so the two must agree.
            if (f.m_kind == kStruct) {
                ASSERT_NE(f.m_nested, nullptr);
                EXPECT_EQ(f.m_nested->m_owned, 1);
                EXPECT_EQ(f.m_nested->m_size, f.m_size);
            }
        }
        // Only the outer description is freed; its nested ones must go with it, or the block count
        // would not return to zero.
        EXPECT_EQ(ZUVJavaScriptObjCBridge_freeStructDescription(&entries.instance, d), ZUVPLUGIN_NOERR);
    }
    EXPECT_EQ(ZUVJavaScriptObjCBridge_createStructDescriptionWithTypeEncoding(&entries.instance, nullptr, nullptr),
              ZUVPLUGIN_PARAM_ERR);
    // Unlike the C library's free, a null description is reported as an error.
    EXPECT_EQ(ZUVJavaScriptObjCBridge_freeStructDescription(&entries.instance, nullptr), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(StructDescriptions, FieldDescriptionsOfTypeEncodings) {
    // The order matters: NSRect names the other two as field types, and a structure that refers to
    // one listed later makes the load fail with the not-found error.
    ASSERT_EQ(entries.registerXML(structsXML(
                  structXML("NSPoint", fieldXML("x", "f") + fieldXML("y", "f")) +
                  structXML("NSSize", fieldXML("width", "f") + fieldXML("height", "f")) +
                  structXML("NSRect", fieldXML("origin", "NSPoint") + fieldXML("size", "NSSize")))),
              ZUVPLUGIN_NOERR);
    // A failure still has to fill in the result, with the unsupported kind and size 0. A bare
    // "[4c]" gives the unknown error here, although the same array inside a structure gives the
    // parameter error above.
    struct Case {
        const char *encoding;
        ZUVErr status;
        int32_t kind;
        uint32_t size;
    } cases[] = {
        {"v", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeVoid, 0},
        {"@", ZUVPLUGIN_NOERR, kObject, 8},
        {"@\"NSString\"", ZUVPLUGIN_NOERR, kObject, 8},
        {"*", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeCString, 8},
        {":", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeSelector, 8},
        {"#", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeClass, 8},
        {"l", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeLong, 4},
        {"L", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeUnsignedLong, 4},
        {"Q", ZUVPLUGIN_NOERR, kQuad, 8},
        {"B", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeBool, 1},
        {"S", ZUVPLUGIN_NOERR, kZUVJavaScriptObjCBridgeUnsignedShort, 2},
        {"{?=ifd}", ZUVPLUGIN_NOERR, kStruct, 16},
        {"{_NSRect={_NSPoint=ff}{_NSSize=ff}}", ZUVPLUGIN_NOERR, kStruct, 16},
        {"r*", ZUVPLUGIN_UNKNOWN_ERR, kZUVJavaScriptObjCBridgeUnsupported, 0},
        {"^i", ZUVPLUGIN_UNKNOWN_ERR, kZUVJavaScriptObjCBridgeUnsupported, 0},
        {"[4c]", ZUVPLUGIN_UNKNOWN_ERR, kZUVJavaScriptObjCBridgeUnsupported, 0},
        {"", ZUVPLUGIN_UNKNOWN_ERR, kZUVJavaScriptObjCBridgeUnsupported, 0},
        {"{?=i^v}", ZUVPLUGIN_UNKNOWN_ERR, kZUVJavaScriptObjCBridgeUnsupported, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        ZUVJavaScriptObjCBridgeFieldDescription f;
        // The fill pattern exposes members the call leaves unwritten. m_nested has to be written
        // in the failing cases as well, because it is tested and followed below whatever the
        // status.
        std::memset(&f, 0xAB, sizeof f);
        EXPECT_EQ(ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(&entries.instance, c.encoding, &f),
                  c.status);
        EXPECT_EQ(f.m_kind, c.kind);
        EXPECT_EQ(f.m_size, c.size);
        EXPECT_EQ(f.m_name, nullptr);
        EXPECT_EQ(f.m_offset, 0u);
        // "{?=ifd}" is built for the caller and must be freed, whereas the NSRect encoding yields
        // the registered description, whose m_owned is 0 and which has to stay for the lookups
        // that follow.
        if (f.m_nested && f.m_nested->m_owned) {
            EXPECT_EQ(ZUVJavaScriptObjCBridge_freeStructDescription(&entries.instance, f.m_nested), ZUVPLUGIN_NOERR);
        }
    }

    // the named encoding finds the registered description without parsing
    ZUVJavaScriptObjCBridgeStructDescription *rect = nullptr;
    // The leading underscore of the encoding's tag does not prevent the match with "NSRect". Two
    // floats make an 8-byte NSPoint, which puts size at offset 8.
    ASSERT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(
                  &entries.instance, "{_NSRect={_NSPoint=ff}{_NSSize=ff}}", &rect),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(rect->m_owned, 0);
    EXPECT_STREQ(rect->m_name, "NSRect");
    ASSERT_EQ(rect->m_fieldCount, 2u);
    EXPECT_STREQ(rect->m_fields[1].m_name, "size");
    EXPECT_EQ(rect->m_fields[1].m_offset, 8u);
    EXPECT_STREQ(rect->m_fields[1].m_nested->m_fields[0].m_name, "width");
    // even when the encoding says otherwise: the registered layout holds
    ZUVJavaScriptObjCBridgeStructDescription *same = nullptr;
    // "{NSRect}" lists no fields, and an unregistered "{Opaque}" of that form is refused. It
    // succeeds here because the name is found first, and the same pointer comes back, not a copy.
    ASSERT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(&entries.instance, "{NSRect}", &same),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(same, rect);
    // an unregistered name is built from the encoding, and keeps its name
    ZUVJavaScriptObjCBridgeStructDescription *built = nullptr;
    // The underscore is kept in a built description's name. The size is 8 for 'q' plus 1 for 'c',
    // hence 9.
    ASSERT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(&entries.instance, "{_Other=qc}", &built),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(built->m_owned, 1);
    EXPECT_STREQ(built->m_name, "_Other");
    EXPECT_EQ(built->m_size, 9u);
    EXPECT_EQ(ZUVJavaScriptObjCBridge_freeStructDescription(&entries.instance, built), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(&entries.instance, "{", &built),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(&entries.master, "{?=i}", &built),
              ZUVPLUGIN_PARAM_ERR)
        << "an entry without a master entry";
}

TEST_F(StructDescriptions, RegisteredStructuresOfTheResource) {
    // The registered names are compared only when the load succeeds. A bad field costs just its
    // own structure and the load goes on, but a structure without a name or without fields fails
    // the load.
    struct Case {
        const char *what;
        std::string dicts;
        ZUVErr status;
        std::vector<std::string> registered;
    } cases[] = {
        {"nested by name",
         structXML("Pt", fieldXML("x", "d") + fieldXML("y", "d")) +
             structXML("Box", fieldXML("corner", "Pt") + fieldXML("count", "Q"), "makeBox"),
         ZUVPLUGIN_NOERR,
         {"Pt", "Box"}},
        {"a structure listed later", structXML("Box", fieldXML("corner", "Pt")) + structXML("Pt", fieldXML("x", "d")),
         ZUVPLUGIN_NOT_FOUND_ERR, {}},
        {"a field without a type drops its structure only",
         structXML("A", fieldXML("x", "i") + "<dict><key>name</key><string>y</string></dict>") +
             structXML("B", fieldXML("x", "i")),
         ZUVPLUGIN_NOERR,
         {"B"}},
        {"a field with an empty name", structXML("A", fieldXML("", "i")) + structXML("B", fieldXML("x", "i")),
         ZUVPLUGIN_NOERR, {"B"}},
        {"no name", "<dict><key>fields</key><array>" + fieldXML("x", "i") + "</array></dict>", ZUVPLUGIN_PARAM_ERR,
         {}},
        {"no fields", structXML("A", ""), ZUVPLUGIN_PARAM_ERR, {}},
        {"not a dictionary", "<string>A</string>", ZUVPLUGIN_PARAM_ERR, {}},
        {"an unknown type character", structXML("A", fieldXML("x", "x")), ZUVPLUGIN_UNKNOWN_ERR, {}},
        {"a brace as type", structXML("A", fieldXML("x", "{")), ZUVPLUGIN_UNKNOWN_ERR, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zuv::test::TempFolder caseFolder;
        // Each case gets its own folder and entries, so structures registered by one case cannot
        // satisfy or disturb the next.
        BridgeTestEntries e(caseFolder.path().c_str());
        ASSERT_EQ(e.registerXML(structsXML(c.dicts)), c.status);
        std::vector<std::string> names;
        // Follows m_next from the head in the globals until null, giving registration order. The
        // cast relies on the link sitting at the start of the entry.
        for (xplLinkElem *l = e.globals.m_structures.m_next; l; l = l->m_next)
            names.emplace_back(reinterpret_cast<ZUVJavaScriptObjCBridgeStructEntry *>(l)->m_description->m_name);
        if (c.status == ZUVPLUGIN_NOERR) {
            EXPECT_EQ(names, c.registered);
        }
        // Runs after failed loads too, since the block count that follows must be zero either way.
        zuv::objcbridge::freeStructures(&e.master);
        EXPECT_EQ(e.blocks(e.master), 0u) << "nothing of a failed or freed load stays";
    }
}

TEST_F(StructDescriptions, CopiesFreeCleanlyAndLeaveTheRegisteredOnesUsable) {
    ASSERT_EQ(entries.registerXML(structsXML(
                  structXML("Pt", fieldXML("x", "d") + fieldXML("y", "d")) +
                  structXML("Box", fieldXML("corner", "Pt") + fieldXML("count", "Q"), "makeBox"))),
              ZUVPLUGIN_NOERR);
    ZUVJavaScriptObjCBridgeStructDescription *box = nullptr;
    ASSERT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForName(&entries.instance, "Box", &box), ZUVPLUGIN_NOERR);
    // Pt takes two doubles, 16 bytes, and count adds 8.
    EXPECT_EQ(box->m_size, 24u);
    EXPECT_EQ(box->m_fields[1].m_kind, kQuad);
    // The head's m_prev leads to the end of the list, so this is the entry registered last, Box,
    // and not Pt.
    auto *first = reinterpret_cast<ZUVJavaScriptObjCBridgeStructEntry *>(entries.globals.m_structures.m_prev);
    EXPECT_STREQ(first->m_creationFunctionName, "makeBox");
    // The second round copies the same source after the first copy was freed, so damage done to
    // box by that free would show.
    for (int round = 0; round < 2; ++round) {
        ZUVJavaScriptObjCBridgeStructDescription *copy = nullptr;
        ASSERT_EQ(ZUVJavaScriptObjCBridge_copyStructDescription(&entries.instance, box, &copy), ZUVPLUGIN_NOERR);
        EXPECT_NE(copy, box);
        // m_owned is 0 on a copy even though the caller frees it below, so the flag alone does not
        // tell whether a description needs freeing.
        EXPECT_EQ(copy->m_owned, 0);
        EXPECT_STREQ(copy->m_name, "Box");
        // The nested description must be duplicated, not shared: freeing the copy would otherwise
        // take Pt away from the registered Box.
        EXPECT_NE(copy->m_fields[0].m_nested, box->m_fields[0].m_nested);
        EXPECT_STREQ(copy->m_fields[0].m_nested->m_fields[1].m_name, "y");
        EXPECT_EQ(copy->m_fields[0].m_nested->m_fields[1].m_offset, 8u);
        EXPECT_EQ(ZUVJavaScriptObjCBridge_freeStructDescription(&entries.instance, copy), ZUVPLUGIN_NOERR);
        EXPECT_EQ(entries.blocks(entries.instance), 0u) << "the copy's nested copies went with it";
    }
    EXPECT_STREQ(box->m_fields[0].m_nested->m_name, "Pt");
    // Starts as a valid pointer, so the null expected below proves that a failed lookup clears the
    // output.
    ZUVJavaScriptObjCBridgeStructDescription *missing = box;
    EXPECT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForName(&entries.instance, "Nothing", &missing),
              ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(missing, nullptr);
}

} // namespace
