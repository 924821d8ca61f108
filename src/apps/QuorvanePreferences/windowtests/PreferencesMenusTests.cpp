// The preferences window's menus and sheets, offscreen: the menus on the
// window's own bar, each opened by its Alt key with its items usable; the
// stop question, the restart sheet and the archive's save panel opened the
// way the window opens them, with the buttons a person may use enabled.
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "apps/QuorvanePreferences/ZUVPreferences.h"
#include "apps/QuorvanePreferences/ZUVPreferencesSACellView.h"
#include "apps/QuorvanePreferences/testsupport/ZUVStayAliveTestMachine.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>

namespace {

class PreferencesMenus : public ::testing::Test {
  protected:
    std::unique_ptr<ZUVPreferences> makeWindow() {
        auto window = std::make_unique<ZUVPreferences>(QStringList{"QuorvanePreferences"},
                                                       "/opt/QuorvanePreferences.bundle", script);
        window->authorize = [] { return true; };
        window->show();
        return window;
    }
    // Once shown, the window offers every button usable (the one to use among them) and is ended with closer.
    static void expectUsableThenClick(std::function<bool(QWidget *)> matches, const QString &offered,
                                      const QString &closer) {
        zuv::guitest::whenShown(std::move(matches), [offered, closer](QWidget *window) {
            EXPECT_EQ(zuv::guitest::unusableButtons(window), QStringList());
            EXPECT_TRUE(zuv::guitest::isActionable(zuv::guitest::findButton(offered, window)));
            std::string why;
            EXPECT_TRUE(zuv::guitest::clickButton(closer, window, &why)) << why;
        });
    }

    ZUVStayAliveTestMachine machine;
    const std::string script = "/opt/QuorvanePreferences.bundle/Contents/Resources/restart.sh";
    zuv::guitest::ScreenshotsOnFailure screenshots;
};

} // namespace

TEST_F(PreferencesMenus, EveryMenuOpensByItsAltKeyWithItsItemsUsable) {
    auto window = makeWindow();
    QMenuBar *bar = zuv::guitest::menuBarOf(window.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), window.get());
    EXPECT_EQ(zuv::guitest::menuBarProblems(window.get()), QStringList());
    const std::pair<QString, QStringList> menus[] = {
        {"File", {"Save System Profile...", "Close", "Quit Quorvane Preferences"}},
        {"View", {"Stay Alive", "System Profile"}},
        {"Help", {"About Quorvane Preferences"}},
    };
    for (const auto &[title, items] : menus) {
        std::string why;
        QMenu *menu = zuv::guitest::openMenu(window.get(), title, &why);
        ASSERT_NE(menu, nullptr) << why;
        EXPECT_EQ(zuv::guitest::menuItemTitles(menu), items);
        for (const QString &item : items)
            EXPECT_TRUE(zuv::guitest::menuItem(menu, item)->isEnabled()) << item.toStdString();
        zuv::guitest::closeMenus();
    }
    // The View menu switches the tabs by keyboard.
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window.get(), {"View", "System Profile"}, &why)) << why;
    EXPECT_EQ(window->selectedTabIdentifier(), "4");
    zuv::guitest::pressKeys(QKeySequence("Ctrl+1"));
    EXPECT_EQ(window->selectedTabIdentifier(), "1");
}

TEST_F(PreferencesMenus, SavingTheProfileFromTheMenuFollowsTheButtonsState) {
    setenv("ZUV_HOST_ROOT", machine.folder.file("host").c_str(), 1);
    auto window = makeWindow();
    const std::string archive = machine.folder.file("Support.zip");
    int asked = 0;
    window->chooseArchivePath = [&] {
        ++asked;
        return std::optional<std::string>(archive);
    };
    window->spIncludeAppleSystemProfile()->setChecked(false);
    std::string why;
    QMenu *file = zuv::guitest::openMenu(window.get(), "File", &why);
    ASSERT_NE(file, nullptr) << why;
    QAction *item = zuv::guitest::menuItem(file, "Save System Profile...");
    zuv::guitest::closeMenus();
    ASSERT_NE(item, nullptr);
    // The button starts a run: the item is off with it until the archive is written (its end
    // reaches the window only through the event loop, which has not run yet).
    window->spSaveButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(item->isEnabled());
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return !window->isSavingSystemProfile(); }, 30));
    EXPECT_TRUE(item->isEnabled());
    // And the item, chosen by keyboard, starts one.
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(window.get(), {"File", "Save System Profile..."}, &why)) << why;
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(zuv::guitest::runEventsUntil([&] { return !window->isSavingSystemProfile(); }, 30));
    EXPECT_FALSE(zuv::test::readFile(archive).empty());
    unsetenv("ZUV_HOST_ROOT");
}

TEST_F(PreferencesMenus, TheSheetsOpenWithTheirButtonsUsable) {
    auto window = makeWindow();
    window->lockButton()->click();
    ASSERT_TRUE(window->isUnlocked());
    window->cellView(0, 1)->checkButton()->click(); // stay-alive on: never asks
    ASSERT_TRUE(window->saApplications()[0].launchctlEnabled);

    // The restart sheet: hour, minute, day; OK and Cancel usable from the start.
    expectUsableThenClick([](QWidget *w) { return w->windowTitle() == "Scheduled Restart"; }, "OK", "Cancel");
    window->cellView(0, 4)->checkButton()->click();
    EXPECT_FALSE(window->saApplications()[0].restart);

    // The stop question: "No" and "Yes".
    expectUsableThenClick([](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; }, "Yes", "No");
    window->cellView(0, 1)->checkButton()->click();
    EXPECT_TRUE(window->saApplications()[0].launchctlEnabled);

    // The archive's save panel: "Save" waits for a name (the panel's rule), "Cancel" does not.
    zuv::guitest::whenShown([](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; },
                            [](QWidget *panel) {
                                QWidget *save = zuv::guitest::findButton("Save", panel);
                                auto *name = panel->findChild<QLineEdit *>("fileNameEdit");
                                ASSERT_NE(save, nullptr);
                                ASSERT_NE(name, nullptr);
                                name->clear();
                                EXPECT_FALSE(zuv::guitest::isActionable(save));
                                zuv::guitest::typeInto(name, "Support");
                                EXPECT_TRUE(zuv::guitest::isActionable(save));
                                std::string why;
                                EXPECT_TRUE(zuv::guitest::clickButton("Cancel", panel, &why)) << why;
                            });
    window->spSaveButton()->click();
    EXPECT_FALSE(window->isSavingSystemProfile());
}
