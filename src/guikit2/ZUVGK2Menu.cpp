/*
 * Darkens Qt menus by applying the dark appearance and setting a dynamic property that isDarkMenu
 * reads back. A kit menu enters the kit when it is made and connects its own aboutToShow to
 * zuvgk2MakeDark, which walks the submenus at show time, so submenus added after construction are
 * reached too. The route through a native window ends in the same darkening, once the window has
 * been traced back to its QMenu.
 */
#include "guikit2/ZUVGK2Menu.h"

#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Appearance.h"
#include "guikit2/ZUVGUIKit2.h"

#include <QApplication>
#include <QWindow>

namespace {

constexpr const char *darkMenuProperty = "zuvgk2DarkMenu";

void darken(QMenu &menu) {
    ZUVGK2Appearance::vibrantDark().applyTo(&menu);
    menu.setProperty(darkMenuProperty, true);
}

// The menu widget whose native window this is.
QMenu *menuOfWindow(QWindow *window) {
    // A QMenu is a popup window even when it has a parent, so submenus turn up among the top-level
    // widgets as well. The window must not be null, or the first menu without a native window
    // would match.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->windowHandle() == window) return menu;
    return nullptr;
}

// Darkens the menu and, depth first in item order, every submenu.
void makeDark(QMenu &menu) {
    // The kit route finds its menu through the native window, so menuImpl makes one first; a plain
    // QMenu is restyled directly and needs none.
    if (auto *kit = qobject_cast<ZUVGK2Menu *>(&menu)) ZUVGK2Menu::zuvgk2ConfigureMenuImpl(kit->menuImpl());
    else darken(menu);
    for (QAction *item : menu.actions())
        if (QMenu *submenu = item->menu()) makeDark(*submenu);
}

void enterKit(ZUVGK2Menu *menu) {
    ZUVGUIKit2::enterGUIKit2();
    QObject::connect(menu, &QMenu::aboutToShow, menu, &ZUVGK2Menu::zuvgk2MakeDark);
}

} // namespace

ZUVGK2MenuItem::ZUVGK2MenuItem(QObject *parent) : QWidgetAction(parent) { ZUVGUIKit2::enterGUIKit2(); }

ZUVGK2MenuItem::ZUVGK2MenuItem(const QAction &item, QObject *parent) : QWidgetAction(parent) {
    ZUVGUIKit2::enterGUIKit2();
    setText(item.text());
    // A property the source lacks reads as an invalid QVariant, and setting that leaves the copy
    // without it too.
    for (const char *name : {"target", "action"}) setProperty(name, item.property(name));
    setShortcuts(item.shortcuts());
    setCheckable(item.isCheckable());
    setChecked(item.isChecked());
    setEnabled(item.isEnabled());
    setVisible(item.isVisible());
    setSeparator(item.isSeparator());
    setIcon(item.icon());
    setIconVisibleInMenu(item.isIconVisibleInMenu());
    setData(item.data());
    zuv::gk2::setTag(*this, zuv::gk2::tag(item));
    setProperty("state", item.property("state"));
    setToolTip(item.toolTip());
    setStatusTip(item.statusTip());
    if (const auto *view = qobject_cast<const QWidgetAction *>(&item); view && view->defaultWidget())
        setDefaultWidget(view->defaultWidget());
}

ZUVGK2Menu::ZUVGK2Menu(QWidget *parent) : QMenu(parent) { enterKit(this); }

ZUVGK2Menu::ZUVGK2Menu(const QString &title, QWidget *parent) : QMenu(title, parent) { enterKit(this); }

ZUVGK2Menu::ZUVGK2Menu(const QMenu &menu, QWidget *parent) : QMenu(menu.title(), parent) {
    enterKit(this);
    setFont(menu.font());
    setMinimumWidth(menu.minimumWidth());
    setToolTipsVisible(menu.toolTipsVisible());
    setSeparatorsCollapsible(menu.separatorsCollapsible());
    setIcon(menu.icon());
    for (QAction *source : menu.actions()) {
        auto *item = new ZUVGK2MenuItem(*source, this);
        // QAction::setMenu takes no ownership, so the new submenu is parented to this copy. The
        // constructor recurses here: a menu holding one submenu gives two kit menus, the outer
        // owning the inner.
        if (QMenu *submenu = source->menu()) item->setMenu(new ZUVGK2Menu(*submenu, this));
        addAction(item);
    }
}

QWindow *ZUVGK2Menu::zuvgk2ConfigureMenuImpl(QWindow *impl) {
    if (!impl || zuvGK2NativeMenu) return impl;
    if (QMenu *menu = menuOfWindow(impl)) darken(*menu);
    return impl;
}

void ZUVGK2Menu::zuvgk2MakeDark() {
    if (zuvGK2NativeMenu) return;
    makeDark(*this);
}

QWindow *ZUVGK2Menu::menuImpl() {
    if (!windowHandle()) create();
    return zuvgk2ConfigureMenuImpl(windowHandle());
}

// Although const, this restyles the menu when its window exists.
QWindow *ZUVGK2Menu::menuImplIfExists() const { return zuvgk2ConfigureMenuImpl(windowHandle()); }

bool ZUVGK2Menu::isDarkMenu(const QMenu &menu) { return menu.property(darkMenuProperty).toBool(); }
