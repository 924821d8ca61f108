#include "shell/ConflictCheckerController.h"
#include "shell/SystemChecker.h"
#include "shell/testsupport/SystemCheckerTesting.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QPointer>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A bundle folder whose Info.plist holds the version (none: no version key).
void makeBundle(const std::string &path, const char *version) {
    // Can be called again for the same path: existing folders are accepted and the property list
    // is written anew, which is how one test runs through several versions. The null test comes
    // first because the version is made from a C string.
    zuv::Value::Dictionary info{{"CFBundleIdentifier", "com.quorvane.test"}};
    if (version) info["CFBundleVersion"] = version;
    fs::create_directories(path + "/Contents");
    ASSERT_TRUE(zuv::writePropertyListFile(path + "/Contents/Info.plist", zuv::Value(info)));
}

// Gives each test fresh folders and a fresh checker. The one state that outlives a test is the
// disableSystemChecker default, cleared on both sides.
class SystemCheckerTest : public ::testing::Test {
  protected:
    // A value left behind as true would make later tests ask nothing and change nothing; clearing
    // before the test as well covers a value left by other code.
    void SetUp() override { zuv::UserDefaults::standard().remove("disableSystemChecker"); }
    void TearDown() override { zuv::UserDefaults::standard().remove("disableSystemChecker"); }

    // Looks at the path itself without following links, so a link to a folder answers false, and
    // so does a path that does not exist.
    static bool isFolder(const std::string &path) { return fs::is_directory(fs::symlink_status(path)); }
    // The program's own pane of the version, as a resource.
    void shipPane(const char *version) {
        // The pane becomes visible to the checker only through the last step, which enters it
        // under "name.type" in the resources. The panel.txt inside lets a test see that the
        // contents were copied along with the property list.
        const std::string pane = program.file("Resources/Quorvane Preferences.prefPane");
        makeBundle(pane, version);
        fs::create_directories(pane + "/Contents/Resources");
        ASSERT_TRUE(zuv::test::writeFile(pane + "/Contents/Resources/panel.txt", "shipped"));
        checker.resources["Quorvane Preferences.prefPane"] = pane;
    }

    // Members are destroyed in reverse order, so the folders outlast the checker that holds paths
    // into them.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder program;
    TestSystemChecker checker;
};

} // namespace

TEST_F(SystemCheckerTest, DisabledCheckerAsksNothingAndStillMakesTheEventsFolder) {
    // Lays out work that an enabled checker would ask about, so that zero questions shows the
    // switch taking effect.
    fs::create_directories(SystemChecker::outdatedQuartzComposerPlugIns()[0]);
    zuv::UserDefaults::standard().set("disableSystemChecker", true);
    EXPECT_TRUE(checker.performUpdateForApplication("astrel", true, true));
    EXPECT_EQ(checker.questions, 0);
    EXPECT_TRUE(isFolder(SystemChecker::outdatedQuartzComposerPlugIns()[0]));
    EXPECT_TRUE(isFolder(SystemChecker::eventFolder()));
    // The folder's name does not come from the "astrel" passed to the update.
    EXPECT_EQ(SystemChecker::eventFolder(),
              roots.userRoot() + "/Application Support/Quorvane/ZUVOperatorShellTests/Events");
}

TEST_F(SystemCheckerTest, NothingToDoAsksNothing) {
    // True also means that there was nothing to do; false is kept for a declined question or
    // refused rights.
    EXPECT_TRUE(checker.performUpdateForApplication("astrel", false, false));
    EXPECT_EQ(checker.questions, 0);
    EXPECT_FALSE(fs::exists(SystemChecker::eventFolder()));
    // Without a pane of its own (and no Videohub interface ever ships) the program needs neither.
    EXPECT_FALSE(checker.requiresZUVPreferencesUpdate());
    EXPECT_FALSE(checker.requiresFile("VideohubAPI", "bundle", SystemChecker::videohubFolder()));
}

TEST_F(SystemCheckerTest, PaneVersionsAreComparedComponentByComponent) {
    struct Case {
        const char *installed, *shipped;
        bool update;
    };
    // The expectations fit this rule: update when the number of components differs, or when a
    // shipped component is greater than the installed one at its place. So 1.2 replaces 1.2.3, and
    // 1.5 replaces 2.0 because 5 is greater than 0, while 1.9 leaves 1.10 alone because 9 is less
    // than 10 as a number. A component that is no number counts as 0, and an installed bundle
    // without a version is updated.
    const Case cases[] = {
        {"1.2.3", "1.2.3", false}, {"1.2.3", "1.2.4", true}, {"1.2.3", "1.2", true},    {"2.0", "1.5", true},
        {"1.10", "1.9", false},    {nullptr, "1.0", true},   {"1.x.3", "1.0.3", false}, {"1.0", "1.x", false},
    };
    for (const Case &c : cases) {
        shipPane(c.shipped);
        // Each case starts without an installed pane, so nothing of the previous version can
        // decide it.
        fs::remove_all(SystemChecker::installedPreferencesPane());
        makeBundle(SystemChecker::installedPreferencesPane(), c.installed);
        EXPECT_EQ(checker.requiresZUVPreferencesUpdate(), c.update)
            << (c.installed ? c.installed : "none") << " against " << c.shipped;
    }
    fs::remove_all(SystemChecker::installedPreferencesPane());
    EXPECT_TRUE(checker.requiresZUVPreferencesUpdate()); // nothing installed
    EXPECT_EQ(SystemChecker::versionForBundle(program.file("none")), std::nullopt);
    // The last case shipped "1.x", which is still in place and reads as 1, 0.
    EXPECT_EQ(SystemChecker::versionForBundle(checker.resources["Quorvane Preferences.prefPane"]),
              (std::vector<int64_t>{1, 0}));
}

TEST_F(SystemCheckerTest, AnOutdatedPlugInPathThatIsAPlainFileIsLeftAlone) {
    const std::string plugIn = SystemChecker::outdatedQuartzComposerPlugIns()[1];
    ASSERT_TRUE(zuv::test::writeFile(plugIn, "not a bundle"));
    EXPECT_FALSE(checker.requiresQuartzComposerPlugInsUpdate());
    EXPECT_TRUE(checker.performUpdateForApplication("astrel", false, false));
    EXPECT_EQ(checker.questions, 0);
    EXPECT_EQ(zuv::test::readFile(plugIn), "not a bundle");
}

TEST_F(SystemCheckerTest, AnUpdateRemovesCopiesAndCreatesInOneRun) {
    for (const std::string &plugIn : SystemChecker::outdatedQuartzComposerPlugIns())
        ASSERT_TRUE(zuv::test::writeFile(plugIn + "/Contents/Info.plist", "old"));
    shipPane("1.2.4");
    makeBundle(SystemChecker::installedPreferencesPane(), "1.2.3");
    // A file the shipped pane does not have: it must be gone afterwards, which shows that the old
    // bundle is replaced and not merged with the new one.
    ASSERT_TRUE(zuv::test::writeFile(SystemChecker::installedPreferencesPane() + "/stale.txt", "old"));

    EXPECT_TRUE(checker.performUpdateForApplication("astrel", true, true));
    // Removing, copying and creating share a single question.
    EXPECT_EQ(checker.questions, 1);
    EXPECT_EQ(checker.question,
              "In order to complete the installation, astrel needs to perform updates to your "
              "system.\n\nThis will require you to enter the Administrator name and password for "
              "this system.");
    for (const std::string &plugIn : SystemChecker::outdatedQuartzComposerPlugIns())
        EXPECT_FALSE(fs::exists(plugIn));
    const std::string pane = SystemChecker::installedPreferencesPane();
    EXPECT_EQ(SystemChecker::versionForBundle(pane), (std::vector<int64_t>{1, 2, 4}));
    EXPECT_EQ(zuv::test::readFile(pane + "/Contents/Resources/panel.txt"), "shipped");
    EXPECT_FALSE(fs::exists(pane + "/stale.txt"));
    struct stat st {};
    ASSERT_EQ(::stat(SystemChecker::applicationSupportFolder().c_str(), &st), 0);
    // The mask takes in the setuid, setgid and sticky bits too, so none of them may be set.
    EXPECT_EQ(st.st_mode & 07777, 0755u); // nobody else plants files there
    EXPECT_TRUE(isFolder(SystemChecker::eventFolder()));
    // After a successful run the same check finds nothing left to do.
    EXPECT_FALSE(checker.requiresZUVPreferencesUpdate());
}

TEST_F(SystemCheckerTest, DecliningChangesNothing) {
    fs::create_directories(SystemChecker::outdatedQuartzComposerPlugIns()[0]);
    checker.answer = false;
    EXPECT_FALSE(checker.performUpdateForApplication("astrel", true, true));
    EXPECT_EQ(checker.questions, 1);
    EXPECT_TRUE(isFolder(SystemChecker::outdatedQuartzComposerPlugIns()[0]));
    // The folder for the whole machine is part of the declined update, unlike the events folder.
    EXPECT_FALSE(fs::exists(SystemChecker::applicationSupportFolder()));
    EXPECT_TRUE(isFolder(SystemChecker::eventFolder())); // made as the user whatever the answer
}

TEST_F(SystemCheckerTest, OneElevationRunsTheSystemUpdateWithThePlannedSteps) {
    StandInPkexec pkexec(0);
    checker.elevate = true;
    const std::string outdated = SystemChecker::outdatedQuartzComposerPlugIns()[0];
    fs::create_directories(outdated);
    shipPane("2.0");
    EXPECT_TRUE(checker.performUpdateForApplication("astrel", true, false));
    // The log holds one argument a line and "--" after each call, so equality with this text also
    // proves a single call. The tool's path comes first, then each verb with its paths: remove
    // takes one, copy takes the source and the folder to copy into, create takes one.
    const std::string expected = SystemChecker::systemUpdateToolPath() + "\nremove\n" + outdated +
                                 "\ncopy\n" + checker.resources["Quorvane Preferences.prefPane"] + "\n" +
                                 SystemChecker::preferencesPanesFolder() + "\ncreate\n" +
                                 SystemChecker::applicationSupportFolder() + "\n--\n";
    EXPECT_EQ(zuv::test::readFile(pkexec.log()), expected);
    EXPECT_TRUE(isFolder(outdated)); // the stand-in changes nothing
}

TEST_F(SystemCheckerTest, RefusedRightsAnswerNo) {
    for (int refused : {SystemChecker::kAuthorizationDismissed, SystemChecker::kNotAuthorized}) {
        StandInPkexec pkexec(refused);
        checker.elevate = true;
        // Keeps something to update in each pass, as the recorded steps remove nothing.
        fs::create_directories(SystemChecker::outdatedQuartzComposerPlugIns()[0]);
        EXPECT_FALSE(checker.performUpdateForApplication("astrel", false, false)) << refused;
    }
    // The folder from the loop is still there and elevation is still on, so only the exit code
    // differs.
    StandInPkexec failing(1); // a step that failed is no refusal
    EXPECT_TRUE(checker.performUpdateForApplication("astrel", false, false));
}

TEST(LegacyPreferences, AnOlderFileNameIsCopiedIntoPlace) {
    zuv::test::TempFolder folder;
    const std::string current = folder.file("com.quorvane.astrel-client.plist");
    // The older name has "_" where the current one has "-".
    const std::string older = folder.file("com.quorvane.astrel_client.plist");
    EXPECT_FALSE(SystemChecker::checkLegacyPreferences(current)); // neither
    ASSERT_TRUE(zuv::test::writeFile(older, "<plist/>"));
    EXPECT_TRUE(SystemChecker::checkLegacyPreferences(current));
    EXPECT_EQ(zuv::test::readFile(current), "<plist/>");
    // The settings are copied, not moved.
    EXPECT_TRUE(fs::exists(older));
    EXPECT_FALSE(SystemChecker::checkLegacyPreferences(current)); // the current one exists now
    const std::string plain = folder.file("Astrel.plist");
    ASSERT_TRUE(zuv::test::writeFile(plain, "<plist/>"));
    EXPECT_FALSE(SystemChecker::checkLegacyPreferences(plain)); // no "-": the same file
}

TEST(ConflictChecker, OtherPartiesPlugInBundlesAreListedAndShown) {
    zuv::test::TempRoots roots;
    const std::string machine = ConflictCheckerController::quartzPlugInFolders()[0];
    const std::string user = ConflictCheckerController::quartzPlugInFolders()[2];
    // Of the six entries laid out here only two are conflicts. The names beginning with ZUV and
    // RIRO are left out, Other.bundle has the wrong extension and Plain.plugin is a file, not a
    // folder. Shouting.PLUGIN shows that the extension is compared without regard to case.
    for (const char *name :
         {"Noise.plugin", "ZUVQuartzComposerPlugInsOld.plugin", "RIRO Tools.plugin", "Other.bundle"})
        fs::create_directories(machine + "/" + name);
    ASSERT_TRUE(zuv::test::writeFile(machine + "/Plain.plugin", "a file"));
    fs::create_directories(user + "/Shouting.PLUGIN");
    const std::vector<std::string> list = ConflictCheckerController::listOfQuartzConflicts();
    // The result follows the order of the folders, which the row numbers below rely on.
    EXPECT_EQ(list, (std::vector<std::string>{machine + "/Noise.plugin", user + "/Shouting.PLUGIN"}));

    // The controller shows itself on construction. The QPointer turns null once the object is
    // deleted, which the last check uses.
    QPointer<ConflictCheckerController> controller = new ConflictCheckerController(list);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(controller->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(controller->table()->rowCount(), 2);
    EXPECT_EQ(controller->table()->item(1, 0)->text().toStdString(), "Shouting.PLUGIN");
    EXPECT_EQ(controller->table()->item(1, 1)->text().toStdString(), user);
    EXPECT_EQ(controller->objectValue("1name", 0), "Noise.plugin");
    EXPECT_EQ(controller->objectValue("3", 0), "");
    controller->ok();
    // No event loop runs in the test, so the deletion that OK puts off has to be delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(controller.isNull()); // it owned itself until OK
}
