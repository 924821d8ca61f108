// Astrel's preferences sheet on Qt's offscreen platform, against the standard
// defaults with the program's registered ones: what OK writes, what Cancel
// keeps, the VDCP and GPI groups and the next-action pop-ups.
#include "apps/Astrel/AstrelAppController.h"
#include "apps/Astrel/ManagerPreferencesController.h"
#include "guikit/ZUVCheckbox.h"
#include "network/ZUVGUIFolders.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVButton.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Drives the preferences sheet through its controller's members or through synthetic clicks, ends
// it with OK or Cancel, then reads the shared standard defaults to see what was stored. Each test
// starts with no stored values, so a read falls back to the registered defaults, and
// storedValues() shows just what the test or the sheet wrote. The two key lists part what OK
// writes even without a change from what it removes while the group it belongs to is off. A
// controller deletes itself through a deferred delete after its sheet ends, so the tests hold it
// by QPointer and flush that event themselves.
const std::vector<std::string> kWrittenKeys{
    "thumbnailCachePath", "enableThumbnails",       "useDefaultInPoint",          "defaultInPoint",
    "libraryTooltips",    "timelineTooltipsForAll", "livePreviewDevice",          "workbenchDoubleClickAction",
    "livePreviewLeft",    "enableVDCP",             "videoOnlyKeyboardMapping",   "defaultMovieNextAction",
    "defaultGraphicNextAction", "holdCueTime",      "holdPlayTime"};
const std::vector<std::string> kGroupKeys{"vdcpSerialPort", "vdcpSerialPath", "vdcpBaudRate", "vdcpDataBits",
                                          "vdcpParity",     "vdcpStopBits",   "gpiInKeymap",  "livePreviewDeviceID"};

// The window and the standard defaults are the state a test works on. The defaults outlive the
// fixture, which is why they are cleared on both sides of a test.
class PreferencesSheet : public ::testing::Test {
  protected:
    PreferencesSheet() {
        // Frame counts below depend on this rate, so it is set before a sheet converts a timecode.
        ZUVProjectTimecode::fps25();
        // Registered values act as fallbacks and do not appear in storedValues(), so clear()
        // leaves them in force.
        defaults().registerDefaults(AppController::registeredDefaults());
        clear();
    }
    ~PreferencesSheet() override {
        clear();
        // Runs in the destructor's body, while the window member still exists, so that controllers
        // waiting for deletion go before the window they were opened on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static zuv::UserDefaults &defaults() { return zuv::UserDefaults::standard(); }
    static void clear() {
        for (const auto &[key, value] : defaults().storedValues()) defaults().remove(key);
    }
    // A sheet opened on the window, with two serial ports.
    QPointer<ManagerPreferencesController> open() {
        // The port list is passed in as pairs of title and device path, so the result does not
        // depend on the serial ports of the machine running the test.
        auto *controller = new ManagerPreferencesController(&window, [] {
            return std::vector<std::pair<std::string, std::string>>{{"ttyS0", "/dev/ttyS0"}, {"ttyUSB0", "/dev/ttyUSB0"}};
        });
        controller->beginSheet();
        // Handed back as a QPointer, which turns null once the controller has deleted itself; a
        // plain pointer would dangle after OK or Cancel.
        return controller;
    }
    QMainWindow window;
};

TEST_F(PreferencesSheet, ConfirmingWithoutChangesWritesEveryKeyAndRemovesTheGroupsThatAreOff) {
    // One key of each group is stored beforehand, so that its absence at the end proves a removal
    // and not just that nothing was written.
    defaults().set("vdcpSerialPort", "ttyS0");
    defaults().set("gpiInKeymap", zuv::Value(zuv::Value::Dictionary{}));
    defaults().set("livePreviewDeviceID", "someone");
    auto controller = open();
    // Switched off explicitly, so the case does not hinge on how the sheet reads the empty keymap
    // stored above.
    controller->enableGPIIn->setBoolValue(false);
    controller->confirm();
    const zuv::Value::Dictionary stored = defaults().storedValues();
    for (const std::string &key : kWrittenKeys) EXPECT_TRUE(stored.count(key)) << key;
    for (const std::string &key : kGroupKeys) EXPECT_FALSE(stored.count(key)) << key;
    // Ten hours at 25 frames a second: 10 * 3600 * 25 = 900000 frames.
    EXPECT_EQ(defaults().string("defaultInPoint"), "900000"); // "10:00:00:00" in its XML form
    EXPECT_EQ(defaults().string("holdCueTime"), "25");
    EXPECT_EQ(defaults().string("livePreviewDevice"), "Proxy Preview from dravik");
    EXPECT_EQ(defaults().string("thumbnailCachePath"), ZUVGUIFolders::currentThumbnailsFolder());
    // No event loop runs here, so the deferred delete stays queued until it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(controller); // the sheet's controller goes when it ends
}

TEST_F(PreferencesSheet, CancelWritesNothingWhileResettingWarningsActsAtOnce) {
    defaults().set("replaceShow", true);
    defaults().set("resetWindow", true);
    // Taken before the sheet opens and without the two warning keys, which the reset is expected
    // to remove. A value written on opening, browsing or cancelling would make the comparison at
    // the end fail.
    const zuv::Value::Dictionary before = [] {
        zuv::Value::Dictionary values = defaults().storedValues();
        values.erase("replaceShow");
        values.erase("resetWindow");
        return values;
    }();
    auto controller = open();
    // Stands in for the folder dialog, which would otherwise wait for a person; an empty optional
    // would be the way to answer with no folder.
    controller->setFolderChooser([](QWidget *, const std::string &) { return std::optional<std::string>("/elsewhere"); });
    // The button passed in tells browseFolder which folder is being chosen.
    controller->browseFolder(controller->thumbnailsFolderBrowseButton);
    EXPECT_EQ(controller->thumbnailsFolder(), "/elsewhere");
    controller->resetDialogWarnings();
    // Gives Cancel a changed control to drop besides the chosen folder.
    controller->libraryTooltips->setBoolValue(false);
    controller->cancel();
    EXPECT_EQ(defaults().storedValues(), before);
    EXPECT_FALSE(defaults().object("thumbnailCachePath"));
}

TEST_F(PreferencesSheet, StoredBaudRateSelectsItsTitleAndIsWrittenBackAsText) {
    defaults().set("enableVDCP", true);
    // Stored as a number here while the sheet writes text, so both forms have to be readable.
    defaults().set("vdcpBaudRate", int64_t(9600));
    defaults().set("vdcpDataBits", "7");
    defaults().set("vdcpSerialPort", "ttyUSB0");
    defaults().set("vdcpParity", int64_t(1));
    defaults().set("vdcpStopBits", int64_t(2));
    auto controller = open();
    EXPECT_EQ(controller->vdcpBaudRate->titleOfSelectedItem(), QString("9600"));
    EXPECT_EQ(controller->vdcpSerialPort->titleOfSelectedItem(), QString("ttyUSB0"));
    // Parity can be chosen because VDCP was stored as on.
    EXPECT_TRUE(controller->vdcpParity->isEnabled());
    controller->confirm();
    const auto baud = defaults().object("vdcpBaudRate");
    // Checks that the value is held as text and stops before the dereference below if it is not; a
    // number 9600 would fail here.
    ASSERT_TRUE(baud && baud->string());
    EXPECT_EQ(*baud->string(), "9600");
    EXPECT_EQ(defaults().string("vdcpDataBits"), "7");
    // The path was never stored by the test: it comes from the port list, where the title ttyUSB0
    // is paired with /dev/ttyUSB0.
    EXPECT_EQ(defaults().string("vdcpSerialPath"), "/dev/ttyUSB0");
    // Unlike the baud rate, parity and stop bits are read back as integers.
    EXPECT_EQ(defaults().integer("vdcpParity"), 1);
    EXPECT_EQ(defaults().integer("vdcpStopBits"), 2);
}

TEST_F(PreferencesSheet, TheGraphicNextActionNeverAllowsCueNextOrHold) {
    // An action that graphics may not use is stored on purpose, to see what the pop-up selects in
    // its place.
    defaults().set("defaultGraphicNextAction", int64_t(3)); // "Hold last"
    auto controller = open();
    const auto &items = *controller->defaultGraphicNextAction->items();
    // Fixes the length first, so the loop cannot pass by running over an empty or shortened list.
    ASSERT_EQ(items.size(), 9u);
    for (size_t i = 0; i < items.size(); ++i) {
        const bool allowed = items[i]->title() == "None" || items[i]->title() == "Play Next" || items[i]->title() == "Reload";
        EXPECT_EQ(items[i]->enabled(), allowed) << items[i]->title().toStdString();
    }
    // The stored action is disabled for graphics, so the selection falls back to the first item
    // and not to the disabled one.
    EXPECT_EQ(controller->defaultGraphicNextAction->indexOfSelectedItem(), 0);
    // The limit belongs to the graphics pop-up alone; the movie pop-up offers the same kind of
    // choice without disabled items.
    for (const auto &item : *controller->defaultMovieNextAction->items()) EXPECT_TRUE(item->enabled());
    controller->cancel();
}

TEST_F(PreferencesSheet, GpiInputByTheEBoxOrTheUsbBox) {
    auto controller = open();
    EXPECT_FALSE(controller->enableGPIIn->boolValue());
    // The device boxes depend on the GPI input box and stay disabled while that is off.
    EXPECT_FALSE(controller->gpiInUsbGpio->isEnabled());
    controller->enableGPIIn->setBoolValue(true);
    // The click handler is called by hand after the value is set, so that the dependent fields
    // follow as they do on a real click.
    controller->enableGPIInClicked(controller->enableGPIIn);
    controller->gpiInPlay->setText("4");
    controller->gpiInEBox->setBoolValue(true);
    controller->gpiInEBoxClicked(controller->gpiInEBox);
    // The two device boxes exclude each other: turning on the E Box turns off the USB one.
    EXPECT_FALSE(controller->gpiInUsbGpio->boolValue());
    EXPECT_TRUE(controller->gpiInEBoxIPAddress->isEnabled());
    controller->gpiInEBoxIPAddress->setText("127.0.0.1");
    controller->gpiInEBoxPort->setText("9100");
    controller->confirm();
    const auto keymap = defaults().object("gpiInKeymap");
    ASSERT_TRUE(keymap && keymap->dictionary());
    // The keymap keeps the Play input under "2", and the typed text "4" arrives as a number.
    EXPECT_EQ(keymap->find("2")->toInteger(), 4);
    // The device is 1 for the E Box and 0 for the USB box, as the second half of the test shows.
    EXPECT_EQ(keymap->find("device")->toInteger(), 1);
    EXPECT_EQ(*keymap->find("deviceIP")->string(), "127.0.0.1");
    EXPECT_EQ(keymap->find("devicePort")->toInteger(), 9100);

    // read back, then the USB box: no address
    auto again = open();
    EXPECT_TRUE(again->gpiInEBox->boolValue());
    EXPECT_EQ(again->gpiInEBoxPort->text(), "9100");
    again->gpiInUsbGpio->setBoolValue(true);
    again->gpiInUsbGpioClicked(again->gpiInUsbGpio);
    // An address means nothing to the USB box, so choosing it disables the field.
    EXPECT_FALSE(again->gpiInEBoxIPAddress->isEnabled());
    again->confirm();
    const auto usb = defaults().object("gpiInKeymap");
    ASSERT_TRUE(usb && usb->dictionary());
    EXPECT_EQ(usb->find("device")->toInteger(), 0);
    // OK builds the keymap anew instead of merging into the stored one; a merge would leave the
    // address from the first sheet behind.
    EXPECT_FALSE(usb->find("deviceIP"));
}

TEST_F(PreferencesSheet, SwitchingOnTheLivePreviewAnswersYesOnce) {
    defaults().set("livePreviewDevice", "No Live Preview");
    auto controller = open();
    EXPECT_EQ(controller->livePreviewDevice->indexOfSelectedItem(), 0);
    controller->livePreviewDevice->selectItemAtIndex(1);
    // The answer is true when live preview goes from off to on. The first call stores the new
    // device, so the second finds it already on and answers false.
    EXPECT_TRUE(controller->saveToDefaults(defaults()));
    EXPECT_FALSE(controller->saveToDefaults(defaults()));
    controller->cancel();
    // a device no longer attached leaves the first item
    defaults().set("livePreviewDevice", "Gone Camera");
    auto other = open();
    EXPECT_EQ(other->livePreviewDevice->indexOfSelectedItem(), 0);
    other->cancel();
}

// At the size it opens with, every caption reads whole on one line, no
// control covers another and all lie inside the sheet.
TEST_F(PreferencesSheet, AtItsDefaultSizeCaptionsReadWholeAndNothingOverlaps) {
    auto controller = open();
    QDialog *sheet = controller->window();
    // Names a widget in a failure message: a caption by its text, another widget by its object
    // name, both with their position.
    const auto describe = [](const QWidget *widget) {
        const auto *label = qobject_cast<const ZUVTextLabel *>(widget);
        return std::string(widget->metaObject()->className()) + " " +
               (label ? label->label().value_or(QString()).toStdString()
                      : widget->objectName().toStdString()) +
               " at " + std::to_string(widget->x()) + "," + std::to_string(widget->y());
    };
    std::vector<QWidget *> shown;
    // Direct children share the sheet's coordinates. Deeper ones are placed relative to their own
    // parent and lie on top of it, so they would be reported as overlaps.
    for (QWidget *child : sheet->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(sheet)) shown.push_back(child);
    // Keeps the checks below from passing on a sheet that shows next to nothing.
    ASSERT_GE(shown.size(), 50u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(sheet->rect().contains(shown[i]->geometry())) << describe(shown[i]);
        // Starts after i, so a pair is compared once and no widget is compared with itself.
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << describe(shown[i]) << " covers " << describe(shown[j]);
        const auto *caption = qobject_cast<const ZUVTextLabel *>(shown[i]);
        if (!caption || caption == controller->thumbnailsFolderLabel || !caption->label()) continue;
        // Measured in a practically unlimited box, so the text does not wrap. Measured at the
        // label's own width, a caption that is too long would wrap and seem to fit.
        const QSizeF text = zuv::gui::boundingSizeOfText(*caption->label(), QSizeF(1e6, 1e6),
                                                         caption->textAttributes().attributes());
        EXPECT_LE(text.width(), caption->width()) << describe(caption);
        EXPECT_LE(text.height(), caption->height()) << describe(caption);
    }
    controller->cancel();
}

// ---- the sheet worked by hand: real clicks and keys through the window ----

class PreferencesSheetByHand : public PreferencesSheet {
  protected:
    PreferencesSheetByHand() {
        // The base class has already prepared the defaults; the window is shown because synthetic
        // clicks and keys need visible widgets.
        window.resize(900, 700);
        window.show();
    }
    // Opens the sheet and checks that it shows.
    QDialog *shownSheet(QPointer<ManagerPreferencesController> &controller) {
        controller = open();
        QDialog *sheet = controller->window();
        EXPECT_TRUE(sheet->isVisible());
        return sheet;
    }
    static bool gone(QDialog *sheet) {
        // Compares addresses without touching the sheet, which may already be deleted by the time
        // this runs.
        return zuv::guitest::waitUntilGone([&](QWidget *shown) { return shown == sheet; }, 5);
    }
    zuv::guitest::ScreenshotsOnFailure pictures;
};

// Turning the library's tooltips off and GPI input on with its input typed
// in, then OK or Cancel: the sheet closes either way; OK keeps the change and
// Cancel drops it.
TEST_F(PreferencesSheetByHand, OkClosesTheSheetKeepingTheChangeAndCancelDropsIt) {
    struct Case {
        const char *button;
        bool kept;
    };
    for (const Case &c : {Case{"OK", true}, Case{"Cancel", false}}) {
        SCOPED_TRACE(c.button);
        QPointer<ManagerPreferencesController> controller;
        QDialog *sheet = shownSheet(controller);
        // The click below toggles, so the box has to start on for the result to be off.
        ASSERT_TRUE(controller->libraryTooltips->boolValue());
        zuv::guitest::click(controller->libraryTooltips);
        EXPECT_FALSE(controller->libraryTooltips->boolValue());
        zuv::guitest::click(controller->enableGPIIn);
        // Typing needs an enabled field, and it is the click on the GPI box that enables it.
        ASSERT_TRUE(controller->gpiInPlay->isEnabled());
        zuv::guitest::typeInto(controller->gpiInPlay, "7");
        EXPECT_EQ(controller->gpiInPlay->text(), "7");

        std::string why;
        ASSERT_TRUE(zuv::guitest::clickButton(c.button, sheet, &why)) << why;
        EXPECT_TRUE(gone(sheet));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(controller) << "the sheet's controller goes when it ends";
        if (c.kept) {
            EXPECT_FALSE(defaults().boolean("libraryTooltips"));
            const auto keymap = defaults().object("gpiInKeymap");
            ASSERT_TRUE(keymap && keymap->dictionary());
            EXPECT_EQ(keymap->find("2")->toInteger(), 7);
        } else {
            // The stored values were empty when the sheet opened, so a single key here would come
            // from the cancelled sheet.
            EXPECT_TRUE(defaults().storedValues().empty()) << "Cancel writes nothing";
            EXPECT_TRUE(defaults().boolean("libraryTooltips"));
        }
        // Without this the Cancel case would open with tooltips stored as off by the OK case and
        // fail its first check.
        clear();
    }
}

// "Reset Dialog Warnings" brings every silenced alert back at once and leaves
// the sheet open; Escape then closes it as Cancel does.
TEST_F(PreferencesSheetByHand, ResetBringsTheSilencedAlertsBackAtOnceAndEscapeCancels) {
    for (const std::string &key : CommonPreferencesController::dialogWarningKeys())
        defaults().set(key, true);
    QPointer<ManagerPreferencesController> controller;
    QDialog *sheet = shownSheet(controller);
    std::string why;
    ASSERT_TRUE(zuv::guitest::clickButton("Reset Dialog Warnings", sheet, &why)) << why;
    for (const std::string &key : CommonPreferencesController::dialogWarningKeys())
        EXPECT_FALSE(defaults().object(key)) << key;
    EXPECT_TRUE(sheet->isVisible());
    zuv::guitest::pressKey(Qt::Key_Escape);
    EXPECT_TRUE(gone(sheet));
    // The warning keys were the sole stored values and the reset removed them, so an empty store
    // shows that Escape wrote nothing.
    EXPECT_TRUE(defaults().storedValues().empty());
}

} // namespace
