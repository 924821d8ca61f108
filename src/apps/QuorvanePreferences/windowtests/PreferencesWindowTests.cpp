// The preferences window, offscreen: the lock, the stop question, the restart
// titles and the tab other programs open; then the program itself on a
// virtual display, compared by pixels with its reference screenshots.
#include "ZUVFolders.h"
#include "ZUVGUITestSupport.h"
#include "ZUVKeepAliveAgents.h"
#include "ZUVPreferences.h"
#include "ZUVPreferencesSACellView.h"
#include "ZUVTestPaths.h"
#include "ZUVTestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char **environ;

using zuv::test::readFile;
using zuv::test::writeFile;

namespace {

// An applications root holding Cendro and Dravik of one product folder, a
// systemctl stand-in and the restart script of the program's bundle.
class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ZUV_APPLICATIONS_ROOT", folder.file("apps").c_str(), 1);
        setenv("ZUV_SYSTEMCTL", folder.file("systemctl").c_str(), 1);
        ASSERT_TRUE(writeFile(folder.file("systemctl"), "#!/bin/sh\necho \"$*\" >> \"" + folder.file("runs") + "\"\n"));
        chmod(folder.file("systemctl").c_str(), 0755);
        for (const char *program : {"Borvel/Cendro", "Borvel/Dravik"}) {
            ASSERT_TRUE(writeFile(folder.file("apps/") + program, "#!/bin/sh\n"));
            chmod(folder.file(std::string("apps/") + program).c_str(), 0755);
        }
    }
    void TearDown() override {
        unsetenv("ZUV_APPLICATIONS_ROOT");
        unsetenv("ZUV_SYSTEMCTL");
    }
    std::string unitFiles() {
        std::string all;
        const std::string unitFolder = roots.userRoot() + "/systemd/user";
        for (const std::string &name : zuv::folders::listFolder(unitFolder).value_or(std::vector<std::string>{}))
            all += name + ":\n" + readFile(unitFolder + "/" + name);
        return all;
    }
    std::unique_ptr<ZUVPreferences> makeWindow(QStringList arguments = {"QuorvanePreferences"}) {
        auto window = std::make_unique<ZUVPreferences>(arguments, "/opt/QuorvanePreferences.bundle", script);
        window->authorize = [] { return true; };
        return window;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    const std::string script = "/opt/QuorvanePreferences.bundle/Contents/Resources/restart.sh";
};

} // namespace

TEST_F(Window, ALockedPaneShowsTheStateWithItsBoxesDisabledAndUnlockingWritesNothing) {
    {
        auto setup = makeWindow();
        setup->authorizationViewDidAuthorize();
        setup->updateStayAliveForApplication(0, true, true); // Cendro on, without asking
    }
    const std::string before = unitFiles();
    std::remove(folder.file("runs").c_str());
    auto window = makeWindow();
    ASSERT_EQ(window->saApplicationsTable()->rowCount(), 2);
    EXPECT_FALSE(window->isUnlocked());
    for (int row = 0; row < 2; ++row) {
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
    EXPECT_FALSE(window->cellView(1, 4)->checkButton()->isEnabled()); // stay-alive off
    EXPECT_EQ(unitFiles(), before);
    EXPECT_EQ(readFile(folder.file("runs")), "");
}

TEST_F(Window, StoppingARunningApplicationAsksFirstAndNoWritesNothing) {
    auto window = makeWindow();
    window->authorizationViewDidAuthorize();
    window->cellView(0, 1)->checkButton()->click(); // on
    const std::string before = unitFiles();
    std::string asked;
    bool answer = false;
    window->confirmStop = [&](const ZUVStayAliveApp &entry) {
        asked = entry.name;
        return answer;
    };
    window->cellView(0, 1)->checkButton()->click(); // off: "No"
    EXPECT_EQ(asked, "cendro");
    EXPECT_TRUE(window->cellView(0, 1)->checkButton()->isChecked());
    EXPECT_TRUE(window->saApplications()[0].launchctlEnabled);
    EXPECT_EQ(unitFiles(), before);

    answer = true;
    asked.clear();
    window->cellView(0, 1)->checkButton()->click(); // off: "Yes"
    EXPECT_EQ(asked, "cendro");
    EXPECT_FALSE(window->cellView(0, 1)->checkButton()->isChecked());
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
    std::optional<ZUVPreferences::RestartSchedule> sheet;
    window->askRestartSchedule = [&] { return sheet; };
    const std::string before = unitFiles();
    window->cellView(0, 4)->checkButton()->click(); // cancelled
    EXPECT_FALSE(window->saApplications()[0].restart);
    EXPECT_EQ(window->cellView(0, 4)->checkButton()->text(), "No restart");
    EXPECT_EQ(unitFiles(), before);

    sheet = ZUVPreferences::RestartSchedule{24, 0, 1}; // no such hour
    window->cellView(0, 4)->checkButton()->click();
    EXPECT_FALSE(window->saApplications()[0].restart);
    EXPECT_EQ(unitFiles(), before);

    sheet = ZUVPreferences::RestartSchedule{7, 5, 1};
    window->cellView(0, 4)->checkButton()->click();
    EXPECT_TRUE(window->cellView(0, 4)->checkButton()->isChecked());
    EXPECT_EQ(window->cellView(0, 4)->checkButton()->text(), "07:05, Mondays");
    EXPECT_NE(readFile(zuv::keepalive::agentUnitFile("com.quorvane.Borvel.Cendro.restart", "timer"))
                  .find("OnCalendar=Mon *-*-* 07:05:00"),
              std::string::npos);
}

TEST_F(Window, TheBundlePathAsFirstArgumentOpensTheSystemProfileTab) {
    EXPECT_EQ(makeWindow()->selectedTabIdentifier(), "1");
    EXPECT_EQ(makeWindow({"QuorvanePreferences", "/opt/QuorvanePreferences.bundle"})->selectedTabIdentifier(), "4");
    EXPECT_EQ(makeWindow({"QuorvanePreferences", "/opt/Other.bundle"})->selectedTabIdentifier(), "1");
}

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
    window->chooseArchivePath = [&] { return std::optional<std::string>(paths[asked++]); };
    window->spIncludeAppleSystemProfile()->setChecked(false);
    window->spSaveButton()->click();
    EXPECT_FALSE(window->spSaveButton()->isEnabled());
    window->authorizationViewDidAuthorize(); // enables the button again: two runs may overlap
    window->spSaveButton()->click();
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !window->isSavingSystemProfile();
    }));
    EXPECT_TRUE(window->spSaveButton()->isEnabled());
    for (const std::string &path : paths) {
        const std::string bytes = readFile(path);
        EXPECT_NE(bytes.find("Logs/host/cendro.log"), std::string::npos) << path;
        EXPECT_EQ(bytes.find("Profile.spx"), std::string::npos) << path;
    }
    unsetenv("ZUV_HOST_ROOT");
}

// ---- the program on a virtual display

namespace {

// Runs the program with the arguments and "-screenshot <file>" on the display;
// its exit status, or -1.
int runProgram(std::vector<std::string> arguments, const std::string &screenshot,
               const zuv::guitest::VirtualDisplay &display) {
    std::vector<std::string> words{QUORVANE_PREFERENCES_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.insert(words.end(), {"-screenshot", screenshot});
    std::vector<char *> argv;
    for (auto &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char **item = environ; *item; ++item)
        if (std::string(*item).rfind("DISPLAY=", 0) != 0 && std::string(*item).rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.emplace_back(*item);
    environment.push_back("DISPLAY=" + display.name());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char *> envp;
    for (auto &item : environment) envp.push_back(item.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return -1;
    int status = 0;
    for (int waited = 0; waited < 6000; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace

TEST_F(Window, TheProgramOnAVirtualDisplayMatchesItsReferences) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string references = std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference";
    const struct {
        std::vector<std::string> arguments;
        const char *reference;
    } runs[] = {{{}, "stayalive.png"}, {{QUORVANE_PREFERENCES_BUNDLE}, "systemprofile.png"}};
    for (const auto &run : runs) {
        const std::string shot = folder.file(run.reference);
        ASSERT_EQ(runProgram(run.arguments, shot, display), 0) << run.reference;
        QImage picture(QString::fromStdString(shot));
        ASSERT_FALSE(picture.isNull());
        std::string message;
        EXPECT_TRUE(zuv::guitest::comparePixels(picture, references + "/" + run.reference, &message)) << message;
    }
    // the program opened on the other tab only with its bundle path
    EXPECT_NE(QImage(QString::fromStdString(folder.file("stayalive.png"))),
              QImage(QString::fromStdString(folder.file("systemprofile.png"))));
}
