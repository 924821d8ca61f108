// Ivrent's menus as a person works them, offscreen: every document window
// carries the program's menu bar, each menu opens by its Alt key, its items
// are enabled when they can run in the front window, and the shortcuts reach
// their commands through the window (keys sent through the window system's
// entry into Qt, never by triggering an action); every sheet, panel and
// question offers each button whose action can run.
#include "apps/Ivrent/app/AppDelegate.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/app/CompositionDocumentWindow.h"
#include "apps/Ivrent/editor/CompositionView.h"
#include "shell/ConflictCheckerController.h"
#include "apps/Ivrent/editor/InspectorController.h"
#include "apps/Ivrent/model/tests/MalformedPackages.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Alert.h"
#include "guikit2/ZUVGK2Containers.h"
#include "platform/gui/testsupport/ZUVInputDriver.h"
#include "platform/media/testsupport/ZUVPSDWriter.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace zuv::guitest;

namespace {

// The program started with one untitled document, its folders temporary.
struct MenuFixture {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults{"com.quorvane.Ivrent", folder.file("prefs.plist")};
    std::unique_ptr<AppDelegate> delegate;
    CompositionDocumentWindow *window = nullptr;
    std::vector<std::string> alerts;
    int64_t alertAnswer = 1;

    MenuFixture() {
        AppDelegate::initialize(defaults);
        defaults.set("compositionsLibraryPath", zuv::Value(folder.path()));
        Composition::setStandardComponentsFolder(std::string(ZUV_TEST_SOURCE_DIR) +
                                                 "/../Resources/QTZ Standard Components");
        QApplication::clipboard()->clear();
        delegate = std::make_unique<AppDelegate>(defaults);
        // Of the start-up only what the menus need (the process-wide plug-in
        // host is set up once, by the start-up's own test): the preferences,
        // which give the default mode's new-document item its Ctrl+N.
        delegate->preferencesController();
        delegate->answerAlert = [this](ZUVGK2AlertBase &alert) {
            alerts.push_back(alert.messageText().toStdString());
            return alertAnswer;
        };
        window = delegate->documentsController().openUntitledDocument();
    }
    ~MenuFixture() {
        closeMenus();
        for (const auto &open : delegate->documentsController().windows())
            if (Composition *composition = open->document().composition())
                for (QuartzComponent *component : composition->componentArray()) component->cleanUp();
        delegate.reset();
    }
    Composition &composition(CompositionDocumentWindow *of = nullptr) { return *(of ? of : window)->document().composition(); }
    size_t openWindows() const {
        size_t open = 0;
        for (const auto &shown : delegate->documentsController().windows()) open += !shown->isClosed();
        return open;
    }
    // A text component, as the toolbar's Text item adds it (selected, on top).
    void addTextComponent() {
        composition().addComponenWithQuartzCompositionFile(CompositionDocument::standardComponentPath("TextComponent"),
                                                          nullptr);
    }
    // The document with a component saved as the package of the name in the
    // test's folder: its path, empty when the save failed.
    std::string savedWithAComponent(const std::string &name) {
        addTextComponent();
        const std::string package = folder.file(name);
        return window->saveDocumentToPath(package) ? package : std::string();
    }
    // Chooses the item by keyboard in the window (the fixture's own when null); a failure says why.
    bool choose(const QStringList &path, CompositionDocumentWindow *in = nullptr) {
        std::string why;
        const bool chosen = chooseMenuItem(in ? in : window, path, &why);
        EXPECT_TRUE(chosen) << path.join(" > ").toStdString() << ": " << why;
        return chosen;
    }
    // The path typed into the file panel of the title once it shows; a failure says why.
    bool answerPanel(const QString &title, const std::string &path) {
        QWidget *panel = waitForWindowTitled(title);
        EXPECT_TRUE(panel) << "no panel \"" << title.toStdString() << "\"";
        std::string why;
        const bool answered = panel && answerFileDialog(panel, QString::fromStdString(path), &why);
        EXPECT_TRUE(!panel || answered) << why;
        return answered;
    }
    // The items' enabled states of a menu opened by its Alt key.
    std::map<QString, bool> enabledItems(const QString &title) {
        std::map<QString, bool> states;
        std::string why;
        QMenu *menu = openMenu(window, title, &why);
        EXPECT_TRUE(menu) << why;
        if (menu)
            for (const QString &item : menuItemTitles(menu)) states[item] = menuItem(menu, item)->isEnabled();
        closeMenus();
        return states;
    }
};

TEST(IvrentMenus, EveryWindowCarriesTheMenuBarAndEveryMenuOpensByItsAltKey) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    ASSERT_TRUE(f.window && f.window->menuBar());
    EXPECT_EQ(f.window->menuBar()->parentWidget(), f.window);
    EXPECT_TRUE(f.window->menuBar()->isVisible());
    EXPECT_EQ(f.window->menuBar()->y(), 0);
    EXPECT_GE(f.window->toolbar()->y(), f.window->menuBar()->height()) << "the toolbar lies below the menu bar";

    const struct {
        QString title;
        QStringList items;
    } menus[] = {
        {"File", {"New", "Open…", "Close", "Save", "Save As…", "Revert to Saved", "Export…", "Quit"}},
        {"Edit", {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All", "Preferences…"}},
        {"Play",
         {"Play", "Go to Beginning", "Go to End", "Next Frame", "Previous Frame", "Next Key Frame", "Previous Key Frame"}},
        {"Arrange",
         {"Bring Forward", "Send Backward", "Bring to Front", "Send to Back", "Swap", "Size to Fit", "Solo", "Show All"}},
        {"Composition",
         {"Add Stop Frame", "Toggle Stop Frame", "Set Poster Frame", "Apply Image Filter…", "Embed Resources",
          "Upgrade Components", "Make Paths Relative"}},
        {"View",
         {"Preview", "Full Screen Preview", "Slideshow", "Zoom to Fit", "Zoom to 25%", "Zoom to 50%", "Zoom to 75%",
          "Zoom to 100%", "Zoom to 150%", "Zoom to 200%", "Zoom to 400%"}},
        {"Window", {"Show Library", "Dock Library", "Show Inspector", "Dock Inspector"}},
        {"Help", {"About Ivrent", "Release Notes", "Ivrent Help"}},
    };
    QStringList mnemonics;
    for (const auto &expected : menus) {
        std::string why;
        QMenu *menu = openMenu(f.window, expected.title, &why);
        ASSERT_TRUE(menu) << expected.title.toStdString() << ": " << why;
        EXPECT_EQ(menuItemTitles(menu), expected.items) << expected.title.toStdString();
        if (expected.title == "File") {
            QStringList modes;
            for (const char *mode : AppDelegate::kDocumentModes) modes << mode;
            ASSERT_TRUE(menuItem(menu, "New")->menu());
            EXPECT_EQ(menuItemTitles(menuItem(menu, "New")->menu()), modes);
        }
        closeMenus();
        mnemonics << QKeySequence::mnemonic(menu->title()).toString();
    }
    mnemonics.removeDuplicates();
    EXPECT_EQ(mnemonics.size(), 8) << "every menu has an Alt key of its own";

    // A second window has a bar of its own: the same commands, its own docks' items.
    CompositionDocumentWindow *second = f.delegate->documentsController().newDocument("HD 1080i25");
    ASSERT_TRUE(second && second->menuBar());
    EXPECT_NE(second->menuBar(), f.window->menuBar());
    std::string why;
    ASSERT_TRUE(f.choose({"Window", "Show Library"}, second));
    EXPECT_EQ(second->libraryDock().status(), 1);
    EXPECT_EQ(f.window->libraryDock().status(), 0) << "the first window's library stays";
    QMenu *windowMenu = openMenu(f.window, "Window", &why);
    ASSERT_TRUE(windowMenu) << why;
    EXPECT_TRUE(menuItem(windowMenu, "Show Library")->isChecked());
    closeMenus();
}

TEST(IvrentMenus, ItemsAreEnabledWhenTheyCanRunInTheFrontWindow) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    // An untitled document with nothing done and nothing selected.
    std::map<QString, bool> edit = f.enabledItems("Edit");
    for (const char *item : {"Undo", "Redo", "Cut", "Copy", "Paste"}) EXPECT_FALSE(edit[item]) << item;
    EXPECT_TRUE(edit["Preferences…"]);
    std::map<QString, bool> file = f.enabledItems("File");
    EXPECT_FALSE(file["Revert to Saved"]) << "never saved";
    for (const char *item : {"New", "Open…", "Close", "Save", "Save As…", "Export…", "Quit"}) EXPECT_TRUE(file[item]) << item;
    EXPECT_FALSE(f.enabledItems("Composition")["Apply Image Filter…"]) << "no selection";

    // A component added (and selected): undo, cut and copy can run; paste once something is copied.
    f.addTextComponent();
    ASSERT_EQ(f.composition().componentArray().size(), 1u);
    edit = f.enabledItems("Edit");
    EXPECT_TRUE(edit["Undo"]);
    EXPECT_FALSE(edit["Redo"]);
    EXPECT_TRUE(edit["Cut"]);
    EXPECT_TRUE(edit["Copy"]);
    EXPECT_FALSE(edit["Paste"]);
    ASSERT_TRUE(f.choose({"Edit", "Copy"}));
    EXPECT_TRUE(f.enabledItems("Edit")["Paste"]);

    // Undone from the menu: the component goes, and redo brings it back.
    ASSERT_TRUE(f.choose({"Edit", "Undo"}));
    EXPECT_TRUE(f.composition().componentArray().empty());
    edit = f.enabledItems("Edit");
    EXPECT_TRUE(edit["Redo"]);
    EXPECT_FALSE(edit["Cut"]) << "nothing left to select";
    ASSERT_TRUE(f.choose({"Edit", "Redo"}));
    EXPECT_EQ(f.composition().componentArray().size(), 1u);
}

TEST(IvrentMenus, TheDocumentsCommandsRunFromTheirMenusAndUndo) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    Composition &c = f.composition();
    c.setDuration(10);
    for (const char *item : {"Bring Forward", "Send to Back", "Size to Fit", "Solo", "Swap"})
        EXPECT_FALSE(f.enabledItems("Arrange")[item]) << item << ": no selection";
    f.addTextComponent();
    f.addTextComponent();
    const std::vector<QuartzComponent *> added = c.componentsSortedByZLevel();
    ASSERT_EQ(added.size(), 2u);
    QuartzComponent *lower = added[0], *upper = added[1];
    EXPECT_TRUE(upper->selected() && !lower->selected());
    EXPECT_TRUE(f.enabledItems("Arrange")["Send to Back"]);

    // Stacking: the selected component to the back, undone as one edit.
    ASSERT_TRUE(f.choose({"Arrange", "Send to Back"}));
    EXPECT_EQ(c.componentsSortedByZLevel().front(), upper);
    ASSERT_TRUE(f.choose({"Edit", "Undo"}));
    EXPECT_EQ(c.componentsSortedByZLevel().front(), lower);

    // A longer text, then Size to Fit: the frame follows the text.
    const float narrow = upper->width();
    upper->attributeForKey("Text")->setCurrentValue(zuv::Value("Breaking news tonight"));
    ASSERT_TRUE(f.choose({"Arrange", "Size to Fit"}));
    EXPECT_GT(upper->width(), 3 * narrow);

    // Select All, then Delete: nothing left; Undo brings both back.
    ASSERT_TRUE(f.choose({"Edit", "Select All"}));
    EXPECT_TRUE(lower->selected() && upper->selected());
    ASSERT_TRUE(f.choose({"Edit", "Delete"}));
    EXPECT_TRUE(c.componentArray().empty());
    ASSERT_TRUE(f.choose({"Edit", "Undo"}));
    EXPECT_EQ(c.componentArray().size(), 2u);

    // The transport.
    ASSERT_TRUE(f.choose({"Play", "Go to End"}));
    EXPECT_EQ(c.editorTimepoint(), 10);
    ASSERT_TRUE(f.choose({"Play", "Go to Beginning"}));
    EXPECT_EQ(c.editorTimepoint(), 0);
    ASSERT_TRUE(f.choose({"Play", "Next Frame"}));
    EXPECT_NEAR(c.editorTimepoint(), 1.0 / c.ticksPerSecond(), 1e-6);
    ASSERT_TRUE(f.choose({"Play", "Previous Frame"}));
    EXPECT_EQ(c.editorTimepoint(), 0);
}

TEST(IvrentMenus, ShortcutsReachTheirCommandsThroughTheWindow) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    // Ctrl+N: a new document at the default mode, in a window of its own, in front.
    ASSERT_EQ(f.openWindows(), 1u);
    pressKeys(QKeySequence("Ctrl+N"));
    ASSERT_EQ(f.openWindows(), 2u);
    CompositionDocumentWindow *made = f.delegate->documentsController().windows().back().get();
    EXPECT_EQ(f.composition(made).broadcastMode(), "SD PAL");
    ASSERT_TRUE(runEventsUntil([&] { return QApplication::activeWindow() == made; }, 5));

    // Ctrl+Z, with no menu opened since the change, undoes it: items are checked before a shortcut is tried.
    f.window = made;
    f.addTextComponent();
    ASSERT_EQ(f.composition().componentArray().size(), 1u);
    pressKeys(QKeySequence("Ctrl+Z"));
    EXPECT_TRUE(f.composition().componentArray().empty());
    pressKeys(QKeySequence("Ctrl+Shift+Z"));
    EXPECT_EQ(f.composition().componentArray().size(), 1u);

    // The zoom items: Ctrl+0 fits, Ctrl+2 doubles, Ctrl+1 shows the canvas at its size; the pop-up follows.
    const std::pair<const char *, int> zooms[] = {{"Ctrl+0", 0}, {"Ctrl+2", 200}, {"Ctrl+1", 100}};
    for (const auto &[keys, mode] : zooms) {
        pressKeys(QKeySequence(keys));
        EXPECT_EQ(f.composition().zoomMode(), mode) << keys;
        EXPECT_EQ(made->canvasScrollView()->zoomPopup()->currentText(), ZoomScrollView::zoomModeTitle(mode)) << keys;
    }
    ASSERT_TRUE(f.choose({"View", "Zoom to 50%"}, made));
    EXPECT_EQ(f.composition().zoomMode(), 50);

    // Ctrl+S on a document never saved asks where, in the save panel.
    pressKeys(QKeySequence("Ctrl+S"));
    const std::string package = f.folder.file("Lower Third.composition");
    ASSERT_TRUE(f.answerPanel("Save As", package));
    EXPECT_TRUE(std::filesystem::is_regular_file(package + "/data.xml"));
    EXPECT_EQ(made->document().fileURL(), package);
    EXPECT_EQ(made->windowTitle(), "Lower Third");
    EXPECT_TRUE(f.enabledItems("File")["Revert to Saved"]);

    // Ctrl+S again saves in place, without a panel.
    std::filesystem::remove(package + "/CompositionInfo.xml");
    ASSERT_TRUE(runEventsUntil([&] { return QApplication::activeWindow() == made; }, 5));
    pressKeys(QKeySequence("Ctrl+S"));
    EXPECT_TRUE(std::filesystem::is_regular_file(package + "/CompositionInfo.xml"));
    EXPECT_FALSE(waitForWindowTitled("Save As", 0.5));

    // Ctrl+W closes the front window only.
    QPointer<CompositionDocumentWindow> closing(made);
    pressKeys(QKeySequence("Ctrl+W"));
    EXPECT_TRUE(!closing || closing->isClosed());
    EXPECT_EQ(f.openWindows(), 1u);
}

TEST(IvrentMenus, ASaveThatFailsSaysSoAndTheDocumentKeepsItsPlace) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    f.addTextComponent();
    std::vector<std::string> told;
    f.window->answerAlert = [&](ZUVGK2AlertBase &alert) {
        told.push_back(alert.messageText().toStdString());
        return int64_t(1);
    };
    // A package inside a plain file cannot be made.
    const std::string plain = f.folder.file("plain");
    ASSERT_TRUE(zuv::test::writeFile(plain, "not a folder"));
    f.window->chooseSavePath = [&]() -> std::optional<std::string> { return plain + "/Show.composition"; };
    ASSERT_TRUE(f.choose({"File", "Save As…"}));
    EXPECT_EQ(told, std::vector<std::string>{"The document could not be saved as \"Show.composition\"."});
    EXPECT_TRUE(f.window->document().fileURL().empty());
    EXPECT_EQ(f.window->windowTitle(), "Untitled");
}

TEST(IvrentMenus, ClosingAWindowWithUnsavedChangesAsksAndDoesWhatTheAnswerSays) {
    const struct {
        const char *name;
        int64_t answer;
        bool closes, saves;
    } cases[] = {
        {"Cancel", CompositionDocumentWindow::kCancelAnswer, false, false},
        {"Don't Save", CompositionDocumentWindow::kDontSaveAnswer, true, false},
        {"Save", CompositionDocumentWindow::kSaveAnswer, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotsOnFailure screenshots;
        MenuFixture f;
        const std::string package = f.savedWithAComponent("Clock.composition");
        ASSERT_FALSE(package.empty());
        EXPECT_FALSE(f.window->document().isDocumentEdited()) << "saved";
        // A window without changes closes at once; this one gets a second component first.
        f.addTextComponent();
        EXPECT_TRUE(f.window->document().isDocumentEdited());
        std::vector<std::string> asked;
        f.window->answerAlert = [&](ZUVGK2AlertBase &alert) {
            asked.push_back(alert.messageText().toStdString());
            return c.answer;
        };
        QPointer<CompositionDocumentWindow> window(f.window);
        pressKeys(QKeySequence("Ctrl+W"));
        EXPECT_EQ(asked, std::vector<std::string>{"Do you want to save the changes made to the document \"Clock\"?"});
        EXPECT_EQ(!window || window->isClosed(), c.closes);
        EXPECT_EQ(f.openWindows(), c.closes ? 0u : 1u);
        CompositionDocument stored;
        std::string error;
        ASSERT_TRUE(stored.readFromURL(package, PersistentPackageDocument::kDocumentType, &error)) << error;
        EXPECT_EQ(stored.composition()->componentArray().size(), c.saves ? 2u : 1u);
        for (QuartzComponent *component : stored.composition()->componentArray()) component->cleanUp();
    }
}

TEST(IvrentMenus, AWindowWithoutChangesClosesWithoutAskingAndQuitStopsAtACancel) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    std::vector<std::string> asked;
    int64_t answer = CompositionDocumentWindow::kCancelAnswer;
    const auto answering = [&](ZUVGK2AlertBase &alert) {
        asked.push_back(alert.messageText().toStdString());
        return answer;
    };
    CompositionDocumentWindow *other = f.delegate->documentsController().newDocument("SD NTSC");
    ASSERT_TRUE(other);
    for (CompositionDocumentWindow *window : {f.window, other}) window->answerAlert = answering;
    f.addTextComponent();
    // Quit asks the first window, whose Cancel keeps both.
    pressKeys(QKeySequence("Ctrl+Q"));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(f.openWindows(), 2u);
    // The other window has no changes: it closes without a question.
    asked.clear();
    other->activateWindow();
    ASSERT_TRUE(runEventsUntil([&] { return QApplication::activeWindow() == other; }, 5));
    pressKeys(QKeySequence("Ctrl+W"));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.openWindows(), 1u);
}

TEST(IvrentMenus, QuitClosesEveryWindowAndThenAsksTheApplicationToEnd) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    ASSERT_TRUE(f.delegate->documentsController().newDocument("SD NTSC"));
    // The application is asked to end; here it answers no, so the tests go on.
    struct Asked : zuv::gui::ApplicationDelegate {
        int asked = 0;
        std::optional<bool> applicationShouldTerminate(zuv::gui::Application &) override {
            ++asked;
            return false;
        }
    } asked;
    zuv::gui::Application &application = *zuv::gui::Application::shared();
    zuv::gui::ApplicationDelegate *previous = application.delegate();
    application.setDelegate(&asked);
    pressKeys(QKeySequence("Ctrl+Q"));
    application.setDelegate(previous);
    EXPECT_EQ(f.openWindows(), 0u);
    EXPECT_EQ(asked.asked, 1);
}

TEST(IvrentMenus, OpenBringsAnOpenPackagesWindowForwardAndSaysWhyAFolderDoesNotOpen) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    const std::string package = f.savedWithAComponent("Clock.composition");
    ASSERT_FALSE(package.empty());

    // File > Open… typed to the package that is open already: its window, not a second one.
    ASSERT_TRUE(f.choose({"File", "Open…"}));
    ASSERT_TRUE(f.answerPanel("Open", package));
    EXPECT_EQ(f.openWindows(), 1u);
    EXPECT_TRUE(f.alerts.empty());

    // A package without its store opens nothing, and says so.
    const std::string empty = f.folder.file("Empty.composition");
    std::filesystem::create_directory(empty);
    EXPECT_FALSE(f.delegate->openDocumentAtPath(empty));
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0], "The document \"Empty.composition\" could not be opened.");
    EXPECT_EQ(f.openWindows(), 1u);
}

TEST(IvrentMenus, AMalformedPackageOpenedThroughThePanelAlertsWithItsReasonAndOpensNothing) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    const std::string sound = f.folder.file("Sound.composition");
    ASSERT_TRUE(f.window->saveDocumentToPath(sound));
    const auto packages = malformedpackages::writeMalformedPackages(sound, f.folder.path());
    ASSERT_EQ(packages.size(), 4u);
    std::vector<std::string> reasons;
    f.delegate->answerAlert = [&](ZUVGK2AlertBase &alert) {
        f.alerts.push_back(alert.messageText().toStdString());
        reasons.push_back(alert.informativeText().toStdString());
        return int64_t(1);
    };
    for (const auto &package : packages) {
        SCOPED_TRACE(package.name);
        f.alerts.clear();
        reasons.clear();
        ASSERT_TRUE(f.choose({"File", "Open…"}));
        ASSERT_TRUE(f.answerPanel("Open", package.path));
        ASSERT_TRUE(runEventsUntil([&] { return !f.alerts.empty(); }, 10));
        ASSERT_EQ(f.alerts.size(), 1u);
        EXPECT_EQ(f.alerts[0], "The document \"" + package.name + ".composition\" could not be opened.");
        if (!package.reason.empty()) {
            EXPECT_EQ(reasons[0], package.reason);
        }
        EXPECT_FALSE(reasons[0].empty());
        EXPECT_EQ(f.openWindows(), 1u);
        EXPECT_FALSE(f.window->isClosed());
    }
}

TEST(IvrentMenus, RevertAsksFirstAndReadsThePackageAgainInTheWindowsPlace) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    const std::string package = f.savedWithAComponent("Ticker.composition");
    ASSERT_FALSE(package.empty());
    f.addTextComponent();
    ASSERT_EQ(f.composition().componentArray().size(), 2u);
    f.window->toggleInspector();

    // "Cancel" (the default button) keeps the changes.
    ASSERT_TRUE(f.choose({"File", "Revert to Saved"}));
    ASSERT_EQ(f.alerts.size(), 1u);
    EXPECT_EQ(f.alerts[0], "Do you want to revert to the most recently saved version of \"Ticker\"?");
    EXPECT_EQ(f.composition().componentArray().size(), 2u);
    EXPECT_FALSE(f.window->isClosed());

    // "Revert" (the alternate) reads the package again into a window in the old one's place.
    f.alertAnswer = 0;
    QPointer<CompositionDocumentWindow> old(f.window);
    ASSERT_TRUE(f.choose({"File", "Revert to Saved"}));
    EXPECT_TRUE(!old || old->isClosed());
    ASSERT_EQ(f.openWindows(), 1u);
    CompositionDocumentWindow *reverted = f.delegate->documentsController().windows().back().get();
    EXPECT_EQ(reverted->document().fileURL(), package);
    EXPECT_EQ(f.composition(reverted).componentArray().size(), 1u);
    EXPECT_EQ(reverted->inspectorDock().status(), 1) << "the old window's arrangement";
}

// Whether the window holds a shown label with the text.
bool holdsLabel(const QWidget *window, const QString &text) {
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text) return true;
    return false;
}

// Every sheet, panel and question of the program, opened as a person opens
// it (its menu item, else the control that opens it): no button is disabled
// while its action can run. The buttons that wait for input are the rules'
// (a panel's Open and Save wait for a name) and are checked both ways; each
// then closes by its own button.
TEST(IvrentMenus, EverySheetOffersEachButtonWhoseActionCanRun) {
    ScreenshotsOnFailure screenshots;
    MenuFixture f;
    // Questions show as sheets on their window, as the program shows them.
    f.delegate->answerAlert = nullptr;
    const std::string package = f.savedWithAComponent("Walk.composition");
    ASSERT_FALSE(package.empty());
    CompositionDocumentWindow *saved = f.window;
    CompositionDocumentWindow *untitled = f.delegate->documentsController().newDocument("SD PAL");
    ASSERT_TRUE(untitled);
    const auto front = [&](CompositionDocumentWindow *window) {
        window->activateWindow();
        return runEventsUntil([&] { return QApplication::activeWindow() == window; }, 5);
    };
    const auto titled = [](const QString &title) {
        return [title](QWidget *shown) { return shown->windowTitle() == title; };
    };
    const auto asking = [](const QString &message) {
        return [message](QWidget *shown) { return holdsLabel(shown, message); };
    };
    const auto fileDialog = [](QWidget *shown) { return qobject_cast<QFileDialog *>(shown) != nullptr; };
    // A panel's button that waits for a name, checked both ways.
    const auto waitsForName = [](const QString &button, const QString &name) {
        return [button, name](QWidget *panel) {
            std::string why;
            EXPECT_TRUE(buttonWaitsForName(panel, button, name, &why)) << why;
        };
    };
    const zuv::Value imageItem(
        zuv::Value::Dictionary{{"type", zuv::Value("IMAGE")}, {"component", zuv::Value("ImageComponent")}});
    zuv::test::PSDTestDocument poster(200, 100);
    poster.layers = {zuv::test::solidLayer("Back", 0, 0, 200, 100), zuv::test::solidLayer("Top", 10, 20, 50, 40)};
    const std::string layered = f.folder.file("Poster.psd");
    const std::string empty = f.folder.file("Empty.composition");
    std::filesystem::create_directory(empty);
    std::ofstream(layered, std::ios::binary) << zuv::test::writePSD(poster);
    struct Case {
        const char *name;
        CompositionDocumentWindow *window; // in front while the case runs
        SheetWalk walk;
    };
    const Case cases[] = {
        {"preferences", saved, [&] { f.choose({"Edit", "Preferences…"}, saved); },
         [&](QWidget *shown) { return shown == &f.delegate->preferencesController(); }, {},
         [](QWidget *preferences) {
             std::string why;
             ASSERT_TRUE(clickButton("Library", preferences, &why)) << why;
             EXPECT_EQ(unusableButtons(preferences), QStringList());
             const std::vector<QWidget *> buttons = shownButtons(preferences);
             EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(),
                                     [](QWidget *button) { return buttonName(button) == "Choose…"; }),
                       4);
             ASSERT_TRUE(clickButton("General", preferences, &why)) << why;
         },
         {}},
        // The images folder as on a fresh account, where it is not there yet.
        {"library folder",
         saved,
         [&] {
             f.defaults.set("imagesLibraryPath", zuv::Value(f.folder.file("Pictures")));
             f.choose({"Edit", "Preferences…"}, saved);
             QWidget &preferences = f.delegate->preferencesController();
             std::string why;
             ASSERT_TRUE(clickButton("Library", &preferences, &why)) << why;
             ASSERT_TRUE(clickButton("Choose…", &preferences, &why)) << why;
         },
         fileDialog, {}, nullptr, "Cancel"},
        {"open", saved, [&] { f.choose({"File", "Open…"}, saved); }, titled("Open"), {"Open"},
         waitsForName("Open", QString::fromStdString(package)), "Cancel"},
        // A package without its store, chosen there, says why it does not open.
        {"open failure", saved,
         [&] {
             whenShown(titled("Open"), [&](QWidget *panel) {
                 std::string why;
                 EXPECT_TRUE(answerFileDialog(panel, QString::fromStdString(empty), &why)) << why;
             });
             f.choose({"File", "Open…"}, saved);
         },
         asking("The document \"Empty.composition\" could not be opened."), {}, nullptr, "OK"},
        {"save as", saved, [&] { f.choose({"File", "Save As…"}, saved); }, titled("Save As"), {},
         waitsForName("Save", "Copy"), "Cancel"},
        {"export", untitled, [&] { f.choose({"File", "Export…"}, untitled); }, titled("Export"), {},
         waitsForName("Save", "Lower Third"), "Cancel"},
        {"revert question", saved, [&] { f.choose({"File", "Revert to Saved"}, saved); },
         asking("Do you want to revert to the most recently saved version of \"Walk\"?"), {}, nullptr, "Cancel"},
        {"image filters", saved, [&] { f.choose({"Composition", "Apply Image Filter…"}, saved); }, titled("Image Filters"),
         {}, nullptr, "Cancel"},
        {"embed question", untitled, [&] { f.choose({"Composition", "Embed Resources"}, untitled); },
         asking("Save Document"),
         {}, nullptr, "Ok"},
        // Closing a window with changes not yet saved asks about them.
        {"close question", untitled,
         [&] {
             f.composition(untitled).addComponenWithQuartzCompositionFile(
                 CompositionDocument::standardComponentPath("TextComponent"), nullptr);
             pressKeys(QKeySequence("Ctrl+W"));
         },
         asking("Do you want to save the changes made to the document \"Untitled\"?"), {}, nullptr, "Cancel"},
        // The toolbar's image item runs this (its items come from the program's bundle, which this test program lacks).
        {"image file", saved,
[&] { saved->compositionView()->addToolbarComponent(imageItem); },
         fileDialog, {"Open"}, nullptr, "Cancel"},
        // A layered picture chosen there asks how to import its layers.
        {"layer import", saved,
         [&] {
             whenShown(fileDialog, [&](QWidget *panel) {
                 std::string why;
                 EXPECT_TRUE(answerFileDialog(panel, QString::fromStdString(layered), &why)) << why;
             });
             saved->compositionView()->addToolbarComponent(imageItem);
         },
         titled("Import Layers"), {}, nullptr, "Cancel"},
        // The text component's string is edited in its panel, opened by the field's "..." button.
        {"text panel", saved,
         [&] {
             QWidget *edit = findButton("...", saved->inspectorView());
             ASSERT_TRUE(edit);
             click(edit);
         },
         [](QWidget *shown) { return qobject_cast<ivrent::TextPanel *>(shown) != nullptr; }, {}, nullptr, "Cancel"},
        // The start-up shows other parties' composition plug-ins that may conflict.
        {"plug-in conflicts", saved, [] { new ConflictCheckerController({"/usr/lib/compositions/Other.plugin"}); },
         [](QWidget *shown) { return qobject_cast<ConflictCheckerController *>(shown) != nullptr; }, {}, nullptr,
         "OK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(front(c.window));
        walkSheet(c.walk);
    }
    // Every closing button left things as they were.
    EXPECT_EQ(f.openWindows(), 2u);
    EXPECT_EQ(saved->document().fileURL(), package);
    EXPECT_TRUE(untitled->document().fileURL().empty());
    EXPECT_TRUE(f.composition(saved).selectedComponents().front()->filters().empty());
    EXPECT_EQ(f.composition(saved).componentArray().size(), 1u) << "no layer imported";
}

} // namespace
