/*
 * Checks how Astrel's controller starts up and quits, with the preferences in a temporary folder
 * and a test controller that records what it was asked to do. The fixture registers the defaults
 * first; the start-up tests then build a controller, call awakeFromNib and read its counters to
 * see how far it came. A start can end early, on older preferences or on refused rights, and then
 * no plug-in is loaded and no connect controller exists. The last test needs no controller and
 * covers a helper that reads booleans.
 */
#include "apps/Astrel/AstrelAppController.h"
#include "apps/Astrel/testsupport/AstrelTesting.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "shell/ZUVOperatorAdditions.h"
#include "shell/testsupport/SystemCheckerTesting.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AstrelStartUp : public ::testing::Test {
  protected:
    AstrelStartUp() : defaults("Astrel-Client", preferences.file("Astrel-Client.plist")) {
        AppController::initialize(defaults);
    }
    // Drops what is still posted for every receiver, so that no event of this test is delivered
    // while a later one runs.
    ~AstrelStartUp() override { QCoreApplication::removePostedEvents(nullptr); }

    zuv::test::TempRoots roots;
    // Must stay declared before defaults: members are built in this order, and the path given to
    // defaults comes from this folder.
    zuv::test::TempFolder preferences;
    zuv::UserDefaults defaults;
};

} // namespace

TEST_F(AstrelStartUp, RegistersItsDefaults) {
    const zuv::Value::Dictionary registered = AppController::registeredDefaults();
    EXPECT_EQ(registered.size(), 41u); // its own 39 and the metadata server's two
    // The preferences folder is new, so the values read from here on come from the registration
    // and not from a stored file.
    EXPECT_EQ(defaults.string("livePreviewDevice"), "Proxy Preview from dravik");
    EXPECT_EQ(defaults.integer("growingFileDelay"), 2);
    EXPECT_FALSE(defaults.boolean("enableGraphicTemplates"));
    EXPECT_TRUE(defaults.boolean("metadataServerSidecars"));
    EXPECT_EQ(defaults.real("keyboardTapSeconds"), 1.0);
}

TEST_F(AstrelStartUp, OlderPreferencesRestartTheProgramWithoutThePanel) {
    zuv::test::TempFolder tool;
    TestAppController controller(defaults, {});
    controller.restartTool = tool.file("restart");
    ASSERT_TRUE(zuv::test::writeFile(
        controller.restartTool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + tool.file("args.tmp") + "'\nmv '" +
                                    tool.file("args.tmp") + "' '" + tool.file("args") + "'\n"));
    ::chmod(controller.restartTool.c_str(), 0755);
    // The name has an underscore where the fixture's own file has a hyphen. This file alone, even
    // with an empty dictionary, turns the start into a restart.
    ASSERT_TRUE(zuv::test::writeFile(preferences.file("Astrel_Client.plist"),
                                     "<plist version=\"1.0\"><dict/></plist>"));

    const auto start = std::chrono::steady_clock::now();
    controller.awakeFromNib();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(controller.terminated());
    EXPECT_EQ(controller.terminations, 1);
    EXPECT_EQ(controller.connectController(), nullptr);
    EXPECT_EQ(controller.plugInLoads, 0);
    EXPECT_TRUE(fs::exists(preferences.file("Astrel-Client.plist")));
    // The tool is a process of its own and may finish after awakeFromNib has returned.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return fs::exists(tool.file("args")); }));
    // The tool gets the id of the running process, then the program's name: process 4711 gives the
    // lines "4711" and "Astrel".
    EXPECT_EQ(zuv::test::readFile(tool.file("args")), std::to_string(::getpid()) + "\nAstrel\n");
}

TEST_F(AstrelStartUp, RefusedRightsQuitBeforeAnyPlugInLoads) {
    StandInPkexec pkexec(SystemChecker::kAuthorizationDismissed);
    // Gives the planned update something to remove; the same path is expected in the log below.
    fs::create_directories(SystemChecker::outdatedQuartzComposerPlugIns()[0]);
    TestAppController controller(defaults, {});
    controller.checker = [] {
        auto checker = std::make_unique<TestSystemChecker>();
        checker->elevate = true;
        return checker;
    };
    controller.awakeFromNib();
    EXPECT_TRUE(controller.terminated());
    EXPECT_EQ(controller.plugInLoads, 0);
    EXPECT_EQ(controller.hostInits, 0);
    EXPECT_EQ(controller.connectController(), nullptr);
    // Exactly one elevation, of the system update with the planned removal.
    EXPECT_EQ(zuv::test::readFile(pkexec.log()), SystemChecker::systemUpdateToolPath() + "\nremove\n" +
                                                     SystemChecker::outdatedQuartzComposerPlugIns()[0] +
                                                     "\n--\n");
}

TEST_F(AstrelStartUp, TemplateItemsFollowTheSetting) {
    for (bool enabled : {false, true}) {
        // Written before the controller is built, and each value gets a new controller, so neither
        // round sees menu items of the other.
        defaults.set("enableGraphicTemplates", enabled);
        TestAppController controller(defaults, {});
        controller.awakeFromNib();
        EXPECT_FALSE(controller.terminated());
        EXPECT_EQ(controller.plugInLoads, 1);
        EXPECT_EQ(controller.hostInits, 1);
        EXPECT_EQ(controller.graphicTemplateMenuItem()->isVisible(), enabled);
        EXPECT_EQ(controller.templateChooserMenuItem()->isVisible(), enabled);
        ASSERT_NE(controller.connectController(), nullptr);
        EXPECT_TRUE(controller.connectController()->connectPanel().window()->isVisible());
        EXPECT_TRUE(fs::is_directory(SystemChecker::eventFolder()));
    }
}

TEST_F(AstrelStartUp, AQuitFromTheConnectPanelWritesNoWindowState) {
    TestAppController controller(defaults, {});
    controller.awakeFromNib();
    ASSERT_NE(controller.connectController(), nullptr);
    controller.channelConnectDidQuit(*controller.connectController());
    EXPECT_TRUE(controller.terminated());
    // The test process lives on after the quit, so the application's question on its way out is
    // put by hand.
    controller.applicationShouldTerminate(*zuv::gui::Application::shared());
    EXPECT_FALSE(defaults.object("windowState"));
    EXPECT_FALSE(fs::exists(defaults.filePath()));
}

TEST(AstrelAdditions, BoolWithYESAsDefault) {
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults("additions", folder.file("additions.plist"));
    EXPECT_TRUE(zuv::boolForKeyWithYESAsDefault(defaults, "neverWritten"));
    defaults.set("writtenNo", false);
    EXPECT_FALSE(zuv::boolForKeyWithYESAsDefault(defaults, "writtenNo"));
    // Only a missing key gives YES; a stored text that is no boolean counts as false.
    defaults.set("writtenText", "maybe");
    EXPECT_FALSE(zuv::boolForKeyWithYESAsDefault(defaults, "writtenText"));
}
