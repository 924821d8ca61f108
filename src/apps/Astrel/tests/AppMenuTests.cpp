// Astrel's menus in its main window, joined to a recording channel on
// loopback: every top-level menu opens by its Alt key and offers the
// application's items (one File menu with the window's items, Log Out and
// Quit; Edit; Templates; Help), usable while their commands can run; "System
// Preferences…" with the installed preferences program, or from the build
// folder with the one beside the program. No menu bar
// is left without a window. Log Out brings back a panel that waits for the
// user, even in a program started to join the local channel at once. About
// and Help run from their items, Help also from Ctrl+?; F1 stays the
// operator's play key. Quit ends the program from its item and Ctrl+Q; the
// Templates items open the template chooser and the animation import.
#include "apps/Astrel/testsupport/AstrelTesting.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "apps/Astrel/ImportEdgeController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "shell/testsupport/OperatorMenuTesting.h"
#include "apps/Astrel/TemplateChooserController.h"
#include "guikit2/ZUVGK2AboutPanel.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gui/testsupport/ZUVOpenedURLs.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AstrelMenus : public ::testing::Test {
  protected:
    AstrelMenus() : defaults("Astrel", preferences.file("Astrel.plist")) {
        AppController::initialize(defaults);
        defaults.set("enableGraphicTemplates", true);
        setenv("ZUV_APPLICATIONS_ROOT", applications.path().c_str(), 1);
    }
    ~AstrelMenus() override {
        zuv::guitest::closeMenus();
        if (CommonWindowController *window = CommonWindowController::sharedWindowController())
            window->closeAndReconnect("test over");
        zuv::test::runMainFor(0.05);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("ZUV_APPLICATIONS_ROOT");
    }
    // The controller started with the arguments and joined to the channel: its main window.
    QMainWindow *startAndJoin(std::vector<std::string> arguments = {}) {
        controller = std::make_unique<TestAppController>(defaults, std::move(arguments));
        controller->awakeFromNib();
        EXPECT_EQ(operatortest::parentlessMenuBars(), 0) << "after the start-up";
        EXPECT_TRUE(channel.started());
        if (!controller->connectController()) return nullptr;
        net = zuv::test::loopbackChannelClient(channel, "channel", nullptr);
        controller->channelConnectBrowserConnectToNetClient(*controller->connectController(), net);
        ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
        return window ? window->window() : nullptr;
    }
    void installPreferencesProgram(bool installed) {
        const std::string program = zuv::folders::mapApplicationPath(AppController::kPreferencesProgram);
        if (installed) {
            ASSERT_TRUE(zuv::test::writeFile(program, "#!/bin/sh\n"));
            ::chmod(program.c_str(), 0755);
        } else {
            std::filesystem::remove(program);
        }
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder preferences, applications;
    zuv::UserDefaults defaults;
    devicestest::RecordingChannel channel;
    ZUVNetworkClient::Ptr net;
    std::unique_ptr<TestAppController> controller;
    zuv::guitest::ScreenshotsOnFailure screenshots;
};

} // namespace

TEST_F(AstrelMenus, EveryMenuOpensByItsAltKeyWithTheApplicationsItemsUsable) {
    installPreferencesProgram(true);
    QMainWindow *window = startAndJoin();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(operatortest::parentlessMenuBars(), 0) << "with the main window";

    const QStringList titles = operatortest::menuTitles(*window);
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "Window", "Templates", "Help"}));
    const auto shown = operatortest::expectMenusOpenFromTheKeyboard(
        *window, {{"File", {"New Show", "Open Show…", "Save As…", "Preferences…", "Save Playlist As…", "Log Out",
                            "Quit"}},
                  {"Edit", {"Cut", "Copy", "Paste", "Delete", "System Preferences…"}},
                  {"Templates", {"Template Chooser…", "Import Animation Project…"}},
                  {"Help", {"Astrel Help", "About Astrel"}}});
    // The application's items come after the window's own, Quit last.
    ASSERT_TRUE(shown.count("File"));
    EXPECT_EQ(shown.at("File").back(), "Quit");
    EXPECT_EQ(shown.at("File").count("Log Out"), 1);
    EXPECT_EQ(controller->quitMenuItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// The tests run from the build folder, as Astrel does there: the preferences
// program built beside them serves while none is installed.
TEST_F(AstrelMenus, SystemPreferencesIsUsableWithTheInstalledProgramAndFromTheBuildFolder) {
    const std::string beside = (std::filesystem::path(zuv::executablePath()).parent_path() / "QuorvanePreferences").string();
    ASSERT_EQ(::access(beside.c_str(), X_OK), 0) << "the build puts the preferences program beside the tests";
    QMainWindow *window = startAndJoin();
    ASSERT_NE(window, nullptr);
    const std::string installed = zuv::folders::mapApplicationPath(AppController::kPreferencesProgram);
    for (bool isInstalled : {false, true, false}) {
        installPreferencesProgram(isInstalled);
        std::string why;
        QMenu *edit = zuv::guitest::openMenu(window, "Edit", &why);
        ASSERT_NE(edit, nullptr) << why;
        const QAction *item = zuv::guitest::menuItem(edit, "System Preferences…");
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled()) << "installed " << isInstalled;
        EXPECT_EQ(AppController::preferencesProgram(), isInstalled ? installed : beside);
        zuv::guitest::closeMenus();
    }
}

TEST_F(AstrelMenus, WithoutGraphicTemplatesTheTemplatesMenuIsNotShown) {
    defaults.set("enableGraphicTemplates", false);
    QMainWindow *window = startAndJoin();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(operatortest::menuTitles(*window), (QStringList{"File", "Edit", "Window", "Help"}));
}

TEST_F(AstrelMenus, LogOutBringsBackAPanelThatWaitsForTheUserEvenWhenStartedToJoinAtOnce) {
    QMainWindow *window = startAndJoin({"autoconnect"});
    ASSERT_NE(window, nullptr);
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"File", "Log Out"}, &why)) << why;
    ASSERT_TRUE(zuv::test::runMainUntil([] { return CommonWindowController::sharedWindowController() == nullptr; }));
    ASSERT_NE(controller->connectController(), nullptr);
    EXPECT_FALSE(controller->shownMainWindow());
    EXPECT_EQ(controller->connectController()->connectPanel().status(), "User logged out");
    EXPECT_EQ(controller->connectController()->netClient(), nullptr) << "no new attempt of its own";
}

TEST_F(AstrelMenus, AboutAndHelpRunFromTheirItemsAndHelpFromItsShortcut) {
    QMainWindow *window = startAndJoin();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return zuv::guitest::keyWindow() == window; }))
        << (zuv::guitest::keyWindow() ? zuv::guitest::keyWindow()->metaObject()->className() : "none") << " "
        << (zuv::guitest::keyWindow() ? zuv::guitest::keyWindow()->windowTitle().toStdString() : "");
    std::string why;

    // About: its panel, headed by the program's name and version, closed by the operator.
    int abouts = 0;
    QString header;
    zuv::guitest::whenShown([](QWidget *shown) { return shown->windowTitle().startsWith("About "); },
                            [&](QWidget *panel) {
                                ++abouts;
                                if (auto *view = panel->findChild<ZUVGK2PanelView *>(); view && view->label())
                                    header = view->label()->text();
                                panel->close();
                            });
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"Help", "About Astrel"}, &why)) << why;
    EXPECT_EQ(abouts, 1);
    EXPECT_TRUE(QRegularExpression("^\\S+ \\| [0-9]+\\.[0-9]+\\.[0-9]+").match(header).hasMatch())
        << header.toStdString();

    // Help: the product's page in the desktop's browser, from the item and from Ctrl+?.
    zuv::guitest::OpenedURLs browser("https");
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"Help", "Astrel Help"}, &why)) << why;
    zuv::guitest::pressKey(Qt::Key_Question, Qt::ControlModifier);
    // F1 is the operator's play key: it opens nothing.
    zuv::guitest::pressKey(Qt::Key_F1);
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(AppController::kHelpPage), QUrl(AppController::kHelpPage)}));
}

TEST_F(AstrelMenus, QuitEndsTheProgramFromItsItemAndFromCtrlQ) {
    QMainWindow *window = startAndJoin();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return zuv::guitest::keyWindow() == window; }));
    zuv::guitest::pressKey(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(controller->terminations, 1) << "Ctrl+Q in the main window";
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"File", "Quit"}, &why)) << why;
    EXPECT_EQ(controller->terminations, 2) << "File ▸ Quit";
    EXPECT_TRUE(controller->terminated());
}

TEST_F(AstrelMenus, TheTemplatesItemsOpenTheTemplateChooserAndTheAnimationImport) {
    QMainWindow *window = startAndJoin();
    ASSERT_NE(window, nullptr);
    ManagerWindowController *main = ManagerWindowController::sharedManagerWindowController();
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"Templates", "Template Chooser…"}, &why)) << why;
    ASSERT_NE(main->templateChooser(), nullptr);
    EXPECT_TRUE(main->templateChooser()->isVisible());
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window, {"Templates", "Import Animation Project…"}, &why)) << why;
    ASSERT_NE(main->importEdgeController(), nullptr);
    EXPECT_TRUE(main->importEdgeController()->isVisible());
}
