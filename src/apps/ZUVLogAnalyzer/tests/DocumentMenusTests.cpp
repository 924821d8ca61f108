// The program's menus on the document window's own menu bar, on Qt's
// offscreen platform: every menu opens by its Alt key with its items, each
// item enabled exactly while its action can run (the exports by mode, the
// merge with a second document, the system lists once found), and an item
// chosen by keyboard does its work.
#include "apps/ZUVLogAnalyzer/tests/ZUVLogAnalyzerTestSupport.h"

#include "guikit2/ZUVGK2TableView.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

using namespace zuv::analyzertest;
using zuv::test::TempFolder;
using zuv::test::writeFile;

namespace {

const std::vector<std::pair<QString, QStringList>> kMenus = {
    {"File",
     {"Open...", "Local Logs", "Save Selection As CSV...", "Save Selection As Text...", "Close",
      "Quit ZUV Log Analyzer"}},
    {"Document", {"Merge Documents", "Show System Logs", "Show System Profile", "Squash Script Profile"}},
    {"Help", {"About ZUV Log Analyzer"}},
};

// The items of every menu, each opened by its Alt key, that are disabled.
QStringList disabledItems(QWidget *window) {
    QStringList disabled;
    for (const auto &[title, items] : kMenus) {
        std::string why;
        QMenu *menu = zuv::guitest::openMenu(window, title, &why);
        EXPECT_NE(menu, nullptr) << why;
        EXPECT_EQ(zuv::guitest::menuItemTitles(menu), items) << title.toStdString();
        for (const QString &item : zuv::guitest::menuItemTitles(menu))
            if (!zuv::guitest::menuItem(menu, item)->isEnabled()) disabled << item;
        zuv::guitest::closeMenus();
    }
    return disabled;
}

void writeLines(const TempFolder &logs, const std::string &name) {
    EXPECT_TRUE(writeFile(logs.file(name), "2014-03-01 10:00:00 x ON 1\n2014-03-01 10:00:01 x OFF 2\n"));
}

} // namespace

TEST(DocumentMenus, TheBarIsTheWindowsOwnAndEveryMenuOpensByItsAltKey) {
    TestResources resources;
    ZUVDocument document(nullptr, resources.path());
    document.show();
    zuv::guitest::ScreenshotsOnFailure screenshots;
    QMenuBar *bar = zuv::guitest::menuBarOf(&document);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), &document);
    EXPECT_EQ(zuv::guitest::menuBarProblems(&document), QStringList());
    // Every button of the window can be used from the start (the range of the empty lane is chosen too).
    EXPECT_EQ(zuv::guitest::unusableButtons(&document), QStringList());
    // An untitled document in log mode has nothing to merge, list or squash, and no call trees to export.
    EXPECT_EQ(disabledItems(&document),
              QStringList({"Save Selection As CSV...", "Merge Documents", "Show System Logs",
                           "Show System Profile", "Squash Script Profile"}));
}

TEST(DocumentMenus, EachItemIsEnabledWhileItsActionCanRun) {
    TestResources resources;
    TempFolder logs, profiles, other;
    writeLines(logs, "t-2014-03-01.log");
    ASSERT_TRUE(writeFile(logs.file("system.log"), "a system log"));
    ASSERT_TRUE(writeFile(logs.file("machine.spx"), "a system profile"));
    ASSERT_TRUE(
        writeFile(profiles.file("a.jsprofile"), scriptProfile({{0, "draw", 3500000}, {0, "tick", 20}})));
    writeLines(other, "t-2014-03-02.log");
    ZUVDocumentController controller;
    zuv::guitest::ScreenshotsOnFailure screenshots;

    auto withLists = loadedDocument(resources, {logs.path()}, &controller);
    withLists->show();
    ASSERT_EQ(withLists->systemLogs().size(), 1u);
    ASSERT_EQ(withLists->systemProfiles().size(), 1u);
    EXPECT_EQ(zuv::guitest::unusableButtons(withLists.get()), QStringList());
    EXPECT_EQ(disabledItems(withLists.get()),
              QStringList({"Save Selection As CSV...", "Merge Documents", "Squash Script Profile"}));

    // Script profiles: their export and squash instead of the log list's export.
    auto scripts = loadedDocument(resources, {profiles.path()});
    scripts->show();
    ASSERT_EQ(scripts->mode(), 1);
    EXPECT_EQ(disabledItems(scripts.get()), QStringList({"Save Selection As Text...", "Merge Documents",
                                                         "Show System Logs", "Show System Profile"}));

    // A second document of the program: now there is something to merge.
    auto second = loadedDocument(resources, {other.path()}, &controller);
    EXPECT_EQ(disabledItems(withLists.get()),
              QStringList({"Save Selection As CSV...", "Squash Script Profile"}));

    // While a load runs (its end reaches the window through the event loop, not run here) what reads the
    // lanes waits: the open buttons and items, the range button, the exports.
    ZUVDocument loading(nullptr, resources.path());
    loading.show();
    ASSERT_TRUE(loading.loadLogs({other.path()}));
    EXPECT_EQ(zuv::guitest::unusableButtons(&loading),
              QStringList({"Open...", "Local Logs", loading.logRangeButton()->text()}));
    const QMenu *file = zuv::guitest::menuBarOf(&loading)->actions().front()->menu();
    for (const QString &item : kMenus.front().second)
        EXPECT_EQ(zuv::guitest::menuItem(file, item)->isEnabled(),
                  item == "Close" || item == "Quit ZUV Log Analyzer")
            << item.toStdString();
    loading.waitUntilLoaded();
    EXPECT_EQ(zuv::guitest::unusableButtons(&loading), QStringList());
}

TEST(DocumentMenus, AnItemChosenByKeyboardDoesItsWork) {
    TestResources resources;
    TempFolder logs;
    writeLines(logs, "t-2014-03-01.log");
    ASSERT_TRUE(writeFile(logs.file("system.log"), "a system log"));
    auto document = loadedDocument(resources, {logs.path()});
    document->show();
    std::vector<std::string> opened;
    document->openWithDesktop = [&](const std::string &path) { opened.push_back(path); };
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(document.get(), {"Document", "Show System Logs"}, &why)) << why;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "system.log");
    // Open asks for the logs to add (none chosen: nothing changes).
    int asked = 0;
    document->chooseLogs = [&] {
        ++asked;
        return std::vector<std::string>{};
    };
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(document.get(), {"File", "Open..."}, &why)) << why;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(document->isLoading());
}

// The export's save panel, opened from the menu as a person opens it: it
// proposes the document's name, so "Save" is usable at once; the chosen file
// gets the selected rows. The open panel offers "Cancel" and its profile
// pop-up; its "Anaylze" waits for a choice (the panel's rule).
TEST(DocumentMenus, TheExportAndOpenPanelsOfferTheirButtons) {
    TestResources resources;
    TempFolder logs, out;
    writeLines(logs, "t-2014-03-01.log");
    auto document = loadedDocument(resources, {logs.path()});
    document->show();
    document->logSearchButtons(0, 1); // the "On" row's events
    ASSERT_EQ(document->logTableModel()->rowCount(), 1);
    document->logTable()->selectRow(0);
    zuv::guitest::ScreenshotsOnFailure screenshots;

    const std::string exported = out.file("Selection.txt");
    zuv::guitest::whenShown(
        [](QWidget *w) { return w->windowTitle() == "Save As text..."; },
        [&](QWidget *panel) {
            EXPECT_TRUE(zuv::guitest::isActionable(zuv::guitest::findButton("Save", panel)));
            EXPECT_TRUE(zuv::guitest::isActionable(zuv::guitest::findButton("Cancel", panel)));
            auto *name = panel->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            zuv::guitest::typeInto(name, QString::fromStdString(exported));
            std::string why;
            EXPECT_TRUE(zuv::guitest::clickButton("Save", panel, &why)) << why;
        });
    std::string why;
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(document.get(), {"File", "Save Selection As Text..."}, &why))
        << why;
    EXPECT_EQ(zuv::test::readFile(exported), "2014-03-01 10:00:00 x ON 1\n");

    zuv::guitest::whenShown(
        [](QWidget *w) { return w->windowTitle() == "Choose Logs Files or System Profile"; },
        [](QWidget *panel) {
            EXPECT_TRUE(zuv::guitest::isActionable(zuv::guitest::findButton("Cancel", panel)));
            QWidget *analyze = zuv::guitest::findButton("Anaylze", panel);
            ASSERT_NE(analyze, nullptr);
            EXPECT_FALSE(zuv::guitest::isActionable(analyze));
            EXPECT_NE(panel->findChild<QComboBox *>(), nullptr);
            std::string why;
            EXPECT_TRUE(zuv::guitest::clickButton("Cancel", panel, &why)) << why;
        });
    ASSERT_TRUE(zuv::guitest::chooseMenuItem(document.get(), {"File", "Open..."}, &why)) << why;
    EXPECT_FALSE(document->isLoading());
}
