// Menu titles: each shown top-level title of a bar gets an Alt key of its own
// (its own kept while free, else the first free initial, else the first free
// letter), and a title reads without its '&'.
#include "platform/gui/ZUVMenuTitles.h"

#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char *what;
    QStringList titles, expected;
};

} // namespace

TEST(MenuTitles, EveryShownTitleGetsItsOwnAltKey) {
    const Case cases[] = {
        {"first letters", {"File", "Edit", "Help"}, {"&File", "&Edit", "&Help"}},
        {"a taken initial gives way to the next letter", {"File", "Window", "Workbench"}, {"&File", "&Window", "W&orkbench"}},
        {"a later word's initial first", {"Save", "Show Layout"}, {"&Save", "Show &Layout"}},
        {"an own free key is kept", {"&Edit", "E&xtras"}, {"&Edit", "E&xtras"}},
        {"an own key taken already is replaced", {"&File", "&Format"}, {"&File", "F&ormat"}},
        {"a literal ampersand stays", {"Cut && Paste"}, {"&Cut && Paste"}},
        {"no free letter leaves none", {"Ab", "Ba", "AB"}, {"&Ab", "&Ba", "AB"}},
    };
    for (const Case &c : cases) {
        QMenuBar bar;
        std::vector<QMenu *> menus;
        for (const QString &title : c.titles) menus.push_back(bar.addMenu(title));
        QMenu *hidden = bar.addMenu("Hidden");
        hidden->menuAction()->setVisible(false);
        zuv::gui::giveMenuTitlesMnemonics(bar);
        QStringList titles;
        for (QMenu *menu : menus) {
            titles << menu->menuAction()->text();
            EXPECT_EQ(menu->title(), menu->menuAction()->text()) << c.what;
        }
        EXPECT_EQ(titles, c.expected) << c.what;
        EXPECT_EQ(hidden->menuAction()->text(), "Hidden") << c.what << ": a hidden title is left alone";
    }
}

TEST(MenuTitles, ATitleReadsWithoutItsAmpersand) {
    EXPECT_EQ(zuv::gui::readableMenuTitle("W&orkbench"), "Workbench");
    EXPECT_EQ(zuv::gui::readableMenuTitle("Cut && &Paste"), "Cut & Paste");
    EXPECT_EQ(zuv::gui::readableMenuTitle("Plain"), "Plain");
}
