// The window test driver against a small window of its own: menus opened by
// their Alt keys and items chosen by the arrow keys, buttons clicked only
// when a person could click them, text typed into fields.
#include "platform/gui/testsupport/ZUVInputDriver.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace zuv::guitest;

namespace {

// The counters show which actions really fired, so a test can tell a chosen item from one merely
// passed over. The actions capture this, so the object has to stay where it was built; the
// QMainWindow member already rules out copying.
struct MenuWindow {
    QMainWindow window;
    QAction *open = nullptr, *save = nullptr, *recentItem = nullptr, *quit = nullptr;
    int opened = 0, saved = 0, recent = 0;
    MenuWindow() {
        QMenu *file = window.menuBar()->addMenu("&File");
        open = file->addAction("Open…", [this] { ++opened; });
        file->addSeparator();
        save = file->addAction("Save", [this] { ++saved; });
        save->setShortcut(QKeySequence::Save);
        QMenu *recentMenu = file->addMenu("Open Recent");
        recentItem = recentMenu->addAction("Show.xml", [this] { ++recent; });
        quit = file->addAction("Quit");
        // A disabled item that is still listed in the menu, for the case where choosing it must
        // fail with a reason.
        quit->setEnabled(false);
        window.menuBar()->addMenu("&Help")->addAction("About");
        // No ampersand here on purpose: this menu has no Alt key, so openMenu() must refuse it and
        // menuBarProblems() must name it.
        window.menuBar()->addMenu("Tools")->addAction("Check");
        window.setCentralWidget(new QLineEdit);
        window.resize(400, 300);
        window.show();
    }
};

} // namespace

TEST(InputDriver, MenusOpenByTheirAltKeysAndItemsAreChosenByTheArrowKeys) {
    MenuWindow w;
    ScreenshotsOnFailure screenshots;
    QMenu *file = openMenu(&w.window, "File");
    ASSERT_NE(file, nullptr);
    // The separator after "Open…" has no entry in the list, while the disabled "Quit" has one.
    EXPECT_EQ(menuItemTitles(file), QStringList({"Open…", "Save", "Open Recent", "Quit"}));
    closeMenus();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    std::string why;
    ASSERT_TRUE(chooseMenuItem(&w.window, {"File", "Save"}, &why)) << why;
    EXPECT_EQ(w.saved, 1);
    // Each title in the list goes one menu deeper, the last one being the item to trigger.
    ASSERT_TRUE(chooseMenuItem(&w.window, {"File", "Open Recent", "Show.xml"}, &why)) << why;
    EXPECT_EQ(w.recent, 1);
    // "Open…" is the first item of the menu, so reaching the items below it must not trigger it.
    EXPECT_EQ(w.opened, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The shortcut reaches the action through the window.
    pressKeys(QKeySequence::Save);
    // One save came from the menu and one from the shortcut, hence 2.
    EXPECT_EQ(w.saved, 2);
}

// Each refusal has to show in the return value and leave its cause in why; the searches look for a
// fragment of the message, so its other wording may change.
TEST(InputDriver, WhatAPersonCannotReachIsReportedNotDone) {
    MenuWindow w;
    std::string why;
    EXPECT_FALSE(chooseMenuItem(&w.window, {"File", "Quit"}, &why));
    EXPECT_NE(why.find("disabled"), std::string::npos) << why;
    EXPECT_FALSE(chooseMenuItem(&w.window, {"File", "Export"}, &why));
    EXPECT_NE(why.find("no item"), std::string::npos) << why;
    EXPECT_EQ(openMenu(&w.window, "Tools", &why), nullptr);
    EXPECT_NE(why.find("no Alt key"), std::string::npos) << why;
    // A failed choice must also close whatever it opened on the way, or the popup would take the
    // keys meant for the next step.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A menu bar of no window is shown nowhere: its menus cannot be opened.
    auto parentless = std::make_unique<QMenuBar>();
    // "&Edit" has a proper Alt key, so the refusal below can only come from the bar not belonging
    // to the window.
    parentless->addMenu("&Edit")->addAction("Delete");
    QMainWindow bare;
    bare.show();
    EXPECT_EQ(openMenu(&bare, "Edit", &why), nullptr);
    EXPECT_NE(why.find("no menu"), std::string::npos) << why;
}

TEST(InputDriver, AWindowOfAModalRunIsAnsweredInsideTheRun) {
    QDialog sheet;
    sheet.setWindowTitle("Question");
    auto *layout = new QVBoxLayout(&sheet);
    auto *ok = new QPushButton("OK");
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &sheet, &QDialog::accept);
    // This has to be set up before exec(), which blocks until the dialog closes. The predicate
    // picks the dialog by its title, the click on OK runs accept(), and that ends exec() with
    // Accepted.
    whenShown([](QWidget *w) { return w->windowTitle() == "Question"; },
              [](QWidget *shown) { EXPECT_TRUE(clickButton("OK", shown)); });
    EXPECT_EQ(sheet.exec(), QDialog::Accepted);
}

TEST(InputDriver, AMenuBarsProblemsNameTheMenusWithoutOrSharingAnAltKey) {
    MenuWindow w;
    EXPECT_EQ(menuBarOf(&w.window), w.window.menuBar());
    EXPECT_EQ(menuBarProblems(&w.window), QStringList({"the menu \"Tools\" has no Alt key"}));
    // Format takes the F that File already has, which adds a second problem to the one about
    // Tools.
    w.window.menuBar()->addMenu("&Format")->addAction("Bold");
    EXPECT_EQ(menuBarProblems(&w.window).size(), 2);
    EXPECT_TRUE(menuBarProblems(&w.window).contains("the menus \"File\" and \"Format\" share Alt+F"));
    // A hidden menu is no problem of the bar the person sees.
    w.window.menuBar()->actions().back()->setVisible(false);
    // The bar holds File, Help, Tools and Format in that order, so index 2 is Tools and the back()
    // above is Format. With both hidden, File and Help remain with F and H.
    w.window.menuBar()->actions()[2]->setVisible(false);
    EXPECT_TRUE(menuBarProblems(&w.window).isEmpty());

    QMainWindow bare;
    // Don't call bare.menuBar() here: QMainWindow creates a bar on that call, and the case of a
    // window without one would be gone.
    bare.show();
    auto parentless = std::make_unique<QMenuBar>();
    parentless->addMenu("&Edit");
    EXPECT_EQ(menuBarProblems(&bare), QStringList({"the window shows no menu bar"}));
}

TEST(InputDriver, ButtonsAreClickedOnlyWhenEnabledAndShownAndFieldsTakeTypedText) {
    QDialog sheet;
    auto *layout = new QVBoxLayout(&sheet);
    auto *field = new QLineEdit("old");
    auto *ok = new QPushButton("&OK"), *cancel = new QPushButton("Cancel");
    cancel->setEnabled(false);
    layout->addWidget(field);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    int clicks = 0;
    // Both buttons raise the same counter, so a click that got through to the disabled one would
    // show as 2.
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++clicks; });
    sheet.show();

    // The button's text is "&OK"; names are compared without the ampersand.
    EXPECT_EQ(findButton("OK"), ok);
    EXPECT_EQ(unusableButtons(&sheet), QStringList({"Cancel"}));
    std::string why;
    EXPECT_TRUE(clickButton("OK", &sheet, &why)) << why;
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(clickButton("Cancel", &sheet, &why));
    EXPECT_NE(why.find("disabled"), std::string::npos) << why;
    EXPECT_FALSE(clickButton("Apply", &sheet, &why));
    EXPECT_EQ(clicks, 1);

    // A kit's own button: its title and its own enabled state as properties.
    auto *own = new QWidget;
    own->setProperty("label", "&Reset");
    own->setProperty("actionEnabled", false);
    layout->addWidget(own);
    // A child added after its parent was shown is not visible at once, and only shown buttons are
    // listed.
    own->show();
    EXPECT_EQ(findButton("Reset", &sheet), own);
    EXPECT_FALSE(isActionable(own));
    EXPECT_EQ(shownButtons(&sheet), (std::vector<QWidget *>{ok, cancel, own}));
    EXPECT_EQ(unusableButtons(&sheet), (QStringList{"Cancel", "Reset"}));
    own->setProperty("actionEnabled", true);
    EXPECT_TRUE(isActionable(own));
    EXPECT_EQ(unusableButtons(&sheet), QStringList{"Cancel"});
    // a button without a title goes by its accessible name, else its object name
    own->setProperty("label", QString());
    // With the label empty and no accessible name set yet, the object name is the last resort; the
    // accessible name set next takes precedence over it.
    own->setObjectName("resetButton");
    EXPECT_EQ(buttonName(own), "resetButton");
    own->setAccessibleName("Reset warnings");
    EXPECT_EQ(buttonName(own), "Reset warnings");

    // The field starts with "old", so the exact match below also proves that typing replaces the
    // text instead of adding to it.
    typeInto(field, "Demo channel");
    EXPECT_EQ(field->text(), "Demo channel");
}
