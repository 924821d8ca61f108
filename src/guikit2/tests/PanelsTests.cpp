// The alert, the dockable view and the window effects; each case runs in a
// child process of this program, the theme being built once per process.
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2Button.h"
#include "guikit2/ZUVGK2DockableView.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2Window.h"
#include "guikit2/ZUVGK2WindowEffects.h"
#include "guikit2/tests/ZUVThemeChildProcess.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/gui/ZUVKeyboardFocus.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Does the step once the alert's run has begun (its window is shown).
void whenShown(ZUVGK2AlertBase &alert, std::function<void()> step) {
    // The run blocks its caller in a nested event loop, so the step has to be queued beforehand.
    // The timer polls every 5 ms and can fire only once such a loop turns.
    auto *timer = new QTimer(alert.alertWindow()); // goes with the alert when it never shows
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &alert, step] {
        if (!alert.alertWindow()->isVisible()) return;
        // deleteLater because the timer's own callback is still executing. Stopping it before the
        // step matters when the step lets events run: otherwise the timer could fire again and
        // repeat the step.
        timer->deleteLater();
        timer->stop();
        step();
    });
    timer->start();
}

// Arms the click first and then enters the run, which returns the code of the pressed button. With
// the two steps swapped the run would wait with nobody to end it.
int64_t runPressing(ZUVGK2AlertBase &alert, QAbstractButton *button) {
    whenShown(alert, [button] { button->click(); });
    return alert.runModal();
}

// The reference points into the caller's shared pointer, which must outlive it. The cast succeeds
// in the dark theme; alertLight checks that it gives null in the light one.
ZUVGK2Alert &kit(const std::shared_ptr<ZUVGK2AlertBase> &alert) {
    auto *k = dynamic_cast<ZUVGK2Alert *>(alert.get());
    EXPECT_TRUE(k);
    return *k;
}

// An alert made from message text answers with the legacy codes 1 and 0, one filled through
// addButtonWithTitle with 1000 and 1001. Both kinds are run twice, so an ended alert must be able
// to start again.
void alertCodesDark() {
    struct Case {
        bool legacy;
        int64_t defaultCode, alternateCode;
    };
    for (const Case c : {Case{true, 1, 0}, Case{false, 1000, 1001}}) {
        std::shared_ptr<ZUVGK2AlertBase> alert;
        if (c.legacy) {
            // The null third title leaves the other button hidden, so both kinds of alert reach
            // the checks below with the same two visible buttons.
            alert = ZUVGK2Alert::alertWithMessageText("Delete?", "Delete", "Cancel", QString(), "It goes for good.");
        } else {
            alert = ZUVGK2Alert::create();
            alert->addButtonWithTitle("Delete");
            alert->addButtonWithTitle("Cancel");
        }
        ZUVGK2Alert &a = kit(alert);
        EXPECT_FALSE(a.defaultButton()->isHidden());
        EXPECT_FALSE(a.alternateButton()->isHidden());
        EXPECT_TRUE(a.otherButton()->isHidden());
        EXPECT_TRUE(a.defaultButton()->zuvBlueControl());
        EXPECT_EQ(runPressing(*alert, a.defaultButton()), c.defaultCode) << c.legacy;
        EXPECT_EQ(runPressing(*alert, a.alternateButton()), c.alternateCode) << c.legacy;
        EXPECT_FALSE(alert->alertWindow()->isVisible());
    }
    // Escape ends the run with the abort response.
    auto alert = ZUVGK2Alert::alertWithMessageText("Quit?", "Quit", QString(), QString(), "");
    // The event goes straight to the alert's window, so no keyboard focus is needed. The single
    // button is not titled "Cancel", and Escape still ends this run with -1.
    whenShown(*alert, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(alert->alertWindow(), &escape);
    });
    EXPECT_EQ(alert->runModal(), -1);
}

// Titles fill the default, alternate and other button in that order. Percent signs in the
// informative text are plain characters: "50% done in %@ of %s" comes back unchanged.
void alertButtonsAndTextsDark() {
    auto alert = ZUVGK2Alert::alertWithMessageText("M", "A", "B", "C", "50% done in %@ of %s");
    ZUVGK2Alert &a = kit(alert);
    EXPECT_EQ(alert->informativeText(), "50% done in %@ of %s");
    // All three buttons are taken, so a fourth title is refused with null instead of replacing one
    // of them.
    EXPECT_EQ(alert->addButtonWithTitle("D"), nullptr);
    EXPECT_EQ(alert->addButtonWithTitle(""), nullptr);
    EXPECT_EQ(a.defaultButton()->text(), "A");
    EXPECT_EQ(a.alternateButton()->text(), "B");
    EXPECT_EQ(a.otherButton()->text(), "C");
    EXPECT_EQ(runPressing(*alert, a.otherButton()), -1);

    auto empty = ZUVGK2Alert::create();
    // An empty title is refused even while every button is free, and it uses none up: the next
    // title, "Only", still lands in the default button.
    EXPECT_EQ(empty->addButtonWithTitle(""), nullptr);
    EXPECT_TRUE(empty->defaultButton()->isHidden());
    EXPECT_EQ(empty->addButtonWithTitle("Only"), empty->defaultButton());

    // The error's own text becomes the informative text, again without its "%d" being read as a
    // format. The message is the fixed "Error" above a single "Ok".
    auto error = ZUVGK2Alert::alertWithError("The file \"a%d.mov\" is missing.");
    EXPECT_EQ(error->messageText(), "Error");
    EXPECT_EQ(error->informativeText(), "The file \"a%d.mov\" is missing.");
    EXPECT_EQ(kit(error).defaultButton()->text(), "Ok");
    EXPECT_TRUE(kit(error).alternateButton()->isHidden());
}

// Keeps every delegate call in order, so a case can check that the answer came exactly once. The
// context is compared by address and never read.
struct Recorder : ZUVGK2AlertDelegate {
    std::vector<std::pair<int32_t, void *>> calls;
    void alertDidEnd(ZUVGK2AlertBase *, int32_t code, void *context) override { calls.push_back({code, context}); }
};

// A true stored under the alert's show-again key answers for the user: the run returns the default
// button's code at once and the window stays hidden.
void alertSuppressedDark() {
    zuv::UserDefaults::standard().set("skipIt", true);
    auto alert = ZUVGK2Alert::alertWithMessageText("M", "A", "B", QString(), "", "skipIt", 0);
    bool shown = false;
    // This step runs only if the alert does appear. Closing it then lets runModal return, so the
    // case fails on the flag instead of hanging.
    whenShown(*alert, [&] {
        shown = true;
        alert->alertWindow()->close();
    });
    EXPECT_EQ(alert->runModal(), 1);
    EXPECT_FALSE(shown);

    QWidget parent;
    int context = 0;
    for (const bool legacy : {true, false}) {
        auto sheet = ZUVGK2Alert::create();
        sheet->setLegacyButtons(legacy);
        sheet->addButtonWithTitle("OK");
        sheet->setShowAgainKey("skipIt");
        Recorder recorder;
        // No event loop turns between this call and the checks, so a suppressed sheet must tell
        // its delegate before the call returns. The code follows the button kind, 1 for legacy and
        // 1000 otherwise.
        sheet->beginSheetModalForWindow(&parent, &recorder, &context);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].first, legacy ? 1 : 1000);
        EXPECT_EQ(recorder.calls[0].second, &context);
        EXPECT_FALSE(sheet->alertWindow()->isVisible());
        int64_t answered = 0;
        // The same sheet is begun a second time, now with a callback. Starting from 0, which is
        // neither expected code, makes a callback that never came fail the check.
        sheet->beginSheetModalForWindow(&parent, [&](int64_t code) { answered = code; });
        EXPECT_EQ(answered, legacy ? 1 : 1000);
    }
}

// A ticked check box stores true under the key when the alert is answered. An unticked one leaves
// the key absent, which differs from storing false.
void alertShowAgainDark() {
    for (const bool checked : {false, true}) {
        // The key must be gone before the alert is made, since a true left there would suppress it
        // and the button would never be pressed.
        zuv::UserDefaults::standard().remove("askAgain");
        auto alert = ZUVGK2Alert::alertWithMessageText("M", "OK", QString(), QString(), "", "askAgain", 0);
        ZUVGK2Alert &a = kit(alert);
        EXPECT_FALSE(a.showAgainButton()->isHidden());
        a.showAgainButton()->setState(checked ? zuv::gui::CellState::On : zuv::gui::CellState::Off);
        EXPECT_EQ(runPressing(*alert, a.defaultButton()), 1);
        const auto stored = zuv::UserDefaults::standard().object("askAgain");
        if (checked) {
            // Stops the case before the empty optional would be dereferenced.
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, zuv::Value(true));
        } else {
            EXPECT_FALSE(stored) << "a NO is never written";
        }
    }
}

void alertLayoutDark() {
    auto alert = ZUVGK2Alert::create();
    alert->setMessageText("Replace the clip?");
    alert->setInformativeText("A clip of that name is already in the schedule.");
    for (const char *title : {"Replace", "Cancel"}) alert->addButtonWithTitle(title);
    QWidget *window = alert->alertWindow();

    // An accessory wider than its container widens the window by the difference.
    alert->layout();
    // Both widths are read after an explicit layout, so the difference measured below comes from
    // the accessory alone.
    const int widthBefore = window->width();
    const int containerWidth = alert->accessoryViewContainer()->width();
    auto *accessory = new QWidget;
    // If the container is 300 wide, the accessory becomes 337 and the window has to grow by 37. No
    // layout call follows setAccessoryView, so the setter must lay the alert out itself.
    accessory->resize(containerWidth + 37, 30);
    alert->setAccessoryView(accessory);
    EXPECT_EQ(window->width() - widthBefore, 37);
    // As the accessory's parent the container also deletes it, by Qt's ownership rule, so the
    // plain new above needs no matching delete.
    EXPECT_EQ(accessory->parentWidget(), alert->accessoryViewContainer());
    EXPECT_EQ(accessory->x(), 0);
    EXPECT_EQ(alert->accessoryViewContainer()->height(), 30);

    // The check box 8 points left of the leftmost button, the default button 20 points above the bottom.
    alert->addButtonWithTitle("Keep both");
    alert->setShowAgainKey("layoutKey");
    alert->layout();
    const QRect box = alert->showAgainButton()->geometry();
    // With the box at x 20 and 100 wide, the button starts at 128.
    EXPECT_EQ(alert->otherButton()->x(), box.x() + box.width() + 8);
    // QRect::bottom() is the last row inside the rectangle, hence the 1. A button at y 100 and 28
    // high has bottom 127, its lower edge is at 128 and the window is 148 high.
    EXPECT_EQ(window->height(), alert->defaultButton()->geometry().bottom() + 1 + 20);
    EXPECT_GT(alert->defaultButton()->y(), alert->accessoryViewContainer()->geometry().bottom());
    // Without the other button the alternate one is bound to the check box.
    auto two = ZUVGK2Alert::create();
    two->addButtonWithTitle("OK");
    two->addButtonWithTitle("Cancel");
    two->setShowAgainKey("k");
    two->layout();
    const QRect box2 = two->showAgainButton()->geometry();
    EXPECT_EQ(two->alternateButton()->x(), box2.x() + box2.width() + 8);
}

// The style chooses the large image and the icon goes to the small one. Setting a red icon after
// style 2 must therefore leave the large picture as it was.
void alertStyleDark() {
    auto alert = ZUVGK2Alert::create();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    alert->setAlertStyle(2);
    const QImage caution = alert->largeImage()->pixmap().toImage();
    alert->setIcon(red);
    EXPECT_EQ(alert->largeImage()->pixmap().toImage(), caution);
    EXPECT_EQ(alert->smallImage()->pixmap().toImage().pixelColor(8, 8), QColor(Qt::red));
}

// Checks who keeps a sheet alive. The caller's pointer goes out of scope while the sheet is open;
// the alert must survive until it is answered and be freed straight afterwards.
void alertSheetDark() {
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    Recorder recorder;
    int context = 0;
    // A weak pointer watches the alert without prolonging its life.
    std::weak_ptr<ZUVGK2AlertBase> watched;
    {
        auto alert = ZUVGK2Alert::create();
        watched = alert;
        alert->addButtonWithTitle("OK");
        alert->addButtonWithTitle("Cancel");
        alert->beginSheetModalForWindow(&parent, &recorder, &context);
        EXPECT_TRUE(alert->alertWindow()->isVisible());
        EXPECT_EQ(alert->alertWindow()->windowModality(), Qt::WindowModal);
    }
    ASSERT_FALSE(watched.expired()) << "a running sheet keeps its alert";
    auto alert = std::dynamic_pointer_cast<ZUVGK2Alert>(watched.lock());
    QAbstractButton *cancel = alert->alternateButton();
    // The strong pointer was needed just to reach the button. Kept any longer, it would hold the
    // alert itself and the expiry check below would fail.
    alert.reset();
    cancel->click();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].first, 1001);
    EXPECT_TRUE(watched.expired()) << "the ended sheet releases its alert";

    auto block = ZUVGK2Alert::create();
    block->addButtonWithTitle("OK");
    int64_t answered = 0;
    block->beginSheetModalForWindow(&parent, [&](int64_t code) { answered = code; });
    // Closing the window without choosing a button gives -1, also for an alert that does not use
    // the legacy codes.
    block->alertWindow()->close();
    EXPECT_EQ(answered, -1);
}

// An alert of a window runs as its sheet, over it, and takes Return for its
// default button and Escape for the button titled "Cancel", wherever that is;
// without one Escape never picks another answer (with legacy codes the abort
// would be the other button's). An alert of no window opens mid-screen.
void alertSheetKeys(bool dark) {
    QWidget window;
    // The window is given plenty of room because the whole frame of the alert must fit inside it
    // for the check on being over the window.
    window.setGeometry(200, 150, 700, 450);
    window.show();
    // Codes follow a button's position and not its title. "Cancel" in second place answers 0, and
    // in first place 1, the same as Return would give there.
    struct Case {
        QStringList titles;
        int qtKey;
        int64_t code; // 2: the key leaves the alert up
    } const cases[] = {
        {{"Save", "Cancel", "Don't Save"}, Qt::Key_Return, 1},
        {{"Save", "Cancel", "Don't Save"}, Qt::Key_Escape, 0},
        {{"Cancel", "Remove"}, Qt::Key_Escape, 1},
        {{"Save", "Keep", "Don't Save"}, Qt::Key_Escape, 2},
    };
    for (const Case &c : cases) {
        if (!dark && c.code == 2) continue; // the platform's box has its own answer to Escape there
        SCOPED_TRACE(c.titles.join(",").toStdString() + " " + std::to_string(c.qtKey));
        // QStringList::value() gives an empty string past the end of the list, while operator[]
        // must not be asked beyond it, hence the size test for the third title.
        auto alert = ZUVGK2Alert::alertWithMessageText("M", c.titles.value(0), c.titles.value(1),
                                                       c.titles.size() > 2 ? c.titles[2] : QString(), "Info");
        bool sheet = false, over = false, stayed = false;
        whenShown(*alert, [&] {
            QWidget *shown = alert->alertWindow();
            sheet = shown->windowModality() == Qt::WindowModal &&
                    shown->windowHandle()->transientParent() == window.windowHandle();
            // The alert's frame must lie within the window's. The centres may differ by 2 pixels
            // horizontally, which leaves room for rounding.
            over = window.frameGeometry().contains(shown->frameGeometry()) &&
                   std::abs(shown->frameGeometry().center().x() - window.frameGeometry().center().x()) <= 2;
            QTest::keyClick(shown, Qt::Key(c.qtKey));
            if (!shown->isVisible()) return;
            // The key did not end the run. Return is pressed as well, since the blocking call
            // below would otherwise never come back. For "Save", "Keep", "Don't Save" with Escape
            // this yields stayed and code 1.
            stayed = true;
            QTest::keyClick(shown, Qt::Key_Return);
        });
        // 2 is a mark in the table and no answer of the alert, so it is translated to the 1 that
        // the extra Return produces.
        EXPECT_EQ(alert->runSheetModalForWindow(&window), c.code == 2 ? 1 : c.code);
        EXPECT_TRUE(sheet) << "window-modal on the window";
        EXPECT_TRUE(over) << "over the window";
        EXPECT_EQ(stayed, c.code == 2);
    }
    // No window: application-modal in the middle of the screen.
    auto alone = ZUVGK2Alert::alertWithMessageText("M", "OK", "Cancel", QString(), "Info");
    bool centred = false;
    whenShown(*alone, [&] {
        QWidget *shown = alone->alertWindow();
        // Centred as it was placed before it was shown, when its frame was not known yet.
        const QPoint off = shown->frameGeometry().center() - shown->screen()->availableGeometry().center();
        // The thickness of the window's frame in each direction serves as the tolerance. A title
        // bar 30 high with no other border lets the centre be off by 30 vertically.
        const QSize frame = shown->frameGeometry().size() - shown->size();
        centred = shown->windowModality() == Qt::ApplicationModal && std::abs(off.x()) <= frame.width() &&
                  std::abs(off.y()) <= frame.height();
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    // Without a window the call still blocks and answers. Escape picks "Cancel", the alternate
    // button, whose legacy code is 0.
    EXPECT_EQ(alone->runSheetModalForWindow(nullptr), 0);
    EXPECT_TRUE(centred);
}

void alertSheetKeysDark() { alertSheetKeys(true); }
void alertSheetKeysLight() { alertSheetKeys(false); }

// A panel with a field, a default and a cancel button, shown and active.
struct KeyPanel {
    // The panel is declared first so that it is destroyed last. The field and buttons are its
    // children but also members; each leaves the panel in its own destructor, so the panel never
    // tries to delete them.
    ZUVGK2Panel panel;
    ZUVGK2TextField field{&panel};
    ZUVGK2Button ok{&panel}, cancel{&panel};
    std::vector<std::string> pressed;

    KeyPanel() {
        panel.resize(300, 120);
        field.setGeometry(20, 20, 260, 24);
        ok.setGeometry(190, 70, 90, 28);
        cancel.setGeometry(90, 70, 90, 28);
        ok.setText("OK");
        cancel.setText("Cancel");
        QObject::connect(&ok, &QPushButton::clicked, [this] { pressed.push_back("ok"); });
        QObject::connect(&cancel, &QPushButton::clicked, [this] { pressed.push_back("cancel"); });
        ok.setDefault(true); // the window's default push button: no default of its own needed
        zuv::gui::setCancelButton(panel, &cancel);
        // Each call places the second widget right after the first, so the calls must follow the
        // chain: field to OK, then OK to Cancel. From Cancel, Tab wraps round to the field.
        QWidget::setTabOrder(&field, &ok);
        QWidget::setTabOrder(&ok, &cancel);
        panel.show();
        QApplication::setActiveWindow(&panel);
        // Focus takes effect in the active window, so the panel has to be active before the field
        // is given the focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        field.setFocus(Qt::OtherFocusReason);
    }
};

// The ring's colour at the middle of the widget's top and left edges, in its picture.
bool ringShowsIn(QWidget &widget, const QColor &ring) {
    // Samples the outermost pixel row and column and demands an exact match at both points.
    // Measuring on the picture instead of the widget keeps the points right on a scaled screen.
    const QImage picture = widget.grab().toImage();
    return picture.pixel(picture.width() / 2, 0) == ring.rgba() && picture.pixel(0, picture.height() / 2) == ring.rgba();
}

// Follows the focus through the panel by keyboard and mouse, then checks which button the Return,
// Enter and Escape keys press from inside the field.
void panelKeysDark() {
    const QColor ring = ZUVGUIKit2::keyboardFocusColor();
    ASSERT_TRUE(ring.isValid());
    KeyPanel k;
    // Tab goes round field, OK, Cancel; each stop shows the ring, the one left behind not.
    QWidget *const stops[] = {&k.ok, &k.cancel, &k.field};
    // The field has the focus at the start, so the first Tab goes to OK. The field stands last in
    // the list to prove the wrap-around.
    QWidget *previous = &k.field;
    EXPECT_TRUE(ringShowsIn(k.field, ring)) << "a field shows the focus it was given";
    for (QWidget *stop : stops) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), stop);
        EXPECT_TRUE(zuv::gui::showsFocusRing(*stop));
        EXPECT_TRUE(ringShowsIn(*stop, ring)) << stop->metaObject()->className();
        EXPECT_FALSE(ringShowsIn(*previous, ring)) << previous->metaObject()->className();
        previous = stop;
    }
    // A clicked button takes the focus without the ring.
    QTest::mouseClick(&k.cancel, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), &k.cancel);
    EXPECT_FALSE(ringShowsIn(k.cancel, ring));
    // The mouse click above also pressed Cancel. Forgetting it here leaves just the presses made
    // by keys for the count below.
    k.pressed.clear();

    // Return in the field presses the default button, Escape the cancel one;
    // a disabled default button is not pressed.
    k.field.setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(&k.field, "name");
    QTest::keyClick(&k.field, Qt::Key_Return);
    // Qt reports the keypad's Enter as a key different from Return, so both are tried; each adds
    // one "ok".
    QTest::keyClick(&k.field, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&k.field, Qt::Key_Escape);
    EXPECT_EQ(k.pressed, (std::vector<std::string>{"ok", "ok", "cancel"}));
    EXPECT_TRUE(k.panel.isVisible()) << "Escape pressed the button, it did not reject the panel";
    k.ok.setEnabled(false);
    QTest::keyClick(&k.field, Qt::Key_Return);
    EXPECT_EQ(k.pressed.size(), 3u);
}

void panelKeysLight() {
    // Qt's style draws the focus frame in the light theme; the keys work the same.
    EXPECT_FALSE(ZUVGUIKit2::keyboardFocusColor().isValid());
    KeyPanel k;
    QTest::keyClick(&k.field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &k.ok);
    EXPECT_FALSE(zuv::gui::showsFocusRing(k.ok));
    // Sent to the OK button this time, so Escape reaches the cancel button from a focused button
    // as well as from the field.
    QTest::keyClick(&k.ok, Qt::Key_Escape);
    k.field.setFocus();
    QTest::keyClick(&k.field, Qt::Key_Return);
    EXPECT_EQ(k.pressed, (std::vector<std::string>{"cancel", "ok"}));
}

// The light theme gives another alert class without the kit's buttons, so this case works through
// the base class. The legacy codes are the same: the second button answers 0.
void alertLight() {
    auto alert = ZUVGK2Alert::alertWithMessageText("M", "A", "B", QString(), "100%", "key", 2);
    EXPECT_EQ(dynamic_cast<ZUVGK2Alert *>(alert.get()), nullptr);
    EXPECT_FALSE(alert->respondsToShowAgainKey());
    EXPECT_EQ(alert->informativeText(), "100%");
    zuv::UserDefaults::standard().set("key", true); // dropped: the light alert still shows
    QAbstractButton *second = nullptr;
    // The base class offers no accessor used here for the second button, so it is looked up by its
    // text among the window's children.
    for (QAbstractButton *b : alert->alertWindow()->findChildren<QAbstractButton *>())
        if (b->text() == "B") second = b;
    ASSERT_TRUE(second);
    EXPECT_EQ(runPressing(*alert, second), 0);
}

// The dockable view in a host window with a menu.
struct Dock {
    // The pane is owned by whichever window currently holds it as a child. Undocking moves it from
    // the host window to the panel, and docking moves it back.
    QWidget window;
    QWidget *pane = new QWidget(&window);
    QWidget panel{nullptr, Qt::Tool};
    QMenu menu;
    QMenu *sub = menu.addMenu("View");
    ZUVGK2DockableView dock{pane, &window, &panel};
    struct Statuses : ZUVGK2DockableViewDelegate {
        std::vector<int> seen;
        // Records the status as the view reports it during the call, so the view must have changed
        // its status before telling the delegate.
        void dockableViewStatusChanged(ZUVGK2DockableView &v) override { seen.push_back(v.status()); }
    } statuses;

    Dock() {
        window.resize(600, 400);
        pane->setGeometry(10, 10, 300, 200);
        zuv::gk2::setTag(*sub->addAction("Show"), 40);
        zuv::gk2::setTag(*sub->addAction("Docked"), 41);
        dock.setDelegate(&statuses);
        // One tag is passed and both items must be found, "Show" under 40 and "Docked" under 41.
        // They sit in a submenu, so the search has to go below the top level.
        dock.setMenuItemsWithTag(menu, 40);
        window.show();
    }
};

// The statuses, as the checks show them: 0 docked and visible, 1 docked and hidden, 2 in the open
// panel, 3 undocked with the panel closed.
void dockableDark() {
    {
        Dock d;
        ASSERT_TRUE(d.dock.visibleMenuItem() && d.dock.dockedMenuItem());
        EXPECT_TRUE(d.dock.visibleMenuItem()->isChecked());
        // A docked view saves its status alone; the panel's rectangle is added once it is
        // undocked.
        EXPECT_EQ(d.dock.saveState(), (zuv::Value::Dictionary{{"status", 0}}));
        d.dock.toggleDocked(d.dock.dockedMenuItem());
        EXPECT_EQ(d.dock.status(), 2);
        EXPECT_EQ(d.pane->parentWidget(), &d.panel);
        EXPECT_TRUE(d.panel.isVisible());
        // By default the panel keeps the pane's width of 300, as both limits are equal, and only
        // its height may vary. Asking for 500 by 250 below therefore gives 300 by 250.
        EXPECT_EQ(d.panel.minimumSize(), QSize(300, 100));
        EXPECT_EQ(d.panel.maximumSize(), QSize(300, 4096));
        d.panel.resize(500, 250);
        EXPECT_EQ(d.panel.size(), QSize(300, 250));
        EXPECT_EQ(d.pane->size(), QSize(300, 250));

        d.panel.close();
        // Closing the panel by its window counts as hiding the view. The docked item is disabled
        // meanwhile, yet toggleDocked called directly still works further down.
        EXPECT_EQ(d.dock.status(), 3);
        EXPECT_FALSE(d.dock.visibleMenuItem()->isChecked());
        EXPECT_FALSE(d.dock.dockedMenuItem()->isEnabled());
        d.dock.toggleVisible(d.dock.visibleMenuItem());
        EXPECT_EQ(d.dock.status(), 2);
        EXPECT_TRUE(d.panel.isVisible());
        const auto saved = d.dock.saveState();
        ASSERT_TRUE(saved.count("panelRect"));
        EXPECT_EQ(zuv::gui::rectFromString(saved.at("panelRect").toString()), QRectF(d.panel.geometry()));

        d.panel.close();
        d.dock.toggleDocked(d.dock.dockedMenuItem());
        EXPECT_EQ(d.dock.status(), 1);
        EXPECT_EQ(d.pane->parentWidget(), &d.window);
        EXPECT_TRUE(d.pane->isHidden());
        EXPECT_FALSE(d.dock.dockedMenuItem()->isEnabled());
        EXPECT_TRUE(d.dock.dockedMenuItem()->isChecked());
        // In order: undocked, panel closed, shown again, closed again, docked while hidden. The
        // starting status 0 is not reported.
        EXPECT_EQ(d.statuses.seen, (std::vector<int>{2, 3, 2, 3, 1}));

        // From a hidden docked pane undocking does nothing: restoring 2 shows it docked.
        d.dock.restoreState({{"status", 2}, {"panelRect", "{{0, 0}, {300, 200}}"}});
        EXPECT_EQ(d.dock.status(), 0);
        EXPECT_TRUE(d.pane->isVisible());
    }
    {
        // Docking the open panel does not pass through status 3.
        Dock d;
        d.dock.toggleDocked(nullptr);
        d.dock.toggleDocked(nullptr);
        EXPECT_EQ(d.dock.status(), 0);
        EXPECT_FALSE(d.panel.isVisible());
        EXPECT_EQ(d.statuses.seen, (std::vector<int>{2, 0}));
    }
    struct RestoreCase {
        const char *rect;
        bool restored;
    };
    // The rectangle must be complete, braced and made of finite numbers. A missing height, missing
    // braces or a "nan" leaves the panel's frame alone, while the status 3 is restored in every
    // case.
    for (const RestoreCase c : {RestoreCase{"{{20, 30}, {300, 150}}", true}, RestoreCase{"{{20, 30}, {300}}", false},
                                RestoreCase{"20 30 300 150", false}, RestoreCase{"{{nan, 0}, {300, 150}}", false}}) {
        Dock d;
        d.dock.restoreState({{"status", 3}, {"panelRect", c.rect}});
        EXPECT_EQ(d.dock.status(), 3) << c.rect;
        EXPECT_FALSE(d.panel.isVisible());
        EXPECT_EQ(d.panel.geometry() == QRect(20, 30, 300, 150), c.restored) << c.rect;
    }
    {
        // A saved frame far off the screen comes back within it.
        Dock d;
        d.dock.restoreState({{"status", 2}, {"panelRect", "{{90000, -5000}, {300, 150}}"}});
        EXPECT_EQ(d.dock.status(), 2);
        EXPECT_TRUE(QApplication::primaryScreen()->availableGeometry().contains(d.panel.geometry()));
    }
    {
        // Resize mode 1 keeps the undocked aspect ratio and the minimum size.
        Dock d;
        d.dock.setResizeMode(1);
        d.dock.setMinSize(QSize(150, 100));
        d.dock.toggleDocked(nullptr);
        // The pane was undocked at 300 by 200, a ratio of 3 to 2. The width leads: 600 wide
        // becomes 400 high, whatever height was asked for.
        d.panel.resize(600, 100);
        EXPECT_EQ(d.panel.size(), QSize(600, 400));
        d.panel.resize(60, 40);
        EXPECT_EQ(d.panel.minimumSize(), QSize(150, 100));
        EXPECT_GE(d.panel.width(), 150);
    }
}

void windowEffectsDark() {
    QWidget window;
    window.setGeometry(200, 150, 240, 160);
    window.show();
    // The shake: ten moves around the start, ending where it began.
    struct Moves : QObject {
        std::vector<int> xs;
        // Returning false lets each event go on to the window, so watching does not disturb the
        // moves.
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Move) xs.push_back(static_cast<QWidget *>(o)->x());
            return false;
        }
    } moves;
    // Installed after the window is shown and placed, so that the recorded positions belong to the
    // shake alone.
    window.installEventFilter(&moves);
    const QPoint start = window.pos();
    ZUVGK2WindowAnimation::shakeWindow(&window);
    EXPECT_EQ(window.pos(), start);
    std::vector<int> expected;
    // From x 200 this is 190, 200, 210, 200, 190, 200, 210, 200, 190, 200. The shake has finished
    // when the call returns, as the list is compared at once.
    for (int dx : {-10, 0, 10, 0, -10, 0, 10, 0, -10, 0}) expected.push_back(start.x() + dx);
    EXPECT_EQ(moves.xs, expected);
    window.removeEventFilter(&moves);

    // The record and the release of a transition freed unrun.
    auto overlays = [&] { return window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(); };
    {
        ZUVGK2WindowTransition transition(&window, 9, 1);
        EXPECT_EQ(transition.transitionSpec().type, 9);
        // Option 1 is recorded with the bit 0x80 added, which makes 0x81.
        EXPECT_EQ(transition.transitionSpec().option, 0x81);
        EXPECT_EQ(transition.transitionSpec().unknown1, 0u);
        EXPECT_NE(transition.transitionHandle(), -1);
        EXPECT_FALSE(transition.hasOverlay());
    }
    EXPECT_EQ(overlays(), 0);

    // While it runs an overlay lies over the window; after it none.
    bool overlaidMeanwhile = false;
    ZUVGK2WindowAnimation::runTransitionWithWindow(&window, 9, 2, 0.1, [&] {
        // The timer fires about 30 ms into a transition of 100 ms. It can do so only because the
        // call keeps handling events until the transition ends.
        QTimer::singleShot(30, [&] { overlaidMeanwhile = overlays() == 1; });
    });
    EXPECT_TRUE(overlaidMeanwhile);
    EXPECT_EQ(overlays(), 0);

    // Shift held triples the duration.
    zuv::gui::WindowTransitionEffect::setModifierFlagsSource([] { return uint32_t(0x20000); });
    ZUVGK2WindowTransition slow(&window, 1, 0);
    QElapsedTimer clock;
    clock.start();
    slow.runTransitionWithDuration(0.5);
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(slow.transitionHandle(), -1);
    // Passing null takes the test's flags away again; the last check then finds the duration
    // unscaled.
    zuv::gui::WindowTransitionEffect::setModifierFlagsSource(nullptr);
    EXPECT_DOUBLE_EQ(zuv::gui::WindowTransitionEffect::effectiveDuration(0.5), 0.5);
}

// The names here are the same strings that the parameter list at the end passes to the child, so a
// new case needs an entry in both places.
const std::map<std::string, std::function<void()>> &childCases() {
    static const std::map<std::string, std::function<void()>> cases{
        {"alertCodesDark", alertCodesDark},       {"alertButtonsAndTextsDark", alertButtonsAndTextsDark},
        {"alertSuppressedDark", alertSuppressedDark}, {"alertShowAgainDark", alertShowAgainDark},
        {"alertLayoutDark", alertLayoutDark},     {"alertStyleDark", alertStyleDark},
        {"alertSheetDark", alertSheetDark},       {"alertLight", alertLight},
        {"dockableDark", dockableDark},           {"windowEffectsDark", windowEffectsDark},
        {"panelKeysDark", panelKeysDark},         {"panelKeysLight", panelKeysLight},
        {"alertSheetKeysDark", alertSheetKeysDark}, {"alertSheetKeysLight", alertSheetKeysLight}};
    return cases;
}

} // namespace

// Runs in a child process only: the case comes from the environment.
TEST(PanelsChild, DISABLED_Case) {
    // The DISABLED_ prefix makes a normal run skip this test, where no case name would be set. The
    // setup lambda enters the kit for the child's case.
    zuv::gk2test::runChildCase("ZUV_GK2_PANELS_CASE", childCases(), [] { ZUVGUIKit2::enterGUIKit2(); });
}

class Panels : public ::testing::TestWithParam<std::string> {};

TEST_P(Panels, InTheirThemeSituation) {
    const std::string &name = GetParam();
    // The first two strings must match the test above and the variable it reads. The stored
    // settings are chosen from the case's name.
    zuv::gk2test::expectChildPasses("PanelsChild.DISABLED_Case", "ZUV_GK2_PANELS_CASE", name,
                                    zuv::gk2test::storedForSituation(name));
}

// The last argument turns each case name into the test's suffix, so names must be unique and may
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Situations, Panels,
                         ::testing::Values("alertCodesDark", "alertButtonsAndTextsDark", "alertSuppressedDark",
                                           "alertShowAgainDark", "alertLayoutDark", "alertStyleDark",
                                           "alertSheetDark", "alertLight", "dockableDark", "windowEffectsDark",
                                           "panelKeysDark", "panelKeysLight", "alertSheetKeysDark",
                                           "alertSheetKeysLight"),
                         [](const auto &info) { return info.param; });
