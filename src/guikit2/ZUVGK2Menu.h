// ZUVGK2Menu and ZUVGK2MenuItem: the kit's dark menus. Qt draws menus
// itself, so a kit menu is darkened by giving it the dark appearance: when
// its native window exists, and again over it and every submenu before it
// shows. A kit menu can be made as a deep copy of any menu, so that the
// kit's pop-up buttons turn whatever menu they get into a kit menu. With the
// native menu family the menus stay as Qt draws them.
#pragma once

#include "platform/base/zuv_export.h"

#include <QMenu>
#include <QWidgetAction>

class QWindow;

class ZUV_EXPORT ZUVGK2MenuItem : public QWidgetAction {
    Q_OBJECT
  public:
    explicit ZUVGK2MenuItem(QObject *parent = nullptr);
    // A copy of the item's title, shortcuts, checkable flag and state, enabled
    // and visible flags, icon, data, tag, target and action (the "target" and
    // "action" properties), tool tip and custom view; not its submenu. The
    // custom view is shared: whichever item goes first deletes it, and the
    // other then has none.
    explicit ZUVGK2MenuItem(const QAction &item, QObject *parent = nullptr);
};

class ZUV_EXPORT ZUVGK2Menu : public QMenu {
    Q_OBJECT
  public:
    explicit ZUVGK2Menu(QWidget *parent = nullptr);
    explicit ZUVGK2Menu(const QString &title, QWidget *parent = nullptr);
    // A deep copy: the title, font, minimum width, tool-tip and separator
    // settings, then each item as a ZUVGK2MenuItem, each submenu as a ZUVGK2Menu.
    explicit ZUVGK2Menu(const QMenu &menu, QWidget *parent = nullptr);

    // Gives the menu that owns the native window the dark appearance (unless
    // the menu family is native) and returns the window; none passes through.
    static QWindow *zuvgk2ConfigureMenuImpl(QWindow *impl);
    // Darkens this menu and every submenu, kit menu or not (nothing with the native menu family).
    void zuvgk2MakeDark();
    // The menu's native window, made when missing; and only when it exists.
    QWindow *menuImpl();
    QWindow *menuImplIfExists() const;

    // Whether the menu has been given the dark appearance.
    static bool isDarkMenu(const QMenu &menu);
};
