// Ivrent offscreen: the document window's layout rule and its docks and
// state, the clipboard commands through the window, the new-document menu
// and the preferences, in one application with temporary folders.
#include "apps/Ivrent/app/AppDelegate.h"
#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/tests/ComponentFiles.h"
#include "apps/Ivrent/model/tests/ModelFixture.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/app/CompositionDocumentWindow.h"
#include "apps/Ivrent/editor/CompositionView.h"
#include "apps/Ivrent/app/DocumentWindowLayout.h"
#include "views/LibraryController.h"
#include "views/PlayoutPreviewView.h"
#include "apps/Ivrent/app/PreviewController.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "guikit2/ZUVGK2Alert.h"
#include "shell/testsupport/SystemCheckerTesting.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Containers.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "apps/Ivrent/editor/AlignmentController.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "guikit2/ZUVGK2SegmentedControl.h"
#include "guikit2/ZUVGK2TitleView.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectResource.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QWidgetAction>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>

#include <QScreen>
#include <gtest/gtest.h>

using zuv::Value;

namespace {

// The path starts from the source directory that the build compiles in, so the tests use the
// components of the source tree whatever the working directory is.
std::string standardComponents() {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/../Resources/QTZ Standard Components";
}

// The application's defaults in a temporary root, without stored preferences.
struct AppFolders {
    // The order of these members counts. The preferences file lies in the temporary folder, so the
    // folder has to be constructed before the defaults, and as members are destroyed in reverse,
    // the defaults are gone before the folder is.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::UserDefaults defaults{"com.quorvane.Ivrent", folder.file("prefs.plist")};
    // A base class is complete before the members of a derived one are made. The fixtures below
    // rely on it: their documents controllers get defaults that have already been initialized
    // here.
    AppFolders() {
        AppDelegate::initialize(defaults);
        // The folder is a static setting of Composition, not of a document, so it outlives the
        // fixture. Each fixture sets the same path again and does not depend on which test ran
        // before.
        Composition::setStandardComponentsFolder(standardComponents());
    }
};

// The delegate under test with one factory method replaced: the checker it makes is the one from
// the test support. The constructors are inherited, so a test passes its own defaults as the
// application would.
class TestAppDelegate : public AppDelegate {
  public:
    using AppDelegate::AppDelegate;

  protected:
    std::unique_ptr<SystemChecker> makeSystemChecker() override { return std::make_unique<TestSystemChecker>(); }
};

// Status 0 on both sides means docked and shown. The status bar takes the lowest 34 of 800 and so
// starts at 766, to the right of the 355 wide library, and runs on below the inspector to 1200.
// The inspector starts at 1200 - 280 = 920 and ends above the status bar. The split view keeps 8
// away from both docks, from 363 to 912, which is 549 wide, and starts 2 below the top, which
// leaves 764.
TEST(DocumentWindowLayout, BothDocksDockedSplitA1200WideWindow) {
    const ivrent::DocumentWindowFrames frames = ivrent::documentWindowLayout(QRect(0, 0, 1200, 800), 0, 0);
    EXPECT_EQ(frames.library, QRect(0, 0, 355, 800));
    EXPECT_EQ(frames.statusBar, QRect(355, 766, 845, 34));
    EXPECT_EQ(frames.inspector, QRect(920, 0, 280, 766));
    EXPECT_EQ(frames.splitView, QRect(363, 2, 549, 764));
    // QRect::right() is x + width - 1, the last column inside the rectangle, hence the + 1 for the
    // edge itself: 363 + 549 = 912.
    EXPECT_EQ(frames.splitView.right() + 1, 912);
}

// A status other than 0 gives the dock's width and its gap of 8 back to the split view. With the
// library at 1 and the inspector at 0 the split view begins at 0 and still ends at 912; with the
// library at 0 and the inspector at 3 it runs from 363 to 1200, 837 wide. The status bar's left
// edge follows the library alone.
TEST(DocumentWindowLayout, PanelsThatAreNotDockedAndShownTakeNoRoom) {
    const struct {
        int library, inspector;
        QRect split, status;
    } cases[] = {
        {2, 2, QRect(0, 2, 1200, 764), QRect(0, 766, 1200, 34)},
        {1, 0, QRect(0, 2, 912, 764), QRect(0, 766, 1200, 34)},
        {0, 3, QRect(363, 2, 837, 764), QRect(355, 766, 845, 34)},
    };
    // The two statuses are streamed into the messages, because a failure inside the loop would
    // otherwise not tell which case it belongs to.
    for (const auto &c : cases) {
        const ivrent::DocumentWindowFrames frames = ivrent::documentWindowLayout(QRect(0, 0, 1200, 800), c.library, c.inspector);
        EXPECT_EQ(frames.splitView, c.split) << c.library << " " << c.inspector;
        EXPECT_EQ(frames.statusBar, c.status) << c.library << " " << c.inspector;
    }
}

// Ctrl+N marks the menu item of the default mode. The test follows the shortcut from the first
// default to a new one, then checks which mode a document gets when opened without a mode and when
// opened from a mode's own item.
TEST(IvrentApp, FirstLaunchMakesSDPALTheDefaultAndItsNewItemCarriesCtrlN) {
    AppFolders f;
    TestAppDelegate delegate(f.defaults);
    ASSERT_TRUE(delegate.awakeFromNib());
    EXPECT_EQ(f.defaults.string("defaultDocumentMode"), "SD PAL");
    // An assertion that ends the test, since the next line dereferences the item.
    ASSERT_TRUE(delegate.newDocumentItem("SD PAL"));
    EXPECT_EQ(delegate.newDocumentItem("SD PAL")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_TRUE(delegate.newDocumentItem("HD 1080i25")->shortcut().isEmpty());

    // The default changes in the preferences; Ctrl+N moves when the window closes.
    delegate.openPreferences();
    PreferencesController &preferences = delegate.preferencesController();
    EXPECT_EQ(preferences.currentSelectedIdentifier(), "General");
    // The chooser writes the default at once, while the menu is brought up to date when the window
    // closes. Between the two, the defaults and the shortcut disagree, and the lines below check
    // exactly that state.
    preferences.defaultModeChooser()->setCurrentText("HD 1080i25");
    EXPECT_EQ(f.defaults.string("defaultDocumentMode"), "HD 1080i25");
    EXPECT_FALSE(delegate.newDocumentItem("SD PAL")->shortcut().isEmpty()) << "not before the window closes";
    preferences.close();
    EXPECT_TRUE(delegate.newDocumentItem("SD PAL")->shortcut().isEmpty());
    EXPECT_EQ(delegate.newDocumentItem("HD 1080i25")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

    // A new untitled document takes the default; a menu item its own mode.
    CompositionDocumentWindow *untitled = delegate.documentsController().openUntitledDocument();
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->document().composition()->broadcastMode(), "HD 1080i25");
    // Triggering runs the item's handler before returning. The handler holds the item's mode in
    // the documents controller while the document is opened and drops it afterwards; a mode still
    // held would override the default for the next untitled document.
    delegate.newDocumentItem("SD NTSC")->trigger();
    ASSERT_EQ(delegate.documentsController().windows().size(), 2u);
    EXPECT_EQ(delegate.documentsController().windows()[1]->document().composition()->broadcastMode(), "SD NTSC");
    EXPECT_FALSE(delegate.documentsController().newDocumentResolution()) << "the held mode is cleared";
}

// Paths that cannot be opened are skipped. When none is left, the slideshow falls back on the open
// documents, and when there are none of these either, no preview window is made.
TEST(IvrentApp, ASlideshowOfPathsThatOpenNothingTakesTheOpenDocuments) {
    AppFolders f;
    TestAppDelegate delegate(f.defaults);
    delegate.runSlideshow({"/no/such/Show.composition"});
    EXPECT_FALSE(PreviewController::shared()) << "nothing open, no slideshow";
    CompositionDocumentWindow *open = delegate.documentsController().openUntitledDocument();
    ASSERT_TRUE(open);
    delegate.runSlideshow({"/no/such/Show.composition", f.folder.file("missing.composition")});
    ASSERT_TRUE(PreviewController::shared());
    EXPECT_EQ(PreviewController::shared()->currentDocument(), &open->document());
    // The preview keeps a plain pointer to the document it shows. It is therefore deleted here,
    // while the delegate and its documents still exist, and does not reach into the next test
    // through shared().
    delete PreviewController::shared();
}

// Two controllers in turn share nothing but the defaults, so what the second one shows must have
// been stored by the first. The inner block destroys the first before the second is made.
TEST(IvrentApp, TheLastPanelShownComesBackAndARemovedMovieRemovesItsDefault) {
    AppFolders f;
    {
        PreferencesController preferences(f.defaults, nullptr);
        preferences.showPanelForIdentifier("Library");
        preferences.setDefaultCompositionMovieFilename("/movies/loop.mov");
        EXPECT_EQ(f.defaults.string("defaultCompositionMovieFilename"), "/movies/loop.mov");
        preferences.setDefaultCompositionMovieFilename("");
        EXPECT_FALSE(f.defaults.object("defaultCompositionMovieFilename"));
    }
    PreferencesController again(f.defaults, nullptr);
    EXPECT_EQ(again.currentSelectedIdentifier(), "Library");
    // The preferences window is not shown in this test, so isVisible() would be false for both
    // panels. isVisibleTo() tells whether a panel would appear once its window does, which is what
    // the selection decides.
    EXPECT_TRUE(again.preferenceViewForIdentifier("Library")->isVisibleTo(&again));
    EXPECT_FALSE(again.preferenceViewForIdentifier("General")->isVisibleTo(&again));
}

TEST(IvrentApp, TheLibraryFoldersAreChosenInAFolderDialogAndCancellingKeepsThem) {
    AppFolders f;
    PreferencesController preferences(f.defaults, nullptr);
    // The replaced dialog records the folder it was asked to start in and returns the current
    // answer. The answer is captured by reference, so assigning or resetting it between the calls
    // changes what the next dialog returns; an empty optional stands for Cancel.
    std::vector<std::string> starts;
    std::optional<std::string> answer = "/media/graphics";
    preferences.chooseFolder = [&](const std::string &start) {
        starts.push_back(start);
        return answer;
    };
    // Stored beforehand so that the first dialog has to start in a stored path, while the other
    // three start in the registered defaults.
    f.defaults.set("imagesLibraryPath", Value("/home/me/Pictures"));
    preferences.setImagesPath();
    EXPECT_EQ(f.defaults.string("imagesLibraryPath"), "/media/graphics");
    // Both following dialogs are cancelled. They still ask, and so add their start folders to the
    // record, but leave the stored paths as they were.
    answer.reset();
    preferences.setMoviesPath();
    preferences.setComponentsPath();
    answer = "/media/shows";
    preferences.setCompositionsPath();
    const Value::Dictionary registered = AppDelegate::registeredDefaults();
    EXPECT_EQ(starts, (std::vector<std::string>{"/home/me/Pictures", registered.at("movieLibraryPath").toString(),
                                                registered.at("componentsLibraryPath").toString(),
                                                registered.at("compositionsLibraryPath").toString()}));
    EXPECT_EQ(f.defaults.string("movieLibraryPath"), registered.at("movieLibraryPath").toString()) << "cancelled";
    EXPECT_EQ(f.defaults.string("compositionsLibraryPath"), "/media/shows");
    // Compared with Qt's own list of screens instead of a fixed number, so the test holds on a
    // machine with one display as well as with several.
    EXPECT_EQ(PreferencesController::displays().size(), size_t(QGuiApplication::screens().size()));
    EXPECT_EQ(PreferencesController::moreThanOneDisplay(), QGuiApplication::screens().size() > 1);
}

// The name and the size fall back separately. A stored size of 0 gives 12 points with the font
// kept, and an unknown font name gives the family of the system's general font with the stored 20
// points kept. The expected families require DejaVu Sans and DejaVu Serif on the machine that runs
// the tests.
TEST(IvrentApp, TheDefaultFontOfElementsIsStoredByPostScriptNameAndWholePoints) {
    AppFolders f;
    struct Case {
        std::string name;
        int64_t size;
        bool installed;
        int points;
    } cases[] = {{"DejaVuSans", 30, true, 30}, {"DejaVuSans", 0, true, 12}, {"NoSuchFont-Regular", 20, false, 20}};
    for (const Case &c : cases) {
        f.defaults.set("defaultFontName", Value(c.name));
        f.defaults.set("defaultFontSize", Value(c.size));
        const QFont font = PreferencesController::defaultFontForElements(f.defaults);
        EXPECT_EQ(font.pointSize(), c.points) << c.name << " " << c.size;
        if (c.installed) EXPECT_EQ(font.family(), "DejaVu Sans") << c.name;
        else EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()) << c.name;
    }
    // The panel's choice becomes the default: its PostScript name and its size cut to whole points.
    PreferencesController preferences(f.defaults, nullptr);
    preferences.setDefaultFontFromPanel();
    ASSERT_TRUE(preferences.fontPanel() && preferences.fontPanel()->isVisible());
    EXPECT_FALSE(preferences.fontPanel()->isModal());
    QFont chosen("DejaVu Serif");
    // A fraction above one half tells cutting from rounding: 17.8 must be stored as 17, where
    // rounding would give 18.
    chosen.setPointSizeF(17.8);
    preferences.changeFont(chosen);
    EXPECT_EQ(f.defaults.string("defaultFontName"), "DejaVuSerif");
    EXPECT_EQ(f.defaults.integer("defaultFontSize"), 17);
    preferences.fontPanel()->close();
}

// An untitled document window over the temporary defaults. The controller belongs to the fixture,
// and the window is a plain pointer that stays null if the document could not be opened, which is
// why some tests assert it first.
struct WindowFixture : AppFolders {
    CompositionDocumentsController documents{defaults};
    CompositionDocumentWindow *window = nullptr;
    WindowFixture() {
        window = documents.openUntitledDocument();
    }
    // Needs an open window, as it goes through the window pointer without looking at it.
    Composition &composition() { return *window->document().composition(); }
};

// The defaults are fresh, so no window state is stored and the window opens zoomed with both docks
// at status 0. The same numbers as in the layout tests must then appear in the real widgets, moved
// down by the toolbar.
TEST(DocumentWindow, TheFirstWindowShowsBothDocksAndTheLayoutPutsThemInPlace) {
    WindowFixture f;
    ASSERT_TRUE(f.window);
    EXPECT_EQ(f.window->libraryDock().status(), 0);
    EXPECT_EQ(f.window->inspectorDock().status(), 0);
    // The first window ever is zoomed: it fills the screen's free area.
    EXPECT_EQ(f.window->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    // The timeline opens high enough for the time axis and a few component rows.
    EXPECT_GE(f.window->timelineView()->height(), TimelineView::kTimeAxisHeight + TimelineView::kFirstRows * 17);
    f.window->resize(1200, 800);
    // The toolbar along the top; the rule lays out what lies below it.
    const int t = f.window->toolbar()->height();
    EXPECT_GT(t, 20);
    EXPECT_EQ(f.window->toolbar()->geometry(), QRect(0, 0, 1200, t));
    // The rule gets the area below the toolbar, 800 - t high, and its result is moved down by t.
    // The status bar's top stays at t + (800 - t) - 34 = 766, whereas the library, the inspector
    // and the split view lose the toolbar's height.
    EXPECT_EQ(f.window->libraryView()->geometry(), QRect(0, t, 355, 800 - t));
    EXPECT_EQ(f.window->inspectorView()->geometry(), QRect(920, t, 280, 766 - t));
    EXPECT_EQ(f.window->statusBar()->geometry(), QRect(355, 766, 845, 34));
    EXPECT_EQ(f.window->contentView()->geometry(), QRect(363, t + 2, 549, 764 - t));

    // Hiding the library gives its room to the split view.
    f.window->toggleLibrary();
    EXPECT_EQ(f.window->libraryDock().status(), 1);
    // The inspector is still docked, so the right edge stays at 912 and the width grows from 549
    // to 912.
    EXPECT_EQ(f.window->contentView()->geometry(), QRect(0, t + 2, 912, 764 - t));
    EXPECT_EQ(f.window->statusBar()->geometry(), QRect(0, 766, 1200, 34));
}

// Writes a small composition file, loads it as a component and adds that to the composition. The
// local owner ends with the function, so the returned pointer is good for as long as the
// composition keeps the component. When loading fails nothing is added and the result is null,
// which callers assert against.
QuartzComponent *addRedComponent(Composition &composition, const std::string &file) {
    auto made = QuartzComponent::componentWithQuartzCompositionFile(
        componentfiles::write(file, componentfiles::colouredImageBehindAClear(componentfiles::color(1, 0, 0),
                                                                              componentfiles::color(0, 0, 0))),
        composition, nullptr, nullptr);
    if (made) composition.addComponent(*made);
    return made.get();
}

// Most commands are triggered through the toolbar's actions instead of being called on the window,
// so the test covers the connection between item and command as well as the effect on the
// composition.
TEST(DocumentWindow, TheToolbarsStandardItemsSendTheirCommands) {
    WindowFixture f;
    const std::vector<std::string> &standard = CompositionDocumentWindow::standardToolbarIdentifiers();
    EXPECT_EQ(standard, (std::vector<std::string>{"FlexibleSpace", "Backward", "Forward", "Align", "Space", "Poster Frame",
                                                  "Stop Frame", "Play", "Space", "Library", "Inspector", "Preview"}));
    // The standard items follow the components' items, in order.
    std::vector<std::string> shown;
    // Spaces and separators have no text and are left out. Of the twelve standard identifiers, one
    // flexible space and two spaces drop out, which leaves the nine names compared below.
    for (QAction *item : f.window->toolbar()->actions())
        if (!item->text().isEmpty()) shown.push_back(item->text().toStdString());
    const std::vector<std::string> tail(shown.end() - 9, shown.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Backward", "Forward", "Align", "Poster Frame", "Stop Frame", "Play",
                                              "Library", "Inspector", "Preview"}));
    EXPECT_EQ(f.window->toolbarItem("Nowhere"), nullptr);

    // Stop Frame and Poster Frame act at the editor's time. With the time unmoved at 2, the first
    // Stop Frame adds a frame there and the second finds it and removes it.
    f.composition().setEditorTimepoint(2);
    f.window->toolbarItem("Stop Frame")->trigger();
    EXPECT_EQ(f.composition().stopFrameTimepoints(), std::vector<double>{2});
    f.window->toolbarItem("Stop Frame")->trigger();
    EXPECT_TRUE(f.composition().stopFrames().empty());
    f.window->toolbarItem("Poster Frame")->trigger();
    EXPECT_DOUBLE_EQ(f.composition().posterFrameTimepoint(), 2);
    f.window->toolbarItem("Inspector")->trigger();
    EXPECT_EQ(f.window->inspectorDock().status(), 1);
    f.window->toolbarItem("Library")->trigger();
    EXPECT_EQ(f.window->libraryDock().status(), 1);
    f.window->toolbarItem("Play")->trigger();
    EXPECT_TRUE(f.composition().playMode());
    f.window->toolbarItem("Play")->trigger();
    EXPECT_FALSE(f.composition().playMode());

    // Backward and Forward move the selection through the stack.
    QuartzComponent *back = addRedComponent(f.composition(), f.folder.file("Back.qtz"));
    QuartzComponent *front = addRedComponent(f.composition(), f.folder.file("Front.qtz"));
    ASSERT_TRUE(back && front);
    ASSERT_GT(front->zLevel(), back->zLevel());
    // The test selects nothing itself: adding a component makes it the selection, and front was
    // added last. Backward takes it below back, and Forward brings it up again.
    f.window->toolbarItem("Backward")->trigger();
    EXPECT_LT(front->zLevel(), back->zLevel());
    f.window->toolbarItem("Forward")->trigger();
    EXPECT_GT(front->zLevel(), back->zLevel());

    // The alignment pull-down: its face (tag 12) first, then the modes, which align the front document.
    alignmentController::sharedAlignmentController().setMainDocumentProvider([&f] { return &f.window->document(); });
    // The toolbar item is an action that carries a widget, and the pop-up button is that widget.
    // The qobject_cast gives null when the widget is of another class, and the assertion stops the
    // test there.
    auto *align = qobject_cast<ZUVGK2PopUpButton *>(
        static_cast<QWidgetAction *>(f.window->toolbarItem("Align"))->defaultWidget());
    ASSERT_TRUE(align);
    EXPECT_TRUE(align->pullsDown());
    EXPECT_EQ(align->width(), 45);
    EXPECT_EQ(zuv::gk2::tag(*align->itemAtIndex(0)), 12);
    // Aligning left edges moves the selected components to the leftmost one: of 40 and 90 the
    // first stays and the second becomes 40.
    back->setOriginX(40);
    front->setOriginX(90);
    back->setSelected(true);
    front->setSelected(true);
    ASSERT_EQ(align->itemAtIndex(1)->text(), "Align Left Edges");
    align->selectItemAtIndex(1);
    EXPECT_EQ(back->originX(), 40);
    EXPECT_EQ(front->originX(), 40);
    // The alignment controller is shared by the whole process and outlives this test, while the
    // provider refers to the local fixture. Left in place, it would refer to a destroyed object
    // the next time it is called.
    alignmentController::sharedAlignmentController().setMainDocumentProvider(nullptr);
    back->cleanUp();
    front->cleanUp();
}

// Closing a window writes its size, its docks and the timeline's height to the defaults, and the
// next window of the same controller reads them from there. Values that differ from a first
// window's are set beforehand, so that a restored state cannot be mistaken for the initial one.
TEST(DocumentWindow, ClosingKeepsTheStateThatTheNextWindowOpensWith) {
    WindowFixture f;
    f.window->resize(1000, 700);
    f.window->toggleInspector();
    // The divider dragged: the timeline 250 high.
    QSplitter &split = *f.window->contentView();
    // The sizes must add up to the height less the divider, because QSplitter otherwise spreads
    // the difference over its parts and the timeline would not be exactly 250 high.
    split.setSizes({split.height() - split.handleWidth() - 250, 250});
    ASSERT_EQ(f.window->timelineView()->height(), 250);
    f.window->close();
    std::optional<Value> state = f.defaults.object("windowState");
    ASSERT_TRUE(state && state->dictionary());
    EXPECT_EQ((*state)["inspectorDock"]["status"].toInteger(), 1);
    EXPECT_EQ((*state)["libraryDock"]["status"].toInteger(), 0);
    EXPECT_TRUE((*state)["windowRect"].isString());

    CompositionDocumentWindow *next = f.documents.openUntitledDocument();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->size(), QSize(1000, 700));
    EXPECT_EQ(next->inspectorDock().status(), 1);
    EXPECT_EQ(next->libraryDock().status(), 0);
    // With the inspector hidden, the split view reaches the window's right edge at 1000.
    EXPECT_EQ(next->contentView()->geometry().right() + 1, 1000);
    EXPECT_EQ(next->timelineView()->height(), 250) << "the timeline keeps its height";
    next->resize(1000, 800);
    EXPECT_EQ(next->timelineView()->height(), 250) << "the canvas takes a larger window's room";
}

TEST(DocumentWindow, CopyAndPasteGoThroughTheClipboardAndPlainTextBecomesATextComponent) {
    WindowFixture f;
    zuv::test::TempFolder folder;
    auto made = QuartzComponent::componentWithQuartzCompositionFile(
        componentfiles::write(folder.file("Logo.qtz"),
                              componentfiles::colouredImageBehindAClear(componentfiles::color(1, 0, 0), componentfiles::color(0, 0, 0))),
        f.composition(), nullptr, nullptr);
    ASSERT_TRUE(made);
    f.composition().addComponent(*made);
    // The component just added is the selection, so it is what gets copied.
    f.window->copy();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat(CompositionDocumentWindow::kComponentPasteboardType));
    EXPECT_TRUE(CompositionDocumentWindow::pasteboardIsValid());
    f.window->paste();
    EXPECT_EQ(f.composition().componentArray().size(), 2u);

    // Setting text replaces the whole clipboard, the component format included. The paste that
    // follows therefore has plain text alone to work with and makes a text component of it.
    QApplication::clipboard()->setText("Weather");
    f.window->paste();
    ASSERT_EQ(f.composition().componentArray().size(), 3u);
    // Sorted from the top of the stack downwards, so the first entry being the text component also
    // shows that a pasted component lands above the others.
    QuartzComponent *text = f.composition().componentsSortedByInverseZLevel().front();
    EXPECT_EQ(text->attributeForKey("Text")->currentValue(), Value("Weather"));

    // Copy forms that are no copy forms paste nothing.
    auto *junk = new QMimeData;
    // The right format with the wrong content: it is a property list, but its root is a string.
    // The format alone must not be enough for a paste, and the number of components stays at 3.
    junk->setData(CompositionDocumentWindow::kComponentPasteboardType, "<plist><string>no</string></plist>");
    // The clipboard takes ownership of the object, so the test does not delete it.
    QApplication::clipboard()->setMimeData(junk);
    f.window->paste();
    EXPECT_EQ(f.composition().componentArray().size(), 3u);
    for (QuartzComponent *c : f.composition().componentArray()) c->cleanUp();
}

// The graphics and movies folders as the application's repositories, for the window's library.
struct LibraryFixture : AppFolders {
    std::string movies = folder.file("Movies"), graphics = folder.file("Graphics");
    // Held by a pointer, unlike in WindowFixture, because the controller and its window must be
    // made after the repositories are filled, in the constructor's body.
    std::unique_ptr<CompositionDocumentsController> documents;
    CompositionDocumentWindow *window = nullptr;
    std::vector<std::string> opened;
    LibraryFixture() {
        for (const std::string &dir : {movies, graphics}) QDir().mkpath(QString::fromStdString(dir));
        QImage picture(16, 9, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (const char *name : {"/Logo.png", "/Ticker.png"}) picture.save(QString::fromStdString(graphics + name));
        // The library lists the file by its name, so the content need not be a real movie.
        zuv::replaceFileContents(movies + "/Intro.mov", "not a movie");
        // The repositories are static and shared by the process. They are emptied first in case
        // something is left in them, and again in the destructor so that later tests do not see
        // these folders.
        ZUVProjectResource::resetRepositories();
        ZUVProjectResource::addVideoRepository(movies);
        ZUVProjectResource::addGraphicRepository(graphics);
        documents = std::make_unique<CompositionDocumentsController>(defaults);
        window = documents->openUntitledDocument();
        // Paths are recorded instead of being opened in another program. The callback refers to
        // the fixture, and the destructor closes the window while the record still exists.
        window->openPath = [this](const std::string &path) { opened.push_back(path); };
    }
    // The documents go first, since their window's library shows the repositories that are reset
    // next.
    ~LibraryFixture() {
        documents.reset();
        ZUVProjectResource::resetRepositories();
    }
    // Reads the names from the model's top level in row order, so the result reflects the current
    // tab and sort direction.
    std::vector<std::string> rows() const {
        std::vector<std::string> names;
        LibraryController &library = window->library();
        for (int row = 0; row < library.rowCount(); ++row) names.push_back(library.index(row, 0).data().toString().toStdString());
        return names;
    }
};

TEST(DocumentWindow, TheLibraryBrowsesTheRepositoriesInThreeTabsAndTheStatusBarDrivesIt) {
    LibraryFixture f;
    EXPECT_EQ(f.window->libraryOutline()->model(), &f.window->library());
    ASSERT_EQ(f.window->libraryTabs()->segmentCount(), 3);
    EXPECT_EQ(f.rows(), std::vector<std::string>{"Intro.mov"});
    f.window->selectLibraryTab(1);
    EXPECT_EQ(f.window->library().currentTab(), LibraryController::GraphicTab);
    EXPECT_TRUE(f.window->libraryTabs()->isSelected(1));
    EXPECT_FALSE(f.window->libraryTabs()->isSelected(0));
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Logo.png", "Ticker.png"}));
    f.window->selectLibraryTab(2);
    EXPECT_EQ(f.window->library().currentTab(), LibraryController::PlaylistsTab);

    // 0 inverts the sort, 1 scrolls the header's search in, 2 lists files that came meanwhile.
    f.window->selectLibraryTab(1);
    f.window->statusBarButtons(0);
    EXPECT_FALSE(f.window->library().ascendingSort());
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Ticker.png", "Logo.png"}));
    EXPECT_FALSE(f.window->libraryHeader()->hasScrolledInView());
    f.window->statusBarButtons(1);
    EXPECT_TRUE(f.window->libraryHeader()->hasScrolledInView());
    // Written after the library was listed, so the file can appear only through the refresh of
    // button 2. The descending order set by button 0 still holds, which puts Clock.png behind
    // Ticker.png and Logo.png.
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(f.graphics + "/Clock.png"));
    f.window->statusBarButtons(2);
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Ticker.png", "Logo.png", "Clock.png"}));
}

TEST(DocumentWindow, TheLibrarysContextMenuRevealsAndOpensAndADoubleClickOpens) {
    LibraryFixture f;
    const std::string logo = f.graphics + "/Logo.png";
    // Building the menu also stores the path it was opened for, and both items act on it.
    const std::unique_ptr<QMenu> menu = f.window->contextMenuForPath(logo);
    EXPECT_EQ(f.window->contextMenuPath(), logo);
    const QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Reveal in Finder");
    EXPECT_EQ(items[1]->text(), "Open");
    EXPECT_TRUE(items[0]->shortcut().isEmpty());
    items[0]->trigger();
    items[1]->trigger();
    f.window->doubleClickedItemWithPath(f.movies + "/Intro.mov");
    // Revealing opens the folder that contains the file, opening passes the file itself, and a
    // double click passes its own path without a menu.
    EXPECT_EQ(f.opened, (std::vector<std::string>{f.graphics, logo, f.movies + "/Intro.mov"}));
}

TEST(DocumentWindow, APointMarkedInTheLibrarysPreviewReplacesItsKeyInTheFilesMetadata) {
    LibraryFixture f;
    const std::string logo = f.graphics + "/Logo.png";
    PlayoutPreviewView &preview = *f.window->libraryPreview();
    preview.setPath(logo);
    ASSERT_TRUE(preview.node());
    // Plays the part of the preview: it first changes the attribute on the preview's node, then
    // tells the window which key changed. The order matters, as the window takes the new value
    // from the node.
    auto mark = [&](int64_t frames) {
        preview.node()->setAttribute(ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithFrames(frames), 0),
                                     zuvNodeInPointKey);
        f.window->previewChangedAttributeWithKey(preview, zuvNodeInPointKey);
    };
    mark(25);
    mark(50);
    const zuv::XMLNodePtr metadata = ZUVProject::readMetadataForFile(logo, false);
    ASSERT_TRUE(metadata);
    // Counting the elements is the point of marking twice. A second mark that was appended would
    // leave two elements with the same key, where the stored value might be the old 25 instead of
    // 50.
    int elements = 0;
    for (const zuv::XMLNodePtr &child : metadata->children())
        if (const std::string *key = child->attribute("key"); key && *key == zuvNodeInPointKey) ++elements;
    EXPECT_EQ(elements, 1) << metadata->XMLString();
    const ZUVProjectAttribute::Ptr stored = ZUVProject::metadataAttributeForKey(*metadata, zuvNodeInPointKey);
    ASSERT_TRUE(stored && stored->timecodeValue());
    EXPECT_EQ(stored->timecodeValue()->framesSinceMidnight(), 50u);

    // Another preview's marks are not the library's.
    PlayoutPreviewView other;
    other.setPath(f.graphics + "/Ticker.png");
    // The window compares the sender with its own preview, so a call from another one writes
    // nothing and the file remains without metadata.
    f.window->previewChangedAttributeWithKey(other, zuvNodeInPointKey);
    EXPECT_FALSE(ZUVProject::readMetadataForFile(f.graphics + "/Ticker.png", false));
}

TEST(IvrentApp, TheWindowMenusTaggedItemsFollowTheirWindowsDocks) {
    AppFolders f;
    TestAppDelegate delegate(f.defaults);
    CompositionDocumentWindow *window = delegate.documentsController().openUntitledDocument();
    ASSERT_TRUE(window && window->menuBar());
    // Starts as null pointers, which the search below reads as not yet found: the first item with
    // a tag wins, in whichever menu it sits.
    QAction *items[4] = {};
    for (QAction *menu : window->menuBar()->actions())
        if (menu->menu())
            for (int64_t tag = 1000; tag < 1004; ++tag)
                if (!items[tag - 1000]) items[tag - 1000] = zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), tag);
    for (QAction *item : items) ASSERT_TRUE(item);
    // Items 0 and 1 stand for the library being shown and docked, items 2 and 3 for the same of
    // the inspector. Hiding gives a dock status 1, and undocking gives it status 2. An undocked
    // inspector is still shown, so item 2 keeps its check mark when item 3 loses it.
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
    items[0]->trigger();
    EXPECT_EQ(window->libraryDock().status(), 1);
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isEnabled()) << "a hidden dock cannot be undocked";
    items[3]->trigger();
    EXPECT_EQ(window->inspectorDock().status(), 2);
    EXPECT_FALSE(items[3]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
}

TEST(DocumentWindow, TheImageFilterSheetAddsTheChosenFilterToTheFirstSelectedComponent) {
    WindowFixture f;
    // Without a selection there is no component to take a filter, and the sheet is not even
    // created.
    f.window->applyFilter();
    EXPECT_FALSE(f.window->filterSelectionPanel()) << "no selection, no sheet";
    QuartzComponent *red = addRedComponent(f.composition(), f.folder.file("Red.qtz"));
    ASSERT_TRUE(red && f.composition().validSelection());

    // Cancelled: nothing added. Chosen: the filter of the picker's selection.
    f.window->applyFilter();
    ASSERT_TRUE(f.window->filterSelectionPanel() && f.window->filterSelectionPanel()->isVisible());
    QListWidget &picker = *f.window->compositionPicker();
    ASSERT_GT(picker.count(), 0);
    EXPECT_EQ(picker.currentRow(), 0) << "never without a selection";
    const QList<QListWidgetItem *> monochrome = picker.findItems("Monochrome", Qt::MatchExactly);
    ASSERT_EQ(monochrome.size(), 1);
    // A filter is picked before cancelling, so the empty filter list below shows that Cancel
    // discards a choice, not merely that none was made.
    picker.setCurrentItem(monochrome.front());
    f.window->cancelFilter();
    EXPECT_FALSE(f.window->filterSelectionPanel()->isVisible());
    EXPECT_TRUE(red->filters().empty());
    f.window->applyFilter();
    // Looked up again after the sheet is reopened, so the test does not depend on the picker
    // keeping its earlier items.
    picker.setCurrentItem(picker.findItems("Monochrome", Qt::MatchExactly).front());
    f.window->filterSelected();
    ASSERT_EQ(red->filters().size(), 1u);
    // The new filter covers the component's whole duration.
    EXPECT_EQ(red->filters().front()->startTime(), red->startTime());
    EXPECT_EQ(red->filters().front()->endTime(), red->endTime());
    red->cleanUp();
}

TEST(DocumentWindow, AFailedExportAlertsWithItsReason) {
    WindowFixture f;
    std::vector<std::string> asked;
    f.window->answerAlert = [&](ZUVGK2AlertBase &alert) {
        asked.push_back(alert.messageText().toStdString() + " | " + alert.informativeText().toStdString());
        return int64_t(0);
    };
    // The folder Missing does not exist, so writing fails. The path is captured by reference
    // below, and assigning another one later makes the same callback lead to a successful export.
    std::string path = f.folder.file("Missing/Graphic.qtz");
    f.window->chooseExportPath = [&]() -> std::optional<std::string> { return path; };
    f.window->exportQuartzComposition();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "The composition could not be exported as \"Graphic.qtz\". | Unable to write output file!");

    path = f.folder.file("Graphic.qtz");
    f.window->exportQuartzComposition();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(asked.size(), 1u) << "a written export asks nothing";
}

// Embedding needs a package on disk. An unsaved document asks first: answer 1 closes the question
// and changes nothing, answer 0 saves through chooseSavePath, and once the document has a file the
// question no longer comes.
TEST(DocumentWindow, EmbeddingInAnUnsavedDocumentAsksForASaveFirst) {
    WindowFixture f;
    QuartzComponent *red = addRedComponent(f.composition(), f.folder.file("Red.qtz"));
    ASSERT_TRUE(red);
    std::vector<std::string> asked;
    int64_t answer = 1; // "Ok"
    f.window->answerAlert = [&](ZUVGK2AlertBase &alert) {
        asked.push_back(alert.messageText().toStdString() + " | " + alert.informativeText().toStdString());
        return answer;
    };
    int saves = 0;
    const std::string package = f.folder.file("Embedded.composition");
    f.window->chooseSavePath = [&]() -> std::optional<std::string> {
        ++saves;
        return package;
    };
    f.window->embedResources();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Save Document | To embed resources you must first save this document. Please save first "
                        "and then try again.");
    EXPECT_EQ(saves, 0) << "Ok only closes";
    EXPECT_TRUE(f.window->document().fileURL().empty());

    answer = 0; // "Save"
    f.window->embedResources();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(f.window->document().fileURL(), package);
    // The saved document is a folder, so the check looks for the file inside it.
    EXPECT_TRUE(std::filesystem::is_regular_file(package + "/CompositionInfo.xml"));

    // Saved: no question.
    f.window->embedResources();
    // Still the two questions of the earlier calls.
    EXPECT_EQ(asked.size(), 2u);
    red->cleanUp();
}

} // namespace

// The designer's default "videoInputPosterImage" is the TIFF data of its
// "VideoInputPosterImage" picture, and a new video-input attribute starts
// with that picture; other image attributes keep their ports' values, and
// without the default the video input keeps its port's value too.
TEST(IvrentApp, ANewVideoInputAttributeStartsWithThePosterImageOfTheDefaults) {
    ModelFixture f;
    const std::optional<Value> poster =
        AppDelegate::videoInputPosterImage(std::string(ZUV_TEST_SOURCE_DIR) + "/../Resources");
    ASSERT_TRUE(poster && poster->isData());
    const std::optional<zuv::Image> picture = ivrent::imageFromValue(*poster);
    ASSERT_TRUE(picture);
    // Decoding the data shows more than that it is there: the picture must come out at its full
    // size of 720 by 576.
    EXPECT_EQ(std::pair(picture->width, picture->height), std::pair(720, 576));
    const std::vector<uint8_t> &tiff = *poster->data();
    // A TIFF file begins with its byte order and the number 42, "II" for little-endian and "MM"
    // for big-endian, and either may be written. The size is tested first because the comparisons
    // read four bytes.
    EXPECT_TRUE(tiff.size() > 4 && (std::equal(tiff.begin(), tiff.begin() + 4, "II*\0") ||
                                    std::equal(tiff.begin(), tiff.begin() + 4, "MM\0*")));
    EXPECT_FALSE(AppDelegate::videoInputPosterImage(std::string(ZUV_TEST_SOURCE_DIR)));

    zuv::CompositionPortDescription port;
    port.type = zuv::CompositionPortType::Image;
    port.name = "Live";
    // Arbitrary bytes that differ from the poster, so that a value kept from the port can be told
    // from the poster's.
    const Value portValue(Value::Data{1, 2, 3});
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // The standard defaults are shared by the process, and the entry would change the video inputs
    // of later tests. A destructor removes it even when a failed assertion leaves the test early.
    struct Cleared {
        zuv::UserDefaults &defaults;
        ~Cleared() { defaults.remove("videoInputPosterImage"); }
    } cleared{defaults};
    EXPECT_EQ(Attribute::attributeWithPortDescription("videoInput", port, portValue, *f.context)->currentValue(),
              portValue);
    defaults.set("videoInputPosterImage", *poster);
    // The port is the same in both calls, so it is the key that decides: "videoInput" gives the
    // video input type and the poster, "inputImage" gives a plain image that keeps the port's
    // value.
    const Attribute::Ptr input = Attribute::attributeWithPortDescription("videoInput", port, portValue, *f.context);
    EXPECT_EQ(input->type(), Attribute::kVideoInputImage);
    EXPECT_EQ(input->currentValue(), *poster);
    const Attribute::Ptr image = Attribute::attributeWithPortDescription("inputImage", port, portValue, *f.context);
    EXPECT_EQ(image->type(), Attribute::kImage);
    EXPECT_EQ(image->currentValue(), portValue);
}
