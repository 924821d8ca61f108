// What the menu tests of the operator programs share: every top-level menu of
// a main window opened from the keyboard by its Alt key as a person opens it,
// the items each must offer found there and usable, and the check that no
// menu bar lives without a window (Linux shows none such).
#pragma once

#include "platform/gui/testsupport/ZUVInputDriver.h"

#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace operatortest {

// The menu bars of the process that belong to no window.
inline int parentlessMenuBars() {
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        if (qobject_cast<QMenuBar *>(widget) && !widget->parentWidget()) ++count;
    return count;
}

// The readable titles of the window's shown top-level menus, in order.
inline QStringList menuTitles(QMainWindow &window) {
    QStringList titles;
    for (QAction *item : window.menuBar()->actions())
        if (item->menu() && item->isVisible()) titles << zuv::guitest::readableTitle(item->text());
    return titles;
}

// Opens each of the window's top-level menus by its Alt key (each title has
// its own) and expects the items listed for its title there, enabled unless
// listed in mayBeDisabled; a menu listed that the bar lacks fails. Answers
// the shown item titles of every menu.
inline std::map<QString, QStringList> expectMenusOpenFromTheKeyboard(QMainWindow &window,
                                                                     const std::map<QString, QStringList> &expected,
                                                                     const QStringList &mayBeDisabled = {}) {
    std::map<QString, QStringList> shown;
    QSet<QString> keys;
    for (QAction *title : window.menuBar()->actions()) {
        if (!title->menu() || !title->isVisible()) continue;
        const QString readable = zuv::guitest::readableTitle(title->text());
        const QString key = QKeySequence::mnemonic(title->text()).toString();
        EXPECT_FALSE(key.isEmpty()) << readable.toStdString() << " has no Alt key";
        EXPECT_FALSE(keys.contains(key)) << readable.toStdString() << " shares " << key.toStdString();
        keys.insert(key);
        std::string why;
        QMenu *menu = zuv::guitest::openMenu(&window, readable, &why);
        EXPECT_NE(menu, nullptr) << why;
        if (!menu) continue;
        shown[readable] = zuv::guitest::menuItemTitles(menu);
        const auto wanted = expected.find(readable);
        if (wanted != expected.end()) {
            for (const QString &item : wanted->second) {
                const QAction *action = zuv::guitest::menuItem(menu, item);
                EXPECT_NE(action, nullptr) << readable.toStdString() << " lacks " << item.toStdString() << " (it has "
                                           << shown[readable].join(", ").toStdString() << ")";
                if (action && !mayBeDisabled.contains(item)) {
                    EXPECT_TRUE(action->isEnabled()) << readable.toStdString() << ": " << item.toStdString();
                }
            }
        }
        zuv::guitest::closeMenus();
    }
    for (const auto &[title, items] : expected)
        EXPECT_TRUE(shown.count(title)) << "no menu " << title.toStdString();
    return shown;
}

} // namespace operatortest
