/*
 * Drives shown Qt widgets from a test with synthetic key and mouse events and reports what got in
 * the way. Lookups share one walk over the visible widget tree, and the waits repeat a lookup
 * through runEventsUntil until it succeeds or the time is over. Keys go to whichever window
 * keyWindow() names at that moment, so the menu and dialog helpers are built from single presses
 * with checks of the active popup or dialog between them. A modal run blocks the call that starts
 * it, so whenShown() has to be set up before that call.
 */
#include "platform/gui/testsupport/ZUVInputDriver.h"

#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/ZUVMenuTitles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <deque>

namespace zuv::guitest {

namespace {

// Returns nothing, so a caller can record the reason and return its failure value in one statement
// with the comma operator. A null why drops the text.
void setWhy(std::string *why, const std::string &text) {
    if (why) *why = text;
}

std::string str(const QString &text) { return text.toStdString(); }

// Dialogs, popups and open menus are top-level widgets too, so they appear here. The order is Qt's
// own and says nothing about which window is in front.
std::vector<QWidget *> shownTopLevels() {
    std::vector<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible()) windows.push_back(window);
    return windows;
}

// Every shown widget inside within (within included), or inside every shown top-level window.
template <class Visit> QWidget *findShown(const QWidget *within, Visit matches) {
    std::vector<QWidget *> roots;
    if (within) roots.push_back(const_cast<QWidget *>(within));
    else roots = shownTopLevels();
    for (QWidget *root : roots) {
        // A hidden root is skipped with everything below it, so a search within a hidden widget
        // gives null. Otherwise the root itself is tried before its descendants, and the first
        // match ends the walk.
        if (!root->isVisible()) continue;
        if (matches(root)) return root;
        for (QWidget *child : root->findChildren<QWidget *>())
            if (child->isVisible() && matches(child)) return child;
    }
    return nullptr;
}

QString buttonTitle(const QWidget *widget) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) return readableTitle(button->text());
    const QVariant label = widget->property("label");
    return label.isValid() ? readableTitle(label.toString()) : QString();
}

// A valid "label" property is enough to count as a button, so custom buttons need no common base
// class.
bool isButton(const QWidget *widget) {
    return qobject_cast<const QAbstractButton *>(widget) || widget->property("label").isValid();
}

QWindow *windowOf(QWidget *widget) {
    QWidget *top = widget->window();
    // A widget that has no native window yet has no handle to send events to; winId() makes Qt
    // create one.
    if (!top->windowHandle()) top->winId();
    return top->windowHandle();
}

QPoint pointInWindow(QWidget *widget, QPoint at) {
    // A null point means the middle, so (0, 0) cannot ask for the top-left pixel. A widget of 100
    // by 20 is hit at (49, 9), which is then mapped to window coordinates because the events are
    // sent to the window.
    if (at.isNull()) at = widget->rect().center();
    return widget->mapTo(widget->window(), at);
}

} // namespace

bool activate(QWidget *window) {
    // With a popup open this answers true without touching the window: true then means that keys
    // have somewhere to go, not that this window is active.
    if (QApplication::activePopupWidget()) return true;
    if (QApplication::activeWindow() == window) return true;
    window->raise();
    window->activateWindow();
    if (QWindow *handle = windowOf(window)) handle->requestActivate();
    return runEventsUntil([&] { return QApplication::activeWindow() == window; }, 5);
}

namespace {

std::vector<QAction *> shownItems(const QMenu *menu) {
    std::vector<QAction *> items;
    for (QAction *action : menu->actions())
        if (action->isVisible() && !action->isSeparator()) items.push_back(action);
    return items;
}

} // namespace

QString readableTitle(const QString &title) { return zuv::gui::readableMenuTitle(title); }

QWidget *findWidget(const QString &name, const QWidget *within) {
    return findShown(within,
                     [&](QWidget *widget) { return widget->objectName() == name || widget->accessibleName() == name; });
}

QWidget *findButton(const QString &title, const QWidget *within) {
    return findShown(within, [&](QWidget *widget) {
        return isButton(widget) && (buttonTitle(widget) == title || widget->accessibleName() == title);
    });
}

std::vector<QWidget *> shownButtons(const QWidget *within) {
    std::vector<QWidget *> buttons;
    findShown(within, [&](QWidget *widget) {
        if (isButton(widget)) buttons.push_back(widget);
        // Never matching keeps findShown going through the whole tree; the buttons are gathered as
        // a side effect and its null result is ignored.
        return false;
    });
    return buttons;
}

QString buttonName(const QWidget *button) {
    if (!button) return QString();
    const QString title = buttonTitle(button);
    if (!title.isEmpty()) return title;
    return button->accessibleName().isEmpty() ? button->objectName() : button->accessibleName();
}

bool isActionable(const QWidget *button) {
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    const QVariant own = button->property("actionEnabled");
    // A button without the property counts as enabled, so for Qt's own buttons the widget state
    // checked above decides alone.
    return !own.isValid() || own.toBool();
}

QStringList unusableButtons(const QWidget *within) {
    QStringList names;
    for (const QWidget *button : shownButtons(within))
        if (!isActionable(button)) names << buttonName(button);
    return names;
}

QWidget *waitForWidget(const QString &name, const QWidget *within, double seconds) {
    QWidget *found = nullptr;
    // The lookup is repeated at each check and overwrites found, so a widget that is created or
    // shown later is picked up and a time-out leaves null.
    runEventsUntil([&] { return (found = findWidget(name, within)) != nullptr; }, seconds);
    return found;
}

QWidget *waitForWindow(const std::function<bool(QWidget *)> &matches, double seconds) {
    QWidget *found = nullptr;
    runEventsUntil(
        [&] {
            // Cleared at each check so that a window matched earlier is never returned once it
            // stops matching.
            found = nullptr;
            for (QWidget *window : shownTopLevels())
                if (matches(window)) return (found = window) != nullptr;
            return false;
        },
        seconds);
    return found;
}

QWidget *waitForWindowTitled(const QString &title, double seconds) {
    return waitForWindow([&](QWidget *window) { return window->windowTitle() == title || window->objectName() == title; },
                         seconds);
}

QWidget *waitForWindowWithLabel(const QString &text, double seconds) {
    return waitForWindow(
        [&](QWidget *window) {
            for (const QLabel *label : window->findChildren<QLabel *>())
                if (label->isVisible() && label->text() == text) return true;
            return false;
        },
        seconds);
}

void whenShown(std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> answer, double seconds) {
    // Looked for between events, never waited for: whatever runs before the modal run goes on meanwhile.
    auto *poll = new QTimer(qApp);
    // The time runs from this call, not from the moment the modal run starts, so slow steps before
    // the window opens use it up.
    QDeadlineTimer deadline(std::chrono::milliseconds(qint64(seconds * 1000)));
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, matches = std::move(matches),
                                                    answer = std::move(answer)] {
        // The windows are looked at before the deadline, so one that shows up just as the time
        // ends is still answered.
        for (QWidget *window : shownTopLevels())
            if (matches(window)) {
                poll->deleteLater();
                // Stopped before answer runs: answer usually runs events itself, and a live timer
                // would fire inside it and answer the same window again. deleteLater() is used
                // because the timer owns the lambda being executed.
                poll->stop();
                return answer(window);
            }
        if (!deadline.hasExpired()) return;
        poll->deleteLater();
        poll->stop();
        ADD_FAILURE() << "no such window was shown";
        // Without this a modal window that nobody answers would keep its nested event loop, and
        // the test, running.
        if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
    });
    // Looks about 50 times a second. The call returns at once, and the timer fires in whatever
    // event loop runs next, including a modal one.
    poll->start(20);
}

bool waitUntilGone(const std::function<bool(QWidget *)> &matches, double seconds) {
    return runEventsUntil(
        [&] {
            // A window that was never shown counts as gone, so a caller that needs it to have
            // appeared must check that first.
            for (QWidget *window : shownTopLevels())
                if (matches(window)) return false;
            return true;
        },
        seconds);
}

// ---- the mouse ----

void click(QWidget *widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (!widget) return;
    QWindow *window = windowOf(widget);
    if (!window) return;
    const QPoint point = pointInWindow(widget, at);
    // The pointer is moved first so that hover state is in place before the press, as with a real
    // mouse.
    QTest::mouseMove(window, point);
    QTest::mousePress(window, button, modifiers, point);
    // If the release starts a modal run, this call does not return until that run ends;
    // whenShown() must already be set up to answer it. The widget may also be gone afterwards, so
    // nothing below touches it.
    QTest::mouseRelease(window, button, modifiers, point);
    QCoreApplication::processEvents();
}

void doubleClick(QWidget *widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    if (!widget) return;
    QWindow *window = windowOf(widget);
    if (!window) return;
    const QPoint point = pointInWindow(widget, at);
    QTest::mouseMove(window, point);
    QTest::mouseDClick(window, Qt::LeftButton, modifiers, point);
    QCoreApplication::processEvents();
}

bool clickButton(QWidget *button, std::string *why) {
    if (!button) return setWhy(why, "no such button"), false;
    const std::string name = str(buttonName(button));
    if (!button->isVisible()) return setWhy(why, "the button \"" + name + "\" is hidden"), false;
    // Checked here because a button that keeps its own "actionEnabled" state stays enabled as a
    // widget and would still receive the click.
    if (!isActionable(button)) return setWhy(why, "the button \"" + name + "\" is disabled"), false;
    click(button);
    return true;
}

bool clickButton(const QString &title, const QWidget *within, std::string *why) {
    QWidget *button = findButton(title, within);
    // The search covers shown widgets only, so a hidden button is reported here as not found and
    // not as hidden.
    if (!button) return setWhy(why, "no shown button \"" + str(title) + "\""), false;
    return clickButton(button, why);
}

// ---- the keyboard ----

QWidget *keyWindow() {
    if (QWidget *popup = QApplication::activePopupWidget()) return popup;
    // Qt blocks input to the windows behind a modal one, so it comes before the focused window.
    if (QWidget *modal = QApplication::activeModalWidget()) return modal;
    if (QWindow *focus = QGuiApplication::focusWindow())
        for (QWidget *window : shownTopLevels())
            if (window->windowHandle() == focus) return window;
    if (QWidget *active = QApplication::activeWindow()) return active;
    // With neither a focused nor an active window, the last shown window in Qt's list gets the
    // keys; null when nothing is shown.
    const std::vector<QWidget *> windows = shownTopLevels();
    return windows.empty() ? nullptr : windows.back();
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget *target = keyWindow();
    if (!target) return;
    // The press may close its window (Quit, Close): the release then goes nowhere, as the
    // window system sends no key to a window that is no longer shown.
    const QPointer<QWidget> widget = target;
    const QPointer<QWindow> window = windowOf(target);
    if (!window) return;
    QTest::keyPress(window, key, modifiers);
    if (window && widget && widget->isVisible()) QTest::keyRelease(window, key, modifiers);
    QCoreApplication::processEvents();
}

void pressKeys(const QKeySequence &sequence) {
    for (int i = 0; i < sequence.count(); ++i) {
        // Each chord looks up the key window afresh, so in a sequence like "Ctrl+K, Ctrl+S" the
        // second chord goes to whatever the first one opened.
        const QKeyCombination chord = sequence[i];
        pressKey(chord.key(), chord.keyboardModifiers());
    }
}

void typeText(const QString &text) {
    for (const QChar character : text) {
        // Looked up for every character, because a completion popup can open in the middle of the
        // text and take the keys from then on.
        QWidget *target = keyWindow();
        if (!target) return;
        QWindow *window = windowOf(target);
        if (!window) return;
        // A character outside Latin-1 converts to 0 and has no key to press: '…' is sent as an
        // unknown key that carries its text, while 'a' is an ordinary key click.
        if (character.toLatin1()) QTest::keyClick(window, character.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
    QCoreApplication::processEvents();
}

void typeInto(QWidget *field, const QString &text) {
    if (!field) return;
    activate(field->window());
    click(field);
    // The focus may land on a child, such as the line edit inside a composite field, so an
    // ancestor of the focus widget counts as well. The keys below go to the focus, so they must
    // wait for it.
    runEventsUntil([&] { return field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()); }, 2);
    pressKey(Qt::Key_A, Qt::ControlModifier);
    // Fields that keep Ctrl+A for themselves are emptied key by key.
    if (auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        for (qsizetype i = line->text().size(); i > 0 && !line->hasSelectedText(); --i) pressKey(Qt::Key_Backspace);
    // A selection left by Ctrl+A is replaced by the first character typed. Empty text types
    // nothing, so the old text stays there selected.
    typeText(text);
}

// ---- menus ----

QMenu *openMenu(QWidget *window, const QString &title, std::string *why) {
    // A popup left open would take the Alt key meant for the menu bar, and activate() would return
    // early because of it.
    closeMenus();
    if (!window) return setWhy(why, "no window"), nullptr;
    QMenuBar *bar = menuBarOf(window);
    if (!bar || !bar->isVisible()) return setWhy(why, "the window shows no menu bar"), nullptr;
    QAction *item = nullptr;
    for (QAction *action : bar->actions())
        if (action->isVisible() && readableTitle(action->text()) == title) item = action;
    if (!item || !item->menu()) return setWhy(why, "the menu bar has no menu \"" + str(title) + "\""), nullptr;
    // The title "&File" gives Alt+F. The raw action text is needed here, since the readable title
    // has lost its '&'.
    const QKeySequence mnemonic = QKeySequence::mnemonic(item->text());
    if (mnemonic.isEmpty()) return setWhy(why, "the menu \"" + str(title) + "\" has no Alt key"), nullptr;
    if (!activate(window)) return setWhy(why, "the window does not become active"), nullptr;
    pressKeys(mnemonic);
    QMenu *menu = item->menu();
    // Waits for this very menu to be the popup, so a key that opens another menu, or none, is a
    // failure.
    if (!runEventsUntil([&] { return QApplication::activePopupWidget() == menu; }, 5))
        return setWhy(why, "Alt+" + str(mnemonic.toString().right(1)) + " does not open \"" + str(title) + "\""),
               nullptr;
    return menu;
}

QMenuBar *menuBarOf(QWidget *window) {
    if (!window) return nullptr;
    // menuWidget() is asked because QMainWindow::menuBar() would create an empty bar where there
    // is none. A menu widget that is not a QMenuBar gives null.
    if (auto *main = qobject_cast<QMainWindow *>(window))
        if (main->menuWidget()) return qobject_cast<QMenuBar *>(main->menuWidget());
    return window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList menuBarProblems(QWidget *window) {
    QMenuBar *bar = menuBarOf(window);
    if (!bar || !bar->isVisible()) return {"the window shows no menu bar"};
    QStringList problems;
    QHash<QString, QString> menuOfKey;
    for (QAction *action : bar->actions()) {
        if (!action->isVisible() || !action->menu()) continue;
        const QString title = readableTitle(action->text());
        const QString key = QKeySequence::mnemonic(action->text()).toString();
        if (key.isEmpty()) {
            problems << "the menu \"" + title + "\" has no Alt key";
        } else if (menuOfKey.contains(key)) {
            // The first menu with a key keeps it in the table, and later ones are reported against
            // it: "&File" and "&Format" give one problem naming both and Alt+F.
            problems << "the menus \"" + menuOfKey[key] + "\" and \"" + title + "\" share " + key;
        } else {
            menuOfKey.insert(key, title);
        }
    }
    return problems;
}

QStringList menuItemTitles(const QMenu *menu) {
    QStringList titles;
    if (menu)
        for (QAction *action : shownItems(menu)) titles << readableTitle(action->text());
    return titles;
}

QAction *menuItem(const QMenu *menu, const QString &title) {
    if (!menu) return nullptr;
    for (QAction *action : shownItems(menu))
        if (readableTitle(action->text()) == title) return action;
    return nullptr;
}

bool chooseMenuItem(QWidget *window, const QStringList &path, std::string *why) {
    if (path.size() < 2) return setWhy(why, "a menu path names a menu and an item"), false;
    // Walks one level per step. For {"File", "Export", "PDF"}, "File" is opened here, step 1
    // highlights "Export" and opens it with Right, and step 2 highlights "PDF" and presses Return.
    // A failure along the way closes the menus, so that no popup keeps the keys afterwards.
    QMenu *menu = openMenu(window, path.front(), why);
    if (!menu) return false;
    for (qsizetype step = 1; step < path.size(); ++step) {
        QAction *item = menuItem(menu, path[step]);
        if (!item) {
            closeMenus();
            return setWhy(why, "the menu \"" + str(readableTitle(menu->title())) + "\" has no item \"" + str(path[step]) +
                                   "\" (it has: " + str(menuItemTitles(menu).join(", ")) + ")"),
                   false;
        }
        // Has to be refused before the arrow keys are tried, since they pass over disabled items.
        if (!item->isEnabled()) {
            closeMenus();
            return setWhy(why, "the item \"" + str(path[step]) + "\" is disabled"), false;
        }
        // Down moves over the enabled items and wraps around: at most once round.
        for (size_t moves = 0; menu->activeAction() != item && moves <= shownItems(menu).size() + 1; ++moves)
            pressKey(Qt::Key_Down);
        if (menu->activeAction() != item) {
            closeMenus();
            return setWhy(why, "the arrow keys do not reach \"" + str(path[step]) + "\""), false;
        }
        const bool last = step + 1 == path.size();
        if (last) {
            if (item->menu()) return closeMenus(), setWhy(why, "\"" + str(path[step]) + "\" is a submenu"), false;
            // An item that starts a modal run holds this call until the run ends, so its answer
            // must be set up with whenShown() before the menu is opened.
            pressKey(Qt::Key_Return);
            runEventsUntil([&] { return QApplication::activePopupWidget() != menu; }, 2);
            // True means that the item was reached and Return pressed; what the item does is for
            // the caller to check.
            return true;
        }
        if (!item->menu()) return closeMenus(), setWhy(why, "\"" + str(path[step]) + "\" has no submenu"), false;
        pressKey(Qt::Key_Right);
        QMenu *submenu = item->menu();
        if (!runEventsUntil([&] { return QApplication::activePopupWidget() == submenu; }, 5))
            return closeMenus(), setWhy(why, "Right does not open \"" + str(path[step]) + "\""), false;
        menu = submenu;
    }
    return false;
}

void closeMenus() {
    // Escape closes one level at a time, so nested submenus take several presses. The limit of
    // eight keeps a popup that ignores Escape from looping forever.
    for (int presses = 0; QApplication::activePopupWidget() && presses < 8; ++presses) pressKey(Qt::Key_Escape);
    // The menu bar a mnemonic left in keyboard mode lets go too.
    if (QWidget *focus = QApplication::focusWidget())
        if (qobject_cast<QMenuBar *>(focus)) pressKey(Qt::Key_Escape);
    QCoreApplication::processEvents();
}

// ---- file dialogs ----

bool answerFileDialog(QWidget *dialog, const QString &path, std::string *why) {
    if (!dialog) return setWhy(why, "no dialog"), false;
    // The dialog may be deleted once it is accepted; the QPointer then reads null, which counts as
    // closed below.
    QPointer<QWidget> shown(dialog);
    // "fileNameEdit" is the object name inside Qt's own file dialog, so a native system dialog has
    // no such field and ends with the reason below.
    QWidget *field = findWidget("fileNameEdit", dialog);
    if (!field) return setWhy(why, "the dialog has no file name field"), false;
    typeInto(field, path);
    // The field's completion list is a popup of its own: it would take the Return.
    if (QApplication::activePopupWidget()) pressKey(Qt::Key_Escape);
    pressKey(Qt::Key_Return);
    if (!runEventsUntil([&] { return !shown || !shown->isVisible(); }, 5))
        return setWhy(why, "the dialog is still shown after Return"), false;
    return true;
}

bool buttonWaitsForName(QWidget *dialog, const QString &button, const QString &name, std::string *why) {
    QWidget *field = dialog ? findWidget("fileNameEdit", dialog) : nullptr;
    if (!field) return setWhy(why, "the dialog has no file name field"), false;
    // Emptied first: a name typed makes the list select its file, which a button may take instead.
    typeInto(field, QString());
    // Typing empty text leaves the old name selected, and this press deletes it.
    pressKey(Qt::Key_Backspace);
    if (!unusableButtons(dialog).contains(button))
        return setWhy(why, "\"" + str(button) + "\" is usable with no name"), false;
    typeInto(field, name);
    // The button's state may follow the text a little later, so it is given up to two seconds. The
    // outcome is kept until the completion popup has been dismissed, so both results leave the
    // dialog without it.
    const bool usable = runEventsUntil([&] { return !unusableButtons(dialog).contains(button); }, 2);
    // The completion offered while typing goes, as a person dismisses it.
    if (QApplication::activePopupWidget()) pressKey(Qt::Key_Escape);
    if (!usable) return setWhy(why, "\"" + str(button) + "\" is unusable with a name typed"), false;
    return true;
}

// ---- sheets ----

void walkSheet(const SheetWalk &walk, double seconds) {
    bool walked = false;
    // Set up before walk.open(), which may not return until the sheet closes; the checks below
    // then run inside the sheet's own event loop.
    whenShown(walk.shows, [&](QWidget *shown) {
        walked = true;
        EXPECT_FALSE(shownButtons(shown).empty());
        const auto unusable = [shown] {
            QStringList names = unusableButtons(shown);
            if (qobject_cast<QFileDialog *>(shown))
                names.removeIf([](const QString &name) { return name == "Back" || name == "Forward"; });
            return names;
        };
        // A file dialog lists its folder a moment after it shows.
        runEventsUntil([&] { return unusable() == walk.unusable; }, 2);
        // Compared as whole lists in widget tree order, so an extra, missing or reordered name
        // fails. Joining them makes the failure message readable.
        EXPECT_EQ(unusable().join(", ").toStdString(), walk.unusable.join(", ").toStdString());
        if (walk.rule) walk.rule(shown);
        if (walk.closer.isEmpty()) {
            shown->close();
            return;
        }
        std::string why;
        EXPECT_TRUE(clickButton(walk.closer, shown, &why)) << why;
    }, seconds);
    walk.open();
    // The extra second lets the timer of whenShown() give up first, as its lambdas refer to walked
    // and walk in this call.
    EXPECT_TRUE(runEventsUntil([&] { return walked; }, seconds + 1)) << "never shown";
    EXPECT_TRUE(waitUntilGone([&](QWidget *shown) { return walk.shows(shown); }, seconds)) << "still shown";
}

// ---- pictures ----

QStringList saveScreenshots(const QString &name) {
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    const QString folder = QString::fromUtf8(binary ? binary : ".") + "/screenshots";
    QDir().mkpath(folder);
    QString safe = name;
    // Names of parameterized tests contain slashes, which would read as folders:
    // "Sizes/Sheet.Opens/0" becomes "Sizes_Sheet.Opens_0-1.png".
    safe.replace('/', '_');
    QStringList written;
    const auto save = [&](const QImage &picture) {
        // Numbered by the pictures already written, so one that fails to save leaves no gap. A
        // later run with the same name overwrites them.
        const QString path = folder + "/" + safe + "-" + QString::number(written.size() + 1) + ".png";
        if (!picture.isNull() && picture.save(path)) written << path;
    };
    if (QGuiApplication::platformName() == "xcb") {
        // Window 0 stands for the whole screen, so one picture shows the windows as they overlap.
        if (QScreen *screen = QGuiApplication::primaryScreen()) save(screen->grabWindow(0).toImage());
    } else {
        for (QWidget *window : shownTopLevels()) save(window->grab().toImage());
    }
    return written;
}

// Runs when the guard leaves its scope, so it should be declared after the windows of the test:
// locals are destroyed in reverse order, and the windows are then still shown.
ScreenshotsOnFailure::~ScreenshotsOnFailure() {
    if (!::testing::Test::HasFailure()) return;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        test ? QString::fromUtf8(test->test_suite_name()) + "." + QString::fromUtf8(test->name()) : "failure";
    for (const QString &path : saveScreenshots(name)) std::fprintf(stderr, "screenshot: %s\n", qPrintable(path));
}

} // namespace zuv::guitest
