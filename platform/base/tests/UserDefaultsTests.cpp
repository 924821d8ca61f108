/*
 * Runs UserDefaults against property list files in temporary folders. The tests follow a lookup
 * through its layers: arguments first, then the domain's stored file, then added suites in their
 * order, then registered defaults, and last the caller's fallback. Changes stay in memory until
 * synchronize() writes them, so several tests read the file directly to see what reached it.
 * TempRoots moves the user root, and with it the preferences folder, so it must exist before that
 * folder is asked for.
 */
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using zuv::UserDefaults;
using zuv::Value;

// The keys tell which layers hold them: "all" is in the arguments, the file and the registered
// values, "both" in the last two. Each value names its layer, so a wrong search order shows up in
// the failure message.
TEST(UserDefaults, ArgumentsThenStoredThenRegistered) {
    zuv::test::TempFolder folder;
    const std::string file = folder.file("demo.plist");
    ASSERT_TRUE(zuv::writePropertyListFile(
        file, Value::Dictionary{{"stored", "from file"}, {"both", "from file"}, {"all", "from file"}}));
    ASSERT_TRUE(std::filesystem::exists(file));
    // Only a dash name followed by a value makes a pair: "-all" takes "from arguments", "stray"
    // has no dash, and "-alone" is last with nothing left to take.
    UserDefaults defaults("demo", file, {"-all", "from arguments", "stray", "-alone"});
    defaults.registerDefaults({{"registered", "registered"}, {"both", "registered"}, {"all", "registered"}});
    EXPECT_EQ(defaults.string("all"), "from arguments");
    EXPECT_EQ(defaults.string("both"), "from file");
    EXPECT_EQ(defaults.string("stored"), "from file");
    EXPECT_EQ(defaults.string("registered"), "registered");
    EXPECT_FALSE(defaults.object("alone")); // a key without a value is no pair
    EXPECT_FALSE(defaults.object("missing"));
    EXPECT_EQ(defaults.string("missing", "fallback"), "fallback");
}

TEST(UserDefaults, TypedReadersConvert) {
    zuv::test::TempFolder folder;
    // Arguments arrive as text, so these keys test parsing, while the registered ones below test
    // conversion between typed values.
    UserDefaults defaults("demo", folder.file("demo.plist"),
                          {"-level", "7", "-ratio", "0.25", "-on", "YES", "-off", "false", "-word", "seven"});
    defaults.registerDefaults({{"number", 42}, {"real", 2.5}, {"flag", true}});
    struct Case {
        const char *key;
        int64_t integer;
        double real;
        bool boolean;
    } cases[] = {
        {"level", 7, 7.0, true},   {"ratio", 0, 0.25, true}, {"on", -1, -1, true}, {"off", -1, -1, false},
        {"word", -1, -1, false},   {"number", 42, 42, true}, {"real", 2, 2.5, true}, {"flag", 1, 1, true},
        {"missing", -1, -1, false},
    };
    // No row stores -1, so it marks the fallback: "0.25" read as an integer gives 0, a conversion,
    // while "YES" gives -1, no number at all.
    for (const Case &c : cases) {
        EXPECT_EQ(defaults.integer(c.key, -1), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(defaults.real(c.key, -1), c.real) << c.key;
        EXPECT_EQ(defaults.boolean(c.key, false), c.boolean) << c.key;
    }
    // The text reader does not format numbers: 42 yields the fallback, not "42".
    EXPECT_EQ(defaults.string("number", "not text"), "not text");
}

TEST(UserDefaults, ChangesReachTheFileOnSynchronize) {
    zuv::test::TempFolder folder;
    const std::string file = folder.file("Preferences/demo.plist");
    {
        // The block ends this object's life before the file is read back, so the checks below see
        // the disk and not its memory.
        UserDefaults defaults("demo", file);
        defaults.set("maxLogLevel", 5);
        defaults.set("gone", "soon");
        // A key set and removed before synchronize() leaves no trace; the comparison with the
        // whole dictionary below would show one.
        defaults.remove("gone");
        EXPECT_FALSE(std::filesystem::exists(file));
        std::string error;
        ASSERT_TRUE(defaults.synchronize(&error)) << error;
    }
    auto stored = zuv::readPropertyListFile(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, Value(Value::Dictionary{{"maxLogLevel", 5}}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u); // preferences are their owner's only, whatever the umask
    UserDefaults again("demo", file, {"-maxLogLevel", "2"});
    EXPECT_EQ(again.integer("maxLogLevel"), 2);
    // With the arguments gone the stored 5 shows again, so the argument's 2 only hid it and did
    // not replace it.
    again.setArguments({});
    EXPECT_EQ(again.integer("maxLogLevel"), 5);
}

TEST(UserDefaults, UnreadableFileIsKeptAside) {
    zuv::test::TempFolder folder;
    const std::string file = folder.file("demo.plist");
    const std::string garbage = "<plist><dict><key>half";
    ASSERT_TRUE(zuv::test::writeFile(file, garbage));
    // The constructor reads the file and reports the trouble, so capturing has to start before it
    // runs.
    testing::internal::CaptureStderr();
    UserDefaults defaults("demo", file);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(file), std::string::npos);
    EXPECT_FALSE(defaults.object("half"));
    EXPECT_TRUE(defaults.synchronize()); // nothing changed: nothing written
    EXPECT_EQ(zuv::test::readFile(file), garbage);
    // The first real change forces a write, and only then does the damaged text move to the
    // ".unreadable" name beside the new file.
    defaults.set("fresh", true);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(zuv::test::readFile(file + ".unreadable"), garbage);
    auto stored = zuv::readPropertyListFile(file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("fresh")->toBool(), true);
}

TEST(UserDefaults, StandardDefaultsLiveInTheUserRoot) {
    zuv::test::TempRoots roots;
    EXPECT_EQ(UserDefaults::preferencesFolder(), roots.userRoot() + "/Preferences");
    UserDefaults &standard = UserDefaults::standard();
    EXPECT_EQ(standard.domain(), "ZUVPlatformBaseTests");
    EXPECT_EQ(std::filesystem::path(standard.filePath()).filename(), "ZUVPlatformBaseTests.plist");
    EXPECT_EQ(&standard, &UserDefaults::standard());
}

TEST(UserDefaults, SuitesAreSearchedAfterTheStoredPreferences) {
    zuv::test::TempRoots roots;
    const std::string folder = UserDefaults::preferencesFolder();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(zuv::writePropertyListFile(folder + "/demo.plist", Value::Dictionary{{"both", "stored"}}));
    ASSERT_TRUE(zuv::writePropertyListFile(folder + "/com.example.host.plist",
                                           Value::Dictionary{{"both", "suite"}, {"host", "suite"}, {"all", "suite"}}));
    ASSERT_TRUE(zuv::writePropertyListFile(folder + "/second.plist",
                                           Value::Dictionary{{"host", "second"}, {"late", "second"}}));
    UserDefaults defaults("demo", folder + "/demo.plist", {"-all", "arguments"});
    defaults.registerDefaults({{"host", "registered"}, {"registered", "registered"}});
    // A list lying in the preferences folder counts for nothing until its suite is added, though
    // both files already hold "host".
    EXPECT_EQ(defaults.string("host"), "registered");

    EXPECT_TRUE(defaults.addSuiteNamed("com.example.host"));
    EXPECT_TRUE(defaults.addSuiteNamed("second"));
    // Adding a suite again succeeds but neither lists it twice nor moves it behind "second".
    EXPECT_TRUE(defaults.addSuiteNamed("com.example.host")); // once only
    EXPECT_EQ(defaults.suiteNames(), (std::vector<std::string>{"com.example.host", "second"}));
    EXPECT_EQ(defaults.string("all"), "arguments");
    EXPECT_EQ(defaults.string("both"), "stored");
    EXPECT_EQ(defaults.string("host"), "suite"); // the first suite added wins
    EXPECT_EQ(defaults.string("late"), "second");
    EXPECT_EQ(defaults.string("registered"), "registered");
    // Values from suites are not mixed into the domain's own, so "host" and "late" are absent
    // here.
    EXPECT_EQ(defaults.storedValues(), (Value::Dictionary{{"both", "stored"}}));

    // Removal acts at once, and "host" falls to the next suite rather than straight to the
    // registered value.
    defaults.removeSuiteNamed("com.example.host");
    EXPECT_EQ(defaults.string("host"), "second");
}

TEST(UserDefaults, SuiteNamesThatLeaveThePreferencesFolderAreRefused) {
    zuv::test::TempRoots roots;
    const std::string folder = UserDefaults::preferencesFolder();
    std::filesystem::create_directories(folder);
    // Files a careless name would reach: the folder's hidden ".plist", one above it, the domain itself.
    ASSERT_TRUE(zuv::writePropertyListFile(folder + "/.plist", Value::Dictionary{{"hidden", 1}}));
    ASSERT_TRUE(zuv::writePropertyListFile(roots.userRoot() + "/outside.plist", Value::Dictionary{{"outside", 1}}));
    UserDefaults defaults("demo", folder + "/demo.plist");
    // ".hidden" and "sub/name" have no file here, yet neither has "missing", which is accepted
    // below: the name decides, not whether a file exists.
    for (const char *name : {"", "../outside", ".hidden", "sub/name", "demo"}) {
        EXPECT_FALSE(defaults.addSuiteNamed(name)) << name;
    }
    EXPECT_TRUE(defaults.suiteNames().empty());
    EXPECT_FALSE(defaults.object("hidden"));
    EXPECT_FALSE(defaults.object("outside"));
    EXPECT_TRUE(defaults.addSuiteNamed("missing")); // no file yet: an empty suite
    EXPECT_FALSE(defaults.object("hidden"));
}

} // namespace
