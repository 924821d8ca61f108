/*
 * Follows plug-in loading from the parsing of UUID text to a library load that fails, on bundles
 * written to temporary folders. infoWith fills one Info.plist template with an executable name,
 * and the bundle and module tests write the result into a bundle folder before they open it. A
 * module is then created from the opened bundle, asked for the factories of a type, and told to
 * make an instance with one of them. The instance counts belong to no object, so their test takes
 * back what it adds.
 */
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVPlugInModule.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zuv;

namespace {
// A printf format whose only conversion is the %s for the executable name; another percent sign
// added here would be read as a conversion too. The type lists two factories, but only the first
// has an entry under CFPlugInFactories.
const char *kInfo = R"(<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.x</string>
  <key>CFBundleExecutable</key><string>%s</string>
  <key>CFPlugInFactories</key><dict>
    <key>11111111-2222-3333-4444-555555555555</key><string>makeIt</string>
  </dict>
  <key>CFPlugInTypes</key><dict>
    <key>04CB2F90-87F9-11DE-8E00-001F5B3CB570</key>
    <array><string>11111111-2222-3333-4444-555555555555</string><string>99999999-2222-3333-4444-555555555555</string></array>
  </dict>
</dict></plist>)";

std::string infoWith(const std::string &executable) {
    char text[2048];
    // snprintf would cut a longer text at 2047 characters and leave the plist unclosed; the
    // template with the short names used here stays well below that.
    std::snprintf(text, sizeof text, kInfo, executable.c_str());
    return text;
}
} // namespace

TEST(UUID, ParsesAndFormats) {
    auto u = parseUUID("04cb2f90-87F9-11DE-8E00-001F5B3CB570");
    ASSERT_TRUE(u);
    EXPECT_EQ((*u)[0], 0x04);
    EXPECT_EQ((*u)[15], 0x70);
    EXPECT_EQ(formatUUID(*u), "04CB2F90-87F9-11DE-8E00-001F5B3CB570");
    // In turn: empty, one digit short, the first hyphen missing with the length still 36, a letter
    // beyond F, and the last hyphen one place early.
    for (const char *bad : {"", "04CB2F90-87F9-11DE-8E00-001F5B3CB57", "04CB2F9087F9-11DE-8E00-001F5B3CB5700",
                            "04CB2F90-87F9-11DE-8E00-001F5B3CB57G", "04CB2F90-87F9-11DE-8E0-0001F5B3CB570"})
        EXPECT_FALSE(parseUUID(bad)) << bad;
}

TEST(PlugInFactoryInstances, CountsPerFactoryAndIgnoresUnknownRemovals) {
    const UUIDBytes a = *parseUUID("6A0C1E00-0000-4000-8000-0000000000AA");
    const UUIDBytes b = *parseUUID("6A0C1E00-0000-4000-8000-0000000000BB");
    // A removal before the first add must leave the count at 0 and not at -1, or the two adds
    // below would give 1.
    PlugInFactoryInstances::remove(a);
    EXPECT_EQ(PlugInFactoryInstances::count(a), 0);
    PlugInFactoryInstances::add(a);
    PlugInFactoryInstances::add(a);
    PlugInFactoryInstances::add(b);
    EXPECT_EQ(PlugInFactoryInstances::count(a), 2);
    EXPECT_EQ(PlugInFactoryInstances::count(b), 1);
    PlugInFactoryInstances::remove(a);
    PlugInFactoryInstances::remove(b);
    // b was added once, so this second removal finds nothing and must change neither count.
    PlugInFactoryInstances::remove(b);
    EXPECT_EQ(PlugInFactoryInstances::count(a), 1);
    EXPECT_EQ(PlugInFactoryInstances::count(b), 0);
    PlugInFactoryInstances::remove(a);
    EXPECT_EQ(PlugInFactoryInstances::count(a), 0);
}

TEST(BundleInfo, ReadsIdentityAndKeepsTheExecutableInsideTheBundle) {
    test::TempFolder dir;
    std::string root = dir.file("X.bundle");
    ASSERT_TRUE(test::writeFile(root + "/Contents/Info.plist", infoWith("X")));
    auto b = Bundle::open(root);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->identifier(), "com.example.x");
    EXPECT_EQ(b->executableFilePath(), root + "/Contents/Linux/X.so");
    for (const char *bad : {"../../evil", "a/b", ".."}) {
        // The folder name is built from the codes of the first two characters: "a/b" gives
        // B9747.bundle, and both names that begin with two dots give B4646.bundle, whose
        // Info.plist is written anew the second time.
        std::string other = dir.file(std::string("B") + std::to_string(bad[0]) + std::to_string(bad[1]) + ".bundle");
        ASSERT_TRUE(test::writeFile(other + "/Contents/Info.plist", infoWith(bad)));
        EXPECT_EQ(Bundle::open(other)->executableFilePath(), "") << bad;
    }
    // no or a malformed Info.plist: a null info dictionary
    ASSERT_TRUE(test::writeFile(dir.file("Bad.bundle/Contents/Info.plist"), "<plist><dict>"));
    EXPECT_TRUE(Bundle::open(dir.file("Bad.bundle"))->infoDictionary().isNull());
    EXPECT_EQ(Bundle::open(dir.file("Bad.bundle"))->identifier(), "");
}

TEST(PlugInModule, RegisteredFactoriesAndLoadFailures) {
    test::TempFolder dir;
    std::string root = dir.file("X.bundle");
    ASSERT_TRUE(test::writeFile(root + "/Contents/Info.plist", infoWith("X")));
    std::string error;
    auto module = PlugInModule::create(Bundle::open(root), &error);
    ASSERT_TRUE(module) << error;
    auto type = *parseUUID("04CB2F90-87F9-11DE-8E00-001F5B3CB570");
    auto factories = module->factoriesForType(type);
    ASSERT_EQ(factories.size(), 1u); // the second UUID names no function
    EXPECT_EQ(formatUUID(factories[0]), "11111111-2222-3333-4444-555555555555");
    EXPECT_TRUE(module->factoriesForType(*parseUUID("00000000-0000-0000-0000-000000000000")).empty());
    // the executable is missing: no instance and a message
    EXPECT_EQ(module->createInstance(factories[0], type, &error), nullptr);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(module->isLoaded());

    // An empty info dictionary still opens as a bundle, but it gives no module, and the message
    // names the key that was looked for.
    ASSERT_TRUE(test::writeFile(dir.file("N.bundle/Contents/Info.plist"), "<plist><dict/></plist>"));
    EXPECT_FALSE(PlugInModule::create(Bundle::open(dir.file("N.bundle")), &error));
    EXPECT_NE(error.find("CFPlugInFactories"), std::string::npos);
}

TEST(PlugInModule, CodeOthersCanChangeIsNotSafeToLoad) {
    test::TempFolder dir;
    std::string root = dir.file("X.bundle");
    ASSERT_TRUE(test::writeFile(root + "/Contents/Info.plist", infoWith("X")));
    ASSERT_TRUE(test::writeFile(root + "/Contents/Linux/X.so", "not really code"));
    // The modes are set explicitly because those of new files and folders depend on the umask;
    // with a umask of 002 the folders would be writable by the group.
    for (const std::string &p : {root, root + "/Contents", root + "/Contents/Linux"}) chmod(p.c_str(), 0755);
    chmod((root + "/Contents/Linux/X.so").c_str(), 0755);
    auto b = Bundle::open(root);
    std::string reason;
    EXPECT_TRUE(PlugInModule::isSafeToLoad(*b, &reason)) << reason;
    // 0775 adds write permission for the group alone, which is enough for a refusal.
    chmod((root + "/Contents/Linux/X.so").c_str(), 0775);
    EXPECT_FALSE(PlugInModule::isSafeToLoad(*b, &reason));
    EXPECT_NE(reason.find("X.so is writable by other users"), std::string::npos) << reason;
    chmod((root + "/Contents/Linux/X.so").c_str(), 0755);
    // The library is back at 0755 and only the bundle's top folder is writable by others, so this
    // refusal must come from the folder.
    chmod(root.c_str(), 0757);
    EXPECT_FALSE(PlugInModule::isSafeToLoad(*b, &reason));
    // a file that is no shared object fails to load with the loader's message
    chmod(root.c_str(), 0755);
    auto module = PlugInModule::create(b);
    std::string error;
    EXPECT_EQ(module->createInstance(module->factoriesForType(*parseUUID("04CB2F90-87F9-11DE-8E00-001F5B3CB570"))[0],
                                     *parseUUID("04CB2F90-87F9-11DE-8E00-001F5B3CB570"), &error),
              nullptr);
    EXPECT_FALSE(error.empty());
}
