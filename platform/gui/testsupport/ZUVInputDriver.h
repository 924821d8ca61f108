// The test driver of windows worked as a person works them: widgets found by
// their object or accessible name or their title, and only real input events
// sent to them, keys and mouse buttons delivered through the window system's
// entry into Qt (the same road as the display's own events: shortcuts,
// popups, modal windows and focus all take part). Menus are opened from the
// keyboard by their titles' mnemonics (Alt+letter) and their items chosen by
// the arrow keys and Return. A failed test leaves a picture of every shown
// window in the build's screenshots folder.
//
// Works on Qt's offscreen platform and on a real X display (Xvfb); in the
// process that shows the windows. Test support only.
#pragma once

#include <QKeySequence>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace zuv::guitest {

// A title as it reads: without the mnemonic's '&' (a doubled "&&" stays one '&').
QString readableTitle(const QString &title);

// The shown widget whose object name or accessible name is the name, inside
// within (every shown top-level window when null); the first found, or null.
QWidget *findWidget(const QString &name, const QWidget *within = nullptr);
template <class T> T *findWidget(const QString &name, const QWidget *within = nullptr) {
    return qobject_cast<T *>(findWidget(name, within));
}
// The shown button whose readable title (or accessible name) is the title,
// inside within. Buttons are Qt's (QAbstractButton) and the kits' own, which
// answer their title as the property "label" and their own enabled state
// (the widget itself stays enabled for the mouse) as "actionEnabled".
QWidget *findButton(const QString &title, const QWidget *within = nullptr);
// Every shown button inside within (every shown top-level window when null),
// in the order of the widget tree.
std::vector<QWidget *> shownButtons(const QWidget *within = nullptr);
// What a person reads on the button: its readable title, else its accessible
// name, else its object name.
QString buttonName(const QWidget *button);
// Whether a person could use the button now: shown, enabled as a widget and
// by its own state.
bool isActionable(const QWidget *button);
// The names (as buttonName) of the shown buttons inside within that a person
// cannot use now.
QStringList unusableButtons(const QWidget *within = nullptr);
// Waits for a shown widget of the name (object or accessible); null after the time.
QWidget *waitForWidget(const QString &name, const QWidget *within = nullptr, double seconds = 10);

// Waits for a shown top-level window that matches; null after the time.
QWidget *waitForWindow(const std::function<bool(QWidget *)> &matches, double seconds = 10);
// Waits for a shown top-level window with the title (its window title or its
// object name); the window's own modal sheets count as top-level windows too.
QWidget *waitForWindowTitled(const QString &title, double seconds = 10);
// Waits for a shown top-level window (alert, sheet, panel) holding a label with the text.
QWidget *waitForWindowWithLabel(const QString &text, double seconds = 10);
// For a window that a modal run is about to show (a sheet, alert or panel
// that an action the caller starts next runs): once a shown top-level window
// matches, answer runs on it inside that run. It is looked for between
// events, so the caller's own steps (a menu opened, keys pressed) go on
// meanwhile. When none shows within the time the test fails and the modal
// window in front is closed, so the run ends.
void whenShown(std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> answer, double seconds = 10);
// Waits until no shown top-level window matches; false when one still does.
bool waitUntilGone(const std::function<bool(QWidget *)> &matches, double seconds = 10);

// ---- the mouse ----
// A press and release of the button at the point (the widget's middle when
// null) with the modifiers held: through the widget's window, so a popup or a
// modal window in front takes it as it would take the display's click.
void click(QWidget *widget, QPoint at = QPoint(), Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClick(QWidget *widget, QPoint at = QPoint(), Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A click on the button, refused (false, with the reason in why) when the
// button is missing, hidden or disabled: a person cannot click those either.
bool clickButton(QWidget *button, std::string *why = nullptr);
// The button of the title inside within found and clicked (as clickButton).
bool clickButton(const QString &title, const QWidget *within = nullptr, std::string *why = nullptr);

// ---- the keyboard ----
// Raises the window and makes it the active one, as a click on its title bar
// does (an open popup keeps the keys); false when it does not become active.
bool activate(QWidget *window);
// The window that takes keys now: the open popup, else the focused window,
// else the active window.
QWidget *keyWindow();
// A press and release of the key with the modifiers, sent to the key window.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The key sequence (e.g. QKeySequence::Save, "Ctrl+N") pressed, chord by chord.
void pressKeys(const QKeySequence &sequence);
// The text typed into the key window's focus widget, a key per character.
void typeText(const QString &text);
// Clicks into the field (giving it the focus), selects all and types the text.
void typeInto(QWidget *field, const QString &text);

// ---- menus ----
// The window's menu bar: a main window's own, else one among the window's
// direct children (a bar without a parent is shown by no window); or null.
QMenuBar *menuBarOf(QWidget *window);
// What keeps a person from the window's menus by keyboard: no menu bar shown,
// a shown menu whose title has no Alt key, or two sharing one; empty when none.
QStringList menuBarProblems(QWidget *window);
// Opens the top-level menu of the window's menu bar by its title's mnemonic
// (Alt+letter) with the window active: the menu shown, or null with the
// reason (no such menu, no mnemonic, nothing opened) in why.
QMenu *openMenu(QWidget *window, const QString &title, std::string *why = nullptr);
// The readable titles of the menu's shown items (separators left out).
QStringList menuItemTitles(const QMenu *menu);
// The shown item of the menu with the readable title, or null.
QAction *menuItem(const QMenu *menu, const QString &title);
// Opens the menu by keyboard and chooses the item by its path of titles
// ("File" then "Save As…", or a submenu's items after their menu): arrow
// keys to the item, Right into a submenu, Return on the last. False, with the
// reason, when a menu or an item is missing, hidden or disabled.
bool chooseMenuItem(QWidget *window, const QStringList &path, std::string *why = nullptr);
// Closes every open popup menu with Escape.
void closeMenus();

// ---- file dialogs ----
// Types the path into the name field of Qt's own file dialog (an open or save
// panel) and presses Return, as a person answers it: a completion offered
// while typing is dismissed with Escape first. False, with the reason, when
// the dialog has no name field or is still shown afterwards.
bool answerFileDialog(QWidget *dialog, const QString &path, std::string *why = nullptr);

// The dialog's button (its Open, Save, Load) waits for a name: true when it is
// unusable with the name field emptied and usable with the name typed into it
// (left there); false, with what differed in why.
bool buttonWaitsForName(QWidget *dialog, const QString &button, const QString &name, std::string *why = nullptr);

// ---- sheets ----
// One sheet, panel or question as a person meets it: open starts it (a menu
// item chosen, a control clicked); once a shown window matches, the buttons
// in it that cannot be used are compared with unusable (a file dialog's Back
// and Forward left out: they follow the folders visited, which Qt keeps
// across dialogs), rule runs on it, and it is closed by its button titled
// closer (as a window when closer is empty, for a window without one). Each
// step that fails is a test failure.
struct SheetWalk {
    std::function<void()> open;
    std::function<bool(QWidget *)> shows;
    QStringList unusable; // what the window's rules keep off as it opens
    std::function<void(QWidget *)> rule;
    QString closer;
};
void walkSheet(const SheetWalk &walk, double seconds = 5);

// ---- pictures ----
// Pictures of every shown top-level window (the screen's picture on a real
// display), written as "<name>-<n>.png" to ZUV_TEST_BINARY_DIR/screenshots;
// the paths written.
QStringList saveScreenshots(const QString &name);
// Saves the pictures when the current test has failed by the time it goes
// (name: the test's own, suite and test).
class ScreenshotsOnFailure {
  public:
    ScreenshotsOnFailure() = default;
    ~ScreenshotsOnFailure();
    ScreenshotsOnFailure(const ScreenshotsOnFailure &) = delete;
    ScreenshotsOnFailure &operator=(const ScreenshotsOnFailure &) = delete;
};

} // namespace zuv::guitest
