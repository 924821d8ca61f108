// A designer's journey through Ivrent on a real display: a new document from
// the keyboard, a component added from the window's toolbar by the mouse,
// the document saved under a name typed into the save panel, its window
// closed, and the package opened again through the open panel from the
// window that is left (the untitled document the program starts with), with
// the component in it. Only input events drive it, through the windows as a
// person would use them.
#include "AppDelegate.h"
#include "Composition.h"
#include "CompositionDocumentWindow.h"
#include "QuartzComponent.h"
#include "ZUVGUITestSupport.h"
#include "ZUVGK2Containers.h"
#include "ZUVInputDriver.h"
#include "ZUVTestSupport.h"
#include "ZUVUserDefaults.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace zuv::guitest;

namespace {

// The shown document window whose title is the title.
CompositionDocumentWindow *documentWindowTitled(const QString &title, double seconds = 10) {
    return qobject_cast<CompositionDocumentWindow *>(waitForWindow(
        [&](QWidget *window) { return qobject_cast<CompositionDocumentWindow *>(window) && window->windowTitle() == title; },
        seconds));
}

bool becomesActive(QWidget *window) {
    return runEventsUntil([&] { return QApplication::activeWindow() == window; }, 10);
}

TEST(IvrentJourney, ANewDocumentWithAComponentIsSavedClosedAndOpenedAgain) {
    ScreenshotsOnFailure screenshots;
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    const std::string shows = folder.file("Shows"), pictures = folder.file("Pictures"), movies = folder.file("Movies");
    for (const std::string &made : {shows, pictures, movies}) std::filesystem::create_directories(made);
    // The program's own arguments: its folders in the test's place.
    const std::vector<std::string> arguments{"-compositionsLibraryPath", shows, "-imagesLibraryPath", pictures,
                                             "-movieLibraryPath", movies};
    zuv::UserDefaults defaults("Ivrent", zuv::UserDefaults::preferencesFolder() + "/Ivrent.plist", arguments);
    std::unique_ptr<AppDelegate> ivrent = AppDelegate::launch(arguments, defaults);
    ASSERT_TRUE(ivrent) << "the start-up ended the program";

    // The program starts with an untitled document.
    CompositionDocumentWindow *first = documentWindowTitled("Untitled");
    ASSERT_TRUE(first);
    ASSERT_TRUE(becomesActive(first));

    // Ctrl+N: a new document in a window of its own, in front.
    pressKeys(QKeySequence("Ctrl+N"));
    CompositionDocumentWindow *made = qobject_cast<CompositionDocumentWindow *>(waitForWindow([&](QWidget *window) {
        return window != first && qobject_cast<CompositionDocumentWindow *>(window) && window->isActiveWindow();
    }));
    ASSERT_TRUE(made) << "Ctrl+N made no window";
    ASSERT_TRUE(made->document().composition());
    EXPECT_TRUE(made->document().composition()->componentArray().empty());

    // The toolbar's Text item, clicked: a text component on the canvas.
    std::string why;
    ASSERT_TRUE(clickButton("Text", made->toolbar(), &why)) << why;
    ASSERT_TRUE(runEventsUntil([&] { return made->document().composition()->componentArray().size() == 1; }, 5));

    // File > Save As… by keyboard; a name typed into the panel, which starts in the shows' folder.
    ASSERT_TRUE(chooseMenuItem(made, {"File", "Save As…"}, &why)) << why;
    QWidget *panel = waitForWindowTitled("Save As");
    ASSERT_TRUE(panel) << "no save panel";
    ASSERT_TRUE(answerFileDialog(panel, "Journey", &why)) << why;
    const std::string package = shows + "/Journey.composition";
    ASSERT_TRUE(runEventsUntil([&] { return std::filesystem::is_regular_file(package + "/data.xml"); }, 5));
    EXPECT_TRUE(std::filesystem::is_regular_file(package + "/Composition.qtz"));
    EXPECT_EQ(made->windowTitle(), "Journey");

    // Ctrl+W closes it; the untitled window stays and carries the menu bar.
    ASSERT_TRUE(becomesActive(made));
    QPointer<CompositionDocumentWindow> closing(made);
    pressKeys(QKeySequence("Ctrl+W"));
    ASSERT_TRUE(waitUntilGone([&](QWidget *window) { return window == closing.data(); }));

    // File > Open… from the window that is left; the package's path typed in.
    ASSERT_TRUE(chooseMenuItem(first, {"File", "Open…"}, &why)) << why;
    panel = waitForWindowTitled("Open");
    ASSERT_TRUE(panel) << "no open panel";
    ASSERT_TRUE(answerFileDialog(panel, QString::fromStdString(package), &why)) << why;
    CompositionDocumentWindow *reopened = documentWindowTitled("Journey");
    ASSERT_TRUE(reopened) << "the package did not open";
    EXPECT_EQ(reopened->document().fileURL(), package);
    ASSERT_TRUE(reopened->document().composition());
    const std::vector<QuartzComponent *> components = reopened->document().composition()->componentArray();
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(std::filesystem::path(components.front()->compositionFilename()).filename(), "TextComponent.qtz");

    // The reopened window with its File menu open: the picture kept for a person to look at.
    ASSERT_TRUE(becomesActive(reopened));
    QMenu *file = openMenu(reopened, "File", &why);
    ASSERT_TRUE(file) << why;
    EXPECT_TRUE(menuItem(file, "Save As…") && menuItem(file, "Save As…")->isEnabled());
    runEventsUntil([] { return false; }, 0.5);
    const QStringList kept = saveScreenshots("IvrentJourney.FileMenu");
    EXPECT_FALSE(kept.isEmpty());
    closeMenus();

    for (const auto &window : ivrent->documentsController().windows())
        if (Composition *composition = window->document().composition())
            for (QuartzComponent *component : composition->componentArray()) component->cleanUp();
    ivrent.reset();
}

} // namespace
