// The preferences window, offscreen: the lock, the stop question, the restart
// titles and the tab other programs open; then the program itself on a
// virtual display, compared by pixels with its reference screenshots.
#include "platform/base/ZUVFolders.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/base/ZUVKeepAliveAgents.h"
#include "apps/QuorvanePreferences/ZUVPreferences.h"
#include "apps/QuorvanePreferences/ZUVPreferencesSACellView.h"
#include "ZUVTestPaths.h"
#include "apps/QuorvanePreferences/testsupport/ZUVStayAliveTestMachine.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using zuv::test::readFile;
using zuv::test::writeFile;

namespace {

class Window : public ::testing::Test {
  protected:
    std::string unitFiles() { return machine.unitFiles(); }
    std::unique_ptr<ZUVPreferences> makeWindow(QStringList arguments = {"QuorvanePreferences"}) {
        auto window = std::make_unique<ZUVPreferences>(arguments, "/opt/QuorvanePreferences.bundle", script);
        // Replaces the question for a person's rights with a plain yes, so that a click on the
        // lock opens it without a dialog.
        window->authorize = [] { return true; };
        return window;
    }

    // Must stand before the two references below, since members are initialized in the order of
    // their declaration and these are bound to parts of the machine.
    ZUVStayAliveTestMachine machine;
    zuv::test::TempRoots &roots = machine.roots;
    zuv::test::TempFolder &folder = machine.folder;
    const std::string script = "/opt/QuorvanePreferences.bundle/Contents/Resources/restart.sh";
};

} // namespace

// One window switches Cendro on and goes away; a second one must show that state while locked. The
// files and the systemctl runs are compared at the end, after the unlocking.
TEST_F(Window, ALockedPaneShowsTheStateWithItsBoxesDisabledAndUnlockingWritesNothing) {
    {
        // The inner scope ends this window before the next is built, so the second cannot take the
        // state from a living one.
        auto setup = makeWindow();
        setup->authorizationViewDidAuthorize();
        setup->updateStayAliveForApplication(0, true, true); // Cendro on, without asking
    }
    // The snapshot and the emptied list of runs leave out what the setup did, so the last two
    // checks see only what followed.
    const std::string before = unitFiles();
    machine.forgetRuns();
    auto window = makeWindow();
    ASSERT_EQ(window->saApplicationsTable()->rowCount(), 2);
    EXPECT_FALSE(window->isUnlocked());
    for (int row = 0; row < 2; ++row) {
        // Row 0 is Cendro, switched on above, and row 1 is Dravik, still off. Column 1 holds the
        // stay-alive box, column 3 the path and column 4 the restart box.
        EXPECT_EQ(window->cellView(row, 1)->checkButton()->isChecked(), row == 0);
        EXPECT_FALSE(window->cellView(row, 1)->checkButton()->isEnabled());
        EXPECT_FALSE(window->cellView(row, 4)->checkButton()->isEnabled());
        EXPECT_FALSE(window->cellView(row, 3)->pathControl()->isEnabled());
    }
    EXPECT_EQ(window->cellView(1, 1)->checkButton()->text(), "dravik");
    window->lockButton()->click();
    EXPECT_TRUE(window->isUnlocked());
    EXPECT_TRUE(window->cellView(0, 1)->checkButton()->isEnabled());
    EXPECT_TRUE(window->cellView(0, 4)->checkButton()->isEnabled());
    // Unlocking alone is not enough for the restart box: its application must be kept alive as
    // well.
    EXPECT_FALSE(window->cellView(1, 4)->checkButton()->isEnabled()); // stay-alive off
    // An empty script path turns off the restart box even for Cendro, which is kept alive, while
    // the stay-alive box remains usable.
    auto withoutScript = std::make_unique<ZUVPreferences>(QStringList{}, "/opt/QuorvanePreferences.bundle", "");
    withoutScript->authorizationViewDidAuthorize();
    EXPECT_TRUE(withoutScript->cellView(0, 1)->checkButton()->isEnabled());
    EXPECT_FALSE(withoutScript->cellView(0, 4)->checkButton()->isEnabled());
    EXPECT_EQ(unitFiles(), before);
    EXPECT_EQ(machine.runs(), "");
}

// Clicks the same box four times: on, off with "No", off with "Yes", and on again. Only the two
// clicks that switch it off may ask.
TEST_F(Window, StoppingARunningApplicationAsksFirstAndNoWritesNothing) {
    auto window = makeWindow();
    window->authorizationViewDidAuthorize();
    window->cellView(0, 1)->checkButton()->click(); // on
    const std::string before = unitFiles();
    std::string asked;
    bool answer = false;
    // Captures by reference, so changing answer later changes the reply without setting a new
    // handler.
    window->confirmStop = [&](const ZUVStayAliveApp &entry) {
        asked = entry.name;
        return answer;
    };
    window->cellView(0, 1)->checkButton()->click(); // off: "No"
    EXPECT_EQ(asked, "cendro");
    // Qt has already unticked the box when it reports the click, so after a "No" the window has to
    // tick it again.
    EXPECT_TRUE(window->cellView(0, 1)->checkButton()->isChecked());
    EXPECT_TRUE(window->saApplications()[0].launchctlEnabled);
    EXPECT_EQ(unitFiles(), before);

    answer = true;
    // Emptied so that the next comparison proves a second question and does not find the name left
    // from the first.
    asked.clear();
    window->cellView(0, 1)->checkButton()->click(); // off: "Yes"
    EXPECT_EQ(asked, "cendro");
    EXPECT_FALSE(window->cellView(0, 1)->checkButton()->isChecked());
    // Reads the state back through the keep-alive functions, so the check does not depend on what
    // the window remembers.
    EXPECT_FALSE(zuv::keepalive::launchctlEnabled(
        zuv::keepalive::launchctlDictionaryForLabel("com.quorvane.Borvel.Cendro", "/Applications/Borvel/Cendro.app")));

    asked.clear();
    window->cellView(0, 1)->checkButton()->click(); // on: never asks
    EXPECT_EQ(asked, "");
    EXPECT_TRUE(window->saApplications()[0].launchctlEnabled);
}

TEST_F(Window, ARestartIsTitledWithItsScheduleAndACancelledSheetWritesNothing) {
    auto window = makeWindow();
    window->authorizationViewDidAuthorize();
    window->cellView(0, 1)->checkButton()->click(); // on
    // An empty value stands for a cancelled sheet. The handler reads the variable at each click,
    // so assigning it sets the next answer.
    std::optional<ZUVPreferences::RestartSchedule> sheet;
    window->askRestartSchedule = [&] { return sheet; };
    const std::string before = unitFiles();
    window->cellView(0, 4)->checkButton()->click(); // cancelled
    EXPECT_FALSE(window->saApplications()[0].restart);
    EXPECT_EQ(window->cellView(0, 4)->checkButton()->text(), "No restart");
    EXPECT_EQ(unitFiles(), before);

    // Hours run from 0 to 23, so 24 must be turned down like a cancelled sheet, with no file
    // written.
    sheet = ZUVPreferences::RestartSchedule{24, 0, 1}; // no such hour
    window->cellView(0, 4)->checkButton()->click();
    EXPECT_FALSE(window->saApplications()[0].restart);
    EXPECT_EQ(unitFiles(), before);

    // Hour 7, minute 5 and day 1 become the title "07:05, Mondays" and the timer line "Mon *-*-*
    // 07:05:00", both filled up to two digits.
    sheet = ZUVPreferences::RestartSchedule{7, 5, 1};
    window->cellView(0, 4)->checkButton()->click();
    EXPECT_TRUE(window->cellView(0, 4)->checkButton()->isChecked());
    EXPECT_EQ(window->cellView(0, 4)->checkButton()->text(), "07:05, Mondays");
    // The restart has a unit of its own, the application's label with ".restart" added, apart from
    // the stay-alive unit.
    EXPECT_NE(readFile(zuv::keepalive::agentUnitFile("com.quorvane.Borvel.Cendro.restart", "timer"))
                  .find("OnCalendar=Mon *-*-* 07:05:00"),
              std::string::npos);
}

TEST_F(Window, TheBundlePathAsFirstArgumentOpensTheSystemProfileTab) {
    EXPECT_EQ(makeWindow()->selectedTabIdentifier(), "1");
    // The program's name comes first in the list, so the path is the second element. Only the
    // window's own bundle path selects tab 4; any other leaves tab 1.
    EXPECT_EQ(makeWindow({"QuorvanePreferences", "/opt/QuorvanePreferences.bundle"})->selectedTabIdentifier(), "4");
    EXPECT_EQ(makeWindow({"QuorvanePreferences", "/opt/Other.bundle"})->selectedTabIdentifier(), "1");
}

// First a cancelled save, then two saves that may overlap, each into its own file. Both archives
// must be complete once the window reports that nothing is being saved.
TEST_F(Window, SavingTheSystemProfileRunsOnItsOwnThreadAndEnablesTheButtonAgain) {
    setenv("ZUV_HOST_ROOT", folder.file("host").c_str(), 1);
    ASSERT_TRUE(writeFile(roots.userRoot() + "/Logs/Quorvane/host/cendro.log", "started\n"));
    auto window = makeWindow();
    window->chooseArchivePath = [] { return std::optional<std::string>(); };
    window->spSaveButton()->click(); // cancelled: nothing starts
    EXPECT_FALSE(window->isSavingSystemProfile());
    EXPECT_TRUE(window->spSaveButton()->isEnabled());

    std::vector<std::string> paths{folder.file("Support.zip"), folder.file("Second.zip")};
    size_t asked = 0;
    // Each question hands out the next path, so the two runs never write the same file. There are
    // two paths, so the button may start only two runs here.
    window->chooseArchivePath = [&] { return std::optional<std::string>(paths[asked++]); };
    window->spIncludeAppleSystemProfile()->setChecked(false);
    window->spSaveButton()->click();
    // Holds even if the run is already over, because its end reaches the window through the event
    // loop, which has not run since the click.
    EXPECT_FALSE(window->spSaveButton()->isEnabled());
    window->authorizationViewDidAuthorize(); // enables the button again: two runs may overlap
    window->spSaveButton()->click();
    // The events have to be processed inside the condition; without that the end of the runs would
    // never be delivered and the wait would time out.
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !window->isSavingSystemProfile();
    }));
    EXPECT_TRUE(window->spSaveButton()->isEnabled());
    for (const std::string &path : paths) {
        const std::string bytes = readFile(path);
        // A zip keeps its entry names uncompressed, so they can be found in the raw bytes without
        // opening the archive.
        EXPECT_NE(bytes.find("Logs/host/cendro.log"), std::string::npos) << path;
        EXPECT_EQ(bytes.find("Profile.spx"), std::string::npos) << path;
    }
    unsetenv("ZUV_HOST_ROOT");
}

// ---- the program on a virtual display


TEST_F(Window, TheProgramOnAVirtualDisplayMatchesItsReferences) {
    // The program runs as a process of its own on this display, so it must stay up through both
    // runs.
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string references = std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference";
    const struct {
        std::vector<std::string> arguments;
        const char *reference;
    } runs[] = {{{}, "stayalive.png"}, {{QUORVANE_PREFERENCES_BUNDLE}, "systemprofile.png"}};
    for (const auto &run : runs) {
        const std::string shot = folder.file(run.reference);
        std::vector<std::string> arguments = run.arguments;
        // The program saves its window to the given path and must end with status 0 before the
        // picture is loaded.
        arguments.insert(arguments.end(), {"-screenshot", shot});
        ASSERT_EQ(zuv::guitest::runProgramOnDisplay(QUORVANE_PREFERENCES_PATH, arguments, display), 0) << run.reference;
        QImage picture(QString::fromStdString(shot));
        // A picture that is missing or cannot be decoded loads as a null image, which would make
        // the comparison below meaningless.
        ASSERT_FALSE(picture.isNull());
        std::string message;
        EXPECT_TRUE(zuv::guitest::comparePixels(picture, references + "/" + run.reference, &message)) << message;
    }
    // the program opened on the other tab only with its bundle path
    EXPECT_NE(QImage(QString::fromStdString(folder.file("stayalive.png"))),
              QImage(QString::fromStdString(folder.file("systemprofile.png"))));
}
