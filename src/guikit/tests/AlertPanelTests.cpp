// The kit's alert panel: its layout from the lengths of its texts, the
// buttons' widths, suppression through the defaults, the codes of modal runs
// and sheets, the icons, and texts that look like formats.
#include "guikit/tests/KitWidgetTesting.h"
#include "guikit/ZUVAlertPanel.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVTextLabel.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kittest;

namespace {

// Only the title is required, so a test names just the parts it is about. The order differs from
// the factory's, which takes the button titles before the information and the key. A panel that
// could not be loaded fails the test with its load error; EXPECT is used because the ASSERT macros
// cannot stand in a function that returns a value.
std::unique_ptr<ZUVAlertPanel> alert(const QString &title, const QString &information = QString(),
                                     const QString &key = QString(), const QString &alternate = QString(),
                                     const QString &other = QString(), int64_t icon = ZUVAlertPanel::WarningIcon,
                                     const QString &defaultTitle = "OK") {
    auto panel = ZUVAlertPanel::alertWithMessageText(title, defaultTitle, alternate, other, information, key, icon);
    EXPECT_NE(panel->panel(), nullptr) << panel->loadError();
    return panel;
}

// A defaults key for the length of one test.
struct DefaultsKey {
    // The key is removed on the way in as well as out, so a value left by an earlier run cannot
    // suppress an alert. The tests declare it before their panels, so it outlives them.
    std::string key;
    explicit DefaultsKey(std::string name) : key(std::move(name)) { zuv::UserDefaults::standard().remove(key); }
    ~DefaultsKey() { zuv::UserDefaults::standard().remove(key); }
    QString name() const { return QString::fromStdString(key); }
    bool stored() const { return zuv::UserDefaults::standard().boolean(key); }
};

// Receives the end of a sheet. The method is called by its name, which needs Q_OBJECT and
// Q_INVOKABLE, and for a class in a .cpp also the moc include at the end. Collecting the codes in
// a list shows how often the call came, not just the last answer.
struct SheetTarget : QObject {
    Q_OBJECT
  public:
    std::vector<int64_t> codes;
    Q_INVOKABLE void alertEnded(QObject *sender) { codes.push_back(static_cast<ZUVAlertPanel *>(sender)->returnCode()); }
};

// Presses the button once the modal run has begun.
void pressDuringRun(ZUVButton *button, ZUVCheckbox *check = nullptr) {
    // A zero timer fires only when an event loop runs, here the one inside runModal, so this has
    // to be called before the run. The button is the context object: if it is gone, nothing fires.
    // The box is ticked before the click because the click ends the run.
    QTimer::singleShot(0, button, [button, check] {
        if (check) check->setBoolValue(true);
        click(*button, QPointF(5, 5));
    });
}

} // namespace

// Frames count from the bottom up. The title starts at 18 + 23 + 16 = 57, and another 18 above it
// makes the 75.
TEST(AlertPanel, ATitleAloneMakesThePanelItsHeightAndSeventyFive) {
    auto panel = alert("Something happened");
    const double title = panel->titleLabel()->height();
    // Rules out an empty label, with which the sums below could still come out right.
    EXPECT_GT(title, 0);
    EXPECT_EQ(panel->panel()->height(), title + 75);
    EXPECT_EQ(panel->contentFrame(panel->titleLabel()).y(), 18 + 23 + 16);
    EXPECT_TRUE(panel->informationLabel()->isHidden());
    EXPECT_TRUE(panel->askCheckbox()->isHidden());
    EXPECT_TRUE(panel->askLabel()->isHidden());
    EXPECT_TRUE(panel->alternateButton()->isHidden());
    EXPECT_TRUE(panel->otherButton()->isHidden());
    EXPECT_EQ(panel->contentFrame(panel->defaultButton()).y(), 18);
    // The icon at the top, 64 square.
    EXPECT_EQ(panel->contentFrame(panel->iconView()).y(), panel->panel()->height() - 18 - 64);
    EXPECT_EQ(panel->iconView()->pixmap().size(), QSize(64, 64));
}

// From the bottom: 57, the question, 11, the information, 11, the title, then 18 at the top.
// Together that is the three label heights plus 11 + 11 + 75, the height checked first.
TEST(AlertPanel, TitleInformationAndKeyStackFromTheButtonsUp) {
    DefaultsKey key("alertLayoutKey");
    auto panel = alert("Title", "A longer informative text that needs more than one line in a panel this wide, "
                                "so that its label grows to hold it.",
                       key.name());
    const double title = panel->titleLabel()->height(), information = panel->informationLabel()->height(),
                 ask = panel->askLabel()->height();
    // Shows that the information really wrapped; with a single line the stacking would say little
    // about growing labels.
    EXPECT_GT(information, title);
    EXPECT_EQ(panel->panel()->height(), title + 11 + information + ask + 11 + 75);
    const double y1 = 18 + 23 + 16;
    EXPECT_EQ(panel->contentFrame(panel->askLabel()).y(), y1);
    EXPECT_EQ(panel->contentFrame(panel->askCheckbox()).y(), y1);
    EXPECT_EQ(panel->contentFrame(panel->informationLabel()).y(), y1 + ask + 11);
    EXPECT_EQ(panel->contentFrame(panel->titleLabel()).y(), y1 + ask + 11 + information + 11);
}

TEST(AlertPanel, TheWiderOfDefaultAndAlternateSetsBothWidths) {
    auto panel = alert("Title", QString(), QString(), "A much longer alternate title", "Other");
    const int width = panel->panel()->width();
    const QRectF defaultFrame = panel->contentFrame(panel->defaultButton());
    const QRectF alternateFrame = panel->contentFrame(panel->alternateButton());
    EXPECT_EQ(defaultFrame.width(), alternateFrame.width());
    EXPECT_GT(defaultFrame.width(), 100);
    // QRectF's right edge is x plus width, without the one less of QRect, so the margin of 22 and
    // the gap of 9 are exact.
    EXPECT_EQ(defaultFrame.right(), width - 22);
    EXPECT_EQ(alternateFrame.right(), defaultFrame.x() - 9);
    EXPECT_EQ(panel->contentFrame(panel->otherButton()).x(), 100); // where the file puts it
    for (const QRectF &frame : {defaultFrame, alternateFrame, panel->contentFrame(panel->otherButton())})
        EXPECT_EQ(frame.y(), 18);
}

TEST(AlertPanel, ASuppressedAlertAnswersTheDefaultWithoutShowing) {
    DefaultsKey key("alertSuppressedKey");
    zuv::UserDefaults::standard().set(key.key, true);
    auto panel = alert("Title", QString(), key.name(), "Cancel");
    // Nothing is set up to press a button, so the run can return only if the alert is skipped; 1
    // is the default button's code.
    EXPECT_EQ(panel->runModal(), 1);
    EXPECT_FALSE(panel->panel()->isVisible());

    QWidget window;
    SheetTarget target;
    // The sheet deletes itself, so the unique_ptr has to let go of it, or it would be deleted
    // twice. The QPointer becomes null once the object is gone.
    QPointer<ZUVAlertPanel> sheet = alert("Title", QString(), key.name(), "Cancel").release();
    sheet->runModalForWindow(&window, &target, "alertEnded");
    // Checked straight after the call, with no event loop in between: a suppressed sheet reports
    // to its target before runModalForWindow returns.
    EXPECT_EQ(target.codes, std::vector<int64_t>{1});
    // A deferred delete waits for an event loop, and the test runs none here, so it is carried out
    // by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()); // the sheet frees itself
}

TEST(AlertPanel, AModalRunAnswersTheButtonAndStoresTheCheckBox) {
    DefaultsKey key("alertModalKey");
    // The codes are 1 for the default button, 0 for the alternate and -1 for the other. The case
    // that ticks the box has to stay last: once the key is stored, a further alert would not be
    // shown and would answer 1.
    struct Case {
        int button;
        int64_t code;
    } const cases[] = {{0, 1}, {1, 0}, {2, -1}};
    for (const Case &c : cases) {
        auto panel = alert("Title", "Information", key.name(), "Cancel", "Other");
        ZUVButton *const buttons[] = {panel->defaultButton(), panel->alternateButton(), panel->otherButton()};
        pressDuringRun(buttons[c.button], c.button == 2 ? panel->askCheckbox() : nullptr);
        EXPECT_EQ(panel->runModal(), c.code);
        EXPECT_FALSE(panel->panel()->isVisible());
        EXPECT_EQ(panel->returnCode(), 0); // only a sheet sets it
        // Holds after each case, so it also shows that ending a run with the box unticked stores
        // nothing true.
        EXPECT_EQ(key.stored(), c.button == 2);
    }
    // Stored YES, the next alert under the key is not shown.
    auto next = alert("Title", QString(), key.name());
    // No press is scheduled, so returning at all shows that the alert was skipped.
    EXPECT_EQ(next->runModal(), 1);
}

// Return presses the default button and Escape the button titled "Cancel", wherever it is.
TEST(AlertPanel, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton) {
    // Escape answers with the code of whichever button is titled "Cancel": 1 when that is the
    // default button, 0 for the alternate, -1 for the other.
    struct Case {
        QString defaultTitle, alternate, other;
        int qtKey;
        int64_t code;
    } const cases[] = {
        {"OK", "Cancel", "Other", Qt::Key_Return, 1},
        {"OK", "Cancel", "Other", Qt::Key_Escape, 0},
        {"Cancel", "Remove", QString(), Qt::Key_Escape, 1},
        {"OK", "Keep", "Cancel", Qt::Key_Escape, -1},
    };
    for (const Case &c : cases) {
        auto panel = alert("Title", QString(), QString(), c.alternate, c.other, ZUVAlertPanel::WarningIcon, c.defaultTitle);
        QDialog *window = panel->panel();
        // Scheduled before runModal, which blocks until the key has ended the run. A local
        // DefaultsKey named key, as in other tests, would hide the function called here.
        QTimer::singleShot(0, window, [window, qtKey = c.qtKey] { key(*window, QEvent::KeyPress, qtKey); });
        EXPECT_EQ(panel->runModal(), c.code) << c.alternate.toStdString() << " " << c.qtKey;
    }
}

// Without a cancel button only a button ends the run, not Escape or the close box.
TEST(AlertPanel, WithoutACancelButtonOnlyAButtonEndsTheRun) {
    auto panel = alert("Title", QString(), QString(), "Keep");
    QDialog *window = panel->panel();
    // Escape and the close request both come first and must leave the window up. The click then
    // ends the run; without it runModal would not return.
    QTimer::singleShot(0, window, [window, button = panel->alternateButton()] {
        key(*window, QEvent::KeyPress, Qt::Key_Escape);
        window->close();
        EXPECT_TRUE(window->isVisible());
        click(*button, QPointF(5, 5));
    });
    EXPECT_EQ(panel->runModal(), 0);
}

// A sheet of a shown window is window-modal on it and placed over it, and takes the same keys.
TEST(AlertPanel, ASheetOpensOverItsWindowAndTakesReturnAndEscape) {
    ActiveWindow window(QSize(600, 400));
    window.window.move(200, 150);
    // Asserted, not just expected, since the checks that follow build on an active window.
    ASSERT_TRUE(window.activate());
    for (const auto &[qtKey, code] : {std::pair{int(Qt::Key_Return), 1}, std::pair{int(Qt::Key_Escape), 0}}) {
        // A fresh target for each pass, so its list holds the one answer of this sheet.
        SheetTarget target;
        QPointer<ZUVAlertPanel> sheet = alert("Title", "Information", QString(), "Cancel").release();
        sheet->runModalForWindow(&window.window, &target, "alertEnded");
        QDialog *shown = sheet->panel();
        ASSERT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
        // A window handle exists only once the native window does, so this is compared after the
        // sheet has been shown.
        EXPECT_EQ(shown->windowHandle()->transientParent(), window.window.windowHandle());
        EXPECT_TRUE(window.window.frameGeometry().contains(shown->frameGeometry()))
            << shown->frameGeometry().x() << "," << shown->frameGeometry().y();
        key(*shown, QEvent::KeyPress, qtKey);
        EXPECT_EQ(target.codes, std::vector<int64_t>{code}) << qtKey;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheet.isNull());
    }
}

TEST(AlertPanel, ASheetEndsWithItsButtonsCodeAndFreesItself) {
    ActiveWindow window(QSize(500, 300));
    SheetTarget target;
    QPointer<ZUVAlertPanel> sheet = alert("Title", QString(), QString(), "Cancel").release();
    sheet->runModalForWindow(&window.window, &target, "alertEnded");
    EXPECT_TRUE(sheet->panel()->isVisible());
    EXPECT_EQ(sheet->panel()->parentWidget(), &window.window);
    click(*sheet->alternateButton(), QPointF(5, 5));
    EXPECT_EQ(target.codes, std::vector<int64_t>{0});
    // The sheet can still be read after it has ended, because its deletion is deferred until the
    // posted events are sent below.
    EXPECT_EQ(sheet->returnCode(), 0);
    EXPECT_FALSE(sheet->panel()->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

TEST(AlertPanel, ShowsTheSkinsIconsAndNoneForAnUnknownType) {
    // The temporary panel lives to the end of the full expression, so its pixmap is read while the
    // panel still exists.
    for (int64_t type : {ZUVAlertPanel::ErrorIcon, ZUVAlertPanel::WarningIcon, ZUVAlertPanel::InformationIcon})
        EXPECT_EQ(alert("Title", {}, {}, {}, {}, type)->iconView()->pixmap().size(), QSize(64, 64)) << type;
    EXPECT_TRUE(alert("Title", {}, {}, {}, {}, 4)->iconView()->pixmap().isNull());
    EXPECT_TRUE(alert("Title", {}, {}, {}, {}, -1)->iconView()->pixmap().isNull());
}

TEST(AlertPanel, TextsAreShownAsTheyAreNeverAsFormats) {
    // The texts hold printf conversions, the %@ of format strings and a bare percent sign; passed
    // through a formatter, they would come out changed or read arguments that are not there.
    auto panel = alert("%@ %s %d %n", "100% %x", QString(), QString(), QString(), ZUVAlertPanel::WarningIcon, "%@");
    EXPECT_EQ(panel->titleLabel()->label(), QString("%@ %s %d %n"));
    EXPECT_EQ(panel->informationLabel()->label(), QString("100% %x"));
    EXPECT_EQ(panel->defaultButton()->label(), "%@");
    // Text set later is held to the same rule, here with the place markers of QString::arg, and
    // both the label and the getter have to give it back unchanged.
    panel->setInformativeText("%1 %2");
    EXPECT_EQ(panel->informationLabel()->label(), QString("%1 %2"));
    EXPECT_EQ(panel->informativeText(), "%1 %2");
}

#include "AlertPanelTests.moc"
